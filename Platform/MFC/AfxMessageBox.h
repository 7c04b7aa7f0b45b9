// AfxMessageBox: a modal message dialog with the text and its buttons
// (MB_OK, MB_OKCANCEL, MB_YESNO), run by the same front ends as every
// dialog, so a script answers it like any other ("button OK"). The text
// also goes to the dialog log.
#pragma once

#include "Platform/MFC/AfxDefs.h"

// The pressed button's id (IDOK, IDCANCEL, IDYES, IDNO).
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
