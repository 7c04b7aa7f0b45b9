// CButton: see CButton.h.
#include "Platform/MFC/CButton.h"

#include "Platform/MFC/WindowManager.h"

// Returns the low 16 style bits, or 0 without a window.
UINT CButton::GetButtonStyle() const
{
    afx::Window* window = afx::WindowManager::Get().Find(m_hWnd);
    return window ? (window->style & 0xFFFFu) : 0;
}
