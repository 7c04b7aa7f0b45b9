// Test helpers for programs shown on a real X server: an Xvfb of the
// test's own, windows found by their title as a user sees them, and real
// input events through the XTest extension.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace xtest
{
// Repeats until done() or 30 seconds have passed; returns done().
template <class Done> bool Until(Done done)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

inline std::string FindInPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        std::string candidate = folders.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// An Xvfb on a free display number, ended with the object.
class XvfbServer
{
public:
    XvfbServer()
    {
        std::string xvfb = FindInPath("Xvfb");
        int ready[2];
        if (xvfb.empty() || pipe(ready) != 0)
            return;
        m_pid = fork();
        if (m_pid == 0)
        {
            close(ready[0]);
            std::string fd = std::to_string(ready[1]);
            int null = open("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                  "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        pollfd fd{ready[0], POLLIN, 0};
        while (poll(&fd, 1, 20000) > 0)
        {
            char ch;
            if (read(ready[0], &ch, 1) != 1 || ch == '\n')
                break;
            number += ch;
        }
        close(ready[0]);
        if (number.empty())
            return;
        m_name = ":" + number;
        m_display = XOpenDisplay(m_name.c_str());
    }
    ~XvfbServer()
    {
        if (m_display)
            XCloseDisplay(m_display);
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool Running() const { return m_display != nullptr; }
    Display* Connection() const { return m_display; }
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    Display* m_display = nullptr;
};

inline std::string TitleOf(Display* display, ::Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

// A viewable window with this title, 0 when there is none.
inline ::Window FindWindow(Display* display, const std::string& title, ::Window from = 0)
{
    if (!from)
        from = DefaultRootWindow(display);
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, from, &root, &parent, &children, &count))
        return 0;
    ::Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            TitleOf(display, children[i]) == title)
            found = children[i];
        else
            found = FindWindow(display, title, children[i]);
    }
    if (children)
        XFree(children);
    return found;
}

// Whether key presses go to this window now: the server's input focus is
// the window or one inside it.
inline bool HasFocus(Display* display, ::Window window)
{
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    while (focus && focus != PointerRoot && focus != DefaultRootWindow(display))
    {
        if (focus == window)
            return true;
        ::Window root, parent = 0;
        ::Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        focus = parent;
    }
    return false;
}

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

// What a window manager sends when the user presses the close box.
inline void CloseBox(Display* display, ::Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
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
