// The cursor image's scaled copy between two 32-bit textures, and its guards
// against sizes and formats it cannot copy.
#include <gtest/gtest.h>

#include "VX3D_DisplayDevice.h"
#include "VX3D_Texture.h"
#include "support/DevicesTestSupport.h"

namespace
{
class CursorCopyTest : public devtest::OpenDeviceFixture
{
protected:
    // An image-surface texture in the full-alpha format, with its device texture.
    VX3D_Texture* Make(const char* name, int width, int height, u32 extraFlags = 0)
    {
        VX3D_Texture* t = new VX3D_Texture(nullptr, name, width, height, 0x14u | extraFlags, 1);
        t->CreateDeviceTexture(0);
        return t;
    }
    static uint32_t& Texel(uint8_t* bits, int pitch, int x, int y)
    {
        return reinterpret_cast<uint32_t*>(bits + y * pitch)[x];
    }
};

TEST_F(CursorCopyTest, ScalesDownByTakingEveryOtherTexel)
{
    VX3D_Texture* source = Make("src", 64, 64);
    VX3D_Texture* target = Make("dst", 32, 32);
    int pitch = 0;
    uint8_t* bits = static_cast<uint8_t*>(source->Lock(0, &pitch, 0, 0));
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            Texel(bits, pitch, x, y) = 0xFF000000u | uint32_t(y << 8) | uint32_t(x);
    source->Unlock(0);

    VX3D_DeviceDirectX8::CopyTextureScaled(source, target, 0);
    bits = static_cast<uint8_t*>(target->Lock(0, &pitch, 0, 0));
    ASSERT_NE(bits, nullptr);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(Texel(bits, pitch, x, y), 0xFF000000u | uint32_t((2 * y) << 8) | uint32_t(2 * x)) << x << "," << y;
    target->Unlock(0);
}

TEST_F(CursorCopyTest, RefusesWhatItCannotCopy)
{
    VX3D_Texture* source = Make("src", 16, 16);
    VX3D_Texture* wide = Make("dst", 8, 8);
    // A 16-bit target would be written past its rows.
    VX3D_Texture* narrow = new VX3D_Texture(nullptr, "narrow", 8, 8, 0x404u, 1);
    narrow->m_explicit_format = VX3D_PIXELFORMAT_R5G6B5;
    narrow->CreateDeviceTexture(0);
    devtest::GetReports().Clear();
    VX3D_DeviceDirectX8::CopyTextureScaled(source, narrow, 0);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "32-bit"));

    // Zero sizes and missing textures are left alone.
    VX3D_Texture* empty = new VX3D_Texture(nullptr, "empty", 0, 0, 0x14u, 1);
    VX3D_DeviceDirectX8::CopyTextureScaled(source, empty, 0);
    VX3D_DeviceDirectX8::CopyTextureScaled(empty, wide, 0);
    VX3D_DeviceDirectX8::CopyTextureScaled(nullptr, wide, 0);
    VX3D_DeviceDirectX8::CopyTextureScaled(source, wide, 1);  // no device in slot 1
    SUCCEED();
}
}  // namespace
