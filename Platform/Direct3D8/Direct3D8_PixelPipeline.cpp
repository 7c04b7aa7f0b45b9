// The pixel pipeline, the fast version: one span at a time, in chunks of
// RASTER_CHUNK pixels, each step a loop over the chunk several pixels at a
// time (fixed-point colours in 32-bit lanes), with its choice (compare
// function, stage operation, blend factor, target format) made before the
// loop. Built once per processor target; the best one the processor has is
// picked at run time. Order: depth test, interpolation, texture sampling,
// texture stages, specular add, alpha test, blend, colour write, depth
// write. ReferenceShadeSpan (Direct3D8_PixelReference.cpp) defines the
// results.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Platform/Direct3D8/Direct3D8_PixelPipeline.cpp"
#include "hwy/foreach_target.h" // IWYU pragma: keep

#include <algorithm>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Formats-inl.h"
#include "Platform/Direct3D8/Direct3D8_PixelPipeline.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vxd3d8 {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
constexpr int SHORT_SPAN = 32; // and fewer pixels: four lanes a step, texels read one at a time

// Each width's steps in a namespace of its own.
namespace wide {
using DU = hn::ScalableTag<uint32_t>;
using DI = hn::ScalableTag<int32_t>;
using DF = hn::ScalableTag<float>;
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using VF = hn::Vec<DF>;
#include "Platform/Direct3D8/Direct3D8_Sampling-inl.h"
#include "Platform/Direct3D8/Direct3D8_PixelPipeline-inl.h"
} // namespace wide

namespace narrow {
using DU = hn::CappedTag<uint32_t, 4>;
using DI = hn::CappedTag<int32_t, 4>;
using DF = hn::CappedTag<float, 4>;
using VU = hn::Vec<DU>;
using VI = hn::Vec<DI>;
using VF = hn::Vec<DF>;
#include "Platform/Direct3D8/Direct3D8_Sampling-inl.h"
#include "Platform/Direct3D8/Direct3D8_PixelPipeline-inl.h"
} // namespace narrow

void ShadeSpanImpl(const DrawState& state, const AttributePlanes& planes, int y, int x0, int count)
{
    constexpr int N = RASTER_CHUNK;
    const bool narrower = hn::Lanes(narrow::DU()) < hn::Lanes(wide::DU());
    for (int start = 0; start < count; start += N) {
        const int n = std::min(N, count - start);
        if (narrower && n <= SHORT_SPAN)
            narrow::ShadeChunk(state, planes, y, x0 + start, n);
        else
            wide::ShadeChunk(state, planes, y, x0 + start, n);
    }
}

void ShadeSpansImpl(const DrawState& state, const AttributePlanes& planes, const SpanPiece* spans, int count)
{
    if (!FusedState(state) || state.colorWriteMask != 0xF) {
        for (int s = 0; s < count; ++s)
            ShadeSpanImpl(state, planes, spans[s].y, spans[s].x, spans[s].count);
        return;
    }
    // As many whole spans as fill a chunk at a time; a span longer than a chunk on its own.
    int first = 0;
    size_t lanes = 0;
    for (int s = 0; s <= count; ++s) {
        const size_t next = s < count ? (size_t)spans[s].count : 0;
        if (s == count || lanes + next > (size_t)RASTER_CHUNK) {
            if (s > first) wide::ShadeSpansChunk(state, planes, spans + first, s - first, lanes);
            first = s;
            lanes = 0;
        }
        if (s < count && next > (size_t)RASTER_CHUNK) {
            ShadeSpanImpl(state, planes, spans[s].y, spans[s].x, spans[s].count);
            first = s + 1;
            continue;
        }
        lanes += next;
    }
}

void SampleStageImpl(const StageState& stage, const float* u, const float* v, const int32_t* lod, int n,
                     uint32_t* rgba)
{
    using namespace wide;
    const DF df;
    const DI di;
    const DU du;
    const int L = (int)hn::Lanes(df);
    for (int i = 0; i < n; i += L) {
        // Whole vectors from padded copies of the tail.
        alignas(64) float pu[64], pv[64];
        alignas(64) int32_t pl[64];
        alignas(64) uint32_t c[4][64];
        const int m = std::min(L, n - i);
        std::fill(pu, pu + L, 0.0f);
        std::fill(pv, pv + L, 0.0f);
        std::fill(pl, pl + L, 0);
        std::memcpy(pu, u + i, sizeof(float) * (size_t)m);
        std::memcpy(pv, v + i, sizeof(float) * (size_t)m);
        std::memcpy(pl, lod + i, sizeof(int32_t) * (size_t)m);
        const Rgba s = SampleVec(stage, hn::Load(df, pu), hn::Load(df, pv), hn::Load(di, pl));
        for (int k = 0; k < 4; ++k) {
            hn::Store(s.c[k], du, c[k]);
            std::memcpy(rgba + (size_t)k * n + i, c[k], sizeof(uint32_t) * (size_t)m);
        }
    }
}

// Whole vectors straight from row to row; only a tail shorter than a vector goes through a padded copy.
void DecodeRowImpl(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int count)
{
    if (count <= 0) return;
    const size_t L = hn::Lanes(wide::DU()), whole = (size_t)count / L * L, tail = (size_t)count - whole;
    DecodeRowVec(format, src, dst, whole);
    if (tail == 0) return;
    const size_t bpp = (size_t)BytesPerPixel(format);
    alignas(64) uint8_t in[RASTER_CHUNK * 4] = {};
    alignas(64) uint32_t out[RASTER_CHUNK];
    std::memcpy(in, src + whole * bpp, tail * bpp);
    DecodeRowVec(format, in, out, L);
    std::memcpy(dst + whole, out, sizeof(uint32_t) * tail);
}

void EncodeRowImpl(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int count)
{
    if (count <= 0) return;
    const size_t L = hn::Lanes(wide::DU()), whole = (size_t)count / L * L, tail = (size_t)count - whole;
    EncodeRowVec(format, src, dst, whole);
    if (tail == 0) return;
    const size_t bpp = (size_t)BytesPerPixel(format);
    alignas(64) uint32_t in[RASTER_CHUNK] = {};
    alignas(64) uint8_t out[RASTER_CHUNK * 4];
    std::memcpy(in, src + whole, sizeof(uint32_t) * tail);
    EncodeRowVec(format, in, out, L);
    std::memcpy(dst + whole * bpp, out, tail * bpp);
}

} // namespace HWY_NAMESPACE
} // namespace vxd3d8
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace vxd3d8 {

HWY_EXPORT(ShadeSpanImpl);
HWY_EXPORT(ShadeSpansImpl);
HWY_EXPORT(SampleStageImpl);
HWY_EXPORT(DecodeRowImpl);
HWY_EXPORT(EncodeRowImpl);

void ShadeSpan(const DrawState& state, const AttributePlanes& planes, int y, int x0, int count)
{
    HWY_DYNAMIC_DISPATCH(ShadeSpanImpl)(state, planes, y, x0, count);
}

void ShadeSpans(const DrawState& state, const AttributePlanes& planes, const SpanPiece* spans, int count)
{
    HWY_DYNAMIC_DISPATCH(ShadeSpansImpl)(state, planes, spans, count);
}

void FastSampleStage(const StageState& stage, const float* u, const float* v, const int32_t* lod, int n,
                     uint32_t* rgba)
{
    HWY_DYNAMIC_DISPATCH(SampleStageImpl)(stage, u, v, lod, n, rgba);
}

void FastDecodeRow(D3DFORMAT format, const uint8_t* src, uint32_t* dst, int count)
{
    HWY_DYNAMIC_DISPATCH(DecodeRowImpl)(format, src, dst, count);
}

void FastEncodeRow(D3DFORMAT format, const uint32_t* src, uint8_t* dst, int count)
{
    HWY_DYNAMIC_DISPATCH(EncodeRowImpl)(format, src, dst, count);
}

} // namespace vxd3d8
#endif
