// CString: see CString.h.
#include "Platform/MFC/CString.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace
{
// Wraps a std::string with bounds-checked slicing, trimming, searching, comparing, formatting and
// joining. Indices and counts arrive as signed ints and are checked or clamped before they become
// size_t, because a negative value would turn into a huge position. Null C strings are accepted
// where text is taken: they count as empty text, except that searching for one finds nothing. The
// modifying methods that return CString& work in place and can be chained, while slices and
// operator+ build new strings.
bool IsSpace(char ch)
{
    return std::isspace(static_cast<unsigned char>(ch)) != 0;
}
} // namespace

// A zero or negative count gives an empty string; cast unchecked, -1 would ask std::string for an
// impossible length.
CString::CString(TCHAR ch, int count) : m_text(count > 0 ? static_cast<size_t>(count) : 0u, ch) {}

TCHAR CString::GetAt(int index) const
{
    if (index < 0 || index >= GetLength())
        return 0;
    return m_text[static_cast<size_t>(index)];
}

CString CString::Left(int count) const
{
    if (count <= 0)
        return CString();
    // substr cuts the count at the end of the text, so a count beyond the length returns
    // everything.
    return CString(m_text.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const
{
    if (count <= 0)
        return CString();
    // Keeps the subtraction below from wrapping around when count exceeds the length. For
    // "abcdef", Right(2) starts at 6 - 2 = 4 and gives "ef".
    if (count >= GetLength())
        return *this;
    return CString(m_text.substr(m_text.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int count) const
{
    // A negative start moves to 0 without shortening count: Mid(-2, 3) of "abcdef" is "abc".
    if (first < 0)
        first = 0;
    // substr throws for a start past the end, so that case returns an empty string here.
    if (first >= GetLength() || count <= 0)
        return CString();
    return CString(m_text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

CString& CString::MakeLower()
{
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 are where char is signed.
    for (char& ch : m_text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return *this;
}

CString& CString::MakeUpper()
{
    for (char& ch : m_text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return *this;
}

CString& CString::TrimRight()
{
    size_t end = m_text.size();
    // Testing end > 0 first stops an all-space string from reading before its start; such a string
    // becomes empty.
    while (end > 0 && IsSpace(m_text[end - 1]))
        --end;
    m_text.erase(end);
    return *this;
}

CString& CString::TrimLeft()
{
    size_t start = 0;
    while (start < m_text.size() && IsSpace(m_text[start]))
        ++start;
    m_text.erase(0, start);
    return *this;
}

CString& CString::Trim()
{
    return TrimRight().TrimLeft();
}

int CString::Remove(TCHAR ch)
{
    size_t before = m_text.size();
    std::erase(m_text, ch);
    return static_cast<int>(before - m_text.size());
}

int CString::Find(TCHAR ch) const
{
    // npos does not fit the int result, so a miss is turned into -1.
    size_t at = m_text.find(ch);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(LPCTSTR sub) const
{
    if (!sub)
        return -1;
    size_t at = m_text.find(sub);
    return at == std::string::npos ? -1 : static_cast<int>(at);
}

int CString::Compare(LPCTSTR other) const
{
    // Null compares as empty text. Only the sign of the result has meaning, and operator== with an
    // LPCTSTR relies on 0 for equality.
    return std::strcmp(m_text.c_str(), other ? other : "");
}

int CString::CompareNoCase(LPCTSTR other) const
{
    return strcasecmp(m_text.c_str(), other ? other : "");
}

void CString::Format(LPCTSTR format, ...)
{
    if (!format)
    {
        m_text.clear();
        return;
    }
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A first pass only measures. It works on a copy of the arguments because vsnprintf uses up
    // the list it is given and the second pass needs it again.
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length < 0)
    {
        m_text.clear();
    }
    else
    {
        // The extra byte holds the terminator vsnprintf writes: "%d-%s" with 42 and "ab" measures
        // 5, takes a buffer of 6 and is resized back to 5. Building in a separate string lets an
        // argument point into this object's own text.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
        m_text.swap(text);
    }
    va_end(args);
}

CString& CString::operator=(LPCTSTR text)
{
    m_text = text ? text : "";
    return *this;
}

CString& CString::operator+=(LPCTSTR text)
{
    if (text)
        m_text += text;
    return *this;
}

CString& CString::operator+=(TCHAR ch)
{
    m_text += ch;
    return *this;
}

CString& CString::operator+=(const CString& other)
{
    m_text += other.m_text;
    return *this;
}

CString operator+(const CString& a, const CString& b)
{
    return CString(a.m_text + b.m_text);
}

CString operator+(const CString& a, LPCTSTR b)
{
    CString result(a);
    result += b;
    return result;
}

CString operator+(LPCTSTR a, const CString& b)
{
    CString result(a);
    result += b;
    return result;
}
