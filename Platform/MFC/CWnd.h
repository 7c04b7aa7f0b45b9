// CWnd: a window object of the class library stand-in.
//
// The object refers to one of the stand-in's windows (afx::Window) by its
// handle m_hWnd. A dialog object owns the messages of its window; control
// objects (CButton, CListBox, CEdit) attach to a dialog's controls through
// DDX_Control and send them the controls' messages. PostMessage is the one
// member that other threads may call.
#pragma once

#include "Platform/MFC/CCmdTarget.h"

class CDataExchange;

class CWnd : public CCmdTarget
{
public:
    CWnd() = default;
    ~CWnd() override;

    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return m_hWnd; }
    // The attached object of a handle, or a temporary one the window keeps; null for no window.
    static CWnd* FromHandle(HWND hwnd);

    BOOL Attach(HWND hwnd);
    HWND Detach();
    BOOL SubclassWindow(HWND hwnd) { return Attach(hwnd); }

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Safe from any thread; FALSE when the window no longer exists.
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

    // Returns the previous state: nonzero when the window was disabled.
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int showCommand);
    BOOL IsWindowVisible() const;
    BOOL IsIconic() const;
    void SetWindowText(LPCTSTR text);
    int GetWindowText(LPTSTR buffer, int maxCount) const;
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    CWnd* GetDlgItem(int id) const;
    int GetDlgCtrlID() const;
    CWnd* SetFocus();
    void GetClientRect(LPRECT rect) const;
    HICON SetIcon(HICON icon, BOOL bigIcon);
    HICON GetIcon(BOOL bigIcon) const;

    BOOL UpdateData(BOOL saveAndValidate = TRUE);

    // Called by the window manager for every message sent to this object's window.
    LRESULT SendToObject(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return WindowProc(message, wParam, lParam);
    }

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The built-in handling of the message being handled.
    LRESULT Default();

    afx_msg void OnPaint();
    afx_msg void OnClose();
    afx_msg HCURSOR OnQueryDragIcon();

    DECLARE_MESSAGE_MAP()

private:
    struct CurrentMessage
    {
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };
    CurrentMessage m_current;
};
