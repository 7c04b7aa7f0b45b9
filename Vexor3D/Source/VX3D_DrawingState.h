// The engine state the drawing units read: the current device, its workspace
// and the current camera, each null-safe so that the drawing code degrades to
// nothing (rather than crashing) when there is no engine or device.
#pragma once

#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"

inline VX3D_Device* DrawingDevice()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetCurrentDevice() : nullptr;
}

inline VX3D_Workspace* DrawingWorkspace()
{
    VX3D_Device* device = DrawingDevice();
    return device ? device->GetWorkspace() : nullptr;
}

inline VX3D_Camera* DrawingCamera()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetCamera() : nullptr;
}
