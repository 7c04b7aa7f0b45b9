// TGA level files: header parsing, the row converters that turn the file's BGR(A)
// rows into a texture level of any pixel format (with colour keying), and the
// file-existence test used by the texture and the engine's mip-file search.
//
// The parsing core works on a byte range so that every length can be checked
// against what is actually there; the stream forms sit on top of it.
#pragma once

#include "VX3D_PixelFormat.h"

#include <cstddef>
#include <cstdint>

class VX3D_Stream;

// True when the file opens for reading (the name goes through the platform's
// Windows-path mapping).
bool FileExists(const char* name);

// What a TGA header says about the pixels that follow it.
struct VX3D_TGAInfo
{
    VX3D_PixelFormat format = VX3D_PIXELFORMAT_INVALID; // R8G8B8 (24 bits) or A8R8G8B8 (32 bits)
    int width = 0;
    int height = 0;
    bool bottomUp = true;   // image descriptor bit 5 clear: the first stored row is the bottom one
    size_t pixelOffset = 0; // bytes from the start of the file to the first pixel row
};

enum : int
{
    VX3D_TGA_HEADER_SIZE = 18,
};

// Parses the header at data[0..size). Returns 0 and fills info, or 1 after an error
// report ("Unsupported TGA format.\n", "Compressed TGA images are not currently
// supported.\n", or a truncated header / ID field / colour map). Colour-map entries
// take (bits + 7) / 8 bytes each. Fields decided before a failure keep their values.
int VX3D_ParseTGAHeader(const uint8_t* data, size_t size, VX3D_TGAInfo* info);

// Stream form: reads the header from the stream's position and leaves the stream at
// the first pixel row. 0 on success, 1 on failure (reported).
int VX3D_ReadTGAHeader(VX3D_Stream& stream, VX3D_PixelFormat* format, int* width, int* height,
                       bool* bottomUp);

// One row converter: width source pixels (3 or 4 bytes each, B G R [A]) into width
// packed destination pixels, little-endian.
typedef void (*VX3D_TGARowConverter)(const uint8_t* source, uint8_t* destination, int width);

// The converter for a source of 3 or 4 bytes per pixel and a destination format
// 0..8, or null when no conversion exists (same layout as the file: the rows are
// copied instead; destination 0 or out of range: nothing is written).
VX3D_TGARowConverter VX3D_GetTGARowConverter(int sourceBytesPerPixel, VX3D_PixelFormat destination);

// Reads width x height pixels of a level from data[0..size) (file order, 3 or 4 bytes
// per pixel) into destBits, rows destPitch bytes apart, flipping bottom-up files so
// the level ends up top-down. Returns 0, or 1 after a report when the data is short,
// the source format is not 24/32-bit or the destination format is outside 1..8;
// nothing is written past the rows given.
int VX3D_ConvertTGAImage(const uint8_t* data, size_t size, VX3D_PixelFormat sourceFormat,
                         VX3D_PixelFormat destFormat, int width, int height, int destPitch, void* destBits,
                         bool bottomUp);
