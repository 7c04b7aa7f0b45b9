// Windows and messages of the Win32 stand-in: window classes, windows and
// their placement, long words, focus and activation, the message queue and
// loop calls, key state, the cursor, the small GDI subset, and the window
// surface (WindowSurface.h) that frames are presented to.
//
// Sections: state | back end choice | classes | windows | placement | long
// words | focus | message queue | default procedure | keys | cursor | GDI |
// surface.
//
// One lock guards all window and queue state. Window procedures are always
// called with it released, so they may call back into any function here.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Win32/Clock.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"
#include "Platform/Win32/Win32X11.h"
#include "Platform/Win32/WindowSurface.h"

using namespace vexor_win32;

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------
namespace
{

// What RegisterClassA keeps of a class. CreateWindowExA copies the procedure and the size of the
// extra bytes into each window, while the cursor is looked up here again whenever DefWindowProcA
// handles WM_SETCURSOR. For the built-in control classes a default-made one is used, whose null
// procedure makes Call fall back to DefWindowProcA.
struct WindowClass
{
    std::string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    int windowExtra = 0;
    HINSTANCE instance = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

// One window, owned by State::windows from creation until DestroyWindow takes it out. Its fields
// are guarded by State::lock, so code that needs some of them for a window procedure or an X call
// copies them to locals before it lets go of the lock.
struct Window
{
    HWND hwnd = nullptr;
    std::string className;
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{}; // window rectangle, desktop coordinates
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    // The class's extra bytes, zeroed at creation. GetWindowLongA and SetWindowLongA reach them
    // with indexes from 0 up.
    std::vector<unsigned char> extra;
    bool visible = false;
    // Set by the first showing and not cleared by hiding, so ShowWindow sends its initial WM_SIZE
    // once in a window's life.
    bool shownOnce = false;
    bool enabled = true;
    bool acceptFiles = false;
    // Set as soon as DestroyWindow starts. A second DestroyWindow on the same handle, for example
    // from its own WM_DESTROY handler, then fails instead of recursing.
    bool destroying = false;
    uintptr_t native = 0;    // X11 window, 0 headless or for child windows
    bool fullscreen = false; // as last told to the X11 back end
    // Copy of the last presented frame, its rows packed without pitch padding: frameWidth *
    // frameHeight pixels. It is kept with and without an X window, so VexorGetLastFrame works in
    // headless runs too.
    std::vector<uint32_t> frame;
    int frameWidth = 0;
    int frameHeight = 0;
    uint64_t presents = 0;
};

// All window, queue and cursor state of the process, reached through S(). There is one message
// queue for the whole program, not one for each thread.
struct State
{
    // Not recursive. Functions that take it themselves, such as IsWindow, GetClientOrigin,
    // SetCursor or SendMessageA, must not be called while it is held; FindLocked and MakeMessage
    // expect the caller to hold it already.
    std::mutex lock;
    // Signalled when a message or a quit request is queued; GetMessageA waits on it.
    std::condition_variable wake;
    std::map<std::string, WindowClass> classes; // key: lower-case name
    // Keyed by the handle's value. The unique_ptr keeps a Window at the same address while others
    // come and go, but another thread may destroy it, so a pointer from FindLocked is good only as
    // long as the lock is held.
    std::map<uintptr_t, std::unique_ptr<Window>> windows;
    uintptr_t nextWindow = 0x10010; // never reused
    ATOM nextAtom = 0xC000;
    // The first top-level window created while there is none. Destroying it clears this, and the
    // next top-level window created takes its place.
    HWND mainWindow = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    bool appActive = false;
    // Messages from PostMessageA and TranslateMessage. TakeQueued serves these before the input
    // queue.
    std::deque<MSG> posted;
    std::deque<MSG> input;
    // A quit request is a flag and not a queued message, so it can wait behind everything in the
    // posted queue. A second PostQuitMessage before it is taken only replaces the exit code.
    bool quitPending = false;
    int quitCode = 0;
    DWORD lastMessageTime = 0;
    HCURSOR cursor = nullptr;
    // Raised and lowered by ShowCursor; the cursor is hidden while this is below zero.
    int cursorCount = 0;
    POINT cursorPos{0, 0};
    // Frames presented to whichever window was the main one at the time. The count goes on when a
    // new main window takes over.
    uint64_t mainFrames = 0;
};

// A function-local static is built on first use, in a thread-safe way, so static initialisers
// elsewhere can call in here before this file's own globals are set up.
State& S()
{
    static State state;
    return state;
}

// Key state, read lock-free from any thread.
std::atomic<bool> g_keyHeld[256];
// Set by each press and cleared by GetAsyncKeyState, so a key tapped between two queries is still
// noticed.
std::atomic<bool> g_keyPressedSinceQuery[256];
// Key state as seen by the message loop: it changes when a key message is removed from the queue,
// not when the key moves. GetKeyState reads this, GetAsyncKeyState reads g_keyHeld.
std::atomic<bool> g_keySyncHeld[256];
std::atomic<bool> g_keyToggled[256];

// The caller must hold State::lock and keep it for as long as the returned pointer is used.
// Unknown and null handles give null, since handles start at 0x10010.
Window* FindLocked(State& s, HWND hwnd)
{
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == s.windows.end() ? nullptr : it->second.get();
}

// Class names are compared without regard to case, and this makes the map key. Null gives an empty
// string. The cast to unsigned char is needed because std::tolower is undefined for negative char
// values.
std::string Lower(const char* text)
{
    std::string out = text ? text : "";
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The stand-in's fixed decoration around the client area.
void FrameOf(DWORD style, LONG* border, LONG* caption)
{
    *border = (style & (WS_THICKFRAME | WS_DLGFRAME | WS_BORDER)) ? VEXOR_FRAME_WIDTH : 0;
    *caption = (style & WS_CAPTION) == WS_CAPTION ? VEXOR_CAPTION_HEIGHT : 0;
}

// Takes the decoration off the window rectangle: border on all four sides, caption at the top
// only. It is worked out anew from the current style at each call, so a style set through
// SetWindowLongA shows up in the next result. AdjustWindowRectEx is the opposite step.
RECT ClientRectOnScreen(const Window& w)
{
    LONG border, caption;
    FrameOf(w.style, &border, &caption);
    RECT r{w.rect.left + border, w.rect.top + border + caption, w.rect.right - border,
           w.rect.bottom - border};
    // A window smaller than its own decoration gets an empty client area, not one of negative
    // size.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool IsTopLevel(const Window& w)
{
    return (w.style & WS_CHILD) == 0;
}

// A full-screen window: an undecorated top-level window that covers one of
// the emulated monitors exactly.
bool IsFullScreen(const Window& w)
{
    // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so the test compares against the
    // whole mask. A window with just one of them does not count as captioned.
    if (!IsTopLevel(w) || (w.style & WS_CAPTION) == WS_CAPTION)
        return false;
    for (int i = 0, n = VexorMachineGetAdapterCount(); i < n; ++i)
    {
        VexorAdapter a;
        if (!VexorMachineGetAdapter(i, &a))
            continue;
        // All four edges must agree. A window at (0,0)-(1920,1080) is full screen on a 1920x1080
        // monitor at the origin, but not after the emulated mode changes to 1280x720, which is why
        // VexorPresentFrame asks again with every frame.
        const RECT& m = a.monitorRect;
        if (w.rect.left == m.left && w.rect.top == m.top && w.rect.right == m.right &&
            w.rect.bottom == m.bottom)
            return true;
    }
    return false;
}

// Calls a window procedure, or DefWindowProcA when it is null, as it is for the built-in classes.
// State::lock must be released: the procedure may call any function here, and those take the lock.
LRESULT Call(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return proc ? proc(hwnd, message, wParam, lParam) : DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

// ---------------------------------------------------------------------------
// Back end choice
// ---------------------------------------------------------------------------
bool VexorDisplayWanted()
{
    // VEXOR_WINDOW wins when it is exactly "x11" or "headless". Any other value counts as unset,
    // and a non-empty DISPLAY then decides.
    const char* choice = std::getenv("VEXOR_WINDOW");
    if (choice && std::strcmp(choice, "x11") == 0)
        return true;
    if (choice && std::strcmp(choice, "headless") == 0)
        return false;
    const char* display = std::getenv("DISPLAY");
    return display && *display;
}

bool vexor_win32::UseX11()
{
    // Initialised once, at the first call, so the choice holds for the whole run even if the
    // environment changes later. When the display cannot be opened the answer stays false and the
    // open is not tried again. CreateWindowExA calls this with State::lock held, so nothing in
    // here may take that lock.
    static const bool x11 = []
    {
        if (!VexorDisplayWanted())
            return false;
        if (!vexor_x11::Open())
        {
            std::fprintf(stderr, "Vexor3D: no X display could be opened; windows run headless\n");
            return false;
        }
        return true;
    }();
    return x11;
}

// ---------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------
ATOM RegisterClassA(const WNDCLASSA* windowClass)
{
    // The extra bytes are limited to 0..4096 because CreateWindowExA turns the number into a
    // size_t for an allocation; a negative one would become huge.
    if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName ||
        windowClass->cbWndExtra < 0 || windowClass->cbWndExtra > 4096)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string key = Lower(windowClass->lpszClassName);
    if (s.classes.count(key))
    {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    WindowClass c;
    // The name is copied into a string, so the caller's WNDCLASSA and its text may go away after
    // the call.
    c.name = windowClass->lpszClassName;
    c.style = windowClass->style;
    c.proc = windowClass->lpfnWndProc;
    c.windowExtra = windowClass->cbWndExtra;
    c.instance = windowClass->hInstance;
    c.cursor = windowClass->hCursor;
    c.background = windowClass->hbrBackground;
    s.classes[key] = c;
    return s.nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    std::string key = Lower(className);
    // A class with living windows must stay, since DefWindowProcA looks it up by name for the
    // class cursor.
    for (const auto& [id, w] : s.windows)
        if (Lower(w->className.c_str()) == key)
        {
            SetLastError(1412); // ERROR_CLASS_HAS_WINDOWS
            return FALSE;
        }
    if (s.classes.erase(key) == 0)
    {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Windows
// ---------------------------------------------------------------------------
namespace
{

// Control classes a program may use without registering them; the key must already be lower case.
// A class registered under the same name is found first and wins.
bool IsBuiltInClass(const std::string& key)
{
    return key == "button" || key == "edit" || key == "listbox" || key == "static" || key == "combobox" ||
           key == "#32770";
}

void Activate(HWND hwnd);
void Deactivate(HWND hwnd);

} // namespace

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Works in two steps: under the lock the window is built, given its X window and put in the
    // map; after that WM_NCCREATE and WM_CREATE are sent with the lock released. The window is
    // therefore already known when its procedure first runs, and either message can still refuse
    // it.
    State& s = S();
    HWND hwnd = nullptr;
    WNDPROC proc = nullptr;
    CREATESTRUCTA cs{};
    {
        std::lock_guard<std::mutex> guard(s.lock);
        std::string key = Lower(className);
        auto it = s.classes.find(key);
        WindowClass c;
        if (it != s.classes.end())
        {
            c = it->second;
        }
        else if (IsBuiltInClass(key))
        {
            c.name = className;
        }
        else
        {
            SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A null parent is fine, but any other must be an existing window.
        if (parent && !FindLocked(s, parent))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        w->hwnd = reinterpret_cast<HWND>(s.nextWindow);
        s.nextWindow += 0x10;
        w->className = c.name;
        w->proc = c.proc;
        w->title = windowName ? windowName : "";
        w->style = style;
        w->exStyle = exStyle;
        w->parent = parent;
        w->instance = instance;
        w->extra.assign(static_cast<size_t>(c.windowExtra), 0);
        // A default x sets both coordinates to 0, whatever y says, and a default width likewise
        // replaces the height.
        if (x == CW_USEDEFAULT)
            x = y = 0;
        // Must come before the clamp below: CW_USEDEFAULT is a large negative int, which std::max
        // would turn into 0 instead of 640x480.
        if (width == CW_USEDEFAULT)
        {
            width = 640;
            height = 480;
        }
        width = std::max(width, 0);
        height = std::max(height, 0);
        w->rect = {x, y, x + width, y + height};
        // Copied out here because w is moved into the map at the end of this block, and the
        // messages after it still need the handle and the procedure.
        hwnd = w->hwnd;
        proc = w->proc;
        if (!s.mainWindow && IsTopLevel(*w))
            s.mainWindow = hwnd;
        // The field order is that of CREATESTRUCTA: height before width and y before x. The values
        // are the resolved ones, so the program does not see CW_USEDEFAULT. The name pointers are
        // the caller's own and valid only during the creation messages.
        cs = {param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
              windowName, className, exStyle};
        // The X window covers just the client area, since the emulated border and caption exist
        // only as numbers. Child windows get none and keep native at 0.
        if (IsTopLevel(*w) && UseX11())
        {
            RECT client = ClientRectOnScreen(*w);
            w->fullscreen = IsFullScreen(*w);
            w->native = vexor_x11::CreateWindow(w->title.c_str(), client.left, client.top,
                                                client.right - client.left, client.bottom - client.top,
                                                (style & WS_CAPTION) != WS_CAPTION, w->fullscreen);
        }
        s.windows[reinterpret_cast<uintptr_t>(hwnd)] = std::move(w);
    }
    // A zero answer refuses the window. DefWindowProcA answers TRUE here for that reason; a
    // procedure that handles this message without passing it on has to return nonzero itself.
    if (!Call(proc, hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)))
    {
        DestroyWindow(hwnd);
        // Set after DestroyWindow, because the handlers that call runs may change the last error.
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Only -1 refuses the window here; the 0 that DefWindowProcA returns means success.
    if (Call(proc, hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1)
    {
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (style & WS_VISIBLE)
    {
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (Window* w = FindLocked(s, hwnd))
                w->visible = false; // let ShowWindow do the work
        }
        ShowWindow(hwnd, SW_SHOW);
    }
    SetLastError(ERROR_SUCCESS);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    // The order is: mark the window, destroy its children, send WM_DESTROY and WM_NCDESTROY, then
    // take it out of the map. The handlers can thus still read the window's long words and
    // rectangle, and the handle becomes invalid only at the end.
    State& s = S();
    WNDPROC proc = nullptr;
    std::vector<HWND> children;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w || w->destroying)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w->destroying = true;
        proc = w->proc;
        // The children are gathered first and destroyed later, since each nested call takes the
        // lock and erases from the map being walked here.
        for (const auto& [id, other] : s.windows)
            if (other->parent == hwnd)
                children.push_back(other->hwnd);
    }
    for (HWND child : children)
        DestroyWindow(child);
    Call(proc, hwnd, WM_DESTROY, 0, 0);
    Call(proc, hwnd, WM_NCDESTROY, 0, 0);
    // Declared outside the block so that the Window is freed and its X window closed after the
    // lock is released.
    std::unique_ptr<Window> doomed;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
        if (it != s.windows.end())
        {
            doomed = std::move(it->second);
            s.windows.erase(it);
        }
        // No stale handle may stay in the shared state. These are cleared without messages, as the
        // window can no longer receive any. Messages still queued for it are dropped by
        // DispatchMessageA.
        if (s.mainWindow == hwnd)
            s.mainWindow = nullptr;
        if (s.focus == hwnd)
            s.focus = nullptr;
        if (s.capture == hwnd)
            s.capture = nullptr;
        if (s.active == hwnd)
        {
            s.active = nullptr;
            s.appActive = false;
        }
    }
    if (doomed && doomed->native)
        vexor_x11::DestroyWindow(doomed->native);
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return FindLocked(s, hwnd) ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    return w && w->visible ? TRUE : FALSE;
}

BOOL IsIconic(HWND)
{
    // ShowWindow treats the minimising commands as plain showing, so no window is ever iconic.
    return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w)
        return FALSE;
    // As in Win32, the result tells whether the window was disabled before, not whether the call
    // worked; FALSE also stands for an unknown window.
    BOOL wasDisabled = w->enabled ? FALSE : TRUE;
    w->enabled = enable != FALSE;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    return w && w->enabled ? TRUE : FALSE;
}

HWND GetParent(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    return w ? w->parent : nullptr;
}

void vexor_win32::SetWindowAcceptsFiles(HWND hwnd, bool accept)
{
    uintptr_t native = 0;
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
            return;
        w->acceptFiles = accept;
        // The flag is recorded even without an X window, since WindowAcceptsFiles reads it from
        // here. The back end is told after the lock is released.
        native = w->native;
    }
    if (native)
        vexor_x11::SetAcceptDrops(native, accept);
}

bool vexor_win32::WindowAcceptsFiles(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    return w && w->acceptFiles;
}

bool vexor_win32::WindowExists(HWND hwnd)
{
    return IsWindow(hwnd) != FALSE;
}

BOOL ShowWindow(HWND hwnd, int command)
{
    // Messages go out only for a real change: WM_SHOWWINDOW when the visibility flips, WM_SIZE at
    // the first showing, activation when a hidden window appears. Showing a visible window again
    // sends nothing. The result is the previous visibility, so FALSE is also what a successful
    // first show returns.
    State& s = S();
    bool wasVisible = false;
    bool firstShow = false;
    bool show = command != SW_HIDE;
    uintptr_t native = 0;
    WNDPROC proc = nullptr;
    LONG clientW = 0, clientH = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        wasVisible = w->visible;
        w->visible = show;
        // Must be worked out before shownOnce is set just below, or no showing would count as the
        // first.
        firstShow = show && !w->shownOnce;
        if (show)
            w->shownOnce = true;
        native = w->native;
        proc = w->proc;
        RECT c = ClientRectOnScreen(*w);
        clientW = c.right - c.left;
        clientH = c.bottom - c.top;
    }
    if (show != wasVisible)
    {
        if (native)
            vexor_x11::ShowWindow(native, show);
        Call(proc, hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
    }
    // Gives the program its client size once even if it never resizes the window. For a later
    // showing SetWindowPos has already reported any change of size.
    if (firstShow)
        Call(proc, hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(clientW, clientH));
    bool activates = show && command != SW_SHOWNA && command != SW_SHOWNOACTIVATE &&
                     command != SW_SHOWMINNOACTIVE && command != SW_MINIMIZE;
    if (activates && !wasVisible)
        Activate(hwnd);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND hwnd)
{
    // Only checks the handle. Neither this nor InvalidateRect queues a WM_PAINT.
    return IsWindow(hwnd);
}

BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL)
{
    return hwnd == nullptr || IsWindow(hwnd) ? TRUE : FALSE;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text)
{
    State& s = S();
    uintptr_t native = 0;
    std::string title;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        w->title = text ? text : "";
        native = w->native;
        // The X call below runs without the lock, so it works on this copy and not on the window's
        // own string, which another thread could change.
        title = w->title;
    }
    if (native)
        vexor_x11::SetTitle(native, title.c_str());
    return TRUE;
}

int GetWindowTextA(HWND hwnd, LPSTR text, int maxCount)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w || !text || maxCount <= 0)
        return 0;
    // Leaves room for the terminator: with maxCount 5 the title "Vexor" comes back as "Vexo" and
    // the result is 4.
    size_t n = std::min(w->title.size(), static_cast<size_t>(maxCount - 1));
    std::memcpy(text, w->title.data(), n);
    text[n] = '\0';
    return static_cast<int>(n);
}

// ---------------------------------------------------------------------------
// Placement
// ---------------------------------------------------------------------------
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD)
{
    if (!rect)
        return FALSE;
    // Grows a client rectangle to the window rectangle around it. With border b and caption c, (0,
    // 0, 640, 480) becomes (-b, -b-c, 640+b, 480+b), and ClientRectOnScreen takes a window of that
    // size back to 640x480. Both use FrameOf, so the two stay in step.
    LONG border, caption;
    FrameOf(style, &border, &caption);
    rect->left -= border;
    rect->right += border;
    rect->top -= border + caption;
    rect->bottom += border;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu)
{
    return AdjustWindowRectEx(rect, style, menu, 0);
}

BOOL SetWindowPos(HWND hwnd, HWND, int x, int y, int cx, int cy, UINT flags)
{
    // Updates the stored rectangle under the lock, then tells X and the program with it released.
    // The X window is moved before WM_SIZE goes out, so a handler that presents a frame finds it
    // at its new size.
    State& s = S();
    bool resized = false;
    bool fullscreen = false;
    uintptr_t native = 0;
    WNDPROC proc = nullptr;
    RECT client{};
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Taken before the move changes left and top. The right and bottom edges are rebuilt from
        // these further down, so a pure move keeps the size and a pure resize keeps the corner.
        LONG width = w->rect.right - w->rect.left;
        LONG height = w->rect.bottom - w->rect.top;
        if (!(flags & SWP_NOMOVE))
        {
            w->rect.left = x;
            w->rect.top = y;
        }
        if (!(flags & SWP_NOSIZE))
        {
            // Compares with the size before the call, so setting the same size again sends no
            // WM_SIZE. Negative sizes count as 0.
            resized = std::max(cx, 0) != width || std::max(cy, 0) != height;
            width = std::max(cx, 0);
            height = std::max(cy, 0);
        }
        w->rect.right = w->rect.left + width;
        w->rect.bottom = w->rect.top + height;
        native = w->native;
        proc = w->proc;
        client = ClientRectOnScreen(*w);
        if (native)
            fullscreen = w->fullscreen = IsFullScreen(*w);
    }
    if (native)
        vexor_x11::MoveResize(native, client.left, client.top, client.right - client.left,
                              client.bottom - client.top, fullscreen);
    if (resized)
        Call(proc, hwnd, WM_SIZE, SIZE_RESTORED,
             MAKELPARAM(client.right - client.left, client.bottom - client.top));
    // ShowWindow takes the lock itself and sends its own messages, so it comes after the block
    // above. SWP_NOACTIVATE turns into SW_SHOWNA to keep Activate from running.
    if (flags & SWP_SHOWWINDOW)
        ShowWindow(hwnd, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (flags & SWP_HIDEWINDOW)
        ShowWindow(hwnd, SW_HIDE);
    return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL)
{
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w || !rect)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = w->rect;
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w || !rect)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    RECT c = ClientRectOnScreen(*w);
    *rect = {0, 0, c.right - c.left, c.bottom - c.top};
    return TRUE;
}

bool vexor_win32::GetClientOrigin(HWND hwnd, POINT* origin)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w || !origin)
        return false;
    RECT c = ClientRectOnScreen(*w);
    *origin = {c.left, c.top};
    return true;
}

bool vexor_win32::MouseReachesWindow(HWND hwnd, int x, int y)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w)
        return false;
    // The capturing window gets mouse messages at any position, including negative client
    // coordinates while dragging out to the left or top.
    if (s.capture == hwnd)
        return true;
    RECT c = ClientRectOnScreen(*w);
    // Right and bottom are exclusive: a client area 640 wide takes x from 0 to 639.
    return x >= 0 && y >= 0 && x < c.right - c.left && y < c.bottom - c.top;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT point)
{
    POINT origin;
    if (!point || !GetClientOrigin(hwnd, &origin))
        return FALSE;
    point->x += origin.x;
    point->y += origin.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point)
{
    POINT origin;
    if (!point || !GetClientOrigin(hwnd, &origin))
        return FALSE;
    point->x -= origin.x;
    point->y -= origin.y;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Long words
// ---------------------------------------------------------------------------
LONG_PTR GetWindowLongA(HWND hwnd, int index)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The GWL_ indexes are negative and are handled first; indexes from 0 up address the extra
    // bytes below.
    switch (index)
    {
    case GWL_USERDATA:
        return w->userData;
    case GWL_STYLE:
        // The step through LONG keeps the sign: a style with the top bit set, such as WS_POPUP,
        // comes back negative, as a 32-bit LONG would.
        return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWL_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWL_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWL_ID:
        return 0;
    default:
        break;
    }
    // The whole LONG must fit. With 8 extra bytes and a 4-byte LONG, index 4 is the last good one
    // (4 + 4 = 8) and 5 is refused. The index < 0 test comes first, as a negative one would turn
    // into a huge size_t.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size())
    {
        SetLastError(1413); // ERROR_INVALID_INDEX
        return 0;
    }
    LONG value;
    // memcpy, because the index need not be aligned for a LONG.
    std::memcpy(&value, w->extra.data() + index, sizeof value);
    return value;
}

LONG_PTR SetWindowLongA(HWND hwnd, int index, LONG_PTR value)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    if (!w)
    {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // A previous value of 0 is told from failure by the cleared error.
    SetLastError(ERROR_SUCCESS);
    LONG_PTR previous = 0;
    switch (index)
    {
    case GWL_USERDATA:
        previous = w->userData;
        w->userData = value;
        return previous;
    case GWL_STYLE:
        previous = static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        // Changes only the stored style. The rectangle and the X window stay as they are until
        // SetWindowPos or, for a change to or from full screen, the next presented frame.
        w->style = static_cast<DWORD>(value);
        return previous;
    case GWL_EXSTYLE:
        previous = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        return previous;
    case GWL_WNDPROC:
        previous = reinterpret_cast<LONG_PTR>(w->proc);
        // Takes effect with the next message, since dispatching reads the procedure afresh each
        // time. The old one is returned so that a subclass can pass messages on through
        // CallWindowProcA.
        w->proc = reinterpret_cast<WNDPROC>(value);
        return previous;
    default:
        break;
    }
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG) > w->extra.size())
    {
        SetLastError(1413); // ERROR_INVALID_INDEX
        return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    // Extra bytes hold a LONG, so on a 64-bit build the upper half of the value is dropped; a
    // pointer belongs in GWL_USERDATA, which keeps all of it.
    LONG now = static_cast<LONG>(value);
    std::memcpy(w->extra.data() + index, &now, sizeof now);
    return old;
}

// ---------------------------------------------------------------------------
// Focus and activation
// ---------------------------------------------------------------------------
HWND SetFocus(HWND hwnd)
{
    // Records the new focus first and then sends WM_KILLFOCUS to the old window and WM_SETFOCUS to
    // the new one, so GetFocus already gives the new window inside both handlers. A null hwnd
    // takes the focus away from the old window and gives it to none.
    State& s = S();
    HWND previous = nullptr;
    WNDPROC oldProc = nullptr, newProc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (hwnd && !FindLocked(s, hwnd))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        previous = s.focus;
        if (previous == hwnd)
            return previous;
        s.focus = hwnd;
        if (Window* old = FindLocked(s, previous))
            oldProc = old->proc;
        if (Window* now = FindLocked(s, hwnd))
            newProc = now->proc;
    }
    // Checked again because the lock was released in between and the old window may have been
    // destroyed.
    if (previous && IsWindow(previous))
        Call(oldProc, previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd)
        Call(newProc, hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
    return previous;
}

HWND GetFocus()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.focus;
}

namespace
{

// Makes hwnd the active window: WM_ACTIVATEAPP when the program was not
// active, WM_ACTIVATE, then the focus.
void Activate(HWND hwnd)
{
    State& s = S();
    HWND previous = nullptr;
    bool appWasActive = false;
    WNDPROC proc = nullptr, oldProc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
            return;
        previous = s.active;
        // Repeated requests for the active window, such as an X focus event after ShowWindow has
        // activated it, send nothing.
        if (previous == hwnd)
            return;
        appWasActive = s.appActive;
        // Stored before any message goes out, so a handler that activates the same window again
        // stops at the check above.
        s.active = hwnd;
        s.appActive = true;
        proc = w->proc;
        if (Window* old = FindLocked(s, previous))
            oldProc = old->proc;
    }
    if (previous)
        Call(oldProc, previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    if (!appWasActive)
        Call(proc, hwnd, WM_ACTIVATEAPP, TRUE, 0);
    Call(proc, hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
    SetFocus(hwnd);
}

// The program loses the activation (its X window lost the focus).
void Deactivate(HWND hwnd)
{
    State& s = S();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        // Ignores a focus loss reported for a window that is not the active one, which keeps a
        // late X event from switching off the window that has taken over.
        if (!w || s.active != hwnd)
            return;
        s.active = nullptr;
        s.appActive = false;
        proc = w->proc;
    }
    Call(proc, hwnd, WM_ACTIVATE, WA_INACTIVE, 0);
    Call(proc, hwnd, WM_ACTIVATEAPP, FALSE, 0);
}

} // namespace

BOOL SetForegroundWindow(HWND hwnd)
{
    if (!IsWindow(hwnd))
        return FALSE;
    Activate(hwnd);
    return TRUE;
}

HWND GetForegroundWindow()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.active;
}

HWND GetActiveWindow()
{
    return GetForegroundWindow();
}

HWND SetActiveWindow(HWND hwnd)
{
    // Read before Activate replaces it, since the previous window is the result.
    HWND previous = GetForegroundWindow();
    if (!IsWindow(hwnd))
        return nullptr;
    Activate(hwnd);
    return previous;
}

HWND SetCapture(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    HWND previous = s.capture;
    s.capture = hwnd;
    return previous;
}

BOOL ReleaseCapture()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.capture = nullptr;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Message queue
// ---------------------------------------------------------------------------
namespace
{

// The caller must hold State::lock: the cursor position is read here without taking it. Time and
// position are those of queuing, not of the later removal.
MSG MakeMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{};
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = timeGetTime();
    m.pt = S().cursorPos;
    return m;
}

bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // A null hwnd accepts messages for any window. When a window is named, thread messages, whose
    // hwnd is null, do not match.
    if (hwnd && m.hwnd != hwnd)
        return false;
    // Both limits 0 mean no filter, as in Win32; otherwise both ends of the range are included.
    if (filterMin == 0 && filterMax == 0)
        return true;
    return m.message >= filterMin && m.message <= filterMax;
}

bool IsKeyMessage(UINT message)
{
    return message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
}

bool IsMouseMessage(UINT message)
{
    return message >= WM_MOUSEFIRST && message <= WM_MOUSELAST;
}

// Turns pending X events into input messages.
void PumpX11()
{
    if (!UseX11())
        return;
    vexor_x11::Event e;
    // Drains every waiting X event. The lock is held only to find the window, because the handlers
    // below take it again and Activate and Deactivate call window procedures.
    while (vexor_x11::NextEvent(&e))
    {
        State& s = S();
        HWND hwnd = nullptr;
        RECT client{};
        {
            std::lock_guard<std::mutex> guard(s.lock);
            for (const auto& [id, w] : s.windows)
                if (w->native == e.window)
                {
                    hwnd = w->hwnd;
                    client = ClientRectOnScreen(*w);
                }
        }
        // The window may have been destroyed while its events were still on the way.
        if (!hwnd)
            continue;
        switch (e.kind)
        {
        case vexor_x11::Event::EvKey:
        {
            int vk = e.virtualKey;
            if (vk <= 0 || vk > 255)
                break;
            // Both are read before SetKeyDown changes the state; afterwards a first press could
            // not be told from a repeat.
            bool wasDown = IsKeyDown(vk);
            bool alt = IsKeyDown(VK_MENU) && vk != VK_MENU;
            SetKeyDown(vk, e.down);
            // Built like the Win32 key lParam, with a repeat count of 1 in the low word, but the
            // virtual key stands where the scan code would be. A plain first press of 'A' (0x41)
            // gives 0x00410001.
            LPARAM lParam = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16);
            if (alt)
                lParam |= VEXOR_KEY_ALT_BIT;
            if (e.down && wasDown)
                lParam |= VEXOR_KEY_PREVIOUS_BIT;
            if (!e.down)
                lParam |= VEXOR_KEY_PREVIOUS_BIT | VEXOR_KEY_RELEASED_BIT;
            // Alt combinations and F10 are system keys, as on Windows.
            bool system = alt || vk == VK_F10 || vk == VK_MENU;
            UINT message = e.down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
            PostInputMessage(hwnd, message, static_cast<WPARAM>(vk), lParam);
            break;
        }
        case vexor_x11::Event::EvMotion:
            // While a button is held X reports the pointer outside the window
            // too; Windows sends those moves only to a window that captured
            // the mouse.
            SetCursorScreenPos(client.left + e.x, client.top + e.y);
            if (MouseReachesWindow(hwnd, e.x, e.y))
                PostInputMessage(hwnd, WM_MOUSEMOVE, MouseButtonsHeld(), MAKELPARAM(e.x, e.y));
            break;
        case vexor_x11::Event::EvButton:
        {
            SetCursorScreenPos(client.left + e.x, client.top + e.y);
            // X numbers the buttons 1 left, 2 middle, 3 right. Others, such as the wheel's, only
            // update the cursor position.
            int vk = e.button == 1 ? VK_LBUTTON : e.button == 3 ? VK_RBUTTON : e.button == 2 ? VK_MBUTTON : 0;
            if (!vk)
                break;
            // Comes before MouseButtonsHeld below, so that a left press carries MK_LBUTTON and its
            // release no longer does.
            SetKeyDown(vk, e.down);
            UINT message = vk == VK_LBUTTON   ? (e.down ? WM_LBUTTONDOWN : WM_LBUTTONUP)
                           : vk == VK_RBUTTON ? (e.down ? WM_RBUTTONDOWN : WM_RBUTTONUP)
                                              : (e.down ? WM_MBUTTONDOWN : WM_MBUTTONUP);
            PostInputMessage(hwnd, message, MouseButtonsHeld(), MAKELPARAM(e.x, e.y));
            break;
        }
        case vexor_x11::Event::EvClose:
            PostInputMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case vexor_x11::Event::EvDrop:
            // The HDROP is made only when it will be delivered, since its entry stays alive until
            // the receiver calls DragFinish.
            if (WindowAcceptsFiles(hwnd) && !e.paths.empty())
                PostInputMessage(hwnd, WM_DROPFILES,
                                 reinterpret_cast<WPARAM>(MakeDrop(e.paths, POINT{e.x, e.y})), 0);
            break;
        case vexor_x11::Event::EvExpose:
            vexor_x11::Redraw(e.window);
            break;
        case vexor_x11::Event::EvFocusIn:
            // Runs at once and not through the queue, so the window procedure is entered from
            // inside PeekMessageA.
            Activate(hwnd);
            break;
        case vexor_x11::Event::EvFocusOut:
            // Keys released while away would otherwise stay held.
            for (int vk = 1; vk < 256; ++vk)
                g_keyHeld[vk] = false;
            Deactivate(hwnd);
            break;
        default:
            break;
        }
    }
}

// Takes the next message that matches; posted messages, then WM_QUIT, then
// input. False when none is queued.
bool TakeQueued(MSG* out, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    // With remove false the message is left in place, and the next call finds the same one.
    // Erasing inside the loops is fine because the function returns right after it.
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    for (auto it = s.posted.begin(); it != s.posted.end(); ++it)
        if (Matches(*it, hwnd, filterMin, filterMax))
        {
            *out = *it;
            if (remove)
                s.posted.erase(it);
            return true;
        }
    // The quit request obeys the message range but not the window filter: a loop that asks for one
    // window still gets it, while one that asks only for mouse messages does not.
    if (s.quitPending && Matches(MakeMessage(nullptr, WM_QUIT, 0, 0), nullptr, filterMin, filterMax))
    {
        *out = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0);
        if (remove)
            s.quitPending = false;
        return true;
    }
    for (auto it = s.input.begin(); it != s.input.end(); ++it)
        if (Matches(*it, hwnd, filterMin, filterMax))
        {
            *out = *it;
            if (remove)
                s.input.erase(it);
            return true;
        }
    return false;
}

// Follows up a message that leaves the queue. PeekMessageA skips it when it only looks, so that
// peeking several times at one key press does not flip the toggle again. State::lock must be free,
// as SendMessageA takes it.
void OnRemoved(const MSG& m)
{
    S().lastMessageTime = m.time;
    if (IsKeyMessage(m.message) && m.wParam < 256)
    {
        bool down = m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN;
        int vk = static_cast<int>(m.wParam);
        // Only a change from up to down flips the toggle. Down, repeated down, up leaves it on
        // after one flip; the next press turns it off again.
        if (down && !g_keySyncHeld[vk])
            g_keyToggled[vk] = !g_keyToggled[vk];
        g_keySyncHeld[vk] = down;
    }
    // The cursor shape is asked for before each mouse message, as on Windows.
    if (IsMouseMessage(m.message) && m.hwnd)
        SendMessageA(m.hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(m.hwnd), MAKELPARAM(HTCLIENT, m.message));
}

} // namespace

void vexor_win32::PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The window is not checked here. If it is gone by the time the message is taken,
        // DispatchMessageA drops it.
        s.input.push_back(MakeMessage(hwnd, message, wParam, lParam));
    }
    s.wake.notify_all();
}

void vexor_win32::WakeMessageWaiters()
{
    S().wake.notify_all();
}

BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMessage)
{
    if (!msg)
        return FALSE;
    bool remove = (removeMessage & PM_REMOVE) != 0;
    // X events are turned into messages first, so that input which has just arrived can be
    // returned by this very call.
    PumpX11();
    if (!TakeQueued(msg, hwnd, filterMin, filterMax, remove))
    {
        // Nothing waiting: the script may have its next input ready.
        if (!PumpScript() || !TakeQueued(msg, hwnd, filterMin, filterMax, remove))
            return FALSE;
    }
    if (remove)
        OnRemoved(*msg);
    return TRUE;
}

BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    // As in Win32 the result has three values: -1 on error, 0 for WM_QUIT and nonzero otherwise.
    if (!msg)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    for (;;)
    {
        if (PeekMessageA(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message != WM_QUIT;
        // Wait for another thread's post, or poll the X server again soon.
        State& s = S();
        std::unique_lock<std::mutex> lock(s.lock);
        // The 10 ms limit matters because X events and script input do not signal the condition by
        // themselves; both are looked for only in PeekMessageA, which the loop then calls again.
        s.wake.wait_for(lock, std::chrono::milliseconds(10),
                        [&] { return !s.posted.empty() || !s.input.empty() || s.quitPending; });
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    // Character messages come from key presses alone; releases give FALSE.
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    int vk = static_cast<int>(msg->wParam);
    int ch = 0;
    bool shift = IsKeyDown(VK_SHIFT);
    // Virtual keys of letters and digits equal their upper-case ASCII codes. 'A' (0x41) becomes
    // 'a' (0x61) without Shift and stays 0x41 with it; digits are the same either way.
    if (vk >= 'A' && vk <= 'Z')
        ch = shift ? vk : vk - 'A' + 'a';
    else if ((vk >= '0' && vk <= '9') || vk == VK_SPACE || vk == VK_RETURN || vk == VK_ESCAPE ||
             vk == VK_TAB || vk == VK_BACK)
        ch = vk;
    if (ch)
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        // Goes to the posted queue, which TakeQueued serves before input, so the character arrives
        // ahead of the next key message. The original lParam goes along.
        s.posted.push_back(MakeMessage(msg->hwnd, msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR,
                                       static_cast<WPARAM>(ch), msg->lParam));
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    // Messages without a window, such as those from PostThreadMessageA, go to no procedure; the
    // program's loop must handle them itself.
    if (!msg || !msg->hwnd)
        return 0;
    State& s = S();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, msg->hwnd);
        if (!w)
            return 0; // the window is gone; the message is dropped
        proc = w->proc;
    }
    return Call(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

void PostQuitMessage(int exitCode)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.quitPending = true;
        s.quitCode = exitCode;
    }
    s.wake.notify_all();
}

BOOL PostMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    State& s = S();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (hwnd && !FindLocked(s, hwnd))
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        s.posted.push_back(MakeMessage(hwnd, message, wParam, lParam));
    }
    s.wake.notify_all();
    return TRUE;
}

BOOL PostThreadMessageA(DWORD, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The thread id is ignored because all threads share one queue.
    return PostMessageA(nullptr, message, wParam, lParam);
}

LRESULT SendMessageA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Calls the procedure directly on the calling thread and returns its answer; the queue is not
    // touched.
    State& s = S();
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
        {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        proc = w->proc;
    }
    return Call(proc, hwnd, message, wParam, lParam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return Call(proc, hwnd, message, wParam, lParam);
}

DWORD GetMessageTime()
{
    return S().lastMessageTime;
}

// ---------------------------------------------------------------------------
// Default procedure
// ---------------------------------------------------------------------------
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Answers for windows that leave a message alone. Creation depends on WM_NCCREATE giving TRUE
    // here, and the close button on WM_CLOSE destroying the window.
    switch (message)
    {
    case WM_NCCREATE:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
    {
        HCURSOR classCursor = nullptr;
        {
            State& s = S();
            std::lock_guard<std::mutex> guard(s.lock);
            Window* w = FindLocked(s, hwnd);
            if (w)
            {
                auto it = s.classes.find(Lower(w->className.c_str()));
                if (it != s.classes.end())
                    classCursor = it->second.cursor;
            }
        }
        if (classCursor && LOWORD(lParam) == HTCLIENT)
        {
            // Called after the block above has released the lock, as SetCursor takes it too.
            SetCursor(classCursor);
            return TRUE;
        }
        return FALSE;
    }
    // The close request is sent to the window's own procedure, so a program that asks before
    // closing also does so for Alt+F4.
    case WM_SYSKEYDOWN:
        // Alt+F4 closes the window.
        if (wParam == VK_F4 && (static_cast<DWORD>(lParam) & VEXOR_KEY_ALT_BIT))
            SendMessageA(hwnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_MOUSEACTIVATE:
        return 1; // MA_ACTIVATE
    case WM_NCHITTEST:
        return HTCLIENT;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------
void vexor_win32::SetKeyDown(int virtualKey, bool down)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return;
    // A release leaves this flag alone, so a press and release between two queries still counts as
    // pressed.
    if (down)
        g_keyPressedSinceQuery[virtualKey] = true;
    g_keyHeld[virtualKey] = down;
    // The generic modifiers follow their left/right forms.
    if (virtualKey == VK_LSHIFT || virtualKey == VK_RSHIFT)
        SetKeyDown(VK_SHIFT, down);
    if (virtualKey == VK_LCONTROL || virtualKey == VK_RCONTROL)
        SetKeyDown(VK_CONTROL, down);
    if (virtualKey == VK_LMENU || virtualKey == VK_RMENU)
        SetKeyDown(VK_MENU, down);
}

bool vexor_win32::IsKeyDown(int virtualKey)
{
    return virtualKey > 0 && virtualKey < 256 && g_keyHeld[virtualKey].load();
}

WPARAM vexor_win32::MouseButtonsHeld()
{
    WPARAM buttons = 0;
    if (IsKeyDown(VK_LBUTTON))
        buttons |= MK_LBUTTON;
    if (IsKeyDown(VK_RBUTTON))
        buttons |= MK_RBUTTON;
    if (IsKeyDown(VK_MBUTTON))
        buttons |= MK_MBUTTON;
    if (IsKeyDown(VK_SHIFT))
        buttons |= MK_SHIFT;
    if (IsKeyDown(VK_CONTROL))
        buttons |= MK_CONTROL;
    return buttons;
}

SHORT GetAsyncKeyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    bool held = g_keyHeld[virtualKey].load();
    // Reads and clears in one atomic step, so a press is reported to one caller only. A key held
    // through two queries gives 0x8001 and then 0x8000; one tapped before the first gives 0x0001
    // and then 0.
    bool pressed = g_keyPressedSinceQuery[virtualKey].exchange(false);
    return static_cast<SHORT>((held ? 0x8000 : 0) | (pressed ? 0x0001 : 0));
}

SHORT GetKeyState(int virtualKey)
{
    if (virtualKey <= 0 || virtualKey > 255)
        return 0;
    return static_cast<SHORT>((g_keySyncHeld[virtualKey] ? 0x8000 : 0) | (g_keyToggled[virtualKey] ? 1 : 0));
}

int VexorVirtualKeyFromName(const char* name)
{
    // Returns 0 for names it does not know, a code that SetKeyDown ignores. Single letters and
    // digits are tried first, then F1 to F24, then the table; case does not matter.
    if (!name || !*name)
        return 0;
    if (name[1] == '\0')
    {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            return c;
    }
    if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9')
    {
        char* end = nullptr;
        long n = std::strtol(name + 1, &end, 10);
        // The whole rest of the name must be a number: "F5" gives VK_F1 + 4, while "F5x" and "F25"
        // fall through to the table and end as 0.
        if (*end == '\0' && n >= 1 && n <= 24)
            return VK_F1 + static_cast<int>(n) - 1;
    }
    static const struct
    {
        const char* name;
        int code;
    } table[] = {
        {"ESCAPE", VK_ESCAPE},
        {"TAB", VK_TAB},
        {"PAUSE", VK_PAUSE},
        {"RETURN", VK_RETURN},
        {"SPACE", VK_SPACE},
        {"PRIOR", VK_PRIOR},
        {"NEXT", VK_NEXT},
        {"DELETE", VK_DELETE},
        {"ADD", VK_ADD},
        {"SUBTRACT", VK_SUBTRACT},
        {"LEFT", VK_LEFT},
        {"RIGHT", VK_RIGHT},
        {"UP", VK_UP},
        {"DOWN", VK_DOWN},
        {"BACK", VK_BACK},
        {"SHIFT", VK_SHIFT},
        {"CONTROL", VK_CONTROL},
        {"MENU", VK_MENU},
        {"HOME", VK_HOME},
        {"END", VK_END},
        {"INSERT", VK_INSERT},
        {"MULTIPLY", VK_MULTIPLY},
        {"DIVIDE", VK_DIVIDE},
        {"DECIMAL", VK_DECIMAL},
        {"NUMPAD0", VK_NUMPAD0},
        {"NUMPAD1", VK_NUMPAD1},
        {"NUMPAD2", VK_NUMPAD2},
        {"NUMPAD3", VK_NUMPAD3},
        {"NUMPAD4", VK_NUMPAD4},
        {"NUMPAD5", VK_NUMPAD5},
        {"NUMPAD6", VK_NUMPAD6},
        {"NUMPAD7", VK_NUMPAD7},
        {"NUMPAD8", VK_NUMPAD8},
        {"NUMPAD9", VK_NUMPAD9},
        {"SNAPSHOT", VK_SNAPSHOT},
        {"CAPITAL", VK_CAPITAL},
    };
    for (const auto& entry : table)
        if (_stricmp(entry.name, name) == 0)
            return entry.code;
    return 0;
}

// ---------------------------------------------------------------------------
// Cursor
// ---------------------------------------------------------------------------
namespace
{

void ApplyCursorVisibility()
{
    if (!UseX11())
        return;
    bool hidden;
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        // Two separate reasons to hide: no cursor shape set, or more hiding than showing calls.
        // With a shape set and the count at 0, one ShowCursor(FALSE) makes it -1 and hides the
        // cursor, and a second needs two TRUE calls to undo.
        hidden = s.cursor == nullptr || s.cursorCount < 0;
    }
    vexor_x11::SetCursorHidden(hidden);
}

// Stand-in resource handles: distinct, never dereferenced.
HCURSOR FakeCursor(uintptr_t id)
{
    return reinterpret_cast<HCURSOR>(0x43550000 + (id & 0xFFFF));
}

} // namespace

HCURSOR LoadCursorA(HINSTANCE, LPCSTR cursorName)
{
    // Values below 0x10000 are integer resource ids, not pointers, and give a handle of their own:
    // IDC_ARROW (0x7F00) becomes 0x43557F00. Real strings are not read and all share id 1.
    return FakeCursor(
        reinterpret_cast<uintptr_t>(cursorName) < 0x10000 ? reinterpret_cast<uintptr_t>(cursorName) : 1);
}

HICON LoadIconA(HINSTANCE, LPCSTR iconName)
{
    uintptr_t id =
        reinterpret_cast<uintptr_t>(iconName) < 0x10000 ? reinterpret_cast<uintptr_t>(iconName) : 1;
    return reinterpret_cast<HICON>(0x49430000 + (id & 0xFFFF));
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous;
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        previous = s.cursor;
        s.cursor = cursor;
    }
    // The X call is skipped when nothing changes. This matters because WM_SETCURSOR comes with
    // each mouse message and usually sets the same shape.
    if (previous != cursor)
        ApplyCursorVisibility();
    return previous;
}

HCURSOR GetCursor()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.cursor;
}

int ShowCursor(BOOL show)
{
    int count;
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        s.cursorCount += show ? 1 : -1;
        count = s.cursorCount;
    }
    ApplyCursorVisibility();
    return count;
}

BOOL GetCursorPos(LPPOINT point)
{
    if (!point)
        return FALSE;
    *point = GetCursorScreenPos();
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    // Only records the position for GetCursorPos and later messages; no WM_MOUSEMOVE is queued.
    SetCursorScreenPos(x, y);
    return TRUE;
}

BOOL ClipCursor(const RECT*)
{
    return TRUE;
}

void vexor_win32::SetCursorScreenPos(int x, int y)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.cursorPos = {x, y};
}

POINT vexor_win32::GetCursorScreenPos()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.cursorPos;
}

// ---------------------------------------------------------------------------
// GDI: stock objects and device contexts exist as handles only; drawing is
// the Direct3D stand-in's job.
// ---------------------------------------------------------------------------
HGDIOBJ GetStockObject(int object)
{
    if (object < 0 || object > DEFAULT_GUI_FONT)
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x47440000 + object));
}

BOOL DeleteObject(HGDIOBJ object)
{
    return object ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd)
{
    if (hwnd && !IsWindow(hwnd))
        return nullptr;
    // Each window gets its own non-null value, and so does a null hwnd, which stands for the
    // screen. Nothing is allocated, so ReleaseDC has nothing to free.
    return reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(hwnd) + 0x44430000);
}

int ReleaseDC(HWND, HDC dc)
{
    return dc ? 1 : 0;
}

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint)
{
    if (!paint || !IsWindow(hwnd))
        return nullptr;
    std::memset(paint, 0, sizeof *paint);
    paint->hdc = GetDC(hwnd);
    // The whole client area is reported as needing paint, since no invalid region is tracked.
    GetClientRect(hwnd, &paint->rcPaint);
    return paint->hdc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT*)
{
    return TRUE;
}

BOOL DrawIcon(HDC dc, int, int, HICON icon)
{
    return dc && icon ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Surface
// ---------------------------------------------------------------------------
bool VexorPresentFrame(HWND hwnd, const uint32_t* xrgb8888, int width, int height, int pitchInPixels)
{
    // Limits each side to 16384, which bounds the copy at 1 GiB. The pitch counts pixels, not
    // bytes, and may be larger than the width.
    if (!xrgb8888 || width <= 0 || height <= 0 || width > 16384 || height > 16384 || pitchInPixels < width)
        return false;
    // Stores the frame and the counters under the lock, then calls the X back end, the clock and
    // the script with it released. The caller's pixels are read again by PutFrame, so they must
    // stay valid for the whole call.
    State& s = S();
    bool isMain = false;
    uintptr_t native = 0;
    bool placeAgain = false;
    bool nowFullscreen = false;
    RECT client{};
    {
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
            return false;
        // A display-mode change may have made the window cover its monitor
        // (or no longer): the X window follows.
        if (w->native)
        {
            bool fullscreen = IsFullScreen(*w);
            if (fullscreen != w->fullscreen)
            {
                w->fullscreen = nowFullscreen = fullscreen;
                placeAgain = true;
                client = ClientRectOnScreen(*w);
            }
        }
        // Reuses the buffer: no allocation once the size is steady.
        w->frame.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
        // Copies row by row to drop the padding. For a 640-wide frame with a pitch of 704, row 2
        // is read from pixel 1408 and stored at pixel 1280.
        for (int y = 0; y < height; ++y)
            std::memcpy(w->frame.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                        xrgb8888 + static_cast<size_t>(y) * static_cast<size_t>(pitchInPixels),
                        static_cast<size_t>(width) * sizeof(uint32_t));
        w->frameWidth = width;
        w->frameHeight = height;
        ++w->presents;
        native = w->native;
        isMain = hwnd == s.mainWindow;
        if (isMain)
            ++s.mainFrames;
    }
    // The X window is placed before the frame is put, so the picture lands in a window of the
    // right size.
    if (placeAgain)
        vexor_x11::MoveResize(native, client.left, client.top, client.right - client.left,
                              client.bottom - client.top, nowFullscreen);
    if (native)
        vexor_x11::PutFrame(native, xrgb8888, width, height, pitchInPixels);
    if (isMain)
    {
        VexorClockOnMainFramePresented();
        OnMainFramePresented();
    }
    return true;
}

bool VexorGetLastFrame(HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    // Before the first present there is no frame to give. Each output pointer may be null when the
    // caller does not want that part; the pixels are a copy and stay valid after the next present.
    if (!w || w->presents == 0)
        return false;
    if (pixels)
        *pixels = w->frame;
    if (width)
        *width = w->frameWidth;
    if (height)
        *height = w->frameHeight;
    return true;
}

uint64_t VexorGetPresentCount(HWND hwnd)
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Window* w = FindLocked(s, hwnd);
    return w ? w->presents : 0;
}

uint64_t VexorGetMainFrameCount()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.mainFrames;
}

HWND VexorGetMainWindow()
{
    State& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.mainWindow;
}

unsigned long VexorGetNativeWindow(HWND hwnd)
{
    uintptr_t native = 0;
    {
        State& s = S();
        std::lock_guard<std::mutex> guard(s.lock);
        Window* w = FindLocked(s, hwnd);
        if (!w)
            return 0;
        native = w->native;
    }
    // The stored value is the back end's own handle, which NativeId turns into the X id. Headless
    // and child windows have none and give 0.
    return native ? vexor_x11::NativeId(native) : 0;
}
