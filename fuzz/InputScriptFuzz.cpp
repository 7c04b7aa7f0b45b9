// Fuzz target: input scripts and the URI lists other programs drop. Any text
// is read as a script and, when it loads, run against a headless main window
// for a bounded number of passes (dropped files are asked for their full
// names, as the viewer does); the same text is read as a dropped URI list.
#include "Platform/Win32/InputScript.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"
#include "Platform/Win32/WindowSurface.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void AskForEveryName(HDROP drop)
{
    const UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count && i < 64; ++i)
    {
        char name[260];
        DragQueryFileA(drop, i, name, sizeof name);
        DragQueryFileA(drop, i, nullptr, 0);
    }
    DragFinish(drop);
}

LRESULT CALLBACK FuzzProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES)
    {
        AskForEveryName(reinterpret_cast<HDROP>(wParam));
        return 0;
    }
    if (message == WM_CLOSE)
        return 0; // the window stays for the next input
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MainWindow()
{
    static HWND main = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = FuzzProc;
        wc.lpszClassName = "Input Script Fuzz";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "Input Script Fuzz", "Fuzz", WS_OVERLAPPEDWINDOW, 0, 0, 816, 639, nullptr,
                               nullptr, nullptr, nullptr);
    }();
    return main;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    setenv("VEXOR_WINDOW", "headless", 1);
    unsetenv("VEXOR_INPUT");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    HWND main = MainWindow();
    std::string error;
    if (main && VexorSetInputScript(text, &error))
    {
        uint32_t pixel = 0;
        for (int pass = 0; pass < 200 && !VexorInputScriptFinished(); ++pass)
        {
            MSG msg;
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
            VexorPresentFrame(main, &pixel, 1, 1, 1);
        }
        // What the script left held or queued goes with it.
        VexorClearInputScript(0);
        for (int vk = 1; vk < 256; ++vk)
            vexor_win32::SetKeyDown(vk, false);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    }
    AskForEveryName(vexor_win32::MakeDrop(vexor_win32::ParseUriList(text), POINT{0, 0}));
    return 0;
}
