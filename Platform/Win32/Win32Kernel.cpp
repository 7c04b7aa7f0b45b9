// Kernel services of the Win32 stand-in: last error, modules and procedure
// look-up, debugger output, the handle table, threads, mutexes, events,
// critical sections, Sleep, interlocked operations and message boxes.
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"

namespace vexor_win32
{
namespace
{

// Maps handle numbers to shared kernel objects and supplies the threads, mutexes and events behind
// them, along with per-thread errors, debug output and small system calls. Creating calls add an
// object to the one table; waiting and type-specific calls look it up and take a shared reference,
// so it outlives its handle while a call uses it. Threads and mutexes keep their state in a second
// shared block, because the running thread or other handles need it too. The table's lock covers
// only the map; each thread, mutex and event waits on its own lock and condition variable.
struct HandleTable
{
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t next = 0x1000; // handles are never reused, so a stale one fails
};

// Built on first use, so code running during static initialisation can already create handles.
HandleTable& Handles()
{
    static HandleTable table;
    return table;
}

} // namespace

// Numbers run 0x1000, 0x1004, 0x1008 and so on. Null is never handed out, and the pseudo-handle of
// GetCurrentThread, -2, is no multiple of 4 and so cannot collide.
HANDLE AddHandle(std::shared_ptr<KernelObject> object)
{
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t id = t.next;
    t.next += 4;
    t.objects[id] = std::move(object);
    return reinterpret_cast<HANDLE>(id);
}

// The reference is copied under the lock, so the object stays alive for the caller even if another
// thread closes the handle straight afterwards.
std::shared_ptr<KernelObject> FindHandle(HANDLE handle)
{
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == t.objects.end() ? nullptr : it->second;
}

bool RemoveHandle(HANDLE handle)
{
    // Has to be declared before the guard: locals are destroyed in reverse order, so the lock is
    // released first. An object's destructor may then take its time or use the table itself.
    std::shared_ptr<KernelObject> doomed; // released outside the lock
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end())
        return false;
    doomed = std::move(it->second);
    t.objects.erase(it);
    return true;
}

} // namespace vexor_win32

using namespace vexor_win32;

// ---------------------------------------------------------------------------
// Last error
// ---------------------------------------------------------------------------
namespace
{
// One value per thread, so a failure in one thread does not disturb another. Many successful calls
// leave it alone, so it means something only after a reported failure or where a call sets it on
// success.
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError()
{
    return t_lastError;
}
void SetLastError(DWORD error)
{
    t_lastError = error;
}

// ---------------------------------------------------------------------------
// Modules
// ---------------------------------------------------------------------------
namespace
{

// Fixed handle values: the program itself and the system library whose
// monitor functions the engine looks up at run time.
HMODULE ProgramModule()
{
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x400000));
}
HMODULE User32Module()
{
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x77d40000));
}

// Accepts the bare name in any case, with or without the extension, but not with a folder in
// front.
bool IsUser32(const char* name)
{
    return _stricmp(name, "user32") == 0 || _stricmp(name, "user32.dll") == 0;
}

template <class F> FARPROC AsFarProc(F function)
{
    // Through the generic function type, which the compilers accept silently.
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
}

} // namespace

HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    if (!moduleName)
        return ProgramModule();
    if (IsUser32(moduleName))
        return User32Module();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

HMODULE LoadLibraryA(LPCSTR fileName)
{
    if (fileName && IsUser32(fileName))
        return User32Module();
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
}

// Nothing is really loaded or counted, so the user32 handle stays usable however often it is
// freed.
BOOL FreeLibrary(HMODULE module)
{
    return module == User32Module() ? TRUE : FALSE;
}

// Only the functions named here can be found, with exact case, and only through the user32 handle.
// The caller must cast the result back to the function's real type before calling it.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (module == User32Module() && procName)
    {
        if (std::strcmp(procName, "MonitorFromWindow") == 0)
            return AsFarProc(&MonitorFromWindow);
        if (std::strcmp(procName, "MonitorFromRect") == 0)
            return AsFarProc(&MonitorFromRect);
        if (std::strcmp(procName, "MonitorFromPoint") == 0)
            return AsFarProc(&MonitorFromPoint);
        if (std::strcmp(procName, "EnumDisplayMonitors") == 0)
            return AsFarProc(&EnumDisplayMonitors);
        if (std::strcmp(procName, "GetMonitorInfoA") == 0)
            return AsFarProc(&GetMonitorInfoA);
        if (std::strcmp(procName, "GetSystemMetrics") == 0)
            return AsFarProc(&GetSystemMetrics);
    }
    SetLastError(127); // ERROR_PROC_NOT_FOUND
    return nullptr;
}

// ---------------------------------------------------------------------------
// Debugger output
// ---------------------------------------------------------------------------
namespace
{

struct DebugCapture
{
    std::mutex lock;
    bool capture = false;
    // Matters only while capture is on; without capture, text goes to stderr in any case.
    bool echo = true;
    std::string text;
};

DebugCapture& Debug()
{
    static DebugCapture capture;
    return capture;
}

} // namespace

void OutputDebugStringA(LPCSTR text)
{
    if (!text)
        return;
    DebugCapture& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.capture)
        d.text += text;
    // Capture without echo keeps the text silent, capture with echo stores and prints it, and no
    // capture only prints it.
    if (!d.capture || d.echo)
    {
        std::fputs(text, stderr);
        std::fflush(stderr);
    }
}

// Switching capture off throws away text not yet taken, so call VexorTakeDebugOutput first.
// Switching it on again keeps what is already stored.
void VexorSetDebugOutputCapture(bool capture, bool echo)
{
    DebugCapture& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    d.capture = capture;
    d.echo = echo;
    if (!capture)
        d.text.clear();
}

std::string VexorTakeDebugOutput()
{
    DebugCapture& d = Debug();
    std::lock_guard<std::mutex> guard(d.lock);
    std::string out;
    // Swapping under the lock hands over the text and empties the store in one step, so no output
    // is lost or returned twice. Capture itself goes on.
    out.swap(d.text);
    return out;
}

// ---------------------------------------------------------------------------
// Waits and handles
// ---------------------------------------------------------------------------
BOOL CloseHandle(HANDLE handle)
{
    if (!RemoveHandle(handle))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    // The table's lock is already free again when the wait begins, so other threads can go on
    // using handles meanwhile. Objects without a Wait of their own, such as files, answer
    // WAIT_FAILED.
    auto object = FindHandle(handle);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return object->Wait(milliseconds);
}

namespace
{

// Waits on cv until ready() or the timeout; INFINITE waits for ever.
template <class Ready>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD ms, Ready ready)
{
    // INFINITE needs its own branch, or it would count as a timeout of about 49.7 days. In both
    // branches ready() is tested under the lock before and after sleeping, so stray wake-ups do no
    // harm and a timeout of 0 is a plain poll.
    if (ms == INFINITE)
    {
        cv.wait(lock, ready);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
}

// ---------------------------------------------------------------------------
// Threads
// ---------------------------------------------------------------------------
struct ThreadState
{
    std::mutex lock;
    std::condition_variable cv;
    bool started = false; // false while created suspended
    bool done = false;
    // STILL_ACTIVE marks that no code has been recorded yet; ThreadFinisher relies on it.
    DWORD exitCode = STILL_ACTIVE;
    DWORD id = 0;
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
};

struct ThreadObject : KernelObject
{
    std::shared_ptr<ThreadState> state;
    DWORD Wait(DWORD ms) override
    {
        std::unique_lock<std::mutex> lock(state->lock);
        // done is never cleared, so a finished thread satisfies any number of waits.
        return WaitFor(state->cv, lock, ms, [&] { return state->done; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
};

// Counting starts above 0 because 0 means "no id yet" in t_threadId and "no owner" in MutexState.
std::atomic<DWORD> g_nextThreadId{2};
// Null on threads not made by CreateThread. ThreadMain's local reference keeps the target alive
// while the thread runs.
thread_local ThreadState* t_thread = nullptr;
thread_local DWORD t_threadId = 0;

// Marks the thread finished however it leaves (return or ExitThread's unwind).
struct ThreadFinisher
{
    std::shared_ptr<ThreadState> state;
    DWORD code = STILL_ACTIVE;
    ~ThreadFinisher()
    {
        std::lock_guard<std::mutex> guard(state->lock);
        // A code already set by ExitThread wins over the default. A start routine that returns 7
        // ends with 7; after ExitThread(3) the stored 3 is kept.
        if (state->exitCode == STILL_ACTIVE)
            state->exitCode = code;
        state->done = true;
        // Wakes all waiters, as several threads may be waiting for the same end.
        state->cv.notify_all();
    }
};

void* ThreadMain(void* raw)
{
    // The argument is a heap-allocated reference whose ownership passes to this thread; it is
    // copied and freed at once.
    auto* owned = static_cast<std::shared_ptr<ThreadState>*>(raw);
    std::shared_ptr<ThreadState> state = *owned;
    delete owned;
    t_thread = state.get();
    t_threadId = state->id;
    {
        std::unique_lock<std::mutex> lock(state->lock);
        // A thread created suspended already exists but stays here until ResumeThread sets
        // started.
        state->cv.wait(lock, [&] { return state->started; });
    }
    ThreadFinisher finisher{state};
    finisher.code = state->start(state->parameter);
    return nullptr;
}

} // namespace

// The state is filled in completely before pthread_create, so the new thread reads it without a
// lock. Unless created suspended, the thread may run before *threadId is written or the handle is
// returned, so it must not depend on either.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (!start)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->start = start;
    state->parameter = parameter;
    state->id = g_nextThreadId++;
    state->started = (creationFlags & CREATE_SUSPENDED) == 0;

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins these threads; waiters use the done flag instead, and the system frees a
    // detached thread's resources by itself.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    // Zero keeps the host's default size. Small requests are raised, as pthreads rejects stacks
    // below its minimum: 4096 becomes 65536.
    if (stackSize > 0)
        pthread_attr_setstacksize(&attr, std::max<size_t>(stackSize, 65536));
    auto* arg = new std::shared_ptr<ThreadState>(state);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, ThreadMain, arg);
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        // The thread never started, so the argument still belongs to this function.
        delete arg;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto object = std::make_shared<ThreadObject>();
    object->state = state;
    if (threadId)
        *threadId = state->id;
    return AddHandle(object);
}

void ExitThread(DWORD exitCode)
{
    if (t_thread)
    {
        std::lock_guard<std::mutex> guard(t_thread->lock);
        t_thread->exitCode = exitCode;
    }
    // Unwinds the thread's stack; ThreadFinisher records the end.
    pthread_exit(nullptr);
}

// The stored code is shown only once done is set. Between ExitThread recording it and the stack
// being unwound, the caller still sees STILL_ACTIVE.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    auto object = FindHandleAs<ThreadObject>(thread);
    if (!object || !exitCode)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(object->state->lock);
    *exitCode = object->state->done ? object->state->exitCode : STILL_ACTIVE;
    return TRUE;
}

// Returns the previous suspend count, which is only ever 0 or 1 here. Resuming a running thread
// changes nothing and returns 0.
DWORD ResumeThread(HANDLE thread)
{
    auto object = FindHandleAs<ThreadObject>(thread);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    std::lock_guard<std::mutex> guard(object->state->lock);
    DWORD previous = object->state->started ? 0 : 1;
    object->state->started = true;
    // Has to wake everyone: threads waiting for the end share this condition variable, and a
    // single wake-up could go to one of them instead of the suspended thread.
    object->state->cv.notify_all();
    return previous;
}

BOOL SetThreadPriority(HANDLE thread, int)
{
    // Priorities are advisory here; the scheduler's default serves.
    return thread == GetCurrentThread() || FindHandleAs<ThreadObject>(thread) ? TRUE : FALSE;
}

// The same constant for every thread, meaning "the caller". It is not in the handle table, so
// calls that should accept it must compare for it, as SetThreadPriority does.
HANDLE GetCurrentThread()
{
    return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}

DWORD GetCurrentThreadId()
{
    // Threads not made by CreateThread (main, std::thread) get an id on first ask.
    if (t_threadId == 0)
        t_threadId = g_nextThreadId++;
    return t_threadId;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}

void Sleep(DWORD milliseconds)
{
    // Zero only gives up the rest of the time slice.
    if (milliseconds == 0)
    {
        sched_yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// ---------------------------------------------------------------------------
// Mutexes: owned by a thread, recursive, abandoned when never released is
// not modelled (the owner must release).
// ---------------------------------------------------------------------------
namespace
{

// One state may serve several handles opened under the same name. owner is 0 exactly when count is
// 0, outside the lock.
struct MutexState
{
    std::mutex lock;
    std::condition_variable cv;
    DWORD owner = 0;
    unsigned count = 0;
};

struct MutexObject : KernelObject
{
    std::shared_ptr<MutexState> state;
    DWORD Wait(DWORD ms) override
    {
        DWORD self = GetCurrentThreadId();
        std::unique_lock<std::mutex> lock(state->lock);
        // The owner may wait again without blocking, and each success needs its own ReleaseMutex.
        // Thread ids are not 0, so a free mutex never looks like the caller's own.
        if (state->owner == self)
        {
            ++state->count;
            return WAIT_OBJECT_0;
        }
        if (!WaitFor(state->cv, lock, ms, [&] { return state->count == 0; }))
            return WAIT_TIMEOUT;
        state->owner = self;
        state->count = 1;
        return WAIT_OBJECT_0;
    }
};

std::mutex g_namedLock;
// Weak references, so a name does not keep its mutex alive. Once the last handle is closed, the
// next CreateMutexA with that name makes a new one. Names are known only within this process.
std::map<std::string, std::weak_ptr<MutexState>> g_namedMutexes;

} // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name)
{
    std::shared_ptr<MutexState> state;
    bool existed = false;
    if (name && *name)
    {
        std::lock_guard<std::mutex> guard(g_namedLock);
        auto& slot = g_namedMutexes[name];
        state = slot.lock();
        existed = state != nullptr;
        if (!state)
        {
            state = std::make_shared<MutexState>();
            slot = state;
        }
    }
    else
    {
        state = std::make_shared<MutexState>();
    }
    auto object = std::make_shared<MutexObject>();
    object->state = state;
    // Ownership is granted only to the call that creates the mutex; opening an existing one
    // ignores the request.
    if (initialOwner && !existed)
        object->Wait(INFINITE);
    HANDLE handle = AddHandle(object);
    // Both cases return a valid handle, so the last error is the only sign that the name was
    // already in use.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

BOOL ReleaseMutex(HANDLE mutex)
{
    auto object = FindHandleAs<MutexObject>(mutex);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(object->state->lock);
    if (object->state->count == 0 || object->state->owner != GetCurrentThreadId())
    {
        SetLastError(288); // ERROR_NOT_OWNER
        return FALSE;
    }
    // After two waits by the owner, the first release leaves count at 1 and the mutex held; the
    // second frees it. Waking one waiter is enough, since only one can take it.
    if (--object->state->count == 0)
    {
        object->state->owner = 0;
        object->state->cv.notify_one();
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------
namespace
{

struct EventObject : KernelObject
{
    std::mutex lock;
    std::condition_variable cv;
    bool manual = false;
    bool signalled = false;
    DWORD Wait(DWORD ms) override
    {
        std::unique_lock<std::mutex> guard(lock);
        if (!WaitFor(cv, guard, ms, [&] { return signalled; }))
            return WAIT_TIMEOUT;
        // An automatic event is used up by the first wait that succeeds. A manual one stays
        // signalled until ResetEvent.
        if (!manual)
            signalled = false;
        return WAIT_OBJECT_0;
    }
};

} // namespace

// The name is ignored, so each call makes a separate event.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR)
{
    auto object = std::make_shared<EventObject>();
    object->manual = manualReset != FALSE;
    object->signalled = initialState != FALSE;
    return AddHandle(object);
}

BOOL SetEvent(HANDLE event)
{
    auto object = FindHandleAs<EventObject>(event);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(object->lock);
    object->signalled = true;
    // Wakes every waiter in both modes. For an automatic event the first to get the lock clears
    // the signal and the others go back to waiting. Setting an event twice before a wait counts
    // once.
    object->cv.notify_all();
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    auto object = FindHandleAs<EventObject>(event);
    if (!object)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(object->lock);
    object->signalled = false;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Critical sections and interlocked operations
// ---------------------------------------------------------------------------
void InitializeCriticalSection(LPCRITICAL_SECTION section)
{
    if (section)
        section->impl = new std::recursive_mutex();
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    if (!section)
        return;
    delete static_cast<std::recursive_mutex*>(section->impl);
    // With impl cleared, a second delete does nothing, and entering or leaving returns without
    // locking.
    section->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION section)
{
    if (section && section->impl)
        static_cast<std::recursive_mutex*>(section->impl)->lock();
}

void LeaveCriticalSection(LPCRITICAL_SECTION section)
{
    if (section && section->impl)
        static_cast<std::recursive_mutex*>(section->impl)->unlock();
}

// Returns the new value: 4 becomes 5 and 5 is returned. InterlockedExchange returns the old value
// instead.
LONG InterlockedIncrement(LONG volatile* value)
{
    return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedDecrement(LONG volatile* value)
{
    return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// ---------------------------------------------------------------------------
// Memory helpers and message boxes
// ---------------------------------------------------------------------------
void ZeroMemory(void* destination, size_t length)
{
    if (destination && length)
        std::memset(destination, 0, length);
}

void CopyMemory(void* destination, const void* source, size_t length)
{
    if (destination && source && length)
        std::memmove(destination, source, length);
}

void FillMemory(void* destination, size_t length, BYTE fill)
{
    if (destination && length)
        std::memset(destination, fill, length);
}

// Nothing is shown and nobody is asked: the text goes to stderr and the call returns at once with
// the agreeing answer.
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "Error", text ? text : "");
    std::fflush(stderr);
    UINT buttons = type & 0xF;
    return buttons == MB_YESNO || buttons == 3 ? IDYES : IDOK;
}

// ---------------------------------------------------------------------------
// The command line of the program entry
// ---------------------------------------------------------------------------
std::string VexorBuildCommandLine(int argc, const char* const* argv)
{
    // As the Windows shell passes it: one holding a space keeps it in quotes.
    std::string commandLine;
    // Starts at 1 to leave out the program name. The arguments -map and my level give -map "my
    // level". A null argv gives an empty line.
    for (int i = 1; argv && i < argc; ++i)
    {
        if (i > 1)
            commandLine += ' ';
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.find(' ') != std::string::npos || arg.find('\t') != std::string::npos)
            commandLine += '"' + arg + '"';
        else
            commandLine += arg;
    }
    return commandLine;
}
