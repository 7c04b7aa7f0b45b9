// The X11 back end of the stand-in's windows (Win32X11.h). Built only with
// X11; without it every call reports that no display is open.
#include "Platform/Win32/Win32X11.h"

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"

#if VX3D_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#if VX3D_HAVE_XSHM
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#endif

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace vexor_x11
{
namespace
{

// State of one window, held in Connection::windows and touched only under Connection::lock. The
// image borrows the memory of the pixels vector, so the vector must not be resized or freed while
// the image still points at it.
struct NativeWindow
{
    ::Window window = 0;
    XImage* image = nullptr; // frame-sized, reused while the size stays
    std::vector<uint32_t> pixels;
    // Size of image, not of the window. PutFrame rebuilds the image when the size it needs differs
    // from these two.
    int width = 0;
    int height = 0;
    // Gates Draw: while this is false a frame is kept in image but not sent. ShowWindow sets it,
    // and so do the map and unmap notices read by NextEvent.
    bool mapped = false;
    bool popup = false;
    bool fullscreen = false;
    // Kept apart from the actual size so that full screen can stretch the frame over the screen
    // while ToLogical turns pointer positions back into these units.
    int logicalWidth = 0; // the client size the program asked for
    int logicalHeight = 0;
    int actualWidth = 0; // the size the X server reports
    int actualHeight = 0;
    bool acceptDrops = false;
    ::Window dragSource = 0;  // the XDND source of the drag over us, 0 when none
    int dragX = 0, dragY = 0; // where the drag is, client pixels
};

// The one connection to the X server and everything shared by the windows on it. The atoms, visual
// and GC are filled in once by Open; the rest changes under lock.
struct Connection
{
    // Not recursive: the public functions take it, while the helpers in this unnamed namespace
    // expect it to be held already. A public function that called another one while holding it
    // would deadlock.
    std::mutex lock;
    // Set by the first Open whatever the result, so a failed attempt is remembered and not
    // repeated.
    bool tried = false;
    Display* display = nullptr;
    int screen = 0;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    Atom deleteWindow = 0;
    Atom wmProtocols = 0;
    Atom motifHints = 0;
    Atom netState = 0;
    Atom netFullscreen = 0;
    // Drag and drop (XDND).
    Atom xdndAware = 0, xdndEnter = 0, xdndPosition = 0, xdndStatus = 0, xdndLeave = 0, xdndDrop = 0;
    Atom xdndFinished = 0, xdndSelection = 0, xdndActionCopy = 0, uriList = 0, dropProperty = 0;
    Cursor blank = 0;
    bool cursorHidden = false;
    // Keyed by the ids handed to the program, not by X window ids. Map nodes do not move, so a
    // reference to one entry survives the insertion of others.
    std::map<uintptr_t, NativeWindow> windows;
    // Starts at 1 because 0 is what CreateWindow returns on failure. Ids are not reused, so an id
    // kept after DestroyWindow finds nothing instead of hitting a newer window.
    uintptr_t next = 1;
    bool direct = false; // the visual is X8R8G8B8 as we store pixels
};

// A function-local static is built on first use, and its initialisation is thread-safe, so callers
// need no set-up before taking the lock.
Connection& C()
{
    static Connection c;
    return c;
}

// Xlib's default handler ends the process on a protocol error, for example when a message goes to
// a drag source whose window has just gone. Returning lets the program carry on; Xlib ignores the
// value.
int IgnoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// Maps a keysym to a virtual key, or 0 when there is no match, which makes NextEvent drop the key.
// The contiguous ranges are done by offset, so XK_c gives 'A' + 2 = 'C'; the rest go through the
// switch.
int VirtualKeyOf(KeySym sym)
{
    // Both cases land on the upper-case letter, since virtual key codes for letters do not depend
    // on Shift.
    if (sym >= XK_a && sym <= XK_z)
        return static_cast<int>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z)
        return static_cast<int>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9)
        return static_cast<int>('0' + (sym - XK_0));
    if (sym >= XK_F1 && sym <= XK_F12)
        return static_cast<int>(VK_F1 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9)
        return static_cast<int>(VK_NUMPAD0 + (sym - XK_KP_0));
    switch (sym)
    {
    case XK_Escape:
        return VK_ESCAPE;
    case XK_Tab:
        return VK_TAB;
    case XK_Pause:
        return VK_PAUSE;
    case XK_Return:
    case XK_KP_Enter:
        return VK_RETURN;
    case XK_space:
        return VK_SPACE;
    // The keypad sends its own keysyms for the navigation keys, so they are listed next to the
    // main ones and share a code.
    case XK_Prior:
    case XK_KP_Prior:
        return VK_PRIOR;
    case XK_Next:
    case XK_KP_Next:
        return VK_NEXT;
    case XK_Delete:
    case XK_KP_Delete:
        return VK_DELETE;
    case XK_KP_Add:
        return VK_ADD;
    case XK_KP_Subtract:
        return VK_SUBTRACT;
    case XK_KP_Multiply:
        return VK_MULTIPLY;
    case XK_KP_Divide:
        return VK_DIVIDE;
    case XK_Left:
    case XK_KP_Left:
        return VK_LEFT;
    case XK_Right:
    case XK_KP_Right:
        return VK_RIGHT;
    case XK_Up:
    case XK_KP_Up:
        return VK_UP;
    case XK_Down:
    case XK_KP_Down:
        return VK_DOWN;
    case XK_Home:
        return VK_HOME;
    case XK_End:
        return VK_END;
    case XK_Insert:
        return VK_INSERT;
    case XK_BackSpace:
        return VK_BACK;
    // Left and right modifiers are merged, so the program cannot tell from the event which side
    // was pressed.
    case XK_Shift_L:
    case XK_Shift_R:
        return VK_SHIFT;
    case XK_Control_L:
    case XK_Control_R:
        return VK_CONTROL;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return VK_MENU;
    case XK_plus:
        return VK_ADD;
    case XK_minus:
        return VK_SUBTRACT;
    default:
        return 0;
    }
}

// Position of the lowest set bit: 0xFF00 gives 8. A zero mask returns early because the loop would
// otherwise never meet a set bit and never end.
int ShiftOf(unsigned long mask)
{
    int shift = 0;
    if (!mask)
        return 0;
    while (!(mask & 1))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Counts the set bits, which for a contiguous colour mask is the channel's width: 0xF800 gives 5.
int BitsOf(unsigned long mask)
{
    int bits = 0;
    while (mask)
    {
        bits += static_cast<int>(mask & 1);
        mask >>= 1;
    }
    return bits;
}

// Converts one channel of 8 bits to the visual's mask.
unsigned long Channel(uint32_t value8, unsigned long mask)
{
    // Narrow channels drop low bits, wide ones are shifted up. With mask 0xF800 a value of 255
    // becomes 255 >> 3 = 31, then 31 << 11 = 0xF800. With mask 0x07E0 a value of 0x80 becomes 0x80
    // >> 2 = 32, then 32 << 5 = 0x400. A zero mask yields 0.
    int bits = BitsOf(mask);
    unsigned long v = bits >= 8 ? (static_cast<unsigned long>(value8) << (bits - 8)) : (value8 >> (8 - bits));
    return (v << ShiftOf(mask)) & mask;
}

// Sends the whole stored image to the window. The X server discards drawing to an unmapped window,
// so nothing is sent then; the image stays, and ShowWindow or Redraw can present it later.
void Draw(Connection& c, NativeWindow& w)
{
    if (!w.image || !w.mapped)
        return;
    XPutImage(c.display, w.window, c.gc, w.image, 0, 0, 0, 0, static_cast<unsigned>(w.width),
              static_cast<unsigned>(w.height));
    // Xlib buffers requests on the client side; without the flush the frame could sit there until
    // some later call pushes it out.
    XFlush(c.display);
}

// The cursor is a per-window attribute in X while the hidden flag is global, so this runs for each
// window when the flag changes and once for every new window. Undefining it falls back to the
// parent's cursor.
void ApplyCursor(Connection& c, NativeWindow& w)
{
    if (c.cursorHidden && c.blank)
        XDefineCursor(c.display, w.window, c.blank);
    else
        XUndefineCursor(c.display, w.window);
}

// Asks for full screen in the way the window manager protocol expects, which depends on whether
// the window is mapped. Place calls it only when the state changes, before it updates
// w.fullscreen.
void SendFullscreenState(Connection& c, NativeWindow& w, bool on)
{
    // Before mapping there is no managed window to send a request about, so the state is written
    // as a property, which the window manager reads when the window is mapped.
    if (!w.mapped)
    {
        if (on)
            XChangeProperty(c.display, w.window, c.netState, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&c.netFullscreen), 1);
        else
            XDeleteProperty(c.display, w.window, c.netState);
        return;
    }
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w.window;
    e.xclient.message_type = c.netState;
    e.xclient.format = 32;
    e.xclient.data.l[0] = on ? 1 : 0; // add / remove
    e.xclient.data.l[1] = static_cast<long>(c.netFullscreen);
    e.xclient.data.l[3] = 1;
    // For a mapped window the request goes to the root window with the substructure masks, since
    // that is where a window manager listens. Changing the property directly would not be taken as
    // a request.
    XSendEvent(c.display, RootWindow(c.display, c.screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// Places the window: full screen covers the X screen (also without a window
// manager to honour the state), otherwise the requested rectangle.
void Place(Connection& c, NativeWindow& w, int x, int y, int width, int height, bool fullscreen)
{
    // Stored before full screen replaces width and height below, so the program's own size stays
    // known for scaling. Sizes under 1 are raised to 1 because X rejects a zero-sized window.
    w.logicalWidth = width < 1 ? 1 : width;
    w.logicalHeight = height < 1 ? 1 : height;
    if (fullscreen != w.fullscreen)
        SendFullscreenState(c, w, fullscreen);
    w.fullscreen = fullscreen;
    if (fullscreen)
    {
        x = y = 0;
        width = DisplayWidth(c.display, c.screen);
        height = DisplayHeight(c.display, c.screen);
    }
    XMoveResizeWindow(c.display, w.window, x, y, static_cast<unsigned>(width < 1 ? 1 : width),
                      static_cast<unsigned>(height < 1 ? 1 : height));
    // Assumes the request is granted so that PutFrame and ToLogical have a size at once. If the
    // window manager picks another one, the ConfigureNotify handled in NextEvent corrects it.
    w.actualWidth = width < 1 ? 1 : width;
    w.actualHeight = height < 1 ? 1 : height;
}

// Sends one XDND message straight to the other side's window. With an empty event mask X delivers
// it to the client that created that window, whatever that client has selected.
void SendXdnd(Connection& c, ::Window to, Atom type, long l0, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = c.display;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(c.display, to, False, NoEventMask, &e);
}

// Pointer position in the program's client pixels.
void ToLogical(const NativeWindow& w, int* x, int* y)
{
    // Only full screen is scaled; in a window the frame is drawn one to one and positions pass
    // unchanged. With a logical width of 640 on a 1920 wide screen, x = 960 becomes 960 * 640 /
    // 1920 = 320. The zero checks guard the divisions.
    if (!w.fullscreen || w.actualWidth <= 0 || w.actualHeight <= 0)
        return;
    *x = static_cast<int>(static_cast<long long>(*x) * w.logicalWidth / w.actualWidth);
    *y = static_cast<int>(static_cast<long long>(*y) * w.logicalHeight / w.actualHeight);
}

} // namespace

// Connects on the first call and returns the remembered result afterwards. The other functions do
// not connect by themselves: until this has succeeded CreateWindow returns 0 and there are no
// windows for the rest to find.
bool Open()
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (c.tried)
        return c.display != nullptr;
    c.tried = true;
    // Has to come before any other Xlib call in the process, as it switches on Xlib's own locking.
    XInitThreads();
    c.display = XOpenDisplay(nullptr);
    if (!c.display)
        return false;
    XSetErrorHandler(IgnoreErrors);
    c.screen = DefaultScreen(c.display);
    c.visual = DefaultVisual(c.display, c.screen);
    c.depth = DefaultDepth(c.display, c.screen);
    c.gc = DefaultGC(c.display, c.screen);
    // Passing False creates an atom that does not exist yet, so these are valid even when no
    // window manager or drag source has used the names before.
    c.deleteWindow = XInternAtom(c.display, "WM_DELETE_WINDOW", False);
    c.wmProtocols = XInternAtom(c.display, "WM_PROTOCOLS", False);
    c.motifHints = XInternAtom(c.display, "_MOTIF_WM_HINTS", False);
    c.netState = XInternAtom(c.display, "_NET_WM_STATE", False);
    c.netFullscreen = XInternAtom(c.display, "_NET_WM_STATE_FULLSCREEN", False);
    c.xdndAware = XInternAtom(c.display, "XdndAware", False);
    c.xdndEnter = XInternAtom(c.display, "XdndEnter", False);
    c.xdndPosition = XInternAtom(c.display, "XdndPosition", False);
    c.xdndStatus = XInternAtom(c.display, "XdndStatus", False);
    c.xdndLeave = XInternAtom(c.display, "XdndLeave", False);
    c.xdndDrop = XInternAtom(c.display, "XdndDrop", False);
    c.xdndFinished = XInternAtom(c.display, "XdndFinished", False);
    c.xdndSelection = XInternAtom(c.display, "XdndSelection", False);
    c.xdndActionCopy = XInternAtom(c.display, "XdndActionCopy", False);
    c.uriList = XInternAtom(c.display, "text/uri-list", False);
    c.dropProperty = XInternAtom(c.display, "VEXOR_DROPPED_FILES", False);
    // True when a 0x00RRGGBB pixel already has the layout of the visual, which lets PutFrame skip
    // the conversion of each channel.
    c.direct = c.visual->red_mask == 0xFF0000 && c.visual->green_mask == 0xFF00 &&
               c.visual->blue_mask == 0xFF && (c.depth == 24 || c.depth == 32);
    Bool supported = False;
    // By default a held key arrives as release and press pairs. With this on, it repeats as
    // presses alone and one release comes when the key really goes up.
    XkbSetDetectableAutoRepeat(c.display, True, &supported);
    // An invisible cursor for when the program hides the pointer.
    static char empty[8] = {0};
    Pixmap bitmap = XCreateBitmapFromData(c.display, RootWindow(c.display, c.screen), empty, 8, 8);
    XColor black{};
    // The empty bitmap serves as shape and as mask; with no mask bit set no cursor pixel is drawn.
    // The cursor does not need the pixmap after this, so it is freed.
    c.blank = XCreatePixmapCursor(c.display, bitmap, bitmap, &black, &black, 0, 0);
    XFreePixmap(c.display, bitmap);
    return true;
}

// Only reports the state; unlike Open it does not try to connect.
bool IsOpen()
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.display != nullptr;
}

// Creates the window unmapped and returns its id, or 0 when no display is open or creation fails.
// Nothing appears until ShowWindow.
uintptr_t CreateWindow(const char* title, int x, int y, int width, int height, bool popup, bool fullscreen)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.display)
        return 0;
    if (width < 1)
        width = 1;
    if (height < 1)
        height = 1;
    XSetWindowAttributes attributes{};
    attributes.background_pixel = BlackPixel(c.display, c.screen);
    // StructureNotifyMask brings the map, unmap and configure notices that keep mapped and the
    // actual size current. Client messages and selection replies need no mask, which is why close
    // requests and drops are not listed.
    attributes.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask;
    ::Window window =
        XCreateWindow(c.display, RootWindow(c.display, c.screen), x, y, static_cast<unsigned>(width),
                      static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                      CWBackPixel | CWEventMask, &attributes);
    if (!window)
        return 0;
    XStoreName(c.display, window, title ? title : "");
    // Without this registration a window manager typically cuts the client off when the user
    // closes the window; with it a message arrives, which NextEvent turns into EvClose.
    XSetWMProtocols(c.display, window, &c.deleteWindow, 1);
    XSizeHints hints{};
    hints.flags = PPosition | PSize;
    hints.x = x;
    hints.y = y;
    hints.width = width;
    hints.height = height;
    XSetWMNormalHints(c.display, window, &hints);
    if (popup)
    {
        // No decoration: flags (decorations), functions, decorations = 0.
        long motif[5] = {2, 0, 0, 0, 0};
        // Format 32 property data is passed to Xlib as an array of long, even where long has 64
        // bits, so the array must not become one of a 32-bit type.
        XChangeProperty(c.display, window, c.motifHints, c.motifHints, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(motif), 5);
    }
    uintptr_t id = c.next++;
    NativeWindow& w = c.windows[id];
    w.window = window;
    w.popup = popup;
    // The entry starts out neither full screen nor mapped, so a full screen request is recorded as
    // a property here and takes effect when the window is shown.
    Place(c, w, x, y, width, height, fullscreen);
    ApplyCursor(c, w);
    XFlush(c.display);
    return id;
}

// An unknown id is ignored, so a second call with the same id does nothing. The image is released
// before the entry is erased, while the vector behind it still exists.
void DestroyWindow(uintptr_t id)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it == c.windows.end())
        return;
    if (it->second.image)
    {
        it->second.image->data = nullptr; // the pixels belong to the vector
        XDestroyImage(it->second.image);
    }
    XDestroyWindow(c.display, it->second.window);
    XFlush(c.display);
    c.windows.erase(it);
}

void ShowWindow(uintptr_t id, bool show)
{
    Connection& c = C();
    // A unique_lock, since the wait below has to release the mutex between polls.
    std::unique_lock<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it == c.windows.end())
        return;
    NativeWindow& w = it->second;
    if (!show)
    {
        XUnmapWindow(c.display, w.window);
        // Cleared at once, without waiting for the UnmapNotify, so frames put from now on are only
        // stored.
        w.mapped = false;
        XFlush(c.display);
        return;
    }
    XMapRaised(c.display, w.window);
    XFlush(c.display);
    // Wait (boundedly) for the map so the first frame is not lost.
    XEvent event;
    // At most 200 polls with 5 ms of sleep, about a second in all, after which showing goes ahead
    // without the notice. The lock is open during each sleep so that other threads can use the
    // connection.
    for (int tries = 0; tries < 200; ++tries)
    {
        if (XCheckTypedWindowEvent(c.display, w.window, MapNotify, &event))
            break;
        guard.unlock();
        Sleep(5);
        guard.lock();
    }
    auto again = c.windows.find(id);
    if (again == c.windows.end())
        return;
    again->second.mapped = true;
    // Presents a frame that was put before the window was visible; with no image yet, Draw returns
    // without doing anything.
    Draw(c, again->second);
}

void MoveResize(uintptr_t id, int x, int y, int width, int height, bool fullscreen)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it == c.windows.end())
        return;
    Place(c, it->second, x, y, width, height, fullscreen);
    XFlush(c.display);
}

void SetTitle(uintptr_t id, const char* title)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it == c.windows.end())
        return;
    XStoreName(c.display, it->second.window, title ? title : "");
    XFlush(c.display);
}

// Returns early when nothing changes, so repeated calls cost no traffic to the server. Windows
// created later pick up the flag through ApplyCursor in CreateWindow.
void SetCursorHidden(bool hidden)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.display || c.cursorHidden == hidden)
        return;
    c.cursorHidden = hidden;
    for (auto& [id, w] : c.windows)
        ApplyCursor(c, w);
    XFlush(c.display);
}

void SetAcceptDrops(uintptr_t id, bool accept)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it == c.windows.end())
        return;
    // Consulted by NextEvent when a drag enters; the property set below is what makes drag sources
    // offer one in the first place.
    it->second.acceptDrops = accept;
    if (accept)
    {
        // The XDND protocol version announced to sources. It is a long because format 32 data is
        // read as longs.
        long version = 5;
        XChangeProperty(c.display, it->second.window, c.xdndAware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&version), 1);
    }
    else
    {
        XDeleteProperty(c.display, it->second.window, c.xdndAware);
    }
    XFlush(c.display);
}

// Copies a frame of 0x00RRGGBB pixels into the window's image and draws it. The caller's buffer is
// not used after the return. The pitch counts pixels, not bytes, as it is added to a uint32_t
// pointer.
void PutFrame(uintptr_t id, const uint32_t* pixels, int width, int height, int pitch)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it == c.windows.end() || !pixels || width <= 0 || height <= 0 || pitch < width)
        return;
    NativeWindow& w = it->second;
    // Full screen: the frame is scaled (nearest pixel) to the whole window.
    int outW = w.fullscreen ? w.actualWidth : width;
    int outH = w.fullscreen ? w.actualHeight : height;
    if (outW <= 0 || outH <= 0)
        return;
    if (!w.image || w.width != outW || w.height != outH)
    {
        if (w.image)
        {
            // XDestroyImage frees the data pointer along with the image, and this memory belongs
            // to the vector. The old image must also go before assign, which may move that memory.
            w.image->data = nullptr;
            XDestroyImage(w.image);
            w.image = nullptr;
        }
        w.pixels.assign(static_cast<size_t>(outW) * static_cast<size_t>(outH), 0);
        // Wraps the vector without copying, at four bytes per pixel and outW * 4 bytes per row. If
        // it fails, image stays null and the next frame tries again.
        w.image = XCreateImage(c.display, c.visual, static_cast<unsigned>(c.depth), ZPixmap, 0,
                               reinterpret_cast<char*>(w.pixels.data()), static_cast<unsigned>(outW),
                               static_cast<unsigned>(outH), 32, outW * 4);
        if (!w.image)
            return;
        w.width = outW;
        w.height = outH;
    }
    if (outW != width || outH != height)
    {
        for (int y = 0; y < outH; ++y)
        {
            // Picks the source row by proportion: for a 480 line frame on 1080 lines, y = 540
            // reads row 540 * 480 / 1080 = 240, and the last, y = 1079, reads row 479. Rounding
            // down keeps the index inside the frame. Columns work the same way, and the wide type
            // keeps the product from overflowing.
            const uint32_t* row = pixels + static_cast<size_t>(static_cast<long long>(y) * height / outH) *
                                               static_cast<size_t>(pitch);
            for (int x = 0; x < outW; ++x)
            {
                uint32_t p = row[static_cast<long long>(x) * width / outW];
                unsigned long v = c.direct ? p
                                           : Channel((p >> 16) & 0xFF, c.visual->red_mask) |
                                                 Channel((p >> 8) & 0xFF, c.visual->green_mask) |
                                                 Channel(p & 0xFF, c.visual->blue_mask);
                XPutPixel(w.image, x, y, v);
            }
        }
    }
    else if (c.direct && w.image->bits_per_pixel == 32)
    {
        // Row by row, because the source rows are pitch pixels apart while those of the image are
        // packed at width.
        for (int y = 0; y < height; ++y)
            std::memcpy(w.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                        pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                        static_cast<size_t>(width) * 4);
    }
    else
    {
        // Any other true-colour visual: pack each pixel by the visual's masks.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint32_t p =
                    pixels[static_cast<size_t>(y) * static_cast<size_t>(pitch) + static_cast<size_t>(x)];
                unsigned long v = Channel((p >> 16) & 0xFF, c.visual->red_mask) |
                                  Channel((p >> 8) & 0xFF, c.visual->green_mask) |
                                  Channel(p & 0xFF, c.visual->blue_mask);
                // XPutPixel follows the image's own pixel size and byte order, so this path also
                // serves visuals with fewer than 32 bits per pixel, at the cost of a call per
                // pixel.
                XPutPixel(w.image, x, y, v);
            }
    }
    Draw(c, w);
}

// Sends the last frame again without new pixels, which suits an EvExpose, as NextEvent itself does
// not repaint.
void Redraw(uintptr_t id)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    if (it != c.windows.end())
        Draw(c, it->second);
}

// Gives the X window id behind an id of ours, or 0 if there is no such window.
unsigned long NativeId(uintptr_t id)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    auto it = c.windows.find(id);
    return it == c.windows.end() ? 0 : it->second.window;
}

// Fills out with the next event that concerns the program and returns true, or returns false once
// the queue is empty. It does not block. Events that only update state or belong to the drag
// protocol are handled here and skipped, so one call may consume several X events.
bool NextEvent(Event* out)
{
    Connection& c = C();
    std::lock_guard<std::mutex> guard(c.lock);
    if (!c.display || !out)
        return false;
    // In the switch below, continue goes on to the next X event and reports nothing, while break
    // leads to the copy into out.
    while (XPending(c.display) > 0)
    {
        XEvent e;
        XNextEvent(c.display, &e);
        uintptr_t id = 0;
        for (auto& [key, w] : c.windows)
            if (w.window == e.xany.window)
                id = key;
        // Events can still be queued for a window that has been destroyed; they match no entry and
        // are dropped. It also means that c.windows[id] below finds an existing entry and does not
        // create one.
        if (!id)
            continue;
        Event ev;
        ev.window = id;
        switch (e.type)
        {
        case KeyPress:
        case KeyRelease:
        {
            // Index 0 is the keysym without modifiers, so a key gives the same code on press and
            // release even if Shift changes in between.
            KeySym sym = XLookupKeysym(&e.xkey, 0);
            ev.kind = Event::EvKey;
            ev.down = e.type == KeyPress;
            ev.virtualKey = VirtualKeyOf(sym);
            if (!ev.virtualKey)
                continue;
            break;
        }
        case ButtonPress:
        case ButtonRelease:
            ev.kind = Event::EvButton;
            ev.down = e.type == ButtonPress;
            ev.button = static_cast<int>(e.xbutton.button);
            ev.x = e.xbutton.x;
            ev.y = e.xbutton.y;
            ToLogical(c.windows[id], &ev.x, &ev.y);
            break;
        case MotionNotify:
            ev.kind = Event::EvMotion;
            ev.x = e.xmotion.x;
            ev.y = e.xmotion.y;
            ToLogical(c.windows[id], &ev.x, &ev.y);
            break;
        case ConfigureNotify:
            c.windows[id].actualWidth = e.xconfigure.width;
            // Recorded even when not full screen. In full screen the next PutFrame sees the new
            // size and rebuilds its image.
            c.windows[id].actualHeight = e.xconfigure.height;
            continue;
        case ClientMessage:
        {
            NativeWindow& w = c.windows[id];
            Atom type = e.xclient.message_type;
            if (type == c.wmProtocols && static_cast<Atom>(e.xclient.data.l[0]) == c.deleteWindow)
            {
                // Only reports the request; the window stays until the program calls
                // DestroyWindow.
                ev.kind = Event::EvClose;
                break;
            }
            // XDND: a drag enters, moves, leaves or drops; files are asked
            // for as a URI list once dropped.
            ::Window source = static_cast<::Window>(e.xclient.data.l[0]);
            if (type == c.xdndEnter)
            {
                // Remembers who is dragging. When drops are not accepted this stays 0, so later
                // messages from that source fail the comparison and reach the refusal branch.
                w.dragSource = w.acceptDrops ? source : 0;
            }
            else if (type == c.xdndPosition && w.dragSource == source)
            {
                // The root position is packed in one value, x in the high 16 bits and y in the low
                // 16: 0x00640032 is x = 100, y = 50.
                int rootX = static_cast<int>((e.xclient.data.l[2] >> 16) & 0xFFFF);
                int rootY = static_cast<int>(e.xclient.data.l[2] & 0xFFFF);
                ::Window child;
                XTranslateCoordinates(c.display, RootWindow(c.display, c.screen), w.window, rootX, rootY,
                                      &w.dragX, &w.dragY, &child);
                // Kept in the window because the drop message carries no position; the EvDrop
                // built later reports the last one seen here.
                ToLogical(w, &w.dragX, &w.dragY);
                // The source waits for a status after each position message; the 1 says that a
                // drop would be accepted, and the last value names the copy action.
                SendXdnd(c, source, c.xdndStatus, static_cast<long>(w.window), 1, 0, 0,
                         static_cast<long>(c.xdndActionCopy));
            }
            else if (type == c.xdndLeave && w.dragSource == source)
            {
                w.dragSource = 0;
            }
            else if (type == c.xdndDrop && w.dragSource == source)
            {
                // Only asks for the data. The source writes it to dropProperty on our window and
                // the answer comes as a SelectionNotify, so dragSource must stay set until then.
                // The time comes from the drop message, as the protocol requires.
                XConvertSelection(c.display, c.xdndSelection, c.uriList, c.dropProperty, w.window,
                                  static_cast<Time>(e.xclient.data.l[2]));
            }
            else if (type == c.xdndDrop || type == c.xdndPosition)
            {
                // Not ours to take: refuse so the source does not wait.
                SendXdnd(c, source, type == c.xdndDrop ? c.xdndFinished : c.xdndStatus,
                         static_cast<long>(w.window), 0, 0, 0, 0);
            }
            XFlush(c.display);
            continue;
        }
        case SelectionNotify:
        {
            NativeWindow& w = c.windows[id];
            // Skips replies for another property, and any that arrive when no drag is in progress.
            if (e.xselection.property != c.dropProperty || !w.dragSource)
                continue;
            Atom actualType = 0;
            int actualFormat = 0;
            unsigned long count = 0, remaining = 0;
            unsigned char* data = nullptr;
            // At most 1 MiB of names; a longer list is cut, not overrun.
            if (XGetWindowProperty(c.display, w.window, c.dropProperty, 0, 262144, True, AnyPropertyType,
                                   &actualType, &actualFormat, &count, &remaining, &data) == Success &&
                data && actualFormat == 8)
            {
                ev.kind = Event::EvDrop;
                ev.paths = vexor_win32::ParseUriList(std::string(reinterpret_cast<char*>(data), count));
                ev.x = w.dragX;
                ev.y = w.dragY;
            }
            if (data)
                XFree(data);
            // Sent whether or not the list could be read, with 1 and the copy action on success
            // and zeros otherwise, so that the source can end the drag. It must precede the
            // clearing of dragSource, which is the address it goes to.
            SendXdnd(c, w.dragSource, c.xdndFinished, static_cast<long>(w.window),
                     ev.kind == Event::EvDrop ? 1 : 0,
                     ev.kind == Event::EvDrop ? static_cast<long>(c.xdndActionCopy) : 0, 0, 0);
            w.dragSource = 0;
            XFlush(c.display);
            if (ev.kind != Event::EvDrop)
                continue;
            break;
        }
        case Expose:
            // X splits one exposure into several rectangles and count tells how many are still to
            // come. Since Draw repaints the full frame, one event for the last of them is enough.
            if (e.xexpose.count != 0)
                continue;
            ev.kind = Event::EvExpose;
            break;
        case MapNotify:
            // Also covers changes not made through ShowWindow, such as a window manager hiding and
            // restoring the window.
            c.windows[id].mapped = true;
            continue;
        case UnmapNotify:
            c.windows[id].mapped = false;
            continue;
        case FocusIn:
        case FocusOut:
            // Only real focus changes, not the window manager's grabs.
            if (e.xfocus.mode != NotifyNormal || e.xfocus.detail == NotifyPointer)
                continue;
            ev.kind = e.type == FocusIn ? Event::EvFocusIn : Event::EvFocusOut;
            break;
        default:
            continue;
        }
        *out = ev;
        return true;
    }
    return false;
}

} // namespace vexor_x11

#else // no X11 at build time

namespace vexor_x11
{
// These versions return the values that the X11 ones give when no display is open, so callers need
// no build switch of their own.
bool Open()
{
    return false;
}
bool IsOpen()
{
    return false;
}
uintptr_t CreateWindow(const char*, int, int, int, int, bool, bool)
{
    return 0;
}
// Does nothing, just as the X11 version does for an id it does not know.
void DestroyWindow(uintptr_t) {}
void ShowWindow(uintptr_t, bool) {}
void MoveResize(uintptr_t, int, int, int, int, bool) {}
void SetTitle(uintptr_t, const char*) {}
void SetCursorHidden(bool) {}
void SetAcceptDrops(uintptr_t, bool) {}
void PutFrame(uintptr_t, const uint32_t*, int, int, int) {}
void Redraw(uintptr_t) {}
unsigned long NativeId(uintptr_t)
{
    return 0;
}
// Returns false at once, so a loop that drains events ends on its first pass; the argument is left
// untouched.
bool NextEvent(Event*)
{
    return false;
}
} // namespace vexor_x11

#endif
