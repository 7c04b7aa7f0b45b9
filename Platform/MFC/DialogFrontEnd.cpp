// Choosing and running the dialogs' front end: see DialogFrontEnd.h.
#include "Platform/MFC/DialogFrontEnd.h"

#include "Platform/MFC/DialogLog.h"
#include "Platform/MFC/DialogScript.h"
#include "Platform/MFC/TerminalFrontEnd.h"
#include "Platform/Win32/Win32.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace afx
{
namespace
{
// Runs modal dialogs through one front end, picked when the first dialog starts and kept for later
// ones until ResetFrontEnd clears it. RunModalLoop delivers posted messages, then asks the chosen
// front end for one step, and repeats until something sets the dialog's ended flag. The script
// object and the installed window table are shared state that the steps rely on, so Choose must
// run before the loop.
enum class FrontEnd
{
    Unchosen,
    Script,
    Window,
    Terminal,
    None,
};

FrontEnd g_frontEnd = FrontEnd::Unchosen;
std::unique_ptr<DialogScript> g_script;
const WindowFrontEnd* g_window = nullptr;
bool g_windowOpen = false;

bool WindowAvailable()
{
    if (!g_window || !VexorDisplayWanted())
        return false;
    // The display is opened once and kept, as the toolkit keeps its connection.
    if (!g_windowOpen)
        g_windowOpen = g_window->open();
    if (!g_windowOpen)
        std::fprintf(stderr, "no X display could be opened; dialogs run without a window\n");
    return g_windowOpen;
}

FrontEnd Choose()
{
    if (g_frontEnd != FrontEnd::Unchosen)
        return g_frontEnd;
    const char* path = std::getenv("VEXOR_INPUT");
    // An empty VEXOR_INPUT counts as unset and leaves the window and the terminal in the running.
    if (path && *path)
    {
        g_script = std::make_unique<DialogScript>();
        g_script->Load(path);
        g_frontEnd = FrontEnd::Script;
    }
    else if (WindowAvailable())
    {
        g_frontEnd = FrontEnd::Window;
    }
    else if (TerminalAvailable())
    {
        g_frontEnd = FrontEnd::Terminal;
    }
    else
    {
        g_frontEnd = FrontEnd::None;
    }
    return g_frontEnd;
}
} // namespace

void RunModalLoop(Window* dialog)
{
    FrontEnd frontEnd = Choose();
    while (!dialog->ended)
    {
        PumpPosted();
        // A posted message's handler may end the dialog; stepping on would spend a script command
        // or a key on a finished dialog.
        if (dialog->ended)
            break;
        switch (frontEnd)
        {
        case FrontEnd::Script:
            g_script->Step(dialog);
            break;
        case FrontEnd::Window:
            g_window->step(dialog);
            break;
        case FrontEnd::Terminal:
            TerminalStep(dialog);
            break;
        case FrontEnd::None:
        case FrontEnd::Unchosen:
            std::fprintf(
                stderr,
                "%s: no display and no terminal to show the dialog on; set VEXOR_INPUT to an input script\n",
                dialog->text.c_str());
            DialogLog("error no display, no terminal and no input script");
            // Set by hand, as no front end exists to end the dialog; without it the loop would
            // spin forever.
            dialog->ended = true;
            dialog->result = -1;
            break;
        }
    }
    if (frontEnd == FrontEnd::Window)
        g_window->ended(dialog);
}

void InstallWindowFrontEnd(const WindowFrontEnd* frontEnd)
{
    g_window = frontEnd;
    g_windowOpen = false;
}

// Tests run several scripted programs in one process: each VEXOR_INPUT is read afresh.
void ResetFrontEnd()
{
    // g_windowOpen is left alone, so a display already open is used again.
    g_frontEnd = FrontEnd::Unchosen;
    g_script.reset();
}
} // namespace afx
