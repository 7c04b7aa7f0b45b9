// Pixel layouts shared by textures, the TGA reader, the screenshot writer and the
// device's format choice, with the conversions between a packed pixel and its four
// bytes. A pixel value lives in the low bits of a u32, little-endian in memory.
#pragma once

#include <cstdint>

enum VX3D_PixelFormat : int
{
    VX3D_PIXELFORMAT_NONE = 0,
    VX3D_PIXELFORMAT_R3G3B2 = 1,
    VX3D_PIXELFORMAT_R5G6B5 = 2,
    VX3D_PIXELFORMAT_X1R5G5B5 = 3,
    VX3D_PIXELFORMAT_R8G8B8 = 4,
    VX3D_PIXELFORMAT_X8R8G8B8 = 5,
    VX3D_PIXELFORMAT_A4R4G4B4 = 6,
    VX3D_PIXELFORMAT_A1R5G5B5 = 7,
    VX3D_PIXELFORMAT_A8R8G8B8 = 8,
    VX3D_PIXELFORMAT_INVALID = 255, // no such format on the device / not chosen yet
};

// The four bytes a pixel of any format unpacks to. Channels keep their bits at the
// top of the byte (a 5-bit red r becomes r * 8); low bits are not replicated.
struct PixelARGB
{
    uint8_t a = 0;
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    PixelARGB() = default;
    PixelARGB(uint8_t alpha, uint8_t red, uint8_t green, uint8_t blue) : a(alpha), r(red), g(green), b(blue)
    {
    }
    PixelARGB(uint32_t pixel, VX3D_PixelFormat format);
};
static_assert(sizeof(PixelARGB) == 4);

// True for the formats that carry alpha (A4R4G4B4, A1R5G5B5, A8R8G8B8).
bool VX3D_FormatHasAlpha(VX3D_PixelFormat format);

// Bytes per pixel for formats 0..8; other formats are reported and give 0.
int VX3D_BytesPerPixel(VX3D_PixelFormat format);

// Unpacks pixel; a format outside 1..8 is reported and leaves *out unchanged.
void VX3D_PixelToColour(PixelARGB* out, uint32_t pixel, VX3D_PixelFormat format);

// Packs the bytes; a format outside 1..8 is reported and gives 0.
uint32_t VX3D_ColourToPixel(const PixelARGB& in, VX3D_PixelFormat format);

// Unpack with from, pack with to. A texel of an alpha format whose alpha is 128 or
// less becomes the key colour (black, alpha 0) when it goes into an opaque format.
uint32_t VX3D_ConvertPixel(uint32_t pixel, VX3D_PixelFormat from, VX3D_PixelFormat to);
