// CString: the class library's text string, as the launcher uses it.
//
// A value type over std::string (the original shares buffers; nothing here
// depends on that). Text is 8-bit, as in the ANSI build the launcher targets.
#pragma once

#include "Platform/Win32/Win32Types.h"

#include <string>

typedef char TCHAR;
typedef const char* LPCTSTR;
typedef char* LPTSTR;

class CString
{
public:
    CString() = default;
    CString(LPCTSTR text) : m_text(text ? text : "") {}
    CString(const std::string& text) : m_text(text) {}
    CString(TCHAR ch, int count);

    int GetLength() const { return static_cast<int>(m_text.size()); }
    BOOL IsEmpty() const { return m_text.empty() ? TRUE : FALSE; }
    void Empty() { m_text.clear(); }
    // Character at index; 0 when the index is outside the string.
    TCHAR GetAt(int index) const;
    operator LPCTSTR() const { return m_text.c_str(); }
    const std::string& Str() const { return m_text; }

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    CString& MakeLower();
    CString& MakeUpper();
    CString& TrimRight();
    CString& TrimLeft();
    CString& Trim();
    // Removes every occurrence of ch; returns how many were removed.
    int Remove(TCHAR ch);
    // Index of the first occurrence, or -1.
    int Find(TCHAR ch) const;
    int Find(LPCTSTR sub) const;

    int Compare(LPCTSTR other) const;
    int CompareNoCase(LPCTSTR other) const;

    // printf-style formatting; the result replaces the string.
    void Format(LPCTSTR format, ...) __attribute__((format(printf, 2, 3)));

    CString& operator=(LPCTSTR text);
    CString& operator+=(LPCTSTR text);
    CString& operator+=(TCHAR ch);
    CString& operator+=(const CString& other);

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCTSTR b);
    friend CString operator+(LPCTSTR a, const CString& b);
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, LPCTSTR b) { return a.Compare(b) == 0; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, LPCTSTR b) { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

private:
    std::string m_text;
};
