// The engine facade: one object, reached by every unit through the process-wide
// singleton pointer, that owns the device slots, the databases, the per-frame
// state and the three report handlers. The header is laid out in sections, one
// per topic; each topic adds its members in its own section only.
#pragma once

#include "VX3D_Util.h"

struct VX3D_StartupOptions;

class VX3D_GraphicsEngine;

// The singleton: null until the engine is published (its constructor does so as
// its last step; the creator may store it again) and null again once the engine
// has been deleted. The reporters test it.
extern VX3D_GraphicsEngine* g_GraphicsEngine;

inline VX3D_GraphicsEngine* GetGraphicsEngine()
{
    return g_GraphicsEngine;
}

// The default handlers: "// Vexor3D Error : " / "// Vexor3D Warning : " then the
// text then "\n" as three debugger writes; the message handler writes the text
// and "\n".
void DefaultErrorHandler(const char* text);
void DefaultWarningHandler(const char* text);
void DefaultMessageHandler(const char* text);

class VX3D_GraphicsEngine
{
public:
    // --- Lifetime and reports
    VX3D_GraphicsEngine(const char* title, VX3D_StartupOptions* options);
    ~VX3D_GraphicsEngine();

    VX3D_GraphicsEngine(const VX3D_GraphicsEngine&) = delete;
    VX3D_GraphicsEngine& operator=(const VX3D_GraphicsEngine&) = delete;

    void SetErrorHandler(VX3D_ReportHandler handler) { m_error_handler = handler; }
    void SetWarningHandler(VX3D_ReportHandler handler) { m_warning_handler = handler; }
    void SetMessageHandler(VX3D_ReportHandler handler) { m_message_handler = handler; }
    VX3D_ReportHandler GetErrorHandler() const { return m_error_handler; }
    VX3D_ReportHandler GetWarningHandler() const { return m_warning_handler; }
    VX3D_ReportHandler GetMessageHandler() const { return m_message_handler; }

    const char* GetTitle() const { return m_title; }
    VX3D_StartupOptions* GetStartupOptions() const { return m_startup_options; }

    // Public so that a program can replace a handler by storing another function;
    // never null while the engine exists (a null set through a setter is
    // replaced by the default when reporting).
    VX3D_ReportHandler m_error_handler;
    VX3D_ReportHandler m_warning_handler;
    VX3D_ReportHandler m_message_handler;

    // --- Display devices and device slots

    // --- Frame clock, frame lights, particles and debug lines

    // --- Loading databases, emitters and mip files

    // --- Device resource registries

private:
    // --- Lifetime and reports (data)
    char* m_title;                           // owned copy (DuplicateString)
    VX3D_StartupOptions* m_startup_options;  // owned by the creator
};
