// CListBox: see CListBox.h.
#include "Platform/MFC/CListBox.h"

#include "Platform/MFC/WindowManager.h"

#include <vector>

// Wraps a list box control in typed calls. Each method packs its arguments into one LB_ message
// for the control's window and narrows the reply to int, so the strings and the selection live in
// the window, not in this object. GetText is the exception, needing two messages: one for the
// length and one for the characters.
int CListBox::AddString(LPCTSTR text)
{
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}

int CListBox::InsertString(int index, LPCTSTR text)
{
    return static_cast<int>(
        SendMessage(LB_INSERTSTRING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text)));
}

int CListBox::DeleteString(UINT index)
{
    return static_cast<int>(SendMessage(LB_DELETESTRING, index));
}

int CListBox::GetCount() const
{
    return static_cast<int>(afx::Send(m_hWnd, LB_GETCOUNT, 0, 0));
}

int CListBox::GetCurSel() const
{
    return static_cast<int>(afx::Send(m_hWnd, LB_GETCURSEL, 0, 0));
}

int CListBox::SetCurSel(int index)
{
    return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(index)));
}

int CListBox::GetTextLen(int index) const
{
    return static_cast<int>(afx::Send(m_hWnd, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0));
}

int CListBox::GetText(int index, CString& text) const
{
    // Cleared first, so a failed call leaves an empty string rather than the old value.
    text.Empty();
    int length = GetTextLen(index);
    if (length < 0)
        return LB_ERR;
    // One extra zero byte for the terminator: a 5-character item gets a 6-byte buffer.
    std::vector<char> buffer(static_cast<size_t>(length) + 1, '\0');
    int copied = static_cast<int>(
        afx::Send(m_hWnd, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data())));
    if (copied < 0)
        return LB_ERR;
    text = buffer.data();
    return copied;
}

int CListBox::FindStringExact(int startAfter, LPCTSTR text) const
{
    return static_cast<int>(afx::Send(m_hWnd, LB_FINDSTRINGEXACT, static_cast<WPARAM>(startAfter),
                                      reinterpret_cast<LPARAM>(text)));
}
