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
#include "EngineSetup.h"
#include "PixelFixture.h"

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

class DevicePixelFixture : public vx3dtest::PixelFixture
{
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    DevicePixelFixture() : PixelFixture(kWidth, kHeight, "wiring camera", OnError) {}

    void SetUp() override
    {
        Errors().clear();
        ASSERT_NO_FATAL_FAILURE(PixelFixture::SetUp());
        VX3D_Node::m_current_world_matrix = IDENTITY_MATRIX;
    }

    static int Red(uint32_t p) { return int((p >> 16) & 0xFF); }
    static int Green(uint32_t p) { return int((p >> 8) & 0xFF); }
    static int Blue(uint32_t p) { return int(p & 0xFF); }
    // Mostly the given channels (16-bit frames lose the low bits).
    static bool IsRed(uint32_t p) { return Red(p) > 0xC0 && Green(p) < 0x40 && Blue(p) < 0x40; }
    static bool IsGreen(uint32_t p) { return Green(p) > 0xC0 && Red(p) < 0x40 && Blue(p) < 0x40; }
};
} // namespace wiring
