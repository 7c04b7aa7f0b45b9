// The Windows application shell: window class, engine start, command line,
// message loop with one idle pass per empty queue, shared keys and messages.
#include "VX3D_Windows_Application.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "VX3D_Device.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Font.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"

// Opens the engine and its display, then alternates between emptying the message queue and drawing
// frames. Messages reach the application through the window's user data, which OnWindowCreated
// fills from s_pApplication and End clears. The command line and the shell's keys only edit the
// shared startup options, whose address the engine receives, and each idle pass calls
// UpdateDisplay before it draws. End runs once, calls OnEnd for the derived class and posts the
// quit message that makes Run return.
VX3D_Windows_Application* VX3D_Windows_Application::s_pApplication = nullptr;
// Model name from the command line, or null. It is a _strdup copy, so it must be released with
// free.
char* VX3D_Windows_Application::s_model_name = nullptr;

namespace
{
// The engine is given the address of this object, so it has to stay in place; ResetShellState
// assigns new values into it instead of replacing it.
VX3D_StartupOptions s_startup_options;

// The shell's clock: 64-bit counter readings accumulated in double seconds,
// so it neither wraps with the counter's low word nor loses precision after hours.
struct ShellClock
{
    // True until the first reading, which only sets the starting point, so the clock begins at 0.
    bool first = true;
    double frequency = 1.0;
    LONGLONG last = 0;
    double seconds = 0.0;
} s_clock;

// The halves are taken unsigned: a WM_SIZE lParam of 0x02580320 gives width 800 here and height
// 600 from HighWord.
int LowWord(uintptr_t v) { return static_cast<int>(v & 0xFFFFu); }
int HighWord(uintptr_t v) { return static_cast<int>((v >> 16) & 0xFFFFu); }

}  // namespace

VX3D_StartupOptions& VX3D_Windows_Application::GetStartupOptions()
{
    return s_startup_options;
}

// Puts the static state back to its starting values. The application is only forgotten, not
// deleted, and the engine is not touched.
void VX3D_Windows_Application::ResetShellState()
{
    s_pApplication = nullptr;
    s_startup_options = VX3D_StartupOptions();
    std::free(s_model_name);
    s_model_name = nullptr;
    s_clock = ShellClock();
}

// Reports failure through error, where 0 means success and null is accepted. After a failure the
// object exists but its set-up stopped at that step, so the caller has to test the value before
// calling Run.
VX3D_Windows_Application::VX3D_Windows_Application(int* error, const char* title, int /*width*/, int /*height*/,
                                                   const char* commandLine)
    : m_movement(0.0f, 0.0f, 0.0f), m_ended(false)
{
    int dummy = 0;
    if (!error)
        error = &dummy;
    *error = 0;
    // Must be set before the engine can call OnWindowCreated, which is static and finds the
    // application only through this pointer.
    s_pApplication = this;
    RegisterWindowClass(title);

    VX3D_GraphicsEngine* engine = new VX3D_GraphicsEngine(title, &s_startup_options);
    g_GraphicsEngine = engine;
    *error = engine->Initialise(OnWindowCreated, nullptr);
    if (*error != 0)
        return;
    engine->OnActivate(true, false);
    // Placed between two steps it depends on: /nomrm needs the engine to exist, and /full and /sw
    // must be in the options before UpdateDisplay runs below.
    ParseCommandLine(commandLine);

    VX3D_StartupOptions& options = s_startup_options;
    if (!options.m_display_device[0])
        options.m_display_device[0] = engine->GetPrimaryDisplayDevice();
    options.m_display_mode[0] = options.m_display_device[0] ? options.m_display_device[0]->FindMode(800, 600, 16)
                                                            : nullptr;
    *error = engine->UpdateDisplay(2);
    if (*error != 0)
        return;
    m_movement = Vector3(0.0f, 0.0f, 0.0f);
}

VX3D_Windows_Application::~VX3D_Windows_Application()
{
    // The main window must not keep pointing at a deleted application.
    if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
    {
        if (VX3D_Device* main = engine->GetDevice(0))
            if (HWND window = main->GetWindowHandle())
                if (GetWindowLongA(window, GWL_USERDATA) == reinterpret_cast<LONG_PTR>(this))
                    SetWindowLongA(window, GWL_USERDATA, 0);
    }
    // Without an earlier End the loop still needs its quit message. OnEnd is not called from here,
    // because the derived part of the object is already gone.
    if (!m_ended)
        PostQuitMessage(0);
    if (s_pApplication == this)
        s_pApplication = nullptr;
}

// Registers the class under title, the same text the engine receives. A null windowProcedure
// selects the shell's own WindowProc.
void VX3D_Windows_Application::RegisterWindowClass(const char* title, WNDPROC windowProcedure)
{
    WNDCLASSA wc;
    std::memset(&wc, 0, sizeof(wc));
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = windowProcedure ? windowProcedure : WindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 4;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hIcon = nullptr;
    wc.hCursor = nullptr;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = title;
    RegisterClassA(&wc);
}

// Returns 0 on the quit message, or the nonzero code of a failed idle pass. Frames are drawn only
// when the queue is empty, so all waiting input is handled before the next frame.
int VX3D_Windows_Application::Run()
{
    MSG msg;
    for (;;)
    {
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!GetMessageA(&msg, nullptr, 0, 0))
                return 0;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        if (m_ended)
            continue;  // only the quit message is still to come
        const int r = RunIdlePass();
        if (r != 0)
            return r;
    }
}

int VX3D_Windows_Application::RunIdlePass()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return 1;
    const int r = engine->UpdateDisplay(2);
    if (r != 0)
        return r;
    const float t = GetTime();
    // A frame that cannot begin is skipped without an error, and the loop goes on. A failing
    // UpdateDisplay above, in contrast, ends Run with its code.
    if (engine->BeginFrame(t) == 0)
    {
        // m_ended is tested again for each slot, so nothing more is drawn if the first slot's
        // drawing ends the application.
        for (int slot = 0; slot < 2 && !m_ended; ++slot)
            if (engine->IsDeviceReady(slot))
                RenderWorkspace(slot);
    }
    m_movement = Vector3(0.0f, 0.0f, 0.0f);
    return 0;
}

float VX3D_Windows_Application::GetTime()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    if (s_clock.first)
    {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        // A frequency of 0 is replaced by 1, which keeps the division below defined.
        s_clock.frequency = frequency.QuadPart > 0 ? static_cast<double>(frequency.QuadPart) : 1.0;
        s_clock.first = false;
    }
    else
    {
        const LONGLONG step = now.QuadPart - s_clock.last;
        // A reading that stands still or runs backwards adds nothing, so the time never decreases.
        // At a frequency of 10,000,000 a step of 160,000 adds 0.016 seconds.
        if (step > 0)
            s_clock.seconds += static_cast<double>(step) / s_clock.frequency;
    }
    s_clock.last = now.QuadPart;
    return static_cast<float>(s_clock.seconds);
}

void VX3D_Windows_Application::OnWindowCreated(VX3D_GraphicsEngine* engine, VX3D_Device* /*device*/)
{
    HWND window = engine ? engine->GetWindowHandle() : nullptr;
    if (!window)
        return;
    SetWindowLongA(window, GWL_USERDATA, reinterpret_cast<LONG_PTR>(s_pApplication));
    DragAcceptFiles(window, TRUE);
}

LRESULT CALLBACK VX3D_Windows_Application::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    VX3D_Windows_Application* app =
        reinterpret_cast<VX3D_Windows_Application*>(GetWindowLongA(hwnd, GWL_USERDATA));
    if (!app)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (message == WM_KEYDOWN)
        app->OnKeyDown(static_cast<int>(wParam));
    return app->HandleMessage(hwnd, message, wParam, lParam);
}

LRESULT VX3D_Windows_Application::HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    switch (message)
    {
    case WM_ERASEBKGND:
        // Reports the background as erased, so the class's black brush is not painted over the
        // picture between frames.
        return 1;
    case WM_SIZE:
        if (engine)
            engine->OnSize(LowWord(static_cast<uintptr_t>(lParam)), HighWord(static_cast<uintptr_t>(lParam)),
                           static_cast<int>(wParam));
        break;
    case WM_ACTIVATE:
        if (engine)
            engine->OnActivate(LowWord(wParam) != 0, HighWord(wParam) != 0);
        break;
    case WM_CLOSE:
        // End has to come first: the default handling of WM_CLOSE, reached below, destroys the
        // window.
        End();
        break;
    case WM_ACTIVATEAPP:
        VX3D_Warning("Here");
        break;
    case WM_SETCURSOR:
        SetCursor(nullptr);
        break;
    case WM_SYSKEYDOWN:
        // Bit 29 is set while Alt is held, so this is Alt+Enter. Only the option flips here, and
        // the next idle pass calls UpdateDisplay.
        if (wParam == VK_RETURN && (static_cast<uintptr_t>(lParam) & (1u << 29)))
            s_startup_options.m_fullscreen = s_startup_options.m_fullscreen ? 0 : 1;
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void VX3D_Windows_Application::OnKeyDown(int key)
{
    switch (key & 0xFFFF)
    {
    case VK_TAB:
        ToggleSecondDevice();
        break;
    case VK_PAUSE:
        ToggleDeviceType();
        break;
    case VK_ESCAPE:
        End();
        break;
    default:
        break;
    }
}

void VX3D_Windows_Application::End()
{
    if (m_ended)
        return;
    // Set before anything else, so that a second End, for example from a message sent during
    // OnEnd, returns at once and the end sequence cannot run twice.
    m_ended = true;
    // No later message may reach this object.
    if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
    {
        if (VX3D_Device* main = engine->GetDevice(0))
            if (HWND window = main->GetWindowHandle())
                SetWindowLongA(window, GWL_USERDATA, 0);
    }
    OnEnd();
    PostQuitMessage(0);
}

void VX3D_Windows_Application::ToggleSecondDevice()
{
    VX3D_StartupOptions& options = s_startup_options;
    if (!options.m_display_device[1])
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        VX3D_DisplayDevice* secondary = engine ? engine->GetSecondaryDisplayDevice() : nullptr;
        // Without a secondary display the slot stays null, so the next Tab searches again instead
        // of switching off.
        options.m_display_device[1] = secondary;
        options.m_display_mode[1] = secondary ? secondary->FindMode(800, 600, 16) : nullptr;
    }
    else
    {
        options.m_display_device[1] = nullptr;
        options.m_display_mode[1] = nullptr;
    }
}

void VX3D_Windows_Application::ToggleDeviceType()
{
    VX3D_StartupOptions& options = s_startup_options;
    options.m_device_type =
        options.m_device_type == VX3D_DEVICE_TYPE_REFERENCE ? VX3D_DEVICE_TYPE_DIRECTX8 : VX3D_DEVICE_TYPE_REFERENCE;
}

// Splits the text at spaces. "/full tank.vxm" sets full screen and stores "tank.vxm"; with several
// names the last one wins, and unknown words starting with a slash are ignored.
void VX3D_Windows_Application::ParseCommandLine(const char* commandLine)
{
    if (!commandLine)
        return;
    // Tokenised from a copy: the caller's text is left as it was.
    std::string copy(commandLine);
    char* save = nullptr;
    for (char* token = strtok_r(copy.data(), " ", &save); token; token = strtok_r(nullptr, " ", &save))
    {
        if (_stricmp(token, "/full") == 0)
            s_startup_options.m_fullscreen = 1;
        if (_stricmp(token, "/sw") == 0)
            s_startup_options.m_device_type = VX3D_DEVICE_TYPE_REFERENCE;
        if (_stricmp(token, "/nomrm") == 0)
        {
            if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
                engine->SetMRMEnabled(false);
        }
        if (token[0] != '/')
        {
            if (s_model_name)
                std::free(s_model_name);
            // token points into the local copy, which is gone after this method, so the name needs
            // storage of its own.
            s_model_name = _strdup(token);
        }
    }
}

// Writes the rate with one decimal, such as "FPS = 59.9". On false, which includes a rate of -1,
// out is left untouched, so DrawFPS must return before reading its uninitialised text.
bool VX3D_Windows_Application::FormatFPS(char* out, int size)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine || !out || size <= 0)
        return false;
    const float rate = engine->GetFrameRate();
    if (rate == -1.0f)
        return false;
    std::snprintf(out, static_cast<size_t>(size), "FPS = %.1f", static_cast<double>(rate));
    return true;
}

void VX3D_Windows_Application::DrawFPS(VX3D_Font* font)
{
    char text[64];
    if (!font || !FormatFPS(text, sizeof(text)))
        return;
    font->Printf(Vector2(5.0f, 35.0f), "%s", text);
}
