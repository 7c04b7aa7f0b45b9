// Test helpers for the device's sprite, particle and cursor drawing: an
// initialised engine with a real Direct3D 8 device (stand-in) at 800 x 600 x 16
// in slot 0, a camera over the whole device, and the presented frame's pixels.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Math/Colour.h"
#include "Math/Rect.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/WindowSurface.h"
#include "VX3D_Camera.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"
#include "DeviceSetup.h"
#include "EngineSetup.h"

namespace wiring
{
inline std::vector<std::string>& Errors()
{
    static std::vector<std::string> errors;
    return errors;
}
inline void OnError(const char* text) { Errors().push_back(text); }
// Every error so far, for the failure message.
inline std::string AllErrors()
{
    std::string all;
    for (const std::string& e : Errors())
        all += e + "\n";
    return all;
}
inline void OnQuiet(const char*) {}

class DevicePixelFixture : public ::testing::Test
{
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUp() override
    {
        VexorMachineReset();
        D3D8_ResetAll();
        Errors().clear();
        m_engine = vx3dtest::NewEngine("Vexor3D Viewer", &m_options, OnError, OnQuiet, OnQuiet);
        ASSERT_EQ(m_engine->Initialise(nullptr, nullptr), 0);
        vx3dtest::RegisterViewerWindowClass();
        ASSERT_NO_FATAL_FAILURE(vx3dtest::CreatePrimaryDevice(m_engine, kWidth, kHeight, &m_device));
        m_camera = new VX3D_Camera(nullptr, nullptr, "wiring camera");
        m_engine->SetCamera(m_camera);
        m_camera->SetViewportToDevice();
        VX3D_Node::m_current_world_matrix = IDENTITY_MATRIX;
    }

    void TearDown() override
    {
        delete m_engine;
        g_GraphicsEngine = nullptr;
        D3D8_ResetAll();
        VexorMachineReset();
    }

    void BeginFrame()
    {
        const VX3D_Rect all = {0, 0, float(kWidth), float(kHeight)};
        const VX3D_Colour black = {0, 0, 0};
        m_device->Clear(&all, &black);
        m_device->ClearZBuffer(&all);
        m_device->BeginScene(m_camera);
    }

    void EndFrame()
    {
        m_device->FlushTranslucent(false);
        m_device->EndScene();
        m_device->Present();
        int w = 0, h = 0;
        m_frame.clear();
        ASSERT_TRUE(VexorGetLastFrame(m_device->GetWindowHandle(), &m_frame, &w, &h));
        ASSERT_EQ(w, kWidth);
        ASSERT_EQ(h, kHeight);
    }

    uint32_t Pixel(int x, int y) const { return m_frame[size_t(y) * kWidth + size_t(x)] & 0x00FFFFFFu; }
    static int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
    static int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
    static int Blue(uint32_t p) { return int(p & 0xFF); }
    // Mostly the given channels (16-bit frames lose the low bits).
    static bool IsRed(uint32_t p) { return Red(p) > 0xC0 && Green(p) < 0x40 && Blue(p) < 0x40; }
    static bool IsGreen(uint32_t p) { return Green(p) > 0xC0 && Red(p) < 0x40 && Blue(p) < 0x40; }

    int CountLit() const
    {
        int n = 0;
        for (uint32_t p : m_frame)
            n += (p & 0x00FFFFFFu) != 0;
        return n;
    }

    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    VX3D_DeviceDirectX8* m_device = nullptr;
    VX3D_Camera* m_camera = nullptr;
    std::vector<uint32_t> m_frame;
};
} // namespace wiring
