// The C-runtime names of the Windows compiler that Linux lacks: case-blind
// comparison, _strdup, _filelength, _access, _snprintf and _spawnl.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"

// Provides Windows-named string, file and process calls on top of POSIX ones. The calls that take
// a file name pass it through VexorMapPath before the host sees it, and argument checks that fail
// there set errno and return -1. _snprintf is a thin wrapper that leaves truncation handling to
// _vsnprintf, while _spawnl builds an argument array, starts the child and optionally waits for
// it. The declaration here supplies the parent's environment, which the child inherits.
extern char** environ;

int _stricmp(const char* a, const char* b)
{
    // A null sorts before any string, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b)
    {
        // The cast keeps bytes above 127 from reaching tolower as negative values, which is
        // undefined behaviour.
        int ca = std::tolower(static_cast<unsigned char>(*a));
        int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
}

int _strnicmp(const char* a, const char* b, size_t count)
{
    // Tested before the nulls, so a zero count is equal even when one pointer is null.
    if (count == 0)
        return 0;
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (size_t i = 0; i < count; ++i)
    {
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb || ca == 0)
            return ca - cb;
    }
    return 0;
}

char* _strdup(const char* text)
{
    if (!text)
        return nullptr;
    size_t n = std::strlen(text) + 1;
    // The copy comes from malloc, so the caller must release it with free, not delete.
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy)
        std::memcpy(copy, text, n);
    return copy;
}

char* _strlwr(char* text)
{
    for (char* p = text; p && *p; ++p)
        *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return text;
}

char* _strupr(char* text)
{
    for (char* p = text; p && *p; ++p)
        *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

long _filelength(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
    {
        errno = EBADF;
        return -1;
    }
    return static_cast<long>(st.st_size);
}

int _fileno(FILE* file)
{
    if (!file)
    {
        errno = EINVAL;
        return -1;
    }
    return fileno(file);
}

int _access(const char* windowsPath, int mode)
{
    if (!windowsPath)
    {
        errno = EINVAL;
        return -1;
    }
    // Mode 0 existence, 2 write, 4 read, 6 both (the X bit does not exist there).
    int hostMode = F_OK;
    if (mode & 2)
        hostMode |= W_OK;
    if (mode & 4)
        hostMode |= R_OK;
    return access(VexorMapPath(windowsPath).c_str(), hostMode);
}

int _unlink(const char* windowsPath)
{
    if (!windowsPath)
    {
        errno = EINVAL;
        return -1;
    }
    return unlink(VexorMapPath(windowsPath).c_str());
}

int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
{
    if (!buffer || count == 0 || !format)
        return -1;
    // The result excludes the terminator: "abcd" needs count 5, and with count 4 the buffer holds
    // "abc" and the call returns -1.
    int n = std::vsnprintf(buffer, count, format, args);
    // Truncation is -1 as with the Windows compiler; the text stays terminated.
    if (n < 0 || static_cast<size_t>(n) >= count)
        return -1;
    return n;
}

int _snprintf(char* buffer, size_t count, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int n = _vsnprintf(buffer, count, format, args);
    va_end(args);
    return n;
}

intptr_t _spawnl(int mode, const char* path, const char* arg0, ...)
{
    if (!path || (mode != _P_WAIT && mode != _P_NOWAIT))
    {
        errno = EINVAL;
        return -1;
    }
    std::vector<std::string> args;
    if (arg0)
    {
        args.push_back(arg0);
        va_list list;
        va_start(list, arg0);
        // The caller must end the list with a null pointer of pointer type, otherwise this reads
        // past the arguments.
        while (const char* a = va_arg(list, const char*))
            args.push_back(a);
        va_end(list);
    }
    std::vector<char*> argv;
    // Pointers are taken only once args is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // The program itself is mapped like any file name, and the name is used
    // as given: no search path, so a bare name means the working folder.
    std::string program = VexorMapPath(path);
    if (program.find('/') == std::string::npos)
        program = "./" + program;

    pid_t pid = 0;
    int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0)
    {
        // posix_spawn returns its error code, so it is copied to errno for callers.
        errno = rc;
        return -1;
    }
    if (mode == _P_NOWAIT)
        return static_cast<intptr_t>(pid);
    int status = 0;
    // A signal may interrupt the wait, so EINTR retries instead of abandoning the child.
    while (waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // The child ended without a normal exit, such as by a signal, so there is no exit code to
    // return.
    errno = EINTR;
    return -1;
}
