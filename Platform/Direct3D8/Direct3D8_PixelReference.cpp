// The pixel pipeline, the plain reference: one pixel at a time, every
// choice made where it applies. It defines what the fast pipeline
// (Direct3D8_PixelPipeline.cpp) must produce bit for bit. Order: depth
// test, interpolation, texture sampling, texture stages, specular add,
// alpha test, blend, colour write, depth write.
#include <algorithm>

#include "Platform/Direct3D8/Direct3D8_Formats.h"
#include "Platform/Direct3D8/Direct3D8_PixelPipeline.h"

namespace vxd3d8 {

namespace {

using fx::ONE;

// Channels stay within 0..ONE. Inversions such as ONE - c are unsigned and would wrap for anything
// larger, so each operation that can leave the range clamps its result.
struct Colour {
    uint32_t c[4]; // r, g, b, a
};

// The incoming value is `a`, the stored depth or the alpha reference is `b`, so LESS passes when
// the new pixel is nearer.
bool Compare(DWORD func, uint32_t a, uint32_t b)
{
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < b;
    case D3DCMP_EQUAL: return a == b;
    case D3DCMP_LESSEQUAL: return a <= b;
    case D3DCMP_GREATER: return a > b;
    case D3DCMP_NOTEQUAL: return a != b;
    case D3DCMP_GREATEREQUAL: return a >= b;
    default: return true; // ALWAYS, and undefined values
    }
}

// ShadePixel fills `texture` for the active stages only; a stage reads the entry with its own
// index.
struct PixelInputs {
    Colour diffuse, specular, tfactor;
    Colour texture[RASTER_STAGES];
};

// The modifiers apply in a fixed order, alpha replication first and then the complement: a source
// alpha of 8192 with both flags gives 24576 in all four channels.
Colour Argument(const PixelInputs& in, const Colour& current, int stage, DWORD arg)
{
    Colour src;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: src = in.diffuse; break;
    case D3DTA_TEXTURE: src = in.texture[stage]; break;
    case D3DTA_TFACTOR: src = in.tfactor; break;
    case D3DTA_SPECULAR: src = in.specular; break;
    default: src = current; break; // D3DTA_CURRENT, D3DTA_TEMP
    }
    Colour a;
    for (int k = 0; k < 4; ++k) {
        a.c[k] = src.c[(arg & D3DTA_ALPHAREPLICATE) ? 3 : k];
        if (arg & D3DTA_COMPLEMENT) a.c[k] = ONE - a.c[k];
    }
    return a;
}

uint32_t Operation(DWORD op, uint32_t a1, uint32_t a2, uint32_t blendAlpha)
{
    switch (op) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return fx::Mul(a1, a2);
    // The product is rounded before it is scaled, which fixes the low bits. Two arguments of 24576
    // give 18432, doubled to 36864 and cut to 32768.
    case D3DTOP_MODULATE2X: return fx::Min(ONE, 2 * fx::Mul(a1, a2));
    case D3DTOP_MODULATE4X: return fx::Min(ONE, 4 * fx::Mul(a1, a2));
    case D3DTOP_ADD: return fx::Min(ONE, a1 + a2);
    case D3DTOP_ADDSIGNED: {
        // The sum goes signed before the bias is taken off, so a small sum clamps to 0 rather than
        // wrapping: 10000 - 16384 = -6384 becomes 0.
        const int32_t v = (int32_t)(a1 + a2) - (int32_t)fx::HALF;
        return (uint32_t)std::clamp(v, 0, (int32_t)ONE);
    }
    case D3DTOP_ADDSIGNED2X: {
        const int32_t v = 2 * (int32_t)(a1 + a2) - (int32_t)ONE;
        return (uint32_t)std::clamp(v, 0, (int32_t)ONE);
    }
    case D3DTOP_SUBTRACT: return a1 > a2 ? a1 - a2 : 0;
    // a1 + a2 - a1 * a2 needs no clamp, since the added part is at most ONE - a1: two halves give
    // 16384 + 8192 = 24576.
    case D3DTOP_ADDSMOOTH: return a1 + fx::Mul(ONE - a1, a2);
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    // The arguments are swapped because Lerp moves towards its second one: a blend alpha of ONE
    // yields a1, 0 yields a2.
    case D3DTOP_BLENDCURRENTALPHA: return fx::Lerp(a2, a1, blendAlpha);
    default: return a1; // operations this card does not have behave as selecting the first argument
    }
}

// The alpha comes straight from its source, without the argument modifiers. The default serves
// BLENDCURRENTALPHA and also operations that ignore the value.
uint32_t BlendAlpha(const PixelInputs& in, const Colour& current, int stage, DWORD op)
{
    switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA: return in.diffuse.c[3];
    case D3DTOP_BLENDTEXTUREALPHA: return in.texture[stage].c[3];
    case D3DTOP_BLENDFACTORALPHA: return in.tfactor.c[3];
    default: return current.c[3];
    }
}

// `current` starts as the diffuse colour, so that is what D3DTA_CURRENT means in stage 0 and what
// comes out when no stage is active.
Colour RunStages(const DrawState& st, const PixelInputs& in)
{
    Colour current = in.diffuse;
    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        Colour out;
        const Colour c1 = Argument(in, current, s, stage.colorArg1);
        const Colour c2 = Argument(in, current, s, stage.colorArg2);
        if (stage.colorOp == D3DTOP_DOTPRODUCT3) {
            // Arguments as signed vectors: 4 * sum((a - 0.5)(b - 0.5)), into every channel.
            int32_t sum = 0;
            // Each difference is within -16384..16384, so three products reach at most 3 * 2^28
            // and fit in an int32_t.
            for (int k = 0; k < 3; ++k)
                sum += ((int32_t)c1.c[k] - (int32_t)fx::HALF) * ((int32_t)c2.c[k] - (int32_t)fx::HALF);
            // The products carry 30 fraction bits; shifting by 13 instead of 15 returns to 15 bits
            // and includes the factor 4, with 4096 rounding to nearest. One channel at ONE in both
            // arguments and the others at HALF gives 2^28 >> 13 = 32768.
            const uint32_t d = (uint32_t)std::clamp((sum + 4096) >> 13, 0, (int32_t)ONE);
            // The dot product sets alpha as well, so the stage's alpha operation is not consulted
            // here.
            out.c[0] = out.c[1] = out.c[2] = out.c[3] = d;
        } else {
            const uint32_t blendAlpha = BlendAlpha(in, current, s, stage.colorOp);
            for (int k = 0; k < 3; ++k)
                out.c[k] = Operation(stage.colorOp, c1.c[k], c2.c[k], blendAlpha);
            if (stage.alphaOp == D3DTOP_DISABLE) { // a disabled alpha operation keeps the current alpha
                out.c[3] = current.c[3];
            } else {
                const Colour a1 = Argument(in, current, s, stage.alphaArg1);
                const Colour a2 = Argument(in, current, s, stage.alphaArg2);
                out.c[3] = Operation(stage.alphaOp, a1.c[3], a2.c[3], BlendAlpha(in, current, s, stage.alphaOp));
            }
        }
        // Replaced only once the stage is complete: the alpha arguments above must still see the
        // previous stage's result, not this stage's new colour.
        current = out;
    }
    return current;
}

// The "both" factors never arrive here, as BlendFactors has already turned them into a source and
// destination pair. ONE and unknown values share the default.
uint32_t BlendFactor(DWORD factor, int k, const Colour& src, const Colour& dst)
{
    const uint32_t sa = src.c[3], da = dst.c[3];
    switch (factor) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_SRCCOLOR: return src.c[k];
    case D3DBLEND_INVSRCCOLOR: return ONE - src.c[k];
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return ONE - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return ONE - da;
    case D3DBLEND_DESTCOLOR: return dst.c[k];
    case D3DBLEND_INVDESTCOLOR: return ONE - dst.c[k];
    case D3DBLEND_SRCALPHASAT: return k == 3 ? ONE : fx::Min(sa, ONE - da);
    default: return ONE;
    }
}

// MIN and MAX compare the unscaled colours and ignore the factors. For the others, each product is
// rounded on its own before they are combined, so a single Lerp would not give the same bits.
Colour Blend(const DrawState& st, const Colour& src, const Colour& dst)
{
    DWORD sf, df;
    BlendFactors(st, sf, df);
    Colour out;
    for (int k = 0; k < 4; ++k) {
        const uint32_t s = src.c[k], d = dst.c[k];
        if (st.blendOp == D3DBLENDOP_MIN) {
            out.c[k] = std::min(s, d);
            continue;
        }
        if (st.blendOp == D3DBLENDOP_MAX) {
            out.c[k] = std::max(s, d);
            continue;
        }
        const uint32_t ts = fx::Mul(s, BlendFactor(sf, k, src, dst)), td = fx::Mul(d, BlendFactor(df, k, src, dst));
        switch (st.blendOp) {
        case D3DBLENDOP_SUBTRACT: out.c[k] = ts > td ? ts - td : 0; break;
        case D3DBLENDOP_REVSUBTRACT: out.c[k] = td > ts ? td - ts : 0; break;
        default: out.c[k] = fx::Min(ONE, ts + td); break;
        }
    }
    return out;
}

uint32_t Pack(const Colour& c)
{
    return (fx::ToByte(c.c[3]) << 24) | (fx::ToByte(c.c[0]) << 16) | (fx::ToByte(c.c[1]) << 8) | fx::ToByte(c.c[2]);
}

// Inverse of Pack: every byte survives the round trip. 255 becomes exactly 32768, and 128 becomes
// 16448, which ToByte turns back into 128.
Colour Unpack(uint32_t argb)
{
    return Colour{{fx::FromByte((argb >> 16) & 0xFF), fx::FromByte((argb >> 8) & 0xFF), fx::FromByte(argb & 0xFF),
                   fx::FromByte(argb >> 24)}};
}

// One pixel: x is its column, i its place in the run that starts at runX.
void ShadePixel(const DrawState& st, const AttributePlanes& p, int y, int runX, int i)
{
    const int x = runX + i;
    // Float rounding depends on this grouping: evaluating the plane directly at x could differ in
    // the last bit from the run's start plus i steps.
    auto plane = [&](int attr) { return RunBase(p, attr, runX, y) + p.dx[attr] * (float)i; };

    uint16_t* zp = st.depth ? st.depth + (size_t)y * st.depthPitch + x : nullptr;
    uint16_t z = 0;
    // Depth is not divided by w, because z is stored without the rhw factor. 0.5 becomes 32768.
    if (zp && (st.zTest || st.zWrite)) z = (uint16_t)(fx::Clamp01(plane(ATTR_Z)) * 65535.0f + 0.5f);
    if (zp && st.zTest && !Compare(st.zFunc, z, *zp)) return;

    const float W = plane(ATTR_RHW);
    const float w = p.perspective ? 1.0f / W : 1.0f;
    auto attribute = [&](int attr) { return p.perspective ? plane(attr) * w : plane(attr); };

    PixelInputs in;
    for (int k = 0; k < 4; ++k) {
        // `base` holds the constant colour itself, so it is read without gradients or the
        // perspective division, even in a perspective triangle.
        if (p.constantDiffuse)
            in.diffuse.c[k] = fx::FromFloat(p.base[ATTR_R + k]);
        else if (st.needDiffuse)
            in.diffuse.c[k] = fx::FromFloat(attribute(ATTR_R + k));
        else
            in.diffuse.c[k] = ONE;
        in.tfactor.c[k] = st.needFactor ? fx::FromFloat(st.tfactor[k]) : 0;
    }
    for (int k = 0; k < 3; ++k)
        in.specular.c[k] = st.needSpecular ? fx::FromFloat(attribute(ATTR_SR + k)) : 0;
    in.specular.c[3] = 0;

    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        Colour& t = in.texture[s];
        t = Colour{{ONE, ONE, ONE, ONE}}; // no texture: opaque white
        if (!stage.usesTexture || !stage.hasTexture) continue;
        const int au = ATTR_U0 + stage.coordSet * 2, av = au + 1;
        // The level of detail takes the undivided plane values together with W, while the sampler
        // below takes the divided coordinates. Level 0 scales the derivatives to texels.
        const int32_t lod = PixelLod(p, stage.coordSet, W, plane(au), plane(av), (float)stage.levels[0].width,
                                     (float)stage.levels[0].height);
        ReferenceSampleFixed(stage, attribute(au), attribute(av), lod, t.c);
    }

    Colour result = RunStages(st, in);
    if (st.specular)
        for (int k = 0; k < 3; ++k)
            result.c[k] = fx::Min(ONE, result.c[k] + in.specular.c[k]);

    // The comparison is made on the alpha rounded to a byte, the scale of alphaRef. Returning here
    // leaves the depth as well as the colour untouched.
    if (st.alphaTest && !Compare(st.alphaFunc, fx::ToByte(result.c[3]), (uint32_t)st.alphaRef)) return;

    uint8_t* target = st.target + (size_t)y * st.targetPitch + (size_t)x * st.targetBpp;
    // Read even without blending, since the write mask may need the old channels.
    const uint32_t old = DecodePixel(st.targetFormat, target);
    uint32_t out = Pack(st.blend ? Blend(st, result, Unpack(old)) : result);
    const uint32_t keep = KeptByWriteMask(st.colorWriteMask);
    out = (out & ~keep) | (old & keep);
    EncodePixel(st.targetFormat, out, target);

    // Written last, so that a pixel rejected by the depth or alpha test never changes the depth
    // buffer.
    if (zp && st.zWrite) *zp = z;
}

} // namespace

void ReferenceShadeSpan(const DrawState& state, const AttributePlanes& planes, int y, int x0, int count)
{
    // Runs of RASTER_CHUNK pixels: each run's start is evaluated from the planes.
    for (int x = 0; x < count; ++x) {
        // Runs count from x0, not from column 0, matching the chunks of ShadeSpanImpl. Pixel 130
        // of a span belongs to the run at 128 with i = 2.
        const int run = x - x % RASTER_CHUNK;
        ShadePixel(state, planes, y, x0 + run, x - run);
    }
}

} // namespace vxd3d8
