// CDC and CPaintDC: see CDC.h.
#include "Platform/MFC/CDC.h"

#include <cstdint>

BOOL CDC::DrawIcon(int x, int y, HICON icon)
{
    if (!icon)
        return FALSE;
    m_lastIcon = icon;
    m_lastIconAt = {x, y};
    return TRUE;
}

CPaintDC::CPaintDC(CWnd* window)
{
    // A distinct non-null value per painted window; it is never dereferenced.
    m_hDC = reinterpret_cast<HDC>(reinterpret_cast<uintptr_t>(window ? window->m_hWnd : nullptr) | 1u);
    m_ps.hdc = m_hDC;
    if (window)
        window->GetClientRect(&m_ps.rcPaint);
}

CPaintDC::~CPaintDC() = default;
