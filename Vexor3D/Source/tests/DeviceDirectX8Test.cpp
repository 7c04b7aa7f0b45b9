// The Direct3D 8 device on the stand-in: opening and its window, clears and 2D
// pictures, the state cache, state values, colour packing, gamma, texture
// formats, refused fans and lines, lost-device recovery and failed resets.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Platform/Win32/WindowSurface.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Workspace.h"
#include "support/DevicesTestSupport.h"

namespace
{
// Opens a display device through the engine and checks what truly arrives, by reading back the
// presented frame and the states held by Direct3D instead of the wrapper's own record. A test
// opens a device, calls it, then compares pixels, native call counts or collected reports. Counts,
// reports, injected failures and the adapter's settings are reached through global functions, so a
// test clears or sets them just before the step it measures. The later tests lose the device and
// make resets fail, to see which native calls a skipped frame still makes.
class DeviceDirectX8Test : public devtest::EngineFixture
{
protected:
    // The base fixture runs first because the engine comes from it, and the window class is
    // registered before a test opens a device window. A failed ASSERT here keeps the test body
    // from running, so tests use both pointers without checking them.
    void SetUp() override
    {
        EngineFixture::SetUp();
        devtest::RegisterTestWindowClass();
        Initialise();
        primary = engine->GetPrimaryDisplayDevice();
        ASSERT_NE(primary, nullptr);
        mode800 = primary->FindMode(800, 600, 16);
        ASSERT_NE(mode800, nullptr);
    }
    // The cast is unchecked, so the engine has to have made this kind of device. A null result
    // stays null through the cast, which is why callers assert on it before use.
    VX3D_DeviceDirectX8* Open(VX3D_DisplayMode* mode, bool fullscreen = false, int type = 1)
    {
        VX3D_Device* device = engine->CreateDevice(0, type, 2, primary, mode, fullscreen);
        return static_cast<VX3D_DeviceDirectX8*>(device);
    }
    // The last presented frame's pixel (XRGB8888).
    uint32_t Pixel(VX3D_DeviceDirectX8* device, int x, int y)
    {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        // The failure value has a non-zero top byte while good pixels are masked to 24 bits, so a
        // missing frame or a point outside it can never pass for a colour.
        if (!VexorGetLastFrame(device->GetWindowHandle(), &pixels, &w, &h) || x >= w || y >= h)
            return 0xDEADBEEFu;
        // Rows follow one another without padding: in a frame 800 wide, x = 15 and y = 10 is
        // element 10 * 800 + 15 = 8015. The mask drops the unused X byte.
        return pixels[size_t(y) * size_t(w) + size_t(x)] & 0x00FFFFFFu;
    }
    DWORD RenderState(VX3D_DeviceDirectX8* device, D3DRENDERSTATETYPE state)
    {
        // Starts as all ones, so a query that writes nothing does not look like one of the small
        // state values the tests expect.
        DWORD v = 0xFFFFFFFFu;
        device->GetD3DDevice()->GetRenderState(state, &v);
        return v;
    }
    DWORD StageState(VX3D_DeviceDirectX8* device, DWORD stage, D3DTEXTURESTAGESTATETYPE state)
    {
        DWORD v = 0xFFFFFFFFu;
        device->GetD3DDevice()->GetTextureStageState(stage, state, &v);
        return v;
    }

    // Both are fetched afresh for each test and only borrowed: the fixture never deletes them.
    VX3D_DisplayDevice* primary = nullptr;
    VX3D_DisplayMode* mode800 = nullptr;
};

TEST_F(DeviceDirectX8Test, OpensWindowedWithClientAreaOfTheModeAndABlackFrame)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_TRUE(engine->IsActive());
    HWND window = device->GetWindowHandle();
    ASSERT_NE(window, nullptr);
    RECT client;
    // The client area is measured, not the whole window, since borders and a caption would add to
    // the size of the mode.
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, 800);
    EXPECT_EQ(client.bottom - client.top, 600);
    EXPECT_EQ(device->GetRenderWidth(), 800.0f);
    EXPECT_EQ(device->GetD3DDeviceType(), D3DDEVTYPE_HAL);
    EXPECT_EQ(device->GetDeviceType(), 1);
    // Nothing has been presented by the test itself. Pixel gives its failure value when there is
    // no frame, so a zero here shows that opening the device already put up a black one.
    EXPECT_EQ(Pixel(device, 400, 300), 0u);
    EXPECT_NE(device->m_opaque_format, 255);
    EXPECT_EQ(device->m_fullalpha_format, 8);
}

TEST_F(DeviceDirectX8Test, ReferenceKindAndSmallModesTakeTheReferenceRasteriser)
{
    // The mode is the one that gives a hardware device by default, so the requested type alone
    // brings the reference rasteriser here.
    VX3D_DeviceDirectX8* device = Open(mode800, false, VX3D_DEVICE_TYPE_REFERENCE);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetD3DDeviceType(), D3DDEVTYPE_REF);
    EXPECT_EQ(device->GetDeviceType(), VX3D_DEVICE_TYPE_REFERENCE);
    // The reference rasteriser brings hardware transform and lighting, vs.1.1 and dot3 of its own;
    // the adapter's own flags (the card's) stay without them.
    EXPECT_TRUE(device->HasHardwareVertexProcessing());
    EXPECT_NE(device->GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_DOT3, 0u);
    // The flags are asked of the adapter while the reference device is open: what that device
    // gains must not leak into the shared display entry, or later devices would claim it too.
    EXPECT_EQ(primary->GetFlags() & VX3D_DISPLAY_HW_VERTEX_PROCESSING, 0u);
    VX3D_DisplayMode* mode640 = primary->FindMode(640, 480, 16);
    ASSERT_NE(mode640, nullptr);
    // The type is left at its default of 1, so this time the small mode alone leads to the
    // reference rasteriser.
    device = Open(mode640);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetD3DDeviceType(), D3DDEVTYPE_REF);
    EXPECT_TRUE(device->HasHardwareVertexProcessing());
    // Going back to the larger mode has to give the hardware device again: the choice is made anew
    // at each opening and does not stick.
    device = Open(mode800);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetD3DDeviceType(), D3DDEVTYPE_HAL);
    EXPECT_FALSE(device->HasHardwareVertexProcessing()); // the default card keeps the software path
}

TEST_F(DeviceDirectX8Test, ClearAndFilledRectanglesReachThePicture)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    const VX3D_Colour red = {1.0f, 0.0f, 0.0f};
    const VX3D_Colour blue = {0.0f, 0.0f, 1.0f};
    // Rectangles are x, y, width and height. This one runs from 10 up to 30, so (15, 15) is red
    // and (35, 15) is outside it and keeps the black background.
    const VX3D_Rect area = {10.0f, 10.0f, 20.0f, 20.0f};
    device->Clear(&area, &red);
    device->BeginScene(nullptr);
    // Covers x from 100 to 140 and y from 50 to 80, so (120, 60) is blue and (150, 60) is past its
    // right edge.
    const VX3D_Rect box = {100.0f, 50.0f, 40.0f, 30.0f};
    device->FillRect2D(&box, 0.0f, &blue, nullptr);
    device->EndScene();
    device->Present();
    EXPECT_EQ(Pixel(device, 15, 15), 0xFF0000u);
    EXPECT_EQ(Pixel(device, 35, 15), 0u);
    EXPECT_EQ(Pixel(device, 120, 60), 0x0000FFu);
    EXPECT_EQ(Pixel(device, 150, 60), 0u);
}

TEST_F(DeviceDirectX8Test, CachedStatesReachDirect3DOnlyWhenTheyChange)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    device->SetDefaultRenderStates();
    // The defaults have filled the cache by now. Counting from here leaves their own calls out of
    // the figures below.
    D3D8_ResetCallCounts();
    device->SetZWrite(true);  // the defaults sent it
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::SetRenderState), 0u);
    // The first call changes the cached value and goes out; the second finds it already there. Two
    // calls thus add one to the count.
    device->SetZWrite(false);
    device->SetZWrite(false);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::SetRenderState), 1u);
    device->SetTextureFilter(2);  // linear on both stages already
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::SetTextureStageState), 0u);
    device->SetTextureFilter(1);
    // The count was still 0 after the previous filter call, so these four native calls all come
    // from this single change of filter.
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::SetTextureStageState), 4u);
    device->SetTextureCached(nullptr, 0);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::SetTexture), 0u);

    // After an invalidation everything goes out again.
    device->SetDefaultRenderStates();
    // The count has not been reset since the z-write change and stood at 1, so anything above that
    // was sent by the defaults. Z-write, last set to false, must also be back on.
    EXPECT_GT(D3D8_GetCallCount(D3D8Call::SetRenderState), 1u);
    EXPECT_EQ(RenderState(device, D3DRS_ZWRITEENABLE), 1u);

    // The value that marks "unknown" is refused with a report.
    devtest::GetReports().Clear();
    // The cache uses this value for a state it does not know. Accepting it as a real value would
    // make a state that was sent look as if it never had been.
    device->SetRenderState(VX3D_RS_ZFUNC, 0xFFFFFFFFu);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "ASSERTION FAILED"));
}

TEST_F(DeviceDirectX8Test, StateOperationsSendDirect3DValues)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    struct ZCase
    {
        int f;
        DWORD sent;
    };
    // Values 0 to 7 are sent as the value plus one, the numbering of D3DCMP_NEVER to
    // D3DCMP_ALWAYS. Anything outside falls back to 4, D3DCMP_LESSEQUAL. As 8 follows 7 in the
    // list, the state has to move from 8 back to 4 to pass.
    for (ZCase c : {ZCase{0, 1}, ZCase{3, 4}, ZCase{7, 8}, ZCase{8, 4}, ZCase{-1, 4}})
    {
        device->SetZFunc(c.f);
        EXPECT_EQ(RenderState(device, D3DRS_ZFUNC), c.sent) << c.f;
    }
    struct CullCase
    {
        int m;
        DWORD sent;
    };
    // Modes 1 and 3 both cull clockwise faces and 2 culls the others. Zero and the out-of-range 4
    // turn culling off.
    for (CullCase c : {CullCase{1, D3DCULL_CW}, CullCase{3, D3DCULL_CW}, CullCase{2, D3DCULL_CCW},
                       CullCase{0, D3DCULL_NONE}, CullCase{4, D3DCULL_NONE}})
    {
        device->SetCullMode(c.m);
        EXPECT_EQ(RenderState(device, D3DRS_CULLMODE), c.sent) << c.m;
    }
    struct MipCase
    {
        int quirk, f;
        DWORD sent;
    };
    // Without a quirk, 0 sends no mip filter and both 1 and 2 send linear (2). With quirk 3 even a
    // request for 0 sends linear. Both texture stages must agree.
    for (MipCase c : {MipCase{0, 1, 2}, MipCase{0, 0, 0}, MipCase{0, 2, 2}, MipCase{3, 0, 2}, MipCase{3, 1, 2}})
    {
        // Written straight to the display entry while the device is open: the quirk is consulted
        // when the filter is set, not remembered from the opening.
        primary->m_quirk = c.quirk;
        device->SetMipFilter(c.f);
        EXPECT_EQ(StageState(device, 0, D3DTSS_MIPFILTER), c.sent) << c.quirk << " " << c.f;
        EXPECT_EQ(StageState(device, 1, D3DTSS_MIPFILTER), c.sent);
    }
    primary->m_quirk = 0;
    // The blend factors pass through unchanged: 5 and 6 are D3DBLEND_SRCALPHA and
    // D3DBLEND_INVSRCALPHA.
    device->SetBlendMode(5, 6, true, false);
    EXPECT_EQ(RenderState(device, D3DRS_SRCBLEND), 5u);
    EXPECT_EQ(RenderState(device, D3DRS_DESTBLEND), 6u);
    EXPECT_EQ(RenderState(device, D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(StageState(device, 0, D3DTSS_ALPHAOP), DWORD(D3DTOP_SELECTARG2));
    device->SetColourModulate(false);
    EXPECT_EQ(StageState(device, 0, D3DTSS_COLOROP), DWORD(D3DTOP_SELECTARG1));
}

TEST(PackColourTest, RoundsAndClampsEachChannel)
{
    struct Case
    {
        VX3D_Colour c;
        uint32_t packed;
    };
    // A channel is scaled by 255 and rounded: 0.5 gives 127.5, which becomes 128 or 0x80, and 0.2
    // gives 51 or 0x33. Values outside 0 to 1 are clamped first. Unclamped, a blue of 2.0 would be
    // 510 or 0x1FE and spill into green.
    const Case cases[] = {
        {{1.0f, 0.5f, 0.0f}, 0x00FF8000u},
        {{0.2f, 0.2f, 0.2f}, 0x00333333u},
        {{1.2f, -0.1f, 2.0f}, 0x00FF00FFu},  // no carry into the next channel
        {{0.0f, 1.0f, 1.5f}, 0x0000FFFFu},
    };
    // The device is never opened. Packing works from the colour alone and needs neither engine nor
    // window, hence no fixture.
    VX3D_DeviceDirectX8 device(0);
    for (const Case& c : cases)
        EXPECT_EQ(device.PackColour(&c.c), c.packed);
}

TEST(GammaRampTest, RampValuesAndClamp)
{
    uint16_t ramp[256];
    VX3D_DeviceDirectX8::BuildGammaRamp(0.5f, ramp);
    EXPECT_EQ(ramp[0], 0);
    // The expected values fit 65535 * (i / 255) ^ (1.4 - gamma). With gamma 0.5 the exponent is
    // 0.9, and entry 1 comes to about 447.3, stored as 447.
    EXPECT_EQ(ramp[1], 447);
    EXPECT_EQ(ramp[255], 65535);
    VX3D_DeviceDirectX8::BuildGammaRamp(1.4f, ramp);
    // At 1.4 the exponent is zero, so the curve is flat at full brightness, entry 0 included.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(ramp[i], 65535) << i;
    // A gamma above 1.4 gives a negative exponent: values clamp instead of wrapping.
    VX3D_DeviceDirectX8::BuildGammaRamp(2.0f, ramp);
    // With an exponent of -0.6 entry 1 would be near 1.8 million, far beyond 16 bits. The loop
    // starts at 1 because entry 0 would raise zero to a negative power.
    for (int i = 1; i < 256; ++i)
        ASSERT_EQ(ramp[i], 65535) << i;
}

TEST_F(DeviceDirectX8Test, TextureFormatsFollowTheCardAndTheDetailLevel)
{
    D3D8Config& config = D3D8_GetConfig();
    const D3DFORMAT refused[] = {D3DFMT_R3G3B2, D3DFMT_X1R5G5B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4,
                                 D3DFMT_A1R5G5B5};
    for (int i = 0; i < 6; ++i)
        config.adapters[0].refusedTextureFormats[i] = refused[i];
    // The count says how many entries of the array are in force. It has to be set before Open,
    // which makes the first choice of formats.
    config.adapters[0].refusedTextureFormatCount = 6;
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->m_opaque_format, 2);
    // With A4R4G4B4 and A1R5G5B5 refused, both kinds of alpha fall back to 8, the number the
    // full-alpha format has on an unrestricted card.
    EXPECT_EQ(device->m_alpha_format, 8);
    EXPECT_EQ(device->m_onebit_format, 8);
    EXPECT_FALSE(device->ChooseTextureFormats());  // nothing changed since the open
    // A higher detail level asks for a better opaque format, but the refusals still stand, so the
    // choice stays at 2 and the function reports no change.
    options.m_texture_detail = 4;
    EXPECT_FALSE(device->ChooseTextureFormats());
    EXPECT_EQ(device->m_opaque_format, 2);  // 4 and 5 refused
    // Setting the count to zero lifts the refusals even though the array keeps its entries. The
    // same detail level now leads to a different choice, so the next call returns true.
    config.adapters[0].refusedTextureFormatCount = 0;
    EXPECT_TRUE(device->ChooseTextureFormats());
    EXPECT_EQ(device->m_opaque_format, 4);
}

TEST_F(DeviceDirectX8Test, BadFanAndLineCountsAreRefusedWithAReport)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    // The arrays hold 20 and 12 elements, more than the largest refused counts of 17 and 10, so
    // the test stays within its own memory even if such a count were drawn.
    ScreenVertex fan[20] = {};
    for (ScreenVertex& v : fan)
        v.rhw = 1.0f;
    Vector4 points[12] = {};
    for (Vector4& p : points)
        p.w = 1.0f;
    struct Case
    {
        bool line;
        uint32_t count;
        bool drawn;
    };
    // Fans are drawn from 3 to 16 vertices and lines from 2 to 9 points. Both ends of each range
    // are tried along with the count just beyond.
    const Case cases[] = {{false, 0, false}, {false, 2, false}, {false, 3, true},  {false, 16, true},
                          {false, 17, false}, {true, 1, false},  {true, 2, true},   {true, 9, true},
                          {true, 10, false}};
    const VX3D_Colour white = {1.0f, 1.0f, 1.0f};
    for (const Case& c : cases)
    {
        device->BeginScene(nullptr);
        // Counts and reports are cleared once the scene is open, so what is checked comes from the
        // draw and the end of the scene.
        D3D8_ResetCallCounts();
        devtest::GetReports().Clear();
        if (c.line)
            device->DrawLineStrip(points, &white, c.count);
        else
            device->DrawTriangleFan(fan, c.count);
        device->EndScene();
        EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawPrimitiveUP), c.drawn ? 1u : 0u) << c.line << " " << c.count;
        // Holds both ways: a refused count must leave a report, and a drawn one must leave none.
        EXPECT_EQ(devtest::GetReports().errors.empty(), c.drawn)
            << c.line << " " << c.count << ": " << (devtest::GetReports().errors.empty() ? "" : devtest::GetReports().errors[0]);
    }
}

TEST_F(DeviceDirectX8Test, LostDeviceIsResetOnceItCanBe)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    // Direct3D 8 does not allow a reset while the device is merely lost. The whole frame therefore
    // has to pass without trying one.
    D3D8_SetLostState(D3D8LostState::Lost);
    D3D8_ResetCallCounts();
    device->BeginScene(nullptr);
    device->EndScene();
    device->Present();
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::Reset), 0u);

    D3D8_SetLostState(D3D8LostState::NotReset);
    // BeginScene is where the reset takes place. The count still runs from before the lost frame,
    // so exactly one reset has been made over both frames.
    device->BeginScene(nullptr);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::Reset), 1u);
    EXPECT_EQ(D3D8_GetLostState(), D3D8LostState::Ok);
    // The 2D batch must have its buffer again straight after the reset, because drawing resumes
    // within this same scene.
    EXPECT_TRUE(device->GetBatch2D().HasBuffer());
    device->EndScene();

    // It draws again.
    const VX3D_Colour green = {0.0f, 1.0f, 0.0f};
    const VX3D_Rect all = {0.0f, 0.0f, 800.0f, 600.0f};
    device->Clear(&all, &green);
    device->Present();
    EXPECT_EQ(Pixel(device, 5, 5), 0x00FF00u);
}

// A frame as the viewer draws one: clears, then the bracket.
void BeginFrame(VX3D_DeviceDirectX8* device)
{
    const VX3D_Colour black = {0.0f, 0.0f, 0.0f};
    const VX3D_Rect all = {0.0f, 0.0f, 800.0f, 600.0f};
    // The clears come before BeginScene, where a reset is tried. A frame can therefore issue its
    // clears and only then find that its reset fails.
    device->Clear(&all, &black);
    device->ClearZBuffer(&all);
    device->BeginScene(nullptr);
}

// The frame's drawing, then its end: a filled rectangle half way into the
// depth range, a fan, a line, a texture bind and a workspace batch.
void DrawAndPresent(VX3D_DeviceDirectX8* device, VX3D_Texture* texture)
{
    const VX3D_Colour red = {1.0f, 0.0f, 0.0f};
    const VX3D_Rect box = {100.0f, 100.0f, 50.0f, 50.0f};
    // With depth testing on, a depth of 0.5 shows only where the depth buffer holds something at
    // least as far away. Leftover zeros would hide the drawing, so this also tells whether the
    // buffer was cleared.
    device->FillRect2D(&box, 0.5f, &red, nullptr);
    const ScreenVertex fan[3] = {{300, 300, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                 {340, 300, 0.5f, 1, 0xFF00FF00u, 0, 0},
                                 {300, 340, 0.5f, 1, 0xFF00FF00u, 0, 0}};
    device->DrawTriangleFan(fan, 3);
    const Vector4 line[2] = {{10, 500, 0.5f, 1}, {60, 500, 0.5f, 1}};
    device->DrawLineStrip(line, &red, 2);
    device->SetTexture(texture, 0);
    device->SetTexture(nullptr, 0);
    if (VX3D_Workspace* ws = device->GetWorkspace())
    {
        // Zero means the batch was opened and its buffers are locked, so they are unlocked only
        // then. The flush runs in either case.
        if (ws->BeginBatch(false) == 0)
            ws->UnlockBuffers();
        ws->Flush();
    }
    device->EndScene();
    device->Present();
}

// How many times each native call has been made so far.
std::vector<unsigned> CallCounts()
{
    std::vector<unsigned> counts;
    // The position in the list equals the enum value, which lets callers write
    // before[int(D3D8Call::Reset)]. This needs Count to stay last in the enum.
    for (int call = 0; call < static_cast<int>(D3D8Call::Count); ++call)
        counts.push_back(D3D8_GetCallCount(static_cast<D3D8Call>(call)));
    return counts;
}

// The calls made since before, other than the ignored ones, as text ("" for none).
std::string CallsSince(const std::vector<unsigned>& before, std::initializer_list<D3D8Call> ignored = {})
{
    std::string made;
    // The counters must not be reset between the two snapshots: the difference is unsigned and
    // would wrap round if a count had gone down.
    const std::vector<unsigned> now = CallCounts();
    for (size_t call = 0; call < now.size(); ++call)
    {
        bool skip = false;
        for (D3D8Call i : ignored)
            skip = skip || static_cast<size_t>(i) == call;
        if (!skip && now[call] != before[call])
            made += " call " + std::to_string(call) + " x" + std::to_string(now[call] - before[call]);
    }
    return made;
}

TEST_F(DeviceDirectX8Test, FailedResetSkipsTheWholeFrameAndTheResetFrameDrawsOnClearedBuffers)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    VX3D_Texture* missing = VX3D_Texture::FindOrCreate(nullptr, "not_there", 0);
    D3D8_SetLostState(D3D8LostState::NotReset);
    // Two failures cover the first two frames, one reset each, so the third frame's reset
    // succeeds.
    D3D8_FailCall(D3D8Call::Reset, D3DERR_INVALIDCALL, 2);
    devtest::GetReports().Clear();

    // The frame whose reset fails makes no native call after the reset.
    BeginFrame(device);
    EXPECT_TRUE(device->IsResetPending());
    // Taken after BeginFrame so that the frame's clears and the failed reset itself are left out
    // of the comparison.
    std::vector<unsigned> before = CallCounts();
    DrawAndPresent(device, missing);
    // Buffers and shaders that a mesh would ask for in the frame are not made.
    const uint8_t data[64] = {1, 2, 3};
    EXPECT_EQ(device->CreateVertexBuffer(sizeof(data), VX3D_FVF_SCREENVERTEX, data), nullptr);
    EXPECT_EQ(device->CreateIndexBuffer(sizeof(data), data), nullptr);
    EXPECT_EQ(device->CreateVertexShader(nullptr, nullptr), 0u);
    EXPECT_EQ(CallsSince(before), "");

    // The next one tries the reset again (it fails again) and makes no other
    // call than the reset's own (which unbinds textures, stream and indices
    // first): not even its clears.
    before = CallCounts();
    BeginFrame(device);
    DrawAndPresent(device, missing);
    EXPECT_EQ(CallsSince(before, {D3D8Call::Reset, D3D8Call::TestCooperativeLevel, D3D8Call::SetTexture,
                                  D3D8Call::SetStreamSource, D3D8Call::SetIndices}),
              "");
    // The reset is among the ignored calls above, so its count is checked apart: exactly one
    // attempt in this frame.
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::Reset), before[int(D3D8Call::Reset)] + 1u);

    // Only the resets are reported, once each.
    EXPECT_EQ(devtest::GetReports().errors.size(), 2u);
    for (const std::string& error : devtest::GetReports().errors)
        EXPECT_NE(error.find("m_pD3DDevice->Reset"), std::string::npos) << error;
    EXPECT_TRUE(devtest::GetReports().warnings.empty());

    // The third resets and draws in full, against cleared buffers.
    before = CallCounts();
    BeginFrame(device);
    EXPECT_FALSE(device->IsResetPending());
    DrawAndPresent(device, missing);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::BeginScene), before[int(D3D8Call::BeginScene)] + 1u);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::Present), before[int(D3D8Call::Present)] + 1u);
    EXPECT_EQ(Pixel(device, 120, 120), 0xFF0000u);
    EXPECT_EQ(Pixel(device, 305, 305), 0x00FF00u);
    // This point is outside both the rectangle, which ends at 150, and the fan, which starts at
    // 300, so it shows the cleared background.
    EXPECT_EQ(Pixel(device, 200, 200), 0x000000u);
}

TEST_F(DeviceDirectX8Test, FramesWithoutANativeDeviceAreSkipped)
{
    // Built directly and never opened, so it has no native device. Each call has to cope with
    // that, and Present must not count a frame it did not show.
    VX3D_DeviceDirectX8 device(1);
    devtest::GetReports().Clear();
    device.BeginScene(nullptr);
    device.EndScene();
    device.Present();
    device.SetZWrite(true);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "ASSERTION FAILED"));
    EXPECT_EQ(device.GetFramesPresented(), 0u);
}

TEST_F(DeviceDirectX8Test, FlipToGdiEvensThePresentCount)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    // Makes the count odd, whatever opening left behind. From 3, the first flip presents once to
    // reach 4, and the second finds it even and leaves it alone.
    if (device->GetFramesPresented() % 2 == 0)
        device->Present();
    const uint32_t odd = device->GetFramesPresented();
    device->FlipToGDISurface();
    EXPECT_EQ(device->GetFramesPresented(), odd + 1);
    device->FlipToGDISurface();
    EXPECT_EQ(device->GetFramesPresented(), odd + 1);
}

TEST_F(DeviceDirectX8Test, BuffersShadersAndNativeHandles)
{
    VX3D_DeviceDirectX8* device = Open(mode800);
    ASSERT_NE(device, nullptr);
    // Taken after opening, so the device's own objects are in the baseline. Creating and releasing
    // two buffers, then releasing null, must bring the count back to it.
    const int live = D3D8_GetLiveObjectCount();
    const uint8_t data[64] = {1, 2, 3};
    void* vb = device->CreateVertexBuffer(sizeof(data), VX3D_FVF_SCREENVERTEX, data);
    void* ib = device->CreateIndexBuffer(sizeof(data), data);
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    device->ReleaseVertexBuffer(vb);
    device->ReleaseIndexBuffer(ib);
    device->ReleaseVertexBuffer(nullptr);
    EXPECT_EQ(D3D8_GetLiveObjectCount(), live);

    D3D8_FailCall(D3D8Call::CreateVertexBuffer, E_OUTOFMEMORY, 1);
    EXPECT_EQ(device->CreateVertexBuffer(sizeof(data), VX3D_FVF_SCREENVERTEX, data), nullptr);

    // The default card has no vertex shaders: a failed creation is marked.
    const uint32_t tokens[2] = {0xFFFE0101u, 0x0000FFFFu};
    device->CreateVertexShader(tokens, tokens);
    // The failure is read from this flag, not from the handle that the creation returns.
    EXPECT_TRUE(device->m_vertex_shader_failed);

    void* out = nullptr;
    // The return value is 0 for success, 2 for the kinds 0, 2 and 4, and 1 for the unknown kind 7.
    EXPECT_EQ(device->GetNativeHandle(3, &out), 0);
    EXPECT_EQ(out, device->GetD3DDevice());
    for (int kind : {0, 2, 4})
        EXPECT_EQ(device->GetNativeHandle(kind, &out), 2) << kind;
    EXPECT_EQ(device->GetNativeHandle(7, &out), 1);
    ASSERT_EQ(device->GetNativeHandle(1, &out), 0);
    ASSERT_NE(out, nullptr);
    // Kind 1 hands out a surface with a reference that the caller has to release. The device
    // obtained through kind 3 is not released here.
    static_cast<IDirect3DSurface8*>(out)->Release();
}
}  // namespace
