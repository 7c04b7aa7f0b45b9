// Shared helpers of the Direct3D 8 stand-in tests.
#include "D3D8TestSupport.h"

#include <cstring>

namespace d3d8test {

namespace {

// Gives each test its own device on one shared window, plus helpers to draw from plain arrays and
// read the result back. SetUp creates the device, UseTarget swaps its back buffer for a lockable
// target and depth surface, and the pixel readers lock whatever target is bound at that moment.
// TearDown undoes this and expects the reference counts to reach zero, so an object a test forgot
// to release fails that test.
LRESULT CALLBACK TestWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

HWND TestWindow()
{
    static HWND window = nullptr;
    // The window is created on the first call and reused afterwards; if creation fails the handle
    // stays null and the next call tries again.
    if (!window) {
        WNDCLASSA wc;
        std::memset(&wc, 0, sizeof(wc));
        wc.lpfnWndProc = TestWindowProc;
        wc.lpszClassName = "D3D8TestWindow";
        RegisterClassA(&wc);
        window = CreateWindowExA(0, "D3D8TestWindow", "D3D8 test", WS_OVERLAPPEDWINDOW, 0, 0, 200, 200, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    return window;
}

D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height)
{
    D3DPRESENT_PARAMETERS pp;
    std::memset(&pp, 0, sizeof(pp));
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    // The copy swap effect permits just one back buffer, which is why the count above is 1.
    pp.SwapEffect = D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = TestWindow();
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    return pp;
}

void DeviceTest::SetUp()
{
    D3D8_ResetAll();
    VexorMachineReset();
    ASSERT_EQ(D3D8_GetLiveObjectCount(), 0);
    m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(m_d3d, nullptr);
    D3DPRESENT_PARAMETERS pp = WindowedParameters(W, H);
    ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(),
                                  D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE | D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &pp, &m_device),
              D3D_OK);
    ASSERT_NE(m_device, nullptr);
}

void DeviceTest::TearDown()
{
    // The device holds what is bound to it: put the back buffer back first.
    if (m_device && m_target) {
        // Binding the back buffer with no depth surface makes the device drop its hold on m_target
        // and m_depth. GetBackBuffer adds a reference, so bb is released here as well.
        IDirect3DSurface8* bb = nullptr;
        if (m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb) == D3D_OK) {
            m_device->SetRenderTarget(bb, nullptr);
            bb->Release();
        }
    }
    if (m_target) m_target->Release();
    if (m_depth) m_depth->Release();
    if (m_device) {
        EXPECT_EQ(m_device->Release(), 0u);
    }
    if (m_d3d) {
        EXPECT_EQ(m_d3d->Release(), 0u);
    }
    // The count is checked before the reset, so that leftovers are reported against the test that
    // made them.
    EXPECT_EQ(D3D8_GetLiveObjectCount(), 0);
    D3D8_ResetAll();
}

void DeviceTest::UseTarget(D3DFORMAT format)
{
    if (m_target) m_target->Release();
    if (m_depth) m_depth->Release();
    // Cleared before the new surfaces are created: if an ASSERT below returns early, TearDown must
    // not release the old pointers a second time.
    m_target = m_depth = nullptr;
    m_format = format;
    ASSERT_EQ(m_device->CreateRenderTarget(W, H, format, D3DMULTISAMPLE_NONE, TRUE, &m_target), D3D_OK);
    // Depth locks this surface, which the plain D16 format would not allow.
    ASSERT_EQ(m_device->CreateDepthStencilSurface(W, H, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, &m_depth), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(m_target, m_depth), D3D_OK);
    Clear(0);
}

void DeviceTest::PlainStates()
{
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Selecting the diffuse argument for colour and alpha makes stage 0 ignore any texture, so a
    // pixel shows the vertex colour unchanged.
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    m_device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

uint32_t DeviceTest::Pixel(int x, int y)
{
    IDirect3DSurface8* target = nullptr;
    EXPECT_EQ(m_device->GetRenderTarget(&target), D3D_OK);
    D3DLOCKED_RECT lr;
    // This value comes back if the lock fails, so a failed read does not pass for a black pixel.
    uint32_t out = 0xDEADBEEF;
    if (target->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        D3DSURFACE_DESC desc;
        target->GetDesc(&desc);
        // Rows are Pitch bytes apart, which may be more than width times pixel size, so y is
        // scaled by Pitch and x by the bytes per pixel.
        const uint8_t* row = static_cast<const uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch;
        out = vxd3d8::DecodePixel(desc.Format, row + (size_t)x * vxd3d8::BytesPerPixel(desc.Format));
        target->UnlockRect();
    }
    target->Release();
    return out;
}

uint16_t DeviceTest::Depth(int x, int y)
{
    D3DLOCKED_RECT lr;
    // Returns the raw 16-bit value, so a depth of 0.25 reads as 16384; 0 also stands for a missing
    // surface or a failed lock.
    uint16_t out = 0;
    if (m_depth && m_depth->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        std::memcpy(&out, static_cast<const uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch + (size_t)x * 2, 2);
        m_depth->UnlockRect();
    }
    return out;
}

// Pixels are stored row by row, (x, y) at y * Width + x, with the size taken from the bound
// target. One lock serves the whole image, where Pixel locks for each call.
std::vector<uint32_t> DeviceTest::AllPixels()
{
    std::vector<uint32_t> out;
    IDirect3DSurface8* target = nullptr;
    EXPECT_EQ(m_device->GetRenderTarget(&target), D3D_OK);
    D3DSURFACE_DESC desc;
    target->GetDesc(&desc);
    D3DLOCKED_RECT lr;
    if (target->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
        out.resize((size_t)desc.Width * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y)
            vxd3d8::DecodeRow(desc.Format, static_cast<const uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch,
                              &out[(size_t)y * desc.Width], (int)desc.Width);
        target->UnlockRect();
    }
    target->Release();
    return out;
}

void DeviceTest::Draw(D3DPRIMITIVETYPE type, UINT primitives, const void* v, UINT stride, DWORD fvf)
{
    // In Direct3D 8 a vertex format code passed here selects the fixed-function pipeline, and it
    // has to match the layout and stride of v.
    ASSERT_EQ(m_device->SetVertexShader(fvf), D3D_OK);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(type, primitives, v, stride), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
}

// A fan of n vertices makes n - 2 triangles, so 4 vertices give 2; count must be at least 3
// because the subtraction is unsigned.
void DeviceTest::DrawFan(const TLVertex* v, UINT count) { Draw(D3DPT_TRIANGLEFAN, count - 2, v, 28, TL_FVF); }

void DeviceTest::DrawList(const TLVertex* v, UINT triangles) { Draw(D3DPT_TRIANGLELIST, triangles, v, 28, TL_FVF); }

void DeviceTest::Clear(D3DCOLOR colour, float z)
{
    ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, z, 0), D3D_OK);
}

// Each entry of levels is one mip level, row by row, and needs Width * Height texels at that
// level's own size: a 2x1 texture takes 2 texels, then 1. The caller owns the returned reference
// and has to release it before TearDown counts live objects.
IDirect3DTexture8* DeviceTest::MakeTexture(int width, int height, D3DFORMAT format,
                                           const std::vector<std::vector<uint32_t>>& levels)
{
    IDirect3DTexture8* texture = nullptr;
    EXPECT_EQ(m_device->CreateTexture((UINT)width, (UINT)height, (UINT)levels.size(), 0, format, D3DPOOL_MANAGED,
                                      &texture),
              D3D_OK);
    if (!texture) return nullptr;
    for (UINT l = 0; l < levels.size(); ++l) {
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(l, &desc);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(texture->LockRect(l, &lr, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < desc.Height; ++y)
            vxd3d8::EncodeRow(format, &levels[l][(size_t)y * desc.Width],
                              static_cast<uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch, (int)desc.Width);
        EXPECT_EQ(texture->UnlockRect(l), D3D_OK);
    }
    return texture;
}

} // namespace d3d8test
