// Stopwatch on the stand-in cycle counter. The counter's rate is known
// (Platform/Win32/Clock.h), so calibration reads it instead of busy-waiting
// half a second against timeGetTime, which under the fixed clock would never
// advance.
#include "Utilities/CpuTimer.h"

#include "Platform/Win32/Clock.h"

namespace
{
double& MillisecondsPerTick()
{
    // Calibrated on first use, which a global initialiser below forces at start-up.
    static double factor = 1.0 / (CpuTimer::CalibrateMHz() * 1000.0);
    return factor;
}

[[maybe_unused]] const double g_calibrated_at_startup = MillisecondsPerTick();
} // namespace

u64 ReadTimeStampCounter()
{
    return static_cast<u64>(VexorReadCycleCounter());
}

CpuTimer::CpuTimer(CpuTimerCallback callback) : m_start(0), m_callback(callback)
{
    Start();
}

CpuTimer::~CpuTimer()
{
    Report();
}

void CpuTimer::Start()
{
    m_start = ReadTimeStampCounter();
}

double CpuTimer::Elapsed(bool restart)
{
    const u64 now = ReadTimeStampCounter();
    const u64 ticks = now - m_start;
    const double count = static_cast<double>(static_cast<u32>(ticks >> 32)) * 4294967296.0 +
                         static_cast<double>(static_cast<u32>(ticks & 0xFFFFFFFFu));
    if (restart)
    {
        m_start = now;
    }
    return count * MillisecondsPerTick();
}

void CpuTimer::Report()
{
    if (m_callback != nullptr)
    {
        m_callback(Elapsed(true));
    }
}

double CpuTimer::RoundMHz(double measured_mhz)
{
    const int k = static_cast<int>(measured_mhz * 0.03 + 0.5);
    return k * 33.333333333333336;
}

double CpuTimer::CalibrateMHz()
{
    // Cycles per millisecond / 1000 = cycles per microsecond = MHz.
    double mhz = RoundMHz(VexorCycleCounterRatePerMs() / 1000.0);
    if (!(mhz > 0.0))
    {
        // A rate below 100/6 MHz would round to nothing; keep the raw rate.
        mhz = VexorCycleCounterRatePerMs() / 1000.0;
    }
    return mhz;
}

void CpuTimer::Calibrate()
{
    MillisecondsPerTick() = 1.0 / (CalibrateMHz() * 1000.0);
}

double CpuTimer::GetMillisecondsPerTick()
{
    return MillisecondsPerTick();
}
