// Worker threads: see CWinThread.h.
#include "Platform/MFC/CWinThread.h"

#include "Platform/MFC/WindowManager.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
// Starts worker threads and keeps a process-wide count of them, so that a caller can wait until
// they are done. AfxBeginThread raises the count before it creates the thread; ThreadEntry runs
// the routine, deletes the thread object if it owns itself, and lowers the count. The mutex guards
// the count, and each decrement is followed by a notification for AfxWaitForWorkers.
struct WorkerCount
{
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
};

// Never destroyed: a worker may finish while the program exits.
WorkerCount& Workers()
{
    static WorkerCount* workers = new WorkerCount;
    return *workers;
}

DWORD WINAPI ThreadEntry(LPVOID parameter)
{
    CWinThread* thread = static_cast<CWinThread*>(parameter);
    UINT result = thread->m_pfnThreadProc ? thread->m_pfnThreadProc(thread->m_pThreadParams) : 0;
    // Deletion comes before the count drops, so a finished wait also means the self-deleting
    // thread objects are gone. The flag is read only after the routine has returned.
    if (thread->m_bAutoDelete)
        delete thread;
    WorkerCount& workers = Workers();
    {
        std::lock_guard<std::mutex> lock(workers.mutex);
        --workers.running;
    }
    workers.changed.notify_all();
    afx::WindowManager::Get().Wake();
    return result;
}
} // namespace

CWinThread::~CWinThread()
{
    // Closing the handle does not stop the thread, so this may run on the very thread it belongs
    // to.
    if (m_hThread)
        CloseHandle(m_hThread);
}

DWORD CWinThread::ResumeThread()
{
    return ::ResumeThread(m_hThread);
}

BOOL CWinThread::SetThreadPriority(int priority)
{
    return ::SetThreadPriority(m_hThread, priority);
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID parameter, int priority, UINT stackSize,
                           DWORD createFlags, LPSECURITY_ATTRIBUTES security)
{
    if (!proc)
        return nullptr;
    CWinThread* thread = new CWinThread(proc, parameter);
    WorkerCount& workers = Workers();
    {
        std::lock_guard<std::mutex> lock(workers.mutex);
        // Counted before the thread exists, so a waiter cannot miss a worker that is just
        // starting.
        ++workers.running;
    }
    // Made suspended so that the object is complete before the routine can end and delete it.
    DWORD threadId = 0;
    HANDLE handle = CreateThread(security, stackSize, ThreadEntry, thread, CREATE_SUSPENDED, &threadId);
    if (!handle)
    {
        {
            std::lock_guard<std::mutex> lock(workers.mutex);
            --workers.running;
        }
        // A waiter may have seen the raised count, so the rollback has to wake it too.
        workers.changed.notify_all();
        delete thread;
        return nullptr;
    }
    thread->m_hThread = handle;
    thread->m_nThreadID = threadId;
    if (priority != THREAD_PRIORITY_NORMAL)
        ::SetThreadPriority(handle, priority);
    // Once resumed, the worker may finish and delete the object at any moment. A caller that wants
    // to keep using the returned pointer passes CREATE_SUSPENDED and clears m_bAutoDelete before
    // resuming.
    if (!(createFlags & CREATE_SUSPENDED))
        ::ResumeThread(handle);
    return thread;
}

int AfxGetRunningWorkerCount()
{
    WorkerCount& workers = Workers();
    std::lock_guard<std::mutex> lock(workers.mutex);
    return workers.running;
}

// A worker left suspended still counts, and so does a worker that calls this itself; with no time
// limit either one would keep the wait from ending.
BOOL AfxWaitForWorkers(int timeoutMs)
{
    WorkerCount& workers = Workers();
    std::unique_lock<std::mutex> lock(workers.mutex);
    auto none = [&] { return workers.running == 0; };
    if (timeoutMs < 0)
    {
        workers.changed.wait(lock, none);
        return TRUE;
    }
    return workers.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), none) ? TRUE : FALSE;
}
