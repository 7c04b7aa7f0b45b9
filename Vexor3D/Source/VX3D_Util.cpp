// Reporters, assertion text, shared formatter, string duplicator and the
// rounding-mode switch. Keep this unit free of -ffast-math: it changes how
// every rounding conversion behaves.
#include "VX3D_Util.h"

#include "VX3D_GraphicsEngine.h"

#include <cfenv>
#include <cstdio>
#include <cstring>
#include <new>

namespace
{
// Selects which of the engine's three handlers gets a report. The public reporters all pass
// through Report, which formats the text once and hands it over; while there is no engine the
// report is dropped.
enum class ReportKind
{
    Error,
    Warning,
    Message
};

// A handler left null in the engine falls back to the default one for its kind, so the result can
// be called directly.
VX3D_ReportHandler PickHandler(const VX3D_GraphicsEngine& engine, ReportKind kind)
{
    switch (kind)
    {
    case ReportKind::Error:
        return engine.m_error_handler ? engine.m_error_handler : DefaultErrorHandler;
    case ReportKind::Warning:
        return engine.m_warning_handler ? engine.m_warning_handler : DefaultWarningHandler;
    case ReportKind::Message:
        // Message leaves the switch for the return below it, which also serves any value outside
        // the enum.
        break;
    }
    return engine.m_message_handler ? engine.m_message_handler : DefaultMessageHandler;
}

// Uses up args, so a caller must not read from the list again; va_end stays the caller's job.
void Report(ReportKind kind, const char* format, va_list args)
{
    VX3D_GraphicsEngine* engine = g_GraphicsEngine;
    if (engine == nullptr)
    {
        return;
    }
    // Bounded: an over-long text (file names) is truncated, never overrun.
    char text[VX3D_REPORT_BUFFER_SIZE];
    if (format == nullptr)
    {
        format = "(null)";
    }
    int written = std::vsnprintf(text, sizeof(text), format, args);
    // A negative result is a formatting failure. The handler is still called, with an empty text.
    if (written < 0)
    {
        text[0] = '\0';
    }
    text[sizeof(text) - 1] = '\0';
    // The text lives on this stack frame, so a handler that wants to keep it has to copy it.
    PickHandler(*engine, kind)(text);
}

// The x87 control word bits other than rounding control, as last loaded.
// Power-on state: extended precision, every exception masked.
constexpr int kPowerOnControlWord = 0x037F;
// Kept per thread, like the host rounding mode it is combined with.
thread_local int t_control_word_rest = kPowerOnControlWord & ~0xC00;

int HostRoundingToControl(int host)
{
    switch (host)
    {
    case FE_DOWNWARD:
        return VX3D_ROUND_DOWN;
    case FE_UPWARD:
        return VX3D_ROUND_UP;
    case FE_TOWARDZERO:
        return VX3D_ROUND_TOWARD_ZERO;
    default:
        return VX3D_ROUND_NEAREST;
    }
}

// Only the two rounding bits are looked at, so a whole control word from SetFPURoundingMode can be
// passed back in.
int ControlToHostRounding(int control)
{
    switch (control & 0xC00)
    {
    case VX3D_ROUND_DOWN:
        return FE_DOWNWARD;
    case VX3D_ROUND_UP:
        return FE_UPWARD;
    case VX3D_ROUND_TOWARD_ZERO:
        return FE_TOWARDZERO;
    default:
        return FE_TONEAREST;
    }
}
} // namespace

void VX3D_ErrorV(const char* format, va_list args)
{
    Report(ReportKind::Error, format, args);
}

void VX3D_WarningV(const char* format, va_list args)
{
    Report(ReportKind::Warning, format, args);
}

void VX3D_MessageV(const char* format, va_list args)
{
    Report(ReportKind::Message, format, args);
}

void VX3D_Error(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(ReportKind::Error, format, args);
    va_end(args);
}

void VX3D_Warning(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(ReportKind::Warning, format, args);
    va_end(args);
}

void VX3D_Message(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    Report(ReportKind::Message, format, args);
    va_end(args);
}

void VX3D_FormatAssertion(char* out, int size, const char* file, int line, const char* modified)
{
    if (out == nullptr || size <= 0)
    {
        return;
    }
    // The first slot always holds a null string, which prints as "(null)".
    std::snprintf(out, static_cast<size_t>(size),
                  "ASSERTION FAILED:   %s\n\nLine: %d\nFile: %s\nLast modified: %s", "(null)", line,
                  file ? file : "(null)", modified ? modified : "(null)");
    out[size - 1] = '\0';
}

void VX3D_AssertFailed(const char* file, int line, const char* modified)
{
    // Report would drop the text anyway, so the formatting is skipped.
    if (g_GraphicsEngine == nullptr)
    {
        return;
    }
    char text[VX3D_REPORT_BUFFER_SIZE];
    VX3D_FormatAssertion(text, sizeof(text), file, line, modified);
    // The finished text is an argument, never a format: file names may hold '%'.
    VX3D_Error("%s", text);
}

char* VX3D_FormatString(int flag, const char* format, va_list args)
{
    (void)flag;
    // One buffer serves all callers and threads: the next call overwrites the result.
    // DuplicateString can make a copy that lasts.
    static char buffer[VX3D_FORMAT_BUFFER_SIZE];
    if (format == nullptr)
    {
        format = "(null)";
    }
    if (std::vsnprintf(buffer, sizeof(buffer), format, args) < 0)
    {
        buffer[0] = '\0';
    }
    buffer[sizeof(buffer) - 1] = '\0';
    return buffer;
}

// The caller owns the copy and frees it with delete[]. Null comes back for a null input and when
// memory runs out.
char* DuplicateString(const char* s)
{
    if (s == nullptr)
    {
        return nullptr;
    }
    size_t length = std::strlen(s);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy == nullptr)
    {
        return nullptr;
    }
    std::memcpy(copy, s, length + 1);
    return copy;
}

int SetFPURoundingMode(int mode)
{
    // The rounding bits are read from the host, so a change made directly through fesetround shows
    // up too. Passing the returned word to a later call restores that rounding.
    int previous = t_control_word_rest | HostRoundingToControl(std::fegetround());
    std::fesetround(ControlToHostRounding(mode));
    t_control_word_rest = previous & ~0xC00;
    return previous;
}

// Affects the calling thread only.
void ResetFPU()
{
    t_control_word_rest = kPowerOnControlWord & ~0xC00;
    std::fesetround(FE_TONEAREST);
}
