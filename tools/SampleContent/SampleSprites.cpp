// The sample sprite tables: the shared sprites, the emitter definitions and the
// status font's glyph page.
#include "SampleContent.h"

#include <cstdio>

namespace SampleContent
{
// The text is one literal joined from adjacent pieces, so every table line must carry its own
// \r\n. EmitterTable refers to the sprite name spark defined here, so a rename has to be made in
// both.
std::string SpritesTable()
{
    return "sprite_table\r\n"
           "# Shared sprites of the viewer: the beam photon and the mouse cursor.\r\n"
           "@tmaterial additive\r\n"
           "wphoton sprites 0 0 64 64\r\n"
           "spark sprites 64 0 32 32\r\n"
           "@tmaterial default\r\n"
           "@skip (0,0,0)\r\n"
           "c_move cursor 0 0 32 32 @cursor @origin (0,0)\r\n"
           "@skip off\r\n";
}

std::string EmitterTable()
{
    return "sprite_table\r\n"
           "# Particle effects: the sprite-node definition and the test emitter of F5.\r\n"
           "@sprite_node spark spark const (4,4) (1,1,1) billboard\r\n"
           "@emitter plasmalrg\r\n"
           "type spray\r\n"
           "sprite spark\r\n"
           "pixel (1,0.5,0.2)\r\n"
           "expansion_rate 0.5\r\n"
           "firing_period 0.05\r\n"
           "velocity 40\r\n"
           "lifespan 1.5\r\n"
           "spread_angle 20\r\n"
           "@end_emitter\r\n";
}

// Builds the text in order: page size, one offset per glyph, one width per glyph, then the pagea
// line that names both animations. page.columns must not be zero when there are glyphs, because
// the cell position is found by dividing by it.
std::string FontTable(const GlyphPage& page)
{
    std::string text = "sprite_table\r\n"
                       "# Status font: one page, codes 32 to 127.\r\n";
    // Reused for each formatted piece; snprintf cuts off a piece that is too long instead of
    // overrunning, so longer formats need a larger buffer.
    char line[128];
    std::snprintf(line, sizeof(line), "@referenceWidth %d\r\n@referenceHeight %d\r\n@tmaterial font\r\n",
                  page.image.width, page.image.height);
    text += line;
    // Both animation headers state this count and both loops run to it, which keeps offsets and
    // widths paired by index.
    const int count = int(page.advance.size());
    std::snprintf(line, sizeof(line), "@animation pagea_offset\r\noffset %d 0 step\r\n@keyframes\r\n", count);
    text += line;
    for (int i = 0; i < count; ++i)
    {
        // Glyphs fill the page row by row: with 16 columns and a cell of 16, glyph 17 lands at
        // (16, 16).
        std::snprintf(line, sizeof(line), "%d %d\r\n", (i % page.columns) * page.cell,
                      (i / page.columns) * page.cell);
        text += line;
    }
    std::snprintf(line, sizeof(line), "@animation pagea_width\r\nwidth %d 0 step\r\n@keyframes\r\n", count);
    text += line;
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(line, sizeof(line), "%d\r\n", page.advance[size_t(i)]);
        text += line;
    }
    std::snprintf(line, sizeof(line), "pagea font16 0 0 %d %d @anim pagea_offset @anim pagea_width\r\n",
                  page.cell, page.cell);
    text += line;
    return text;
}
} // namespace SampleContent
