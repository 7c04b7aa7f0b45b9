// A real X server for the viewer's tests (Platform/Win32/tests/support/X11TestSupport.h):
// real input events through the XTest extension, the viewer's window found by
// its title and read back, files dragged onto it by their host paths. Built
// only with X11 and XTest (VX3D_HAVE_XTEST).
#pragma once

#if VX3D_HAVE_XTEST

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Win32/tests/support/X11TestSupport.h"

namespace viewertest
{

// A connection of the test's own, as the user's hands and a file manager.
class XClient
{
public:
    explicit XClient(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {}
    ~XClient()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    ::Display* Get() const { return m_display; }
    bool HasXTest() const
    {
        int event, error, major, minor;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }

    // The viewable window with this title; 0 when none appears in time.
    ::Window FindWindow(const char* title)
    {
        ::Window found = 0;
        x11test::Until([&] { return (found = x11test::FindWindow(m_display, title)) != 0; });
        return found;
    }

    // The window's pixels as 0x00RRGGBB, top row first; empty when unreadable.
    std::vector<uint32_t> Read(::Window window, int* width, int* height)
    {
        std::vector<uint32_t> pixels;
        XWindowAttributes a;
        if (!XGetWindowAttributes(m_display, window, &a))
            return pixels;
        XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(a.width),
                                  static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
        if (!image)
            return pixels;
        *width = a.width;
        *height = a.height;
        pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
            {
                const unsigned long p = XGetPixel(image, x, y);
                auto channel = [p](unsigned long mask) {
                    int shift = 0;
                    while (mask && !((mask >> shift) & 1))
                        ++shift;
                    const unsigned long max = mask >> shift;
                    return max ? static_cast<uint32_t>(((p & mask) >> shift) * 255 / max) : 0u;
                };
                pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
                    channel(image->red_mask) << 16 | channel(image->green_mask) << 8 |
                    channel(image->blue_mask);
            }
        XDestroyImage(image);
        return pixels;
    }

    // Where the window's pixel (x, y) is on the screen.
    void ToRoot(::Window window, int x, int y, int* rootX, int* rootY)
    {
        ::Window child;
        XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), x, y, rootX, rootY, &child);
    }

    // Real input, as the server's own devices would make it: the pointer
    // to a pixel of the window (which may lie outside it), buttons, keys.
    void PointerTo(::Window window, int x, int y)
    {
        int rootX = 0, rootY = 0;
        ToRoot(window, x, y, &rootX, &rootY);
        XTestFakeMotionEvent(m_display, DefaultScreen(m_display), rootX, rootY, CurrentTime);
        XSync(m_display, False);
    }
    void Button(unsigned int button, bool down)
    {
        XTestFakeButtonEvent(m_display, button, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    void Key(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(m_display, sym);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
    }

private:
    ::Display* m_display;
};

// Drags files, named by their host paths, onto the window as a file manager
// does; true when the target accepted the drop.
inline bool DragAndDrop(const std::string& display, ::Window target, int x, int y,
                        const std::vector<std::string>& paths)
{
    std::string list;
    for (const std::string& p : paths)
        list += x11test::FileUri(p) + "\r\n";
    return x11test::DragAndDrop(display, target, x, y, list).accepted;
}

} // namespace viewertest

#endif
