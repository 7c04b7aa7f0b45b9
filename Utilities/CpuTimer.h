// CpuTimer: a stopwatch in milliseconds on the cycle counter. The counter's
// rate is fixed for the run by Calibrate (done during static initialisation);
// the stand-in counter has a known rate, so no busy wait is needed.
#pragma once

#include "Utilities/BaseTypes.h"

typedef void (*CpuTimerCallback)(double milliseconds);

// The processor's 64-bit time-stamp counter.
u64 ReadTimeStampCounter();

class CpuTimer
{
public:
    // Stores the callback (null allowed) and starts.
    explicit CpuTimer(CpuTimerCallback callback = nullptr);
    // Reports like Report().
    ~CpuTimer();

    CpuTimer(const CpuTimer&) = delete;
    CpuTimer& operator=(const CpuTimer&) = delete;

    void Start();
    // Milliseconds since the start; restart = true starts again from the same reading.
    double Elapsed(bool restart);
    // callback(Elapsed(true)) when a callback is set.
    void Report();

    // The counter's rate in MHz rounded to a multiple of 100/3.
    static double CalibrateMHz();
    // The rounding step of CalibrateMHz on a measured rate.
    static double RoundMHz(double measured_mhz);
    // Sets the milliseconds-per-tick factor from CalibrateMHz.
    static void Calibrate();
    static double GetMillisecondsPerTick();

private:
    u64 m_start;                 // counter reading at the last start
    CpuTimerCallback m_callback; // may be null
};
