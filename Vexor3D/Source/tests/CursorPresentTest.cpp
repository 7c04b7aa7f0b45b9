// The Direct3D 8 device's cursor: a sprite shown as the software cursor (drawn
// into each frame just before it is presented) or as the hardware cursor (an
// image handed to the stand-in, which composes it into the presented frame).
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "VX3D_Sprite.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "support/TestFiles.h"
#include "support/WiringTestSupport.h"

namespace
{
class CursorPresentTest : public wiring::DevicePixelFixture
{
protected:
    // A 32-bit image-surface texture; the left `split` columns are `left`, the
    // rest `right`.
    VX3D_Texture* MakeImage(int width, int height, uint32_t left, uint32_t right, int split)
    {
        VX3D_Texture* t = new VX3D_Texture(nullptr, "cursor image", width, height, 0x14u, 1);
        t->CreateDeviceTexture(0);
        int pitch = 0;
        uint8_t* bits = static_cast<uint8_t*>(t->Lock(0, &pitch, 0, 0));
        EXPECT_NE(bits, nullptr);
        if (bits)
        {
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x)
                    reinterpret_cast<uint32_t*>(bits + y * pitch)[x] = x < split ? left : right;
            t->Unlock(0);
        }
        return t;
    }
    VX3D_Sprite* MakeCursor(VX3D_Texture* image)
    {
        VX3D_Sprite* sprite = new VX3D_Sprite(nullptr, "wiring cursor");
        sprite->SetTexture(image);
        return sprite;
    }
    void PresentEmptyFrame()
    {
        BeginFrame();
        EndFrame();
    }
    // The lit box of the frame: left, top, right, bottom (inclusive), or -1s.
    void LitBox(int box[4]) const
    {
        box[0] = box[1] = kWidth;
        box[2] = box[3] = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (Pixel(x, y) != 0)
                {
                    box[0] = std::min(box[0], x);
                    box[1] = std::min(box[1], y);
                    box[2] = std::max(box[2], x);
                    box[3] = std::max(box[3], y);
                }
    }
};
} // namespace

TEST_F(CursorPresentTest, TheSoftwareCursorAppearsInThePresentedFrameAtItsHotSpot)
{
    ASSERT_TRUE(m_device->IsSoftwareCursor());
    VX3D_Sprite* cursor = MakeCursor(MakeImage(16, 16, 0xFFFF0000u, 0xFFFF0000u, 16));
    cursor->m_origin = Vector2(4.0f, 2.0f);
    cursor->m_flags = VX3D_SPRITE_CENTRE_X | VX3D_SPRITE_BOTTOM;
    cursor->SetColour(COLOUR_GREEN);
    EXPECT_EQ(m_device->SetCursor(cursor, false), nullptr);

    // The cursor sprite is made to draw as a cursor.
    EXPECT_EQ(cursor->GetMaterial(), m_engine->GetAlphaThresholdMaterial());
    EXPECT_EQ(cursor->m_flags & VX3D_SPRITE_ALIGN_MASK, 0u);
    EXPECT_FLOAT_EQ(cursor->GetColour().g, 1.0f);
    EXPECT_FLOAT_EQ(cursor->GetColour().r, 1.0f);
    ASSERT_NE(m_device->GetCursorTexture(), nullptr);

    m_device->SetCursorPosition(100, 80);
    PresentEmptyFrame();
    int box[4];
    LitBox(box);
    EXPECT_EQ(box[0], 96);
    EXPECT_EQ(box[1], 78);
    EXPECT_EQ(box[2], 111);
    EXPECT_EQ(box[3], 93);
    EXPECT_TRUE(IsRed(Pixel(100, 80)));

    // It follows the position, frame after frame.
    m_device->SetCursorPosition(500, 400);
    PresentEmptyFrame();
    LitBox(box);
    EXPECT_EQ(box[0], 496);
    EXPECT_EQ(box[1], 398);
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();
}

TEST_F(CursorPresentTest, TransparentTexelsOfTheSoftwareCursorAreNotDrawn)
{
    // Left half opaque green, right half fully transparent.
    VX3D_Sprite* cursor = MakeCursor(MakeImage(16, 16, 0xFF00FF00u, 0x00FFFFFFu, 8));
    m_device->SetCursor(cursor, true);
    m_device->SetCursorPosition(300, 200);
    PresentEmptyFrame();
    // Texels inside each half (the filter blends the texels at the edges).
    for (int y = 202; y < 214; ++y)
    {
        EXPECT_TRUE(IsGreen(Pixel(302, y))) << y;
        EXPECT_TRUE(IsGreen(Pixel(306, y))) << y;
        EXPECT_EQ(Pixel(310, y), 0u) << y;
        EXPECT_EQ(Pixel(314, y), 0u) << y;
    }
    EXPECT_EQ(Pixel(317, 205), 0u);
}

TEST_F(CursorPresentTest, SetCursorRebuildsOnlyWhenForcedOrChanged)
{
    VX3D_Sprite* cursor = MakeCursor(MakeImage(16, 16, 0xFFFF0000u, 0xFFFF0000u, 16));
    m_device->SetCursor(cursor, false);
    const unsigned made = D3D8_GetCallCount(D3D8Call::CreateTexture);
    EXPECT_EQ(m_device->SetCursor(cursor, false), cursor);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::CreateTexture), made);
    EXPECT_EQ(m_device->SetCursor(cursor, true), cursor);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::CreateTexture), made + 1);

    // No sprite: nothing is drawn.
    EXPECT_EQ(m_device->SetCursor(nullptr, false), cursor);
    EXPECT_EQ(m_device->GetCursorTexture(), nullptr);
    m_device->SetCursorPosition(100, 100);
    PresentEmptyFrame();
    EXPECT_EQ(CountLit(), 0);

    // A sprite whose texture cannot be read hides the cursor and reports the file only.
    VX3D_Sprite* missing = new VX3D_Sprite(nullptr, "missing cursor");
    missing->SetTexture("no_such_cursor", 0);
    m_device->SetCursor(missing, false);
    EXPECT_EQ(m_device->GetCursorTexture(), nullptr);
    PresentEmptyFrame();
    EXPECT_EQ(CountLit(), 0);
}

TEST_F(CursorPresentTest, TheHardwareCursorShowsItsFrameInAPowerOfTwoImage)
{
    // 40 x 20 texels, the sprite's frame is the right half (green) of the image.
    VX3D_Sprite* cursor = MakeCursor(MakeImage(40, 20, 0xFFFF0000u, 0xFF00FF00u, 20));
    cursor->m_uv_origin = Vector2(0.5f, 0.0f);
    cursor->m_uv_extent = Vector2(0.5f, 1.0f);
    cursor->m_origin = Vector2(0.0f, 0.0f);
    m_device->SetCursor(cursor, false);
    m_device->SetSoftwareCursor(false);
    EXPECT_FALSE(m_device->IsSoftwareCursor());

    IDirect3DSurface8* image = m_device->GetCursorSurface();
    ASSERT_NE(image, nullptr);
    D3DSURFACE_DESC desc;
    ASSERT_EQ(image->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 32u);

    m_device->SetCursorPosition(200, 150);
    PresentEmptyFrame();
    int box[4];
    LitBox(box);
    // The 20 x 20 frame at the top-left of the image, transparent elsewhere.
    EXPECT_EQ(box[0], 200);
    EXPECT_EQ(box[1], 150);
    EXPECT_EQ(box[2], 219);
    EXPECT_EQ(box[3], 169);
    EXPECT_TRUE(IsGreen(Pixel(200, 150)));
    EXPECT_TRUE(IsGreen(Pixel(219, 169)));
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();

    // Back to the software cursor: the stand-in's cursor is hidden again.
    m_device->SetSoftwareCursor(true);
    m_device->SetCursorPosition(600, 500);
    PresentEmptyFrame();
    LitBox(box);
    EXPECT_EQ(box[0], 600);
    EXPECT_EQ(box[1], 500);
}

TEST_F(CursorPresentTest, TheSoftwareCursorSurvivesReleasingTheDeviceTextures)
{
    // A cursor loaded from its file, as the sprite tables load them.
    testsupport::ScratchFolder folder("vx3d_wiring"); // textures are read relative to it
    vx3dtest::WriteWhiteTGA("Textures/RGB/wiring_cursor.tga", 16, 16);
    VX3D_Sprite* cursor = new VX3D_Sprite(nullptr, "file cursor");
    cursor->SetTexture("wiring_cursor", 0x10u);
    m_device->SetCursor(cursor, false);
    ASSERT_NE(m_device->GetCursorTexture(), nullptr);
    m_device->SetCursorPosition(50, 60);
    PresentEmptyFrame();
    EXPECT_GT(Red(Pixel(50, 60)), 0xC0);
    // A texture-detail change releases every device texture of the databases.
    m_engine->ReleaseDeviceTextures(1, true);
    PresentEmptyFrame();
    EXPECT_GT(Red(Pixel(50, 60)), 0xC0);
    EXPECT_GT(Blue(Pixel(65, 75)), 0xC0);
    EXPECT_EQ(Pixel(66, 60), 0u);
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();
}
