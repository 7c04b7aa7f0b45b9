// The texture loader's colour key: the bytes of COLOUR_BLACK scaled by 255 and
// truncated, worked out once. Black texels of opaque files become transparent in
// alpha formats, and transparent texels become this colour in opaque formats.
#pragma once

#include <cstdint>

struct VX3D_ColourKeyBytes
{
    uint8_t r;
    uint8_t g;
    uint8_t b;
};

const VX3D_ColourKeyBytes& VX3D_GetColourKey();
