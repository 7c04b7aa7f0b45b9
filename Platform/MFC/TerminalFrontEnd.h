// The terminal front end: draws the innermost dialog as text with plain
// ANSI sequences (controls placed by their dialog units, 4 across and 8
// down per character cell, squeezed to fit the terminal) and reads the
// keyboard in raw mode: arrows, Tab and Shift+Tab, Enter, Escape,
// Backspace, Space, Alt+letter accelerators (underlined) and typing.
#pragma once

#include "Platform/MFC/WindowManager.h"

#include <string>
#include <vector>

namespace afx
{
// True when standard input and output are a terminal.
bool TerminalAvailable();
// Draws the dialog, then waits for a key or a posted message and acts on the key.
void TerminalStep(Window* dialog);
// Puts the terminal back as it was (also done at exit and on a fatal signal).
void TerminalRestore();
// The text the front end would draw for the dialog, one string per row (no colours).
std::vector<std::string> RenderDialogText(const Window* dialog, int terminalRows);
} // namespace afx
