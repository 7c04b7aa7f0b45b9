// CFileFind: the files matching a pattern ("zmx\*.zmx"), one at a time.
//
// FindFile starts the search; each FindNextFile moves to the next match and
// returns FALSE when that match is the last one (its data is still valid).
// Names are in Windows form and mapped by the Win32 stand-in.
#pragma once

#include "Platform/MFC/AfxDefs.h"

class CFileFind
{
public:
    CFileFind() = default;
    ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    BOOL FindFile(LPCTSTR pattern = nullptr);
    BOOL FindNextFile();
    void Close();

    // The current match's name without its folder.
    CString GetFileName() const;
    // The folder of the pattern joined with the current match's name.
    CString GetFilePath() const;
    BOOL IsDirectory() const;
    // "." or "..".
    BOOL IsDots() const;

private:
    HANDLE m_find = nullptr;
    CString m_root; // folder part of the pattern, with its trailing separator
    WIN32_FIND_DATAA m_current{};
    WIN32_FIND_DATAA m_next{};
    bool m_hasCurrent = false;
    bool m_hasNext = false;
};
