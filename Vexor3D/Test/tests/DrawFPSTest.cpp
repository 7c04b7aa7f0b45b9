// The shell's frame-rate line: "FPS = %.1f" printed with a font at (5, 35) of
// the virtual screen, one glyph quad per character.
#include <gtest/gtest.h>

#include <string>

#include "VX3D_Font.h"
#include "VX3D_Windows_Application.h"
#include "Vexor3D/Source/tests/support/SpriteTestSupport.h"

namespace
{
// One page of 96 cells of 8 x 8 texels on a 128 x 64 texture.
std::string FontTable()
{
    std::string t = "sprite_table\n@referenceWidth 128\n@referenceHeight 64\n@tmaterial font\n";
    t += "@animation a_offset\noffset 96 0 step\n@keyframes\n";
    for (int i = 0; i < 96; ++i)
        t += std::to_string((i % 16) * 8) + " " + std::to_string((i / 16) * 8) + "\n";
    t += "pagea glyphs 0 0 8 8 @anim a_offset\n";
    return t;
}

class DrawFPSTest : public spritetest::SpriteFixture
{
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        SetViewport(0.0f, 0.0f, 1600.0f, 1200.0f); // one virtual unit per pixel
        spritetest::WriteTGA("Textures/RGB/glyphs.tga", 128, 64);
        spritetest::WriteFile("Sprites/font.spr", FontTable());
        m_font = new VX3D_Font("font.spr");
    }
    void TearDown() override
    {
        delete m_font;
        SpriteFixture::TearDown();
    }
    VX3D_Font* m_font = nullptr;
};
} // namespace

TEST_F(DrawFPSTest, PrintsTheRateWithTheFontAtItsPlace)
{
    char text[64];
    ASSERT_TRUE(VX3D_Windows_Application::FormatFPS(text, sizeof(text)));
    EXPECT_STREQ(text, "FPS = 0.0"); // no full second counted yet

    VX3D_Windows_Application::DrawFPS(m_font);
    const std::vector<spritetest::DrawnSprite>& drawn = m_device->m_sprites;
    ASSERT_EQ(drawn.size(), std::string("FPS = 0.0").size());
    // Snapped to whole pixels plus a quarter; glyphs of 8 texels at scale 2.
    EXPECT_FLOAT_EQ(drawn[0].x, 5.25f);
    EXPECT_FLOAT_EQ(drawn[0].y, 35.25f);
    for (size_t i = 1; i < drawn.size(); ++i)
        EXPECT_FLOAT_EQ(drawn[i].x - drawn[i - 1].x, 16.0f) << i;
}

TEST_F(DrawFPSTest, NoFontDrawsNothing)
{
    VX3D_Windows_Application::DrawFPS(nullptr);
    EXPECT_TRUE(m_device->m_sprites.empty());
}
