// The front ends that run modal dialogs: the input script when
// VEXOR_INPUT names one, else the terminal when standard input and output
// are one; with neither, a dialog ends at once with -1 and a report.
#pragma once

#include "Platform/MFC/WindowManager.h"

namespace afx
{
// Runs the dialog until it has ended, dispatching posted messages meanwhile.
void RunModalLoop(Window* dialog);
// Forgets the chosen front end and the script read, so the next dialog reads VEXOR_INPUT again (tests).
void ResetFrontEnd();
} // namespace afx
