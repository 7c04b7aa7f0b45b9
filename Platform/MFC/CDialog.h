// CDialog: a modal dialog built from a dialog template.
//
// DoModal creates the dialog's window and controls from the template,
// calls OnInitDialog, then runs the front end (the input script under
// VEXOR_INPUT, else the terminal) until EndDialog; the controls are gone
// when DoModal returns. IDOK and IDCANCEL run the virtual OnOK and OnCancel.
// Commands the dialog does not handle go to the application object.
#pragma once

#include "Platform/MFC/CWnd.h"
#include "Platform/MFC/DialogTemplate.h"

class CDialog : public CWnd
{
public:
    CDialog() = default;
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    ~CDialog() override;

    // The dialog's result (EndDialog), or -1 when it could not be created.
    virtual INT_PTR DoModal();
    virtual BOOL OnInitDialog();
    void EndDialog(int result);

    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;
    // A template given directly (message boxes); else m_nIDTemplate is looked up.
    const AfxDialogTemplate* m_pTemplate = nullptr;

protected:
    virtual void OnOK();
    virtual void OnCancel();
    BOOL OnCmdMsg(UINT id, UINT code) override;

    DECLARE_MESSAGE_MAP()
};
