// What a user can do to a running dialog: the keyboard interface of
// dialogs (Tab, arrows, Enter, Escape, accelerators) and the direct acts
// (press a button, pick a list entry, type into an edit field). Both front
// ends, the terminal and the input script, act only through these, so the
// two behave alike. Acts on disabled or hidden controls do nothing and
// return false.
#pragma once

#include "Platform/MFC/WindowManager.h"

#include <string>

namespace afx
{
// A control that Tab can move to: a tab stop that is enabled and visible.
bool IsFocusable(const Window* control);
// Moves the focus to the next (step 1) or previous (step -1) focusable control.
void MoveFocus(Window* dialog, int step);

bool ClickButton(Window* button);
bool SelectEntry(Window* list, int index);
bool DoubleClickEntry(Window* list, int index);
bool SetEditText(Window* edit, const std::string& text);

// The control's accelerator letter (upper case), 0 for none: the letter
// after '&' in its caption, else the first letter of its caption that no
// earlier control of the dialog uses.
char AcceleratorOf(const Window* dialog, const Window* control);
// Alt+letter: presses the button, or focuses the list or edit, with that accelerator.
bool PressAccelerator(Window* dialog, char letter);

// Keys: VK_TAB (shift: backwards), VK_RETURN (the focused button; on a
// list with a selection the selected entry, as a double-click; else the
// default button),
// VK_ESCAPE (the cancel command), VK_UP/VK_DOWN/VK_HOME/VK_END/VK_PRIOR/
// VK_NEXT (the list selection, or the focus among buttons), VK_LEFT/
// VK_RIGHT (the focus among buttons), VK_SPACE (the focused button),
// VK_BACK (the focused edit field). False when the key did nothing.
bool PressKey(Window* dialog, UINT virtualKey, bool shift = false);
// A printable character: typed into the focused edit field; on a list,
// selects the next entry starting with it; elsewhere an accelerator.
bool TypeCharacter(Window* dialog, char ch);

// The focused control's list box, else the dialog's first list box.
Window* FindListBox(Window* dialog);
Window* FindEditField(Window* dialog);
// A button by id ("1001", "IDOK", "IDCANCEL") or caption (ignoring case and '&').
Window* FindButton(Window* dialog, const std::string& captionOrId);
// A list entry by "#N" (index) or by its text; -1 when there is none.
int FindEntry(const Window* list, const std::string& textOrIndex);
// A caption without its '&' markers.
std::string PlainCaption(const std::string& caption);
} // namespace afx
