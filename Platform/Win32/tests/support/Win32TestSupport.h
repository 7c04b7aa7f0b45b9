// Helpers shared by the Win32 stand-in tests: a scratch folder to work in,
// a recording window procedure and queue draining.
#pragma once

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
