// Homogeneous clipping of processed vertices against the view volume
// (-w <= x, y <= w, 0 <= z <= w, and w above a small bound), then the
// viewport mapping that turns a clip-space vertex into a RasterVertex.
#pragma once

#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8_Raster.h"

namespace vxd3d8 {

// A vertex after transform (or the vertex shader), in clip space.
struct ClipVertex {
    float p[4];    // x, y, z, w
    float c[4];    // diffuse r, g, b, a in 0..1
    float s[3];    // specular r, g, b in 0..1
    float t[2][2]; // texture coordinate sets 0 and 1
};

enum ClipPlaneBits : unsigned {
    CLIP_LEFT = 1, CLIP_RIGHT = 2, CLIP_BOTTOM = 4, CLIP_TOP = 8, CLIP_NEAR = 16, CLIP_FAR = 32, CLIP_W = 64,
    CLIP_VIEW_VOLUME = 127,
    // With clipping off only what the rasteriser cannot take is cut: w at or below zero and a guard band.
    CLIP_GUARD = 128, CLIP_UNSAFE = CLIP_W | CLIP_GUARD
};

// Room for a triangle cut by every plane.
enum { CLIP_MAX_VERTICES = 16 };

// Planes of `planes` that the vertex lies outside of; a vertex with a non-finite position is outside all.
unsigned ClipCode(const ClipVertex& v, unsigned planes);

// Sutherland-Hodgman over the planes in `planes`: n input vertices (n <= 3 for triangles, 2 for lines),
// the result written to `out` (room for CLIP_MAX_VERTICES); returns its vertex count.
int ClipPolygonToVolume(const ClipVertex* in, int n, unsigned planes, ClipVertex* out);
// A segment: false when nothing remains; else a and b are replaced by the part inside.
bool ClipSegmentToVolume(ClipVertex& a, ClipVertex& b, unsigned planes);

// Viewport mapping: pixel centres at integer coordinates, depth MinZ..MaxZ.
void ProjectToViewport(const ClipVertex& v, const D3DVIEWPORT8& viewport, RasterVertex& out);

} // namespace vxd3d8
