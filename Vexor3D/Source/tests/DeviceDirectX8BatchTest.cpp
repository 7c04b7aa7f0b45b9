// The 2D fan batch (fans queued with their state changes, drawn at the flush),
// texture binding on the two stages and render-target copies.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Win32/WindowSurface.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "support/DevicesTestSupport.h"

namespace
{
class DeviceDirectX8BatchTest : public devtest::OpenDeviceFixture
{
protected:
    void TearDown() override
    {
        // The switch is a global, so leaving it on would make later tests batch their fans too.
        cfgVX3D_BATCH_2D_FANS = 0;
        EngineFixture::TearDown();
    }
    // Reads from the last presented frame, so a test must call Present first. Alpha is masked off,
    // which means a real pixel has a zero top byte and can't be mistaken for the 0xDEADBEEF
    // returned when there is no frame or the position is past its right or bottom edge.
    uint32_t Pixel(int x, int y)
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        if (!VexorGetLastFrame(device->GetWindowHandle(), &pixels, &w, &h) || x >= w || y >= h)
            return 0xDEADBEEFu;
        return pixels[size_t(y) * size_t(w) + size_t(x)] & 0x00FFFFFFu;
    }
    // Corners run clockwise from the top left, the order in which a triangle fan of four vertices
    // fills the square.
    static void Quad(ScreenVertex* v, float x, float y, float size, uint32_t colour)
    {
        v[0] = {x, y, 0.5f, 1.0f, colour, 0.0f, 0.0f};
        v[1] = {x + size, y, 0.5f, 1.0f, colour, 0.0f, 0.0f};
        v[2] = {x + size, y + size, 0.5f, 1.0f, colour, 0.0f, 0.0f};
        v[3] = {x, y + size, 0.5f, 1.0f, colour, 0.0f, 0.0f};
    }
};

TEST_F(DeviceDirectX8BatchTest, BatchedFansDrawAtTheFlushWithTheirOwnStates)
{
    cfgVX3D_BATCH_2D_FANS = 1;
    const VX3D_Rect all = {0.0f, 0.0f, 800.0f, 600.0f};
    device->ClearZBuffer(&all);
    device->BeginScene(nullptr);
    ScreenVertex quad[4];
    // First fan opaque, second one additive over a red background square.
    device->SetBlendMode(2, 1, false, true);
    Quad(quad, 10.0f, 10.0f, 20.0f, 0xFF0000FFu);
    device->DrawTriangleFan(quad, 4);
    device->SetBlendMode(2, 2, false, true);
    // Reuses the array that was just passed for the blue fan. This works only because the batch
    // copies the vertices when a fan is queued; the blue pixel checked at (15, 15) would be
    // missing otherwise.
    Quad(quad, 100.0f, 10.0f, 20.0f, 0xFF00FF00u);
    const VX3D_Colour red = {1.0f, 0.0f, 0.0f};
    const VX3D_Rect background = {90.0f, 0.0f, 50.0f, 50.0f};
    // Clear acts at once and does not empty the queue, which still holds both fans at the check
    // below. The red square is therefore in place before the green fan is blended over it at the
    // flush.
    device->Clear(&background, &red);
    device->DrawTriangleFan(quad, 4);
    EXPECT_EQ(device->GetBatch2D().GetQueuedFanCount(), 2u);
    D3D8_ResetCallCounts();
    device->EndScene();
    EXPECT_EQ(device->GetBatch2D().GetQueuedFanCount(), 0u);
    // One draw for each fan: they share a buffer but are not merged, as each needs its own blend
    // mode.
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawPrimitive), 2u);
    device->Present();
    EXPECT_EQ(Pixel(15, 15), 0x0000FFu);
    EXPECT_EQ(Pixel(105, 15), 0xFFFF00u);  // green added to red
    // Inside the red square, which spans 90 to 140, but left of the green fan, which starts at
    // 100.
    EXPECT_EQ(Pixel(95, 5), 0xFF0000u);
}

TEST_F(DeviceDirectX8BatchTest, AFullBatchFlushesBeforeTakingMore)
{
    cfgVX3D_BATCH_2D_FANS = 1;
    device->BeginScene(nullptr);
    ScreenVertex quad[4];
    Quad(quad, 0.0f, 0.0f, 2.0f, 0xFFFFFFFFu);
    D3D8_ResetCallCounts();
    for (int i = 0; i < 251; ++i)  // 1004 vertices: one more fan than the 1000-vertex buffer holds
        device->DrawTriangleFan(quad, 4);
    // 250 fans of 4 vertices fill the buffer exactly. The 251st finds no room, so the 250 are
    // drawn first and it then waits alone until EndScene.
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawPrimitive), 250u);
    EXPECT_EQ(device->GetBatch2D().GetQueuedFanCount(), 1u);
    device->EndScene();
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawPrimitive), 251u);
}

TEST_F(DeviceDirectX8BatchTest, SetTextureBindsPerStage)
{
    VX3D_Texture* texture = new VX3D_Texture(nullptr, "made", 8, 8, 0x10u, 1);  // owned by "Global"
    texture->CreateDeviceTexture(0);
    device->SetTexture(texture, 0);
    EXPECT_EQ(device->GetStage0Texture(), texture);
    IDirect3DBaseTexture8* bound = nullptr;
    device->GetD3DDevice()->GetTexture(0, &bound);
    EXPECT_NE(bound, nullptr);
    if (bound)
        bound->Release();
    device->SetTexture(nullptr, 1);
    EXPECT_EQ(device->GetStage0Texture(), texture);  // stage 1 leaves the stage-0 member alone
    device->SetTexture(nullptr, 0);
    EXPECT_EQ(device->GetStage0Texture(), nullptr);

    // A texture whose files do not exist is reported and binds nothing.
    VX3D_Texture* missing = new VX3D_Texture(nullptr, "no_such_texture", -1, -1, 0u, -1);
    // Drops earlier reports, so the error found below comes from this binding. The constructor
    // doesn't need the files; they are looked for when the texture is first bound.
    devtest::GetReports().Clear();
    device->SetTexture(missing, 0);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "Couldn't demand load no_such_texture"));
    // "bound" still holds the released pointer, so the check passes only if the call overwrites it
    // with null.
    device->GetD3DDevice()->GetTexture(0, &bound);
    EXPECT_EQ(bound, nullptr);
}

TEST_F(DeviceDirectX8BatchTest, RenderTargetCopiesIntoAnImageSurfaceTexture)
{
    const VX3D_Colour blue = {0.0f, 0.0f, 1.0f};
    const VX3D_Rect all = {0.0f, 0.0f, 800.0f, 600.0f};
    device->Clear(&all, &blue);
    VX3D_Texture* shot = new VX3D_Texture(nullptr, "shot", 16, 16, 0x05u, 1);  // back-buffer format, image surface
    const VX3D_Rect corner = {0.0f, 0.0f, 16.0f, 16.0f};
    // No CreateDeviceTexture call comes before this one: the copy itself has to make the device
    // texture, which the next check confirms.
    device->CopyRenderTargetToTexture(shot, &corner);
    ASSERT_NE(shot->GetDeviceTexture(0), nullptr);
    int pitch = 0;
    uint8_t* bits = static_cast<uint8_t*>(shot->Lock(0, &pitch, 0, 0));
    ASSERT_NE(bits, nullptr);
    // The sixth pixel of the first row, read as 32 bits. The top byte is masked off because only
    // the colour matters here.
    EXPECT_EQ(reinterpret_cast<uint32_t*>(bits)[5] & 0x00FFFFFFu, 0x0000FFu);
    shot->Unlock(0);
}
}  // namespace

namespace
{
TEST_F(DeviceDirectX8BatchTest, DestroyingTheDeviceReleasesEveryNativeObject)
{
    engine->DestroyDevice(0);
    // Taken with slot 0 empty. Comparing with this count and not with zero allows for native
    // objects that don't belong to the device.
    const int baseline = D3D8_GetLiveObjectCount();
    VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
    // Replaces the fixture's pointer, which dangles once the slot has been destroyed.
    device = static_cast<VX3D_DeviceDirectX8*>(
        engine->CreateDevice(0, 1, 2, primary, primary->FindMode(800, 600, 16), false));
    ASSERT_NE(device, nullptr);
    cfgVX3D_BATCH_2D_FANS = 1;
    ScreenVertex quad[4];
    Quad(quad, 0.0f, 0.0f, 8.0f, 0xFFFFFFFFu);
    device->BeginScene(nullptr);
    device->DrawTriangleFan(quad, 4);  // binds the batch's vertex buffer at the flush
    device->EndScene();
    device->Present();
    // Without this rise, the return to the baseline below would prove nothing.
    EXPECT_GT(D3D8_GetLiveObjectCount(), baseline);
    engine->DestroyDevice(0);
    EXPECT_EQ(D3D8_GetLiveObjectCount(), baseline);
}
}  // namespace

namespace
{
TEST_F(DeviceDirectX8BatchTest, RegisteredBuffersAreRemadeOnARecreatedOrResetDevice)
{
    void* copy = nullptr;
    // Registering yields a handle and a memory copy to fill, but no device object yet. That is
    // made by the first GetDeviceVertexBuffer call, as the count of 1 shows.
    const u32 handle = VX3D_GraphicsEngine::RegisterVertexBuffer(280, VX3D_FVF_SCREENVERTEX, &copy);
    ASSERT_NE(copy, nullptr);
    D3D8_ResetCallCounts();
    engine->SetCurrentDevice(0);
    ASSERT_NE(engine->GetDeviceVertexBuffer(handle), nullptr);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::CreateVertexBuffer), 1u);

    // A reset drops the default-pool object; the next request makes it again.
    D3D8_SetLostState(D3D8LostState::NotReset);
    // An empty scene is enough for the device to notice the lost state and reset itself.
    device->BeginScene(nullptr);
    device->EndScene();
    EXPECT_EQ(D3D8_GetLostState(), D3D8LostState::Ok);
    // Counted after the reset, so buffers the device may remake for itself are not mistaken for
    // the registered one.
    const unsigned afterReset = D3D8_GetCallCount(D3D8Call::CreateVertexBuffer);
    ASSERT_NE(engine->GetDeviceVertexBuffer(handle), nullptr);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::CreateVertexBuffer), afterReset + 1);

    // A re-created slot gets its own new object too.
    VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
    // Creating into an occupied slot replaces its device, so the old pointer must be overwritten
    // before it is used again.
    device = static_cast<VX3D_DeviceDirectX8*>(
        engine->CreateDevice(0, 1, 2, primary, primary->FindMode(1024, 768, 16), false));
    ASSERT_NE(device, nullptr);
    const unsigned afterRecreate = D3D8_GetCallCount(D3D8Call::CreateVertexBuffer);
    ASSERT_NE(engine->GetDeviceVertexBuffer(handle), nullptr);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::CreateVertexBuffer), afterRecreate + 1);
    // The registration isn't tied to one device, having survived both the reset and the
    // re-creation, so it is ended explicitly.
    engine->UnregisterVertexBuffer(handle);
}
}  // namespace

namespace
{
TEST_F(DeviceDirectX8BatchTest, HalfOpaqueRectangleBlendsOverTheBackground)
{
    const VX3D_Colour red = {1.0f, 0.0f, 0.0f};
    const VX3D_Colour blue = {0.0f, 0.0f, 1.0f};
    const VX3D_Rect all = {0.0f, 0.0f, 800.0f, 600.0f};
    device->Clear(&all, &red);
    device->ClearZBuffer(&all);
    device->BeginScene(nullptr);
    device->DrawRect2D(10.0f, 10.0f, 40.0f, 40.0f, 0.0f, &blue, 0.5f);
    device->EndScene();
    device->Present();
    const uint32_t p = Pixel(30, 30);
    const int r = int((p >> 16) & 0xFF), b = int(p & 0xFF);
    // Half of 255 is 127.5 for both the red that shows through and the blue on top; the margin of
    // 3 allows for rounding in the blend.
    EXPECT_NEAR(r, 128, 3);
    EXPECT_NEAR(b, 128, 3);
    // The rectangle ends at x = 50, so this pixel must keep the pure background.
    EXPECT_EQ(Pixel(60, 30), 0xFF0000u);
}
}  // namespace
