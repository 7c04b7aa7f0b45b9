// The viewer's start-up, standard content, log file, cursor thread and end
// sequence, and its entry (RunViewer, which WinMain calls).
#include "VX3D_TestApplication.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Math/Colour.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_Font.h"
#include "VX3D_Font3D.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteTableParser.h"
#include "VX3D_TestApp_Instance.h"
#include "VX3D_Util.h"

std::atomic<bool> g_viewer_quit{false};
HANDLE g_cursor_thread = nullptr;
float g_far_plane = 20000.0f;

namespace
{
FILE* s_log = nullptr;
} // namespace

bool IsLogOpen()
{
    return s_log != nullptr;
}

void LogMessageHandler(const char* text)
{
    const char* line = text ? text : "";
    OutputDebugStringA(line);
    OutputDebugStringA("\n");
    if (!s_log)
        return;
    // Every line of the log ends in CR LF, also the lines of texts that carry
    // their own line feeds; trailing line feeds add no empty lines.
    size_t end = std::strlen(line);
    while (end > 0 && (line[end - 1] == '\n' || line[end - 1] == '\r'))
        --end;
    size_t start = 0;
    do
    {
        size_t stop = start;
        while (stop < end && line[stop] != '\n')
            ++stop;
        size_t length = stop - start;
        if (length > 0 && line[start + length - 1] == '\r')
            --length;
        std::fprintf(s_log, "%.*s\r\n", static_cast<int>(length), line + start);
        start = stop + 1;
    } while (start < end);
    std::fflush(s_log);
}

void DebugMessageCallback(const char* format, const char* text)
{
    // The text comes from file names: it is an argument, never the format.
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), format ? format : "%s", text ? text : "");
    OutputDebugStringA(buffer);
    OutputDebugStringA("\n");
}

DWORD WINAPI CursorThreadProc(LPVOID parameter)
{
    auto* engine = static_cast<VX3D_GraphicsEngine*>(parameter);
    for (;;)
    {
        if (g_viewer_quit.load())
            return 1;
        POINT point = {0, 0};
        GetCursorPos(&point);
        if (engine)
        {
            if (HWND window = engine->GetWindowHandle())
                ScreenToClient(window, &point);
            // The engine skips the devices while one is being changed.
            engine->UpdateCursor(point.x, point.y);
        }
        Sleep(10);
    }
}

void StartCursorThread()
{
    if (g_cursor_thread)
        return;
    g_viewer_quit.store(false);
    g_cursor_thread = CreateThread(nullptr, 0, CursorThreadProc, GetGraphicsEngine(), 0, nullptr);
}

void StopCursorThread()
{
    g_viewer_quit.store(true);
    if (!g_cursor_thread)
        return;
    DWORD code = STILL_ACTIVE;
    for (;;)
    {
        if (!GetExitCodeThread(g_cursor_thread, &code) || code != STILL_ACTIVE)
            break;
        Sleep(100);
    }
    CloseHandle(g_cursor_thread);
    g_cursor_thread = nullptr;
}

VX3D_Test_Application::VX3D_Test_Application(int* error, int width, int height, const char* commandLine)
    : VX3D_Windows_Application(error, VX3D_VIEWER_TITLE, width, height, commandLine), m_background(0.0f)
{
    m_model_name[0] = '\0';
    cfgVX3D_ALWAYS_FLUSH_BUFFERS = 2;
    if (error && *error != 0)
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();

    m_pCommonDatabase = new VX3D_Database("Common");
    m_pCamera = new VX3D_Camera(m_pCommonDatabase, nullptr, "MyCamera");
    m_pCamera->SetNearPlane(20.0f);
    g_far_plane = 5000.0f;
    m_pCamera->SetFarPlane(5000.0f);
    m_pCamera->SetViewportToDevice();

    const char* tables[2] = {"sprites.spr", "emitter.spr"};
    for (const char* table : tables)
    {
        VX3D_SpriteTableParser parser(DebugMessageCallback);
        if (parser.Parse(nullptr, table) != 0)
            VX3D_Error("Couldn't load sprite table '%s'", table);
    }

    m_pFont = new VX3D_Font("FontFinal4_16.spr");
    m_pFont->m_scale = Vector2(1.0f, 1.0f);
    m_pFont->m_text_colour = COLOUR_YELLOW;
    m_pFont->m_background_colour = COLOUR_PURPLE;
    m_pFont->m_background = 1;

    VX3D_Database* global = engine ? engine->GetGlobalDatabase() : nullptr;
    m_pBeamSprite =
        global ? static_cast<VX3D_Sprite*>(global->FindElement("wphoton", VX3D_LIST_SPRITES)) : nullptr;
    CreateLight();
    m_border = 0.0f;
    m_detail_level = -1;

    m_pCursorSprite =
        global ? static_cast<VX3D_Sprite*>(global->FindElement("c_move", VX3D_LIST_SPRITES)) : nullptr;
    for (int slot = 0; slot < 2; ++slot)
        if (VX3D_Device* device = engine ? engine->GetDevice(slot) : nullptr)
            device->SetCursor(m_pCursorSprite, false);

    LoadBackground("mbgstars.vxm");

    // Longer names are cut to the field.
    std::snprintf(m_model_name, sizeof(m_model_name), "%s", GetModelName());
    m_mode = 0;
    // The text messages of key M are drawn with the 3D font of "font.vxm" when
    // the content has one.
    m_pFont3D = new VX3D_Font3D("font.vxm");
    if (m_pFont3D->IsEmpty())
    {
        delete m_pFont3D;
        m_pFont3D = nullptr;
    }

    m_pCameraHolder = AddInstance(nullptr);
    m_pLightHolder = AddInstance(nullptr);
    if (VX3D_TestApp_Instance* logo = AddInstance("vexlogo.vxm"))
        logo->m_spin = 1;

    m_log_opened = true;
    s_log = std::fopen(VX3D_VIEWER_LOG_NAME, "wb");
    if (s_log)
    {
        if (engine)
            engine->SetMessageHandler(LogMessageHandler);
    }
    else
        VX3D_Warning("Failed to open log file %s", VX3D_VIEWER_LOG_NAME);
}

VX3D_Test_Application::~VX3D_Test_Application()
{
    // The end sequence runs once, whichever way the application ends.
    End();
    delete m_pFont;
    m_pFont = nullptr;
    delete m_pFont3D;
    m_pFont3D = nullptr;
}

void VX3D_Test_Application::OnEnd()
{
    StopCursorThread();
    if (m_log_opened)
    {
        if (s_log)
            std::fclose(s_log);
        s_log = nullptr;
        m_log_opened = false;
    }
    m_background.SetDatabase(nullptr);
    m_background.SetRenderDatabase(nullptr);
    for (VX3D_TimedEntry& entry : m_timed)
        if (entry.owned)
            delete entry.instance;
    m_timed.clear();
    // The listed instances and the two holders are deleted here, while the
    // engine they draw with still exists: nothing uses them again.
    for (VX3D_TestApp_Instance* instance : m_instances)
        delete instance;
    m_instances.clear();
    m_current = -1;
    delete m_pCameraHolder;
    m_pCameraHolder = nullptr;
    delete m_pLightHolder;
    m_pLightHolder = nullptr;
    m_pSelectedNode = nullptr;
}

int VX3D_Test_Application::LoadBackground(const char* name)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return 0;
    const bool mrm = engine->SetMRMEnabled(false);
    engine->m_texture_load_flags = 32;
    m_background.SetModel(name);
    engine->m_texture_load_flags = 0;
    engine->SetMRMEnabled(mrm);
    return 0;
}

void VX3D_Test_Application::CreateLight()
{
    m_pLight = new VX3D_Directional_Light(m_pCommonDatabase, nullptr, "White light");
    m_pLight->SetRange(10.0f);
    m_pLight->SetFalloff(1.0f);
}

void VX3D_Test_Application::ReloadSpriteTable()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine || !engine->GetGlobalDatabase())
        return;
    engine->GetGlobalDatabase()->DeleteAllElements();
    VX3D_SpriteTableParser parser;
    parser.Parse(engine->GetGlobalDatabase(), "sprites.spr");
    for (int slot = 0; slot < 2; ++slot)
        if (engine->IsDeviceReady(slot))
            engine->GetDevice(slot)->SetTexture(nullptr, 0);
}

int RunViewer(const char* commandLine)
{
    // The viewer's own window procedure: registered before the shell registers
    // the class again (that second registration is refused and changes nothing).
    VX3D_Windows_Application::RegisterWindowClass(VX3D_VIEWER_TITLE, TestApplicationWndProc);
    int error = 0;
    auto* app = new VX3D_Test_Application(&error, 800, 600, commandLine);
    if (error != 0)
    {
        // Nothing more is started; the engine and what it made are taken down.
        delete app;
        delete GetGraphicsEngine();
        g_GraphicsEngine = nullptr;
        return 0;
    }
    VX3D_GraphicsEngine::LoadDatabase("material.vxm", 1.0f);
    StartCursorThread();
    app->Run();
    StopCursorThread();
    // Also when the loop ended for another reason: the end sequence runs once.
    delete app;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_ASSERT(engine != nullptr);
    delete engine;
    g_GraphicsEngine = nullptr;
    return 0;
}
