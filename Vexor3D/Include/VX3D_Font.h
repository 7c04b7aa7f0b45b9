// VX3D_Font: 2D text drawn with glyph pages from a sprite table. Each page is a
// sprite ("pagea", "pageb", ...) whose first animation holds one key per
// character; selecting a key selects the glyph's rectangle (and, with a "width"
// animation, its width). Page 0 starts at code 32; each page covers as many codes
// as its first animation has keys.
//
// Formatting writes one text buffer shared by every font, so format and draw must
// follow each other without another font call between. Main thread only.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_Util.h"

#include <cstdarg>

class VX3D_Database;
class VX3D_Sprite;

// Size of the shared text buffer, terminator included; longer texts are cut.
constexpr int VX3D_FONT_TEXT_SIZE = 2048;

// Flags of the drawing calls.
enum : int
{
    VX3D_FONT_LEFT = 0,
    VX3D_FONT_RIGHT = 1,
    VX3D_FONT_CENTRE = 2,
    VX3D_FONT_TOP = 0 << 2,
    VX3D_FONT_BOTTOM = 1 << 2,
    VX3D_FONT_MIDDLE = 2 << 2,
    VX3D_FONT_PER_LINE = 0x10, // align every line by itself
};

struct VX3D_FontPage
{
    VX3D_Sprite* sprite; // not owned
    i32 first;           // first character code
    i32 last;            // last character code
};

class VX3D_Font
{
public:
    // Reads the sprite table (folder "Sprites") into a new database "FontDb".
    explicit VX3D_Font(const char* spriteTable);
    ~VX3D_Font();

    VX3D_Font(const VX3D_Font&) = delete;
    VX3D_Font& operator=(const VX3D_Font&) = delete;

    bool IsEmpty() const { return m_page_count == 0; }
    void SetMaterial(const char* name);

    // At a point (zero-size box): right alignment ends the text there.
    void Printf(const Vector2& position, const char* format, ...) VX3D_PRINTF_LIKE(3, 4);
    void PrintfAligned(const Vector2& position, int flags, const char* format, ...) VX3D_PRINTF_LIKE(4, 5);
    // box: x, y, w, h; wraps at wrapWidth; end (may be null) gets the drawn size.
    void PrintfWrapped(const float* box, int flags, float wrapWidth, Vector2* end, const char* format, ...)
        VX3D_PRINTF_LIKE(6, 7);
    void Format(float wrapWidth, Vector2* size, const char* format, ...) VX3D_PRINTF_LIKE(4, 5);
    void FormatV(float wrapWidth, Vector2* size, const char* format, va_list args);
    void DrawText(const float* box, int flags, Vector2* end);

    static float AlignOffset(float x, float boxWidth, float lineWidth, int alignment);
    float GetLineHeight();
    // Sum of du of the line's glyphs (texture units); next gets the next line or null.
    float MeasureLine(const char* text, const char** next);
    float GetTextHeight(const char* text);
    void MeasureText(Vector2* size, const char* text);
    void WordWrap(char* text, float width);

    const char* GetText() const { return m_text; }
    const Vector2& GetMeasuredSize() const { return m_measured; }
    int GetPageCount() const { return m_page_count; }
    const VX3D_FontPage* GetPage(int i) const { return (i >= 0 && i < m_page_count) ? &m_pages[i] : nullptr; }
    VX3D_Database* GetDatabase() const { return m_pDatabase; }

    VX3D_FontPage* m_pages = nullptr; // owned
    i32 m_page_count = 0;
    VX3D_Database* m_pDatabase = nullptr; // owned by the engine
    VX3D_Colour m_text_colour;
    VX3D_Colour m_background_colour;
    u8 m_background = 0;
    Vector2 m_scale;
    Vector2 m_measured;
    const char* m_text = nullptr;

private:
    // The page that covers code, or null.
    VX3D_FontPage* FindPage(int code);
    // Texture width of page 0 in pixels (0 without a texture).
    float PageTextureWidth();
    float PageTextureHeight();
};
