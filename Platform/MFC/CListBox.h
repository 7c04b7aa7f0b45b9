// CListBox: a list box of a dialog; wrappers over the LB_ messages.
#pragma once

#include "Platform/MFC/CWnd.h"

class CListBox : public CWnd
{
public:
    void ResetContent() { SendMessage(LB_RESETCONTENT); }
    // The index the entry went to (sorted lists keep their order), or LB_ERR.
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    int GetCount() const;
    // The selected index, or LB_ERR when nothing is selected.
    int GetCurSel() const;
    // Selects index; -1 clears the selection. LB_ERR for an index outside the list.
    int SetCurSel(int index);
    int GetTextLen(int index) const;
    // The entry's text; LB_ERR (and an empty string) for an index outside the list.
    int GetText(int index, CString& text) const;
    int FindStringExact(int startAfter, LPCTSTR text) const;
};
