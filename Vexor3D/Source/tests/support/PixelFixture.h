// A fixture that draws with the Direct3D 8 stand-in and reads back the
// presented pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Math/Colour.h"
#include "Math/Rect.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/WindowSurface.h"
#include "VX3D_Camera.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "DeviceSetup.h"
#include "EngineSetup.h"

namespace vx3dtest
{

// An initialised engine with a Direct3D 8 device of width x height x 16 in
// slot 0, made current, and a camera of the device's viewport. Errors go to
// onError, warnings and messages nowhere.
class PixelFixture : public ::testing::Test
{
protected:
    PixelFixture(int width, int height, const char* cameraName, VX3D_ReportHandler onError = IgnoreReport)
        : m_width(width), m_height(height), m_camera_name(cameraName), m_on_error(onError)
    {
    }

    void SetUp() override
    {
        VexorMachineReset();
        D3D8_ResetAll();
        m_engine = NewEngine("Vexor3D Viewer", &m_options, m_on_error, IgnoreReport, IgnoreReport);
        ASSERT_EQ(m_engine->Initialise(nullptr, nullptr), 0);
        RegisterViewerWindowClass();
        ASSERT_NO_FATAL_FAILURE(CreatePrimaryDevice(m_engine, m_width, m_height, &m_device));
        m_camera = new VX3D_Camera(nullptr, nullptr, m_camera_name);
        m_engine->SetCamera(m_camera);
        m_camera->SetViewportToDevice();
    }

    void TearDown() override
    {
        m_engine->ClearLights();
        delete m_engine;
        g_GraphicsEngine = nullptr;
        D3D8_ResetAll();
        VexorMachineReset();
    }

    // Clears the whole target to black and the depth buffer, and begins the scene.
    void BeginFrame()
    {
        const VX3D_Rect all = {0, 0, float(m_width), float(m_height)};
        const VX3D_Colour black = {0, 0, 0};
        m_device->Clear(&all, &black);
        m_device->ClearZBuffer(&all);
        m_device->BeginScene(m_camera);
    }

    // Draws the translucent faces, ends the scene and presents it; false when
    // no presented frame could be read back into frame.
    bool PresentFrame(std::vector<uint32_t>* frame, int* width, int* height)
    {
        m_device->FlushTranslucent(false);
        m_device->EndScene();
        m_device->Present();
        return VexorGetLastFrame(m_device->GetWindowHandle(), frame, width, height);
    }

    // PresentFrame into m_frame, which must be of the device's size.
    void EndFrame()
    {
        int w = 0, h = 0;
        m_frame.clear();
        ASSERT_TRUE(PresentFrame(&m_frame, &w, &h));
        ASSERT_EQ(w, m_width);
        ASSERT_EQ(h, m_height);
    }

    uint32_t Pixel(int x, int y) const { return m_frame[size_t(y) * size_t(m_width) + size_t(x)] & 0x00FFFFFFu; }

    // Pixels of m_frame that are not black.
    int CountLit() const
    {
        int n = 0;
        for (uint32_t p : m_frame)
            n += (p & 0x00FFFFFFu) != 0;
        return n;
    }

    const int m_width;
    const int m_height;
    const char* const m_camera_name;
    const VX3D_ReportHandler m_on_error;
    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    VX3D_DeviceDirectX8* m_device = nullptr;
    VX3D_Camera* m_camera = nullptr;
    std::vector<uint32_t> m_frame; // the last frame EndFrame read back
};

} // namespace vx3dtest
