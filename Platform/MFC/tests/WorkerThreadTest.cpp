// AfxBeginThread: the routine runs with its parameter on another thread,
// the running count follows it, and a suspended start waits for its resume.
#include "Platform/MFC/CWinThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Starts workers with AfxBeginThread and checks what CountRun left in the Job passed to it. The
// Job lives on the test's stack, so a test must wait for its workers before returning. Its fields
// are atomic because several threads may use them at once.
struct Job
{
    std::atomic<int> runs{0};
    std::atomic<DWORD> threadId{0};
};

UINT CountRun(LPVOID parameter)
{
    Job* job = static_cast<Job*>(parameter);
    job->threadId = GetCurrentThreadId();
    ++job->runs;
    // ASuspendedWorkerWaitsForResume reads this value back as the thread's exit code.
    return 7;
}

TEST(WorkerThreadTest, RunsTheRoutineOnAnotherThread)
{
    Job job;
    CWinThread* thread = AfxBeginThread(CountRun, &job);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(AfxWaitForWorkers(30000));
    EXPECT_EQ(job.runs, 1);
    EXPECT_NE(job.threadId, GetCurrentThreadId());
    EXPECT_EQ(AfxGetRunningWorkerCount(), 0);
}

TEST(WorkerThreadTest, ManyWorkersAllFinish)
{
    Job job;
    for (int i = 0; i < 8; ++i)
        ASSERT_NE(AfxBeginThread(CountRun, &job), nullptr);
    EXPECT_TRUE(AfxWaitForWorkers(30000));
    EXPECT_EQ(job.runs, 8);
}

TEST(WorkerThreadTest, ASuspendedWorkerWaitsForResume)
{
    Job job;
    CWinThread* thread = AfxBeginThread(CountRun, &job, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(thread, nullptr);
    // Must be cleared before the resume: otherwise the object deletes itself when the routine
    // ends, and m_hThread is still needed below.
    thread->m_bAutoDelete = FALSE;
    // A suspended worker already counts as running although its routine has not begun.
    EXPECT_EQ(AfxGetRunningWorkerCount(), 1);
    EXPECT_EQ(job.runs, 0);
    thread->ResumeThread();
    EXPECT_TRUE(AfxWaitForWorkers(30000));
    EXPECT_EQ(job.runs, 1);
    DWORD exitCode = 0;
    EXPECT_EQ(WaitForSingleObject(thread->m_hThread, 30000), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread->m_hThread, &exitCode));
    EXPECT_EQ(exitCode, 7u);
    delete thread;
}

TEST(WorkerThreadTest, NoRoutineNoThread)
{
    EXPECT_EQ(AfxBeginThread(nullptr, nullptr), nullptr);
}
} // namespace
