// Helpers shared by the Win32 stand-in tests: a scratch folder to work in,
// a recording window procedure and queue draining.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Platform/Win32/InputScript.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/tests/support/ScratchFolder.h"

namespace win32test
{

// A scratch folder that is the working folder while it lives, with writers for its files.
class ScratchFolder : public testsupport::ScratchFolder
{
public:
    ScratchFolder() : testsupport::ScratchFolder("vx3d-win32") {}

    static void WriteFile(const std::string& hostPath, const std::string& contents)
    {
        std::ofstream out(hostPath, std::ios::binary);
        out << contents;
    }
    static void MakeFolder(const std::string& hostPath)
    {
        std::error_code ignored;
        std::filesystem::create_directories(hostPath, ignored);
    }
};

// A host path in the form of a Windows name: its '/' as '\\'.
inline std::string Backslashed(std::string path)
{
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// Whether two host paths name one file (one inode on one device).
inline ::testing::AssertionResult SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    if (stat(a.c_str(), &first) != 0)
        return ::testing::AssertionFailure() << a << " does not exist";
    if (stat(b.c_str(), &second) != 0)
        return ::testing::AssertionFailure() << b << " does not exist";
    if (first.st_ino != second.st_ino || first.st_dev != second.st_dev)
        return ::testing::AssertionFailure() << a << " and " << b << " are different files";
    return ::testing::AssertionSuccess();
}

// Runs body() in a child process under a file-size limit of `bytes`, where
// the limit stays. The child's exit status is body()'s value (10 when the
// limit could not be set), 128 + the signal's number when a signal ended it,
// -1 when it could not be run.
template <class Body> int UnderFileSizeLimit(rlim_t bytes, Body body)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0)
    {
        struct rlimit limit = {bytes, bytes};
        _exit(setrlimit(RLIMIT_FSIZE, &limit) != 0 ? 10 : body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

struct Recorded
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message the recording procedure saw, in order.
inline std::vector<Recorded>& Log()
{
    static std::vector<Recorded> log;
    return log;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log().push_back({hwnd, message, wParam, lParam});
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

inline void RegisterRecordingClass()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 4;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Vexor Test Class";
    RegisterClassA(&wc); // a second registration fails harmlessly
}

inline HWND MakeWindow(const char* title = "Test", DWORD style = WS_OVERLAPPEDWINDOW, int x = 0, int y = 0,
                       int w = 320, int h = 240)
{
    RegisterRecordingClass();
    return CreateWindowExA(0, "Vexor Test Class", title, style, x, y, w, h, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// Removes and dispatches every queued message; returns them in order.
inline std::vector<MSG> Drain()
{
    std::vector<MSG> seen;
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
    {
        seen.push_back(msg);
        if (msg.message != WM_QUIT)
            DispatchMessageA(&msg);
    }
    return seen;
}

// Messages of one kind among those recorded.
inline std::vector<Recorded> Only(UINT message)
{
    std::vector<Recorded> out;
    for (const Recorded& r : Log())
        if (r.message == message)
            out.push_back(r);
    return out;
}

} // namespace win32test
