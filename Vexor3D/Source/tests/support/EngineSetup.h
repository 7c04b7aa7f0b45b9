// Engine set-up shared by the tests and benchmarks: an engine with its three
// report handlers, a device double put into a slot, the drawing set-up (device
// and workspace in slot 0, a camera at the origin looking along +z), and the
// window class the Direct3D 8 devices create their windows with. No gtest
// here: the benchmarks include it too.
#pragma once

#include "Math/Math3D.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_Camera.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_Workspace.h"

namespace vx3dtest
{

// A published engine (not yet initialised) reporting to the given handlers.
inline VX3D_GraphicsEngine* NewEngine(const char* title, VX3D_StartupOptions* options,
                                      VX3D_ReportHandler onError, VX3D_ReportHandler onWarning,
                                      VX3D_ReportHandler onMessage)
{
    VX3D_GraphicsEngine* engine = new VX3D_GraphicsEngine(title, options);
    g_GraphicsEngine = engine;
    engine->SetErrorHandler(onError);
    engine->SetWarningHandler(onWarning);
    engine->SetMessageHandler(onMessage);
    return engine;
}

// Drops a report.
inline void IgnoreReport(const char*) {}

// One published, initialised engine for the whole program that drops its
// reports (benchmarks and fuzz targets); made on the first call.
inline VX3D_GraphicsEngine* ProgramEngine(const char* title)
{
    static VX3D_StartupOptions options;
    static VX3D_GraphicsEngine* engine = [title] {
        VX3D_GraphicsEngine* e = NewEngine(title, &options, IgnoreReport, IgnoreReport, IgnoreReport);
        e->Initialise(nullptr, nullptr);
        return e;
    }();
    return engine;
}

// Puts a device the caller owns into a slot; null takes it out again (do so
// before the engine is deleted).
inline void InstallDevice(VX3D_GraphicsEngine* engine, int slot, VX3D_Device* device)
{
    engine->AttachDevice(slot, device);
}

// The device with the workspace in slot 0, made current, and a new camera of
// viewport width x height at the origin looking along +z (the engine owns it).
inline VX3D_Camera* InstallDrawingDevice(VX3D_GraphicsEngine* engine, VX3D_Device* device,
                                         VX3D_Workspace* workspace, const char* cameraName, float width,
                                         float height)
{
    device->m_pWorkspace = workspace;
    InstallDevice(engine, 0, device);
    engine->SetCurrentDevice(0);
    VX3D_Camera* camera = new VX3D_Camera(nullptr, nullptr, cameraName);
    engine->SetCamera(camera);
    const float rect[4] = {0.0f, 0.0f, width, height};
    camera->SetViewport(rect);
    return camera;
}

// Undoes InstallDrawingDevice before the engine is deleted.
inline void RemoveDrawingDevice(VX3D_GraphicsEngine* engine)
{
    engine->ClearLights();
    InstallDevice(engine, 0, nullptr);
}

// Positions the node being drawn at world (its world-view with the camera).
inline void SetWorld(const VX3D_Camera* camera, const Matrix34& world)
{
    VX3D_Node::m_current_world_matrix = world;
    Matrix34::Multiply(&VX3D_Node::m_current_world_view_matrix, world, *camera->GetViewMatrix());
}

inline Matrix34 Translation(float x, float y, float z)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(x, y, z);
    return m;
}

// The window class the devices create their windows with (the shell registers
// it in the program).
inline void RegisterViewerWindowClass(const char* name = "Vexor3D Viewer")
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = name;
    wc.cbWndExtra = 8;
    RegisterClassA(&wc);
}

} // namespace vx3dtest
