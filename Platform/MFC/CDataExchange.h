// CDataExchange and the DDX_ routines: moving values between a dialog's
// members and its controls (UpdateData).
//
// Without exceptions, a failed exchange marks the exchange failed and
// UpdateData returns FALSE.
#pragma once

#include "Platform/MFC/CWnd.h"

class CDataExchange
{
public:
    CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog)
    {
    }

    BOOL m_bSaveAndValidate; // TRUE: controls to members; FALSE: members to controls
    CWnd* m_pDlgWnd;
    bool m_bFailed = false;

    // The control's handle; marks the exchange failed when the dialog has no such control.
    HWND PrepareCtrl(int id);
    void Fail() { m_bFailed = true; }
};

// Attaches the control object to the dialog's control id (once).
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);
// The control's text and the string member.
void DDX_Text(CDataExchange* pDX, int id, CString& value);
