// A real X server for the viewer's tests: an Xvfb the test starts itself,
// real input events through the XTest extension, the viewer's window found by
// its title and read back, and a drag-and-drop source that speaks the XDND
// protocol to the window as a file manager does. Built only with X11 and
// XTest (VX3D_HAVE_XTEST).
#pragma once

#if VX3D_HAVE_XTEST

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace viewertest
{

using Clock = std::chrono::steady_clock;

inline void Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Asks done() until it holds or 30 seconds have passed; returns done().
template <class Done> bool Until(Done done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline)
    {
        if (done())
            return true;
        Pause(20);
    }
    return done();
}

// An Xvfb on a display number of its own choosing (-displayfd), ended with
// the object. Display() is empty when the server could not start.
class XvfbServer
{
public:
    XvfbServer(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(fds[1]);
        std::fflush(nullptr);
        m_pid = fork();
        if (m_pid == 0)
        {
            close(fds[0]);
            const int null = open("/dev/null", O_RDWR);
            if (null >= 0)
            {
                dup2(null, 0);
                dup2(null, 1);
                dup2(null, 2);
            }
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
                   "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        if (m_pid < 0)
        {
            close(fds[0]);
            return;
        }
        // The server writes its display number once it takes connections.
        std::string number;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline)
        {
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            char c;
            if (read(fds[0], &c, 1) != 1)
                break;
            if (c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty())
            m_display = ":" + number;
    }
    ~XvfbServer()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    const std::string& Display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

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

    // The mapped top-level window with this title; 0 when none appears in time.
    ::Window FindWindow(const char* title, int seconds)
    {
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        while (Clock::now() < deadline)
        {
            ::Window root = DefaultRootWindow(m_display), parent = 0, *children = nullptr;
            unsigned int count = 0;
            ::Window found = 0;
            if (XQueryTree(m_display, root, &root, &parent, &children, &count))
            {
                for (unsigned int i = 0; i < count && !found; ++i)
                {
                    char* name = nullptr;
                    XWindowAttributes a;
                    if (XFetchName(m_display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
                        XGetWindowAttributes(m_display, children[i], &a) && a.map_state == IsViewable)
                        found = children[i];
                    if (name)
                        XFree(name);
                }
                if (children)
                    XFree(children);
            }
            if (found)
                return found;
            Pause(50);
        }
        return 0;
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

// "file:" URI of a host path, with everything but unreserved characters
// and '/' percent-escaped, as file managers write them.
inline std::string FileUri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path)
    {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            uri += static_cast<char>(c);
        else
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

// Drags files onto a window by the XDND protocol (version 5) from a
// connection of its own: enter, position until the target answers, drop,
// hand over the URI list when asked, wait for the target to finish. True
// when the target accepted the drop.
inline bool DragAndDrop(const std::string& display, ::Window target, int x, int y,
                        const std::vector<std::string>& paths)
{
    ::Display* d = XOpenDisplay(display.c_str());
    if (!d)
        return false;
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom uriList = atom("text/uri-list");
    ::Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, source, PropertyChangeMask);
    // A server time for the selection, from a property change of our own.
    XChangeProperty(d, source, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("drag"), 4);
    XEvent changed;
    XWindowEvent(d, source, PropertyChangeMask, &changed);
    const Time now = changed.xproperty.time;
    XSetSelectionOwner(d, atom("XdndSelection"), source, now);
    std::string list;
    for (const std::string& p : paths)
        list += FileUri(p) + "\r\n";
    auto send = [&](const char* type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    };
    // Only a window that announces XDND takes drops.
    bool aware = false;
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, target, atom("XdndAware"), 0, 1, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data && count == 1)
            aware = *reinterpret_cast<long*>(data) >= 5;
        if (data)
            XFree(data);
    }
    bool accepted = false;
    if (aware)
    {
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
        send("XdndEnter", 5L << 24, static_cast<long>(uriList), 0, 0);
        send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, static_cast<long>(now),
             static_cast<long>(atom("XdndActionCopy")));
        bool dropped = false, finished = false;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!finished && Clock::now() < deadline)
        {
            while (XPending(d) > 0)
            {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == ClientMessage && e.xclient.message_type == atom("XdndStatus") && !dropped)
                {
                    if (!(e.xclient.data.l[1] & 1))
                    {
                        send("XdndLeave", 0, 0, 0, 0);
                        finished = true;
                        break;
                    }
                    dropped = true;
                    send("XdndDrop", 0, static_cast<long>(now), 0, 0);
                }
                else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished"))
                {
                    finished = true;
                    accepted = (e.xclient.data.l[1] & 1) != 0;
                }
                else if (e.type == SelectionRequest)
                {
                    const XSelectionRequestEvent& r = e.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = r.requestor;
                    reply.xselection.selection = r.selection;
                    reply.xselection.target = r.target;
                    reply.xselection.time = r.time;
                    reply.xselection.property = None;
                    if (r.target == uriList)
                    {
                        XChangeProperty(d, r.requestor, r.property, uriList, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(list.data()),
                                        static_cast<int>(list.size()));
                        reply.xselection.property = r.property;
                    }
                    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                    XFlush(d);
                }
            }
            Pause(5);
        }
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return accepted;
}

} // namespace viewertest

#endif
