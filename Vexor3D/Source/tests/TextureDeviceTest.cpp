// Textures on the Direct3D 8 device of the stand-in: levels realised when the device
// binds them, and the screenshot path (render target copied into "save", written
// as BMP to "c:\screenshot.bmp").
#include "Math/Rect.h"
#include "VX3D_Database.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Texture.h"

#include "support/DevicesTestSupport.h"
#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

namespace
{

class TextureDeviceTest : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        devtest::RegisterTestWindowClass();
        Initialise();
        VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
        ASSERT_NE(primary, nullptr);
        VX3D_DisplayMode* mode = primary->FindMode(800, 600, 16);
        ASSERT_NE(mode, nullptr);
        device = static_cast<VX3D_DeviceDirectX8*>(engine->CreateDevice(0, 1, 2, primary, mode, false));
        ASSERT_NE(device, nullptr);
        engine->SetCurrentDevice(0);
    }

    sceneb::ScratchFolder folder;
    VX3D_DeviceDirectX8* device = nullptr;
};

TEST_F(TextureDeviceTest, BindingATextureLoadsItsLevelsIntoTheDeviceFormat)
{
    engine->m_texture_detail = 4;
    sceneb::TgaSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.topDown = true;
    std::vector<uint32_t> pixels(16, 0x0000FF);
    pixels[0] = 0xFF0000;
    pixels[15] = 0xFFFFFF;
    ASSERT_TRUE(
        sceneb::WriteFile(folder.Path() / "textures" / "rgb" / "stone.tga", sceneb::MakeTga(spec, pixels)));
    ASSERT_TRUE(sceneb::WriteFile(folder.Path() / "textures" / "rgb" / "stone_1.tga",
                                  sceneb::MakeSolidTga(2, 2, 24, 0x00FF00)));

    VX3D_Texture* stone = VX3D_Texture::FindOrCreate(nullptr, "Stone", 0);
    device->SetTexture(stone, 0);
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
        VX3D_Colour c(-1, -1, -1);
        stone->GetPixel(0, p.x, p.y, &c);
        stone->Unlock(0);
        EXPECT_NEAR(c.r, p.r, 0.04f) << p.level << " " << p.x << "," << p.y;
        EXPECT_NEAR(c.g, p.g, 0.04f) << p.level << " " << p.x << "," << p.y;
        EXPECT_NEAR(c.b, p.b, 0.04f) << p.level << " " << p.x << "," << p.y;
    }

    // A texture without files is reported by the binding device and stays unloaded.
    VX3D_Texture* missing = VX3D_Texture::FindOrCreate(nullptr, "nowhere", 0);
    device->SetTexture(missing, 0);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "Couldn't demand load nowhere"));
    EXPECT_EQ(missing->m_device_texture[0], nullptr);
}

TEST_F(TextureDeviceTest, ScreenshotOfTheRenderTarget)
{
    const VX3D_Colour red(1.0f, 0.0f, 0.0f);
    const VX3D_Rect whole = {0.0f, 0.0f, device->GetRenderWidth(), device->GetRenderHeight()};
    device->Clear(&whole, &red);
    VX3D_Texture* save = new VX3D_Texture(nullptr, "save", static_cast<int>(device->GetRenderWidth()),
                                          static_cast<int>(device->GetRenderHeight()), 0x005, 0);
    device->CopyRenderTargetToTexture(save, nullptr);
    ASSERT_EQ(save->SaveBMP("c:\\screenshot.bmp"), 0);

    const std::vector<uint8_t> bmp = sceneb::ReadFile(folder.Path() / "screenshot.bmp");
    ASSERT_GE(bmp.size(), 54u);
    const int bits = bmp[28];
    const uint32_t width = bmp[18] | (bmp[19] << 8);
    const uint32_t height = bmp[22] | (bmp[23] << 8);
    EXPECT_EQ(width, 800u);
    EXPECT_EQ(height, 600u);
    ASSERT_TRUE(bits == 16 || bits == 24 || bits == 32) << bits;
    const uint32_t stride = (width * (bits / 8) + 3) / 4 * 4;
    EXPECT_EQ(bmp.size(), 54u + stride * height);
    // The middle pixel is red in whichever output layout the back buffer gave.
    const size_t p = 54 + stride * 300 + 400 * (bits / 8);
    if (bits == 16)
    {
        const uint32_t v = bmp[p] | (bmp[p + 1] << 8);
        EXPECT_EQ(v, 0x7C00u);
    }
    else
    {
        EXPECT_EQ(bmp[p + 2], 0xFF);
        EXPECT_EQ(bmp[p + 1], 0x00);
        EXPECT_EQ(bmp[p + 0], 0x00);
    }
}

} // namespace
