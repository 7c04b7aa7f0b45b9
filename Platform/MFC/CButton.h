// CButton: a push button of a dialog.
#pragma once

#include "Platform/MFC/CWnd.h"

class CButton : public CWnd
{
public:
    UINT GetButtonStyle() const;
    // Presses the button as a click would: nothing when it is disabled or hidden.
    void Click() { SendMessage(BM_CLICK); }
};
