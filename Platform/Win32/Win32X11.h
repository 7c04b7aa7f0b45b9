// The X11 back end of the Win32 stand-in's windows: one top-level X window
// per stand-in window, frames shown with XPutImage, X input (and files
// dropped by the XDND protocol) turned into plain events that Win32Window.cpp
// makes messages of.
// Internal to the stand-in. Thread-safe (one lock around the connection).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexor_x11
{

struct Event
{
    enum Kind
    {
        EvNone,
        EvKey,
        EvButton,
        EvMotion,
        EvClose,
        EvExpose,
        EvFocusIn,
        EvFocusOut,
        EvDrop
    };
    Kind kind = EvNone;
    uintptr_t window = 0;           // the id CreateWindow returned
    bool down = false;              // key or button pressed
    int virtualKey = 0;             // Key: the Win32 virtual-key code (0: unmapped)
    int button = 0;                 // Button: 1 left, 2 middle, 3 right, 4/5 wheel
    int x = 0, y = 0;               // Button, Motion and Drop: client pixel
    std::vector<std::string> paths; // Drop: the files, as host paths
};

// Connects to $DISPLAY once; false when no X server can be reached.
bool Open();
bool IsOpen();
// A window whose client area is width x height at (x, y). Popups have no
// decoration. A full-screen window covers the whole X screen: frames are
// scaled to it and pointer positions scaled back to width x height.
uintptr_t CreateWindow(const char* title, int x, int y, int width, int height, bool popup, bool fullscreen);
void DestroyWindow(uintptr_t window);
void ShowWindow(uintptr_t window, bool show);
void MoveResize(uintptr_t window, int x, int y, int width, int height, bool fullscreen);
void SetTitle(uintptr_t window, const char* title);
void SetCursorHidden(bool hidden);
// Announces (or withdraws) that the window takes dropped files.
void SetAcceptDrops(uintptr_t window, bool accept);
// Shows pixels (X8R8G8B8 rows, pitch in pixels) top-left in the window and
// keeps a copy for redrawing after exposure.
void PutFrame(uintptr_t window, const uint32_t* pixels, int width, int height, int pitch);
// Shows the kept copy again (after exposure).
void Redraw(uintptr_t window);
// The X server's id of the window (for tools such as xwd); 0 when unknown.
unsigned long NativeId(uintptr_t window);
// Next pending event, without waiting; false when there is none.
bool NextEvent(Event* event);

} // namespace vexor_x11
