// CDC and CPaintDC: drawing on a dialog.
//
// The stand-in's front ends draw text cells, not pixels, so the device
// context only records what the program asked to draw (the last icon and
// its place), which is enough for the minimised-window painting to be checked.
#pragma once

#include "Platform/MFC/CWnd.h"

class CDC
{
public:
    virtual ~CDC() = default;
    HDC m_hDC = nullptr;
    HDC GetSafeHdc() const { return m_hDC; }
    BOOL DrawIcon(int x, int y, HICON icon);

    HICON m_lastIcon = nullptr;
    POINT m_lastIconAt{0, 0};
};

class CPaintDC : public CDC
{
public:
    explicit CPaintDC(CWnd* window);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};
};
