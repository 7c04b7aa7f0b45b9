// Dialog data exchange: see CDataExchange.h.
#include "Platform/MFC/CDataExchange.h"

#include "Platform/MFC/WindowManager.h"

#include <cstdio>

// Moves values between dialog members and controls. Each DDX routine resolves its control through
// PrepareCtrl, which marks the exchange failed when the id is missing, and the direction flag
// decides which side is overwritten.
HWND CDataExchange::PrepareCtrl(int id)
{
    afx::Window* dialog = afx::WindowManager::Get().Find(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr);
    afx::Window* control = dialog ? dialog->FindChild(id) : nullptr;
    if (!control)
    {
        std::fprintf(stderr, "dialog data exchange: no control %d in the dialog\n", id);
        Fail();
        return nullptr;
    }
    return control->handle;
}

void DDX_Control(CDataExchange* pDX, int id, CWnd& control)
{
    // An object that already has a window is skipped, so repeated exchanges do not attach it
    // twice.
    if (!pDX || control.m_hWnd)
        return;
    HWND hwnd = pDX->PrepareCtrl(id);
    if (hwnd && !control.SubclassWindow(hwnd))
        pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int id, CString& value)
{
    if (!pDX)
        return;
    HWND hwnd = pDX->PrepareCtrl(id);
    afx::Window* control = afx::WindowManager::Get().Find(hwnd);
    // For a missing control the string stays unchanged; PrepareCtrl has already recorded the
    // failure.
    if (!control)
        return;
    if (pDX->m_bSaveAndValidate)
        value = control->text.c_str();
    else
        control->text = value.Str();
}
