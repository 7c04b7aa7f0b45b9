// How a finished frame reaches a window of the Win32 stand-in.
//
// The Direct3D 8 stand-in calls VexorPresentFrame with its front buffer as
// 32-bit X8R8G8B8 pixels. Headless keeps the last frame of every window in
// memory (VexorGetLastFrame, for tests); x11 also shows it in the window with
// XPutImage, top-left aligned and clipped to the client area.
//
// A present to the main window counts as one frame: it advances the fixed
// clock (Platform/Win32/Clock.h), the input script's "frames N" and the
// VEXOR_FRAMES limit. The main window is the first top-level window created
// while no main window exists; when it is destroyed, the next window created
// becomes the main window. Thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Win32/Win32Types.h"

// pitchInPixels >= width. False for an unknown window or a bad size/pointer.
bool VexorPresentFrame(HWND hwnd, const uint32_t* xrgb8888, int width, int height, int pitchInPixels);

// The last frame presented to the window (tightly packed rows). False when the
// window is unknown or has never been presented to.
bool VexorGetLastFrame(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height);

// Frames presented to this window since it was created (0 when unknown).
uint64_t VexorGetPresentCount(HWND hwnd);

// Frames presented to the main window since the process started.
uint64_t VexorGetMainFrameCount();

// The current main window, or null.
HWND VexorGetMainWindow();

// The X server's id of the window on the x11 back end (0 when headless), for
// tools that inspect the real window.
unsigned long VexorGetNativeWindow(HWND hwnd);
