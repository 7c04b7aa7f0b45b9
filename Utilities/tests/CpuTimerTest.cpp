// CpuTimer on the stand-in cycle counter, driven by the test clock hooks.
#include "Utilities/CpuTimer.h"

#include "Platform/Win32/Clock.h"

#include <gtest/gtest.h>

namespace
{
// Checks rate rounding, elapsed time and callback reporting against a clock that the tests move by
// hand. The fixture fixes the clock before each timer test, so expected times are sums of the
// advances made. Record stores the last time and counts calls in globals that outlive a test, so a
// test that counts must reset the counter first.
double g_reported = -1.0;
int g_reports = 0;

void Record(double ms)
{
    g_reported = ms;
    ++g_reports;
}

class CpuTimerTest : public ::testing::Test
{
protected:
    // The fixed clock only moves when told, so every elapsed time is exact.
    void SetUp() override { VexorClockSetFixed(1.0); }
    void TearDown() override { VexorClockSetFixed(0.0); }
};
} // namespace

TEST(CpuTimerRoundingTest, CalibrationRoundsToMultiplesOfAThirdOfAHundred)
{
    struct Case
    {
        double measured;
        int k;
    };
    // 745 * 0.03 + 0.5 = 22.85 truncates to 22. The pair 16 and 17 straddles the point where k
    // turns from 0 to 1: 0.98 against 1.01.
    const Case cases[] = {{733.3, 22}, {745.0, 22}, {1000.0, 30}, {16.0, 0}, {17.0, 1}, {2999.0, 90}};
    for (const Case& c : cases)
    {
        EXPECT_DOUBLE_EQ(CpuTimer::RoundMHz(c.measured), c.k * 33.333333333333336) << c.measured;
    }
    EXPECT_NEAR(CpuTimer::CalibrateMHz(), VEXOR_CYCLES_PER_MS / 1000.0, 1e-9);
    EXPECT_NEAR(CpuTimer::GetMillisecondsPerTick(), 1.0 / VEXOR_CYCLES_PER_MS, 1e-15);
    CpuTimer::Calibrate();
    EXPECT_NEAR(CpuTimer::GetMillisecondsPerTick(), 1.0 / VEXOR_CYCLES_PER_MS, 1e-15);
}

TEST_F(CpuTimerTest, ElapsedReadsMillisecondsAndRestartsFromTheSameReading)
{
    CpuTimer timer;
    EXPECT_NEAR(timer.Elapsed(false), 0.0, 1e-9);
    VexorClockAdvance(12.5);
    EXPECT_NEAR(timer.Elapsed(false), 12.5, 1e-6);
    // The repeated reading shows that Elapsed(false) leaves the start alone, which is why the
    // later 2 ms add up to 14.5.
    EXPECT_NEAR(timer.Elapsed(false), 12.5, 1e-6);
    VexorClockAdvance(2.0);
    EXPECT_NEAR(timer.Elapsed(true), 14.5, 1e-6);
    EXPECT_NEAR(timer.Elapsed(false), 0.0, 1e-9);
    VexorClockAdvance(3.0);
    timer.Start();
    EXPECT_NEAR(timer.Elapsed(false), 0.0, 1e-9);
}

TEST_F(CpuTimerTest, ReportAndDestructorHandTheTimeToTheCallback)
{
    g_reports = 0;
    {
        CpuTimer timer(Record);
        VexorClockAdvance(4.0);
        timer.Report();
        EXPECT_EQ(g_reports, 1);
        EXPECT_NEAR(g_reported, 4.0, 1e-6);
        VexorClockAdvance(1.5);
    }
    // The second report comes from the destructor at the end of the scope.
    EXPECT_EQ(g_reports, 2);
    EXPECT_NEAR(g_reported, 1.5, 1e-6); // Report restarted the timer
    {
        CpuTimer silent(nullptr);
        silent.Report();
    }
    // Neither Report nor the destructor of the silent timer adds a call.
    EXPECT_EQ(g_reports, 2);
}

TEST_F(CpuTimerTest, ReadTimeStampCounterIsMonotonic)
{
    u64 a = ReadTimeStampCounter();
    VexorClockAdvance(1.0);
    u64 b = ReadTimeStampCounter();
    EXPECT_GE(b, a);
    EXPECT_NEAR(static_cast<double>(b - a), VEXOR_CYCLES_PER_MS, 1.0);
}
