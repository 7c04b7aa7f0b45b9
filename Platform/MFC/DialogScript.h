// The dialog commands of input scripts (VEXOR_INPUT): the format and the
// commands are in Platform/MFC/README.md.
//
// The script is read once, when the first dialog runs; each command acts
// on the innermost running dialog when no posted message waits. When the
// script has ended, the running dialogs get WM_CLOSE, innermost first.
#pragma once

#include "Platform/MFC/WindowManager.h"

#include <string>
#include <vector>

namespace afx
{
struct ScriptCommand
{
    int line = 0;         // 1-based line in the file
    std::string verb;     // lower case
    std::string argument; // the rest of the line, leading blanks removed
};

// Splits script text into commands; blank lines and lines starting with '#' are skipped.
std::vector<ScriptCommand> ParseDialogScript(const std::string& text);

class DialogScript
{
public:
    // Loads the file; a file that cannot be read is reported and acts as an empty script.
    void Load(const char* path);
    void SetCommands(std::vector<ScriptCommand> commands);
    // Carries out the next command on the dialog, or the end of the script.
    void Step(Window* dialog);
    bool AtEnd() const { return m_next >= m_commands.size(); }

private:
    void Execute(Window* dialog, const ScriptCommand& command);
    void EndOfScript(Window* dialog);
    void Error(const ScriptCommand& command, const std::string& text);

    std::vector<ScriptCommand> m_commands;
    size_t m_next = 0;
};

// How long "wait" may block before the script reports it and goes on.
constexpr int kScriptWaitLimitMs = 60000;
} // namespace afx
