// CDialog: see CDialog.h.
#include "Platform/MFC/CDialog.h"

#include "Platform/MFC/CWinApp.h"
#include "Platform/MFC/DialogFrontEnd.h"
#include "Platform/MFC/DialogLog.h"
#include "Platform/MFC/WindowManager.h"

#include <cstdio>

// Runs a dialog from template to result. DoModal creates the window, pushes it on the manager's
// stack, lets OnInitDialog fill the controls and blocks in the modal loop; EndDialog merely marks
// the window ended and stores the result for DoModal to collect. The map entries name virtual
// methods, so overrides of OnOK and OnCancel are the ones called.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, CDialog::OnOK)
ON_COMMAND(IDCANCEL, CDialog::OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent) : m_nIDTemplate(templateId), m_pParentWnd(parent) {}

CDialog::~CDialog()
{
    // A dialog object that dies while its window still runs leaves the window without an owner.
    if (afx::Window* window = afx::WindowManager::Get().Find(m_hWnd))
    {
        window->owner = nullptr;
        window->ended = true;
    }
}

INT_PTR CDialog::DoModal()
{
    afx::WindowManager& manager = afx::WindowManager::Get();
    // One object can run one window at a time; a nested call on an open dialog gets -1.
    if (m_hWnd)
        return -1;
    const AfxDialogTemplate* dialogTemplate =
        m_pTemplate ? m_pTemplate : AfxFindDialogTemplate(m_nIDTemplate);
    if (!dialogTemplate)
    {
        std::fprintf(stderr, "CDialog::DoModal: no dialog resource %u\n", m_nIDTemplate);
        afx::DialogLog("missing %u", m_nIDTemplate);
        return -1;
    }
    // Without an explicit parent the active dialog is used, so this must be read before the new
    // window joins the stack.
    afx::Window* parent = m_pParentWnd ? manager.Find(m_pParentWnd->m_hWnd) : manager.ActiveDialog();
    afx::Window* window = manager.CreateDialogWindow(*dialogTemplate, parent, this);
    m_hWnd = window->handle;
    manager.DialogStack().push_back(window);
    afx::DialogLog("open %u %s", dialogTemplate->resourceId, window->text.c_str());

    // A TRUE result asks for default focus on the first tab stop that accepts input; an override
    // returning FALSE leaves focus as it set it.
    if (OnInitDialog())
    {
        for (afx::Window* child : window->children)
        {
            if ((child->style & WS_TABSTOP) && child->AcceptsInput())
            {
                window->focus = child;
                break;
            }
        }
    }
    afx::RunModalLoop(window);

    // Read before Destroy, which ends the window's life; clearing the handle afterwards lets the
    // object be run again.
    INT_PTR result = window->result;
    afx::DialogLog("end %u %d", dialogTemplate->resourceId, static_cast<int>(result));
    manager.Destroy(window);
    m_hWnd = nullptr;
    return result;
}

BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::EndDialog(int result)
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    if (!window)
        return;
    window->ended = true;
    window->result = result;
}

void CDialog::OnOK()
{
    // A failed exchange keeps the dialog open.
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel()
{
    EndDialog(IDCANCEL);
}

BOOL CDialog::OnCmdMsg(UINT id, UINT code)
{
    // The dialog's own maps get the command first, and the application sees just what they leave
    // unhandled.
    if (CWnd::OnCmdMsg(id, code))
        return TRUE;
    CWinApp* app = AfxGetApp();
    return app ? app->OnCmdMsg(id, code) : FALSE;
}
