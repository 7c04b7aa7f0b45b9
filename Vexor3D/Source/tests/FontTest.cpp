// 2D fonts: pages and their character ranges, measuring, word wrapping,
// alignment and underlines, on a small glyph page made by the test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "VX3D_Font.h"
#include "VX3D_Sprite.h"
#include "support/SpriteTestSupport.h"

namespace
{
// Cells of 8 x 8 texels on a 128 x 64 page, 16 to a row; 'i' and ' ' are 4 wide.
std::string FontTable(bool secondPage)
{
    std::string t = "sprite_table\n@referenceWidth 128\n@referenceHeight 64\n@tmaterial font\n";
    t += "@animation a_offset\noffset 96 0 step\n@keyframes\n";
    // Key i is character code i + 32, so the 96 keys cover codes 32 to 127 in six rows. Code 65 is
    // key 33: column 33 % 16 = 1 and row 33 / 16 = 2 give texel offset 8, 16.
    for (int i = 0; i < 96; ++i)
        t += std::to_string((i % 16) * 8) + " " + std::to_string((i / 16) * 8) + "\n";
    t += "@animation a_width\nwidth 96 0 step\n@keyframes\n";
    // The widths must stay in step with the offsets above, because key i describes the same
    // character in both animations.
    for (int i = 0; i < 96; ++i)
        t += (i + 32 == 'i' || i + 32 == ' ') ? "4\n" : "8\n";
    t += "pagea glyphs 0 0 8 8 @anim a_offset @anim a_width\n";
    // The second page has two offset keys and so covers two codes. Its cells start at y = 48, just
    // below the six rows of the first page, and with no width animation they keep the sprite's own
    // 8 texels.
    if (secondPage)
        t += "@animation b_offset\noffset 2 0 step\n@keyframes\n0 48\n8 48\n"
             "pageb glyphs 0 48 8 8 @anim b_offset\n";
    return t;
}

class FontTest : public spritetest::SpriteFixture
{
protected:
    void SetUp() override
    {
        SpriteFixture::SetUp();
        SetViewport(0.0f, 0.0f, 1600.0f, 1200.0f); // one virtual unit per pixel
        spritetest::WriteTGA("Textures/RGB/glyphs.tga", 128, 64);
    }
    // Writes the table before constructing the font, which reads it by name. The fixture owns the
    // result, so call this at most once per test: a second call would overwrite the pointer that
    // TearDown deletes.
    VX3D_Font* MakeFont(bool secondPage = false)
    {
        spritetest::WriteFile("Sprites/font.spr", FontTable(secondPage));
        m_font = new VX3D_Font("font.spr");
        return m_font;
    }
    // The font is deleted before the base fixture takes down what the font was built on. Tests
    // that make no font leave the pointer null, and deleting null does nothing.
    void TearDown() override
    {
        delete m_font;
        SpriteFixture::TearDown();
    }
    VX3D_Font* m_font = nullptr;
};

constexpr float kGlyph = 16.0f; // 8 texels x scale 2
constexpr float kLine = 16.0f;  // 64 x 2 x 8 / 64
} // namespace

TEST_F(FontTest, PagesCoverConsecutiveRangesFromCode32)
{
    VX3D_Font* font = MakeFont(true);
    ASSERT_EQ(font->GetPageCount(), 2);
    EXPECT_EQ(font->GetPage(0)->first, 32);
    EXPECT_EQ(font->GetPage(0)->last, 127);
    EXPECT_EQ(font->GetPage(1)->first, 128);
    EXPECT_EQ(font->GetPage(1)->last, 129);
    EXPECT_TRUE(font->GetPage(0)->sprite->m_flags & VX3D_SPRITE_SKIP_ANIMATIONS);
    EXPECT_FALSE(font->IsEmpty());
}

// Widths are fractions of the 128-texel page, while heights are in screen units. "ab" is 2 x 8 /
// 128 = 0.125.
TEST_F(FontTest, MeasuresLinesInTextureUnitsAndSkipsMarksAndUncoveredCodes)
{
    VX3D_Font* font = MakeFont();
    const char* next = nullptr;
    EXPECT_FLOAT_EQ(font->MeasureLine("ab\ncd", &next), 2.0f * 8.0f / 128.0f);
    ASSERT_NE(next, nullptr);
    EXPECT_STREQ(next, "cd");
    // A wide and a narrow glyph add up to 8 + 4 = 12 texels. With no newline in the text there is
    // no following line, so next must come back null.
    EXPECT_FLOAT_EQ(font->MeasureLine("ai", &next), 12.0f / 128.0f);
    EXPECT_EQ(next, nullptr);
    // The caret, the tab and code 200, which lies beyond the page's last code 127, add no width; a
    // and b leave 16 texels.
    EXPECT_FLOAT_EQ(font->MeasureLine("a^\tb\xC8", nullptr), 16.0f / 128.0f);

    EXPECT_FLOAT_EQ(font->GetLineHeight(), kLine);
    // A newline at the very end opens no further line, so this is still one line high.
    EXPECT_FLOAT_EQ(font->GetTextHeight("a\n"), kLine);
    EXPECT_FLOAT_EQ(font->GetTextHeight("a\nb"), 2.0f * kLine);
    EXPECT_FLOAT_EQ(font->GetTextHeight(""), 0.0f);
    Vector2 size;
    // Empty text differs between the two calls: GetTextHeight gives 0, but MeasureText reports one
    // full line of height.
    font->MeasureText(&size, "");
    EXPECT_FLOAT_EQ(size.x, 0.0f);
    EXPECT_FLOAT_EQ(size.y, kLine);
    font->MeasureText(&size, "ab\nabcd");
    EXPECT_FLOAT_EQ(size.x, 4.0f * kGlyph);
    EXPECT_FLOAT_EQ(size.y, 2.0f * kLine);
}

// At scale 2 a letter is 16 wide and a space 8. "ab cd" would need 4 x 16 + 8 = 72, more than the
// limit of 60, so each pair of letters gets its own line.
TEST_F(FontTest, WordWrapBreaksAtSpacesAndKeepsLongWordsWhole)
{
    VX3D_Font* font = MakeFont();
    Vector2 size;
    font->Format(60.0f, &size, "ab cd ef");
    EXPECT_STREQ(font->GetText(), "ab\ncd\nef");
    EXPECT_FLOAT_EQ(size.x, 2.0f * kGlyph);
    EXPECT_FLOAT_EQ(size.y, 3.0f * kLine);

    // The limit is narrower than a single letter. The word still stays in one piece and the break
    // falls at the space.
    font->Format(10.0f, &size, "abcdef gh");
    EXPECT_STREQ(font->GetText(), "abcdef\ngh");
    // A negative width turns wrapping off, and the size pointer may be null.
    font->Format(-1.0f, nullptr, "abcdef gh");
    EXPECT_STREQ(font->GetText(), "abcdef gh");
}

TEST_F(FontTest, LongTextsAreCutAtTheSharedBuffer)
{
    VX3D_Font* font = MakeFont();
    const std::string longText(5000, 'a');
    font->Format(-1.0f, nullptr, "%s", longText.c_str());
    EXPECT_EQ(std::strlen(font->GetText()), size_t(VX3D_FONT_TEXT_SIZE - 1));
}

// Carets are not drawn, so "a^bc" makes three sprites, and the single line strip is the underline
// of b. In "^^b" the first caret is followed by another caret and nothing is underlined.
TEST_F(FontTest, CaretUnderlinesTheOneCharacterAfterIt)
{
    VX3D_Font* font = MakeFont();
    font->Printf(Vector2(100.0f, 100.0f), "a^bc");
    EXPECT_EQ(m_device->m_sprites.size(), 3u);
    EXPECT_EQ(m_device->m_line_strips, 1);
    m_device->m_line_strips = 0;
    font->Printf(Vector2(100.0f, 100.0f), "^^b");
    EXPECT_EQ(m_device->m_line_strips, 0);
}

TEST_F(FontTest, RightAlignmentEndsTheTextAtThePoint)
{
    VX3D_Font* font = MakeFont();
    font->PrintfAligned(Vector2(400.0f, 50.0f), VX3D_FONT_RIGHT, "ab");
    ASSERT_EQ(m_device->m_sprites.size(), 2u);
    const spritetest::DrawnSprite& last = m_device->m_sprites.back();
    // The tolerance allows for a small shift in drawn positions; the centring test below sees
    // 0.25.
    EXPECT_NEAR(last.x + last.w, 400.0f, 0.5f);
    EXPECT_FLOAT_EQ(last.w, kGlyph);
    EXPECT_FLOAT_EQ(last.h, kLine);
}

// The box is x, y, width, height. "ab" is 32 wide and starts at 100 + (200 - 32) / 2 = 184; "abcd"
// is 64 wide and starts at 168. Drawn positions lie 0.25 further right. Sprite 2 is the first
// glyph of the second line.
TEST_F(FontTest, PerLineCentringCentresEveryLineByItself)
{
    VX3D_Font* font = MakeFont();
    const float box[4] = {100.0f, 20.0f, 200.0f, 100.0f};
    Vector2 end;
    font->PrintfWrapped(box, VX3D_FONT_CENTRE | VX3D_FONT_PER_LINE, -1.0f, &end, "ab\nabcd");
    ASSERT_EQ(m_device->m_sprites.size(), 6u);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].x, 184.25f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[2].x, 168.25f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[2].y - m_device->m_sprites[0].y, kLine);
    // The end argument receives the size of the text block, not a position on the screen.
    EXPECT_FLOAT_EQ(end.x, 4.0f * kGlyph);
    EXPECT_FLOAT_EQ(end.y, 2.0f * kLine);
}

TEST_F(FontTest, GlyphsSelectTheirCellThroughTheSharedOffset)
{
    VX3D_Font* font = MakeFont();
    font->Printf(Vector2(0.0f, 0.0f), "A"); // code 65: key 33, cell (1, 2)
    ASSERT_EQ(m_device->m_sprites.size(), 1u);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].u, 8.0f / 128.0f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].v, 16.0f / 64.0f);
}

TEST_F(FontTest, FontWithoutPagesIsEmptyAndDrawsNothing)
{
    spritetest::WriteFile("Sprites/empty.spr", "sprite_table\n# no pages\n");
    m_font = new VX3D_Font("empty.spr");
    EXPECT_TRUE(m_font->IsEmpty());
    m_font->Printf(Vector2(10.0f, 10.0f), "text");
    EXPECT_TRUE(m_device->m_sprites.empty());
}

// With position 10, extent 100 and size 40, mode 1 gives 10 + 100 - 40 = 70 and mode 2 gives 10 +
// 60 / 2 = 40. Mode 3 falls back to the plain position, and the four calls together leave one
// assertion report.
TEST_F(FontTest, AlignOffsetTable)
{
    EXPECT_FLOAT_EQ(VX3D_Font::AlignOffset(10.0f, 100.0f, 40.0f, 0), 10.0f);
    EXPECT_FLOAT_EQ(VX3D_Font::AlignOffset(10.0f, 100.0f, 40.0f, 1), 70.0f);
    EXPECT_FLOAT_EQ(VX3D_Font::AlignOffset(10.0f, 100.0f, 40.0f, 2), 40.0f);
    EXPECT_FLOAT_EQ(VX3D_Font::AlignOffset(10.0f, 100.0f, 40.0f, 3), 10.0f);
    EXPECT_EQ(drawing::DrawReports::Count(Errors(), "ASSERTION"), 1);
}
