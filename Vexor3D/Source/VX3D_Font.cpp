// 2D fonts: pages from a sprite table, formatting into the shared buffer,
// measuring, word wrapping and drawing with alignment, underline and background.
#include "VX3D_Font.h"

#include "VX3D_AnimationChannel.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteTableParser.h"
#include "VX3D_Texture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
// Formats text into one static buffer shared by every font, then measures, wraps and draws it with
// glyphs taken from sprite animation keys. Since the next formatting call on any font overwrites
// the buffer, text has to be drawn before that. FormatV resets m_measured to a negative width,
// meaning "not measured"; WordWrap or MeasureText fills it in, and DrawText uses it for alignment
// and the background before replacing it with the size actually drawn.
char s_text[VX3D_FONT_TEXT_SIZE];

float TextureSize(VX3D_Sprite* sprite, bool width)
{
    VX3D_Texture* texture = sprite ? sprite->GetTexture() : nullptr;
    if (!texture)
        return 0.0f;
    // A negative size means the dimensions are not known yet, so the header is loaded and the size
    // read again. A missing texture or a size that stays unknown counts as 0.
    if ((width ? texture->GetWidth() : texture->GetHeight()) < 0)
        texture->LoadHeader();
    const int size = width ? texture->GetWidth() : texture->GetHeight();
    return size > 0 ? static_cast<float>(size) : 0.0f;
}

VX3D_Camera* CurrentCamera()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetCamera() : nullptr;
}
} // namespace

VX3D_Font::VX3D_Font(const char* spriteTable)
    : m_text_colour(COLOUR_WHITE), m_background_colour(0.0f, 0.0f, 0.0f), m_scale(2.0f, 2.0f),
      m_measured(-1.0f, -1.0f)
{
    s_text[0] = '\0';
    m_text = s_text;
    m_pDatabase = new VX3D_Database("FontDb");
    VX3D_SpriteTableParser parser;
    parser.Parse(m_pDatabase, spriteTable);

    m_page_count = m_pDatabase->GetCount(VX3D_LIST_SPRITES);
    if (m_page_count <= 0)
    {
        m_page_count = 0;
        return;
    }
    m_pages = new VX3D_FontPage[static_cast<size_t>(m_page_count)];
    // Pages cover consecutive character codes starting at the space. If the first page has 96 keys
    // it covers 32 to 127 and the second begins at 128. A page without sprite or animation takes
    // up no codes.
    int next = 32;
    for (int i = 0; i < m_page_count; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "page%c", static_cast<char>('a' + (i % 26)));
        VX3D_Sprite* sprite = static_cast<VX3D_Sprite*>(m_pDatabase->FindElement(name, VX3D_LIST_SPRITES));
        VX3D_ASSERT_AT(sprite != nullptr, "VX3D_Font", 48);
        VX3D_FontPage& page = m_pages[i];
        page.sprite = sprite;
        page.first = next;
        page.last = next - 1; // covers nothing until its animation is known
        if (!sprite)
            continue;
        sprite->m_flags |= VX3D_SPRITE_SKIP_ANIMATIONS;
        VX3D_AnimationChannel* first = sprite->GetFirstAnimation();
        VX3D_ASSERT_AT(first != nullptr, "VX3D_Font", 53);
        if (!first)
            continue;
        page.last = next + first->GetKeyCount() - 1;
        next = page.last + 1;
    }
}

VX3D_Font::~VX3D_Font()
{
    // Only the page array is deleted here; the sprites it points to were looked up in m_pDatabase.
    delete[] m_pages;
}

void VX3D_Font::SetMaterial(const char* name)
{
    for (int i = 0; i < m_page_count; ++i)
        if (m_pages[i].sprite)
            m_pages[i].sprite->SetMaterial(name);
}

// Returns null for codes no page covers, and callers then skip the character without any width.
VX3D_FontPage* VX3D_Font::FindPage(int code)
{
    for (int i = 0; i < m_page_count; ++i)
        if (m_pages[i].sprite && code >= m_pages[i].first && code <= m_pages[i].last)
            return &m_pages[i];
    return nullptr;
}

float VX3D_Font::PageTextureWidth()
{
    return m_page_count > 0 ? TextureSize(m_pages[0].sprite, true) : 0.0f;
}

float VX3D_Font::PageTextureHeight()
{
    return m_page_count > 0 ? TextureSize(m_pages[0].sprite, false) : 0.0f;
}

void VX3D_Font::Printf(const Vector2& position, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // A wrap width of -1 switches wrapping off, and the null size puts off measuring until
    // DrawText finds that it needs it.
    FormatV(-1.0f, nullptr, format, args);
    va_end(args);
    const float box[4] = {position.x, position.y, 0.0f, 0.0f};
    DrawText(box, 0, nullptr);
}

void VX3D_Font::PrintfAligned(const Vector2& position, int flags, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(-1.0f, nullptr, format, args);
    va_end(args);
    const float box[4] = {position.x, position.y, 0.0f, 0.0f};
    DrawText(box, flags, nullptr);
}

void VX3D_Font::PrintfWrapped(const float* box, int flags, float wrapWidth, Vector2* end, const char* format,
                              ...)
{
    va_list args;
    va_start(args, format);
    // The wrap width is separate from the box width, so the text may be wrapped at one width and
    // aligned within another.
    FormatV(wrapWidth, nullptr, format, args);
    va_end(args);
    DrawText(box, flags, end);
}

void VX3D_Font::Format(float wrapWidth, Vector2* size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(wrapWidth, size, format, args);
    va_end(args);
}

void VX3D_Font::FormatV(float wrapWidth, Vector2* size, const char* format, va_list args)
{
    // Any earlier measurement belongs to the old text and must not be reused.
    m_measured = Vector2(-1.0f, -1.0f);
    // Longer texts are cut at the buffer's end.
    if (!format || std::vsnprintf(s_text, sizeof(s_text), format, args) < 0)
        s_text[0] = '\0';
    // Wrapping edits the buffer in place and records the size as it goes, which is why the
    // measuring step below is skipped after it.
    if (wrapWidth > 0.0f)
        WordWrap(s_text, wrapWidth);
    m_text = s_text;
    if (size)
    {
        if (m_measured.x < 0.0f)
            MeasureText(&m_measured, m_text);
        *size = m_measured;
    }
}

float VX3D_Font::AlignOffset(float x, float boxWidth, float lineWidth, int alignment)
{
    switch (alignment)
    {
    case 0:
        return x;
    case 1:
        return x + boxWidth - lineWidth;
    case 2:
        return x + (boxWidth - lineWidth) * 0.5f;
    default:
        VX3D_ASSERT_AT(false, "VX3D_Font", 204);
        return x;
    }
}

float VX3D_Font::GetLineHeight()
{
    VX3D_ASSERT_AT(m_page_count > 0, "VX3D_Font", 418);
    if (m_page_count <= 0 || !m_pages[0].sprite)
        return 0.0f;
    VX3D_Sprite* sprite = m_pages[0].sprite;
    // Selecting a key changes the shared sprite, so a glyph's key has to be set again after this
    // call. A texture 256 high, an extent of 0.0625 and a scale of 2 give a height of 32.
    sprite->SetAnimationKey(0);
    return PageTextureHeight() * m_scale.y * sprite->m_uv_extent.y;
}

// The width is in texture fractions; callers multiply it by the texture width and the horizontal
// scale.
float VX3D_Font::MeasureLine(const char* text, const char** next)
{
    float width = 0.0f;
    const char* p = text ? text : "";
    for (; *p && *p != '\n'; ++p)
    {
        const int code = static_cast<unsigned char>(*p);
        if (code < 32 || code == '^')
            continue;
        VX3D_FontPage* page = FindPage(code);
        if (!page)
            continue;
        page->sprite->SetAnimationKey(code - page->first);
        width += page->sprite->m_uv_extent.x;
    }
    // A newline that ends the text starts no further line, so next becomes null there just as at
    // the terminator.
    if (next)
        *next = (*p == '\n' && p[1] != '\0') ? p + 1 : nullptr;
    return width;
}

// Counts "a\n\nb" as three lines and "a\n" as one. Empty text has height 0 here, whereas
// MeasureText gives it one line.
float VX3D_Font::GetTextHeight(const char* text)
{
    int lines = 0;
    const char* p = text ? text : "";
    while (*p)
    {
        ++lines;
        while (*p && *p != '\n')
            ++p;
        if (*p == '\n')
            ++p;
    }
    return static_cast<float>(lines) * GetLineHeight();
}

void VX3D_Font::MeasureText(Vector2* size, const char* text)
{
    VX3D_ASSERT_AT(m_page_count > 0, "VX3D_Font", 487);
    const float tw = PageTextureWidth();
    VX3D_ASSERT_AT(tw > 0.0f, "VX3D_Font", 491);
    float widest = 0.0f;
    int lines = 0;
    const char* line = text ? text : "";
    do
    {
        const char* next = nullptr;
        widest = std::max(widest, MeasureLine(line, &next));
        ++lines;
        line = next;
    } while (line);
    size->x = widest * tw * m_scale.x;
    size->y = static_cast<float>(lines) * GetLineHeight();
}

void VX3D_Font::WordWrap(char* text, float width)
{
    VX3D_ASSERT_AT(m_page_count > 0, "VX3D_Font", 524);
    const float tw = PageTextureWidth();
    VX3D_ASSERT_AT(tw > 0.0f, "VX3D_Font", 533);
    if (!text || m_page_count <= 0 || tw <= 0.0f)
        return;
    // The limit is converted to texture fractions once, so glyph extents can be compared directly:
    // width 400, texture width 256 and scale 2 give 0.78125.
    const float limit = width / (tw * m_scale.x);
    const float lineHeight = GetLineHeight();
    m_measured = Vector2(0.0f, 0.0f);
    char* p = text;
    while (*p)
    {
        float w = 0.0f;
        float before = 0.0f;
        char* space = nullptr;
        float lineWidth = -1.0f;
        for (; *p && *p != '\n'; ++p)
        {
            const int code = static_cast<unsigned char>(*p);
            if (code == ' ')
            {
                space = p;
                // The width up to the space, without it, is what the line measures if it is broken
                // here.
                before = w;
            }
            if (code >= 32 && code != '^')
            {
                if (VX3D_FontPage* page = FindPage(code))
                {
                    page->sprite->SetAnimationKey(code - page->first);
                    w += page->sprite->m_uv_extent.x;
                }
            }
            // Breaks at the latest space and resumes just after it, so the word that did not fit
            // is measured again on the next line. With glyphs of 0.1 and a limit of 0.45, "aa bb
            // cc" becomes three lines of 0.2. A word too long for a line stays whole.
            if (space && w > limit)
            {
                *space = '\n';
                lineWidth = before;
                p = space + 1;
                break;
            }
        }
        // A width still negative means the line ended by itself, at an existing newline or the end
        // of the text.
        if (lineWidth < 0.0f)
        {
            lineWidth = w;
            if (*p == '\n')
                ++p;
        }
        m_measured.x = std::max(m_measured.x, lineWidth);
        m_measured.y += lineHeight;
    }
    // Only the width needs converting, as the line height is already scaled.
    m_measured.x *= tw * m_scale.x;
}

void VX3D_Font::DrawText(const float* box, int flags, Vector2* end)
{
    if (m_page_count <= 0 || !m_pages[0].sprite || !m_pages[0].sprite->GetTexture() || !box)
        return;
    VX3D_Camera* camera = CurrentCamera();
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!camera || !device)
        return;
    const char* text = m_text ? m_text : "";

    // Bits 0 and 1 hold the horizontal mode and bits 2 and 3 the vertical one: flags 6 means
    // horizontal 2 and vertical 1.
    const int horizontal = flags & 3;
    const int vertical = (flags >> 2) & 3;
    // A full measurement is made only when none exists and the background or a block-wide
    // horizontal alignment needs it. Vertical alignment alone needs just the height.
    if (m_measured.x < 0.0f && (m_background || (horizontal != 0 && !(flags & VX3D_FONT_PER_LINE))))
        MeasureText(&m_measured, text);
    else if (vertical != 0)
        m_measured.y = GetTextHeight(text);

    const float tw = PageTextureWidth();
    const float* viewport = camera->GetViewport();
    // The size of one screen pixel in a layout 1600 units wide. At a viewport width of 800 it is
    // 2, and snap moves 101.3 to 102.25.
    const float pixel = viewport[2] > 0.0f ? 1600.0f / viewport[2] : 1.0f;
    auto snap = [pixel](float v) { return std::floor(v / pixel + 0.5f) * pixel + 0.25f; };

    const float y0 = snap(AlignOffset(box[1], box[3], m_measured.y, vertical));
    float x0 = snap(AlignOffset(box[0], box[2], m_measured.x, horizontal));

    if (m_background)
    {
        const Vector2& scale = VX3D_Sprite::GetScreenScale();
        const Vector2& offset = VX3D_Sprite::GetScreenOffset();
        device->DrawRect2D(x0 * scale.x + offset.x, y0 * scale.y + offset.y, m_measured.x * scale.x,
                           m_measured.y * scale.y, 0.0f, &m_background_colour, 1.0f);
    }

    for (int i = 0; i < m_page_count; ++i)
        if (m_pages[i].sprite)
            m_pages[i].sprite->SetColour(m_text_colour);
    // The old size has served its purpose by now; from here on m_measured collects what is really
    // drawn, so this must not move above the alignment or the background.
    m_measured = Vector2(0.0f, 0.0f);

    const float lineHeight = GetLineHeight();
    const float toScreenX = viewport[2] / 1600.0f;
    const float toScreenY = viewport[3] / 1200.0f;
    float y = y0;
    const char* p = text;
    while (*p)
    {
        // MeasureLine stops at the newline, so each line gets its own start from its own width.
        if (flags & VX3D_FONT_PER_LINE)
            x0 = snap(AlignOffset(box[0], box[2], MeasureLine(p, nullptr) * m_scale.x * tw, horizontal));
        float advance = 0.0f;
        bool underline = false;
        for (; *p && *p != '\n'; ++p)
        {
            const int code = static_cast<unsigned char>(*p);
            if (code == '^')
            {
                // The marker draws nothing and underlines only the next character; two in a row
                // cancel out.
                underline = !underline;
                continue;
            }
            const bool mark = underline;
            // Cleared before the checks below, so a character that cannot be drawn still uses up
            // the marker.
            underline = false;
            if (code < 32)
                continue;
            VX3D_FontPage* page = FindPage(code);
            if (!page)
                continue;
            VX3D_Sprite* sprite = page->sprite;
            sprite->SetAnimationKey(code - page->first);
            const float gw = sprite->m_uv_extent.x * m_scale.x * tw;
            const float x = x0 + advance;
            sprite->Draw2D(Vector3(x, y, 0.0f), gw, lineHeight);
            if (mark)
            {
                // The line lies one unit above the bottom of the glyph cell and is given in
                // viewport pixels, unlike the sprite. With y 100, line height 32 and a viewport
                // 600 high starting at 0, it lands at 65.5.
                const float ly = (y + lineHeight - 1.0f) * toScreenY + viewport[1];
                const Vector2 a(x * toScreenX + viewport[0], ly);
                const Vector2 b((x + gw) * toScreenX + viewport[0], ly);
                camera->DrawLine2D(a, b, m_text_colour, engine->GetDefaultTextureMaterial());
            }
            advance += gw;
        }
        if (*p == '\n')
            ++p;
        y += lineHeight;
        m_measured.y += lineHeight;
        m_measured.x = std::max(m_measured.x, advance);
    }
    // Receives the width and height of the drawn text, not a position on the screen.
    if (end)
        *end = m_measured;
}
