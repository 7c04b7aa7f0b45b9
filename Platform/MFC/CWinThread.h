// CWinThread and AfxBeginThread: worker threads of the class library.
//
// AfxBeginThread runs a routine on a new thread (the Win32 stand-in's
// CreateThread). The thread object deletes itself when the routine returns
// unless m_bAutoDelete was cleared while it was suspended.
#pragma once

#include "Platform/MFC/CCmdTarget.h"

class CWinThread : public CCmdTarget
{
public:
    CWinThread() = default;
    CWinThread(AFX_THREADPROC proc, LPVOID parameter) : m_pfnThreadProc(proc), m_pThreadParams(parameter) {}
    ~CWinThread() override;

    HANDLE m_hThread = nullptr;
    DWORD m_nThreadID = 0;
    BOOL m_bAutoDelete = TRUE;
    AFX_THREADPROC m_pfnThreadProc = nullptr;
    LPVOID m_pThreadParams = nullptr;

    DWORD ResumeThread();
    BOOL SetThreadPriority(int priority);
};

// Starts proc(parameter) on a new thread; null when the thread could not be made.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD createFlags = 0,
                           LPSECURITY_ATTRIBUTES security = nullptr);

// Worker threads started by AfxBeginThread whose routine has not yet returned.
int AfxGetRunningWorkerCount();
// Waits until every such worker has returned, or timeoutMs passes (-1: no limit). TRUE when none runs.
BOOL AfxWaitForWorkers(int timeoutMs);
