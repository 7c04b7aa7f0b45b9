// AfxMessageBox: see AfxMessageBox.h.
#include "Platform/MFC/AfxMessageBox.h"

#include "Platform/MFC/CDialog.h"
#include "Platform/MFC/CWinApp.h"
#include "Platform/MFC/DialogLog.h"
#include "Platform/MFC/WindowManager.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
constexpr int kTextId = 0xFFFF;

// Ends the modal loop with the clicked button's own id, so one handler serves each button set
// without a message map.
class CMessageBoxDialog : public CDialog
{
public:
    explicit CMessageBoxDialog(bool hasCancel) : m_hasCancel(hasCancel) {}

protected:
    BOOL OnCmdMsg(UINT id, UINT code) override
    {
        // Other notifications are reported as unhandled; the base class is not consulted.
        if (code != BN_CLICKED)
            return FALSE;
        // Escape or the close box on a box without Cancel is its OK.
        if (id == IDCANCEL && !m_hasCancel)
            id = IDOK;
        EndDialog(static_cast<int>(id));
        return TRUE;
    }

private:
    bool m_hasCancel;
};

// Prefers the active dialog's non-empty caption, then the application name, then a fixed word. The
// pointer may be borrowed from the window's text, so callers should copy it before that text can
// change.
LPCTSTR BoxTitle()
{
    afx::Window* active = afx::WindowManager::Get().ActiveDialog();
    if (active && !active->text.empty())
        return active->text.c_str();
    CWinApp* app = AfxGetApp();
    if (app && app->m_pszAppName)
        return app->m_pszAppName;
    return "Message";
}
} // namespace

// Builds a dialog template in local storage and runs it modally. The template holds pointers into
// these locals, so they must stay alive and unmodified until DoModal returns.
int AfxMessageBox(LPCTSTR text, UINT type, UINT)
{
    // Constructing a std::string from null is undefined, so null becomes empty text.
    std::string message = text ? text : "";
    afx::DialogLog("message %s", message.c_str());

    struct Button
    {
        int id;
        LPCTSTR caption;
    };
    std::vector<Button> buttons;
    // Only the low four bits choose the buttons; icon flags above them are ignored, so MB_OKCANCEL
    // | MB_ICONWARNING (0x31) still selects OK and Cancel.
    switch (type & 0xFu)
    {
    case MB_OKCANCEL:
        buttons = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}};
        break;
    case MB_YESNO:
        buttons = {{IDYES, "Yes"}, {IDNO, "No"}};
        break;
    default:
        buttons = {{IDOK, "OK"}};
        break;
    }

    const short textWidth = static_cast<short>(std::clamp<size_t>(message.size() * 4, 80, 300));
    const short width = static_cast<short>(textWidth + 14);
    std::vector<AfxDialogItemTemplate> items;
    items.push_back(
        {kTextId, AfxControlClass::Static, message.c_str(), 7, 7, textWidth, 16, SS_LEFT | WS_VISIBLE, 0});
    const short buttonWidth = 50;
    // Right-aligns the row with a margin of 7; the final +6 drops the gap after the last button.
    // With textWidth 300 and two buttons, width is 314, x starts at 201, then 257, ending at 307.
    short x = static_cast<short>(width - 7 - static_cast<short>(buttons.size()) * (buttonWidth + 6) + 6);
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        DWORD style = (i == 0 ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP | WS_VISIBLE;
        items.push_back(
            {buttons[i].id, AfxControlClass::Button, buttons[i].caption, x, 29, buttonWidth, 14, style, 0});
        x = static_cast<short>(x + buttonWidth + 6);
    }
    // Copied before the modal loop, so the caption no longer depends on the active window's
    // string.
    std::string title = BoxTitle();
    AfxDialogTemplate box = {0,
                             false,
                             WS_POPUP | WS_CAPTION | DS_MODALFRAME,
                             0,
                             0,
                             0,
                             width,
                             50,
                             title.c_str(),
                             "MS Sans Serif",
                             8,
                             items.data(),
                             items.size()};

    bool hasCancel = (type & 0xFu) == MB_OKCANCEL;
    CMessageBoxDialog dialog(hasCancel);
    dialog.m_pTemplate = &box;
    INT_PTR result = dialog.DoModal();
    // A negative result is no button id, so it is mapped to one.
    if (result < 0)
        return hasCancel ? IDCANCEL : IDOK;
    return static_cast<int>(result);
}
