// The software rasteriser of the Direct3D 8 stand-in.
//
// A draw call snapshots the device state into a DrawState once (targets,
// depth, stages with their textures, blending); primitives then go through
// triangle setup (fixed-point edge functions, top-left rule, attribute
// planes), rows of spans, and the pixel pipeline, which runs stage by stage
// over chunks of a span (depth test, interpolation, sampling, texture
// stages, alpha test, blend, write) several pixels a step, with every choice
// made outside the per-pixel loops. Lines and points feed the same pixel
// pipeline.
#pragma once

#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"

namespace vxd3d8 {

enum { RASTER_MAX_LEVELS = 16, RASTER_STAGES = 2, RASTER_CHUNK = 64 };

// One pre-transformed vertex, decoded from its FVF layout.
struct RasterVertex {
    float x, y;   // pixels; pixel centres are at integer coordinates
    float z;      // depth 0..1
    float rhw;    // 1/w, > 0
    float c[4];   // diffuse r, g, b, a in 0..1
    float s[3];   // specular r, g, b in 0..1
    float t[2][2]; // texture coordinate sets 0 and 1 (u, v)
};

struct TextureLevelView {
    const uint32_t* texels; // A8R8G8B8, tightly packed
    int width;
    int height;
};

struct StageState {
    DWORD colorOp, colorArg1, colorArg2;
    DWORD alphaOp, alphaArg1, alphaArg2;
    int coordSet;     // 0 or 1
    bool hasTexture;  // false: the stage samples opaque white
    int levelCount;
    TextureLevelView levels[RASTER_MAX_LEVELS];
    DWORD addressU, addressV;
    uint32_t border;  // A8R8G8B8
    DWORD magFilter, minFilter, mipFilter; // normalised: 1 point, 2 linear; mip 0 none
    bool usesTexture; // a colour or alpha argument reads the texture
};

struct DrawState {
    // Colour target
    uint8_t* target;
    int targetPitch;
    D3DFORMAT targetFormat;
    int targetBpp;
    // Depth (D16); null when depth is off
    uint16_t* depth;
    int depthPitch; // in uint16 elements
    bool zTest;
    bool zWrite;
    DWORD zFunc;
    // Scissor: viewport cut to the targets, [x0, x1) x [y0, y1)
    int clipX0, clipY0, clipX1, clipY1;
    DWORD cullMode;
    DWORD fillMode;
    bool flatShade;
    bool lastPixel;
    // Texture stages: stageCount active ones
    int stageCount;
    StageState stages[RASTER_STAGES];
    float tfactor[4];
    DWORD wrap[2]; // D3DRS_WRAP0 / D3DRS_WRAP1 flags per coordinate set
    // Per-pixel operations
    bool alphaTest;
    DWORD alphaFunc;
    int alphaRef;
    bool blend;
    DWORD srcBlend, dstBlend, blendOp;
    bool specular;
    DWORD colorWriteMask; // D3DCOLORWRITEENABLE bits
    // What the pipeline needs from the vertices
    bool needDiffuse, needSpecular, needCoords[2];
    bool needFactor; // a stage reads D3DTA_TFACTOR or blends by its alpha
};

// The bits of an A8R8G8B8 pixel that a D3DRS_COLORWRITEENABLE mask leaves as they were.
inline uint32_t KeptByWriteMask(DWORD colorWriteMask)
{
    uint32_t keep = 0;
    if (!(colorWriteMask & D3DCOLORWRITEENABLE_RED)) keep |= 0x00FF0000u;
    if (!(colorWriteMask & D3DCOLORWRITEENABLE_GREEN)) keep |= 0x0000FF00u;
    if (!(colorWriteMask & D3DCOLORWRITEENABLE_BLUE)) keep |= 0x000000FFu;
    if (!(colorWriteMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= 0xFF000000u;
    return keep;
}

// Attribute planes of one triangle (or one line pixel): value at (x, y) is
// base + dx * (x - originX) + dy * (y - originY). Attributes other than z are
// stored multiplied by rhw when `perspective` is set.
enum Attribute { ATTR_RHW, ATTR_Z, ATTR_R, ATTR_G, ATTR_B, ATTR_A, ATTR_SR, ATTR_SG, ATTR_SB, ATTR_U0, ATTR_V0,
                 ATTR_U1, ATTR_V1, ATTR_COUNT };

struct AttributePlanes {
    float originX, originY;
    bool perspective;
    bool constantDiffuse; // every vertex has the same diffuse colour: base[ATTR_R..A] hold it
    float base[ATTR_COUNT];
    float dx[ATTR_COUNT];
    float dy[ATTR_COUNT];
};

// Triangle set-up (Direct3D8_TriangleSetup.cpp): vertices snap to 1/16
// pixel for coverage; the attribute planes come from the unsnapped positions.
enum { SUBPIXEL_BITS = 4, SUBPIXEL = 1 << SUBPIXEL_BITS };

// One edge from (ax, ay) by (dx, dy) in 1/16 pixels; a pixel centre is inside
// when the edge function is >= threshold (0 on a top or left edge, else 1).
struct TriangleEdge {
    int64_t ax, ay, dx, dy;
    int64_t threshold;
};

struct TriangleSetup {
    TriangleEdge edges[3];     // clockwise on screen: inside where every edge function is positive
    int rowStart, rowEnd;      // rows whose centres lie within the vertical extent, cut to the scissor
    int colStart, colEnd;      // the same for columns
    AttributePlanes planes;
};

// Usable (finite, inside the coordinate range), not degenerate and not culled.
bool TriangleVisible(const DrawState& state, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2);
// Solid fill set-up of a visible triangle; false when it covers no row or column of the scissor.
bool SetupTriangle(const DrawState& state, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                   const RasterVertex& flat, TriangleSetup& out);
// Scan conversion of set-up rows rowStart .. rowEnd into spans for the pixel pipeline.
void ScanTriangle(const DrawState& state, const TriangleSetup& setup);

// Primitives. With flat shading a triangle takes its colours from `flat`
// (the first vertex of a list triangle, vertex i of strip triangle i, vertex
// i + 1 of fan triangle i); the three-vertex form takes v0.
void RasteriseTriangle(const DrawState& state, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2,
                       const RasterVertex& flat);
void RasteriseTriangle(const DrawState& state, const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2);
void RasteriseLine(const DrawState& state, const RasterVertex& a, const RasterVertex& b, bool drawLast);
void RasterisePoint(const DrawState& state, const RasterVertex& v);

// The pixel pipeline over one span of a row: pixels x0 .. x0 + count - 1 (all inside the scissor).
// Re-entrant: its scratch is on the stack, so several threads may shade at once.
void ShadeSpan(const DrawState& state, const AttributePlanes& planes, int y, int x0, int count);

// A piece of one row for the pixel pipeline: pixels x .. x + count - 1 of row y (inside the scissor).
struct SpanPiece {
    int y, x, count;
};
// Spans of one primitive that lie on different rows (or do not overlap), shaded as ShadeSpan would
// shade each of them; short ones of the common textured state share vectors.
void ShadeSpans(const DrawState& state, const AttributePlanes& planes, const SpanPiece* spans, int count);

// Reference implementations, plain and slow, for tests of the fast paths (the
// pixel pipeline's are in Direct3D8_PixelPipeline.h).
bool ReferenceCoversPixel(const RasterVertex& v0, const RasterVertex& v1, const RasterVertex& v2, int px, int py);

} // namespace vxd3d8
