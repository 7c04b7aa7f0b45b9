// The Windows application shell: start-up with device 0, the message loop and
// its idle passes, the end sequence, the command line and the shared keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_Windows_Application.h"

namespace
{
// A shell that draws a cleared frame per pass and ends itself after a number of passes.
class TestShell : public VX3D_Windows_Application
{
public:
    TestShell(int* error, const char* commandLine, int passes)
        : VX3D_Windows_Application(error, "Vexor3D Viewer", 800, 600, commandLine), m_passes_left(passes)
    {
    }
    int LoadBackground(const char*) override { return 0; }
    // Counts the pass for its device, draws a blue frame and then counts down. The countdown
    // follows slot 0 alone, so a second device does not shorten the run. With 5 passes the fifth
    // call brings the counter to 0 and calls End, after its frame has been presented.
    void RenderWorkspace(int slot) override
    {
        ++renders[slot];
        VX3D_Device* device = GetGraphicsEngine()->GetDevice(slot);
        const VX3D_Colour blue = {0.0f, 0.0f, 1.0f};
        const VX3D_Rect all = {0.0f, 0.0f, device->GetRenderWidth(), device->GetRenderHeight()};
        device->Clear(&all, &blue);
        device->BeginScene(nullptr);
        device->EndScene();
        device->Present();
        if (slot == 0 && --m_passes_left <= 0)
            End();
    }
    void OnEnd() override { ++ends; }

    // Indexed by device slot, so slots 0 and 1 are the valid ones.
    int renders[2] = {0, 0};
    int ends = 0;

private:
    int m_passes_left;
};

// The shell's state, the emulated machine and the Direct3D layer are shared by the whole process.
// They are reset before and after each test so that no test depends on the order in which they
// run.
class WindowsApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VexorMachineReset();
        D3D8_ResetAll();
        VX3D_Windows_Application::ResetShellState();
    }
    void TearDown() override
    {
        // The application goes before the engine it draws with. Both deletes also work on null,
        // which covers tests that never call Start.
        delete app;
        app = nullptr;
        delete g_GraphicsEngine;
        g_GraphicsEngine = nullptr;
        MSG msg;
        // Empties the thread's message queue, so that a message left from this test, such as a
        // quit, cannot end the next test's loop.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
        }
        VX3D_Windows_Application::ResetShellState();
        D3D8_ResetAll();
        VexorMachineReset();
    }
    void Start(const char* commandLine, int passes = 3)
    {
        // Starts at a value other than success, so a constructor that never writes the result
        // fails the check too.
        int error = -1;
        app = new TestShell(&error, commandLine, passes);
        ASSERT_EQ(error, 0);
    }
    VX3D_GraphicsEngine* Engine() const { return GetGraphicsEngine(); }
    // Made by Start and owned by the fixture; TearDown deletes it.
    TestShell* app = nullptr;
};

TEST_F(WindowsApplicationTest, OpensDeviceZeroAndRunsIdlePassesUntilEnded)
{
    Start("", 5);
    VX3D_Device* device = Engine()->GetDevice(0);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_FALSE(device->IsFullscreen());
    ASSERT_NE(device->GetDisplayMode(), nullptr);
    EXPECT_EQ(device->GetDisplayMode()->m_width, 800);
    EXPECT_EQ(device->GetDisplayMode()->m_bits_per_pixel, 16);
    HWND window = device->GetWindowHandle();
    ASSERT_NE(window, nullptr);
    // The window carries the application's pointer in its user data. After the end the same slot
    // must read 0, which is how late messages find no application to reach.
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), reinterpret_cast<LONG_PTR>(app));

    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->renders[0], 5);  // no idle pass after the end
    EXPECT_EQ(app->renders[1], 0);
    EXPECT_EQ(app->ends, 1);
    EXPECT_EQ(GetWindowLongA(window, GWL_USERDATA), 0);

    // Later messages go past the ended application.
    SendMessageA(window, WM_CLOSE, 0, 0);
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(app->ends, 1);
}

TEST_F(WindowsApplicationTest, EscapeAndCloseEndOnce)
{
    Start("", 100);
    HWND window = Engine()->GetWindowHandle();
    // SendMessage delivers at once, so the application has already ended when Run starts. That is
    // why none of the 100 passes is drawn, and the close that follows must not count a second end.
    SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0);
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(app->Run(), 0);
    EXPECT_EQ(app->ends, 1);
    EXPECT_EQ(app->renders[0], 0);
}

TEST_F(WindowsApplicationTest, CommandLineTokens)
{
    struct Case
    {
        const char* line;
        int fullscreen, type;
        const char* model;
        bool mrm;
    };
    // Each row gives a line and the expected fullscreen flag, device type, model and MRM state. Of
    // two model names the last one wins, and an unknown option leaves the defaults: windowed, type
    // 1, testmodel.vxm, MRM on.
    const Case cases[] = {
        {"/FULL ship.vxm /nomrm", 1, 1, "ship.vxm", false},
        {"a.vxm b.vxm", 0, 1, "b.vxm", true},
        {"/other", 0, 1, "testmodel.vxm", true},
        {"/sw", 0, 2, "testmodel.vxm", true},
        {"  /Sw\tx.vxm  ", 0, 1, "testmodel.vxm", true},  // tabs do not separate: one unknown option
        {"", 0, 1, "testmodel.vxm", true},
    };
    for (const Case& c : cases)
    {
        VX3D_Windows_Application::ResetShellState();
        VX3D_StartupOptions& options = VX3D_Windows_Application::GetStartupOptions();
        VX3D_GraphicsEngine engine("Vexor3D Viewer", &options);
        // Switched on before parsing, so a false result can come from the command line alone.
        engine.SetMRMEnabled(true);
        std::string original = c.line;
        VX3D_Windows_Application::ParseCommandLine(original.c_str());
        EXPECT_EQ(original, c.line);  // the caller's text is untouched
        EXPECT_EQ(options.m_fullscreen, c.fullscreen) << c.line;
        EXPECT_EQ(options.m_device_type, c.type) << c.line;
        EXPECT_STREQ(VX3D_Windows_Application::GetModelName(), c.model) << c.line;
        EXPECT_EQ(engine.IsMRMEnabled(), c.mrm) << c.line;
    }
    // The engines above were locals and are gone by now. TearDown deletes whatever this pointer
    // names, so it must be null.
    g_GraphicsEngine = nullptr;
}

TEST_F(WindowsApplicationTest, AltEnterTogglesFullscreenAndEraseIsHandled)
{
    Start("", 1);
    HWND window = Engine()->GetWindowHandle();
    VX3D_StartupOptions& options = VX3D_Windows_Application::GetStartupOptions();
    // Bit 29 of the LPARAM is the context code, set while Alt is held down. The same key without
    // it must leave the option as it was.
    EXPECT_EQ(app->HandleMessage(window, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) << 29), 0);
    EXPECT_EQ(options.m_fullscreen, 1);
    app->HandleMessage(window, WM_SYSKEYDOWN, VK_RETURN, 0);  // no Alt: nothing
    EXPECT_EQ(options.m_fullscreen, 1);
    app->HandleMessage(window, WM_SYSKEYDOWN, VK_RETURN, LPARAM(1) << 29);
    EXPECT_EQ(options.m_fullscreen, 0);
    // A result of 1 tells Windows that the background is taken care of, so it does not erase the
    // window itself.
    EXPECT_EQ(app->HandleMessage(window, WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(WindowsApplicationTest, FullscreenToggleRecreatesTheMainDeviceAtTheNextPass)
{
    Start("", 1);
    Engine()->GetDevice(0)->m_polygon_count = 12345;  // marks this object: a new one may reuse its address
    // Changing the option does not touch the device here; UpdateDisplay compares and rebuilds it.
    VX3D_Windows_Application::GetStartupOptions().m_fullscreen = 1;
    EXPECT_EQ(Engine()->UpdateDisplay(2), 0);
    VX3D_Device* after = Engine()->GetDevice(0);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->m_polygon_count, 12345);
    EXPECT_TRUE(after->IsFullscreen());
    // The new window carries the application again.
    EXPECT_EQ(GetWindowLongA(after->GetWindowHandle(), GWL_USERDATA), reinterpret_cast<LONG_PTR>(app));
}

TEST_F(WindowsApplicationTest, TabAddsAndRemovesTheSecondDevice)
{
    VexorMachineAddSecondAdapter();
    Start("", 1);
    // The key press is followed by UpdateDisplay before the devices are looked at, because that
    // call is what brings them in line with the options.
    app->OnKeyDown(VK_TAB);
    EXPECT_EQ(Engine()->UpdateDisplay(2), 0);
    ASSERT_NE(Engine()->GetDevice(1), nullptr);
    EXPECT_TRUE(Engine()->GetDevice(1)->IsFullscreen());
    app->OnKeyDown(VK_TAB);
    EXPECT_EQ(Engine()->UpdateDisplay(2), 0);
    EXPECT_EQ(Engine()->GetDevice(1), nullptr);
    EXPECT_NE(Engine()->GetDevice(0), nullptr);
}

TEST_F(WindowsApplicationTest, TabOnOneAdapterChangesNothing)
{
    Start("", 1);
    app->OnKeyDown(VK_TAB);
    // With a single adapter the second entry stays null, so the update has no device 1 to open.
    EXPECT_EQ(VX3D_Windows_Application::GetStartupOptions().m_display_device[1], nullptr);
    EXPECT_EQ(Engine()->UpdateDisplay(2), 0);
    EXPECT_EQ(Engine()->GetDevice(1), nullptr);
}

TEST_F(WindowsApplicationTest, PauseSwitchesToTheReferenceDeviceOnce)
{
    Start("", 1);
    app->OnKeyDown(VK_PAUSE);
    EXPECT_EQ(VX3D_Windows_Application::GetStartupOptions().m_device_type, 2);
    EXPECT_EQ(Engine()->UpdateDisplay(2), 0);
    VX3D_Device* reference = Engine()->GetDevice(0);
    ASSERT_NE(reference, nullptr);
    EXPECT_EQ(reference->GetDeviceType(), 2);
    EXPECT_EQ(static_cast<VX3D_DeviceDirectX8*>(reference)->GetD3DDeviceType(), D3DDEVTYPE_REF);
    // Kind 2 is not re-created on every pass.
    reference->m_polygon_count = 12345;
    EXPECT_EQ(Engine()->UpdateDisplay(2), 0);
    EXPECT_EQ(Engine()->GetDevice(0), reference);
    EXPECT_EQ(reference->m_polygon_count, 12345);
    // The second press is checked in the options alone. No update follows, so the reference device
    // stays in place until TearDown.
    app->OnKeyDown(VK_PAUSE);
    EXPECT_EQ(VX3D_Windows_Application::GetStartupOptions().m_device_type, 1);
}

TEST_F(WindowsApplicationTest, ClockStartsAtZeroAndNeverGoesBack)
{
    // Comparing a float exactly is right here: SetUp has reset the shell, and the first reading
    // after that must be zero itself.
    EXPECT_EQ(VX3D_Windows_Application::GetTime(), 0.0f);
    float previous = 0.0f;
    for (int i = 0; i < 100; ++i)
    {
        const float t = VX3D_Windows_Application::GetTime();
        // Equal readings are allowed, since two calls can fall within one tick of the clock.
        EXPECT_GE(t, previous);
        previous = t;
    }
}

TEST_F(WindowsApplicationTest, FrameRateText)
{
    Start("", 1);
    char text[32];
    // Run has not been called, so no frame has been timed and the rate is still zero, written with
    // one decimal.
    ASSERT_TRUE(VX3D_Windows_Application::FormatFPS(text, sizeof(text)));
    EXPECT_STREQ(text, "FPS = 0.0");
}
}  // namespace
