// Choosing and running the dialogs' front end: see DialogFrontEnd.h.
#include "Platform/MFC/DialogFrontEnd.h"

#include "Platform/MFC/DialogLog.h"
#include "Platform/MFC/DialogScript.h"
#include "Platform/MFC/TerminalFrontEnd.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace afx
{
namespace
{
// Runs a modal dialog by alternating between posted messages and one step of user input. The input
// comes from a script or the terminal; Choose decides on first use, and the choice and the script
// then serve every later dialog until ResetFrontEnd.
enum class FrontEnd
{
    Unchosen,
    Script,
    Terminal,
    None,
};

FrontEnd g_frontEnd = FrontEnd::Unchosen;
std::unique_ptr<DialogScript> g_script;

FrontEnd Choose()
{
    if (g_frontEnd != FrontEnd::Unchosen)
        return g_frontEnd;
    const char* path = std::getenv("VEXOR_INPUT");
    // An empty variable counts as unset. A named script wins even when a terminal is available.
    if (path && *path)
    {
        g_script = std::make_unique<DialogScript>();
        g_script->Load(path);
        g_frontEnd = FrontEnd::Script;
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
        // A posted message may have ended the dialog, and the front end must not step one that is
        // over.
        if (dialog->ended)
            break;
        switch (frontEnd)
        {
        case FrontEnd::Script:
            g_script->Step(dialog);
            break;
        case FrontEnd::Terminal:
            TerminalStep(dialog);
            break;
        case FrontEnd::None:
        // Choose does not return Unchosen; it shares this branch so that the loop would still end.
        case FrontEnd::Unchosen:
            std::fprintf(stderr,
                         "%s: no terminal to show the dialog on; set VEXOR_INPUT to an input script\n",
                         dialog->text.c_str());
            DialogLog("error no terminal and no input script");
            dialog->ended = true;
            dialog->result = -1;
            break;
        }
    }
}

// Tests run several scripted programs in one process: each VEXOR_INPUT is read afresh.
void ResetFrontEnd()
{
    g_frontEnd = FrontEnd::Unchosen;
    g_script.reset();
}
} // namespace afx
