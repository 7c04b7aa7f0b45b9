// Making the Direct3D 8 device the pixel and vertex-buffer tests draw with.
#pragma once

#include <gtest/gtest.h>

#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"

namespace vx3dtest
{

// A Direct3D 8 device in slot 0 on the primary display at width x height x 16,
// made current. A step that fails is a fatal test failure (call through
// ASSERT_NO_FATAL_FAILURE); *device is then left null or as it was.
inline void CreatePrimaryDevice(VX3D_GraphicsEngine* engine, int width, int height, VX3D_DeviceDirectX8** device)
{
    VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
    ASSERT_NE(primary, nullptr);
    VX3D_DisplayMode* mode = primary->FindMode(width, height, 16);
    ASSERT_NE(mode, nullptr);
    *device = static_cast<VX3D_DeviceDirectX8*>(engine->CreateDevice(0, 1, 2, primary, mode, false));
    ASSERT_NE(*device, nullptr);
    engine->SetCurrentDevice(0);
}

} // namespace vx3dtest
