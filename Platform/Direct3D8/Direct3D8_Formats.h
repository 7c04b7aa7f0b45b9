// Surface formats of the Direct3D 8 stand-in: sizes, what each format may be
// used for, and row conversions to and from A8R8G8B8.
//
// Every surface keeps its pixels in its own format; the rasteriser, the
// sampler copy of texture levels, CopyRects and Present go through these row
// conversions, which pick the format once per row, not per pixel.
#pragma once

#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"

namespace vxd3d8 {

// Bytes per pixel of a colour or depth format; 0 for formats the stand-in cannot store.
int BytesPerPixel(D3DFORMAT format);
// Colour formats that textures, image surfaces and CopyRects accept.
bool IsColourFormat(D3DFORMAT format);
// Colour formats the rasteriser can draw into (back buffers, render targets).
bool IsRenderTargetFormat(D3DFORMAT format);
// Formats a display mode or a windowed back buffer can have.
bool IsDisplayFormat(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);
bool HasAlpha(D3DFORMAT format);

// count pixels of `format` at src to A8R8G8B8 (formats without alpha give 0xFF).
// Channels of fewer than 8 bits widen by repeating their top bits.
void DecodeRow(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int count);
// count A8R8G8B8 pixels to `format`; channels narrow by dropping low bits.
void EncodeRow(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int count);

uint32_t DecodePixel(D3DFORMAT format, const uint8_t* src);
void EncodePixel(D3DFORMAT format, uint32_t argb, uint8_t* dst);

} // namespace vxd3d8
