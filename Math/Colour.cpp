// Packing of VX3D_Colour into 0x00RRGGBB and into pixel formats.
// Keep free of -ffast-math: ToRGB rounds under the current rounding mode.
#include "Math/Colour.h"

#include "Math/MathScalar.h"
#include "VX3D_Util.h"

namespace
{
// Channel times 255, truncated toward zero; out-of-range values saturate
// instead of being undefined.
int TruncatedChannel(float channel)
{
    const double v = static_cast<double>(channel * 255.0f);
    if (!(v > -2147483648.0))
    {
        return v != v ? 0 : INT32_MIN;
    }
    if (v >= 2147483647.0)
    {
        return INT32_MAX;
    }
    return static_cast<int>(v);
}
} // namespace

u32 VX3D_Colour::ToRGB() const
{
    const u32 red = static_cast<u32>(DoubleToInt(static_cast<double>(r) * 255.0));
    const u32 green = static_cast<u32>(DoubleToInt(static_cast<double>(g) * 255.0));
    const u32 blue = static_cast<u32>(DoubleToInt(static_cast<double>(b) * 255.0));
    // Integer additions without clamping: out-of-range channels carry.
    return (red * 256u + green) * 256u + blue;
}

u32 VX3D_Colour::ToPixel(int format) const
{
    const int rr = TruncatedChannel(r);
    const int gg = TruncatedChannel(g);
    const int bb = TruncatedChannel(b);
    switch (format)
    {
    case 1: // R3G3B2
        return static_cast<u32>((rr & 0xE0) + ((gg >> 3) & 0x1C) + ((bb >> 6) & 0x03));
    case 2: // R5G6B5
        return (static_cast<u32>(rr & 0xF8) << 8) + (static_cast<u32>(gg & 0xFC) << 3) +
               static_cast<u32>(bb >> 3);
    case 3: // X1R5G5B5
    case 7: // A1R5G5B5
        return (static_cast<u32>(rr & 0xF8) << 7) + (static_cast<u32>(gg & 0xF8) << 2) +
               static_cast<u32>(bb >> 3);
    case 4: // R8G8B8
    case 5: // X8R8G8B8
    case 8: // A8R8G8B8
        return (static_cast<u32>(rr) << 16) + (static_cast<u32>(gg) << 8) + static_cast<u32>(bb);
    case 6: // A4R4G4B4
        return (static_cast<u32>(rr & 0xF0) << 4) + static_cast<u32>(gg & 0xF0) +
               static_cast<u32>((bb >> 4) & 0x0F);
    default:
        VX3D_Error("Unimplemented colour format conversion code");
        return 0;
    }
}
