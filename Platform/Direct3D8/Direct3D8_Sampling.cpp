// Texture sampling, the plain reference: level choice from the level of
// detail, point and bilinear filters, linear blending between two levels,
// and the address modes, one pixel at a time. The fast sampler
// (Direct3D8_Sampling-inl.h) does the same over several pixels a step.
// Levels are read from their A8R8G8B8 copies.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Platform/Direct3D8/Direct3D8_PixelPipeline.h"

namespace vxd3d8 {

namespace {

struct Log2Entries {
    int32_t v[LOD_ONE];
    Log2Entries()
    {
        for (int m = 0; m < LOD_ONE; ++m)
            v[m] = (int32_t)std::lround((double)LOD_ONE * std::log2(1.0 + (m + 0.5) / (double)LOD_ONE));
    }
};
const Log2Entries g_log2;

int Address(DWORD mode, int i, int n)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR: {
        const int m = ((i % (2 * n)) + 2 * n) % (2 * n);
        return m < n ? m : 2 * n - 1 - m;
    }
    case D3DTADDRESS_CLAMP: return std::clamp(i, 0, n - 1);
    case D3DTADDRESS_BORDER: return (i < 0 || i >= n) ? -1 : i;
    case D3DTADDRESS_MIRRORONCE: return std::min(i < 0 ? -i - 1 : i, n - 1);
    default: return ((i % n) + n) % n; // WRAP, and undefined values
    }
}

void Channels(uint32_t c, uint32_t out[4])
{
    out[0] = fx::FromByte((c >> 16) & 0xFF);
    out[1] = fx::FromByte((c >> 8) & 0xFF);
    out[2] = fx::FromByte(c & 0xFF);
    out[3] = fx::FromByte(c >> 24);
}

void SampleLevel(const StageState& stage, const TextureLevelView& level, float u, float v, bool linear, uint32_t c[4])
{
    auto texel = [&](int x, int y, uint32_t out[4]) {
        const int ax = Address(stage.addressU, x, level.width), ay = Address(stage.addressV, y, level.height);
        Channels(ax < 0 || ay < 0 ? stage.border : level.texels[(size_t)ay * level.width + ax], out);
    };
    float s = SafeTexel(SafeCoord(u) * (float)level.width);
    float t = SafeTexel(SafeCoord(v) * (float)level.height);
    if (linear) { // texel centres sit at half-integer positions
        s = s - 0.5f;
        t = t - 0.5f;
    }
    const float fs = std::floor(s), ft = std::floor(t);
    const int x0 = (int)fs, y0 = (int)ft;
    if (!linear) {
        texel(x0, y0, c);
        return;
    }
    const uint32_t fu = (uint32_t)((s - fs) * 32768.0f), fv = (uint32_t)((t - ft) * 32768.0f);
    uint32_t c00[4], c10[4], c01[4], c11[4];
    texel(x0, y0, c00);
    texel(x0 + 1, y0, c10);
    texel(x0, y0 + 1, c01);
    texel(x0 + 1, y0 + 1, c11);
    for (int k = 0; k < 4; ++k)
        c[k] = fx::Lerp(fx::Lerp(c00[k], c10[k], fu), fx::Lerp(c01[k], c11[k], fu), fv);
}

} // namespace

const int32_t* Log2Table() { return g_log2.v; }

void ReferenceSampleFixed(const StageState& stage, float u, float v, int32_t lod, uint32_t out[4])
{
    // Which levels, with what weight of the second (in 1/LOD_ONE), and which filter.
    const bool magnified = lod <= 0;
    const bool linear = (magnified ? stage.magFilter : stage.minFilter) == D3DTEXF_LINEAR;
    const int last = stage.levelCount - 1;
    int l0 = 0, l1 = 0;
    uint32_t f = 0;
    if (!magnified && stage.mipFilter != D3DTEXF_NONE && last > 0) {
        if (stage.mipFilter == D3DTEXF_POINT) {
            l0 = std::min(last, (int)((lod + LOD_ONE / 2) >> LOD_BITS));
        } else {
            const int32_t l = std::min(lod, (int32_t)last * LOD_ONE);
            l0 = (int)(l >> LOD_BITS);
            f = l0 >= last ? 0 : (uint32_t)(l & LOD_MASK);
            l1 = std::min(l0 + 1, last);
        }
    }
    SampleLevel(stage, stage.levels[l0], u, v, linear, out);
    if (f == 0) return;
    uint32_t second[4];
    SampleLevel(stage, stage.levels[l1], u, v, linear, second);
    for (int k = 0; k < 4; ++k)
        out[k] = (out[k] * (LOD_ONE - f) + second[k] * f + LOD_ONE / 2) >> LOD_BITS;
}

} // namespace vxd3d8
