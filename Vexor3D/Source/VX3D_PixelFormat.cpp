// Pixel packing and unpacking for every texture format the engine knows.
#include "VX3D_PixelFormat.h"

#include "VX3D_ColourKey.h"
#include "VX3D_Util.h"

// Translates single texels between the packed texture formats by way of a PixelARGB with channels
// of 0 to 255. VX3D_ConvertPixel unpacks with VX3D_PixelToColour, swaps see-through texels for the
// colour key when the target has no alpha, and repacks with VX3D_ColourToPixel. Unpacker and
// packer must agree on each bit layout, so a new format needs a case in both switches, an entry in
// the size table and, if it carries alpha, a place in VX3D_FormatHasAlpha.
PixelARGB::PixelARGB(uint32_t pixel, VX3D_PixelFormat format)
{
    VX3D_PixelToColour(this, pixel, format);
}

bool VX3D_FormatHasAlpha(VX3D_PixelFormat format)
{
    return format == VX3D_PIXELFORMAT_A4R4G4B4 || format == VX3D_PIXELFORMAT_A1R5G5B5 ||
           format == VX3D_PIXELFORMAT_A8R8G8B8;
}

int VX3D_BytesPerPixel(VX3D_PixelFormat format)
{
    static const int kBytes[9] = {1, 1, 2, 2, 3, 4, 2, 2, 4};
    if (format < 0 || format >= 9)
    {
        VX3D_ASSERT_AT(false, "VX3D_Util.cpp", 0);
        return 0; // callers then copy nothing rather than run past a buffer
    }
    return kBytes[format];
}

// Each field is moved to the top of its byte and the low bits stay zero, so R5G6B5 white 0xFFFF
// unpacks to 248, 252, 248 rather than 255. Formats without alpha report alpha 0, which here does
// not mean transparent.
void VX3D_PixelToColour(PixelARGB* out, uint32_t v, VX3D_PixelFormat format)
{
    switch (format)
    {
    case VX3D_PIXELFORMAT_R3G3B2:
        *out = PixelARGB(0, v & 0xE0, (v << 3) & 0xE0, (v << 6) & 0xC0);
        return;
    case VX3D_PIXELFORMAT_R5G6B5:
        *out = PixelARGB(0, (v >> 8) & 0xF8, (v >> 3) & 0xFC, (v << 3) & 0xF8);
        return;
    case VX3D_PIXELFORMAT_X1R5G5B5:
        *out = PixelARGB(0, (v >> 7) & 0xF8, (v >> 2) & 0xF8, (v << 3) & 0xF8);
        return;
    case VX3D_PIXELFORMAT_R8G8B8:
    case VX3D_PIXELFORMAT_X8R8G8B8:
        *out = PixelARGB(0, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return;
    case VX3D_PIXELFORMAT_A4R4G4B4:
        *out = PixelARGB((v >> 8) & 0xF0, (v >> 4) & 0xF0, v & 0xF0, (v << 4) & 0xF0);
        return;
    case VX3D_PIXELFORMAT_A1R5G5B5:
        // An opaque texel must survive the keyed copy (alpha above 128, bit 7 set).
        *out = PixelARGB((v & 0x8000) ? 0xFF : 0x00, (v >> 7) & 0xF8, (v >> 2) & 0xF8, (v << 3) & 0xF8);
        return;
    case VX3D_PIXELFORMAT_A8R8G8B8:
        *out = PixelARGB(v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
        return;
    default:
        VX3D_Error("Unimplemented pixel format translation");
        return;
    }
}

// The masks and shifts keep the fields apart, so adding them equals OR-ing them. For R5G6B5, R
// 0xFF, G 0x80 and B 0x40 give 0xF800 + 0x400 + 0x8 = 0xFC08. Low bits are cut off, not rounded.
uint32_t VX3D_ColourToPixel(const PixelARGB& in, VX3D_PixelFormat format)
{
    const uint32_t A = in.a, R = in.r, G = in.g, B = in.b;
    switch (format)
    {
    case VX3D_PIXELFORMAT_R3G3B2:
        return (R & 0xE0) + ((G >> 3) & 0x1C) + (B >> 6);
    case VX3D_PIXELFORMAT_R5G6B5:
        return ((R >> 3) << 11) + ((G & 0xFC) << 3) + (B >> 3);
    case VX3D_PIXELFORMAT_X1R5G5B5:
        return ((R & 0xF8) << 7) + ((G & 0xF8) << 2) + (B >> 3);
    case VX3D_PIXELFORMAT_R8G8B8:
    case VX3D_PIXELFORMAT_X8R8G8B8:
        return (R << 16) + (G << 8) + B;
    case VX3D_PIXELFORMAT_A4R4G4B4:
        return ((A & 0xF0) << 8) + ((R & 0xF0) << 4) + (G & 0xF0) + (B >> 4);
    case VX3D_PIXELFORMAT_A1R5G5B5:
        return ((A & 0x80) << 8) + ((R & 0xF8) << 7) + ((G & 0xF8) << 2) + (B >> 3);
    case VX3D_PIXELFORMAT_A8R8G8B8:
        return (A << 24) + (R << 16) + (G << 8) + B;
    default:
        VX3D_Error("Unimplemented pixel format destination translation");
        return 0;
    }
}

uint32_t VX3D_ConvertPixel(uint32_t pixel, VX3D_PixelFormat from, VX3D_PixelFormat to)
{
    PixelARGB c;
    VX3D_PixelToColour(&c, pixel, from);
    // The source format must be checked too: opaque formats unpack with alpha 0 and would
    // otherwise turn wholly into the key colour. An A4R4G4B4 alpha of 8 becomes 128 and is keyed,
    // while 9 becomes 144 and is kept.
    if (c.a <= 128 && VX3D_FormatHasAlpha(from) && !VX3D_FormatHasAlpha(to))
    {
        const VX3D_ColourKeyBytes& key = VX3D_GetColourKey();
        c = PixelARGB(0, key.r, key.g, key.b);
    }
    return VX3D_ColourToPixel(c, to);
}
