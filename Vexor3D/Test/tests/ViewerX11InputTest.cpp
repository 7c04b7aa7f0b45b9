// The viewer on a real X server (an Xvfb the test starts), driven by real X
// events through XTest as a user's hands would drive it: drags that cross the
// window's edge, models dragged from a file manager (the XDND protocol) and
// chosen in the load dialog (zenity, here a stand-in that answers with a host
// path). Each picture, taken with F11, is compared with the same scene made
// by a headless run on an input script that names the model in Windows form
// and keeps its drags inside the window.
#include <gtest/gtest.h>

#include <algorithm>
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
using viewertest::XClient;
using x11test::XvfbServer;

// The scripted reference: the logo deleted, then `middle`, the cursor parked
// at (760, 560), the screenshot.
std::string Reference(const std::string& middle)
{
    return "frames 2\nkey DELETE\nframes 1\n" + middle + "move 760 560\nframes 3\nkey F11\nframes 2\nkey ESCAPE\n";
}

using Move = viewertest::Place;

class ViewerX11Input : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_run.WriteContent()) << m_run.Output();
        m_server = std::make_unique<XvfbServer>(1280, 1024);
        if (!m_server->Running())
            GTEST_SKIP() << "Xvfb cannot start here";
        m_x = std::make_unique<XClient>(m_server->Name());
        ASSERT_NE(m_x->Get(), nullptr) << "no connection to the Xvfb on " << m_server->Name();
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
    // corner so that the pointer can leave it on every side, once it draws
    // and the logo is deleted.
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
            setenv("DISPLAY", m_server->Name().c_str(), 1);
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
        ::Window window = m_x->FindWindow("Vexor3D Viewer");
        if (!window)
            return 0;
        XMoveWindow(m_x->Get(), window, 200, 150);
        XSync(m_x->Get(), False);
        // Drawing: the status lines' purple boxes are on the screen.
        x11test::Until(
            [&]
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
                return purple > 500;
            });
        // Keys go to the window under the pointer. The logo goes, as in the reference.
        PointerTo(window, 760, 560);
        Shows(window, [&] { m_x->Key(XK_Delete); });
        return window;
    }

    // The pointer to a pixel of the window, noting where the cursor may be drawn.
    void PointerTo(::Window window, int x, int y)
    {
        m_places.push_back({x, y});
        m_x->PointerTo(window, x, y);
    }

    // Does what a user does and waits until the window shows that the viewer
    // has taken it in: one of its passes has drawn the scene changed. Input
    // that reaches the viewer within one pass acts otherwise than input a
    // pass apart, and a busy machine may hold the viewer back for any time.
    template <class Action> void Shows(::Window window, Action action)
    {
        int width = 0, height = 0;
        const std::vector<uint32_t> before = m_x->Read(window, &width, &height);
        action();
        EXPECT_TRUE(x11test::Until(
            [&]
            {
                int w = 0, h = 0;
                const std::vector<uint32_t> now = m_x->Read(window, &w, &h);
                return w == width && DifferencesBelowStatus(before, now, width, m_places) != 0;
            }))
            << "the window did not change";
    }

    // F11 with the pointer parked, then ESC; the screenshot (of the frame
    // last drawn), and the viewer's exit status.
    Bitmap ShotAndEnd(::Window window, int* status)
    {
        PointerTo(window, 760, 560);
        m_x->Key(XK_F11);
        // The file appears whole: it is written beside and renamed.
        Bitmap shot;
        EXPECT_TRUE(x11test::Until([&] { return viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot); }));
        m_x->Key(XK_Escape);
        *status = -1;
        int raw = 0;
        if (x11test::Until([&] { return waitpid(m_viewer, &raw, WNOHANG) == m_viewer; }))
        {
            m_viewer = -1;
            *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        }
        return shot;
    }

    // The screenshot and the reference are the same picture away from the
    // cursor, and the viewer ended cleanly.
    void ExpectShot(::Window window, const Bitmap& reference)
    {
        int status = -1;
        const Bitmap shot = ShotAndEnd(window, &status);
        EXPECT_EQ(status, 0) << Output();
        EXPECT_EQ(DifferencesBelowStatus(shot, reference, m_places), 0) << Output();
    }

    std::string Output() const { return viewertest::ReadFile(m_run.Path("output.txt")); }

    ViewerRun m_run;
    std::unique_ptr<XvfbServer> m_server;
    std::unique_ptr<XClient> m_x;
    pid_t m_viewer = -1;
    std::vector<Move> m_places; // where the pointer has been in the window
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

        m_places.clear();
        const ::Window window = StartViewer();
        ASSERT_NE(window, 0u) << Output();
        Shows(window, [&] { m_x->Key(XK_KP_Add); });
        PointerTo(window, 400, 300);
        m_x->Button(c.button, true);
        // Each move inside in a pass of its own, as the script has them.
        for (const Move& m : c.inside)
            Shows(window, [&] { PointerTo(window, m.x, m.y); });
        // Outside, the cursor may still show at the window's edge.
        for (const Move& m : c.outside)
            PointerTo(window, m.x, m.y);
        m_x->Button(c.button, false); // released outside the window
        ExpectShot(window, reference);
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
    Shows(window,
          [&]
          {
              EXPECT_TRUE(viewertest::DragAndDrop(m_server->Name(), window, 400, 300,
                                                  {m_run.Path("My Models/ship.vxm")}));
          });
    ExpectShot(window, reference);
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
    // The dialog holds the viewer until it answers; the key after it waits in the queue.
    m_x->Key(XK_KP_Subtract);
    Shows(window, [&] { m_x->Key(XK_KP_Add); });
    ExpectShot(window, reference);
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
