// Test helper: an engine whose three report handlers record every text, so a
// test can check what was reported (assertion lines, error texts).
#pragma once

#include "VX3D_GraphicsEngine.h"

#include <cstdio>
#include <string>
#include <vector>

// Keeps reported texts in one process-wide log and lets a test search them. The engine's handlers
// are plain functions with no object to write to, so they append to this shared log. ReportCapture
// creates an engine, makes it the global one, connects the handlers and empties the log at both
// ends of its life. A test declares it before the code that may report.
struct ReportLog
{
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;

    static ReportLog& Get()
    {
        static ReportLog log;
        return log;
    }
    void Clear()
    {
        errors.clear();
        warnings.clear();
        messages.clear();
    }
};

inline void CaptureError(const char* text)
{
    // The text is copied into a string, so the caller's buffer need not outlive the call. It must
    // not be null.
    ReportLog::Get().errors.emplace_back(text);
}
inline void CaptureWarning(const char* text)
{
    ReportLog::Get().warnings.emplace_back(text);
}
inline void CaptureMessage(const char* text)
{
    ReportLog::Get().messages.emplace_back(text);
}

// Owns an engine for the scope of a test and records its reports.
class ReportCapture
{
public:
    ReportCapture() : m_engine(new VX3D_GraphicsEngine("report capture", nullptr))
    {
        g_GraphicsEngine = m_engine;
        m_engine->m_error_handler = CaptureError;
        m_engine->m_warning_handler = CaptureWarning;
        m_engine->m_message_handler = CaptureMessage;
        // Emptied last, so the test starts with no texts from before or from setting up the
        // engine.
        ReportLog::Get().Clear();
    }
    ~ReportCapture()
    {
        delete m_engine;
        // The global is set to null and not to an earlier engine, so two captures must not be
        // alive at once.
        g_GraphicsEngine = nullptr;
        ReportLog::Get().Clear();
    }
    // A copy would delete the same engine a second time.
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    // The reference leads to the shared log, so its contents change with each report and go with
    // Clear.
    const std::vector<std::string>& Errors() const { return ReportLog::Get().errors; }
    const std::vector<std::string>& Warnings() const { return ReportLog::Get().warnings; }
    const std::vector<std::string>& Messages() const { return ReportLog::Get().messages; }
    void Clear() { ReportLog::Get().Clear(); }

    // Number of assertion reports naming this file and line.
    int CountAssertions(const char* file, int line) const
    {
        char needle[256];
        // The line breaks around the number and the path make the match exact: 90 does not match
        // 900. Text beyond 255 characters is cut off.
        std::snprintf(needle, sizeof(needle), "\n\nLine: %d\nFile: %s\n", line, file);
        int count = 0;
        for (const std::string& e : Errors())
        {
            // Searching backwards from position 0 can match only at the start, so this tests the
            // prefix.
            if (e.rfind("ASSERTION FAILED:", 0) == 0 && e.find(needle) != std::string::npos)
            {
                ++count;
            }
        }
        return count;
    }
    int CountErrorsContaining(const char* text) const
    {
        int count = 0;
        for (const std::string& e : Errors())
        {
            // A report counts once however often it holds the text, and an empty text matches
            // every report.
            if (e.find(text) != std::string::npos)
            {
                ++count;
            }
        }
        return count;
    }
    // The capture keeps ownership, so the pointer is valid only while it lives.
    VX3D_GraphicsEngine* Engine() const { return m_engine; }

private:
    VX3D_GraphicsEngine* m_engine;
};
