// The process clock (Clock.h) and the Win32 time calls that read it.
#include "Platform/Win32/Clock.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/Win32/Win32.h"

namespace
{

// Reading = base + (fixed ? frames' time : host time since realStart).
struct ProcessClock
{
    // Guards the fields below. It is not recursive, so the helpers ending in Locked expect the
    // caller to hold it and never take it themselves.
    std::mutex lock;
    bool initialised = false;
    bool fixed = false;
    double stepMs = 0.0;
    uint64_t baseNs = 0;  // the reading when the current mode began, plus advances
    uint64_t fixedNs = 0; // time added by frames since the mode began (fixed mode)
    std::chrono::steady_clock::time_point realStart;
};

ProcessClock& Clock()
{
    // Built on first use, so code running during static initialisation elsewhere can already read
    // the clock.
    static ProcessClock clock;
    return clock;
}

uint64_t MsToNs(double ms)
{
    // Adding 0.5 rounds to the nearest nanosecond: 0.0000016 ms is 1.6 ns and becomes 2. Zero and
    // negative times give 0, so an advance cannot move the clock back.
    return ms <= 0.0 ? 0 : static_cast<uint64_t>(ms * 1.0e6 + 0.5);
}

void InitialiseLocked(ProcessClock& c)
{
    // Only the first call after start or a reset reads the environment; later calls keep the
    // current mode.
    if (c.initialised)
        return;
    c.initialised = true;
    c.baseNs = 0;
    c.fixedNs = 0;
    c.realStart = std::chrono::steady_clock::now();
    double step = 0.0;
    const char* setting = std::getenv("VEXOR_CLOCK");
    if (setting && VexorParseClockSetting(setting, &step))
    {
        c.fixed = true;
        c.stepMs = step;
    }
    else
    {
        c.fixed = false;
        c.stepMs = 0.0;
    }
}

uint64_t NowLocked(ProcessClock& c)
{
    InitialiseLocked(c);
    // Host time plays no part here, so readings stay equal until a frame is presented or the clock
    // is advanced.
    if (c.fixed)
        return c.baseNs + c.fixedNs;
    auto elapsed = std::chrono::steady_clock::now() - c.realStart;
    return c.baseNs +
           static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

// Starts a new mode at the current reading so the clock never runs backwards.
void RebaseLocked(ProcessClock& c)
{
    // The reading must be taken before fixedNs and realStart are replaced, or the time gathered in
    // the old mode would be lost.
    c.baseNs = NowLocked(c);
    c.fixedNs = 0;
    c.realStart = std::chrono::steady_clock::now();
}

} // namespace

bool VexorParseClockSetting(const char* text, double* msPerFrame)
{
    if (!text || std::strncmp(text, "fixed:", 6) != 0)
        return false;
    const char* number = text + 6;
    char* end = nullptr;
    double value = std::strtod(number, &end);
    // Rejects a missing number, trailing text as in "fixed:16ms", and values outside 0 to 1.0e6.
    // The negated test also catches NaN. On failure the output is left untouched.
    if (end == number || *end != '\0' || !(value > 0.0) || value > 1.0e6)
        return false;
    *msPerFrame = value;
    return true;
}

uint64_t VexorClockNowNanoseconds()
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    return NowLocked(c);
}

unsigned long long VexorReadCycleCounter()
{
    // 1 GHz: one cycle per nanosecond.
    return static_cast<unsigned long long>(VexorClockNowNanoseconds() * (VEXOR_CYCLES_PER_MS / 1.0e6));
}

double VexorCycleCounterRatePerMs()
{
    return VEXOR_CYCLES_PER_MS;
}

bool VexorClockIsFixed()
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    InitialiseLocked(c);
    return c.fixed;
}

double VexorClockFixedStepMs()
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    InitialiseLocked(c);
    return c.fixed ? c.stepMs : 0.0;
}

void VexorClockOnMainFramePresented()
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    InitialiseLocked(c);
    // With a 20 ms step, three presented frames add 60 ms. In host-time mode a frame adds nothing.
    if (c.fixed)
        c.fixedNs += MsToNs(c.stepMs);
}

void VexorClockSetFixed(double msPerFrame)
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    InitialiseLocked(c);
    // Must precede the change of mode, because NowLocked picks its formula from the old value of
    // fixed. A step of zero or less then returns to host time.
    RebaseLocked(c);
    c.fixed = msPerFrame > 0.0;
    c.stepMs = c.fixed ? msPerFrame : 0.0;
}

void VexorClockAdvance(double ms)
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    InitialiseLocked(c);
    // Added to the base, which both modes include, so it works in either.
    c.baseNs += MsToNs(ms);
}

void VexorClockReset()
{
    ProcessClock& c = Clock();
    std::lock_guard<std::mutex> guard(c.lock);
    // Clearing the flag makes the next line start again from zero and reread VEXOR_CLOCK, dropping
    // any mode set by VexorClockSetFixed. Readings can therefore fall across a reset.
    c.initialised = false;
    InitialiseLocked(c);
}

DWORD timeGetTime()
{
    // Wraps every 2^32 ms, as the platform's does.
    return static_cast<DWORD>(VexorClockNowNanoseconds() / 1000000u);
}

DWORD GetTickCount()
{
    return timeGetTime();
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    // 10 MHz: one count per 100 ns.
    count->QuadPart =
        static_cast<LONGLONG>(VexorClockNowNanoseconds() / (1000000000 / VEXOR_PERFORMANCE_FREQUENCY));
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    // Callers divide count differences by this to get seconds, so it must match the divisor used
    // in QueryPerformanceCounter.
    frequency->QuadPart = VEXOR_PERFORMANCE_FREQUENCY;
    return TRUE;
}

MMRESULT timeBeginPeriod(UINT)
{
    // Accepts any period and changes nothing, as the readings do not depend on a timer resolution.
    return TIMERR_NOERROR;
}
MMRESULT timeEndPeriod(UINT)
{
    return TIMERR_NOERROR;
}
