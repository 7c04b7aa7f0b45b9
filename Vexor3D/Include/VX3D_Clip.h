// VX3D_Clip: clipping in the engine's homogeneous clip space.
//
// A clip-space point (x, y, z, w) is inside the view volume when
// 0 <= x <= w, 0 <= y <= w and 0 <= z <= w. The workspace clips its faces
// here before the perspective divide, the 3D sprites clip their quads, the
// camera clips its debug lines and the device clips its 2D rectangles against
// the viewport. Free functions without state.
#pragma once

#include <cstdint>

#include "Math/Math3D.h"

// A clip vertex carrying a colour and texture coordinates (28 bytes, the
// layout of ScreenVertex with w in place of rhw).
struct ClipVertex
{
    float x, y, z, w;
    uint32_t diffuse; // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(ClipVertex) == 28, "ClipVertex must match the 28-byte screen vertex");

// The same with a specular colour (32 bytes, the layout of ScreenVertexSpecular).
struct ClipVertexSpecular
{
    float x, y, z, w;
    uint32_t diffuse;  // 0xAARRGGBB
    uint32_t specular; // 0x00RRGGBB; alpha of clipped vertices is 0
    float u, v;
};
static_assert(sizeof(ClipVertexSpecular) == 32, "ClipVertexSpecular must match the 32-byte screen vertex");

// Plane selectors: bit k set = clip against plane k (same bits as the clip codes).
enum : uint32_t
{
    CLIP_PLANE_X_LOW = 0x01,  // x >= 0
    CLIP_PLANE_X_HIGH = 0x02, // w - x >= 0
    CLIP_PLANE_Y_LOW = 0x04,  // y >= 0
    CLIP_PLANE_Y_HIGH = 0x08, // w - y >= 0
    CLIP_PLANE_Z_LOW = 0x10,  // z >= 0
    CLIP_PLANE_Z_HIGH = 0x20, // w - z >= 0
    CLIP_PLANES_ALL = 0x3F,
};

// Room a caller's clip buffers need: a triangle clipped by all six planes has
// at most nine vertices; sixteen leaves room for a quad and the planes.
constexpr int CLIP_BUFFER_VERTICES = 16;

// Clips the convex polygon of count vertices in a against every selected plane
// in bit order. Each step reads one buffer and writes the other; the two
// references are swapped after each step that leaves vertices, so on return a
// holds the result. Returns its vertex count (0 when nothing remains). Each
// buffer must hold count plus one vertex per selected plane, and never more
// than CLIP_BUFFER_VERTICES are written.
int ClipPolygon(ClipVertex*& a, ClipVertex*& b, uint32_t planes, int count);
int ClipPolygonSpecular(ClipVertexSpecular*& a, ClipVertexSpecular*& b, uint32_t planes, int count);

// Clips the segment of the two points in a; returns 2 when a part remains (a
// then holds its end points), 0 when both points lie outside one plane.
int ClipSegment(Vector4*& a, Vector4*& b, uint32_t planes);

// r := the intersection of r and c; false with r unchanged when they do not
// overlap (rectangles that only touch do not overlap).
bool ClipRect(VX3D_Rect* r, const VX3D_Rect* c);
inline bool ClipRect(VX3D_Rect& r, const VX3D_Rect& c)
{
    return ClipRect(&r, &c);
}
