// CFileFind: see CFileFind.h.
#include "Platform/MFC/CFileFind.h"

#include <cstring>

namespace
{
// The name field as a string, even when the record has no terminator.
CString NameOf(const WIN32_FIND_DATAA& data)
{
    size_t length = strnlen(data.cFileName, sizeof(data.cFileName));
    return CString(std::string(data.cFileName, length));
}
} // namespace

CFileFind::~CFileFind()
{
    Close();
}

void CFileFind::Close()
{
    // Null and INVALID_HANDLE_VALUE both mean there is no search to close, so calling this
    // repeatedly is harmless.
    if (m_find && m_find != INVALID_HANDLE_VALUE)
        FindClose(m_find);
    m_find = nullptr;
    m_hasCurrent = m_hasNext = false;
}

BOOL CFileFind::FindFile(LPCTSTR pattern)
{
    Close();
    CString search = pattern ? pattern : "*.*";
    // Finds the last separator or drive colon. For "zmx\*.zmx" cut is 3 and the root is the first
    // 4 characters, "zmx\"; with no separator cut stays -1 and the root is empty.
    int cut = -1;
    for (int i = 0; i < search.GetLength(); ++i)
        if (search.GetAt(i) == '\\' || search.GetAt(i) == '/' || search.GetAt(i) == ':')
            cut = i;
    m_root = search.Left(cut + 1);
    // The first match goes into the look-ahead record, so the getters return nothing until
    // FindNextFile is called.
    HANDLE find = FindFirstFileA(search, &m_next);
    if (!find || find == INVALID_HANDLE_VALUE)
        return FALSE;
    m_find = find;
    m_hasNext = true;
    return TRUE;
}

BOOL CFileFind::FindNextFile()
{
    if (!m_hasNext)
    {
        m_hasCurrent = false;
        return FALSE;
    }
    m_current = m_next;
    m_hasCurrent = true;
    // Reads one match ahead to learn whether the current one is last. With two matches the calls
    // return TRUE, then FALSE with the second still readable, then FALSE with no current match.
    m_hasNext = FindNextFileA(m_find, &m_next) != FALSE;
    return m_hasNext ? TRUE : FALSE;
}

CString CFileFind::GetFileName() const
{
    return m_hasCurrent ? NameOf(m_current) : CString();
}

CString CFileFind::GetFilePath() const
{
    return m_hasCurrent ? m_root + NameOf(m_current) : CString();
}

BOOL CFileFind::IsDirectory() const
{
    return m_hasCurrent && (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? TRUE : FALSE;
}

BOOL CFileFind::IsDots() const
{
    if (!IsDirectory())
        return FALSE;
    CString name = GetFileName();
    return name == "." || name == ".." ? TRUE : FALSE;
}
