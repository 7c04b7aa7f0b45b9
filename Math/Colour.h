// The engine's colour: three floats r, g, b, nominally 0..1, no alpha. It
// becomes an integer only where Direct3D or a pixel buffer needs one.
#pragma once

#include "Utilities/BaseTypes.h"

struct VX3D_Colour
{
    float r, g, b;

    VX3D_Colour() = default;
    constexpr VX3D_Colour(float r_, float g_, float b_) : r(r_), g(g_), b(b_) {}

    // 0x00RRGGBB; each channel times 255 rounded under the current rounding
    // mode, not clamped (out-of-range channels carry into their neighbours).
    u32 ToRGB() const;

    // A pixel value of a pixel-format code (1..8); channels times 255 truncated.
    // Other codes report an error and give 0.
    u32 ToPixel(int format) const;
};

static_assert(sizeof(VX3D_Colour) == 12, "VX3D_Colour is three floats");

inline bool operator==(const VX3D_Colour& a, const VX3D_Colour& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

inline constexpr VX3D_Colour COLOUR_WHITE{1.0f, 1.0f, 1.0f};
inline constexpr VX3D_Colour COLOUR_RED{1.0f, 0.0f, 0.0f};
inline constexpr VX3D_Colour COLOUR_GREEN{0.0f, 1.0f, 0.0f};
inline constexpr VX3D_Colour COLOUR_BLUE{0.0f, 0.0f, 1.0f};
inline constexpr VX3D_Colour COLOUR_YELLOW{1.0f, 1.0f, 0.0f};
inline constexpr VX3D_Colour COLOUR_CYAN{0.0f, 1.0f, 1.0f};
inline constexpr VX3D_Colour COLOUR_MAGENTA{1.0f, 0.0f, 1.0f};
inline constexpr VX3D_Colour COLOUR_PURPLE{0.314f, 0.0f, 0.188f};
inline constexpr VX3D_Colour COLOUR_GREY{0.5f, 0.5f, 0.5f};
inline constexpr VX3D_Colour COLOUR_DARK_BLUE{0.0f, 0.0f, 0.4f};
inline constexpr VX3D_Colour COLOUR_OLIVE{0.149f, 0.128f, 0.0f};
inline constexpr VX3D_Colour COLOUR_NAVY{0.0f, 0.0f, 20.0f / 255.0f};
// The colour key of the texture loader.
inline constexpr VX3D_Colour COLOUR_BLACK{0.0f, 0.0f, 0.0f};
