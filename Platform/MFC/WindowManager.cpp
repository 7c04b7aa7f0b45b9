// The stand-in's own windows and message queue: see WindowManager.h.
#include "Platform/MFC/WindowManager.h"

#include "Platform/MFC/CWnd.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

namespace afx
{
// Keeps every dialog and control as a heap record in one map keyed by handle, and moves messages
// between them. CreateDialogWindow fills records from a template, Destroy unhooks and frees them,
// and Find turns a handle back into a pointer. Post queues a message under the mutex and writes a
// byte to a pipe, so a thread blocked in Wait returns and PumpPosted can dispatch the queue
// through Send. Send hands a message to the window's owner object if it has one, else to
// DefaultProc, where a button click becomes a WM_COMMAND sent to the parent.
Window::Window() = default;
Window::~Window() = default;

// Walks up the parent links, so disabling or hiding a dialog stops its controls without touching
// their own style bits. A dialog created with a parent depends on that parent's state in the same
// way.
bool Window::AcceptsInput() const
{
    for (const Window* w = this; w; w = w->parent)
        if (!w->IsEnabled() || !w->IsVisible())
            return false;
    return true;
}

// Looks at direct children only; if two share an id, the earlier one in template order wins.
Window* Window::FindChild(int childId) const
{
    for (Window* child : children)
        if (child->id == childId)
            return child;
    return nullptr;
}

WindowManager& WindowManager::Get()
{
    // Never destroyed: a worker thread may still post while the program exits.
    static WindowManager* manager = new WindowManager;
    return *manager;
}

WindowManager::WindowManager()
{
    if (pipe(m_wakePipe) == 0)
    {
        for (int fd : m_wakePipe)
        {
            // Non-blocking at both ends: Wait's drain loop stops when the pipe is empty, and Wake
            // cannot hang when it is full.
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
            fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    }
    else
    {
        // Wake and Wait both test for -1. Without the pipe, Wait can still watch its fd or time
        // out, but a post no longer interrupts it.
        m_wakePipe[0] = m_wakePipe[1] = -1;
    }
}

// The map owns the record through a unique_ptr, so the raw pointer returned stays valid as the map
// grows, until Destroy erases the entry.
Window* WindowManager::NewWindow(WindowKind kind, Window* parent)
{
    auto window = std::make_unique<Window>();
    Window* raw = window.get();
    raw->kind = kind;
    raw->parent = parent;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handles are never reused, so a stale handle names no window.
    raw->handle = reinterpret_cast<HWND>(m_nextHandle);
    // Icons draw from the same counter, so a window and an icon never share a value: 0x1000, then
    // 0x1010, and so on.
    m_nextHandle += 0x10;
    m_windows[raw->handle] = std::move(window);
    return raw;
}

namespace
{
WindowKind KindOf(AfxControlClass controlClass)
{
    switch (controlClass)
    {
    case AfxControlClass::Button:
        return WindowKind::Button;
    case AfxControlClass::ListBox:
        return WindowKind::ListBox;
    case AfxControlClass::Edit:
        return WindowKind::Edit;
    case AfxControlClass::Static:
        break;
    }
    return WindowKind::Static;
}
} // namespace

// Links the dialog to its parent but does not add it to the parent's children, so destroying the
// parent does not destroy this dialog. Putting it on the dialog stack is left to the caller.
Window* WindowManager::CreateDialogWindow(const AfxDialogTemplate& dialogTemplate, Window* parent,
                                          CWnd* owner)
{
    Window* dialog = NewWindow(WindowKind::Dialog, parent);
    dialog->resourceId = dialogTemplate.resourceId;
    // A modal dialog shows while it runs, whether or not its template says visible.
    dialog->style = dialogTemplate.style | WS_VISIBLE;
    dialog->exStyle = dialogTemplate.exStyle;
    dialog->text = dialogTemplate.title ? dialogTemplate.title : "";
    dialog->x = dialogTemplate.x;
    dialog->y = dialogTemplate.y;
    dialog->cx = dialogTemplate.cx;
    dialog->cy = dialogTemplate.cy;
    dialog->owner = owner;
    for (size_t i = 0; i < dialogTemplate.itemCount; ++i)
    {
        const AfxDialogItemTemplate& item = dialogTemplate.items[i];
        Window* control = NewWindow(KindOf(item.controlClass), dialog);
        control->id = item.id;
        // Unlike the dialog, a control keeps the visibility its template gives it.
        control->style = item.style | WS_CHILD;
        control->exStyle = item.exStyle;
        control->text = item.text ? item.text : "";
        control->x = item.x;
        control->y = item.y;
        control->cx = item.cx;
        control->cy = item.cy;
        dialog->children.push_back(control);
    }
    return dialog;
}

void WindowManager::Destroy(Window* window)
{
    if (!window)
        return;
    // Each child clears only its own list, so this vector is not changed while it is being walked.
    for (Window* child : window->children)
        Destroy(child);
    window->children.clear();
    // The attached objects lose their handle before the record goes, so none is left naming a dead
    // window.
    if (window->wrapper)
        window->wrapper->m_hWnd = nullptr;
    if (window->temporary)
        window->temporary->m_hWnd = nullptr;
    std::erase(m_dialogStack, window);
    // Declared outside the locked block so that the record, and the temporary object it owns, are
    // destroyed after the mutex is released. The mutex is not recursive, so a destructor that
    // called back into the manager under the lock would deadlock.
    std::unique_ptr<Window> doomed;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto at = m_windows.find(window->handle);
        if (at != m_windows.end())
        {
            doomed = std::move(at->second);
            m_windows.erase(at);
        }
    }
}

// The lock covers the lookup, not later use of the pointer, which is valid only until the window
// is destroyed.
Window* WindowManager::Find(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto at = m_windows.find(hwnd);
    return at == m_windows.end() ? nullptr : at->second.get();
}

bool WindowManager::Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The check and the push share one lock, so a message is queued only for a window that is
        // live at that moment. It may still be destroyed before dispatch; Send then finds nothing.
        if (m_windows.find(hwnd) == m_windows.end())
            return false;
        m_posted.push_back({hwnd, message, wParam, lParam});
    }
    Wake();
    return true;
}

bool WindowManager::TakePosted(PostedMessage& message)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_posted.empty())
        return false;
    message = m_posted.front();
    m_posted.pop_front();
    return true;
}

bool WindowManager::HasPosted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_posted.empty();
}

void WindowManager::Wake()
{
    if (m_wakePipe[1] >= 0)
    {
        char byte = 1;
        // A full pipe already holds a wake-up; nothing is lost by failing.
        [[maybe_unused]] ssize_t written = write(m_wakePipe[1], &byte, 1);
    }
}

bool WindowManager::Wait(int fd, int timeoutMs)
{
    // A message posted just after this check is not missed: its byte stays in the pipe and makes
    // poll return at once.
    if (HasPosted())
        return false;
    pollfd fds[2];
    nfds_t count = 0;
    if (m_wakePipe[0] >= 0)
        fds[count++] = {m_wakePipe[0], POLLIN, 0};
    // The slot is 1 when the pipe is watched and 0 when fd is alone.
    int fdSlot = -1;
    if (fd >= 0)
    {
        fdSlot = static_cast<int>(count);
        fds[count++] = {fd, POLLIN, 0};
    }
    // With nothing to watch, an unlimited poll would never return.
    if (count == 0)
        return false;
    int ready = poll(fds, count, timeoutMs);
    // A timeout, an error and an interrupting signal all end the wait as "fd not readable".
    if (ready <= 0)
        return false;
    if (m_wakePipe[0] >= 0 && (fds[0].revents & POLLIN))
    {
        char drain[64];
        // Empties the pipe so that several wakes count as one. A byte can outlast the message it
        // announced if that was already taken, so Wait may return early with an empty queue and
        // callers must check again.
        while (read(m_wakePipe[0], drain, sizeof(drain)) > 0)
        {
        }
    }
    // Hang-up and error count as readable, so the caller goes on to read and learns of the end of
    // input.
    return fdSlot >= 0 && (fds[fdSlot].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

HICON WindowManager::LoadIcon(UINT resourceId)
{
    const AfxIconResource* icon = AfxFindIconResource(resourceId);
    if (!icon)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto at = m_iconsById.find(resourceId);
    // Loading the same resource again gives the same handle, so icon handles can be compared for
    // equality.
    if (at != m_iconsById.end())
        return at->second;
    HICON handle = reinterpret_cast<HICON>(m_nextHandle);
    m_nextHandle += 0x10;
    m_iconsById[resourceId] = handle;
    m_icons[handle] = icon;
    return handle;
}

const AfxIconResource* WindowManager::FindIcon(HICON icon)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto at = m_icons.find(icon);
    return at == m_icons.end() ? nullptr : at->second;
}

LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = WindowManager::Get().Find(hwnd);
    if (!window)
        return 0;
    // An owned window's result comes straight from its owner; DefaultProc is not tried afterwards
    // from here.
    if (window->owner)
        return window->owner->SendToObject(message, wParam, lParam);
    return DefaultProc(window, message, wParam, lParam);
}

int PumpPosted()
{
    WindowManager& manager = WindowManager::Get();
    int count = 0;
    PostedMessage message;
    // TakePosted releases the mutex before Send runs, so a handler may post again, and that
    // message is dispatched in this same loop. Messages whose window has since gone are counted
    // too.
    while (manager.TakePosted(message))
    {
        Send(message.hwnd, message.message, message.wParam, message.lParam);
        ++count;
    }
    return count;
}

namespace
{
// Sorted list boxes order their entries ignoring case; equal entries keep
// the order they came in.
int InsertSorted(Window* list, const std::string& text)
{
    // upper_bound gives the place after any equals: adding "beta" to alpha, Beta, gamma returns
    // index 2. It needs a list already in order, which LB_INSERTSTRING does not maintain.
    auto at = std::upper_bound(list->items.begin(), list->items.end(), text,
                               [](const std::string& a, const std::string& b)
                               { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    int index = static_cast<int>(at - list->items.begin());
    list->items.insert(at, text);
    return index;
}

LRESULT CopyText(const std::string& text, WPARAM size, LPARAM buffer)
{
    char* out = reinterpret_cast<char*>(buffer);
    if (!out || size == 0)
        return 0;
    // The size includes the terminator: "Cancel" with size 5 copies "Canc" and returns 4.
    size_t count = std::min(text.size(), static_cast<size_t>(size) - 1);
    std::memcpy(out, text.data(), count);
    out[count] = '\0';
    return static_cast<LRESULT>(count);
}

LRESULT ListBoxProc(Window* list, UINT message, WPARAM wParam, LPARAM lParam)
{
    const int count = static_cast<int>(list->items.size());
    // The cast through a signed type keeps a wParam of -1 as -1, which several cases below rely
    // on.
    const int index = static_cast<int>(static_cast<INT_PTR>(wParam));
    switch (message)
    {
    case LB_RESETCONTENT:
        list->items.clear();
        list->selection = -1;
        list->topIndex = 0;
        return 0;
    case LB_ADDSTRING:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        std::string entry = text ? text : "";
        int at;
        if (list->style & LBS_SORT)
        {
            at = InsertSorted(list, entry);
        }
        else
        {
            list->items.push_back(entry);
            at = count;
        }
        // Keeps the same entry selected when one lands at or before it: with gamma selected at 1
        // in alpha, gamma, adding beta at 1 moves the selection to 2. With no selection, -1 is
        // below any position and stays.
        if (list->selection >= at)
            ++list->selection;
        return at;
    }
    case LB_INSERTSTRING:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        // Any position outside 0 to count, including -1, means append.
        int at = (index < 0 || index > count) ? count : index;
        list->items.insert(list->items.begin() + at, text ? text : "");
        if (list->selection >= at)
            ++list->selection;
        return at;
    }
    case LB_DELETESTRING:
        if (index < 0 || index >= count)
            return LB_ERR;
        list->items.erase(list->items.begin() + index);
        if (list->selection == index)
            list->selection = -1;
        else if (list->selection > index)
            --list->selection;
        // The count was read before the erase, so this is the number left.
        return count - 1;
    case LB_GETCOUNT:
        return count;
    case LB_GETCURSEL:
        return list->selection < 0 ? LB_ERR : list->selection;
    case LB_SETCURSEL:
        if (index < 0 || index >= count)
        {
            // An index out of range also clears the selection; only -1 reports that as success.
            list->selection = -1;
            return index == -1 ? 0 : LB_ERR;
        }
        list->selection = index;
        return index;
    case LB_GETTEXTLEN:
        if (index < 0 || index >= count)
            return LB_ERR;
        return static_cast<LRESULT>(list->items[static_cast<size_t>(index)].size());
    case LB_GETTEXT:
    {
        // The caller's buffer must hold LB_GETTEXTLEN + 1 characters, as on Windows.
        if (index < 0 || index >= count || !lParam)
            return LB_ERR;
        const std::string& text = list->items[static_cast<size_t>(index)];
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return static_cast<LRESULT>(text.size());
    }
    case LB_FINDSTRINGEXACT:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        if (!text)
            return LB_ERR;
        for (int i = 0; i < count; ++i)
        {
            // The search starts after index and wraps, testing index itself last: with index 1 of
            // 3 entries the order is 2, 0, 1. An index of -1 starts at 0, and any other index out
            // of range falls back to a plain scan from the top.
            int at = (index + 1 + i) % count;
            if (index < -1 || index >= count)
                at = i;
            if (strcasecmp(list->items[static_cast<size_t>(at)].c_str(), text) == 0)
                return at;
        }
        return LB_ERR;
    }
    case LB_GETTOPINDEX:
        return list->topIndex;
    case LB_SETTOPINDEX:
        // The lower bound of 1 lets an empty list accept position 0.
        if (index < 0 || index >= std::max(count, 1))
            return LB_ERR;
        list->topIndex = index;
        return 0;
    default:
        return 0;
    }
}
} // namespace

LRESULT DefaultProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Text messages work alike for every kind, so they are answered before the kind is looked at.
    switch (message)
    {
    case WM_SETTEXT:
    {
        const char* text = reinterpret_cast<const char*>(lParam);
        window->text = text ? text : "";
        return TRUE;
    }
    case WM_GETTEXT:
        return CopyText(window->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    default:
        break;
    }

    switch (window->kind)
    {
    case WindowKind::ListBox:
        return ListBoxProc(window, message, wParam, lParam);
    case WindowKind::Button:
        // A click on a disabled or hidden button, or one inside such a dialog, is dropped.
        // Otherwise the parent's handler has finished by the time Send returns.
        if (message == BM_CLICK && window->AcceptsInput() && window->parent)
        {
            Send(window->parent->handle, WM_COMMAND, MAKEWPARAM(window->id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(window->handle));
        }
        return 0;
    case WindowKind::Dialog:
        switch (message)
        {
        case WM_CLOSE:
        {
            // Closing a dialog is its cancel command.
            Window* cancel = window->FindChild(IDCANCEL);
            // The command is sent even if the dialog has no Cancel button; the control handle is
            // then null.
            Send(window->handle, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(cancel ? cancel->handle : nullptr));
            return 0;
        }
        case WM_SETICON:
        {
            HICON icon = reinterpret_cast<HICON>(lParam);
            HICON previous;
            if (wParam == ICON_BIG)
            {
                previous = window->bigIcon;
                window->bigIcon = icon;
            }
            else
            {
                previous = window->smallIcon;
                window->smallIcon = icon;
            }
            return reinterpret_cast<LRESULT>(previous);
        }
        case WM_QUERYDRAGICON:
            return reinterpret_cast<LRESULT>(window->bigIcon);
        case DM_GETDEFID:
            // The first default button in tab order wins, its id in the low word and DC_HASDEFID
            // in the high word; 0 means none.
            for (Window* child : window->children)
                if (child->IsDefaultButton())
                    return MAKELRESULT(child->id, DC_HASDEFID);
            return 0;
        default:
            return 0;
        }
    case WindowKind::Edit:
    case WindowKind::Static:
        return 0;
    }
    return 0;
}
} // namespace afx
