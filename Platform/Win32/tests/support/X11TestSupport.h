// Helpers for programs tested on a real X server, shared by the tests of
// every layer and the X11 probe: an Xvfb of the test's own, waiting on what
// the server shows, windows found by their title, the close box, and a
// drag-and-drop source that speaks the XDND protocol as a file manager does.
// Xlib only; what needs XTest stays with the tests that link it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace x11test
{

using Clock = std::chrono::steady_clock;

// Asks done() until it holds or 30 seconds have passed; returns done().
template <class Done> bool Until(Done done)
{
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < deadline)
    {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// An Xvfb on a display number of its own choosing (-displayfd) with a
// connection of the test's own, ended with the object. Not Running() when
// the server could not start (no Xvfb installed, say).
class XvfbServer
{
public:
    explicit XvfbServer(int width = 1024, int height = 768)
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
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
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
    ::Display* Connection() const { return m_display; }
    // The display's name (":N"), for DISPLAY; empty when the server did not start.
    const std::string& Name() const { return m_name; }

private:
    pid_t m_pid = -1;
    std::string m_name;
    ::Display* m_display = nullptr;
};

inline std::string TitleOf(::Display* display, ::Window window)
{
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name)
        title = name;
    if (name)
        XFree(name);
    return title;
}

// A viewable window with this title at or below `from`, 0 when there is none.
inline ::Window FindWindow(::Display* display, const std::string& title, ::Window from = 0)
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
inline bool HasFocus(::Display* display, ::Window window)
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

// A 32-bit client message of this type to the window, flushed.
inline void SendClientMessage(::Display* display, ::Window target, Atom type, long l0, long l1 = 0,
                              long l2 = 0, long l3 = 0, long l4 = 0)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = display;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(display, target, False, NoEventMask, &e);
    XFlush(display);
}

// What a window manager sends when the user presses the close box.
inline void CloseBox(::Display* display, ::Window window)
{
    SendClientMessage(display, window, XInternAtom(display, "WM_PROTOCOLS", False),
                      static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False)), CurrentTime);
}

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

struct DropOutcome
{
    bool finished = false; // the target said XdndFinished
    bool accepted = false; // ... and took the drop
};

// Drags a text/uri-list onto a window of the display by the XDND protocol
// (version 5) from a connection of its own: enter, position until the target
// answers, drop, hand over the list when asked, wait up to 20 seconds for the
// target to finish. Only a window that announces XDND is offered the drop.
inline DropOutcome DragAndDrop(const std::string& display, ::Window target, int x, int y,
                               const std::string& uriList)
{
    DropOutcome outcome;
    ::Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d)
        return outcome;
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    const Atom uriType = atom("text/uri-list");
    ::Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, source, PropertyChangeMask);
    // A server time for the selection, from a property change of our own.
    XChangeProperty(d, source, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>("drag"), 4);
    XEvent changed;
    XWindowEvent(d, source, PropertyChangeMask, &changed);
    const Time now = changed.xproperty.time;
    XSetSelectionOwner(d, atom("XdndSelection"), source, now);
    auto send = [&](const char* type, long l1, long l2, long l3, long l4)
    { SendClientMessage(d, target, atom(type), static_cast<long>(source), l1, l2, l3, l4); };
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
    if (aware)
    {
        int rootX = 0, rootY = 0;
        ::Window child;
        XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
        send("XdndEnter", 5L << 24, static_cast<long>(uriType), 0, 0);
        send("XdndPosition", 0, (static_cast<long>(rootX) << 16) | rootY, static_cast<long>(now),
             static_cast<long>(atom("XdndActionCopy")));
        bool dropped = false;
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (!outcome.finished && Clock::now() < deadline)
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
                        outcome.finished = true;
                        break;
                    }
                    dropped = true;
                    send("XdndDrop", 0, static_cast<long>(now), 0, 0);
                }
                else if (e.type == ClientMessage && e.xclient.message_type == atom("XdndFinished"))
                {
                    outcome.finished = true;
                    outcome.accepted = (e.xclient.data.l[1] & 1) != 0;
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
                    if (r.target == uriType)
                    {
                        XChangeProperty(d, r.requestor, r.property, uriType, 8, PropModeReplace,
                                        reinterpret_cast<const unsigned char*>(uriList.data()),
                                        static_cast<int>(uriList.size()));
                        reply.xselection.property = r.property;
                    }
                    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
                    XFlush(d);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return outcome;
}

} // namespace x11test
