// While the game runs: the buttons are disabled, nothing starts a second
// game and nothing ends the dialog until the game has ended and the dialog
// has heard of it; then everything works again.
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

namespace
{
using launchertest::Calls;
using launchertest::EditCall;
using launchertest::LauncherTest;
using launchertest::MakeMaps;
using launchertest::WriteGame;

TEST_F(LauncherTest, WhileTheGameRunsNothingEndsTheDialogOrStartsAnotherGame)
{
    WriteGame({.waitForRelease = true});
    MakeMaps({"forest.zmx", "castle.zmx"});
    std::string script = "select forest.zmx\n"
                         "button Edit Map\n"
                         "wait file started\n"
                         "close\n"
                         "key ESCAPE\n"
                         "key RETURN\n"
                         "button Exit\n"
                         "syskey X\n"
                         "button Edit Map\n"
                         "button New Map\n"
                         "dblclick castle.zmx\n"
                         "touch release\n"
                         "wait\n"
                         // The dialog is still there and works again.
                         "dblclick castle.zmx\n"
                         "wait\n"
                         "button Exit\n";
    EXPECT_EQ(RunLauncher(script), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx"), EditCall("castle.zmx")}));
    EXPECT_TRUE(afxtest::LogHas("ignored line 7: button Exit is disabled"));
    EXPECT_TRUE(afxtest::LogHas("ignored line 9: button Edit Map is disabled"));
    EXPECT_TRUE(afxtest::LogHas("ignored line 10: button New Map is disabled"));
    EXPECT_EQ(m_busyAtEnd, 0);
    // No new-map dialog ever opened.
    EXPECT_FALSE(afxtest::LogHas("open 129"));
}

TEST_F(LauncherTest, TheEndOfTheScriptWaitsForTheGameBeforeClosing)
{
    WriteGame({.waitForRelease = true});
    MakeMaps({"forest.zmx"});
    // The script ends while the game runs; the close is refused until it has ended.
    EXPECT_EQ(RunLauncher("dblclick forest.zmx\nwait file started\ntouch release\n"), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx")}));
    EXPECT_EQ(m_busyAtEnd, 0);
    // The worker posts its last message just before it returns, so it may still be
    // on its way out when the dialog ends; it must get there.
    EXPECT_TRUE(AfxWaitForWorkers(30000));
    EXPECT_EQ(AfxGetRunningWorkerCount(), 0);
}

TEST_F(LauncherTest, TheWorkerKeepsTheNameItWasGiven)
{
    WriteGame({.waitForRelease = true});
    MakeMaps({"forest.zmx", "castle.zmx"});
    // The dialog's own name changes while the game runs; the game got the one it was started with.
    std::string script = "select forest.zmx\n"
                         "button Edit Map\n"
                         "wait file started\n"
                         "select castle.zmx\n"
                         "touch release\n"
                         "wait\n";
    EXPECT_EQ(RunLauncher(script), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx")}));
}
} // namespace
