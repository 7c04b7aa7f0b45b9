// The window front end: each modal dialog becomes a window on the X
// display, built with FLTK widgets from the dialog's records (push buttons,
// list box, edit field), its controls placed by their dialog units.
//
// The records stay the truth: a click or a typed key becomes the same act
// that the terminal and the script use (DialogInput), and before each wait
// the widgets are brought up to date with the records (enabled, visible,
// entries, selection, text, focus). The keyboard interface is the
// class library's own; only the edit field keeps the toolkit's editing keys.
#pragma once

#include "Platform/MFC/DialogFrontEnd.h"

namespace afx
{
// The front end to install (InstallWindowFrontEnd).
const WindowFrontEnd* FltkFrontEnd();
} // namespace afx
