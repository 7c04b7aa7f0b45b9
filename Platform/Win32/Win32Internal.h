// Shared internals of the Win32 stand-in's source files: the kernel handle
// table and the hooks between windows, the surface, the script and the back
// ends. Not for the engine.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"

namespace vexor_win32
{

// A kernel object behind a HANDLE (file, search, thread, mutex, event).
struct KernelObject
{
    virtual ~KernelObject() = default;
    // WaitForSingleObject; WAIT_FAILED for objects that cannot be waited on.
    virtual DWORD Wait(DWORD milliseconds)
    {
        (void)milliseconds;
        return WAIT_FAILED;
    }
};

HANDLE AddHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> FindHandle(HANDLE handle);
bool RemoveHandle(HANDLE handle);

template <class T> std::shared_ptr<T> FindHandleAs(HANDLE handle)
{
    return std::dynamic_pointer_cast<T>(FindHandle(handle));
}

// Window-side hooks used by the surface and the script (Win32Window.cpp).
bool WindowExists(HWND hwnd);
bool GetClientOrigin(HWND hwnd, POINT* origin);
// Whether a mouse message at client pixel (x, y) goes to the window: inside
// its client area, or anywhere once it has captured the mouse.
bool MouseReachesWindow(HWND hwnd, int x, int y);
void PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
void SetKeyDown(int virtualKey, bool down);
bool IsKeyDown(int virtualKey);
void SetCursorScreenPos(int x, int y);
POINT GetCursorScreenPos();
WPARAM MouseButtonsHeld();
void WakeMessageWaiters();
// "headless" or "x11", decided once from VEXOR_WINDOW and DISPLAY.
bool UseX11();

// Script and frame limit (Win32Script.cpp).
// Runs script commands until one produces input or waits for frames; true
// when it produced anything. Main thread (called from the message calls).
bool PumpScript();
// One frame was presented to the main window.
void OnMainFramePresented();
// The next dialog answer of the script: 1 with a path, 0 cancelled, -1 none
// scripted.
int TakeScriptedAnswer(std::string* path);
// Files of a drop, made into an HDROP (Win32Shell.cpp).
HDROP MakeDrop(const std::vector<std::string>& paths, POINT point);
// The local files of a text/uri-list ("file:" URIs, percent escapes decoded;
// comments, other schemes and malformed escapes are skipped).
std::vector<std::string> ParseUriList(const std::string& text);
// The full Windows name of a name a user or a script gave (a host path or a
// Windows name); a relative one is taken from `folder` (a Windows name), or
// from the working folder when there is none (Win32Files.cpp).
std::string FullWindowsName(const std::string& name, const char* folder);
// DragAcceptFiles' record on the window (Win32Window.cpp).
void SetWindowAcceptsFiles(HWND hwnd, bool accept);
bool WindowAcceptsFiles(HWND hwnd);

} // namespace vexor_win32
