// The engine's reporters, its consistency check, the rounding-mode switch and the
// string duplicator. Every unit reports through VX3D_Error / VX3D_Warning /
// VX3D_Message; they reach the handlers of the engine singleton and are dropped
// while no engine exists.
#pragma once

#include <cstdarg>

// Receives one finished report text.
typedef void (*VX3D_ReportHandler)(const char* text);

// Size of the per-call report buffer (255 characters and the terminator).
constexpr int VX3D_REPORT_BUFFER_SIZE = 256;
// Size of the shared buffer of VX3D_FormatString.
constexpr int VX3D_FORMAT_BUFFER_SIZE = 2048;

#if defined(__GNUC__)
#define VX3D_PRINTF_LIKE(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VX3D_PRINTF_LIKE(fmt, args)
#endif

// printf-style reports; the text is truncated to 255 characters and a null
// string argument prints "(null)". Texts that come from files must be passed
// as arguments ("%s"), never as the format.
void VX3D_Error(const char* format, ...) VX3D_PRINTF_LIKE(1, 2);
void VX3D_Warning(const char* format, ...) VX3D_PRINTF_LIKE(1, 2);
void VX3D_Message(const char* format, ...) VX3D_PRINTF_LIKE(1, 2);

// va_list forms of the three reporters.
void VX3D_ErrorV(const char* format, va_list args);
void VX3D_WarningV(const char* format, va_list args);
void VX3D_MessageV(const char* format, va_list args);

// Reports the assertion text for a failed check at file:line; modified is the
// file's modification time as "Mon Sep 24 11:00:58 2001". Execution continues.
void VX3D_AssertFailed(const char* file, int line, const char* modified);

// Builds the assertion text into out (size bytes, always terminated); the
// reporter and the tests share it.
void VX3D_FormatAssertion(char* out, int size, const char* file, int line, const char* modified);

// The check takes its file and line explicitly because both are part of the
// reported text: VX3D_ASSERT_AT(i < count, "Utilities/DynArray.h", 83).
#define VX3D_ASSERT_AT(condition, file, line)                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition))                                                                                    \
        {                                                                                                    \
            VX3D_AssertFailed((file), (line), __TIMESTAMP__);                                                \
        }                                                                                                    \
    } while (0)

#define VX3D_ASSERT(condition) VX3D_ASSERT_AT(condition, __FILE__, __LINE__)

// Formats into one static 2048-byte buffer shared by every call and returns it;
// each call overwrites the previous text. The flag is accepted and ignored.
// Main thread only.
char* VX3D_FormatString(int flag, const char* format, va_list args);

// A copy of s in storage from operator new[] (free with delete[]); null when s
// is null or no memory can be had.
char* DuplicateString(const char* s);

// Rounding-control values of the x87 control word (bits 10 and 11).
constexpr int VX3D_ROUND_NEAREST = 0x000;
constexpr int VX3D_ROUND_DOWN = 0x400;
constexpr int VX3D_ROUND_UP = 0x800;
constexpr int VX3D_ROUND_TOWARD_ZERO = 0xC00;

// Replaces the rounding-control field of the floating-point control word with
// mode & 0xC00 and returns the whole previous control word; passing the result
// back restores the previous rounding. Every rounding conversion (FloatToInt,
// VX3D_Colour::ToRGB) follows it.
int SetFPURoundingMode(int mode);

// Puts the floating-point unit back to its power-on state (round to nearest,
// extended precision, all exceptions masked).
void ResetFPU();
