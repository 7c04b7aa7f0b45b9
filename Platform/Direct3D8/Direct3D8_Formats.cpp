// Surface formats: sizes and row conversions to and from A8R8G8B8.
#include "Platform/Direct3D8/Direct3D8_Formats.h"

#include <cstring>

namespace vxd3d8 {

namespace {

// Widen an n-bit channel to 8 bits by repeating its top bits.
inline uint32_t Widen5(uint32_t v) { return (v << 3) | (v >> 2); }
// Repeating the top bits maps the full range exactly: 0 stays 0, 63 becomes 255 and 32 becomes
// 130. A plain shift would stop at 252.
inline uint32_t Widen6(uint32_t v) { return (v << 2) | (v >> 4); }
inline uint32_t Widen4(uint32_t v) { return (v << 4) | v; }
// Three bits need two and a half copies: 5, binary 101, becomes 10110110, which is 182.
inline uint32_t Widen3(uint32_t v) { return (v << 5) | (v << 2) | (v >> 1); }
// Multiplying by 0x55 places four copies of the two bits side by side, so 2 becomes 0xAA.
inline uint32_t Widen2(uint32_t v) { return v * 0x55; }

// Copies bytes because a row may start at an odd address; the value is taken in the machine's own
// byte order.
inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint32_t Load32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// f receives the 16-bit pixel widened to 32 bits with zeros above, so a shift that brings down the
// top field needs no mask.
template <class F>
void DecodeLoop16(const uint8_t* src, uint32_t* dst, int count, F f)
{
    for (int i = 0; i < count; ++i)
        dst[i] = f(Load16(src + 2 * i));
}

// The result of f is cut to 16 bits, so each packing function must place its fields within the low
// half.
template <class F>
void EncodeLoop16(const uint32_t* src, uint8_t* dst, int count, F f)
{
    for (int i = 0; i < count; ++i)
        Store16(dst + 2 * i, (uint16_t)f(src[i]));
}

} // namespace

// Zero marks a format that is not supported here, and IsColourFormat uses it as that test.
int BytesPerPixel(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_L8:
        return 1;
    default:
        return 0;
    }
}

bool IsColourFormat(D3DFORMAT format)
{
    return BytesPerPixel(format) != 0 && !IsDepthFormat(format);
}

// Narrower than IsColourFormat: A8R3G3B2, A8L8, A8 and L8 can be converted but are not accepted as
// targets.
bool IsRenderTargetFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_R8G8B8:
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_R3G3B2:
        return true;
    default:
        return false;
    }
}

bool IsDisplayFormat(D3DFORMAT format)
{
    return format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5 || format == D3DFMT_X1R5G5B5 ||
           format == D3DFMT_A8R8G8B8 || format == D3DFMT_A1R5G5B5;
}

// Every format listed here also needs a size in BytesPerPixel. One missing from this list would
// pass as a colour format.
bool IsDepthFormat(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
        return true;
    default:
        return false;
    }
}

// Colour formats that return false here decode with alpha 255, so the two lists must agree.
bool HasAlpha(D3DFORMAT format)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
        return true;
    default:
        return false;
    }
}

// Expands count pixels to A8R8G8B8. Formats without a case, depth formats among them, give opaque
// black, so dst is filled whatever the format.
void DecodeRow(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int count)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        std::memcpy(dst, src, (size_t)count * 4);
        break;
    case D3DFMT_X8R8G8B8:
        // The unused top byte may hold anything, so it is overwritten with full alpha.
        for (int i = 0; i < count; ++i)
            dst[i] = Load32(src + 4 * i) | 0xFF000000u;
        break;
    case D3DFMT_R8G8B8:
        for (int i = 0; i < count; ++i) {
            // Bytes lie in memory as blue, green, red: 0x10, 0x20, 0x30 decode to 0xFF302010.
            const uint8_t* p = src + 3 * i;
            dst[i] = 0xFF000000u | ((uint32_t)p[2] << 16) | ((uint32_t)p[1] << 8) | p[0];
        }
        break;
    case D3DFMT_R5G6B5:
        // 0x8410 splits into 16, 32 and 16, which widen to 0x84, 0x82 and 0x84, giving 0xFF848284.
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            return 0xFF000000u | (Widen5(v >> 11) << 16) | (Widen6((v >> 5) & 63) << 8) | Widen5(v & 31);
        });
        break;
    case D3DFMT_X1R5G5B5:
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            return 0xFF000000u | (Widen5((v >> 10) & 31) << 16) | (Widen5((v >> 5) & 31) << 8) | Widen5(v & 31);
        });
        break;
    case D3DFMT_A1R5G5B5:
        // The single alpha bit has no levels between: it gives either 0 or 255.
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            return ((v & 0x8000) ? 0xFF000000u : 0u) | (Widen5((v >> 10) & 31) << 16) |
                   (Widen5((v >> 5) & 31) << 8) | Widen5(v & 31);
        });
        break;
    case D3DFMT_A4R4G4B4:
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            return (Widen4(v >> 12) << 24) | (Widen4((v >> 8) & 15) << 16) | (Widen4((v >> 4) & 15) << 8) |
                   Widen4(v & 15);
        });
        break;
    case D3DFMT_X4R4G4B4:
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            return 0xFF000000u | (Widen4((v >> 8) & 15) << 16) | (Widen4((v >> 4) & 15) << 8) | Widen4(v & 15);
        });
        break;
    case D3DFMT_A8R3G3B2:
        // Alpha fills the high byte, and the low byte is packed 3-3-2 just as in D3DFMT_R3G3B2.
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            return ((v >> 8) << 24) | (Widen3((v >> 5) & 7) << 16) | (Widen3((v >> 2) & 7) << 8) | Widen2(v & 3);
        });
        break;
    case D3DFMT_A8L8:
        DecodeLoop16(src, dst, count, [](uint32_t v) {
            uint32_t l = v & 0xFF;
            return ((v >> 8) << 24) | (l << 16) | (l << 8) | l;
        });
        break;
    case D3DFMT_R3G3B2:
        for (int i = 0; i < count; ++i) {
            uint32_t v = src[i];
            dst[i] = 0xFF000000u | (Widen3(v >> 5) << 16) | (Widen3((v >> 2) & 7) << 8) | Widen2(v & 3);
        }
        break;
    case D3DFMT_A8:
        for (int i = 0; i < count; ++i)
            dst[i] = ((uint32_t)src[i] << 24) | 0x00FFFFFFu;
        break;
    case D3DFMT_L8:
        // The multiplication copies the byte into red, green and blue without carries: 0x40
        // becomes 0x404040.
        for (int i = 0; i < count; ++i)
            dst[i] = 0xFF000000u | ((uint32_t)src[i] * 0x010101u);
        break;
    default:
        for (int i = 0; i < count; ++i)
            dst[i] = 0xFF000000u;
        break;
    }
}

// Narrows channels by dropping low bits, without rounding. As decoding repeats the top bits, a
// value decoded and encoded again keeps its stored channels, though unused X bits come back as
// zero.
void EncodeRow(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int count)
{
    switch (format) {
    case D3DFMT_A8R8G8B8:
        std::memcpy(dst, src, (size_t)count * 4);
        break;
    case D3DFMT_X8R8G8B8:
        for (int i = 0; i < count; ++i)
            Store32(dst + 4 * i, src[i] & 0x00FFFFFFu);
        break;
    case D3DFMT_R8G8B8:
        for (int i = 0; i < count; ++i) {
            uint8_t* p = dst + 3 * i;
            p[0] = (uint8_t)src[i];
            p[1] = (uint8_t)(src[i] >> 8);
            p[2] = (uint8_t)(src[i] >> 16);
        }
        break;
    case D3DFMT_R5G6B5:
        // Each shift lines the channel's top bits up with its field and the mask drops the rest:
        // 0xFF848284 packs to 0x8410.
        EncodeLoop16(src, dst, count, [](uint32_t c) {
            return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x001F);
        });
        break;
    case D3DFMT_X1R5G5B5:
        EncodeLoop16(src, dst, count, [](uint32_t c) {
            return ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F);
        });
        break;
    case D3DFMT_A1R5G5B5:
        // Only the top alpha bit survives, so 0x80 and above count as opaque and 0x7F as
        // transparent.
        EncodeLoop16(src, dst, count, [](uint32_t c) {
            return ((c >> 16) & 0x8000) | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x001F);
        });
        break;
    case D3DFMT_A4R4G4B4:
        EncodeLoop16(src, dst, count, [](uint32_t c) {
            return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
        });
        break;
    case D3DFMT_X4R4G4B4:
        EncodeLoop16(src, dst, count, [](uint32_t c) {
            return ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0x000F);
        });
        break;
    case D3DFMT_A8R3G3B2:
        // The same shift by 16 serves twice: it brings alpha to the high byte and red to the top
        // of the low byte, and the masks separate them.
        EncodeLoop16(src, dst, count, [](uint32_t c) {
            return ((c >> 16) & 0xFF00) | ((c >> 16) & 0xE0) | ((c >> 11) & 0x1C) | ((c >> 6) & 0x03);
        });
        break;
    case D3DFMT_A8L8:
        // Luminance is taken from green alone, not from a weighted sum. That is exact for grey
        // pixels, while red and blue are lost for others.
        EncodeLoop16(src, dst, count, [](uint32_t c) { return ((c >> 16) & 0xFF00) | ((c >> 8) & 0xFF); });
        break;
    case D3DFMT_R3G3B2:
        for (int i = 0; i < count; ++i) {
            uint32_t c = src[i];
            dst[i] = (uint8_t)(((c >> 16) & 0xE0) | ((c >> 11) & 0x1C) | ((c >> 6) & 0x03));
        }
        break;
    case D3DFMT_A8:
        for (int i = 0; i < count; ++i)
            dst[i] = (uint8_t)(src[i] >> 24);
        break;
    case D3DFMT_L8:
        for (int i = 0; i < count; ++i)
            dst[i] = (uint8_t)(src[i] >> 8);
        break;
    // An unsupported format leaves dst untouched, unlike DecodeRow, which still fills its output.
    default:
        break;
    }
}

// Runs the row conversion with a count of one, so single pixels and whole rows cannot differ in
// result.
uint32_t DecodePixel(D3DFORMAT format, const uint8_t* src)
{
    uint32_t out = 0;
    DecodeRow(format, src, &out, 1);
    return out;
}

// Writes exactly BytesPerPixel(format) bytes, which is none for unsupported formats; for depth
// formats, too, nothing is written.
void EncodePixel(D3DFORMAT format, uint32_t argb, uint8_t* dst) { EncodeRow(format, &argb, dst, 1); }

} // namespace vxd3d8
