// Test helpers for programs shown on a real X server: the shared Xvfb and
// window helpers (Platform/Win32/tests/support/X11TestSupport.h), and real
// input events through the XTest extension.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "Platform/Win32/tests/support/X11TestSupport.h"

namespace xtest
{
using x11test::CloseBox;
using x11test::FindWindow;
using x11test::HasFocus;
using x11test::Until;
using x11test::XvfbServer;

// Where the window's inside lies on the screen.
inline void Origin(Display* display, ::Window window, int& x, int& y)
{
    ::Window child;
    x = y = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
}

inline void Click(Display* display, int x, int y, int clicks = 1)
{
    XTestFakeMotionEvent(display, -1, x, y, 0);
    for (int i = 0; i < clicks; ++i)
    {
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
    }
    XSync(display, False);
}

inline void Key(Display* display, KeySym key, bool shift = false)
{
    KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, True, 0);
    KeyCode code = XKeysymToKeycode(display, key);
    XTestFakeKeyEvent(display, code, True, 0);
    XTestFakeKeyEvent(display, code, False, 0);
    if (shift)
        XTestFakeKeyEvent(display, shiftCode, False, 0);
    XSync(display, False);
}

// Types letters, digits, '.' and spaces as key presses (capitals with Shift).
inline void Type(Display* display, const std::string& text)
{
    for (char ch : text)
    {
        if (ch == ' ')
            Key(display, XK_space);
        else if (ch == '.')
            Key(display, XK_period);
        else if (ch >= 'A' && ch <= 'Z')
            Key(display, XK_a + (ch - 'A'), true);
        else if (ch >= 'a' && ch <= 'z')
            Key(display, XK_a + (ch - 'a'));
        else if (ch >= '0' && ch <= '9')
            Key(display, XK_0 + (ch - '0'));
    }
}

// The pixels of a rectangle of the window, as the screen shows them.
inline std::vector<unsigned long> Pixels(Display* display, ::Window window, int x, int y, int w, int h)
{
    std::vector<unsigned long> pixels;
    XImage* image = XGetImage(display, window, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h),
                              AllPlanes, ZPixmap);
    if (!image)
        return pixels;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column)
            pixels.push_back(XGetPixel(image, column, row));
    XDestroyImage(image);
    return pixels;
}
} // namespace xtest
