// Texture sampling: level choice from the level of detail, point and
// bilinear filters, linear blending between two levels, and the address
// modes. Levels are read from their A8R8G8B8 copies; the address modes and
// the filter are template arguments, chosen once per chunk.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "Platform/Direct3D8/Direct3D8_Raster.h"

namespace vxd3d8 {

namespace {

// Coordinates far outside the texture repeat the same texels; the clamp
// keeps the integer conversions defined (and turns NaN into a number).
constexpr float MAX_TEXCOORD = 65536.0f;

// Turns texture coordinates into filtered colours for a run of pixels that share one level of
// detail. SampleStage gets one or two levels with weights from ChooseLevels, has PickSampler find
// the matching SampleLevel instance and runs it once per level. The first run overwrites the
// output arrays and the second adds to them, so that order matters and the caller need not clear
// them. Inside, coordinates are clamped, scaled to texels, split into whole and fractional parts
// and mapped into the level by the address mode. ReferenceSample reaches the same result with its
// own plain filter and address code.
inline float SafeCoord(float c)
{
    if (!(c >= -MAX_TEXCOORD)) return -MAX_TEXCOORD; // NaN too
    return c > MAX_TEXCOORD ? MAX_TEXCOORD : c;
}

// A texel-space coordinate in 16.16 fixed point: the shift floors, the low
// bits are the fraction (to 1/65536 of a texel).
inline int64_t Fixed(float texelCoord) { return (int64_t)(texelCoord * 65536.0f); }
// The shift rounds down for negative values too: -0.25 is stored as -16384 and gives -1, where a
// plain integer cast would give 0.
inline int FloorOf(int64_t fixed) { return (int)(fixed >> 16); }
// The fraction counts upwards from the floor, so it is never negative: -0.25 has floor -1 and
// fraction 0.75.
inline float FractionOf(int64_t fixed) { return (float)(fixed & 0xFFFF) * (1.0f / 65536.0f); }

template <DWORD MODE>
inline int Address(int i, int n)
{
    if constexpr (MODE == D3DTADDRESS_MIRROR) {
        // The pattern repeats every 2n texels, forwards and then backwards. With n = 4, index 5
        // gives 8 - 1 - 5 = 2, and index -1 becomes 7 and gives 0.
        const int period = 2 * n;
        int m = i % period;
        if (m < 0) m += period;
        return m < n ? m : period - 1 - m;
    } else if constexpr (MODE == D3DTADDRESS_CLAMP) {
        return i < 0 ? 0 : (i >= n ? n - 1 : i);
    } else if constexpr (MODE == D3DTADDRESS_BORDER) {
        // -1 is the mark for a border texel; the other modes return an index from 0 to n - 1.
        return (i < 0 || i >= n) ? -1 : i;
    } else if constexpr (MODE == D3DTADDRESS_MIRRORONCE) {
        // Reflects once around zero and then clamps: -1 gives 0, -3 gives 2, and anything past the
        // edge gives n - 1.
        const int j = i < 0 ? -i - 1 : i;
        return j >= n ? n - 1 : j;
    } else { // WRAP; power-of-two sizes (the usual case) need no division
        // The mask also handles negative indices: -1 & 3 is 3. For other sizes the remainder can
        // be negative and needs the correction below.
        if ((n & (n - 1)) == 0) return i & (n - 1);
        int m = i % n;
        return m < 0 ? m + n : m;
    }
}

// Splits A8R8G8B8 into r, g, b, a order in 0..1. For example 0x80FF0000 gives 1, 0, 0 and 128 /
// 255, about 0.502.
inline void Channels(uint32_t c, float out[4])
{
    const float s = 1.0f / 255.0f;
    out[0] = (float)((c >> 16) & 0xFF) * s;
    out[1] = (float)((c >> 8) & 0xFF) * s;
    out[2] = (float)(c & 0xFF) * s;
    out[3] = (float)(c >> 24) * s;
}

template <DWORD MU, DWORD MV>
inline uint32_t Fetch(const TextureLevelView& level, int x, int y, uint32_t border)
{
    const int ax = Address<MU>(x, level.width);
    const int ay = Address<MV>(y, level.height);
    // One axis outside the texture is enough to get the border colour. The test must precede the
    // read, as -1 is not a valid index.
    if (ax < 0 || ay < 0) return border;
    return level.texels[(size_t)ay * level.width + ax];
}

// One level, n pixels; stores (or with ADD, adds) weight x the sample into r, g, b, a.
template <DWORD MU, DWORD MV, bool LINEAR, bool ADD>
void SampleLevel(const TextureLevelView& level, uint32_t border, const float* u, const float* v, int n,
                 float weight, float* r, float* g, float* b, float* a)
{
    const float W = (float)level.width, H = (float)level.height;
    for (int i = 0; i < n; ++i) {
        float c[4];
        if constexpr (LINEAR) {
            // Texel centres sit at half-integer positions.
            const int64_t fu = Fixed(SafeCoord(u[i]) * W - 0.5f), fv = Fixed(SafeCoord(v[i]) * H - 0.5f);
            // With a width of 4, u = 0.5 gives 2.0 - 0.5 = 1.5, an even mix of texels 1 and 2. At
            // u = 0 the position is -0.5, so texel -1 takes part and the address mode decides what
            // it reads.
            const float du = FractionOf(fu), dv = FractionOf(fv);
            const int x0 = FloorOf(fu), y0 = FloorOf(fv);
            // Each address is worked out once for the four texels.
            const int ax0 = Address<MU>(x0, level.width), ax1 = Address<MU>(x0 + 1, level.width);
            const int ay0 = Address<MV>(y0, level.height), ay1 = Address<MV>(y0 + 1, level.height);
            // Each of the four texels is tested separately, so at an edge the border colour blends
            // into the picture.
            auto texel = [&](int ax, int ay) {
                return (ax < 0 || ay < 0) ? border : level.texels[(size_t)ay * level.width + ax];
            };
            float c00[4], c10[4], c01[4], c11[4];
            Channels(texel(ax0, ay0), c00);
            Channels(texel(ax1, ay0), c10);
            Channels(texel(ax0, ay1), c01);
            Channels(texel(ax1, ay1), c11);
            for (int k = 0; k < 4; ++k) {
                const float top = c00[k] + (c10[k] - c00[k]) * du;
                const float bottom = c01[k] + (c11[k] - c01[k]) * du;
                c[k] = top + (bottom - top) * dv;
            }
        } else {
            // Point sampling takes no half-texel shift: u = 0.5 on a width of 4 lands in texel 2.
            const int x = FloorOf(Fixed(SafeCoord(u[i]) * W));
            const int y = FloorOf(Fixed(SafeCoord(v[i]) * H));
            Channels(Fetch<MU, MV>(level, x, y, border), c);
        }
        if constexpr (ADD) {
            r[i] += weight * c[0];
            g[i] += weight * c[1];
            b[i] += weight * c[2];
            a[i] += weight * c[3];
        } else {
            r[i] = weight * c[0];
            g[i] = weight * c[1];
            b[i] = weight * c[2];
            a[i] = weight * c[3];
        }
    }
}

typedef void (*LevelSampler)(const TextureLevelView&, uint32_t, const float*, const float*, int, float, float*,
                             float*, float*, float*);

template <DWORD MU, DWORD MV>
LevelSampler PickFilter(bool linear, bool add)
{
    if (linear) return add ? &SampleLevel<MU, MV, true, true> : &SampleLevel<MU, MV, true, false>;
    return add ? &SampleLevel<MU, MV, false, true> : &SampleLevel<MU, MV, false, false>;
}

template <DWORD MU>
LevelSampler PickV(DWORD mv, bool linear, bool add)
{
    switch (mv) {
    case D3DTADDRESS_MIRROR: return PickFilter<MU, D3DTADDRESS_MIRROR>(linear, add);
    case D3DTADDRESS_CLAMP: return PickFilter<MU, D3DTADDRESS_CLAMP>(linear, add);
    case D3DTADDRESS_BORDER: return PickFilter<MU, D3DTADDRESS_BORDER>(linear, add);
    case D3DTADDRESS_MIRRORONCE: return PickFilter<MU, D3DTADDRESS_MIRRORONCE>(linear, add);
    // Any value not listed is treated as wrap, for both axes.
    default: return PickFilter<MU, D3DTADDRESS_WRAP>(linear, add);
    }
}

LevelSampler PickSampler(DWORD mu, DWORD mv, bool linear, bool add)
{
    switch (mu) {
    case D3DTADDRESS_MIRROR: return PickV<D3DTADDRESS_MIRROR>(mv, linear, add);
    case D3DTADDRESS_CLAMP: return PickV<D3DTADDRESS_CLAMP>(mv, linear, add);
    case D3DTADDRESS_BORDER: return PickV<D3DTADDRESS_BORDER>(mv, linear, add);
    case D3DTADDRESS_MIRRORONCE: return PickV<D3DTADDRESS_MIRRORONCE>(mv, linear, add);
    default: return PickV<D3DTADDRESS_WRAP>(mv, linear, add);
    }
}

// Which levels to read and with what weights, for one level of detail.
struct LevelChoice {
    // The second entry is meaningful only when count is 2.
    int level[2];
    float weight[2];
    int count;
    bool linear; // filter of the chosen levels
};

LevelChoice ChooseLevels(const StageState& stage, float lod)
{
    LevelChoice c;
    c.count = 1;
    c.level[0] = c.level[1] = 0;
    c.weight[0] = 1.0f;
    c.weight[1] = 0.0f;
    // Written as a negation so that a NaN level of detail counts as magnified and reads level 0.
    const bool magnified = !(lod > 0.0f);
    c.linear = (magnified ? stage.magFilter : stage.minFilter) == D3DTEXF_LINEAR;
    const int last = stage.levelCount - 1;
    if (magnified || stage.mipFilter == D3DTEXF_NONE || last <= 0) return c;
    if (stage.mipFilter == D3DTEXF_POINT) {
        // Rounds to the nearest level: 1.4 gives 1 and 1.5 gives 2, limited to the last one.
        c.level[0] = std::min(last, (int)std::floor(lod + 0.5f));
        return c;
    }
    // Linear between the two nearest levels.
    const float l = std::min(lod, (float)last);
    // For lod 1.25 this gives level 1 with weight 0.75 and level 2 with weight 0.25. The weights
    // add up to 1, which keeps the brightness unchanged.
    const int l0 = (int)std::floor(l);
    const float f = l - (float)l0;
    c.level[0] = l0;
    // At the last level, or exactly on a level, one read is enough; this also keeps l0 + 1 inside
    // the chain.
    if (l0 >= last || f <= 0.0f) return c;
    c.level[1] = l0 + 1;
    c.weight[0] = 1.0f - f;
    c.weight[1] = f;
    c.count = 2;
    return c;
}

} // namespace

void SampleStage(const StageState& stage, const float* u, const float* v, int n, float lod, float* r, float* g,
                 float* b, float* a)
{
    // Level 0 is chosen even when levelCount is 0 and hasTexture is not tested, so the caller must
    // provide texels in levels[0].
    const LevelChoice choice = ChooseLevels(stage, lod);
    // The first level stores, a second one adds.
    PickSampler(stage.addressU, stage.addressV, choice.linear, false)(stage.levels[choice.level[0]], stage.border, u,
                                                                      v, n, choice.weight[0], r, g, b, a);
    if (choice.count == 2)
        PickSampler(stage.addressU, stage.addressV, choice.linear, true)(stage.levels[choice.level[1]], stage.border,
                                                                         u, v, n, choice.weight[1], r, g, b, a);
}

void ReferenceSample(const StageState& stage, float u, float v, float lod, float out[4])
{
    // One pixel at a time, with the address modes written out plainly.
    auto address = [](DWORD mode, int i, int n) {
        switch (mode) {
        case D3DTADDRESS_MIRROR: {
            // The second remainder brings negative indices into range, since the first can return
            // a negative value.
            int m = ((i % (2 * n)) + 2 * n) % (2 * n);
            return m < n ? m : 2 * n - 1 - m;
        }
        case D3DTADDRESS_CLAMP: return std::clamp(i, 0, n - 1);
        case D3DTADDRESS_BORDER: return (i < 0 || i >= n) ? -1 : i;
        case D3DTADDRESS_MIRRORONCE: return std::min(i < 0 ? -i - 1 : i, n - 1);
        default: return ((i % n) + n) % n;
        }
    };
    // The level choice is shared with SampleStage, so comparing the two tests the filters and
    // address modes but cannot reveal a mistake in ChooseLevels.
    const LevelChoice choice = ChooseLevels(stage, lod);
    for (int k = 0; k < 4; ++k)
        out[k] = 0.0f;
    for (int l = 0; l < choice.count; ++l) {
        const TextureLevelView& level = stage.levels[choice.level[l]];
        auto texel = [&](int x, int y, float c[4]) {
            const int ax = address(stage.addressU, x, level.width), ay = address(stage.addressV, y, level.height);
            Channels(ax < 0 || ay < 0 ? stage.border : level.texels[(size_t)ay * level.width + ax], c);
        };
        float c[4];
        // Positions stay in double instead of 16.16 fixed point, so results can differ from the
        // fast path by small rounding amounts.
        const double su = SafeCoord(u) * level.width, sv = SafeCoord(v) * level.height;
        if (choice.linear) {
            const double fu = su - 0.5, fv = sv - 0.5;
            const int x0 = (int)std::floor(fu), y0 = (int)std::floor(fv);
            const float du = (float)(fu - x0), dv = (float)(fv - y0);
            float c00[4], c10[4], c01[4], c11[4];
            texel(x0, y0, c00);
            texel(x0 + 1, y0, c10);
            texel(x0, y0 + 1, c01);
            texel(x0 + 1, y0 + 1, c11);
            for (int k = 0; k < 4; ++k)
                c[k] = (c00[k] * (1 - du) + c10[k] * du) * (1 - dv) + (c01[k] * (1 - du) + c11[k] * du) * dv;
        } else {
            texel((int)std::floor(su), (int)std::floor(sv), c);
        }
        // The output starts at zero, so each level can be added alike, without a separate storing
        // case.
        for (int k = 0; k < 4; ++k)
            out[k] += choice.weight[l] * c[k];
    }
}

} // namespace vxd3d8
