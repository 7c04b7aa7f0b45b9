// Shell and common dialogs of the Win32 stand-in: dropped files (HDROP) and
// the file open/save dialogs.
//
// Dialog answers come from the input script; without a scripted answer the
// x11 back end asks zenity (when installed) or the terminal, and headless
// runs see the dialog cancelled. Both hand out full Windows names, as the
// program would get them on Windows.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"

// Handed to posix_spawnp in AskZenity so that the dialog process gets the same environment as this
// one.
extern char** environ;

using namespace vexor_win32;

// ---------------------------------------------------------------------------
// Dropped files
// ---------------------------------------------------------------------------
namespace
{

// One drop operation: the file paths in the order MakeDrop received them, and the drop point that
// DragQueryPoint later returns unchanged.
struct Drop
{
    std::vector<std::string> paths;
    POINT point{};
};

// Table of drops that have been made and not yet finished. The lock covers both the map and the
// counter; a drop stays in the map until DragFinish erases it, so a handler that skips DragFinish
// keeps its paths in memory.
struct Drops
{
    std::mutex lock;
    std::map<uintptr_t, Drop> live;
    uintptr_t next = 0x44520010;
};

// Built on first use, so the table exists no matter which function reaches it first.
Drops& TheDrops()
{
    static Drops drops;
    return drops;
}

} // namespace

HDROP vexor_win32::MakeDrop(const std::vector<std::string>& paths, POINT point)
{
    Drops& d = TheDrops();
    std::lock_guard<std::mutex> guard(d.lock);
    // As on Windows, a drop holds full names, whatever form the files came in
    // (host paths from other programs, names as a script wrote them).
    std::vector<std::string> names;
    for (const std::string& path : paths)
        names.push_back(FullWindowsName(path, nullptr));
    uintptr_t id = d.next;
    d.next += 0x10;
    d.live[id] = Drop{names, point};
    return reinterpret_cast<HDROP>(id);
}

void DragAcceptFiles(HWND hwnd, BOOL accept)
{
    SetWindowAcceptsFiles(hwnd, accept != FALSE);
}

namespace
{

// Returns 0 to 15 for a hex digit in either case and -1 for other characters, which is how
// ParseUriList detects a broken escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::vector<std::string> vexor_win32::ParseUriList(const std::string& text)
{
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Lines of such a list end in CR LF; the split on LF leaves the CR behind, and a
        // terminating NUL may trail the last line. Either one would otherwise become part of the
        // file name.
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0'))
            line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 5, "file:") != 0)
            continue;
        // "file:///path" or "file://host/path": the path starts at the
        // first '/' after the authority.
        size_t at = 5;
        // Without the double slash, as in "file:/tmp/x", the path begins right after the colon and
        // index 5 is kept.
        if (line.compare(at, 2, "//") == 0)
        {
            size_t slash = line.find('/', at + 2);
            if (slash == std::string::npos)
                continue;
            at = slash;
        }
        std::string path;
        bool ok = true;
        for (size_t i = at; i < line.size(); ++i)
        {
            if (line[i] != '%')
            {
                path += line[i];
                continue;
            }
            // Past the end of the line the digit counts as invalid, so a truncated escape such as
            // "%4" is rejected instead of read out of bounds.
            int high = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
            int low = i + 2 < line.size() ? HexValue(line[i + 2]) : -1;
            // An escaped NUL (%00) is refused as well, since it would cut the path short once it
            // is used as a C string. One bad escape drops the whole entry, not just the character.
            if (high < 0 || low < 0 || (high == 0 && low == 0))
            {
                ok = false;
                break;
            }
            path += static_cast<char>(high * 16 + low);
            // Skips the two hex digits; the loop's own increment steps over the percent sign.
            i += 2;
        }
        if (ok && !path.empty())
            paths.push_back(path);
    }
    return paths;
}

// Serves three requests through one call: index 0xFFFFFFFF gives the number of files, a null
// buffer gives the length of one path without its NUL, and otherwise the path is copied. An
// unknown handle or an index past the end gives 0.
UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size)
{
    Drops& d = TheDrops();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.live.find(reinterpret_cast<uintptr_t>(drop));
    if (it == d.live.end())
        return 0;
    const std::vector<std::string>& paths = it->second.paths;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(paths.size());
    if (index >= paths.size())
        return 0;
    const std::string& path = paths[index];
    if (!buffer)
        return static_cast<UINT>(path.size());
    // Must come before the subtraction below, because size is unsigned and size - 1 would wrap
    // around.
    if (size == 0)
        return 0;
    // Cuts the path to leave room for the NUL: with a size of 5, a ten-character path gives four
    // characters and a return value of 4.
    size_t n = std::min(path.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
    return static_cast<UINT>(n);
}

BOOL DragQueryPoint(HDROP drop, LPPOINT point)
{
    Drops& d = TheDrops();
    std::lock_guard<std::mutex> guard(d.lock);
    auto it = d.live.find(reinterpret_cast<uintptr_t>(drop));
    if (it == d.live.end() || !point)
        return FALSE;
    *point = it->second.point;
    return TRUE;
}

// Frees the stored paths. Later queries with the same handle find nothing and return 0 or FALSE;
// finishing twice does no harm.
void DragFinish(HDROP drop)
{
    Drops& d = TheDrops();
    std::lock_guard<std::mutex> guard(d.lock);
    d.live.erase(reinterpret_cast<uintptr_t>(drop));
}

// ---------------------------------------------------------------------------
// File dialogs
// ---------------------------------------------------------------------------
namespace
{

// Kept per thread and cleared at the start of each dialog. After a FALSE result, zero therefore
// means a cancelled dialog or a file or folder that failed its check, and nonzero means a bad call
// or a short buffer.
thread_local DWORD t_dialogError = 0;

// Pairs of description and pattern, each ended by a NUL, the list by two.
std::vector<std::pair<std::string, std::string>> FilterPairs(LPCSTR filter)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (!filter)
        return pairs;
    const char* p = filter;
    // A sane bound: no filter list is longer than this.
    const char* limit = filter + 65536;
    // An empty description ends the list, which is the second NUL of the terminator.
    // "Maps\0*.map\0\0" gives the single pair ("Maps", "*.map").
    while (p < limit && *p)
    {
        std::string text = p;
        p += text.size() + 1;
        // A description with no pattern after it is dropped and ends the list.
        if (p >= limit || !*p)
            break;
        std::string pattern = p;
        p += pattern.size() + 1;
        pairs.emplace_back(text, pattern);
    }
    return pairs;
}

// Runs zenity with these arguments; 1 with a path, 0 cancelled, -1 when it
// cannot be run.
int AskZenity(const std::vector<std::string>& arguments, std::string* path)
{
    // posix_spawnp wants mutable char pointers, hence the copy. The pointers refer into args, so
    // that vector must not change until the spawn has returned.
    std::vector<char*> argv;
    std::vector<std::string> args = arguments;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its write end, or the read loop below would never see end of file.
    close(pipeFds[1]);
    if (rc != 0)
    {
        close(pipeFds[0]);
        return -1;
    }
    std::string out;
    char buffer[512];
    ssize_t n;
    // Reads to end of file before waiting for the child, which could otherwise block on a full
    // pipe while the parent waits for it to exit. An interrupted read is retried.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    // A child ended by a signal counts as a cancelled dialog, so the user isn't asked again on the
    // terminal.
    if (!WIFEXITED(status))
        return 0;
    if (WEXITSTATUS(status) == 127)
        return -1; // not installed after all
    if (WEXITSTATUS(status) != 0)
        return 0;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    if (out.empty())
        return 0;
    *path = out;
    return 1;
}

// A line typed on the terminal, or read from standard input when that is a
// pipe or a file. 1 with a path, 0 cancelled, -1 when there is nobody to ask
// (standard input is no terminal and has nothing to read).
int AskTerminal(const char* title, std::string* path)
{
    const bool terminal = isatty(STDIN_FILENO) != 0;
    if (terminal)
    {
        std::fprintf(stderr, "%s - file name (empty to cancel): ", title ? title : "Open");
        std::fflush(stderr);
    }
    std::string line;
    if (!std::getline(std::cin, line))
    {
        std::cin.clear();
        return terminal ? 0 : -1;
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return 0;
    // "~/" as a shell would read it.
    const char* home = std::getenv("HOME");
    if (line.compare(0, 2, "~/") == 0 && home && *home)
        line = std::string(home) + line.substr(1);
    *path = line;
    return 1;
}

int AskUser(const OPENFILENAMEA* ofn, bool save, std::string* path)
{
    std::vector<std::string> args = {"zenity", "--file-selection"};
    // A dialog whose file need not exist takes new names too.
    if (save || !(ofn->Flags & OFN_FILEMUSTEXIST))
        args.push_back("--save");
    if (ofn->lpstrTitle)
        args.push_back(std::string("--title=") + ofn->lpstrTitle);
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir)
        args.push_back("--filename=" + VexorMapPath(ofn->lpstrInitialDir) + "/");
    for (const auto& [text, pattern] : FilterPairs(ofn->lpstrFilter))
    {
        std::string patterns = pattern;
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        args.push_back("--file-filter=" + text + " | " + patterns);
    }
    int answer = AskZenity(args, path);
    if (answer >= 0)
        return answer;
    answer = AskTerminal(ofn->lpstrTitle, path);
    if (answer >= 0)
        return answer;
    // Nobody to ask: say so, once, rather than cancel without a word.
    static std::once_flag told;
    std::call_once(told, [] {
        std::fprintf(stderr, "Vexor3D: no file dialog can be shown (zenity is not installed and there is "
                             "no terminal to ask on): file dialogs are cancelled\n");
    });
    return 0;
}

BOOL RunFileDialog(LPOPENFILENAMEA ofn, bool save)
{
    t_dialogError = 0;
    if (!ofn ||
        (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400A))
    {
        t_dialogError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (!ofn->lpstrFile || ofn->nMaxFile == 0)
    {
        t_dialogError = CDERR_INITIALIZATION;
        return FALSE;
    }
    std::string path;
    int answer = TakeScriptedAnswer(&path);
    if (answer < 0)
        answer = UseX11() ? AskUser(ofn, save, &path) : 0;
    if (answer == 0)
        return FALSE; // cancelled: the buffer is left as it was

    // The default extension is added to a name typed without one.
    size_t nameStart = path.find_last_of("\\/:");
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    if (ofn->lpstrDefExt && *ofn->lpstrDefExt && path.find('.', nameStart) == std::string::npos)
        path += std::string(".") + ofn->lpstrDefExt;
    // As on Windows the dialog answers with a full name; what was typed
    // relative to it is taken from the initial folder.
    path = FullWindowsName(path, ofn->lpstrInitialDir);
    nameStart = path.find_last_of('\\') + 1;

    DWORD attributes = GetFileAttributesA(path.c_str());
    if ((ofn->Flags & OFN_FILEMUSTEXIST) &&
        (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)))
    {
        std::fprintf(stderr, "%s: \"%s\" does not exist\n", ofn->lpstrTitle ? ofn->lpstrTitle : "Open",
                     path.c_str());
        return FALSE;
    }
    if ((ofn->Flags & OFN_PATHMUSTEXIST) && nameStart > 0)
    {
        std::string folder = path.substr(0, nameStart);
        DWORD folderAttributes = GetFileAttributesA(folder.c_str());
        if (folderAttributes == INVALID_FILE_ATTRIBUTES || !(folderAttributes & FILE_ATTRIBUTE_DIRECTORY))
        {
            std::fprintf(stderr, "%s: the folder \"%s\" does not exist\n",
                         ofn->lpstrTitle ? ofn->lpstrTitle : "Open", folder.c_str());
            return FALSE;
        }
    }
    if (path.size() + 1 > ofn->nMaxFile)
    {
        t_dialogError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::memcpy(ofn->lpstrFile, path.c_str(), path.size() + 1);
    size_t dot = path.find_last_of('.');
    ofn->nFileOffset = static_cast<WORD>(nameStart);
    ofn->nFileExtension =
        static_cast<WORD>(dot != std::string::npos && dot >= nameStart ? dot + 1 : path.size());
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0)
    {
        std::string name = path.substr(nameStart);
        size_t n = std::min(name.size(), static_cast<size_t>(ofn->nMaxFileTitle - 1));
        std::memcpy(ofn->lpstrFileTitle, name.data(), n);
        ofn->lpstrFileTitle[n] = '\0';
    }
    return TRUE;
}

} // namespace

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn)
{
    return RunFileDialog(ofn, false);
}
BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn)
{
    return RunFileDialog(ofn, true);
}
DWORD CommDlgExtendedError()
{
    return t_dialogError;
}
