// The main dialog, driven by input scripts against a fake game: editing a
// listed map, the map list itself, Exit, close and Escape when idle.
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

namespace
{
using launchertest::Calls;
using launchertest::EditCall;
using launchertest::LauncherTest;
using launchertest::MakeMaps;
using launchertest::WriteGame;

// Sees the list and icons as the dialog shows them after its start.
class ProbeLauncherDlg : public CMapLauncherDlg
{
public:
    std::vector<std::string> listed;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    HICON dragIcon = nullptr;

protected:
    // The base class runs first, since it fills the list and sets the icons that are read here.
    BOOL OnInitDialog() override
    {
        BOOL result = CMapLauncherDlg::OnInitDialog();
        for (int i = 0; i < m_MapList.GetCount(); ++i)
        {
            CString entry;
            m_MapList.GetText(i, entry);
            // Copied now because the list box window is gone once DoModal returns, when the test
            // looks.
            listed.push_back(entry.Str());
        }
        bigIcon = GetIcon(TRUE);
        smallIcon = GetIcon(FALSE);
        // Sent as a message, so the message map entry for OnQueryDragIcon is tested along with the
        // handler.
        dragIcon = reinterpret_cast<HICON>(SendMessage(WM_QUERYDRAGICON));
        // Not minimised: default painting, which changes nothing.
        SendMessage(WM_PAINT);
        return result;
    }
};

TEST_F(LauncherTest, EditingASelectedMapStartsTheGameWithEditAndItsFileName)
{
    WriteGame();
    MakeMaps({"forest.zmx", "castle.zmx"});
    // The wait matters: Exit is disabled until the dialog has handled the message that the game
    // ended.
    EXPECT_EQ(RunLauncher("select castle.zmx\nbutton Edit Map\nwait\nbutton Exit\n"), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("castle.zmx")}));
    EXPECT_EQ(m_busyAtEnd, 0);
}

TEST_F(LauncherTest, DoubleClickingAnEntryEditsIt)
{
    WriteGame();
    MakeMaps({"forest.zmx"});
    // No Exit is pressed. The end of the script closes the window, and OnClose goes through OnOK,
    // hence IDOK.
    EXPECT_EQ(RunLauncher("dblclick forest.zmx\nwait\n"), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx")}));
}

TEST_F(LauncherTest, EnterOnASelectedEntryEditsIt)
{
    WriteGame();
    MakeMaps({"forest.zmx", "castle.zmx"});
    // The list is sorted, so castle.zmx comes first and one step down selects forest.zmx. Escape
    // must come after the wait, because OnCancel does nothing while the game runs.
    EXPECT_EQ(RunLauncher("select castle.zmx\nkey DOWN\nkey RETURN\nwait\nkey ESCAPE\n"), IDCANCEL);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx")}));
}

TEST_F(LauncherTest, EditMapWithoutASelectionDoesNothing)
{
    WriteGame();
    MakeMaps({"forest.zmx"});
    // GetCurSel gives LB_ERR here, so OnEditMap returns before it touches the map name or starts a
    // worker.
    EXPECT_EQ(RunLauncher("button Edit Map\nwait\nbutton Exit\n"), IDOK);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LauncherTest, TheListShowsMapFileNamesOnlySortedWithoutOtherFiles)
{
    // Mountain.zmx is expected last, which shows that sorting ignores case: by character code the
    // capital M would come first. The .txt and .bak files fall outside the search pattern, while
    // folder.zmx matches it and is dropped by the directory check.
    MakeMaps({"Mountain.zmx", "beach.zmx", "cave.zmx", "readme.txt", "old.zmx.bak"});
    std::filesystem::create_directories("zmx/folder.zmx");
    afxtest::UseScript("button Exit\n");
    ProbeLauncherDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.listed, (std::vector<std::string>{"beach.zmx", "cave.zmx", "Mountain.zmx"}));
}

TEST_F(LauncherTest, TheProgramIconIsTheDialogsBigSmallAndDragIcon)
{
    afxtest::UseScript("button Exit\n");
    ProbeLauncherDlg dialog;
    dialog.DoModal();
    ASSERT_NE(dialog.m_hIcon, nullptr);
    EXPECT_EQ(dialog.bigIcon, dialog.m_hIcon);
    EXPECT_EQ(dialog.smallIcon, dialog.m_hIcon);
    EXPECT_EQ(dialog.dragIcon, dialog.m_hIcon);
    // The handles only show that one icon is used throughout. The size and depth are checked
    // against the registered resource itself.
    const AfxIconResource* icon = AfxFindIconResource(IDR_MAINFRAME);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->width, 120);
    EXPECT_EQ(icon->height, 120);
    EXPECT_EQ(icon->bitsPerPixel, 32);
}

TEST_F(LauncherTest, NoMapFolderGivesAnEmptyList)
{
    WriteGame();
    // With no zmx folder the search finds nothing, so the list stays empty. The failed selection
    // is logged and Edit Map then has nothing to open.
    EXPECT_EQ(RunLauncher("select #0\nbutton Edit Map\nwait\nbutton Exit\n"), IDOK);
    EXPECT_TRUE(afxtest::LogHas("error line 1: no list entry"));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(LauncherTest, AnEmptyMapFolderGivesAnEmptyList)
{
    WriteGame();
    std::filesystem::create_directories("zmx");
    afxtest::UseScript("button Exit\n");
    ProbeLauncherDlg dialog;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(dialog.listed.empty());
}

TEST_F(LauncherTest, AMapNameWithSpacesReachesTheGameAsOneArgument)
{
    WriteGame();
    // Spaces are removed from typed new names only. A listed name goes to the game as it stands,
    // or the game would look for another file.
    MakeMaps({"my big map.zmx"});
    EXPECT_EQ(RunLauncher("select my big map.zmx\nbutton Edit Map\nwait\n"), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("my big map.zmx")}));
}

TEST_F(LauncherTest, AGameThatCannotStartGivesTheButtonsBack)
{
    // The worker posts its finished message whether or not the game started, so the dialog leaves
    // the busy state in both runs. A press on a button that was still disabled would be logged as
    // ignored.
    MakeMaps({"forest.zmx"});
    // No Tavrin2.exe at all, then one that is not executable.
    EXPECT_EQ(RunLauncher("select forest.zmx\nbutton Edit Map\nwait\nbutton Exit\n"), IDOK);
    EXPECT_FALSE(afxtest::LogHas("ignored"));
    afxtest::WriteFile("Tavrin2.exe", "not a program");
    EXPECT_EQ(RunLauncher("select forest.zmx\nbutton Edit Map\nwait\nbutton Exit\n"), IDOK);
    EXPECT_FALSE(afxtest::LogHas("ignored"));
}

TEST_F(LauncherTest, TheListIsRefreshedAfterEachRun)
{
    WriteGame();
    MakeMaps({"forest.zmx"});
    // The list is read when the dialog opens and after each run, not when the folder changes. Each
    // refresh empties the list and so drops the selection, which is why the script selects a map
    // again before the next edit.
    std::string script = "select forest.zmx\n"
                         "button Edit Map\n"
                         "wait\n"
                         "touch zmx/later.zmx\n"
                         "select later.zmx\n" // line 5: not listed, nothing has refreshed the list
                         "select forest.zmx\n"
                         "button Edit Map\n"
                         "wait\n"
                         "select later.zmx\n" // line 9: listed after the run
                         "button Edit Map\n"
                         "wait\n"
                         "button Exit\n";
    EXPECT_EQ(RunLauncher(script), IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx"), EditCall("forest.zmx"),
                                                        EditCall("later.zmx")}));
    EXPECT_TRUE(afxtest::LogHas("error line 5: no list entry"));
    EXPECT_FALSE(afxtest::LogHas("error line 9"));
}

TEST_F(LauncherTest, IdleWaysOutOfTheDialog)
{
    // Each way is followed by Escape, which would give IDCANCEL had the way not ended the dialog.
    struct Case
    {
        const char* script;
        INT_PTR result;
    };
    // Closing the window gives IDOK because OnClose calls OnOK. Escape goes to OnCancel and is the
    // one way here that gives IDCANCEL.
    const Case cases[] = {
        {"button Exit\nkey ESCAPE\n", IDOK},
        {"close\nkey ESCAPE\n", IDOK},
        {"key ESCAPE\nbutton Exit\n", IDCANCEL},
        {"key RETURN\nkey ESCAPE\n", IDOK}, // nothing selected: the default button, Exit
        {"syskey X\nkey ESCAPE\n", IDOK},
        {"", IDOK}, // the end of the script closes the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunLauncher(c.script), c.result) << c.script;
}
} // namespace
