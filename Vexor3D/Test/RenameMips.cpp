// rename-mips: moves a folder of TGA textures into another folder and renames
// their mip-level files from "name1.tga" .. "name9.tga" to the engine's
// "name_1.tga" .. "name_9.tga". A level file is renamed only while the chain
// holds: same image type and pixel depth as level 0, and level 0's size halved
// once per level. Everything else is moved under its own name.
//
// The routines are also compiled into the tool's tests; those define
// VX3D_RENAME_MIPS_NO_ENTRY to leave out the program entry.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "Platform/Win32/Win32.h"
#include "Utilities/BaseTypes.h"
#include "Utilities/DynArray.h"
#include "VX3D_Util.h"

// The 18-byte TGA header as stored in the file (little-endian fields).
struct TGAHeaderRaw
{
    u8 m_id_length;
    u8 m_colour_map_type;
    u8 m_image_type;
    u8 m_colour_map_first[2];
    u8 m_colour_map_length[2];
    u8 m_colour_map_entry_bits;
    u8 m_x_origin[2];
    u8 m_y_origin[2];
    u8 m_width[2];
    u8 m_height[2];
    u8 m_pixel_depth;
    u8 m_descriptor;

    unsigned Width() const { return m_width[0] | (m_width[1] << 8); }
    unsigned Height() const { return m_height[0] | (m_height[1] << 8); }
};
static_assert(sizeof(TGAHeaderRaw) == 18, "TGA header is 18 bytes");

// Longest path the routines build, terminator included.
constexpr int RENAME_MIPS_PATH_SIZE = 2 * MAX_PATH;

// Compares the first min(length a, length b) characters, ignoring case.
bool StartsWithNoCase(const char* a, const char* b)
{
    size_t n = std::strlen(a);
    size_t nb = std::strlen(b);
    if (nb < n)
        n = nb;
    for (size_t i = 0; i < n; ++i)
    {
        char ca = a[i];
        char cb = b[i];
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

// Cuts the name at its first ".tga", any case.
void StripTgaExtension(char* name)
{
    int last = static_cast<int>(std::strlen(name)) - 4;
    for (int i = 0; i <= last; ++i)
    {
        if (StartsWithNoCase(name + i, ".tga"))
        {
            name[i] = '\0';
            return;
        }
    }
}

// The header of a file; a file that does not open gives pixel depth 0, and so
// does a file too short to hold a header.
TGAHeaderRaw* ReadTGAHeaderRaw(TGAHeaderRaw* header, const char* file)
{
    std::memset(header, 0, sizeof(*header));
    HANDLE handle = CreateFileA(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
    {
        header->m_pixel_depth = 0;
        return header;
    }
    DWORD read = 0;
    BOOL ok = ReadFile(handle, header, sizeof(*header), &read, nullptr);
    CloseHandle(handle);
    VX3D_ASSERT_AT(ok && read == sizeof(*header), "RenameMips", 67);
    if (!ok || read != sizeof(*header))
        std::memset(header, 0, sizeof(*header));
    return header;
}

namespace
{
// out := a + b + c + d; false (out empty) when it does not fit.
bool JoinPath(char (&out)[RENAME_MIPS_PATH_SIZE], const char* a, const char* b, const char* c = "",
              const char* d = "")
{
    int n = std::snprintf(out, sizeof(out), "%s%s%s%s", a, b, c, d);
    if (n < 0 || n >= static_cast<int>(sizeof(out)))
    {
        out[0] = '\0';
        return false;
    }
    return true;
}

char* CopyName(const char* name)
{
    size_t n = std::strlen(name);
    char* copy = new (std::nothrow) char[n + 1];
    if (copy)
        std::memcpy(copy, name, n + 1);
    return copy;
}

// File names (not folders) matching source + "*.tga", as owned copies.
void FindTgaFiles(const char* source, DynArray<char*>* names)
{
    char pattern[RENAME_MIPS_PATH_SIZE];
    if (!JoinPath(pattern, source, "*.tga"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do
    {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        found.cFileName[sizeof(found.cFileName) - 1] = '\0';
        if (char* copy = CopyName(found.cFileName))
            names->Add(copy);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void FreeNames(DynArray<char*>* names)
{
    for (char* name : *names)
        delete[] name;
    names->Clear();
}
} // namespace

void RenameMipsOfTexture(const char* name, const char* source, const char* destination)
{
    char path[RENAME_MIPS_PATH_SIZE];
    if (!JoinPath(path, source, name, ".tga"))
        return;
    TGAHeaderRaw level0;
    ReadTGAHeaderRaw(&level0, path);
    if (level0.m_pixel_depth == 0)
        return;
    for (int level = 1; level <= 9; ++level)
    {
        char digit[2] = {static_cast<char>('0' + level), '\0'};
        char suffix[4] = {'_', digit[0], '\0', '\0'};
        if (!JoinPath(path, source, name, digit, ".tga"))
            return;
        TGAHeaderRaw header;
        ReadTGAHeaderRaw(&header, path);
        bool match = header.m_pixel_depth != 0 && header.m_image_type == level0.m_image_type &&
                     header.m_pixel_depth == level0.m_pixel_depth &&
                     header.Width() == (level0.Width() >> level) &&
                     header.Height() == (level0.Height() >> level);
        if (!match)
            return;
        char target[RENAME_MIPS_PATH_SIZE];
        if (!JoinPath(target, destination, name, suffix, ".tga"))
            return;
        // A failed move leaves the file where it is; step 3 moves it unrenamed.
        MoveFileA(path, target);
    }
}

void RenameMips(const char* source, const char* destination)
{
    DynArray<char*> names;
    FindTgaFiles(source, &names);
    if (names.GetCount() == 0)
        return;
    for (char* name : names)
    {
        StripTgaExtension(name);
        RenameMipsOfTexture(name, source, destination);
    }
    FreeNames(&names);

    // What is left: level-0 files and the level files whose chain broke.
    FindTgaFiles(source, &names);
    for (const char* name : names)
    {
        char from[RENAME_MIPS_PATH_SIZE];
        char to[RENAME_MIPS_PATH_SIZE];
        if (JoinPath(from, source, name) && JoinPath(to, destination, name))
            MoveFileA(from, to);
    }
    FreeNames(&names);
}

#if !defined(VX3D_RENAME_MIPS_NO_ENTRY)
namespace
{
// The next argument of a command line (double quotes group), or empty.
std::string NextArgument(const char*& p)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    std::string argument;
    bool quoted = false;
    for (; *p && (quoted || (*p != ' ' && *p != '\t')); ++p)
    {
        if (*p == '"')
            quoted = !quoted;
        else
            argument += *p;
    }
    return argument;
}

// Folder names are used as prefixes, so they end with a separator.
std::string AsFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    return folder;
}
} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int)
{
    const char* p = commandLine ? commandLine : "";
    std::string source = NextArgument(p);
    std::string destination = NextArgument(p);
    std::string extra = NextArgument(p);
    if (source.empty() || destination.empty() || !extra.empty())
    {
        std::fputs("usage: rename-mips SOURCE_FOLDER DESTINATION_FOLDER\n", stderr);
        return 1;
    }
    // The routine moves nothing into a folder that is not there, and says
    // nothing about it: the program does.
    for (const std::string* folder : {&source, &destination})
    {
        const DWORD attributes = GetFileAttributesA(folder->c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        {
            std::fprintf(stderr, "rename-mips: the %s folder '%s' does not exist\n",
                         folder == &source ? "source" : "destination", folder->c_str());
            return 1;
        }
    }
    source = AsFolder(source);
    destination = AsFolder(destination);
    RenameMips(source.c_str(), destination.c_str());
    return 0;
}
#endif
