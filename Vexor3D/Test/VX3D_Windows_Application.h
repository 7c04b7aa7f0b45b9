// VX3D_Windows_Application: the Windows shell under the viewer.
//
// Registers the window class, creates and initialises the graphics engine,
// reads the command line, asks the engine for the first display and runs the
// message loop, whose idle passes draw the frames. It handles what every
// engine application shares: activation, the cursor, Alt+Enter, TAB (second
// display), PAUSE (device kind) and ESC (end). The viewer derives from it and
// supplies LoadBackground and RenderWorkspace.
//
// Ending: End runs the end sequence once. The main window's user-data word is
// cleared first, so the window procedure hands later messages straight to
// DefWindowProcA; Run returns at the quit message without another idle pass.
// The owner deletes the object after Run has returned.
#pragma once

#include "Math/Math3D.h"
#include "Platform/Win32/Win32.h"

class VX3D_Device;
class VX3D_Font;
class VX3D_GraphicsEngine;
struct VX3D_StartupOptions;

class VX3D_Windows_Application
{
public:
    // The first display is always 800 x 600 at 16 bits; width and height are
    // accepted and not used. *error is 0, or the failing step's result.
    VX3D_Windows_Application(int* error, const char* title, int width, int height, const char* commandLine);
    /* 0 */ virtual ~VX3D_Windows_Application();
    /* 1 */ virtual int LoadBackground(const char* name) = 0;
    /* 2 */ virtual void RenderWorkspace(int slot) = 0;
    // The application's own part of the end sequence (the viewer's shut-down
    // work); runs once, before the quit message is posted.
    /* 3 */ virtual void OnEnd() {}

    // Registers the class "title" with the given window procedure (the
    // shell's own when null).
    static void RegisterWindowClass(const char* title, WNDPROC windowProcedure = nullptr);
    // The message loop: 0 after the quit message, or the display update's result.
    int Run();
    // One idle pass of the loop: display update, clock, frame on each ready
    // slot, movement reset. 0, or the display update's nonzero result.
    int RunIdlePass();
    // The shell's clock in seconds: 0 on the first call, then the real time since.
    static float GetTime();
    // The engine's device-created callback.
    static void OnWindowCreated(VX3D_GraphicsEngine* engine, VX3D_Device* device);
    LRESULT HandleMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void OnKeyDown(int key);
    static void ToggleSecondDevice();
    static void ToggleDeviceType();
    static void ParseCommandLine(const char* commandLine);
    // "FPS = %.1f" of the engine's frame rate into out; false when there is none to show.
    static bool FormatFPS(char* out, int size);
    static void DrawFPS(VX3D_Font* font);
    // Runs the end sequence once.
    void End();
    bool HasEnded() const { return m_ended; }

    // The shell's window procedure: routes to the application in the window's
    // user-data word, or to DefWindowProcA when there is none.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    static VX3D_Windows_Application* GetApplication() { return s_pApplication; }
    static VX3D_StartupOptions& GetStartupOptions();
    static const char* GetModelName() { return s_model_name ? s_model_name : "testmodel.vxm"; }
    // Puts the shell's process-wide state back as at program start (tests).
    static void ResetShellState();

    Vector3 m_movement;  // per-pass movement impulse; zero after every idle pass

private:
    static VX3D_Windows_Application* s_pApplication;
    static char* s_model_name;  // "testmodel.vxm" until the command line names one
    bool m_ended;

    VX3D_Windows_Application(const VX3D_Windows_Application&) = delete;
    VX3D_Windows_Application& operator=(const VX3D_Windows_Application&) = delete;
};
