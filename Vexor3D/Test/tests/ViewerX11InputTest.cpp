// The viewer on a real X server (an Xvfb the test starts), driven by real X
// events through XTest as a user's hands would drive it: drags that cross the
// window's edge, models dragged from a file manager (the XDND protocol) and
// chosen in the load dialog (zenity, here a stand-in that answers with a host
// path). Each picture, taken with F11, is compared with the same scene made
// by a headless run on an input script that names the model in Windows form
// and keeps its drags inside the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ViewerRun.h"
#include "support/X11Session.h"

using viewertest::Bitmap;
using viewertest::DifferencesBelowStatus;
using viewertest::ViewerRun;

#if VX3D_HAVE_XTEST

namespace
{
using viewertest::Pause;
using viewertest::XClient;
using viewertest::XvfbServer;

// The scripted reference: the logo deleted, then `middle`, the cursor parked
// at (760, 560), the screenshot.
std::string Reference(const std::string& middle)
{
    return "frames 2\nkey DELETE\nframes 1\n" + middle + "move 760 560\nframes 3\nkey F11\nframes 2\nkey ESCAPE\n";
}

class ViewerX11Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_run.WriteContent()) << m_run.Output();
        m_server = std::make_unique<XvfbServer>(1280, 1024);
        if (m_server->Display().empty())
            GTEST_SKIP() << "Xvfb cannot start here";
        m_x = std::make_unique<XClient>(m_server->Display());
        ASSERT_NE(m_x->Get(), nullptr) << "no connection to the Xvfb on " << m_server->Display();
        ASSERT_TRUE(m_x->HasXTest()) << "the X server has no XTest extension";
    }
    void TearDown() override
    {
        if (m_viewer > 0)
        {
            kill(m_viewer, SIGKILL);
            int status = 0;
            waitpid(m_viewer, &status, 0);
        }
        m_x.reset();
        m_server.reset();
    }

    // The screenshot of a headless run of the script.
    Bitmap HeadlessShot(const std::string& script)
    {
        std::filesystem::remove(m_run.Path("screenshot.bmp"));
        EXPECT_EQ(m_run.Run(script), 0) << m_run.Output();
        Bitmap shot;
        EXPECT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot)) << m_run.Output();
        return shot;
    }

    // Starts the viewer on the X server, without a script; PATH may hold a
    // stand-in zenity. Returns its window, moved away from the screen's
    // corner so that the pointer can leave it on every side, once it draws.
    ::Window StartViewer(const std::string& path = "")
    {
        std::filesystem::remove(m_run.Path("screenshot.bmp"));
        std::fflush(nullptr);
        m_viewer = fork();
        if (m_viewer == 0)
        {
            if (chdir(m_run.Folder().c_str()) != 0 || !freopen("output.txt", "w", stdout) ||
                !freopen("/dev/null", "r", stdin))
                _exit(126);
            dup2(1, 2);
            setenv("DISPLAY", m_server->Display().c_str(), 1);
            setenv("VEXOR_WINDOW", "x11", 1);
            setenv("VEXOR_CLOCK", "fixed:16", 1);
            setenv("VEXOR_DRIVE_C", m_run.Folder().c_str(), 1);
            unsetenv("VEXOR_INPUT");
            unsetenv("VEXOR_FRAMES");
            if (!path.empty())
                setenv("PATH", path.c_str(), 1);
            const std::string program = std::string(VX3D_BINARY_DIR) + "/Vexor3D/vexor3d-test";
            execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        ::Window window = m_x->FindWindow("Vexor3D Viewer", 30);
        if (!window)
            return 0;
        XMoveWindow(m_x->Get(), window, 200, 150);
        XSync(m_x->Get(), False);
        // Drawing: the status lines' purple boxes are on the screen.
        const auto deadline = viewertest::Clock::now() + std::chrono::seconds(30);
        while (viewertest::Clock::now() < deadline)
        {
            int width = 0, height = 0;
            const std::vector<uint32_t> pixels = m_x->Read(window, &width, &height);
            int purple = 0;
            for (int y = 0; y < std::min(height, 80); ++y)
                for (int x = 0; x < std::min(width, 400); ++x)
                {
                    const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
                    purple += r > 60 && r < 100 && g < 20 && b > 30 && b < 70 ? 1 : 0;
                }
            if (purple > 500)
                break;
            Pause(50);
        }
        // Keys go to the window under the pointer.
        m_x->PointerTo(window, 760, 560);
        Pause(200);
        return window;
    }

    // One step of a user's: the action, then time for the viewer to take it
    // in (it draws a frame in a few milliseconds).
    template <class Action> void Step(Action action)
    {
        action();
        Pause(120);
    }

    // F11 with the pointer parked, then ESC; the screenshot, and the viewer's exit status.
    Bitmap ShotAndEnd(::Window window, int* status)
    {
        Step([&] { m_x->PointerTo(window, 760, 560); });
        Pause(300); // the cursor thread takes the pointer's place to the device
        Step([&] { m_x->Key(XK_F11); });
        Bitmap shot;
        const auto deadline = viewertest::Clock::now() + std::chrono::seconds(30);
        while (viewertest::Clock::now() < deadline && !viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot))
            Pause(50);
        Pause(200); // a file being written may read as whole too early: read it again
        viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot);
        Step([&] { m_x->Key(XK_Escape); });
        *status = -1;
        int raw = 0;
        const auto end = viewertest::Clock::now() + std::chrono::seconds(30);
        pid_t done = 0;
        while ((done = waitpid(m_viewer, &raw, WNOHANG)) == 0 && viewertest::Clock::now() < end)
            Pause(20);
        if (done == m_viewer)
        {
            m_viewer = -1;
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        return shot;
    }

    std::string Output() const { return viewertest::ReadFile(m_run.Path("output.txt")); }

    ViewerRun m_run;
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<XClient> m_x;
    pid_t m_viewer = -1;
};

// A busy machine may let the picture be taken before the cursor thread moved
// the cursor: two drawings of the cursor sprite, at most, may differ.
constexpr int kCursorPixels = 300;

struct Move
{
    int x, y;
};

// Right- and left-drags that leave the window on its left, top, right and
// bottom: the model moves and turns by the drag's moves inside only.
TEST_F(ViewerX11Input, DragsAcrossTheWindowEdgeMoveAndTurnTheModelOnlyByTheirMovesInside)
{
    struct Case
    {
        const char* what;
        unsigned int button; // 1 left, 3 right
        std::vector<Move> inside, outside;
    } cases[] = {
        // One move inside for a right-drag: moves that reach the viewer within
        // one pass replace each other's x, and X may deliver two in one pass.
        {"right-drag out to the left", 3, {{430, 296}}, {{-25, 296}, {-150, 700}}},
        {"right-drag out at the top", 3, {{405, 290}}, {{405, -3}, {405, -120}}},
        {"left-drag out to the right and the bottom", 1, {{410, 305}, {430, 310}}, {{800, 310}, {900, 640}}},
        {"left-drag out to the top left", 1, {{395, 296}}, {{-1, 296}, {-60, -40}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const char* name = c.button == 1 ? "left" : "right";
        std::string middle = "key ADD\nframes 2\nmove 400 300\nframes 1\npress " + std::string(name) + "\n";
        for (const Move& m : c.inside)
            middle += "move " + std::to_string(m.x) + " " + std::to_string(m.y) + "\nframes 1\n";
        middle += "release " + std::string(name) + "\n";
        const Bitmap reference = HeadlessShot(Reference(middle));

        const ::Window window = StartViewer();
        ASSERT_NE(window, 0u) << Output();
        Step([&] { m_x->Key(XK_Delete); });
        Step([&] { m_x->Key(XK_KP_Add); });
        Step([&] { m_x->PointerTo(window, 400, 300); });
        Step([&] { m_x->Button(c.button, true); });
        for (const Move& m : c.inside)
            Step([&] { m_x->PointerTo(window, m.x, m.y); });
        for (const Move& m : c.outside)
            Step([&] { m_x->PointerTo(window, m.x, m.y); });
        Step([&] { m_x->Button(c.button, false); }); // released outside the window
        int status = -1;
        const Bitmap shot = ShotAndEnd(window, &status);
        EXPECT_EQ(status, 0) << Output();
        EXPECT_LT(DifferencesBelowStatus(shot, reference), kCursorPixels) << Output();
    }
}

// A model dragged from a file manager, named by its host path with a space
// in it, is the model drawn, not "DEFAULT".
TEST_F(ViewerX11Input, AModelDraggedFromAFileManagerIsDrawn)
{
    std::filesystem::create_directories(m_run.Path("My Models"));
    std::filesystem::copy_file(m_run.Path("VXM/testmodel.vxm"), m_run.Path("My Models/ship.vxm"));
    const Bitmap reference = HeadlessShot(Reference("drop c:\\VXM\\testmodel.vxm\nframes 2\n"));
    const Bitmap fallback = HeadlessShot(Reference("drop c:\\VXM\\nosuchmodel.vxm\nframes 2\n"));
    ASSERT_GT(DifferencesBelowStatus(reference, fallback), 20000);

    const ::Window window = StartViewer();
    ASSERT_NE(window, 0u) << Output();
    Step([&] { m_x->Key(XK_Delete); });
    Step([&] {
        EXPECT_TRUE(viewertest::DragAndDrop(m_server->Display(), window, 400, 300,
                                            {m_run.Path("My Models/ship.vxm")}));
    });
    int status = -1;
    const Bitmap shot = ShotAndEnd(window, &status);
    EXPECT_EQ(status, 0) << Output();
    EXPECT_LT(DifferencesBelowStatus(shot, reference), kCursorPixels) << Output();
}

// numpad - opens the load dialog (zenity, which answers with a host path),
// numpad + adds the chosen model.
TEST_F(ViewerX11Input, AModelChosenInTheLoadDialogIsDrawn)
{
    std::filesystem::create_directories(m_run.Path("bin"));
    {
        std::ofstream zenity(m_run.Path("bin/zenity"));
        zenity << "#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" << m_run.Path("zenity.txt") << "\"\necho \""
               << m_run.Path("VXM/testmodel.vxm") << "\"\n";
    }
    std::filesystem::permissions(m_run.Path("bin/zenity"), std::filesystem::perms::owner_all);
    const Bitmap reference = HeadlessShot(Reference("drop c:\\VXM\\testmodel.vxm\nframes 2\n"));

    const char* path = std::getenv("PATH");
    const ::Window window = StartViewer(m_run.Path("bin") + ":" + (path ? path : "/usr/bin:/bin"));
    ASSERT_NE(window, 0u) << Output();
    Step([&] { m_x->Key(XK_Delete); });
    Step([&] { m_x->Key(XK_KP_Subtract); });
    Pause(300); // the dialog program runs
    Step([&] { m_x->Key(XK_KP_Add); });
    int status = -1;
    const Bitmap shot = ShotAndEnd(window, &status);
    EXPECT_EQ(status, 0) << Output();
    EXPECT_LT(DifferencesBelowStatus(shot, reference), kCursorPixels) << Output();
    const std::string arguments = viewertest::ReadFile(m_run.Path("zenity.txt"));
    EXPECT_NE(arguments.find("--title=Load Vexor3D Object\n"), std::string::npos) << arguments;
}
} // namespace

#else

TEST(ViewerX11Input, NeedsX11AndXTest)
{
    GTEST_SKIP() << "built without X11 or the XTest extension";
}

#endif
