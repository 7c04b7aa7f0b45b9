// Lifetime of the engine singleton and its default report handlers.
#include "VX3D_GraphicsEngine.h"

#if __has_include("Platform/Win32/Win32.h")
#include "Platform/Win32/Win32.h"
#define VX3D_HAVE_DEBUG_OUTPUT 1
#else
#include <cstdio>
#endif

VX3D_GraphicsEngine* g_GraphicsEngine = nullptr;

namespace
{
void DebugWrite(const char* text)
{
#if defined(VX3D_HAVE_DEBUG_OUTPUT)
    OutputDebugStringA(text);
#else
    std::fputs(text, stderr);
#endif
}
}  // namespace

void DefaultErrorHandler(const char* text)
{
    DebugWrite("// Vexor3D Error : ");
    DebugWrite(text);
    DebugWrite("\n");
}

void DefaultWarningHandler(const char* text)
{
    DebugWrite("// Vexor3D Warning : ");
    DebugWrite(text);
    DebugWrite("\n");
}

void DefaultMessageHandler(const char* text)
{
    DebugWrite(text);
    DebugWrite("\n");
}

VX3D_GraphicsEngine::VX3D_GraphicsEngine(const char* title, VX3D_StartupOptions* options)
    : m_error_handler(DefaultErrorHandler),
      m_warning_handler(DefaultWarningHandler),
      m_message_handler(DefaultMessageHandler),
      m_title(DuplicateString(title)),
      m_startup_options(options)
{
    // Reports made above this line are dropped: the singleton is still null.
    g_GraphicsEngine = this;
}

VX3D_GraphicsEngine::~VX3D_GraphicsEngine()
{
    delete[] m_title;
    m_title = nullptr;
    // Reports after deletion must be dropped, not sent through a dead engine.
    if (g_GraphicsEngine == this) {
        g_GraphicsEngine = nullptr;
    }
}
