// The dialog log: see DialogLog.h.
#include "Platform/MFC/DialogLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace afx
{
void DialogLog(const char* format, ...)
{
    const char* path = std::getenv("VEXOR_DIALOG_LOG");
    if (!path || !*path)
        return;
    // The mutex keeps the lines of different threads whole. The file is opened and closed for each
    // line, so another process can read a line once the call returns.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    FILE* file = std::fopen(path, "a");
    if (!file)
        return;
    va_list args;
    va_start(args, format);
    std::vfprintf(file, format, args);
    va_end(args);
    std::fputc('\n', file);
    std::fclose(file);
}
} // namespace afx
