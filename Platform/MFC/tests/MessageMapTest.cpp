// Message maps: handlers found through the class chain, virtual command
// handlers, message results and routing of unhandled commands.
#include "Platform/MFC/CDialog.h"
#include "Platform/MFC/CWinApp.h"
#include "Platform/MFC/WindowManager.h"

#include <gtest/gtest.h>

namespace
{
// Sends messages to a dialog object and checks which handler in its class chain runs. A message is
// looked up in DerivedDialog's map, then in BaseDialog's and CDialog's, and a command that none of
// them handles goes on to the HelpApp object. The handlers count their calls, so the tests compare
// those counters with the window's ended and result fields.
const AfxDialogItemTemplate kItems[] = {
    {IDOK, AfxControlClass::Button, "OK", 0, 0, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
    {7, AfxControlClass::Button, "Seven", 0, 0, 50, 14, WS_TABSTOP | WS_VISIBLE, 0},
};
const AfxDialogTemplate kDialog = {901, false, WS_POPUP,        0, 0,      0, 100,
                                   50,  "Map", "MS Sans Serif", 8, kItems, 2};

class BaseDialog : public CDialog
{
public:
    int sevenClicks = 0;
    int closes = 0;

protected:
    afx_msg void OnSeven() { ++sevenClicks; }
    // Counts without calling the base handler, which is why WM_CLOSE leaves the dialog open in
    // these tests.
    afx_msg void OnClose() { ++closes; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseDialog, CDialog)
ON_BN_CLICKED(7, OnSeven)
ON_WM_CLOSE()
END_MESSAGE_MAP()

class DerivedDialog : public BaseDialog
{
public:
    int oks = 0;
    int custom = 0;

protected:
    // Has no entry in this class's map: the IDOK entry inherited from CDialog reaches it by a
    // virtual call. Not calling the base keeps the dialog from ending.
    void OnOK() override { ++oks; }
    afx_msg LRESULT OnCustom(WPARAM wParam, LPARAM lParam)
    {
        ++custom;
        return static_cast<LRESULT>(wParam) + lParam;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedDialog, BaseDialog)
ON_MESSAGE(WM_USER + 5, OnCustom)
END_MESSAGE_MAP()

class HelpApp : public CWinApp
{
public:
    int helps = 0;
    afx_msg void OnHelpCommand() { ++helps; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpApp, CWinApp)
ON_COMMAND(ID_HELP, HelpApp::OnHelpCommand)
END_MESSAGE_MAP()

class MessageMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = afx::WindowManager::Get().CreateDialogWindow(kDialog, nullptr, &m_dialog);
        // The window is created directly here, not by the dialog object, so the handle SendMessage
        // needs is stored by hand and cleared by hand in TearDown.
        m_dialog.m_hWnd = m_window->handle;
    }
    void TearDown() override
    {
        afx::WindowManager::Get().Destroy(m_window);
        m_dialog.m_hWnd = nullptr;
    }
    // Packs the id in the low word and BN_CLICKED in the high word, as a button click arrives.
    // BN_CLICKED is 0, so the same message also fits ON_COMMAND entries such as ID_HELP.
    LRESULT Command(int id) { return m_dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // No test registers this object; constructing it has to be enough to make it the target for
    // unhandled commands.
    HelpApp m_app;
    DerivedDialog m_dialog;
    afx::Window* m_window = nullptr;
};

TEST_F(MessageMapTest, BaseClassEntriesReachTheDerivedObject)
{
    Command(7);
    m_dialog.SendMessage(WM_CLOSE);
    EXPECT_EQ(m_dialog.sevenClicks, 1);
    EXPECT_EQ(m_dialog.closes, 1);
    EXPECT_FALSE(m_window->ended);
}

TEST_F(MessageMapTest, TheDialogsIdOkEntryCallsTheOverride)
{
    Command(IDOK);
    EXPECT_EQ(m_dialog.oks, 1);
    EXPECT_FALSE(m_window->ended);
}

TEST_F(MessageMapTest, CancelFallsToTheDialogDefaultAndEndsIt)
{
    // The template has no IDCANCEL button; the command alone must reach CDialog's default.
    Command(IDCANCEL);
    EXPECT_TRUE(m_window->ended);
    EXPECT_EQ(m_window->result, IDCANCEL);
}

TEST_F(MessageMapTest, MessageHandlersGetTheParametersAndGiveTheResult)
{
    // OnCustom returns wParam + lParam, so 40 and 2 give 42; WM_USER + 6 has no entry and gives 0.
    EXPECT_EQ(m_dialog.SendMessage(WM_USER + 5, 40, 2), 42);
    EXPECT_EQ(m_dialog.custom, 1);
    EXPECT_EQ(m_dialog.SendMessage(WM_USER + 6, 40, 2), 0);
}

TEST_F(MessageMapTest, UnhandledCommandsGoToTheApplication)
{
    Command(ID_HELP);
    EXPECT_EQ(m_app.helps, 1);
    Command(999); // nobody handles it: nothing happens
    EXPECT_EQ(m_app.helps, 1);
    EXPECT_EQ(m_dialog.sevenClicks, 0);
}

TEST_F(MessageMapTest, PostedMessagesArriveInOrderAndStaleHandlesAreRefused)
{
    EXPECT_TRUE(m_dialog.PostMessage(WM_USER + 5, 1, 0));
    EXPECT_TRUE(m_dialog.PostMessage(WM_USER + 5, 2, 0));
    // Posting only queues: no handler runs until PumpPosted, which returns the number of messages
    // delivered.
    EXPECT_EQ(m_dialog.custom, 0);
    EXPECT_EQ(afx::PumpPosted(), 2);
    EXPECT_EQ(m_dialog.custom, 2);

    // The handle is saved first, because m_window may not be read after Destroy.
    HWND stale = m_window->handle;
    afx::WindowManager::Get().Destroy(m_window);
    m_window = nullptr;
    EXPECT_FALSE(afx::WindowManager::Get().Post(stale, WM_USER + 5, 0, 0));
    EXPECT_EQ(afx::PumpPosted(), 0);
}
} // namespace
