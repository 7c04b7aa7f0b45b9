// Display settings and monitors over the emulated machine.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

namespace
{

// Tests the display-mode and monitor calls against an emulated machine whose state is shared by
// the process. The machine is reset before and after each test, so changed modes, an added adapter
// or forced failures do not reach the next one. Mode builds a request and Read fetches a setting.
// Most checks turn on the difference between the current mode, which the screen shows, and the
// stored registry mode, which a null change returns to.
class Display : public ::testing::Test
{
protected:
    void SetUp() override { VexorMachineReset(); }
    void TearDown() override { VexorMachineReset(); }

    static DEVMODEA Mode(DWORD w, DWORD h, DWORD bits)
    {
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        // Only members flagged here belong to the request, so the refresh rate is left open.
        dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        dm.dmPelsWidth = w;
        dm.dmPelsHeight = h;
        dm.dmBitsPerPel = bits;
        return dm;
    }
    static DEVMODEA Read(DWORD which, const char* device = nullptr)
    {
        DEVMODEA dm{};
        dm.dmSize = sizeof dm;
        // A failure here is recorded but does not end the test; the caller still receives the
        // record.
        EXPECT_TRUE(EnumDisplaySettingsA(device, which, &dm));
        return dm;
    }
};

TEST_F(Display, DefaultDesktopAndModes)
{
    DEVMODEA current = Read(ENUM_CURRENT_SETTINGS);
    EXPECT_EQ(current.dmPelsWidth, 1600u);
    EXPECT_EQ(current.dmPelsHeight, 1200u);
    EXPECT_EQ(current.dmBitsPerPel, 32u);
    DEVMODEA stored = Read(ENUM_REGISTRY_SETTINGS);
    EXPECT_EQ(stored.dmPelsWidth, 1600u);

    bool have800x600x16 = false;
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    DWORD i = 0;
    // The loop ends at the first index that is refused, so i is then the number of modes: indices
    // 0 to 9 succeed and i stops at 10.
    for (; EnumDisplaySettingsA(nullptr, i, &dm); ++i)
        if (dm.dmPelsWidth == 800 && dm.dmPelsHeight == 600 && dm.dmBitsPerPel == 16)
            have800x600x16 = true;
    EXPECT_TRUE(have800x600x16);
    EXPECT_EQ(i, 10u);
    EXPECT_FALSE(EnumDisplaySettingsA("\\\\.\\DISPLAY9", ENUM_CURRENT_SETTINGS, &dm));
    // Device names match ignoring case.
    EXPECT_TRUE(EnumDisplaySettingsA("\\\\.\\display1", ENUM_CURRENT_SETTINGS, &dm));
}

TEST_F(Display, RegistryOnlyUpdateLeavesTheScreenAlone)
{
    // What a mode switch does around re-creating its device: store the
    // current settings, then put the kept ones back, never touching the screen.
    DEVMODEA kept = Read(ENUM_REGISTRY_SETTINGS);
    // Makes the current mode (1024 wide) differ from the stored one (1600 wide), so the reads
    // below can tell which of the two a call has changed.
    ASSERT_TRUE(VexorMachineSetCurrentMode(0, {1024, 768, 16, 60}));
    DEVMODEA current = Read(ENUM_CURRENT_SETTINGS);
    int changes = VexorMachineGetModeChangeCount();
    EXPECT_EQ(ChangeDisplaySettingsA(&current, CDS_UPDATEREGISTRY | CDS_NORESET), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(CDS_UPDATEREGISTRY | CDS_NORESET, 0x10000001u);
    EXPECT_EQ(Read(ENUM_REGISTRY_SETTINGS).dmPelsWidth, 1024u);
    EXPECT_EQ(ChangeDisplaySettingsA(&kept, CDS_UPDATEREGISTRY | CDS_NORESET), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Read(ENUM_REGISTRY_SETTINGS).dmPelsWidth, 1600u);
    EXPECT_EQ(Read(ENUM_CURRENT_SETTINGS).dmPelsWidth, 1024u);
    // Both calls succeeded, yet neither counts as a mode change, because the screen was never
    // switched.
    EXPECT_EQ(VexorMachineGetModeChangeCount(), changes);
}

TEST_F(Display, ModeChangesAndTheirFailures)
{
    DEVMODEA wanted = Mode(800, 600, 16);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Read(ENUM_CURRENT_SETTINGS).dmPelsWidth, 800u);
    EXPECT_EQ(Read(ENUM_REGISTRY_SETTINGS).dmPelsWidth, 1600u); // temporary
    RECT monitor{};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The monitor rectangle follows the current mode, so it is now 800 wide.
    ASSERT_TRUE(GetMonitorInfoA(VexorMachineGetMonitor(0), &info));
    monitor = info.rcMonitor;
    EXPECT_EQ(monitor.right - monitor.left, 800);
    // A null record returns to the stored mode.
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
    EXPECT_EQ(Read(ENUM_CURRENT_SETTINGS).dmPelsWidth, 1600u);

    // The rows are a refused size, a refused colour depth, CDS_NORESET without the
    // CDS_UPDATEREGISTRY it has to go with, a refused flag bit, and CDS_TEST, which asks whether a
    // mode would work without setting it.
    struct Case
    {
        DEVMODEA mode;
        DWORD flags;
        LONG result;
    } cases[] = {
        {Mode(1234, 567, 16), 0, DISP_CHANGE_BADMODE},
        {Mode(800, 600, 24), 0, DISP_CHANGE_BADMODE},
        {Mode(800, 600, 16), CDS_NORESET, DISP_CHANGE_BADFLAGS},
        {Mode(800, 600, 16), 0x4000u, DISP_CHANGE_BADFLAGS},
        {Mode(800, 600, 16), CDS_TEST, DISP_CHANGE_SUCCESSFUL},
    };
    // Not const, because ChangeDisplaySettingsA takes a pointer to a writable record.
    for (Case& c : cases)
    {
        EXPECT_EQ(ChangeDisplaySettingsA(&c.mode, c.flags), c.result)
            << c.mode.dmPelsWidth << " flags " << c.flags;
        EXPECT_EQ(Read(ENUM_CURRENT_SETTINGS).dmPelsWidth, 1600u); // none of them changed the screen
    }

    // The second argument is how many calls shall fail: 1 spends itself on the next call, -1 keeps
    // failing until it is cleared, and the pair 0, 0 clears it.
    VexorMachineFailDisplayChanges(DISP_CHANGE_FAILED, 1);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_FAILED);
    EXPECT_EQ(Read(ENUM_CURRENT_SETTINGS).dmPelsWidth, 1600u);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_SUCCESSFUL); // only once
    VexorMachineFailDisplayChanges(DISP_CHANGE_RESTART, -1);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_RESTART);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_RESTART);
    VexorMachineFailDisplayChanges(0, 0);
    EXPECT_EQ(ChangeDisplaySettingsA(&wanted, 0), DISP_CHANGE_SUCCESSFUL);
}

TEST_F(Display, MonitorsOfTwoAdapters)
{
    ASSERT_EQ(VexorMachineAddSecondAdapter(), 1);
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    HMONITOR first = VexorMachineGetMonitor(0);
    HMONITOR second = VexorMachineGetMonitor(1);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);

    MONITORINFOEXA ex{};
    ex.cbSize = sizeof ex;
    // MONITORINFOEXA begins with the members of MONITORINFO, which makes the cast possible; cbSize
    // tells the call that there is also room for szDevice.
    ASSERT_TRUE(GetMonitorInfoA(second, reinterpret_cast<LPMONITORINFO>(&ex)));
    // The second monitor starts at the right edge of the 1600-wide first one, so it spans x from
    // 1600 to 2624.
    EXPECT_EQ(ex.rcMonitor.left, 1600);
    EXPECT_EQ(ex.rcMonitor.right, 1600 + 1024);
    // No flags means that this is not the primary monitor.
    EXPECT_EQ(ex.dwFlags, 0u);
    EXPECT_STREQ(ex.szDevice, "\\\\.\\DISPLAY2");

    MONITORINFO bad{};
    // The size selects the record's layout, so a value that fits neither layout is refused.
    bad.cbSize = 12;
    EXPECT_FALSE(GetMonitorInfoA(first, &bad));
    MONITORINFO info{};
    info.cbSize = sizeof info;
    EXPECT_FALSE(GetMonitorInfoA(nullptr, &info));

    // Nearest goes by distance to the rectangle. The point (1700, 1190) lies about 100 pixels
    // right of the first monitor but at least 390 below the second, which already ends above y =
    // 800, so the first one wins.
    struct Case
    {
        POINT p;
        DWORD flags;
        HMONITOR expected;
    } points[] = {
        {{10, 10}, MONITOR_DEFAULTTONULL, first},        {{1700, 100}, MONITOR_DEFAULTTONULL, second},
        {{1700, 800}, MONITOR_DEFAULTTONULL, nullptr}, // below the smaller monitor
        {{1700, 800}, MONITOR_DEFAULTTOPRIMARY, first},  {{1700, 800}, MONITOR_DEFAULTTONEAREST, second},
        {{1700, 1190}, MONITOR_DEFAULTTONEAREST, first}, {{-50, -50}, MONITOR_DEFAULTTONEAREST, first},
    };
    for (const Case& c : points)
        EXPECT_EQ(MonitorFromPoint(c.p, c.flags), c.expected)
            << c.p.x << "," << c.p.y << " flags " << c.flags;

    // 100 columns lie on the first monitor and 300 on the second; the larger overlap decides.
    RECT mostlyRight{1500, 0, 1900, 100};
    EXPECT_EQ(MonitorFromRect(&mostlyRight, MONITOR_DEFAULTTONULL), second);

    HWND w = win32test::MakeWindow("on two", WS_POPUP, 1700, 50, 200, 200);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(MonitorFromWindow(w, MONITOR_DEFAULTTONULL), second);
    DestroyWindow(w);

    std::vector<RECT> seen;
    // A lambda can serve as the callback only if it captures nothing, so the vector travels
    // through the LPARAM. Returning TRUE asks for the next monitor.
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT r, LPARAM data) -> BOOL
        {
            reinterpret_cast<std::vector<RECT>*>(data)->push_back(*r);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    // Has to be fatal, since the next line indexes the second element.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].left, 1600);
}

} // namespace
