// TGA level files: header parsing and row conversion into texture levels.
#include "VX3D_Texture_Loader.h"

#include "VX3D_ColourKey.h"
#include "VX3D_Stream.h"
#include "VX3D_Util.h"

#include "Math/Colour.h"
#include "Platform/Win32/Win32.h"

#include <cstdio>
#include <cstring>

// Reads TGA headers and converts pixel rows into the layout of a texture level. The header yields
// the format, size and row order, either from a block of memory or from a stream, which is then
// left at the first pixel byte. VX3D_ConvertTGAImage picks a row converter by source depth and
// destination format, and copies rows whose layout already matches. Alpha in 32-bit files turns
// into the colour key where the destination has no alpha, while 24-bit files get their alpha from
// the colour itself. The functions returning int give 0 on success and 1 on failure.
const VX3D_ColourKeyBytes& VX3D_GetColourKey()
{
    // Built on the first call and shared afterwards. The casts truncate, so a channel of 0.5
    // becomes 127.
    static const VX3D_ColourKeyBytes key = {
        static_cast<uint8_t>(static_cast<int>(COLOUR_BLACK.r * 255.0f)),
        static_cast<uint8_t>(static_cast<int>(COLOUR_BLACK.g * 255.0f)),
        static_cast<uint8_t>(static_cast<int>(COLOUR_BLACK.b * 255.0f)),
    };
    return key;
}

bool FileExists(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return false;
    // The test is a real open for reading, so a file that is there but cannot be opened counts as
    // missing.
    FILE* file = VexorFOpen(name, "r");
    if (file == nullptr)
        return false;
    fclose(file);
    return true;
}

// TGA numbers are little-endian. Joining single bytes works on any host and at odd offsets: 0x40,
// 0x01 gives 320.
static uint16_t ReadU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Returns 0 with info filled, or 1 after reporting an error. A failure can leave info partly
// written, and pixelOffset is set only on success. The pixel data itself is not measured here;
// VX3D_ConvertTGAImage does that.
int VX3D_ParseTGAHeader(const uint8_t* data, size_t size, VX3D_TGAInfo* info)
{
    if (data == nullptr || size < VX3D_TGA_HEADER_SIZE)
    {
        VX3D_Error("TGA header truncated (%u bytes).\n", static_cast<unsigned>(size));
        return 1;
    }
    const unsigned idLength = data[0];
    const unsigned imageType = data[2];
    const unsigned colourMapLength = ReadU16(data + 5);
    const unsigned colourMapBits = data[7];
    const unsigned depth = data[16];
    const unsigned descriptor = data[17];

    // Depth alone decides the format, and the other depths are refused.
    if (depth == 24)
        info->format = VX3D_PIXELFORMAT_R8G8B8;
    else if (depth == 32)
        info->format = VX3D_PIXELFORMAT_A8R8G8B8;
    else
    {
        info->format = VX3D_PIXELFORMAT_INVALID;
        VX3D_Error("Unsupported TGA format.\n");
        return 1;
    }
    info->width = ReadU16(data + 12);
    info->height = ReadU16(data + 14);

    size_t offset = VX3D_TGA_HEADER_SIZE + idLength;
    // This has to come before the colour map test, where size - offset is unsigned and would wrap
    // to a huge value.
    if (offset > size)
    {
        VX3D_Error("TGA ID field truncated.\n");
        return 1;
    }
    // The run-length types of the TGA format start at 9; types up to 8 pass.
    if (imageType > 8)
    {
        VX3D_Error("Compressed TGA images are not currently supported.\n");
        return 1;
    }
    // Descriptor bit 0x20 marks a file whose first row is the top one. When it is clear the bottom
    // row comes first.
    info->bottomUp = (descriptor & 0x20) == 0;

    // Real files have 15- and 16-bit colour maps: an entry takes whole bytes.
    const size_t colourMapBytes = static_cast<size_t>(colourMapLength) * ((colourMapBits + 7) / 8);
    // Comparing with the bytes left avoids adding an unchecked length to the offset. 256 entries
    // of 15 bits take 2 bytes each, 512 in all.
    if (colourMapBytes > size - offset)
    {
        VX3D_Error("TGA colour map truncated.\n");
        return 1;
    }
    offset += colourMapBytes;
    info->pixelOffset = offset;
    return 0;
}

// Consumes the header, the ID field and the colour map. If the header cannot be read no output is
// written; if it is refused only *format is set.
int VX3D_ReadTGAHeader(VX3D_Stream& stream, VX3D_PixelFormat* format, int* width, int* height, bool* bottomUp)
{
    const char* fileName = stream.GetFileName() ? stream.GetFileName() : "";
    uint8_t header[VX3D_TGA_HEADER_SIZE];
    if (!stream.ReadChecked(header, sizeof(header)))
    {
        VX3D_Error("TGA header truncated in '%s'.\n", fileName);
        return 1;
    }
    // The header alone decides depth, size, type and orientation; the ID field and
    // the colour map are then skipped on the stream, which checks their lengths.
    const unsigned idLength = header[0];
    const size_t colourMapBytes = static_cast<size_t>(ReadU16(header + 5)) * ((header[7] + 7u) / 8u);
    uint8_t bare[VX3D_TGA_HEADER_SIZE];
    memcpy(bare, header, sizeof(bare));
    // With both lengths cleared, the parser does not expect bytes that are absent from this
    // header-only block and would otherwise report them as truncated.
    bare[0] = 0;
    bare[5] = 0;
    bare[6] = 0;
    VX3D_TGAInfo info;
    // The block has the full header size, so the parser sets info.format on every path and it can
    // be copied before the result is tested.
    const int result = VX3D_ParseTGAHeader(bare, sizeof(bare), &info);
    *format = info.format;
    if (result != 0)
        return 1;
    *width = info.width;
    *height = info.height;
    *bottomUp = info.bottomUp;

    // The bytes are read and thrown away in pieces of at most 256. An ID of 10 bytes and 256
    // entries of 24 bits make 778 bytes, read as 256, 256, 256 and 10.
    size_t skip = idLength + colourMapBytes;
    uint8_t scratch[256];
    while (skip > 0)
    {
        const unsigned chunk = static_cast<unsigned>(skip < sizeof(scratch) ? skip : sizeof(scratch));
        if (!stream.Read(scratch, chunk))
        {
            VX3D_Error("TGA ID field or colour map truncated in '%s'.\n", fileName);
            return 1;
        }
        skip -= chunk;
    }
    return 0;
}

// --- Row converters. B, G, R[, A] are the source bytes; fields never overlap.

static inline void Store16(uint8_t* d, uint32_t v)
{
    // Writing byte by byte fixes the order as little-endian and puts no alignment demand on the
    // destination row.
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
}

static inline void Store32(uint8_t* d, uint32_t v)
{
    d[0] = static_cast<uint8_t>(v);
    d[1] = static_cast<uint8_t>(v >> 8);
    d[2] = static_cast<uint8_t>(v >> 16);
    d[3] = static_cast<uint8_t>(v >> 24);
}

// Red takes the top three bits, green the next three and blue the last two: 255, 128, 64 packs to
// 0xF1.
static inline uint32_t Pack332(uint32_t R, uint32_t G, uint32_t B)
{
    return (R & 0xE0) | ((G >> 3) & 0x1C) | (B >> 6);
}
// Green keeps six bits, red and blue five: 255, 128, 64 packs to 0xFC08.
static inline uint32_t Pack565(uint32_t R, uint32_t G, uint32_t B)
{
    return ((R & 0xF8) << 8) | ((G & 0xFC) << 3) | (B >> 3);
}
// Bit 15 stays clear, which lets the 1555 rows add their alpha bit on top: 255, 128, 64 packs to
// 0x7E08.
static inline uint32_t Pack555(uint32_t R, uint32_t G, uint32_t B)
{
    return ((R & 0xF8) << 7) | ((G & 0xF8) << 2) | (B >> 3);
}

static void Row24To332(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3)
        d[i] = static_cast<uint8_t>(Pack332(s[2], s[1], s[0]));
}
static void Row24To565(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3, d += 2)
        Store16(d, Pack565(s[2], s[1], s[0]));
}
static void Row24To555(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3, d += 2)
        Store16(d, Pack555(s[2], s[1], s[0]));
}
static void Row24To888X(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3, d += 4)
    {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        // The fourth byte carries no data in this layout and is cleared, so it never holds
        // leftovers.
        d[3] = 0;
    }
}
// Opaque files key on the reduced colour: a texel that packs to 0 stays transparent black.
static void Row24To4444(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3, d += 2)
    {
        // Four bits per channel survive, so any colour with all channels below 16 becomes
        // transparent. Red 16 alone gives 0x100 and is stored as 0xF100.
        const uint32_t c = ((s[2] >> 4) << 8) | ((s[1] >> 4) << 4) | (s[0] >> 4);
        Store16(d, c != 0 ? c + 0xF000 : 0);
    }
}
static void Row24To1555(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3, d += 2)
    {
        // Here the limit is 8: channels of 7 or less all pack to 0 and turn transparent, while red
        // 8 alone is stored as 0x8400.
        const uint32_t c = Pack555(s[2], s[1], s[0]);
        Store16(d, c != 0 ? c + 0x8000 : 0);
    }
}
static void Row24To8888(const uint8_t* s, uint8_t* d, int w)
{
    for (int i = 0; i < w; ++i, s += 3, d += 4)
    {
        // No bits are lost, so only pure black becomes transparent; red 1 alone is stored as
        // 0xFF010000.
        const uint32_t c = (static_cast<uint32_t>(s[2]) << 16) | (s[1] << 8) | s[0];
        Store32(d, c != 0 ? c + 0xFF000000u : 0);
    }
}

// Alpha files: a texel whose alpha is below 128 becomes the key colour in opaque formats.
static void Row32To332(const uint8_t* s, uint8_t* d, int w)
{
    const VX3D_ColourKeyBytes& k = VX3D_GetColourKey();
    // The key goes through the same packer as the texels. A visible texel that reduces to the same
    // value can no longer be told from a keyed one.
    const uint8_t keyed = static_cast<uint8_t>(Pack332(k.r, k.g, k.b));
    for (int i = 0; i < w; ++i, s += 4)
        d[i] = s[3] < 128 ? keyed : static_cast<uint8_t>(Pack332(s[2], s[1], s[0]));
}
static void Row32To565(const uint8_t* s, uint8_t* d, int w)
{
    const VX3D_ColourKeyBytes& k = VX3D_GetColourKey();
    const uint32_t keyed = Pack565(k.r, k.g, k.b);
    for (int i = 0; i < w; ++i, s += 4, d += 2)
        Store16(d, s[3] < 128 ? keyed : Pack565(s[2], s[1], s[0]));
}
static void Row32To555(const uint8_t* s, uint8_t* d, int w)
{
    const VX3D_ColourKeyBytes& k = VX3D_GetColourKey();
    const uint32_t keyed = Pack555(k.r, k.g, k.b);
    for (int i = 0; i < w; ++i, s += 4, d += 2)
        Store16(d, s[3] < 128 ? keyed : Pack555(s[2], s[1], s[0]));
}
static void Row32To888(const uint8_t* s, uint8_t* d, int w)
{
    const VX3D_ColourKeyBytes& k = VX3D_GetColourKey();
    for (int i = 0; i < w; ++i, s += 4, d += 3)
    {
        // Alpha 127 is keyed and 128 is kept. The key is written in the B, G, R order of the other
        // texels.
        const bool keyed = s[3] < 128;
        d[0] = keyed ? k.b : s[0];
        d[1] = keyed ? k.g : s[1];
        d[2] = keyed ? k.r : s[2];
    }
}
static void Row32To888X(const uint8_t* s, uint8_t* d, int w)
{
    const VX3D_ColourKeyBytes& k = VX3D_GetColourKey();
    for (int i = 0; i < w; ++i, s += 4, d += 4)
    {
        const bool keyed = s[3] < 128;
        d[0] = keyed ? k.b : s[0];
        d[1] = keyed ? k.g : s[1];
        d[2] = keyed ? k.r : s[2];
        d[3] = 0;
    }
}
static void Row32To4444(const uint8_t* s, uint8_t* d, int w)
{
    // Alpha is kept as its top four bits and the colour is left alone even at alpha 0, since this
    // format needs no key.
    for (int i = 0; i < w; ++i, s += 4, d += 2)
        Store16(d, ((s[3] >> 4) << 12) | ((s[2] >> 4) << 8) | ((s[1] >> 4) << 4) | (s[0] >> 4));
}
static void Row32To1555(const uint8_t* s, uint8_t* d, int w)
{
    // Bit 7 of the alpha moves to bit 15, so the split falls between 127 and 128, just as in the
    // keyed rows.
    for (int i = 0; i < w; ++i, s += 4, d += 2)
        Store16(d, ((s[3] & 0x80) << 8) | Pack555(s[2], s[1], s[0]));
}

// Indexed by the destination format; null where the rows are copied as they are
// (the file's own layout) or where no format exists (0).
static const VX3D_TGARowConverter kFrom24[9] = {
    nullptr, Row24To332, Row24To565, Row24To555, nullptr, Row24To888X, Row24To4444, Row24To1555, Row24To8888,
};
// The positions must follow the numeric values of the pixel formats, as in kFrom24. The null entry
// moves from 4 to 8 because a 32-bit file already has that last layout.
static const VX3D_TGARowConverter kFrom32[9] = {
    nullptr, Row32To332, Row32To565, Row32To555, Row32To888, Row32To888X, Row32To4444, Row32To1555, nullptr,
};

// Null can mean a plain copy or an unsupported pair, so a caller has to rule out bad formats
// before it copies.
VX3D_TGARowConverter VX3D_GetTGARowConverter(int sourceBytesPerPixel, VX3D_PixelFormat destination)
{
    // Both tables have nine entries, so this bound is what keeps the index inside them.
    if (destination < 0 || destination > 8)
        return nullptr;
    if (sourceBytesPerPixel == 3)
        return kFrom24[destination];
    if (sourceBytesPerPixel == 4)
        return kFrom32[destination];
    return nullptr;
}

// Source rows are taken as tightly packed. destBits must point to the lowest-addressed row and
// have room for height rows of destPitch bytes; padding after each row is left untouched.
int VX3D_ConvertTGAImage(const uint8_t* data, size_t size, VX3D_PixelFormat sourceFormat,
                         VX3D_PixelFormat destFormat, int width, int height, int destPitch, void* destBits,
                         bool bottomUp)
{
    if (sourceFormat != VX3D_PIXELFORMAT_R8G8B8 && sourceFormat != VX3D_PIXELFORMAT_A8R8G8B8)
    {
        VX3D_Error("TGA source format %d cannot be read.\n", static_cast<int>(sourceFormat));
        return 1;
    }
    // An empty image counts as success and writes nothing.
    if (width <= 0 || height <= 0)
        return 0;
    if (destFormat == VX3D_PIXELFORMAT_NONE)
    {
        // No layout to write: each row is reported and left as it was.
        for (int y = 0; y < height; ++y)
            VX3D_ASSERT_AT(false, "VX3D_Texture_Loader.cpp", 58);
        return 1;
    }
    // Past this test a null converter can only mean that the two layouts are the same.
    if (destFormat < 1 || destFormat > 8)
    {
        VX3D_Error("TGA rows cannot be converted to pixel format %d.\n", static_cast<int>(destFormat));
        return 1;
    }
    const int sourceBpp = VX3D_BytesPerPixel(sourceFormat);
    // Widening to size_t before the product keeps large sizes out of int arithmetic.
    const size_t rowBytes = static_cast<size_t>(width) * sourceBpp;
    // The whole image is checked before a row is written, so short data leaves the level
    // unchanged. A 64x64 image of 24 bits needs 12288 bytes.
    if (data == nullptr || rowBytes * static_cast<size_t>(height) > size)
    {
        VX3D_Error("TGA pixel data truncated (%u of %u bytes).\n", static_cast<unsigned>(size),
                   static_cast<unsigned>(rowBytes * static_cast<size_t>(height)));
        return 1;
    }
    const VX3D_TGARowConverter convert = VX3D_GetTGARowConverter(sourceBpp, destFormat);
    uint8_t* row = static_cast<uint8_t*>(destBits);
    ptrdiff_t step = destPitch;
    if (bottomUp)
    {
        // The first file row belongs at the bottom, so writing starts at the last row and walks
        // back: height 4 and pitch 256 give offsets 768, 512, 256, 0.
        row += static_cast<ptrdiff_t>(height - 1) * destPitch;
        step = -step;
    }
    for (int y = 0; y < height; ++y, data += rowBytes, row += step)
    {
        if (convert != nullptr)
            convert(data, row, width);
        else
            memcpy(row, data, rowBytes);
    }
    return 0;
}
