// Drives the viewer step by step inside the calling process, as its entry
// runs it: the application built as RunViewer builds it, keys posted to the
// main window and dispatched through the viewer's window procedure, idle
// passes made by the shell itself. Between steps a test reads the viewer's
// state directly. Meant for a forked child (ViewerRun::RunSession): the
// viewer's process-wide state is not put back afterwards.
#pragma once

#include <string>

#include "Platform/Win32/InputScript.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_TestApp_Instance.h"
#include "VX3D_TestApplication.h"

namespace viewertest
{

class ViewerSession
{
public:
    ~ViewerSession() { End(); }

    // Builds the viewer in the working folder; false when it did not start.
    bool Start(const char* commandLine = "")
    {
        // No script: nothing closes the window until End.
        VexorClearInputScript(0);
        VX3D_Windows_Application::RegisterWindowClass(VX3D_VIEWER_TITLE, TestApplicationWndProc);
        int error = 0;
        m_app = new VX3D_Test_Application(&error, 800, 600, commandLine);
        if (error != 0)
        {
            delete m_app;
            m_app = nullptr;
            delete GetGraphicsEngine();
            g_GraphicsEngine = nullptr;
            return false;
        }
        VX3D_GraphicsEngine::LoadDatabase("material.vxm", 1.0f);
        StartCursorThread();
        return true;
    }

    VX3D_Test_Application* App() const { return m_app; }
    VX3D_TestApp_Instance* Current() const { return m_app ? m_app->GetCurrentInstance() : nullptr; }

    // A key pressed and released on the main window (not held: the frame's
    // polled keys do not see it).
    void Key(int virtualKey)
    {
        HWND window = Window();
        if (!window)
            return;
        PostMessageA(window, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
        PostMessageA(window, WM_KEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xC0000001u));
        Pump();
    }

    // The same with Alt held (WM_SYSKEYDOWN): F10 arrives this way.
    void SysKey(int virtualKey)
    {
        HWND window = Window();
        if (!window)
            return;
        PostMessageA(window, WM_SYSKEYDOWN, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0x20000001u));
        PostMessageA(window, WM_SYSKEYUP, static_cast<WPARAM>(virtualKey), static_cast<LPARAM>(0xE0000001u));
        Pump();
    }

    // The answer of the next file dialog: a path, or "cancel".
    void Answer(const std::string& answer)
    {
        std::string error;
        VexorSetInputScript("answer " + answer + "\nframes 100000000\n", &error);
    }

    // n idle passes, each after the messages that wait.
    void Frames(int n)
    {
        for (int i = 0; i < n && m_app && !m_app->HasEnded(); ++i)
        {
            Pump();
            if (m_app->HasEnded() || m_app->RunIdlePass() != 0)
                break;
        }
    }

    // Closes the main window and takes the viewer down as its entry does.
    void End()
    {
        if (!m_app)
            return;
        if (!m_app->HasEnded())
            if (HWND window = Window())
                PostMessageA(window, WM_CLOSE, 0, 0);
        Pump();
        StopCursorThread();
        delete m_app;
        m_app = nullptr;
        delete GetGraphicsEngine();
        g_GraphicsEngine = nullptr;
    }

private:
    HWND Window() const
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        return engine ? engine->GetWindowHandle() : nullptr;
    }

    void Pump()
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_QUIT)
                return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }

    VX3D_Test_Application* m_app = nullptr;
};

} // namespace viewertest
