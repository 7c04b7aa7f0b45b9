// The stand-in's own windows: the dialogs and their controls.
//
// The class library's windows do not live in the Win32 stand-in's window
// system; this manager keeps them as plain records, gives each a handle,
// runs the controls' built-in behaviour (list box, button, edit, static,
// the dialog's default procedure) and holds the one posted-message queue
// that worker threads post into. All records are touched on the dialog
// thread only; Post, and the handle lookup it needs, are safe from any thread.
#pragma once

#include "Platform/MFC/DialogTemplate.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CWnd;

namespace afx
{
enum class WindowKind
{
    Dialog,
    Button,
    ListBox,
    Edit,
    Static,
};

struct Window
{
    HWND handle = nullptr;
    WindowKind kind = WindowKind::Dialog;
    int id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    short x = 0, y = 0, cx = 0, cy = 0; // dialog units, relative to the parent
    Window* parent = nullptr;
    std::vector<Window*> children;   // in template (tab) order; owned by the manager
    CWnd* owner = nullptr;           // handles this window's messages (a dialog object), or null
    CWnd* wrapper = nullptr;         // the object attached to this handle, cleared on destroy
    std::unique_ptr<CWnd> temporary; // the object GetDlgItem hands out when none is attached

    // List box.
    std::vector<std::string> items;
    int selection = -1;
    int topIndex = 0;

    // Dialog.
    UINT resourceId = 0;
    Window* focus = nullptr;
    HICON bigIcon = nullptr;
    HICON smallIcon = nullptr;
    bool ended = false;
    INT_PTR result = -1;

    Window();
    ~Window();
    bool IsEnabled() const { return (style & WS_DISABLED) == 0; }
    bool IsVisible() const { return (style & WS_VISIBLE) != 0; }
    bool IsDefaultButton() const
    {
        return kind == WindowKind::Button && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
    }
    // Enabled and visible, including every parent.
    bool AcceptsInput() const;
    Window* FindChild(int childId) const;
};

struct PostedMessage
{
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class WindowManager
{
public:
    static WindowManager& Get();

    // Builds the dialog and its controls from the template; owner handles its messages.
    Window* CreateDialogWindow(const AfxDialogTemplate& dialogTemplate, Window* parent, CWnd* owner);
    // Destroys the window and its children, detaching their objects.
    void Destroy(Window* window);
    Window* Find(HWND hwnd);

    // Any thread. False when the handle names no live window.
    bool Post(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    bool TakePosted(PostedMessage& message);
    bool HasPosted();
    // Wakes a waiter without a message (a worker thread has ended).
    void Wake();
    // Waits until a message is posted, Wake is called, fd (if >= 0) is
    // readable or timeoutMs passes (-1: no limit). True when fd is readable.
    bool Wait(int fd, int timeoutMs);

    // The modal dialogs, innermost last.
    std::vector<Window*>& DialogStack() { return m_dialogStack; }
    Window* ActiveDialog() { return m_dialogStack.empty() ? nullptr : m_dialogStack.back(); }

    // Icons: a handle per loaded icon resource, kept for the program's life.
    HICON LoadIcon(UINT resourceId);
    const AfxIconResource* FindIcon(HICON icon);

private:
    WindowManager();
    Window* NewWindow(WindowKind kind, Window* parent);

    std::mutex m_mutex; // guards m_windows, m_posted and m_wakePending
    std::map<HWND, std::unique_ptr<Window>> m_windows;
    std::deque<PostedMessage> m_posted;
    uintptr_t m_nextHandle = 0x1000;
    int m_wakePipe[2] = {-1, -1};
    std::vector<Window*> m_dialogStack;
    std::map<UINT, HICON> m_iconsById;
    std::map<HICON, const AfxIconResource*> m_icons;
};

// Sends a message to a window: its owner's message map, else the built-in procedure.
LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The built-in behaviour of each kind of window.
LRESULT DefaultProc(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
// Dispatches every posted message; returns how many.
int PumpPosted();
} // namespace afx
