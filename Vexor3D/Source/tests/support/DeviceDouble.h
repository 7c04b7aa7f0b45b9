// The one device double of the tests and benchmarks: every operation of the
// device interface accepted and ignored, so that a recording, fake or null
// device overrides only the calls it watches. No gtest here: the benchmarks
// include it too.
#pragma once

#include <cstdint>

#include "Math/Colour.h"
#include "VX3D_Device.h"
#include "VX3D_VertexLighting.h"

namespace vx3dtest
{

// Opens, draws nothing, creates nothing, answers "not a native handle".
class DeviceDouble : public VX3D_Device
{
public:
    explicit DeviceDouble(int slot = 0) : VX3D_Device(slot) {}

    int Startup() override { return 0; }
    int InitialiseRenderState() override { return 0; }
    bool IsOpen() override { return true; }
    void CopyRenderTargetToTexture(VX3D_Texture*, const VX3D_Rect*) override {}
    void CopyTextureToOffscreen(void*, void*) override {}
    void FillRect2D(const VX3D_Rect*, float, const VX3D_Colour*, VX3D_TextureMaterial*) override {}
    void Clear(const VX3D_Rect*, const VX3D_Colour*) override {}
    void Reserved9(int, int, int, int, int) override {}
    bool ChooseTextureFormats() override { return false; }
    void ClearZBuffer(const VX3D_Rect*) override {}
    void ReleaseTextures(int, bool) override {}
    void* CreateVertexBuffer(uint32_t, uint32_t, const void*) override { return nullptr; }
    void* CreateIndexBuffer(uint32_t, const void*) override { return nullptr; }
    uint32_t CreateVertexShader(const uint32_t*, const uint32_t*) override { return 0; }
    void ReleaseVertexBuffer(void*) override {}
    void ReleaseIndexBuffer(void*) override {}
    void DeleteVertexShader(uint32_t) override {}
    VX3D_Sprite* SetCursor(VX3D_Sprite*, bool) override { return nullptr; }
    int DrawCursor() override { return 0; }
    void SetGamma(float) override {}
    void SetTexture(VX3D_Texture*, int) override {}
    void Present() override {}
    void FlipToGDISurface() override {}
    void ReleaseDevice() override {}
    bool NeedsZSort() override { return false; }
    bool Reserved29() override { return true; }
    bool Reserved30() override { return true; }
    void DrawTriangleFan(const ScreenVertex*, uint32_t) override {}
    void DrawTriangleFanSpecular(const ScreenVertexSpecular*, uint32_t) override {}
    uint32_t PackColour(const VX3D_Colour*) override { return 0; }
    void DrawLineStrip(const Vector4*, const VX3D_Colour*, uint32_t) override {}
    void SetBlendMode(int, int, bool, bool) override {}
    void SetTextureFilter(int) override {}
    void SetMipFilter(int) override {}
    void SetFillMode(int) override {}
    void SetSpecular(bool) override {}
    void SetColourModulate(bool) override {}
    void SetZWrite(bool) override {}
    void SetZFunc(int) override {}
    void SetTextureWrap(uint32_t) override {}
    void SetClipping(bool) override {}
    void SetCullMode(int) override {}
    void SetWorldTransform(const Matrix34&) override {}
    int GetNativeHandle(int, void**) override { return VX3D_NATIVE_NOT_AVAILABLE; }
    void DrawSprite2D(VX3D_Sprite*, const Vector3*, const Vector2*, float, float, float, float) override {}
    void DrawParticle(VX3D_Particle*) override {}
    void SetCamera(VX3D_Camera*) override {}
    HWND GetWindowHandle() override { return nullptr; }
    void SetCursorPosition(int, int) override {}
    void SetSoftwareCursor(bool) override {}
    int GetDeviceType() override { return 1; }
    double GetFreeTextureMemory() override { return 0.0; }
    void Reserved57() override {}
    VX3D_DeviceTexture* CreateTexture(VX3D_Device*, int, int, int, int, uint32_t) override { return nullptr; }
};

// A device for the mesh path in slot 0: the engine's vertex-lighting
// functions, a render area of width x height, colours packed as RGB, and a
// workspace the caller owns (set m_pWorkspace; it is not deleted here).
class DrawingDeviceDouble : public DeviceDouble
{
public:
    DrawingDeviceDouble(float width, float height) : DeviceDouble(0)
    {
        m_light_vertices[0] = LightVerticesMode0;
        m_light_vertices[1] = LightVerticesMode1;
        m_light_vertices[2] = LightVerticesMode2;
        m_render_width = width;
        m_render_height = height;
    }
    ~DrawingDeviceDouble() override { m_pWorkspace = nullptr; }

    uint32_t PackColour(const VX3D_Colour* colour) override { return colour->ToRGB(); }
    void SetSpecular(bool on) override { m_specular = on ? 1 : 0; }
    int GetNativeHandle(int, void** out) override
    {
        *out = nullptr;
        return VX3D_NATIVE_NOT_AVAILABLE;
    }
};

} // namespace vx3dtest
