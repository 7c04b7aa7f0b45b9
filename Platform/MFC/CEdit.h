// CEdit: a single-line edit field of a dialog; its text is the window text.
#pragma once

#include "Platform/MFC/CWnd.h"

class CEdit : public CWnd
{
};
