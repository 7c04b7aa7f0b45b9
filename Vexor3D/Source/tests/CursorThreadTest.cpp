// The cursor thread against device changes: a second thread hands the cursor
// position to the devices while the main thread re-creates, re-modes and
// destroys them. Built and run under ThreadSanitizer in the TSan build; it
// passes in every build (it checks outcomes, never timing).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "VX3D_DisplayDevice.h"
#include "support/DevicesTestSupport.h"

namespace
{
class CursorThreadTest : public devtest::EngineFixture
{
};

TEST_F(CursorThreadTest, CursorUpdatesNeverMeetADeviceInMidChange)
{
    devtest::RegisterTestWindowClass();
    VexorMachineAddSecondAdapter();
    Initialise();
    VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
    VX3D_DisplayDevice* secondary = engine->GetSecondaryDisplayDevice();
    ASSERT_NE(primary, nullptr);
    ASSERT_NE(secondary, nullptr);
    options.m_display_device[0] = primary;
    options.m_display_mode[0] = primary->FindMode(800, 600, 16);
    engine->OnActivate(true, false);
    ASSERT_EQ(engine->UpdateDisplay(2), 0);

    std::atomic<bool> quit{false};
    std::atomic<int> moves{0};
    std::thread cursor([&] {
        int x = 0;
        while (!quit.load())
        {
            // As the viewer's cursor thread does: the main window, then the position.
            if (HWND window = engine->GetWindowHandle())
                (void)window;
            engine->UpdateCursor(x % 800, (x * 7) % 600);
            ++x;
            moves.fetch_add(1);
            std::this_thread::yield();
        }
    });

    VX3D_DisplayMode* modes[2] = {primary->FindMode(800, 600, 16), primary->FindMode(1024, 768, 16)};
    for (int round = 0; round < 12; ++round)
    {
        options.m_display_mode[0] = modes[round % 2];             // re-mode
        if (round % 3 == 0)
            options.m_recreate_now = 1;                           // re-create
        options.m_display_device[1] = (round % 4 == 1) ? secondary : nullptr;  // create / destroy slot 1
        options.m_display_mode[1] = options.m_display_device[1] ? secondary->FindMode(800, 600, 16) : nullptr;
        engine->OnActivate(true, false);
        ASSERT_EQ(engine->UpdateDisplay(2), 0) << round;
        VX3D_Device* main = engine->GetDevice(0);
        ASSERT_NE(main, nullptr);
        main->BeginScene(nullptr);
        main->EndScene();
        main->Present();
    }
    // Let the cursor thread make progress at least once more, then stop it.
    const int seen = moves.load();
    while (moves.load() < seen + 5)
        std::this_thread::yield();
    quit.store(true);
    cursor.join();

    // The software cursor got the last position handed to it, in reference units.
    VX3D_DeviceDirectX8* main = static_cast<VX3D_DeviceDirectX8*>(engine->GetDevice(0));
    ASSERT_NE(main, nullptr);
    engine->UpdateCursor(400, 300);
    float x = 0, y = 0;
    main->GetCursorPosition(&x, &y);
    const float sx = main->GetScreenScale().x, sy = main->GetScreenScale().y;
    EXPECT_FLOAT_EQ(x, 400.0f / sx);
    EXPECT_FLOAT_EQ(y, 300.0f / sy);
}

TEST_F(CursorThreadTest, InactiveEngineLeavesTheDevicesAlone)
{
    devtest::RecordingDevice* device = new devtest::RecordingDevice(0);
    engine->AttachDevice(0, device);
    engine->OnActivate(false, false);
    engine->UpdateCursor(1, 2);
    EXPECT_FALSE(device->Called("SetCursorPosition(1,2)"));
    engine->OnActivate(true, false);
    engine->UpdateCursor(1, 2);
    EXPECT_TRUE(device->Called("SetCursorPosition(1,2)"));
    engine->AttachDevice(0, nullptr);
    delete device;
}

TEST(SoftwareCursorTest, PositionInReferenceUnits)
{
    VX3D_DeviceDirectX8 device(0);
    struct Case
    {
        float scale;
        float x, y;
    };
    for (Case c : {Case{1.0f, 400.0f, 300.0f}, Case{1.28f, 312.5f, 234.375f}})
    {
        device.m_screen_scale = Vector2(c.scale, c.scale);
        device.SetCursorPosition(400, 300);
        float x = 0, y = 0;
        device.GetCursorPosition(&x, &y);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
}
}  // namespace
