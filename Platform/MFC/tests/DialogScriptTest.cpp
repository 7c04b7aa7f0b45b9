// Input scripts driving modal dialogs: parsing, each dialog command, the
// keyboard keys, accelerators, waiting for workers and the end of a script.
#include "Platform/MFC/MFC.h"
#include "Platform/MFC/DialogScript.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace
{
using afxtest::LogHas;
using afxtest::UseScript;

// Runs a real modal dialog from input scripts and checks what reached it. The dialog's template is
// registered as a resource, a script is installed, and DoModal then reads its commands in place of
// a user. ProbeDialog's handlers append to an event list, so a test can compare order as well as
// presence, along with the dialog result and the log. The script must be set before DoModal
// starts.
constexpr UINT kProbeDialog = 910;
constexpr UINT kMessageDone = WM_USER + 20;

// The order here is the tab order the keyboard tests count on. "Locked" is the one disabled
// control, and OK the one default button.
const AfxDialogItemTemplate kItems[] = {
    {100, AfxControlClass::ListBox, "", 7, 7, 100, 80, LBS_SORT | LBS_NOTIFY | WS_TABSTOP | WS_VISIBLE, 0},
    {101, AfxControlClass::Edit, "", 7, 90, 100, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {102, AfxControlClass::Button, "&Go", 7, 110, 40, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {103, AfxControlClass::Button, "Locked", 50, 110, 40, 14, WS_TABSTOP | WS_VISIBLE | WS_DISABLED, 0},
    {104, AfxControlClass::Button, "Work", 50, 130, 40, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {IDOK, AfxControlClass::Button, "OK", 93, 110, 40, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
    {IDCANCEL, AfxControlClass::Button, "Cancel", 93, 130, 40, 14, WS_TABSTOP | WS_VISIBLE, 0},
};
// The style leaves out WS_VISIBLE; CreateDialogWindow adds it, without which AcceptsInput would
// refuse every control.
const AfxDialogTemplate kDialogs[] = {
    {kProbeDialog, false, WS_POPUP | WS_CAPTION, 0, 0, 0, 140, 150, "Probe", "MS Sans Serif", 8, kItems,
     sizeof(kItems) / sizeof(kItems[0])},
};
const AfxResourceTable kResources = {kDialogs, 1, nullptr, 0};
// A namespace-scope object, so its constructor registers the table before the tests look up the
// dialog.
const AfxResourceRegistrar kRegistrar(&kResources);

// Records what the script did to it.
class ProbeDialog : public CDialog
{
public:
    ProbeDialog() : CDialog(kProbeDialog) {}

    CListBox m_list;
    CString m_text;
    std::vector<std::string> events;
    // Atomic because the worker thread increments it while the test reads it from the dialog's
    // thread.
    std::atomic<int> workerRuns{0};

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        DDX_Control(pDX, 100, m_list);
        DDX_Text(pDX, 101, m_text);
    }
    BOOL OnInitDialog() override
    {
        // The base call runs the data exchange that attaches m_list to control 100, so it has to
        // come before the list is filled.
        CDialog::OnInitDialog();
        for (const char* entry : {"beta", "alpha", "gamma"})
            m_list.AddString(entry);
        return TRUE;
    }
    void OnOK() override
    {
        // Recorded before the base call, which ends the dialog.
        events.push_back("ok");
        CDialog::OnOK();
    }
    void OnCancel() override
    {
        events.push_back("cancel");
        CDialog::OnCancel();
    }
    afx_msg void OnGo() { events.push_back("go"); }
    // Mapped although its button is disabled, so that a click wrongly let through would show up in
    // events.
    afx_msg void OnLocked() { events.push_back("locked"); }
    afx_msg void OnPick()
    {
        CString entry;
        m_list.GetText(m_list.GetCurSel(), entry);
        events.push_back("pick " + entry.Str());
    }
    afx_msg void OnWork() { AfxBeginThread(Worker, this); }
    afx_msg LRESULT OnDone(WPARAM, LPARAM)
    {
        events.push_back("done");
        return 0;
    }
    static UINT Worker(LPVOID parameter)
    {
        ProbeDialog* dialog = static_cast<ProbeDialog*>(parameter);
        ++dialog->workerRuns;
        // The worker posts instead of touching events, which has no lock; OnDone then appends on
        // the dialog's thread.
        dialog->PostMessage(kMessageDone);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
ON_BN_CLICKED(102, OnGo)
ON_BN_CLICKED(103, OnLocked)
ON_BN_CLICKED(104, OnWork)
ON_LBN_DBLCLK(100, OnPick)
ON_MESSAGE(kMessageDone, OnDone)
END_MESSAGE_MAP()

class DialogScriptTest : public ::testing::Test
{
protected:
    INT_PTR Run(const std::string& script)
    {
        UseScript(script);
        return m_dialog.DoModal();
    }
    afxtest::ScratchFolder m_folder;
    ProbeDialog m_dialog;
};

TEST(DialogScriptParseTest, SplitsVerbsAndKeepsArgumentsAsWritten)
{
    auto commands = afx::ParseDialogScript(
        "# comment\n\nBUTTON  Edit Map\r\ntype \"  two words  \"\n  key RETURN\nclose");
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[0].verb, "button");
    EXPECT_EQ(commands[0].argument, "Edit Map");
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[1].argument, "\"  two words  \"");
    EXPECT_EQ(commands[2].verb, "key");
    EXPECT_EQ(commands[2].line, 5);
    EXPECT_EQ(commands[3].verb, "close");
    EXPECT_EQ(commands[3].argument, "");
}

TEST_F(DialogScriptTest, ButtonsByCaptionIdAndAccelerator)
{
    // Four ways to press one button: caption without its ampersand, id, caption with ampersand in
    // another case, and accelerator letter.
    EXPECT_EQ(Run("button Go\nbutton 102\nbutton &go\nsyskey G\nbutton OK\n"), IDOK);
    EXPECT_EQ(m_dialog.events, (std::vector<std::string>{"go", "go", "go", "go", "ok"}));
}

TEST_F(DialogScriptTest, DisabledButtonsAndMissingControlsAreReportedAndSkipped)
{
    // A failing command uses up its line and the script goes on, so the last line still closes the
    // dialog with OK.
    EXPECT_EQ(Run("button Locked\nbutton Nothing\nselect delta\nbogus words\nbutton OK\n"), IDOK);
    EXPECT_EQ(m_dialog.events, (std::vector<std::string>{"ok"}));
    EXPECT_TRUE(LogHas("ignored line 1: button Locked is disabled"));
    EXPECT_TRUE(LogHas("error line 2: no button"));
    EXPECT_TRUE(LogHas("error line 3: no list entry"));
    EXPECT_TRUE(LogHas("error line 4: unknown command"));
}

TEST_F(DialogScriptTest, TypedTextReachesTheMemberOnOk)
{
    // The quotes keep the outer spaces; the text reaches m_text through the exchange done on OK.
    EXPECT_EQ(Run("type \"  spaced name  \"\nkey RETURN\n"), IDOK);
    EXPECT_STREQ(m_dialog.m_text, "  spaced name  ");
}

TEST_F(DialogScriptTest, ListEntriesByTextOrIndexAndDoubleClick)
{
    EXPECT_EQ(Run("dblclick gamma\ndblclick #0\nselect beta\nkey RETURN\nkey ESCAPE\n"), IDCANCEL);
    // The list is sorted, so #0 is alpha; Enter on the list opens its selected entry.
    EXPECT_EQ(m_dialog.events, (std::vector<std::string>{"pick gamma", "pick alpha", "pick beta", "cancel"}));
}

TEST_F(DialogScriptTest, ArrowsMoveTheListSelection)
{
    // From alpha, three DOWNs reach beta, then gamma, then stay there, and UP returns to beta. If
    // the selection wrapped, it would end on gamma.
    EXPECT_EQ(Run("select #0\nkey DOWN\nkey DOWN\nkey DOWN\nkey UP\nkey RETURN\nbutton Cancel\n"), IDCANCEL);
    EXPECT_EQ(m_dialog.events.front(), "pick beta");
}

TEST_F(DialogScriptTest, TabSkipsDisabledControlsAndEnterPressesTheFocusedButton)
{
    // Focus starts on the list; Tab: edit, Go, (Locked is skipped) Work, OK.
    EXPECT_EQ(Run("key TAB\nkey TAB\nkey RETURN\nkey TAB\nkey TAB\nkey RETURN\n"), IDOK);
    // The first Enter gives "go" although OK is the default button, so the focused button takes
    // precedence.
    EXPECT_EQ(m_dialog.events, (std::vector<std::string>{"go", "ok"}));
}

TEST_F(DialogScriptTest, EnterInTheEditFieldPressesTheDefaultButton)
{
    EXPECT_EQ(Run("type x\nkey RETURN\n"), IDOK);
}

TEST_F(DialogScriptTest, WaitLetsTheWorkersMessageArrive)
{
    // Without the wait, OK could end the dialog before the worker's message was handled.
    EXPECT_EQ(Run("button Work\nwait\nbutton OK\n"), IDOK);
    EXPECT_EQ(m_dialog.workerRuns, 1);
    EXPECT_EQ(m_dialog.events, (std::vector<std::string>{"done", "ok"}));
}

TEST_F(DialogScriptTest, WaitForAFileAndTouch)
{
    EXPECT_EQ(Run("touch marker\nwait file marker\nbutton OK\n"), IDOK);
    EXPECT_TRUE(std::filesystem::exists("marker"));
}

TEST_F(DialogScriptTest, TheEndOfTheScriptClosesTheDialog)
{
    EXPECT_EQ(Run("button Go\n"), IDCANCEL);
    EXPECT_EQ(m_dialog.events, (std::vector<std::string>{"go", "cancel"}));
    EXPECT_TRUE(LogHas("open 910 Probe"));
    // The 2 is IDCANCEL, the result of the close at the script's end.
    EXPECT_TRUE(LogHas("end 910 2"));
}

TEST_F(DialogScriptTest, AMissingScriptActsAsAnEmptyOne)
{
    afxtest::UseScript("");
    // Replaces the script path just set with one that names no file.
    setenv("VEXOR_INPUT", "no-such-script.input", 1);
    EXPECT_EQ(m_dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(LogHas("error script no-such-script.input cannot be read"));
}

TEST_F(DialogScriptTest, AMissingTemplateFailsTheDialog)
{
    UseScript("");
    // No registered template has this id, so DoModal fails without running a dialog.
    CDialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(DialogScriptTest, MessageBoxesAreAnsweredByTheScriptToo)
{
    UseScript("button Cancel\n");
    EXPECT_EQ(AfxMessageBox("Really?", MB_OKCANCEL), IDCANCEL);
    UseScript("key ESCAPE\n");
    // This box has only an OK button, so Escape answers IDOK.
    EXPECT_EQ(AfxMessageBox("Noted."), IDOK);
    EXPECT_TRUE(LogHas("message Noted."));
}
} // namespace
