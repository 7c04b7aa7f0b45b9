// The program in a window: veldrin-map-editor runs on an Xvfb of the
// test's own, without a script or a terminal, and is driven by real mouse
// clicks and key presses (XTest) where its controls are shown.
#include "Platform/MFC/tests/support/ScriptedDialogs.h"
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

#if VX3D_HAVE_XTEST && VX3D_HAVE_FLTK
#include "Platform/MFC/DialogUnits.h"
#include "support/XvfbDisplay.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using launchertest::Call;
using launchertest::Calls;
using launchertest::EditCall;
using launchertest::MakeMaps;
using launchertest::WriteGame;

// The program on the display; killed if a test leaves it running.
class WindowProgram : public launchertest::LauncherProcess
{
public:
    WindowProgram(const std::string& display, const char* windowSetting = nullptr)
        : LauncherProcess("window.log",
                          [&]
                          {
                              int null = open("/dev/null", O_RDONLY);
                              int out = open("program.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
                              if (null < 0 || out < 0)
                                  _exit(126);
                              dup2(null, 0);
                              dup2(out, 1);
                              dup2(out, 2);
                              setsid();
                              setenv("DISPLAY", display.c_str(), 1);
                              if (windowSetting)
                                  setenv("VEXOR_WINDOW", windowSetting, 1);
                              else
                                  unsetenv("VEXOR_WINDOW");
                          })
    {
    }
};

// A control's place in its dialog's window, in pixels, from the dialog template.
struct Place
{
    int x, y, w, h;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

Place PlaceOf(UINT dialogId, int controlId)
{
    const AfxDialogTemplate* dialog = AfxFindDialogTemplate(dialogId);
    EXPECT_NE(dialog, nullptr);
    for (size_t i = 0; dialog && i < dialog->itemCount; ++i)
    {
        const AfxDialogItemTemplate& item = dialog->items[i];
        if (item.id == controlId)
            return {afx::DialogPixelsX(item.x), afx::DialogPixelsY(item.y), afx::DialogPixelsX(item.cx),
                    afx::DialogPixelsY(item.cy)};
    }
    ADD_FAILURE() << "no control " << controlId << " in dialog " << dialogId;
    return {0, 0, 1, 1};
}

class LauncherWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_server.Running())
            GTEST_SKIP() << "no Xvfb on this machine";
        m_display = m_server.Connection();
    }

    // Waits for the window with this title and notes where it lies. A dialog
    // is shown before it takes the keyboard: keys typed in between would be
    // lost, so this waits for the focus too.
    bool WaitForWindow(const std::string& title)
    {
        bool found = xtest::Until([&] { return (m_window = xtest::FindWindow(m_display, title)) != 0; });
        if (found)
            xtest::Origin(m_display, m_window, m_originX, m_originY);
        return found && xtest::Until([&] { return xtest::HasFocus(m_display, m_window); });
    }

    void ClickControl(const Place& place, int clicks = 1)
    {
        xtest::Click(m_display, m_originX + place.CentreX(), m_originY + place.CentreY(), clicks);
    }

    // A point on the list's first entry: just inside its top edge.
    void ClickFirstEntry(int clicks = 1)
    {
        Place list = PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDC_MAP_LIST);
        xtest::Click(m_display, m_originX + list.x + 20, m_originY + list.y + 8, clicks);
    }

    std::vector<unsigned long> PixelsOf(const Place& place)
    {
        return xtest::Pixels(m_display, m_window, place.x, place.y, place.w, place.h);
    }

    // Exit stays disabled until the game has ended: click it until the
    // program takes it and ends, with exit status 0.
    void ExitByButton(WindowProgram& program)
    {
        Place exit = PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDOK);
        int status = 0;
        ASSERT_TRUE(xtest::Until(
            [&]
            {
                if (program.Exited(status))
                    return true;
                ClickControl(exit);
                return false;
            }));
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << afxtest::ReadFile("program.out");
    }

    afxtest::ScratchFolder m_folder;
    xtest::XvfbServer m_server;
    Display* m_display = nullptr;
    ::Window m_window = 0;
    int m_originX = 0;
    int m_originY = 0;
};

TEST_F(LauncherWindowTest, SelectingAMapAndEditMapStartTheGameOnIt)
{
    WriteGame();
    MakeMaps({"castle.zmx", "deep forest.zmx", "zeal.zmx"});
    WindowProgram program(m_server.Name());
    ASSERT_TRUE(WaitForWindow("Veldrin Map Editor")) << afxtest::ReadFile("program.out");

    // A click on the first entry, Down to the second, then the Edit Map button.
    ClickFirstEntry();
    xtest::Key(m_display, XK_Down);
    ClickControl(PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDC_EDIT_MAP));
    ASSERT_TRUE(xtest::Until([] { return !Calls().empty(); }));

    ASSERT_NO_FATAL_FAILURE(ExitByButton(program));
    // The name with its blank reaches the game as one argument.
    EXPECT_EQ(Calls(), (std::vector<Call>{EditCall("deep forest.zmx")}));
    std::vector<std::string> log = afxtest::ReadLines("window.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "open 102 Veldrin Map Editor");
    EXPECT_EQ(log.back(), "end 102 1");
}

TEST_F(LauncherWindowTest, ADoubleClickOnAnEntryEditsIt)
{
    WriteGame();
    MakeMaps({"castle.zmx", "forest.zmx"});
    WindowProgram program(m_server.Name());
    ASSERT_TRUE(WaitForWindow("Veldrin Map Editor")) << afxtest::ReadFile("program.out");
    ClickFirstEntry(2);
    ASSERT_TRUE(xtest::Until([] { return !Calls().empty(); }));
    ASSERT_NO_FATAL_FAILURE(ExitByButton(program));
    EXPECT_EQ(Calls(), (std::vector<Call>{EditCall("castle.zmx")}));
}

TEST_F(LauncherWindowTest, NewMapTakesTheTypedNameCleaned)
{
    WriteGame({.waitForRelease = false, .createMap = true});
    WindowProgram program(m_server.Name());
    ASSERT_TRUE(WaitForWindow("Veldrin Map Editor")) << afxtest::ReadFile("program.out");
    // The main dialog again once the name dialog has gone.
    auto backToMain = [&, main = m_window, x = m_originX, y = m_originY]
    {
        m_window = main;
        m_originX = x;
        m_originY = y;
    };

    // Typed into the name field, which has the focus; the OK button ends it.
    ClickControl(PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDC_NEW_MAP));
    ASSERT_TRUE(WaitForWindow("New Map Name"));
    xtest::Type(m_display, "Snow Peak.ZMX");
    ClickControl(PlaceOf(IDD_NEW_MAP_NAME, IDOK));
    ASSERT_TRUE(xtest::Until([] { return Calls().size() == 1; }));
    EXPECT_TRUE(xtest::Until([&] { return xtest::FindWindow(m_display, "New Map Name") == 0; }));

    // Again, with a typo rubbed out and Return for OK.
    backToMain();
    ASSERT_TRUE(xtest::Until(
        [&]
        {
            if (xtest::FindWindow(m_display, "New Map Name"))
                return true;
            ClickControl(PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDC_NEW_MAP));
            return false;
        }));
    ASSERT_TRUE(WaitForWindow("New Map Name"));
    xtest::Type(m_display, "Ice Cavex");
    xtest::Key(m_display, XK_BackSpace);
    xtest::Key(m_display, XK_Return);
    ASSERT_TRUE(xtest::Until([] { return Calls().size() == 2; }));

    backToMain();
    ASSERT_NO_FATAL_FAILURE(ExitByButton(program));
    EXPECT_EQ(Calls(), (std::vector<Call>{EditCall("snowpeak.zmx"), EditCall("icecave.zmx")}));
}

TEST_F(LauncherWindowTest, WhileTheGameRunsButtonsAreDisabledAndTheCloseBoxIsIgnored)
{
    WriteGame({.waitForRelease = true, .createMap = false});
    MakeMaps({"castle.zmx", "forest.zmx"});
    WindowProgram program(m_server.Name());
    ASSERT_TRUE(WaitForWindow("Veldrin Map Editor")) << afxtest::ReadFile("program.out");
    const Place exit = PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDOK);
    const Place list = PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDC_MAP_LIST);
    // The enabled button, once drawn (its caption on its face).
    std::vector<unsigned long> enabledExit;
    ASSERT_TRUE(xtest::Until(
        [&]
        {
            enabledExit = PixelsOf(exit);
            return std::any_of(enabledExit.begin(), enabledExit.end(),
                               [&](unsigned long pixel) { return pixel != enabledExit.front(); });
        }));

    ClickFirstEntry(2);
    ASSERT_TRUE(xtest::Until([] { return access("started", F_OK) == 0; }));
    // The disabled buttons look it.
    ASSERT_TRUE(xtest::Until([&] { return PixelsOf(exit) != enabledExit; }));

    // Exit, the close box and New Map do nothing while the game runs.
    ClickControl(exit);
    xtest::CloseBox(m_display, m_window);
    ClickControl(PlaceOf(IDD_MAPLAUNCHER_DIALOG, IDC_NEW_MAP));
    // The list stays enabled: Down moves its selection, and once that shows,
    // the events before it have been handled too.
    std::vector<unsigned long> listBefore = PixelsOf(list);
    xtest::Key(m_display, XK_Down);
    ASSERT_TRUE(xtest::Until([&] { return PixelsOf(list) != listBefore; }));
    int status = 0;
    EXPECT_FALSE(program.Exited(status));
    EXPECT_EQ(xtest::FindWindow(m_display, "New Map Name"), 0u);

    afxtest::WriteFile("release", "");
    // The buttons come back when the game has ended; then the close box ends the program.
    ASSERT_TRUE(xtest::Until([&] { return PixelsOf(exit) == enabledExit; }));
    xtest::CloseBox(m_display, m_window);
    ASSERT_TRUE(xtest::Until([&] { return program.Exited(status); }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << afxtest::ReadFile("program.out");
    EXPECT_EQ(Calls(), (std::vector<Call>{EditCall("castle.zmx")}));
}

TEST_F(LauncherWindowTest, TheHeadlessSettingKeepsTheDialogOffTheDisplay)
{
    WriteGame();
    WindowProgram program(m_server.Name(), "headless");
    int status = 0;
    ASSERT_TRUE(xtest::Until([&] { return program.Exited(status); }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Neither a terminal nor a window: it says so and ends.
    EXPECT_NE(afxtest::ReadFile("program.out").find("no display and no terminal"), std::string::npos);
}
} // namespace
#else
TEST(LauncherWindowTest, NeedsXTestAndTheWindowFrontEnd)
{
    GTEST_SKIP() << "built without XTest or without the window front end";
}
#endif
