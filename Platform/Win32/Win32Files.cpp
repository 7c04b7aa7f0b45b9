// Files of the Win32 stand-in: the Windows-to-host name mapping, the file
// handle calls, directory search, rename and the attribute calls.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"

using namespace vexor_win32;

namespace
{

// Names are accepted with either slash, in any mix. On the host side the path code joins with '/'
// alone.
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The sizes are compared first, so the loop can index both strings by one counter. The casts
// matter because tolower is undefined for negative values, which bytes above 127 become where char
// is signed.
bool EqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// lstat looks at the entry itself, so a symbolic link counts as present even when its target is
// gone. An empty path stands for the working folder, as in the other helpers here.
bool PathExists(const std::string& path)
{
    struct stat st;
    return lstat(path.empty() ? "." : path.c_str(), &st) == 0;
}

// An empty folder means the working folder, so the name stays relative; adding a slash there would
// turn it into a path from the root. The root itself already ends in a slash: "/" and "etc" give
// "/etc".
std::string Join(const std::string& folder, const std::string& name)
{
    if (folder.empty())
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

// The entry of `folder` whose name equals `name` ignoring case; the smallest
// in byte order when several do, so the choice is the same every run.
bool FindNoCase(const std::string& folder, const std::string& name, std::string* found)
{
    // A folder that can't be opened, or a path that is no folder, counts as holding no match.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (dirent* entry = readdir(dir))
    {
        std::string candidate = entry->d_name;
        // *found is read only once a match has been stored, so the caller need not initialise it.
        // With "Readme" and "README" both on disk, "readme" gives "README", because 'E' sorts
        // before 'e'.
        if (EqualNoCase(candidate, name) && (!any || candidate < *found))
        {
            *found = candidate;
            any = true;
        }
    }
    closedir(dir);
    return any;
}

// Folder a drive letter stands for: $VEXOR_DRIVE_X, else the working folder
// for C:, the host's root for Z: (so that every host file has a Windows name)
// and a folder named after the letter (lower case) in the working folder for
// others.
std::string DriveRoot(char letter, bool* set = nullptr)
{
    // The variable's name uses the upper-case letter and the default folder the lower-case one, so
    // "d:" and "D:" lead to the same place.
    char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    std::string variable = std::string("VEXOR_DRIVE_") + upper;
    if (set)
        *set = false;
    // A variable that is set but empty counts as not set, and the default for the letter applies.
    if (const char* value = std::getenv(variable.c_str()); value && *value)
    {
        if (set)
            *set = true;
        return value;
    }
    // Empty means relative to the working folder, which Join and PathExists both understand.
    if (upper == 'C')
        return "";
    if (upper == 'Z')
        return "/";
    return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(letter))));
}

// The components of an absolute host path, "." and ".." resolved by name (as
// Windows resolves them in a full name); a relative path is taken from the
// working folder.
std::vector<std::string> AbsoluteComponents(const std::string& path)
{
    std::string full = path;
    if (full.empty() || full[0] != '/')
    {
        char cwd[4096];
        // If the working folder can't be read, the path is taken from the root instead.
        std::string base = getcwd(cwd, sizeof cwd) ? cwd : "/";
        full = full.empty() ? base : base + "/" + full;
    }
    std::vector<std::string> parts;
    size_t i = 0;
    // The bound is inclusive so that a path ending in '/' finishes on an empty part, which is
    // skipped. After the last part i is size + 1 and the loop ends. "/a/./b/../c" gives "a", "c".
    while (i <= full.size())
    {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..")
        {
            // ".." at the root stays at the root, so "/../a" gives just "a".
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    return parts;
}

// Several host errors share one Windows code, and anything unlisted becomes
// ERROR_INVALID_FUNCTION. EEXIST gives the code for files; CreateDirectoryA picks its own code for
// that case before coming here.
DWORD ErrnoToWin32(int error)
{
    switch (error)
    {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

// Call this straight after the failing call: it reads errno, which any later library call, even a
// cleanup such as fclose, may change.
void SetErrnoError()
{
    SetLastError(ErrnoToWin32(errno));
}

// Windows has no signal for a file that grows past a limit: a write past it
// fails like any other. Set before the first file is opened for writing.
void IgnoreFileSizeSignal()
{
    // The static initialiser runs once, on the first call, and the setting holds for the whole
    // process. A write past the limit then fails with EFBIG, which ErrnoToWin32 turns into
    // ERROR_FILE_TOO_LARGE.
    static const bool ignored = signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)ignored;
}

} // namespace

// Turns a Windows name into a host path one component at a time, each looked up in the part
// already mapped. If the working folder holds "data/X.TXT", then "C:\Data\x.txt" gives
// "data/X.TXT". The result is relative whenever the name or its drive's folder is. A null name
// gives an empty string, but an empty name gives ".".
std::string VexorMapPath(const char* windowsPath)
{
    if (!windowsPath)
        return std::string();
    const char* p = windowsPath;
    std::string result;
    if (std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':')
    {
        // The separator after the colon becomes an empty component and is skipped below, so
        // "C:foo" and "C:\foo" map to the same path.
        result = DriveRoot(p[0]);
        p += 2;
    }
    else if (IsSeparator(p[0]))
    {
        // A rooted name without a drive is a host path from the root.
        result.push_back('/');
    }

    // Walk the components, keeping the case on disk where a match exists.
    bool folderExists = true;
    size_t i = 0;
    const size_t length = std::strlen(p);
    bool any = false;
    // The bound is inclusive so that a name ending in a separator, or an empty one, still makes a
    // last pass with an empty component and leaves through a break.
    while (i <= length)
    {
        size_t j = i;
        while (j < length && !IsSeparator(p[j]))
            ++j;
        std::string component(p + i, j - i);
        bool last = j >= length;
        i = j + 1;
        // Doubled and trailing separators and "." add nothing to the path: "a\\.\b\" maps like
        // "a\b".
        if (component.empty() || component == ".")
        {
            if (last)
                break;
            continue;
        }
        any = true;
        std::string chosen = component;
        // ".." goes into the path as it stands and is left for the host to resolve. Once a
        // component has not been found, the disk is no longer searched and later components keep
        // the spelling given, which is what a name about to be created needs.
        if (component != ".." && folderExists)
        {
            std::string exact = Join(result, component);
            // The exact spelling wins over a match in another case, and the folder is scanned only
            // when the exact name is missing.
            if (!PathExists(exact))
            {
                std::string found;
                if (FindNoCase(result, component, &found))
                    chosen = found;
                else
                    folderExists = false; // the rest cannot exist either
            }
        }
        result = Join(result, chosen);
        if (last)
            break;
    }
    // Nothing but a drive whose folder is the working folder, such as "C:\", would leave an empty
    // path, which host calls reject. A drive on the root already gives "/".
    if (!any && result.empty())
        return ".";
    return result;
}

// Works on whole components, so a drive folder "/work/app" does not match "/work/apple". With the
// working folder "/work/app" and no variables set, "/work/app/a.txt" matches C: with two parts and
// gives "C:\a.txt", while "/etc/x" matches only Z: and gives "Z:\etc\x".
std::string VexorWindowsPath(const char* hostPath)
{
    const std::vector<std::string> parts = AbsoluteComponents(hostPath ? hostPath : "");
    // The drive whose folder is the longest leading part of the path: C:, Z:
    // and every drive given a folder; on a tie the first letter.
    char best = 0;
    size_t bestLength = 0;
    for (char letter = 'A'; letter <= 'Z'; ++letter)
    {
        bool set = false;
        std::string root = DriveRoot(letter, &set);
        // A letter without a variable stands for a folder inside the working folder and is passed
        // over here, so such a path is named through another drive.
        if (!set && letter != 'C' && letter != 'Z')
            continue;
        const std::vector<std::string> rootParts = AbsoluteComponents(root);
        // The size test also guards the std::equal below, which reads as many parts of the path as
        // the root has. Testing best lets a root of no parts win while nothing is chosen yet, and
        // "<=" keeps the earlier letter on a tie.
        if (rootParts.size() > parts.size() || (best && rootParts.size() <= bestLength))
            continue;
        if (!std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
            continue;
        best = letter;
        bestLength = rootParts.size();
    }
    // No drive stands for the root: a rooted name, which maps to the host's
    // root as well.
    std::string result = best ? std::string(1, best) + ":\\" : std::string("\\");
    // A path equal to the drive's folder has no parts left, and the result stays "C:\". Without a
    // drive no part is skipped.
    for (size_t i = best ? bestLength : 0; i < parts.size(); ++i)
    {
        // The prefix already ends in a backslash, so none is added before the first part.
        if (result.back() != '\\')
            result += '\\';
        result += parts[i];
    }
    return result;
}

// Goes to a host path and back, which makes the name absolute, resolves its dots and takes on the
// case found on disk. With folder "C:\data", the name "..\x" becomes "data/../x" and then "C:\x".
// The folder is used only for a name with neither a drive nor a leading separator.
std::string vexor_win32::FullWindowsName(const std::string& name, const char* folder)
{
    const bool drive = name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':';
    const bool rooted = !name.empty() && IsSeparator(name[0]);
    std::string host;
    if (drive || rooted || !folder || !*folder)
        host = VexorMapPath(name.c_str());
    else
        host = VexorMapPath((std::string(folder) + "\\" + name).c_str());
    return VexorWindowsPath(host.c_str());
}

// Matches without regard to case; '?' takes exactly one character and '*' any number, including
// none. A null argument matches nothing.
bool VexorWildcardMatch(const char* pattern, const char* name)
{
    if (!pattern || !name)
        return false;
    // Greedy match with one backtrack point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name)
    {
        // This test comes first so that '*' in the pattern is never compared as a plain character.
        // The star starts by matching nothing.
        if (*pattern == '*')
        {
            star = pattern++;
            resume = name;
        }
        else if (*pattern == '?' || (*pattern && std::tolower(static_cast<unsigned char>(*pattern)) ==
                                                     std::tolower(static_cast<unsigned char>(*name))))
        {
            ++pattern;
            ++name;
        }
        else if (star)
        {
            // On a mismatch the last star takes one more character and the rest of the pattern is
            // tried again from there. For "*.txt" and "a.b.txt", the first '.' fits but 't'
            // against 'b' does not, so the star grows until it covers "a.b".
            pattern = star + 1;
            name = ++resume;
        }
        else
        {
            return false;
        }
    }
    // Stars left over when the name ends match nothing. For "*.*" and "README" the first star has
    // taken the whole name and ".*" remains, which the next test accepts.
    while (*pattern == '*')
        ++pattern;
    // "*.*" matches names without a dot, as on Windows.
    if (pattern[0] == '.' && pattern[1] == '*' && pattern[2] == '\0')
        return true;
    return *pattern == '\0';
}

// Reports failure through errno rather than the Win32 last error; CopyFileA converts it. The
// caller closes the returned stream.
FILE* VexorFOpen(const char* windowsPath, const char* mode)
{
    if (!windowsPath || !mode)
    {
        errno = EINVAL;
        return nullptr;
    }
    // As on Windows: no name opens nothing, and a folder is not a file
    // (this host's fopen would open a folder for reading).
    if (!*windowsPath)
    {
        errno = ENOENT;
        return nullptr;
    }
    // 't' (text) is the default on this host; 'b' is accepted by fopen.
    std::string hostMode;
    for (const char* m = mode; *m; ++m)
        if (*m != 't')
            hostMode += *m;
    std::string path = VexorMapPath(windowsPath);
    struct stat st;
    // stat follows links, so a link to a folder is refused too. A name that doesn't exist falls
    // through to fopen, which creates it or sets errno.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        errno = EACCES;
        return nullptr;
    }
    // A plain "r" stream can't grow a file, so the signal setting is left alone for it.
    if (hostMode.find_first_of("wa+") != std::string::npos)
        IgnoreFileSizeSignal();
    return std::fopen(path.c_str(), hostMode.c_str());
}

// Besides files, std::remove also deletes an empty folder on this host, unlike DeleteFileA, which
// refuses folders. A null name returns -1 without setting errno.
int VexorRemove(const char* windowsPath)
{
    if (!windowsPath)
        return -1;
    return std::remove(VexorMapPath(windowsPath).c_str());
}

// The host's rename replaces an existing target file; MoveFileA is the call that refuses one.
int VexorRename(const char* oldWindowsPath, const char* newWindowsPath)
{
    if (!oldWindowsPath || !newWindowsPath)
        return -1;
    return std::rename(VexorMapPath(oldWindowsPath).c_str(), VexorMapPath(newWindowsPath).c_str());
}

// ---------------------------------------------------------------------------
// File handles
// ---------------------------------------------------------------------------
namespace
{

// Owns the descriptor, which is closed when the last shared_ptr to the object goes. Descriptor 0
// is a valid one, so -1 marks an object without a file.
struct FileObject : KernelObject
{
    int fd = -1;
    ~FileObject() override
    {
        if (fd >= 0)
            close(fd);
    }
};

// Sets the last error itself, so callers only return their own failure value. The shared_ptr they
// hold keeps the descriptor open until their call ends, even if the handle is removed meanwhile.
std::shared_ptr<FileObject> FindFile(HANDLE handle)
{
    auto file = FindHandleAs<FileObject>(handle);
    if (!file)
        SetLastError(ERROR_INVALID_HANDLE);
    return file;
}

} // namespace

// Share mode, security attributes and template handle are ignored, and of the flags only
// FILE_ATTRIBUTE_READONLY has an effect. Failure returns INVALID_HANDLE_VALUE, not null.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE)
{
    if (!fileName || !*fileName)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    int flags = O_CLOEXEC;
    bool read = (desiredAccess & GENERIC_READ) != 0;
    bool write = (desiredAccess & GENERIC_WRITE) != 0;
    // A request with neither generic access bit opens the file for reading.
    flags |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
    switch (creationDisposition)
    {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        if (!write)
        {
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
        }
        flags |= O_TRUNC;
        break;
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string path = VexorMapPath(fileName);
    struct stat st;
    // The host would open a folder for reading, so folders are refused before open is reached.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    // This has to be asked before open, which may create the file; afterwards there would be no
    // telling whether it was already there.
    bool existed = stat(path.c_str(), &st) == 0;
    if (write)
        IgnoreFileSizeSignal();
    // The mode counts only when open creates the file, and the process's umask takes bits away
    // from it. 0444 leaves no write bit, which AttributesOf later reports as read-only.
    mode_t mode = (flagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
    int fd = open(path.c_str(), flags, mode);
    if (fd < 0)
    {
        SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : ErrnoToWin32(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    // CREATE_ALWAYS and OPEN_ALWAYS tell the caller when the file was there.
    bool reportsExisting = creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    // The last error carries information on success too: OPEN_ALWAYS on an existing file returns a
    // good handle together with ERROR_ALREADY_EXISTS.
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return AddHandle(file);
}

// Repeats read until the request is filled or the file ends, since one read may deliver less than
// asked. The descriptor's own position moves along, so successive calls continue where the last
// one stopped.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED)
{
    // Cleared before any check, so the caller sees a defined count on each failure path.
    if (bytesRead)
        *bytesRead = 0;
    auto file = FindFile(handle);
    if (!file)
        return FALSE;
    // A null buffer is accepted when no bytes are asked for.
    if (!buffer && bytesToRead)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    char* out = static_cast<char*>(buffer);
    while (total < bytesToRead)
    {
        ssize_t n = read(file->fd, out + total, bytesToRead - total);
        if (n < 0)
        {
            // A signal arrived before any data was transferred; the same read is simply tried
            // again.
            if (errno == EINTR)
                continue;
            SetErrnoError();
            // Bytes that arrived before the error are still reported. The last error is set first,
            // while errno still belongs to read.
            if (bytesRead)
                *bytesRead = total;
            return FALSE;
        }
        if (n == 0)
            break; // end of file: success with fewer bytes
        total += static_cast<DWORD>(n);
    }
    if (bytesRead)
        *bytesRead = total;
    return TRUE;
}

// Mirrors ReadFile: a short write is continued from where it stopped. If a size limit lets only
// 4096 of 10000 bytes through, the next write fails, and the caller gets FALSE with a count of
// 4096.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED)
{
    if (bytesWritten)
        *bytesWritten = 0;
    auto file = FindFile(handle);
    if (!file)
        return FALSE;
    if (!buffer && bytesToWrite)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD total = 0;
    const char* in = static_cast<const char*>(buffer);
    while (total < bytesToWrite)
    {
        ssize_t n = write(file->fd, in + total, bytesToWrite - total);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            SetErrnoError();
            if (bytesWritten)
                *bytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(n);
    }
    if (bytesWritten)
        *bytesWritten = total;
    return TRUE;
}

// WriteFile hands its data straight to the host, so there is no buffer of our own to empty; fsync
// asks the host to put its copy on the disk.
BOOL FlushFileBuffers(HANDLE handle)
{
    auto file = FindFile(handle);
    if (!file)
        return FALSE;
    if (fsync(file->fd) != 0)
    {
        SetErrnoError();
        return FALSE;
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh)
{
    auto file = FindFile(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0)
    {
        // For a bad handle FindFile has already set the error, and errno would have nothing to do
        // with it.
        if (file)
            SetErrnoError();
        return INVALID_FILE_SIZE;
    }
    // The size is returned in two halves: 5 GiB is 0x140000000, giving a high part of 1 and a low
    // part of 0x40000000. Without fileSizeHigh the caller gets only the low part.
    uint64_t size = static_cast<uint64_t>(st.st_size);
    if (fileSizeHigh)
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    // A low half of 0xFFFFFFFF equals INVALID_FILE_SIZE, so a caller can tell such a size from a
    // failure only by the last error being cleared here.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD moveMethod)
{
    auto file = FindFile(handle);
    if (!file)
        return INVALID_SET_FILE_POINTER;
    // With a high part the two halves form one signed 64-bit distance. The low half is cast to
    // unsigned so that its sign does not overwrite the high half: high -1 and low -16 combine to
    // -16. Without a high part the low value alone is signed, and a negative one moves back.
    int64_t offset = distanceHigh
                         ? ((static_cast<int64_t>(*distanceHigh) << 32) | static_cast<uint32_t>(distance))
                         : static_cast<int64_t>(distance);
    int whence = moveMethod == FILE_BEGIN     ? SEEK_SET
                 : moveMethod == FILE_CURRENT ? SEEK_CUR
                 : moveMethod == FILE_END     ? SEEK_END
                                              : -1;
    if (whence < 0)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    off_t at = lseek(file->fd, static_cast<off_t>(offset), whence);
    if (at < 0)
    {
        SetLastError(131); // ERROR_NEGATIVE_SEEK
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(static_cast<uint64_t>(at) >> 32);
    // As in GetFileSize, the low half of a valid position can equal the failure value, so success
    // has to clear the last error.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(static_cast<uint64_t>(at) & 0xFFFFFFFFu);
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path = VexorMapPath(fileName);
    struct stat st;
    // lstat does not follow links, so a link to a folder is not taken for a folder; the unlink
    // below removes the link and leaves its target alone.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(path.c_str()) != 0)
    {
        SetErrnoError();
        return FALSE;
    }
    return TRUE;
}

// The host's rename would silently replace an existing target, so the target is looked up first
// and refused unless it is the source itself.
BOOL MoveFileA(LPCSTR existingName, LPCSTR newName)
{
    if (!existingName || !newName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string from = VexorMapPath(existingName);
    std::string to = VexorMapPath(newName);
    struct stat source, target;
    // The entry itself is examined, not what a link points to, because rename moves the link.
    if (lstat(from.c_str(), &source) != 0)
    {
        SetErrnoError();
        return FALSE;
    }
    if (lstat(to.c_str(), &target) == 0)
    {
        // The mapping found the same file under another case: a rename of
        // the case only, which Windows allows.
        bool sameFile = source.st_ino == target.st_ino && source.st_dev == target.st_dev;
        if (!sameFile)
        {
            SetLastError(ERROR_ALREADY_EXISTS);
            return FALSE;
        }
        const char* slash = std::strrchr(to.c_str(), '/');
        std::string folder =
            slash ? to.substr(0, static_cast<size_t>(slash - to.c_str()) + 1) : std::string();
        // VexorMapPath returned the spelling on disk, so renaming to it would change nothing. The
        // last component is therefore taken as the caller typed it: for "readme.txt" to
        // "README.TXT" the mapped target is "readme.txt", and the name rebuilt here is
        // "README.TXT".
        const char* given = newName + std::strlen(newName);
        while (given > newName && !IsSeparator(given[-1]))
            --given;
        to = folder + given;
    }
    if (std::rename(from.c_str(), to.c_str()) != 0)
    {
        SetErrnoError();
        return FALSE;
    }
    return TRUE;
}

BOOL MoveFileExA(LPCSTR existingName, LPCSTR newName, DWORD flags)
{
    // Without the replace flag this is a plain move, with MoveFileA's refusal of an existing
    // target and its handling of a change of case only.
    if (!(flags & MOVEFILE_REPLACE_EXISTING))
        return MoveFileA(existingName, newName);
    if (!existingName || !newName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::string from = VexorMapPath(existingName);
    const std::string to = VexorMapPath(newName);
    struct stat source, target;
    if (lstat(from.c_str(), &source) != 0)
    {
        SetErrnoError();
        return FALSE;
    }
    // Only a file replaces a file (or a link): a folder, device or pipe of that name stays.
    if (lstat(to.c_str(), &target) == 0 &&
        ((!S_ISREG(target.st_mode) && !S_ISLNK(target.st_mode)) || !S_ISREG(source.st_mode)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // The host swaps the new file in as one step, so others opening the target name find either
    // the old file or the new one.
    if (std::rename(from.c_str(), to.c_str()) != 0)
    {
        SetErrnoError();
        return FALSE;
    }
    if (flags & MOVEFILE_WRITE_THROUGH)
    {
        // The rename is on the disk once its folder is.
        const size_t slash = to.find_last_of('/');
        // "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives the working folder.
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // The rename has already happened by now, so trouble opening or syncing the folder does
        // not turn the result into a failure.
        if (fd >= 0)
        {
            fsync(fd);
            close(fd);
        }
    }
    return TRUE;
}

BOOL CopyFileA(LPCSTR existingName, LPCSTR newName, BOOL failIfExists)
{
    if (!existingName || !newName)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // VexorFOpen refuses folders and empty names and leaves the reason in errno for SetErrnoError.
    FILE* in = VexorFOpen(existingName, "rb");
    if (!in)
    {
        SetErrnoError();
        return FALSE;
    }
    std::string to = VexorMapPath(newName);
    if (failIfExists && PathExists(to))
    {
        std::fclose(in);
        SetLastError(ERROR_FILE_EXISTS);
        return FALSE;
    }
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out)
    {
        // The error is recorded before fclose, which could change errno.
        SetErrnoError();
        std::fclose(in);
        return FALSE;
    }
    char buffer[65536];
    bool ok = true;
    size_t n;
    // Copies in blocks; the last one is usually shorter, and n, not the buffer size, says how much
    // to write.
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        if (std::fwrite(buffer, 1, n, out) != n)
        {
            ok = false;
            break;
        }
    // fread returns 0 both at the end and on an error; only ferror tells them apart.
    if (std::ferror(in))
        ok = false;
    std::fclose(in);
    // The last bytes may still be in the stream's buffer and are written by fclose, so a full disk
    // may show up only here.
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok)
        SetLastError(ERROR_ACCESS_DENIED);
    return ok ? TRUE : FALSE;
}

namespace
{

// Everything but the hidden flag comes from st. That one needs the last component alone as name,
// since it rests on a leading dot; "." and ".." are folder entries, not hidden files.
DWORD AttributesOf(const struct stat& st, const std::string& name)
{
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DEVICE;
    // Only the owner's write bit counts, whoever runs the program.
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is used just when no other flag is set.
    if (attributes == 0)
        attributes = FILE_ATTRIBUTE_NORMAL;
    return attributes;
}

// Shifts the start from 1970 to 1601 and scales seconds to 100 ns units: 0 becomes
// 116444736000000000. Times before 1970 work too, as the unsigned sum wraps back into range.
FILETIME ToFileTime(time_t seconds)
{
    // 100 ns units since 1601-01-01.
    uint64_t value = (static_cast<uint64_t>(seconds) + 11644473600ull) * 10000000ull;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(value >> 32);
    return ft;
}

} // namespace

DWORD GetFileAttributesA(LPCSTR fileName)
{
    if (!fileName)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    std::string path = VexorMapPath(fileName);
    struct stat st;
    // stat follows links, so a link reports the attributes of its target, and one without a target
    // fails as not found.
    if (stat(path.c_str(), &st) != 0)
    {
        SetErrnoError();
        return INVALID_FILE_ATTRIBUTES;
    }
    // Only the last component decides whether the file is hidden; a dot folder further up the path
    // does not.
    const char* slash = std::strrchr(path.c_str(), '/');
    return AttributesOf(st, slash ? slash + 1 : path);
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES)
{
    if (!pathName)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    std::string path = VexorMapPath(pathName);
    if (mkdir(path.c_str(), 0777) != 0)
    {
        // For folders the expected code is ERROR_ALREADY_EXISTS, not the ERROR_FILE_EXISTS of the
        // general mapping.
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrnoToWin32(errno));
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer)
{
    char path[4096];
    if (!getcwd(path, sizeof path))
    {
        SetErrnoError();
        return 0;
    }
    DWORD needed = static_cast<DWORD>(std::strlen(path));
    // The two results count differently: a buffer that is too small returns the size needed with
    // the terminator, success the length without it. For "/work", a size of 5 returns 6 and a size
    // of 6 returns 5.
    if (!buffer || bufferLength <= needed)
        return needed + 1;
    std::memcpy(buffer, path, needed + 1);
    return needed;
}

DWORD GetModuleFileNameA(HMODULE, LPSTR fileName, DWORD size)
{
    if (!fileName || size == 0)
    {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    char path[4096];
    // readlink writes no terminator, so one byte is held back for the one added below.
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n < 0)
    {
        SetErrnoError();
        return 0;
    }
    path[n] = '\0';
    DWORD length = static_cast<DWORD>(n);
    // A name that doesn't fit is cut and still terminated. Returning the full buffer size is how
    // the caller notices, since success always returns less than that.
    if (length >= size)
    {
        std::memcpy(fileName, path, size - 1);
        fileName[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(fileName, path, length + 1);
    return length;
}

// ---------------------------------------------------------------------------
// Directory search
// ---------------------------------------------------------------------------
namespace
{

// A snapshot taken when the search starts: files added or removed later do not change it. next is
// the index of the entry FindNextFileA returns next.
struct FindObject : KernelObject
{
    std::vector<WIN32_FIND_DATAA> entries;
    size_t next = 0;
};

// Case is ignored first, then the shorter name leads, then byte order decides. The last step keeps
// "README" and "readme" from comparing equal, so their order does not depend on how the host lists
// them.
bool LessNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb)
            return ca < cb;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

} // namespace

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA findData)
{
    if (!pattern || !findData || !*pattern)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // Split into the folder (mapped) and the last component (the pattern).
    const char* end = pattern + std::strlen(pattern);
    const char* last = end;
    // Steps back to the last separator, or to just behind a drive's colon: "C:*.txt" splits into
    // "C:" and "*.txt".
    while (last > pattern && !IsSeparator(last[-1]) && !(last - pattern == 2 && last[-1] == ':'))
        --last;
    std::string folderPart(pattern, static_cast<size_t>(last - pattern));
    std::string namePattern(last);
    if (namePattern.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string folder = folderPart.empty() ? std::string() : VexorMapPath(folderPart.c_str());
    // With an empty folder Join yields bare names instead of "./name"; the opendir below puts the
    // "." back.
    if (folder == ".")
        folder.clear();

    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
    {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
    {
        // readdir also lists "." and "..", so a pattern such as "*" returns them like any other
        // entry.
        if (VexorWildcardMatch(namePattern.c_str(), entry->d_name))
            names.push_back(entry->d_name);
    }
    closedir(dir);
    // The host lists a folder in no particular order; sorting makes the results repeatable.
    std::sort(names.begin(), names.end(), LessNoCase);

    auto search = std::make_shared<FindObject>();
    for (const std::string& name : names)
    {
        // cFileName has to hold the terminator as well, and the memcpy below relies on this limit.
        if (name.size() >= MAX_PATH)
            continue; // cannot be reported whole
        struct stat st;
        // Skips links whose target is gone and files deleted since the folder was read.
        if (stat(Join(folder, name).c_str(), &st) != 0)
            continue;
        WIN32_FIND_DATAA data;
        std::memset(&data, 0, sizeof data);
        data.dwFileAttributes = AttributesOf(st, name);
        // st_ctime is the time of the last status change; it fills the creation field, as POSIX
        // stat has no creation time.
        data.ftCreationTime = ToFileTime(st.st_ctime);
        data.ftLastAccessTime = ToFileTime(st.st_atime);
        data.ftLastWriteTime = ToFileTime(st.st_mtime);
        uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
        std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
        search->entries.push_back(data);
    }
    if (search->entries.empty())
    {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *findData = search->entries[0];
    // Entry 0 goes out with this call, so the next one starts at 1.
    search->next = 1;
    SetLastError(ERROR_SUCCESS);
    return AddHandle(search);
}

BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA findData)
{
    auto search = FindHandleAs<FindObject>(find);
    if (!search || !findData)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The index stays at the end, so further calls keep reporting ERROR_NO_MORE_FILES until the
    // search is closed.
    if (search->next >= search->entries.size())
    {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *findData = search->entries[search->next++];
    return TRUE;
}

BOOL FindClose(HANDLE find)
{
    // The type is checked before the handle is removed, so passing a file's handle here fails and
    // leaves that file open.
    if (!FindHandleAs<FindObject>(find) || !RemoveHandle(find))
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
