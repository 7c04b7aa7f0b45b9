// The dialog commands of input scripts: see DialogScript.h.
#include "Platform/MFC/DialogScript.h"

#include "Platform/MFC/CWinThread.h"
#include "Platform/MFC/DialogInput.h"
#include "Platform/MFC/DialogLog.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

namespace afx
{
namespace
{
struct KeyName
{
    const char* name;
    UINT key;
};

// Execute compares these names with strcasecmp, so a script may write "Return" or "return". No
// name is a single character, so none can hide a letter or digit key.
constexpr KeyName kKeys[] = {
    {"RETURN", VK_RETURN}, {"ESCAPE", VK_ESCAPE}, {"TAB", VK_TAB},     {"SPACE", VK_SPACE}, {"UP", VK_UP},
    {"DOWN", VK_DOWN},     {"LEFT", VK_LEFT},     {"RIGHT", VK_RIGHT}, {"HOME", VK_HOME},   {"END", VK_END},
    {"PRIOR", VK_PRIOR},   {"NEXT", VK_NEXT},     {"BACK", VK_BACK},
};

// Commands of the Win32 stand-in's scripts that mean nothing to a dialog.
constexpr const char* kWindowCommands[] = {"move", "press", "release", "drop", "answer", "down", "up"};

// A '\r' is stripped only at the end, where a line break of two characters would leave it. Text of
// nothing but blanks gives an empty string.
std::string Trimmed(const std::string& text)
{
    size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t\r");
    return text.substr(start, end - start + 1);
}

// The text of "type": one pair of surrounding double quotes is removed, so
// that leading and trailing blanks can be written.
std::string TypedText(const std::string& argument)
{
    // Execute hands over the untrimmed argument, because trimming would lose blanks that belong to
    // the text. The argument "  ab " written with its quotes gives two blanks, ab and one blank.
    // The size test keeps a lone quote as text, since one character cannot be both the opening and
    // the closing quote.
    std::string text = argument;
    while (!text.empty() && text.back() == '\r')
        text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

using Clock = std::chrono::steady_clock;

bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

std::vector<ScriptCommand> ParseDialogScript(const std::string& text)
{
    std::vector<ScriptCommand> commands;
    size_t start = 0;
    int line = 0;
    while (start <= text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string raw = text.substr(start, end - start);
        ++line;
        start = end + 1;
        if (!raw.empty() && raw.back() == '\r')
            raw.pop_back();
        size_t first = raw.find_first_not_of(" \t");
        if (first == std::string::npos || raw[first] == '#')
        {
            if (end == text.size())
                break;
            continue;
        }
        size_t verbEnd = raw.find_first_of(" \t", first);
        ScriptCommand command;
        command.line = line;
        command.verb = raw.substr(first, verbEnd == std::string::npos ? std::string::npos : verbEnd - first);
        // The cast to unsigned char is needed because tolower is undefined for negative char
        // values, which bytes above 0x7f can be.
        for (char& ch : command.verb)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (verbEnd != std::string::npos)
        {
            // Trailing blanks stay in the argument. Execute trims them for its other commands, but
            // "type" needs them.
            size_t argStart = raw.find_first_not_of(" \t", verbEnd);
            if (argStart != std::string::npos)
                command.argument = raw.substr(argStart);
        }
        commands.push_back(std::move(command));
        if (end == text.size())
            break;
    }
    return commands;
}

void DialogScript::Load(const char* path)
{
    // Clearing first makes a failed load an empty script: AtEnd is then true and the next Step
    // goes straight to EndOfScript.
    m_commands.clear();
    m_next = 0;
    FILE* file = path ? VexorFOpen(path, "rb") : nullptr;
    if (!file)
    {
        std::fprintf(stderr, "input script %s: cannot be read\n", path ? path : "(none)");
        DialogLog("error script %s cannot be read", path ? path : "(none)");
        return;
    }
    std::string text;
    char buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        text.append(buffer, count);
    std::fclose(file);
    m_commands = ParseDialogScript(text);
}

void DialogScript::SetCommands(std::vector<ScriptCommand> commands)
{
    m_commands = std::move(commands);
    m_next = 0;
}

void DialogScript::Step(Window* dialog)
{
    if (AtEnd())
    {
        EndOfScript(dialog);
        return;
    }
    // m_next moves on before the command runs. If the command starts a nested dialog whose loop
    // calls Step again, that call takes the following command and not this one twice. The
    // reference points into m_commands, so Load and SetCommands must not run until Execute
    // returns.
    const ScriptCommand& command = m_commands[m_next++];
    Execute(dialog, command);
}

// Reports to the user and to the log, but stops nothing: the next Step goes on with the following
// command.
void DialogScript::Error(const ScriptCommand& command, const std::string& text)
{
    std::fprintf(stderr, "input script line %d: %s\n", command.line, text.c_str());
    DialogLog("error line %d: %s", command.line, text.c_str());
}

// Two kinds of failure are kept apart. Error is for a command that is malformed or names something
// the dialog does not have; an "ignored" log line is for a command that was understood but had no
// effect, such as pressing a disabled button.
void DialogScript::Execute(Window* dialog, const ScriptCommand& command)
{
    const std::string& verb = command.verb;
    const std::string argument = Trimmed(command.argument);
    WindowManager& manager = WindowManager::Get();

    if (verb == "select" || verb == "dblclick")
    {
        Window* list = FindListBox(dialog);
        if (!list)
            return Error(command, "the dialog has no list");
        int index = FindEntry(list, argument);
        if (index < 0)
            return Error(command, "no list entry \"" + argument + "\"");
        bool done = verb == "select" ? SelectEntry(list, index) : DoubleClickEntry(list, index);
        if (!done)
            DialogLog("ignored line %d: the list is disabled", command.line);
    }
    else if (verb == "button")
    {
        Window* button = FindButton(dialog, argument);
        if (!button)
            return Error(command, "no button \"" + argument + "\"");
        if (!ClickButton(button))
            DialogLog("ignored line %d: button %s is disabled", command.line, argument.c_str());
    }
    else if (verb == "type")
    {
        Window* edit = FindEditField(dialog);
        if (!edit)
            return Error(command, "the dialog has no edit field");
        if (!SetEditText(edit, TypedText(command.argument)))
            DialogLog("ignored line %d: the edit field is disabled", command.line);
    }
    else if (verb == "key" || verb == "syskey")
    {
        // With "syskey" a single letter or digit is an accelerator. Named keys fall through to the
        // table below, where "syskey" only logs them as ignored, because PressKey has no Alt form.
        if (verb == "syskey" && argument.size() == 1 && std::isalnum(static_cast<unsigned char>(argument[0])))
        {
            if (!PressAccelerator(dialog, argument[0]))
                DialogLog("ignored line %d: no enabled control has accelerator %s", command.line,
                          argument.c_str());
            return;
        }
        for (const KeyName& key : kKeys)
        {
            if (strcasecmp(key.name, argument.c_str()) == 0)
            {
                if (verb == "syskey" || !PressKey(dialog, key.key))
                    DialogLog("ignored line %d: key %s", command.line, argument.c_str());
                return;
            }
        }
        if (verb == "key" && argument.size() == 1 && std::isalnum(static_cast<unsigned char>(argument[0])))
        {
            if (!TypeCharacter(dialog, argument[0]))
                DialogLog("ignored line %d: key %s", command.line, argument.c_str());
            return;
        }
        Error(command, "unknown key \"" + argument + "\"");
    }
    else if (verb == "close")
    {
        Send(dialog->handle, WM_CLOSE, 0, 0);
    }
    else if (verb == "wait")
    {
        // The steady clock keeps the limit right when the system time is changed during the wait.
        const auto deadline = Clock::now() + std::chrono::milliseconds(kScriptWaitLimitMs);
        std::string path;
        // The argument is already trimmed, so a bare "file" lacks the blank after it, does not
        // match and is reported as an error.
        if (argument.compare(0, 5, "file ") == 0)
            path = Trimmed(argument.substr(5));
        else if (!argument.empty())
            return Error(command, "wait takes nothing or \"file PATH\"");
        // Messages are handled inside the loop, since a worker may depend on them and they may end
        // the dialog, which also ends the wait.
        while (!dialog->ended)
        {
            PumpPosted();
            // The worker count is read before the queue. Once it is 0, whatever a worker posted
            // before it ended is already queued, so HasPosted sees it; the other order could miss
            // a last message.
            bool done =
                path.empty() ? AfxGetRunningWorkerCount() == 0 && !manager.HasPosted() : FileExists(path);
            if (done)
                return;
            if (Clock::now() >= deadline)
                return Error(command,
                             "wait gave up after " + std::to_string(kScriptWaitLimitMs / 1000) + " s");
            // A file that appears posts no message, so the loop has to look again by itself.
            manager.Wait(-1, 50);
        }
    }
    else if (verb == "touch")
    {
        if (argument.empty())
            return Error(command, "touch needs a file name");
        // Append mode creates a missing file and leaves the content of an existing one as it is.
        FILE* file = VexorFOpen(argument.c_str(), "ab");
        if (!file)
            return Error(command, "cannot create " + argument);
        std::fclose(file);
    }
    else if (verb == "frames")
    {
        PumpPosted();
    }
    else
    {
        // These verbs are logged and skipped without an error, so one script can serve both
        // windows and dialogs.
        for (const char* windowCommand : kWindowCommands)
        {
            if (verb == windowCommand)
            {
                DialogLog("ignored line %d: %s is not a dialog command", command.line, verb.c_str());
                return;
            }
        }
        Error(command, "unknown command \"" + verb + "\"");
    }
}

// May run several times for one dialog: AtEnd stays true, so each further Step comes back here and
// sends WM_CLOSE again until the dialog has ended.
void DialogScript::EndOfScript(Window* dialog)
{
    Send(dialog->handle, WM_CLOSE, 0, 0);
    if (dialog->ended)
        return;
    WindowManager& manager = WindowManager::Get();
    // A dialog that refuses to close while a worker runs gets asked again after the worker's news.
    if (AfxGetRunningWorkerCount() > 0 || manager.HasPosted())
    {
        manager.Wait(-1, 100);
        return;
    }
    // No worker runs and no message waits, so nothing is left that could change the dialog's
    // answer. It is ended by force as if cancelled, or the program would never finish after its
    // script.
    DialogLog("ignored close at the end of the script; dialog %u ended", dialog->resourceId);
    dialog->ended = true;
    dialog->result = IDCANCEL;
}
} // namespace afx
