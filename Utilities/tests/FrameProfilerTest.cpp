// FrameProfiler tables and their ring of ten frames.
#include "Utilities/FrameProfiler.h"
#include "Utilities/tests/support/ReportCapture.h"

#include "Platform/Win32/Clock.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Runs the profiler's process-wide tables against a clock that moves only when a test advances it.
// Timers, the current slot and the clock outlive a single test, so the fixture removes the timers
// before and after each one and first turns the ring back to slot 0. Tests then register timers,
// add times to the current slot and call EndFrame to move on. Last-frame times and averages are
// read from the slots already finished.
class FrameProfilerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VexorClockSetFixed(1.0);
        FrameProfiler::Shutdown();
        // Bring the ring back to slot 0.
        FrameProfiler::RegisterTimer("align");
        // Shutdown drops the timers but not the slot, and EndFrame does nothing without a timer.
        // That is why one is registered before this loop, which would otherwise not end when
        // started from another slot.
        while (FrameProfiler::GetCurrentSlot() != 0)
        {
            FrameProfiler::EndFrame();
        }
        FrameProfiler::Shutdown();
    }
    void TearDown() override
    {
        FrameProfiler::Shutdown();
        VexorClockSetFixed(0.0);
    }
};
} // namespace

TEST_F(FrameProfilerTest, FirstRegistrationAddsTotalFrame)
{
    EXPECT_EQ(FrameProfiler::GetTimerCount(), 0);
    // Index 0 goes to "Total frame", which the first registration adds by itself, so the first
    // named timer gets 1 and the count jumps from 0 to 2.
    EXPECT_EQ(FrameProfiler::RegisterTimer("SpriteClipAndRender3D"), 1);
    EXPECT_EQ(FrameProfiler::GetTimerCount(), 2);
    EXPECT_EQ(std::string(FrameProfiler::GetName(0)), "Total frame");
    EXPECT_EQ(std::string(FrameProfiler::GetName(1)), "SpriteClipAndRender3D");
    EXPECT_EQ(FrameProfiler::RegisterTimer("Second"), 2);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(FrameProfiler::GetAverage(i), 0.0);
        EXPECT_EQ(FrameProfiler::GetLastFrameTime(i), 0.0);
    }
}

TEST_F(FrameProfilerTest, TimesAccumulateInTheCurrentSlotAndTheRingWraps)
{
    const int t = FrameProfiler::RegisterTimer("draw");
    // Both times go into slot 0 and sum to 3.5. EndFrame then makes slot 1 current, and the
    // last-frame time reads slot 0.
    FrameProfiler::AddTime(t, 1.5);
    FrameProfiler::AddTime(t, 2.0);
    VexorClockAdvance(16.0);
    FrameProfiler::EndFrame();
    EXPECT_EQ(FrameProfiler::GetCurrentSlot(), 1);
    EXPECT_DOUBLE_EQ(FrameProfiler::GetLastFrameTime(t), 3.5);
    EXPECT_GT(FrameProfiler::GetLastFrameTime(0), 0.0); // the frame timer's reading

    // Filling the current slot does not change the average.
    const double average = FrameProfiler::GetAverage(t);
    // The average covers the nine slots other than the current one: 3.5 / 9 is about 0.389.
    EXPECT_DOUBLE_EQ(average, 3.5 * 0.1111111111111111);
    FrameProfiler::AddTime(t, 100.0);
    EXPECT_DOUBLE_EQ(FrameProfiler::GetAverage(t), average);

    // Nine more frames lead from slot 1 through slot 9 back to slot 0.
    for (int i = 0; i < 9; ++i)
    {
        FrameProfiler::EndFrame();
    }
    EXPECT_EQ(FrameProfiler::GetCurrentSlot(), 0);
    // Slot 0 (3.5) was cleared when the ring came back to it; 100 stays in slot 1.
    EXPECT_DOUBLE_EQ(FrameProfiler::GetAverage(t), 100.0 * 0.1111111111111111);
}

TEST_F(FrameProfilerTest, TotalFrameIsSetNotAdded)
{
    FrameProfiler::RegisterTimer("x");
    // The 1000 lands in the total's current slot, and EndFrame must overwrite it with the measured
    // time.
    FrameProfiler::AddTime(0, 1000.0);
    VexorClockAdvance(10.0);
    FrameProfiler::EndFrame();
    EXPECT_LT(FrameProfiler::GetLastFrameTime(0), 1000.0);
    VexorClockAdvance(7.0);
    FrameProfiler::EndFrame();
    // This frame runs from one EndFrame to the next, so its length is exactly the clock's advance
    // of 7. The first frame is only checked against an upper bound.
    EXPECT_NEAR(FrameProfiler::GetLastFrameTime(0), 7.0, 1e-6);
}

TEST_F(FrameProfilerTest, BadIndicesAreReportedAndTouchNothing)
{
    ReportCapture reports;
    FrameProfiler::EndFrame(); // no timers: nothing happens
    EXPECT_EQ(FrameProfiler::GetCurrentSlot(), 0);
    const int t = FrameProfiler::RegisterTimer("t");
    for (int bad : {-1, 2, 50})
    {
        // Rows 0 and 1 exist, so 2 is one past the end. Per bad index the first three calls report
        // once each and the average nine times: 12 reports, 36 for the three indices.
        FrameProfiler::AddTime(bad, 5.0);
        EXPECT_EQ(FrameProfiler::GetName(bad), nullptr);
        EXPECT_EQ(FrameProfiler::GetLastFrameTime(bad), 0.0);
        EXPECT_EQ(FrameProfiler::GetAverage(bad), 0.0);
    }
    // Each bad access reports the row check; the average reads nine slots.
    EXPECT_EQ(reports.CountAssertions("Utilities/DynArray.h", 90), 3 * (1 + 1 + 1 + 9));
    EXPECT_EQ(FrameProfiler::GetLastFrameTime(t), 0.0);
    EXPECT_EQ(FrameProfiler::GetTimerCount(), 2);
}
