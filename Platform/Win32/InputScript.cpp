// Input scripts (VEXOR_INPUT) and the frame limit (VEXOR_FRAMES).
//
// The message calls run the script when their queue is empty: commands run
// one after another until one produces input or waits for frames, so the
// program sees the same messages in the same order between the same frames
// on every run. When the script is done the main window gets WM_CLOSE.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"
#include "Platform/Win32/WindowSurface.h"
#include "Platform/Win32/InputScript.h"

using namespace vexor_win32;

namespace
{

// Parsed commands, progress and dialog answers sit in one process-wide Script, which the entry
// points use under its lock. VexorSetInputScript checks the whole text before it installs
// anything, so Execute can use the arguments without testing them again. PumpScript advances
// through the commands, OnMainFramePresented counts down the wait a "frames" command sets, and
// TakeScriptedAnswer hands queued answers to dialogs. Without a script the same state only counts
// frames towards a limit.
struct Command
{
    std::string verb;
    std::vector<std::string> args;
    int line = 0;
};

struct Script
{
    std::recursive_mutex lock;
    bool loaded = false;
    bool present = false; // a script is in use
    bool usable = true;   // false when VEXOR_INPUT could not be loaded
    std::vector<Command> commands;
    // Index of the next command to run; equals commands.size() when all have run.
    size_t next = 0;
    uint64_t framesToWait = 0;
    // Keeps the final WM_CLOSE to one per script. A "close" command does not set it.
    bool closeSent = false;
    std::deque<std::string> answers; // "" for cancel
    // Without a script: close after this many main-window frames (0: never).
    uint64_t frameLimit = 0;
    uint64_t framesSeen = 0;
};

Script& TheScript()
{
    static Script script;
    return script;
}

// Splits a line into words; "double quotes" keep spaces inside one word.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        // A quote counts only at the start of a word, so a"b c" gives the two words a"b and c". An
        // unclosed quote runs to the end of the line.
        if (line[i] == '"')
        {
            ++i;
            while (i < line.size() && line[i] != '"')
                word += line[i++];
            if (i < line.size())
                ++i;
        }
        else
        {
            while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

bool ParseCount(const std::string& text, long min, long max, long* value)
{
    // strtol would read empty text as 0 with the end pointer on the terminator, which would pass
    // the check below.
    if (text.empty())
        return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Trailing characters such as the x in "12x" fail here. Overflow does too: strtol then returns
    // the limit of long, which lies outside the ranges used in this file. *value is written only
    // on success.
    if (*end != '\0' || v < min || v > max)
        return false;
    *value = v;
    return true;
}

// Gate for Execute, which indexes args and ignores ParseCount's result; a new verb or a wider
// range must be changed in both places.
bool ValidCommand(const Command& c)
{
    long n;
    const std::string& v = c.verb;
    if (v == "frames")
        return c.args.size() == 1 && ParseCount(c.args[0], 0, 100000000, &n);
    if (v == "key" || v == "down" || v == "up" || v == "syskey")
        return c.args.size() == 1 && VexorVirtualKeyFromName(c.args[0].c_str()) != 0;
    // The range is that of a signed 16-bit number, since each coordinate travels in one half of
    // lParam.
    if (v == "move")
        return c.args.size() == 2 && ParseCount(c.args[0], -32768, 32767, &n) &&
               ParseCount(c.args[1], -32768, 32767, &n);
    if (v == "press" || v == "release")
        return c.args.size() == 1 && (c.args[0] == "left" || c.args[0] == "right");
    if (v == "drop")
        return !c.args.empty();
    if (v == "answer")
        return c.args.size() == 1;
    if (v == "close")
        return c.args.empty();
    return false;
}

// Bits 16..23 carry the virtual-key code in place of a hardware scan code. For F1 (0x70) without
// Alt, a first press gives 0x00700001, a repeated press 0x40700001 and a release 0xC0700001.
LPARAM KeyParam(int vk, bool down, bool wasDown, bool alt)
{
    LPARAM lParam = 1 | (static_cast<LPARAM>(vk & 0xFF) << 16);
    if (alt)
        lParam |= VEXOR_KEY_ALT_BIT;
    if (!down || wasDown)
        lParam |= VEXOR_KEY_PREVIOUS_BIT;
    if (!down)
        lParam |= VEXOR_KEY_RELEASED_BIT;
    return lParam;
}

void PressKey(HWND hwnd, int vk, bool alt)
{
    // Read before the state changes; otherwise every press would look like a repeat. Two "down"
    // commands without an "up" between them mark the second as a repeat.
    bool wasDown = IsKeyDown(vk);
    SetKeyDown(vk, true);
    // F10 and Alt combinations are system keys, as on Windows.
    bool system = alt || vk == VK_F10;
    PostInputMessage(hwnd, system ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(vk),
                     KeyParam(vk, true, wasDown, alt));
}

void ReleaseKey(HWND hwnd, int vk, bool alt)
{
    SetKeyDown(vk, false);
    bool system = alt || vk == VK_F10;
    PostInputMessage(hwnd, system ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(vk),
                     KeyParam(vk, false, true, alt));
}

POINT CursorInClient(HWND hwnd)
{
    POINT p = GetCursorScreenPos();
    POINT origin{0, 0};
    GetClientOrigin(hwnd, &origin);
    return {p.x - origin.x, p.y - origin.y};
}

// Runs one command against the main window. False when it must wait for a
// main window that does not exist yet; *delivered tells whether the command
// gave the program any input.
bool Execute(Script& s, const Command& c, bool* delivered = nullptr)
{
    if (delivered)
        *delivered = c.verb != "answer" && c.verb != "frames";
    HWND main = VexorGetMainWindow();
    const std::string& v = c.verb;
    if (v == "frames")
    {
        long n = 0;
        ParseCount(c.args[0], 0, 100000000, &n);
        s.framesToWait = static_cast<uint64_t>(n);
        return true;
    }
    if (v == "answer")
    {
        s.answers.push_back(c.args[0] == "cancel" ? std::string() : c.args[0]);
        return true;
    }
    if (!main)
        return false;
    if (v == "key" || v == "syskey")
    {
        int vk = VexorVirtualKeyFromName(c.args[0].c_str());
        bool alt = v == "syskey";
        if (alt)
            SetKeyDown(VK_MENU, true);
        PressKey(main, vk, alt);
        ReleaseKey(main, vk, alt);
        if (alt)
            SetKeyDown(VK_MENU, false);
    }
    else if (v == "down")
    {
        PressKey(main, VexorVirtualKeyFromName(c.args[0].c_str()), false);
    }
    else if (v == "up")
    {
        ReleaseKey(main, VexorVirtualKeyFromName(c.args[0].c_str()), false);
    }
    else if (v == "move")
    {
        long x = 0, y = 0;
        ParseCount(c.args[0], -32768, 32767, &x);
        ParseCount(c.args[1], -32768, 32767, &y);
        POINT origin{0, 0};
        GetClientOrigin(main, &origin);
        SetCursorScreenPos(origin.x + static_cast<int>(x), origin.y + static_cast<int>(y));
        // Outside the client area a move reaches the window only while it
        // has captured the mouse, as from the X server.
        if (MouseReachesWindow(main, static_cast<int>(x), static_cast<int>(y)))
            PostInputMessage(main, WM_MOUSEMOVE, MouseButtonsHeld(), MAKELPARAM(x, y));
        else if (delivered)
            *delivered = false;
    }
    else if (v == "press" || v == "release")
    {
        bool left = c.args[0] == "left";
        bool down = v == "press";
        SetKeyDown(left ? VK_LBUTTON : VK_RBUTTON, down);
        UINT message = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
        POINT p = CursorInClient(main);
        PostInputMessage(main, message, MouseButtonsHeld(), MAKELPARAM(p.x, p.y));
    }
    else if (v == "drop")
    {
        HDROP drop = MakeDrop(c.args, CursorInClient(main));
        PostInputMessage(main, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    }
    else if (v == "close")
    {
        PostInputMessage(main, WM_CLOSE, 0, 0);
    }
    return true;
}

// Reads VEXOR_INPUT, or sets the frame limit without one. False (reported on
// standard error) when the script cannot be loaded.
bool LoadLocked(Script& s)
{
    if (s.loaded)
        return s.usable;
    s.loaded = true;
    std::string error;
    const char* path = std::getenv("VEXOR_INPUT");
    if (path && *path)
    {
        if (!VexorLoadInputScript(path, &error))
        {
            std::fprintf(stderr, "Vexor3D: %s\n", error.c_str());
            s.usable = false;
        }
        return s.usable;
    }
    // No script: headless runs end by themselves after VEXOR_FRAMES frames.
    const char* frames = std::getenv("VEXOR_FRAMES");
    long limit = 600;
    if (frames && *frames && !ParseCount(frames, 0, 2000000000, &limit))
    {
        std::fprintf(stderr, "Vexor3D: VEXOR_FRAMES=%s is not a frame count; using 600\n", frames);
        limit = 600;
    }
    if (!UseX11() || (frames && *frames))
        s.frameLimit = static_cast<uint64_t>(limit);
    return true;
}

// Replaces the script with this text; false, with the line in *error, when a
// line cannot be read. `name` is the script's file, empty for none.
bool SetScript(const std::string& text, const std::string& name, std::string* error)
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    std::vector<Command> commands;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line))
    {
        ++number;
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::vector<std::string> words = Words(line);
        if (words.empty())
            continue;
        Command c;
        c.verb = words[0];
        for (char& ch : c.verb)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        c.args.assign(words.begin() + 1, words.end());
        c.line = number;
        if (!ValidCommand(c))
        {
            if (error)
                *error = "input script " + (name.empty() ? std::string() : "\"" + name + "\", ") + "line " +
                         std::to_string(number) + ": cannot read \"" + line + "\"";
            return false;
        }
        commands.push_back(c);
    }
    s.loaded = true;
    s.usable = true;
    s.present = true;
    s.commands = std::move(commands);
    s.next = 0;
    s.framesToWait = 0;
    s.closeSent = false;
    s.answers.clear();
    s.frameLimit = 0;
    s.framesSeen = 0;
    return true;
}

} // namespace

bool VexorSetInputScript(const std::string& text, std::string* error)
{
    return SetScript(text, std::string(), error);
}

bool VexorLoadInputScript(const char* path, std::string* error)
{
    std::ifstream file(VexorMapPath(path), std::ios::binary);
    if (!file)
    {
        if (error)
            *error = std::string("cannot open the input script \"") + (path ? path : "") + "\"";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return SetScript(text.str(), path, error);
}

bool VexorStartInputScript()
{
    // Without a script nothing is decided yet (the frame limit waits for the
    // back end, which a program without windows never picks).
    const char* path = std::getenv("VEXOR_INPUT");
    if (!path || !*path)
        return true;
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return LoadLocked(s);
}

void VexorClearInputScript(uint64_t frameLimit)
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.loaded = true;
    s.usable = true;
    s.present = false;
    s.commands.clear();
    s.next = 0;
    s.framesToWait = 0;
    s.closeSent = false;
    s.answers.clear();
    s.frameLimit = frameLimit;
    s.framesSeen = 0;
}

bool VexorInputScriptFinished()
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // True once the final WM_CLOSE has been posted; the window may not have handled it yet.
    return s.present && s.closeSent;
}

bool vexor_win32::PumpScript()
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    LoadLocked(s);
    if (!s.present || s.framesToWait > 0)
        return false;
    while (s.next < s.commands.size())
    {
        const Command& c = s.commands[s.next];
        bool delivered = false;
        if (!Execute(s, c, &delivered))
            return false; // waits for the main window
        ++s.next;
        if (delivered)
            return true;
        if (s.framesToWait > 0)
            return false;
    }
    if (!s.closeSent)
    {
        HWND main = VexorGetMainWindow();
        if (!main)
            return false;
        s.closeSent = true;
        PostInputMessage(main, WM_CLOSE, 0, 0);
        return true;
    }
    return false;
}

void vexor_win32::OnMainFramePresented()
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    LoadLocked(s);
    if (s.present)
    {
        if (s.framesToWait > 0)
            --s.framesToWait;
        return;
    }
    ++s.framesSeen;
    // Testing for equality posts WM_CLOSE at one frame only, even if the program goes on
    // presenting.
    if (s.frameLimit > 0 && s.framesSeen == s.frameLimit)
    {
        if (HWND main = VexorGetMainWindow())
            PostInputMessage(main, WM_CLOSE, 0, 0);
    }
}

// Returns 1 with *path set, 0 for cancel, or -1 when the script has no answer; *path is left alone
// in the last two cases.
int vexor_win32::TakeScriptedAnswer(std::string* path)
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    LoadLocked(s);
    // An "answer" right after the command that opened the dialog counts too.
    if (s.answers.empty() && s.present && s.next < s.commands.size() && s.commands[s.next].verb == "answer")
    {
        // Takes just one command, even during a "frames" wait, and steps past it so that
        // PumpScript does not queue the same answer again.
        Execute(s, s.commands[s.next]);
        ++s.next;
    }
    if (s.answers.empty())
        return -1;
    std::string answer = s.answers.front();
    s.answers.pop_front();
    if (answer.empty())
        return 0;
    *path = answer;
    return 1;
}

bool VexorScriptInUse()
{
    Script& s = TheScript();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Loads first, so the answer is right even before the first pump or frame.
    LoadLocked(s);
    return s.present;
}
