// CWnd: see CWnd.h.
#include "Platform/MFC/CWnd.h"

#include "Platform/MFC/CDataExchange.h"
#include "Platform/MFC/WindowManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Pixels per dialog unit (MS Sans Serif 8: base units of 6 by 13 pixels).
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
} // namespace

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::~CWnd()
{
    // Clears the window's pointers to this object, which would otherwise outlive it.
    Detach();
}

// Looks for the owning object first, then an attached one, and only then makes a temporary. The
// window holds the temporary, so callers must not delete the result or keep it beyond the window's
// life.
CWnd* CWnd::FromHandle(HWND hwnd)
{
    afx::Window* window = afx::WindowManager::Get().Find(hwnd);
    if (!window)
        return nullptr;
    if (window->owner)
        return window->owner;
    if (window->wrapper)
        return window->wrapper;
    if (!window->temporary)
    {
        window->temporary = std::make_unique<CWnd>();
        // The handle is set directly instead of through Attach, so the window's wrapper stays free
        // and a real control object can still attach later.
        window->temporary->m_hWnd = hwnd;
    }
    return window->temporary.get();
}

// Fails when the window does not exist, when this object already has a handle, or when another
// object is attached. An object must therefore be detached before it can move to a different
// window.
BOOL CWnd::Attach(HWND hwnd)
{
    afx::Window* window = afx::WindowManager::Get().Find(hwnd);
    if (!window || m_hWnd)
        return FALSE;
    if (window->wrapper && window->wrapper != this)
        return FALSE;
    window->wrapper = this;
    m_hWnd = hwnd;
    return TRUE;
}

HWND CWnd::Detach()
{
    HWND hwnd = m_hWnd;
    // The window may already be gone; the old handle is still returned and m_hWnd is still
    // cleared. The pointers are reset only where they name this object, so detaching a temporary
    // leaves the real wrapper alone.
    if (afx::Window* window = afx::WindowManager::Get().Find(hwnd))
    {
        if (window->wrapper == this)
            window->wrapper = nullptr;
        if (window->owner == this)
            window->owner = nullptr;
    }
    m_hWnd = nullptr;
    return hwnd;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return afx::Send(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return afx::WindowManager::Get().Post(m_hWnd, message, wParam, lParam) ? TRUE : FALSE;
}

BOOL CWnd::EnableWindow(BOOL enable)
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    if (!window)
        return FALSE;
    // Read before the style changes, since the return value describes the state before the call.
    BOOL wasDisabled = window->IsEnabled() ? FALSE : TRUE;
    if (enable)
        window->style &= ~WS_DISABLED;
    else
        window->style |= WS_DISABLED;
    // A disabled control cannot keep the focus; it moves to the next one that can take it.
    if (!enable && window->parent && window->parent->focus == window)
    {
        afx::Window* dialog = window->parent;
        dialog->focus = nullptr;
        auto at = std::find(dialog->children.begin(), dialog->children.end(), window);
        size_t start = static_cast<size_t>(at - dialog->children.begin());
        // Goes once round the dialog's children, beginning after the disabled one. With 5 children
        // and index 3 the order is 4, 0, 1, 2, 3. When none qualifies, the dialog is left without
        // a focus.
        for (size_t i = 1; i <= dialog->children.size(); ++i)
        {
            afx::Window* next = dialog->children[(start + i) % dialog->children.size()];
            if (next->AcceptsInput() && (next->style & WS_TABSTOP) && next->kind != afx::WindowKind::Static)
            {
                dialog->focus = next;
                break;
            }
        }
    }
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    return window && window->IsEnabled() ? TRUE : FALSE;
}

BOOL CWnd::ShowWindow(int showCommand)
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    if (!window)
        return FALSE;
    BOOL wasVisible = window->IsVisible() ? TRUE : FALSE;
    // Every command other than SW_HIDE just makes the window visible; the result is the visibility
    // before the call.
    if (showCommand == SW_HIDE)
        window->style &= ~WS_VISIBLE;
    else
        window->style |= WS_VISIBLE;
    return wasVisible;
}

BOOL CWnd::IsWindowVisible() const
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    return window && window->IsVisible() ? TRUE : FALSE;
}

// The stand-in's front ends never minimise a dialog.
BOOL CWnd::IsIconic() const
{
    return FALSE;
}

void CWnd::SetWindowText(LPCTSTR text)
{
    SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

int CWnd::GetWindowText(LPTSTR buffer, int maxCount) const
{
    if (!buffer || maxCount <= 0)
        return 0;
    // Calls afx::Send directly because SendMessage is not const. The message's count includes room
    // for the terminating null.
    return static_cast<int>(
        afx::Send(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(maxCount), reinterpret_cast<LPARAM>(buffer)));
}

void CWnd::GetWindowText(CString& text) const
{
    // Reads the window's text without sending WM_GETTEXT, so a handler for that message has no
    // effect on this overload. A missing window gives an empty string.
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    text = window ? window->text.c_str() : "";
}

int CWnd::GetWindowTextLength() const
{
    return static_cast<int>(afx::Send(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
}

CWnd* CWnd::GetDlgItem(int id) const
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    if (!window)
        return nullptr;
    afx::Window* child = window->FindChild(id);
    return child ? FromHandle(child->handle) : nullptr;
}

int CWnd::GetDlgCtrlID() const
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    return window ? window->id : 0;
}

// The focus is a field of the parent dialog, so only a window with a parent can take it. Null is
// returned both on failure and when nothing had the focus before.
CWnd* CWnd::SetFocus()
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    if (!window || !window->parent)
        return nullptr;
    afx::Window* previous = window->parent->focus;
    window->parent->focus = window;
    return previous ? FromHandle(previous->handle) : nullptr;
}

void CWnd::GetClientRect(LPRECT rect) const
{
    if (!rect)
        return;
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    rect->left = rect->top = 0;
    // Converts dialog units to pixels: a horizontal unit is a quarter of the base width and a
    // vertical one an eighth of the base height. Multiplying first limits the rounding: cx 100
    // gives 600 / 4 = 150, and cy 50 gives 650 / 8 = 81.
    rect->right = window ? window->cx * kBaseUnitX / 4 : 0;
    rect->bottom = window ? window->cy * kBaseUnitY / 8 : 0;
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon)
{
    return reinterpret_cast<HICON>(
        SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

HICON CWnd::GetIcon(BOOL bigIcon) const
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    if (!window)
        return nullptr;
    return bigIcon ? window->bigIcon : window->smallIcon;
}

// Runs the DoDataExchange override in the requested direction: TRUE moves data from the controls
// to the members, FALSE the other way. A failure the exchange records in dx becomes the FALSE
// result.
BOOL CWnd::UpdateData(BOOL saveAndValidate)
{
    CDataExchange dx(this, saveAndValidate);
    DoDataExchange(&dx);
    return dx.m_bFailed ? FALSE : TRUE;
}

void CWnd::DoDataExchange(CDataExchange*) {}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handlers can send further messages to the same window, which re-enters this method. Saving
    // and restoring m_current keeps Default() on the outer message afterwards. The object must
    // still exist when its handler returns, because m_current is written back then.
    CurrentMessage saved = m_current;
    m_current = {message, wParam, lParam};
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_current = saved;
    return result;
}

// Commands are routed by control id and notification code, other messages by their number in the
// message map. FALSE means nobody handled the message, and WindowProc then falls back to
// DefWindowProc.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    if (message == WM_COMMAND)
    {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        if (result)
            *result = 0;
        return TRUE;
    }
    const AfxMessageMapEntry* entry = FindHandler(message, 0, 0);
    if (!entry)
        return FALSE;
    LRESULT value = CallHandler(*entry, wParam, lParam);
    if (result)
        *result = value;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM)
{
    // The low word carries the control's id and the high word the notification code; the control's
    // handle in the other parameter is not used.
    return OnCmdMsg(LOWORD(wParam), HIWORD(wParam));
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    return window ? afx::DefaultProc(window, message, wParam, lParam) : 0;
}

LRESULT CWnd::Default()
{
    // Passes on the parameters as they arrived, so a handler that takes none, such as OnPaint, can
    // still reach the built-in handling. It is meaningful only while a message is being handled.
    return DefWindowProc(m_current.message, m_current.wParam, m_current.lParam);
}

void CWnd::OnPaint()
{
    Default();
}

void CWnd::OnClose()
{
    Default();
}

HCURSOR CWnd::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(Default());
}
