// The pixel pipeline's arithmetic, shared by the fast pipeline (several
// pixels a step, Direct3D8_PixelPipeline.cpp) and its plain reference (one
// pixel at a time, Direct3D8_PixelReference.cpp), which defines the results:
// the two agree bit for bit.
//
// Colours are fixed point in 32-bit lanes, 1.0 = 32768 (15 fraction bits);
// a written channel is round(v * 255 / 32768). Interpolation, perspective
// division, depth and the level of detail are float, with the same
// operations in the same order in both versions (built without contraction
// into fused multiply-adds).
#pragma once

#include <cstdint>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Raster.h"

// Fully unrolls a short loop over a colour's channels, so that the channels stay in registers rather
// than in an array the loop walks through.
#if defined(__clang__)
#define VXD3D8_UNROLL _Pragma("clang loop unroll(full)")
#else
#define VXD3D8_UNROLL _Pragma("GCC unroll 4")
#endif

namespace vxd3d8 {

namespace fx {

constexpr uint32_t ONE = 32768;
constexpr uint32_t HALF = 16384;

inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; } // NaN gives 0
inline uint32_t FromFloat(float v) { return (uint32_t)(Clamp01(v) * 32768.0f + 0.5f); }
inline uint32_t FromByte(uint32_t b) { return (b * 257 + 1) >> 1; }
inline uint32_t ToByte(uint32_t v) { return (v * 255 + HALF) >> 15; }
inline uint32_t Mul(uint32_t a, uint32_t b) { return (a * b + HALF) >> 15; }
// a + (b - a) * f with f in 0..ONE, rounded once.
inline uint32_t Lerp(uint32_t a, uint32_t b, uint32_t f) { return (a * (ONE - f) + b * f + HALF) >> 15; }
inline uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

} // namespace fx

// Levels of detail are in 1/4096 of a level; at or below 0 the texture is magnified.
enum { LOD_BITS = 12, LOD_ONE = 1 << LOD_BITS, LOD_MASK = LOD_ONE - 1 };

// Texture coordinates far outside the texture repeat the same texels; the
// clamps keep the integer conversions defined (and turn NaN into a number).
constexpr float MAX_TEXCOORD = 65536.0f;
constexpr float MAX_TEXEL = 8388608.0f; // 2^23: float texel positions are still whole numbers there

inline float SafeCoord(float c)
{
    if (!(c >= -MAX_TEXCOORD)) return -MAX_TEXCOORD; // NaN too
    return c > MAX_TEXCOORD ? MAX_TEXCOORD : c;
}
inline float SafeTexel(float s) { return s < -MAX_TEXEL ? -MAX_TEXEL : (s > MAX_TEXEL ? MAX_TEXEL : s); }

// LOD_ONE * log2(1 + (m + 0.5) / LOD_ONE) rounded, for the top 12 mantissa bits m.
const int32_t* Log2Table();

// LOD_ONE * log2(x) for x > 0 from the float's exponent and top mantissa bits.
inline int32_t Log2Fixed(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const int32_t e = (int32_t)(bits >> 23) - 127;
    return e * LOD_ONE + Log2Table()[(bits >> (23 - LOD_BITS)) & LOD_MASK];
}

// The level of detail of one pixel from the analytic derivatives of the
// planes: W, U, V are the plane values (1/w, u/w, v/w) at the pixel.
inline int32_t PixelLod(const AttributePlanes& p, int set, float W, float U, float V, float width, float height)
{
    const int au = ATTR_U0 + set * 2, av = au + 1;
    if (!(W > 0.0f)) return 0;
    const float inv2 = 1.0f / (W * W);
    const float dudx = (p.dx[au] * W - U * p.dx[ATTR_RHW]) * inv2 * width;
    const float dvdx = (p.dx[av] * W - V * p.dx[ATTR_RHW]) * inv2 * height;
    const float dudy = (p.dy[au] * W - U * p.dy[ATTR_RHW]) * inv2 * width;
    const float dvdy = (p.dy[av] * W - V * p.dy[ATTR_RHW]) * inv2 * height;
    const float rx = dudx * dudx + dvdx * dvdx, ry = dudy * dudy + dvdy * dvdy;
    const float rho2 = rx < ry ? ry : rx;
    if (!(rho2 > 0.0f)) return 0;
    return Log2Fixed(rho2) >> 1; // log2 of the square root
}

// The plane value of `attr` at pixel `i` of a run starting at (x, y): the
// run's start is evaluated once, then stepped by the x gradient.
inline float RunBase(const AttributePlanes& p, int attr, int x, int y)
{
    return p.base[attr] + p.dx[attr] * ((float)x - p.originX) + p.dy[attr] * ((float)y - p.originY);
}

// The draw's source and destination blend factors; the "both" source factors set the destination too.
inline void BlendFactors(const DrawState& st, DWORD& src, DWORD& dst)
{
    src = st.srcBlend;
    dst = st.dstBlend;
    if (src == D3DBLEND_BOTHSRCALPHA) {
        src = D3DBLEND_SRCALPHA;
        dst = D3DBLEND_INVSRCALPHA;
    } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
        src = D3DBLEND_INVSRCALPHA;
        dst = D3DBLEND_SRCALPHA;
    }
}

// The common textured state, which the fast pipeline shades in one pass: one stage whose colour and
// alpha take the texture, the diffuse colour or their product, drawn without specular, alpha test or
// blend.
inline bool PlainStageArg(DWORD arg)
{
    const DWORD select = arg & D3DTA_SELECTMASK;
    return (arg & ~D3DTA_SELECTMASK) == 0 && (select == D3DTA_DIFFUSE || select == D3DTA_TEXTURE || select == D3DTA_CURRENT);
}
inline bool PlainStageOp(DWORD op) { return op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2 || op == D3DTOP_MODULATE; }
inline bool FusedState(const DrawState& st)
{
    if (st.stageCount != 1 || st.specular || st.alphaTest || st.blend || st.needSpecular || st.needFactor) return false;
    const StageState& s = st.stages[0];
    return s.usesTexture && s.hasTexture && PlainStageOp(s.colorOp) && PlainStageArg(s.colorArg1) &&
           PlainStageArg(s.colorArg2) &&
           (s.alphaOp == D3DTOP_DISABLE ||
            (PlainStageOp(s.alphaOp) && PlainStageArg(s.alphaArg1) && PlainStageArg(s.alphaArg2)));
}

// The reference sampler: one pixel, fixed-point r, g, b, a out.
void ReferenceSampleFixed(const StageState& stage, float u, float v, int32_t lod, uint32_t out[4]);
// The reference pipeline: the same contract as ShadeSpan, one pixel at a time.
void ReferenceShadeSpan(const DrawState& state, const AttributePlanes& planes, int y, int x0, int count);

// The fast sampler and row conversions on their own, for tests against the references.
void FastSampleStage(const StageState& stage, const float* u, const float* v, const int32_t* lod, int n,
                     uint32_t* rgba); // rgba: 4 * n, channel-major (r[n], g[n], b[n], a[n])
void FastDecodeRow(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int count);
void FastEncodeRow(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int count);

} // namespace vxd3d8
