// The process clock: the three readings agree, the fixed clock moves only
// with main-window frames, and timeGetTime wraps like the platform's.
#include <gtest/gtest.h>

#include <cstdint>

#include "Platform/Win32/Clock.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

namespace
{

// Drives the process clock in fixed and real mode and reads it back through timeGetTime, the
// performance counter and the cycle counter. The clock belongs to the whole process, so the
// fixture sets a 16 ms step before a test and returns to real time after it. Window records what
// it makes in m_windows for TearDown to destroy. The first window a test makes becomes the main
// window, so the order of creation decides whose frames move the clock.
class FixedClock : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VexorClearInputScript(0);
        VexorClockSetFixed(16.0);
    }
    void TearDown() override
    {
        // With the old main window gone, the first window of the next test can become the main
        // one.
        for (HWND w : m_windows)
            DestroyWindow(w);
        win32test::Drain();
        VexorClockSetFixed(0.0);
    }
    HWND Window()
    {
        HWND w = win32test::MakeWindow();
        m_windows.push_back(w);
        return w;
    }
    std::vector<HWND> m_windows;
};

TEST(ClockSetting, Parses)
{
    struct Case
    {
        const char* text;
        bool ok;
        double ms;
    } cases[] = {
        {"fixed:16", true, 16.0}, {"fixed:16.5", true, 16.5}, {"fixed:0", false, 0}, {"fixed:-3", false, 0},
        {"fixed:", false, 0},     {"fixed:12ms", false, 0},   {"real", false, 0},    {"FIXED:16", false, 0},
    };
    for (const Case& c : cases)
    {
        double ms = -1.0;
        EXPECT_EQ(VexorParseClockSetting(c.text, &ms), c.ok) << c.text;
        // The value is checked only for accepted text; rejected rows make no promise about ms.
        if (c.ok)
        {
            EXPECT_DOUBLE_EQ(ms, c.ms) << c.text;
        }
    }
}

TEST_F(FixedClock, StandsStillUntilTheMainWindowPresents)
{
    HWND main = Window();
    HWND second = Window();
    ASSERT_EQ(VexorGetMainWindow(), main);
    uint32_t pixel = 0;
    DWORD t0 = timeGetTime();
    LARGE_INTEGER q0, q1;
    QueryPerformanceCounter(&q0);
    unsigned long long c0 = VexorReadCycleCounter();
    EXPECT_EQ(timeGetTime(), t0);

    ASSERT_TRUE(VexorPresentFrame(second, &pixel, 1, 1, 1)); // another window: no time passes
    EXPECT_EQ(timeGetTime(), t0);
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(VexorPresentFrame(main, &pixel, 1, 1, 1));

    // Ten main-window frames of 16 ms each make 160 ms; the frame of the second window adds
    // nothing.
    EXPECT_EQ(timeGetTime() - t0, 160u);
    QueryPerformanceCounter(&q1);
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    // Multiplying first matters in integer arithmetic: 160 / 1000 on its own would be 0.
    EXPECT_EQ(q1.QuadPart - q0.QuadPart, f.QuadPart * 160 / 1000);
    EXPECT_EQ(VexorReadCycleCounter() - c0,
              static_cast<unsigned long long>(160 * VexorCycleCounterRatePerMs()));
}

TEST_F(FixedClock, FractionalStepsAddUpExactly)
{
    VexorClockSetFixed(2.5);
    HWND main = Window();
    uint32_t pixel = 0;
    DWORD t0 = timeGetTime();
    uint64_t n0 = VexorClockNowNanoseconds();
    for (int i = 0; i < 4; ++i)
        VexorPresentFrame(main, &pixel, 1, 1, 1);
    // Four steps of 2.5 ms are 10 ms, or 10,000,000 ns. Steps rounded to whole milliseconds would
    // give 8 or 12 ms instead.
    EXPECT_EQ(VexorClockNowNanoseconds() - n0, 10000000u);
    EXPECT_EQ(timeGetTime() - t0, 10u);
}

TEST_F(FixedClock, TimeGetTimeWrapsAt32Bits)
{
    DWORD before = timeGetTime();
    // Lands 5 ms short of 2^32 from any starting value: with before = 100 the step is 4294967191,
    // and the sum 4294967291 is 0xFFFFFFFB.
    VexorClockAdvance(4294967296.0 - static_cast<double>(before) - 5.0);
    DWORD nearEnd = timeGetTime();
    EXPECT_EQ(nearEnd, 0xFFFFFFFBu);
    VexorClockAdvance(10.0);
    DWORD after = timeGetTime();
    EXPECT_EQ(after, 5u);
    EXPECT_EQ(after - nearEnd, 10u); // unsigned differences still work
}

TEST(RealClock, RunsForwardAndSwitchingModesNeverGoesBack)
{
    VexorClockSetFixed(0.0);
    EXPECT_FALSE(VexorClockIsFixed());
    uint64_t a = VexorClockNowNanoseconds();
    Sleep(2);
    uint64_t b = VexorClockNowNanoseconds();
    EXPECT_GT(b, a);
    VexorClockSetFixed(10.0);
    uint64_t c = VexorClockNowNanoseconds();
    // Equality is allowed, because a fixed clock may stand exactly where real time left it; only a
    // step backwards is an error.
    EXPECT_GE(c, b);
    VexorClockSetFixed(0.0);
    EXPECT_GE(VexorClockNowNanoseconds(), c);
    LARGE_INTEGER f;
    EXPECT_TRUE(QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, VEXOR_PERFORMANCE_FREQUENCY);
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

} // namespace

namespace
{

TEST(ClockSetting, TheEnvironmentChoosesTheFixedClock)
{
    setenv("VEXOR_CLOCK", "fixed:20", 1);
    // The reset is what picks up the variable, so setenv has to come first. The same holds for the
    // last reset below, which follows unsetenv so that later tests do not keep this setting.
    VexorClockReset();
    EXPECT_TRUE(VexorClockIsFixed());
    EXPECT_DOUBLE_EQ(VexorClockFixedStepMs(), 20.0);
    EXPECT_EQ(timeGetTime(), 0u); // a reset clock starts at 0
    setenv("VEXOR_CLOCK", "sometimes", 1);
    VexorClockReset();
    EXPECT_FALSE(VexorClockIsFixed()); // anything else is real time
    unsetenv("VEXOR_CLOCK");
    VexorClockReset();
}

} // namespace
