// Shared helpers of the Direct3D 8 stand-in tests: a window, a device with
// small targets of a chosen format, pre-transformed vertices, pixel reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Direct3D8/Direct3D8_Formats.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"

namespace d3d8test {

// x, y, z, rhw, diffuse, u, v: FVF 0x144.
struct TLVertex {
    float x, y, z, rhw;
    DWORD diffuse;
    float u, v;
};
static_assert(sizeof(TLVertex) == 28, "ScreenVertex layout");
constexpr DWORD TL_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// With a specular colour after the diffuse one: FVF 0x1C4.
struct TLVertexSpecular {
    float x, y, z, rhw;
    DWORD diffuse, specular;
    float u, v;
};
static_assert(sizeof(TLVertexSpecular) == 32, "ScreenVertexSpecular layout");
constexpr DWORD TL_SPECULAR_FVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

inline TLVertex V(float x, float y, DWORD colour = 0xFFFFFFFF, float z = 0.5f, float u = 0.0f, float v = 0.0f,
                  float rhw = 1.0f)
{
    return TLVertex{x, y, z, rhw, colour, u, v};
}

HWND TestWindow();

// A windowed, lockable X8R8G8B8 back buffer of width x height on the test
// window, with a D16 depth surface.
D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height);

// A device on a 64 x 48 windowed back buffer, plus a render target and depth
// surface of the format under test bound in its place.
class DeviceTest : public ::testing::Test {
protected:
    static constexpr int W = 64;
    static constexpr int H = 48;

    void SetUp() override;
    void TearDown() override;

    // Binds a fresh W x H target of `format` with a D16 depth surface cleared to 1.0 and black.
    void UseTarget(D3DFORMAT format);
    // Sets the states most tests start from: no culling, no depth, untextured diffuse.
    void PlainStates();

    uint32_t Pixel(int x, int y);      // A8R8G8B8 of the current target
    uint16_t Depth(int x, int y);      // of the current depth surface
    std::vector<uint32_t> AllPixels(); // row by row

    void DrawFan(const TLVertex* v, UINT count);
    void DrawList(const TLVertex* v, UINT triangles);
    void Draw(D3DPRIMITIVETYPE type, UINT primitives, const void* v, UINT stride, DWORD fvf);
    void Clear(D3DCOLOR colour, float z = 1.0f);

    // A texture of `format` filled level by level from A8R8G8B8 texels.
    IDirect3DTexture8* MakeTexture(int width, int height, D3DFORMAT format,
                                   const std::vector<std::vector<uint32_t>>& levels);

    IDirect3D8* m_d3d = nullptr;
    IDirect3DDevice8* m_device = nullptr;
    IDirect3DSurface8* m_target = nullptr;
    IDirect3DSurface8* m_depth = nullptr;
    D3DFORMAT m_format = D3DFMT_X8R8G8B8;
};

} // namespace d3d8test
