// Textures on the Direct3D 8 device of the stand-in: levels realised when the device
// binds them, and the screenshot path (render target copied into "save", written
// as BMP to "c:\screenshot.bmp").
#include "Math/Rect.h"
#include "VX3D_Database.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Dot3Material.h"
#include "VX3D_Texture.h"

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "support/DeviceSetup.h"
#include "support/DevicesTestSupport.h"
#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

namespace
{

// Every test starts from the same chain: the engine fixture, a window class, adapter 0 with its
// caps adjusted, an initialised engine and an 800 by 600 primary device. Derived fixtures change
// only the card, through ConfigureCard, and inherit the rest of the order.
class TextureDeviceTest : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        devtest::RegisterTestWindowClass();
        // The caps are taken by reference and edited before Initialise and before the device
        // exists, so both see the adjusted card. Edits made after the device is created could miss
        // the display flags that the tests assert on.
        ConfigureCard(D3D8_GetConfig().adapters[0].caps);
        Initialise();
        // A fatal assertion inside a helper only leaves that helper. This wrapper makes it fatal
        // for SetUp too, and the test body is then skipped instead of running with a null device.
        ASSERT_NO_FATAL_FAILURE(vx3dtest::CreatePrimaryDevice(engine, 800, 600, &device));
    }

    virtual void ConfigureCard(D3DCAPS8&) {}

    sceneb::ScratchFolder folder;
    VX3D_DeviceDirectX8* device = nullptr;
};

// A card with hardware transform and the texture operations of the dot3 path.
class TextureDot3DeviceTest : public TextureDeviceTest
{
protected:
    void ConfigureCard(D3DCAPS8& caps) override
    {
        caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
        // The version is overwritten while the other caps are only added to. 0xFFFE0101 is
        // Direct3D's encoding of vertex shader version 1.1.
        caps.VertexShaderVersion = 0xFFFE0101;
        caps.TextureOpCaps |= D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_DOTPRODUCT3;
    }
};

TEST_F(TextureDeviceTest, BindingATextureLoadsItsLevelsIntoTheDeviceFormat)
{
    engine->m_texture_detail = 4;
    sceneb::TgaSpec spec;
    spec.width = 4;
    spec.height = 4;
    // With top-down rows the index is y * 4 + x, so pixels[0] is the top left texel and pixels[15]
    // is (3, 3).
    spec.topDown = true;
    std::vector<uint32_t> pixels(16, 0x0000FF);
    pixels[0] = 0xFF0000;
    pixels[15] = 0xFFFFFF;
    ASSERT_TRUE(
        sceneb::WriteFile(folder.Path() / "textures" / "rgb" / "stone.tga", sceneb::MakeTga(spec, pixels)));
    // Level 1 is solid green, a colour that level 0 does not contain, so a probe that read the
    // wrong level would fail.
    ASSERT_TRUE(sceneb::WriteFile(folder.Path() / "textures" / "rgb" / "stone_1.tga",
                                  sceneb::MakeSolidTga(2, 2, 24, 0x00FF00)));

    VX3D_Texture* stone = VX3D_Texture::FindOrCreate(nullptr, "Stone", 0);
    // Nothing has loaded the texture yet; this bind has to do it.
    device->SetTexture(stone, 0);
    // The message is evaluated only when the expectation fails, which means the list has an
    // element for front() to return.
    EXPECT_TRUE(devtest::GetReports().errors.empty()) << devtest::GetReports().errors.front();
    ASSERT_NE(stone->m_device_texture[0], nullptr);
    EXPECT_EQ(stone->GetMipCount(), 2);
    EXPECT_EQ(stone->GetWidth(), 4);

    struct Probe
    {
        int level, x, y;
        float r, g, b;
    };
    const Probe probes[] = {
        {0, 0, 0, 1, 0, 0},
        {0, 3, 3, 1, 1, 1},
        {0, 1, 2, 0, 0, 1},
        {1, 1, 1, 0, 1, 0},
    };
    for (const Probe& p : probes)
    {
        ASSERT_NE(stone->Lock(0, nullptr, 0, p.level), nullptr);
        // The colour starts outside the valid range, so a GetPixel that wrote nothing could not
        // match a probe.
        VX3D_Colour c(-1, -1, -1);
        stone->GetPixel(0, p.x, p.y, &c);
        stone->Unlock(0);
        // The tolerance covers one step of a five-bit channel (1/31, about 0.032), so the test
        // does not depend on the exact device format.
        EXPECT_NEAR(c.r, p.r, 0.04f) << p.level << " " << p.x << "," << p.y;
        EXPECT_NEAR(c.g, p.g, 0.04f) << p.level << " " << p.x << "," << p.y;
        EXPECT_NEAR(c.b, p.b, 0.04f) << p.level << " " << p.x << "," << p.y;
    }

    // A texture without files is reported by the binding device and stays unloaded.
    VX3D_Texture* missing = VX3D_Texture::FindOrCreate(nullptr, "nowhere", 0);
    device->SetTexture(missing, 0);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "Couldn't demand load nowhere"));
    EXPECT_EQ(missing->m_device_texture[0], nullptr);

    // Later binds of the same missing texture say nothing more.
    const size_t reported = devtest::GetReports().errors.size();
    device->SetTexture(missing, 0);
    device->SetTexture(missing, 1);
    EXPECT_EQ(devtest::GetReports().errors.size(), reported);
    EXPECT_EQ(missing->m_device_texture[0], nullptr);
}

TEST_F(TextureDeviceTest, ScreenshotOfTheRenderTarget)
{
    const VX3D_Colour red(1.0f, 0.0f, 0.0f);
    const VX3D_Rect whole = {0.0f, 0.0f, device->GetRenderWidth(), device->GetRenderHeight()};
    device->Clear(&whole, &red);
    // The texture has the size of the render target, which lets the file's dimensions be checked
    // against 800 and 600.
    VX3D_Texture* save = new VX3D_Texture(nullptr, "save", static_cast<int>(device->GetRenderWidth()),
                                          static_cast<int>(device->GetRenderHeight()), 0x005, 0);
    device->CopyRenderTargetToTexture(save, nullptr);
    ASSERT_EQ(save->SaveBMP("c:\\screenshot.bmp"), 0);

    const std::vector<uint8_t> bmp = sceneb::ReadFile(folder.Path() / "screenshot.bmp");
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The check is fatal
    // because the fields below are read by index.
    ASSERT_GE(bmp.size(), 54u);
    const int bits = bmp[28];
    // Only the low two bytes of the four-byte field are read, enough for 800 (0x20, 0x03).
    const uint32_t width = bmp[18] | (bmp[19] << 8);
    const uint32_t height = bmp[22] | (bmp[23] << 8);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    ASSERT_TRUE(bits == 16 || bits == 24 || bits == 32) << bits;
    // BMP rows are padded to a multiple of four bytes: at 24 bits, 800 pixels take 2400 bytes and
    // need no padding.
    const uint32_t stride = (width * (bits / 8) + 3) / 4 * 4;
    EXPECT_EQ(bmp.size(), 54u + stride * height);
    // The middle pixel is red in whichever output layout the back buffer gave.
    const size_t p = 54 + stride * 300 + 400 * (bits / 8);
    if (bits == 16)
    {
        const uint32_t v = bmp[p] | (bmp[p + 1] << 8);
        // In the 1-5-5-5 layout red fills bits 10 to 14, so full red is 0x7C00.
        EXPECT_EQ(v, 0x7C00u);
    }
    else
    {
        // BMP stores blue, green, red, so red is the third byte.
        EXPECT_EQ(bmp[p + 2], 0xFF);
        EXPECT_EQ(bmp[p + 1], 0x00);
        EXPECT_EQ(bmp[p + 0], 0x00);
    }
}

TEST_F(TextureDeviceTest, TwoPassListsModulateTheSecondStage)
{
    ASSERT_NE(device->GetDisplayDeviceFlags() & VX3D_DISPLAY_TWO_STAGES, 0u);
    auto stage = [&](DWORD s, D3DTEXTURESTAGESTATETYPE state)
    {
        // The start value matches none of the expected states, so a failed query cannot pass as a
        // right answer.
        DWORD v = 0xFFFFFFFFu;
        device->GetD3DDevice()->GetTextureStageState(s, state, &v);
        return v;
    };
    VX3D_Texture a(nullptr, "a", 4, 4, 0, 1);
    VX3D_Texture b(nullptr, "b", 4, 4, 0, 1);
    VX3D_Texture c(nullptr, "c", 4, 4, 0, 1);
    VX3D_TextureList textures;
    textures.Add(&a);
    textures.Add(&b);
    textures.Add(&c);
    // Pass 1 must take the second texture of the list for stage 0 and modulate on stage 1.
    TwoPassSetPassRenderState(1, textures);
    EXPECT_EQ(device->GetStage0Texture(), &b);
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(stage(1, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_CURRENT));
    EXPECT_EQ(stage(1, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_TEXTURE));
    EXPECT_EQ(stage(1, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(stage(1, D3DTSS_TEXCOORDINDEX), 0u);
    TwoPassEndPasses();
    // Ending the passes has to switch stage 1 off again, or later single-stage drawing would still
    // be modulated.
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));

    auto* translucent = engine->GetTranslucentMaterial();
    TwoPassApplyOpacity(translucent);
    EXPECT_FLOAT_EQ(device->GetCurrentOpacity(), 1.0f); // two stages: opaque
}

TEST_F(TextureDot3DeviceTest, Dot3PassesSetTheStagesOfTheDevice)
{
    auto stage = [&](DWORD s, D3DTEXTURESTAGESTATETYPE state)
    {
        DWORD v = 0xFFFFFFFFu;
        device->GetD3DDevice()->GetTextureStageState(s, state, &v);
        return v;
    };
    auto* dot3 = static_cast<VX3D_TextureMaterial*>(
        engine->GetGlobalDatabase()->FindElement("dot3_bump", VX3D_LIST_TEXTURE_MATERIALS));
    ASSERT_NE(dynamic_cast<VX3D_Dot3Material*>(dot3), nullptr);
    VX3D_Texture base(nullptr, "base", 4, 4, 0, 1);
    VX3D_Texture normals(nullptr, "normals", 4, 4, VX3D_TEXTURE_NORMAL_MAP, 1);
    VX3D_TextureList textures;
    textures.Add(&base);
    textures.Add(&normals);
    ASSERT_NE(device->GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_DOT3, 0u);

    // The normal map is second in the list but drawn first: stage 0 forms the dot product, and
    // stage 1 multiplies it by the texture factor. Pass 1 then draws the base texture on stage 0
    // alone.
    dot3->SetPassRenderState(0, textures);
    EXPECT_EQ(device->GetStage0Texture(), &normals);
    EXPECT_EQ(stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DOTPRODUCT3));
    EXPECT_EQ(stage(0, D3DTSS_ALPHAOP), static_cast<DWORD>(D3DTOP_DISABLE));
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_EQ(stage(1, D3DTSS_COLORARG1), static_cast<DWORD>(D3DTA_TFACTOR));
    EXPECT_EQ(stage(1, D3DTSS_COLORARG2), static_cast<DWORD>(D3DTA_CURRENT));
    EXPECT_EQ(stage(1, D3DTSS_TEXCOORDINDEX), 1u);
    dot3->SetPassRenderState(1, textures);
    EXPECT_EQ(device->GetStage0Texture(), &base);
    EXPECT_EQ(stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_SELECTARG1));
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DISABLE));
    // Cleared so that the warning can only come from the invalid pass below.
    devtest::GetReports().Clear();
    dot3->SetPassRenderState(2, textures);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().warnings, "invalid pass number: 2"));

    // Switched off: the texture pass and the self-illumination pass, which leave
    // the dot3 stage set-up alone.
    options.m_dot3_off = 1;
    // Pass 1 left this stage disabled. Seeding it with MODULATE makes a change by the switched-off
    // passes visible.
    device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dot3->SetPassRenderState(0, textures);
    EXPECT_EQ(device->GetStage0Texture(), &base);
    dot3->SetPassRenderState(1, textures);
    EXPECT_EQ(stage(1, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_MODULATE));
    EXPECT_NE(stage(0, D3DTSS_COLOROP), static_cast<DWORD>(D3DTOP_DOTPRODUCT3));
}

} // namespace
