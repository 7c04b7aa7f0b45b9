// The front ends that run modal dialogs: the input script when
// VEXOR_INPUT names one; else windows on the X display when one is
// installed and a display is wanted (VEXOR_WINDOW=x11, or DISPLAY set and
// VEXOR_WINDOW not "headless") and opens; else the terminal when standard
// input and output are one; with none of these, a dialog ends at once
// with -1 and a report.
#pragma once

#include "Platform/MFC/WindowManager.h"

namespace afx
{
// A front end that shows dialogs as windows on a display. It lives apart
// from the class library (it needs a widget toolkit), and a program's entry
// installs it.
struct WindowFrontEnd
{
    bool (*open)();                // connects to the display; false when there is none
    void (*step)(Window* dialog);  // shows the dialog, waits for an event or a posted message, handles it
    void (*ended)(Window* dialog); // takes an ended dialog's window down
};

// Installs the window front end (null: none); takes effect when the next front end is chosen.
void InstallWindowFrontEnd(const WindowFrontEnd* frontEnd);
// Runs the dialog until it has ended, dispatching posted messages meanwhile.
void RunModalLoop(Window* dialog);
// Forgets the chosen front end and the script read, so the next dialog reads VEXOR_INPUT again (tests).
void ResetFrontEnd();
} // namespace afx
