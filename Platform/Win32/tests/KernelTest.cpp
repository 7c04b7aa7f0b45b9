// Threads and their exit codes, named mutexes, events, debugger output and
// the run-time look-up of the monitor functions.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Platform/Win32/Win32.h"

namespace
{

// Checks the thread, mutex, event, debug output, module and command line functions by calling them
// directly and comparing return values and last errors. The thread tests share this flag:
// WaitsThenReturns polls while it is 0 and returns once it is not, so a test must set it before it
// creates the thread. Handles are also used after they are closed, to check that the calls then
// report failure.
std::atomic<int> g_stage{0};

DWORD WINAPI WaitsThenReturns(LPVOID parameter)
{
    while (g_stage.load() == 0)
        Sleep(1);
    // The exit code travels in the pointer parameter itself, which is never dereferenced.
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(parameter));
}

DWORD WINAPI LeavesEarly(LPVOID)
{
    // ExitThread does not return, so no return statement is needed.
    ExitThread(42);
}

TEST(Threads, ExitCodeIsStillActiveUntilTheThreadEnds)
{
    g_stage = 0;
    DWORD id = 0;
    HANDLE thread =
        CreateThread(nullptr, 0, WaitsThenReturns, reinterpret_cast<LPVOID>(uintptr_t{17}), 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // This is an ordinary number, so a thread that itself returned 259 would look as if it were
    // still running.
    EXPECT_EQ(STILL_ACTIVE, 259u);
    g_stage = 1;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 17u);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_FALSE(GetExitCodeThread(thread, &code));
}

TEST(Threads, ExitThreadSetsTheCode)
{
    HANDLE thread = CreateThread(nullptr, 0, LeavesEarly, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // The viewer's way of waiting: poll the exit code.
    DWORD code = STILL_ACTIVE;
    // The loop also ends if the query fails; the code is then not 42 and the check below reports
    // it.
    while (GetExitCodeThread(thread, &code) && code == STILL_ACTIVE)
        Sleep(1);
    EXPECT_EQ(code, 42u);
    CloseHandle(thread);
}

TEST(Threads, SuspendedThreadsWaitForResume)
{
    // The flag is already set, so the suspension alone can hold the thread back and cause the
    // timeout below.
    g_stage = 1;
    HANDLE thread = CreateThread(nullptr, 0, WaitsThenReturns, reinterpret_cast<LPVOID>(uintptr_t{3}),
                                 CREATE_SUSPENDED, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
    // The result is the suspend count before the call: 1 for a thread created suspended.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
}

TEST(Mutexes, NamedMutexesAreSharedAndExclusive)
{
    HANDLE a = CreateMutexA(nullptr, FALSE, "m_mutex_draw_cursor_offscreen");
    ASSERT_NE(a, nullptr);
    // The last error is what tells a new mutex from an existing one, since both calls return a
    // handle. It has to be read before another call changes it.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexA(nullptr, FALSE, "m_mutex_draw_cursor_offscreen");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    HANDLE other = CreateMutexA(nullptr, FALSE, "m_mutex_draw_cursor_onscreen");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    ASSERT_EQ(WaitForSingleObject(a, INFINITE), WAIT_OBJECT_0);
    // The owner's second wait raises the count to 2, so two releases are needed below and the
    // third one fails.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0); // recursive for the owner
    static HANDLE handles[2];
    handles[0] = b;
    handles[1] = other;
    // A lambda must capture nothing to convert to a thread function, so the handles go in through
    // the parameter.
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD
        {
            auto* handles = static_cast<HANDLE*>(p);
            // A zero timeout is essential: the main thread owns this mutex and is itself waiting
            // for this thread, so a longer wait would lock up both.
            DWORD r = WaitForSingleObject(handles[0], 0); // the same mutex through the other handle
            DWORD s = WaitForSingleObject(handles[1], 0); // a different mutex
            if (s == WAIT_OBJECT_0)
                ReleaseMutex(handles[1]);
            return r == WAIT_TIMEOUT && s == WAIT_OBJECT_0 ? 1 : 0;
        },
        handles, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    EXPECT_EQ(code, 1u);
    CloseHandle(thread);

    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_FALSE(ReleaseMutex(a)); // not owned any more
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
    EXPECT_TRUE(CloseHandle(other));
}

TEST(Events, AutoResetWakesOneWait)
{
    // Auto-reset and not signalled at first. One SetEvent then satisfies exactly one wait, and the
    // next times out.
    HANDLE e = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    SetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    CloseHandle(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
}

TEST(DebugOutput, IsCapturedForTests)
{
    VexorSetDebugOutputCapture(true, false);
    OutputDebugStringA("Loading Common\n");
    OutputDebugStringA("second");
    OutputDebugStringA(nullptr);
    // The pieces are joined as they are: the line break comes from the first string, and the null
    // pointer adds nothing. Taking the text empties the buffer, so the second call returns an
    // empty string.
    EXPECT_EQ(VexorTakeDebugOutput(), "Loading Common\nsecond");
    EXPECT_EQ(VexorTakeDebugOutput(), "");
    VexorSetDebugOutputCapture(false);
}

TEST(Modules, MonitorFunctionsCanBeLookedUpAtRunTime)
{
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);
    HMODULE user32 = GetModuleHandleA("USER32");
    ASSERT_NE(user32, nullptr);
    using GetInfo = BOOL(WINAPI*)(HMONITOR, LPMONITORINFO);
    using FromPoint = HMONITOR(WINAPI*)(POINT, DWORD);
    // The cast goes through void (*)(), which GCC and Clang accept as a neutral step between
    // unlike function pointer types without a warning.
    auto getInfo =
        reinterpret_cast<GetInfo>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetMonitorInfoA")));
    auto fromPoint =
        reinterpret_cast<FromPoint>(reinterpret_cast<void (*)()>(GetProcAddress(user32, "MonitorFromPoint")));
    ASSERT_NE(getInfo, nullptr);
    ASSERT_NE(fromPoint, nullptr);
    MONITORINFO info{};
    // The caller states the structure size before the call, as the Windows function requires.
    info.cbSize = sizeof info;
    ASSERT_TRUE(getInfo(fromPoint(POINT{10, 10}, MONITOR_DEFAULTTOPRIMARY), &info));
    EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
    EXPECT_EQ(GetProcAddress(user32, "NoSuchFunction"), nullptr);
    EXPECT_EQ(GetModuleHandleA("kernel64.dll"), nullptr);
}

} // namespace

namespace
{

TEST(Entry, CommandLineIsTheArgumentsAfterTheProgramName)
{
    // The program name is left out, arguments are joined by single spaces, one with a space inside
    // is quoted, and an empty one adds nothing.
    struct Case
    {
        std::vector<const char*> argv;
        const char* expected;
    } cases[] = {
        {{"vexor3d-test"}, ""},
        {{"vexor3d-test", "/FULL", "ship.vxm", "/nomrm"}, "/FULL ship.vxm /nomrm"},
        {{"vexor3d-test", "my model.vxm"}, "\"my model.vxm\""},
        {{"vexor3d-test", ""}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VexorBuildCommandLine(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
    // With no arguments at all the null array must not be read.
    EXPECT_EQ(VexorBuildCommandLine(0, nullptr), "");
}

} // namespace
