// The status font's glyph page: codes 32..127 in 32 x 32 cells, 16 to a row,
// drawn from DejaVu Sans (fonts-dejavu-core) through FreeType.
#include "SampleContent.h"

#include <algorithm>
#include <cstdio>

#if defined(VX3D_HAVE_FREETYPE)
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace SampleContent
{
namespace
{
// Code and cell index differ by 32: code 65 is index 33, so column 1 of row 2, with its cell
// corner at (32, 64). The 96 codes fill six rows, 192 of the page's 256 pixel rows.
constexpr int kFirst = 32;
constexpr int kCount = 96;
constexpr int kCell = 32;
constexpr int kColumns = 16;
constexpr int kPixelSize = 22;
// Rows from the cell's top to the baseline; the 7 rows left below it take the descenders.
constexpr int kBaseline = 25;

const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf",
};

// Without FreeType: a filled box per printable glyph, so the page still works.
void BlockGlyphs(GlyphPage& page)
{
    for (int i = 0; i < kCount; ++i)
    {
        const int code = kFirst + i;
        // Set before the skip below, so the space and code 127 still move the pen.
        page.advance[size_t(i)] = 14;
        if (code == ' ' || code == 127)
            continue;
        const int cx = (i % kColumns) * kCell, cy = (i / kColumns) * kCell;
        for (int y = 8; y < kBaseline; ++y)
            for (int x = 2; x < 12; ++x)
                page.image.At(cx + x, cy + y) = 0xFFFFFFFFu;
    }
}

#if defined(VX3D_HAVE_FREETYPE)
// Each false return comes before the page is written to, so the caller can still draw block glyphs
// on a blank page.
bool FreeTypeGlyphs(GlyphPage& page)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return false;
    FT_Face face = nullptr;
    for (const char* file : kFontFiles)
        if (FT_New_Face(library, file, 0, &face) == 0)
            break;
    if (!face)
    {
        FT_Done_FreeType(library);
        return false;
    }
    FT_Set_Pixel_Sizes(face, 0, kPixelSize);
    for (int i = 0; i < kCount; ++i)
    {
        const int code = kFirst + i;
        if (code == 127 || FT_Load_Char(face, FT_ULong(code), FT_LOAD_RENDER) != 0)
        {
            page.advance[size_t(i)] = kPixelSize / 2;
            continue;
        }
        const FT_GlyphSlot glyph = face->glyph;
        // The advance is in 1/64 pixel; adding 32 rounds to the nearest: 600 (9.375 pixels) gives
        // 632 >> 6 = 9.
        const int advance = int((glyph->advance.x + 32) >> 6);
        page.advance[size_t(i)] = std::clamp(advance, 1, kCell);
        const int cx = (i % kColumns) * kCell, cy = (i / kColumns) * kCell;
        // Ink that starts left of the pen is shifted into the cell instead of being cut off.
        const int left = std::max(0, int(glyph->bitmap_left));
        // bitmap_top counts upward from the baseline: a top of 16 starts at row 9.
        const int top = kBaseline - int(glyph->bitmap_top);
        const FT_Bitmap& bitmap = glyph->bitmap;
        for (int y = 0; y < int(bitmap.rows); ++y)
            for (int x = 0; x < int(bitmap.width); ++x)
            {
                const int px = left + x, py = top + y;
                // Clipped to the cell, or a large glyph would draw into its neighbours.
                if (px < 0 || py < 0 || px >= kCell || py >= kCell)
                    continue;
                // Rows are pitch bytes apart, which can be more than the width.
                const uint32_t a = bitmap.buffer[y * bitmap.pitch + x];
                page.image.At(cx + px, cy + py) = (a << 24) | 0x00FFFFFFu;
            }
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return true;
}
#endif
} // namespace

GlyphPage MakeGlyphPage()
{
    GlyphPage page;
    page.cell = kCell;
    page.columns = kColumns;
    page.image = Image(kCell * kColumns, 256, 0x00FFFFFFu);
    page.advance.assign(kCount, 0);
#if defined(VX3D_HAVE_FREETYPE)
    if (FreeTypeGlyphs(page))
        return page;
    std::fprintf(stderr, "make-sample-content: no DejaVu font found; block glyphs instead\n");
#endif
    BlockGlyphs(page);
    return page;
}
} // namespace SampleContent
