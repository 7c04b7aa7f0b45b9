// The per-pixel pipeline: one span at a time, in chunks of RASTER_CHUNK
// pixels, each step a loop over the chunk with its choice (compare
// function, stage operation, blend factor, target format) made before the
// loop. Order: depth test, interpolation, texture sampling, texture stages,
// specular add, alpha test, blend, colour write, depth write.
//
// Colours are floats in 0..1 inside the pipeline; the written value of a
// channel is trunc(c * 255 + 0.5) of the clamped result, then narrowed to the
// target format.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Formats.h"
#include "Platform/Direct3D8/Direct3D8_Raster.h"

namespace vxd3d8 {

namespace {

// Shades horizontal runs of pixels against a prebuilt DrawState and a set of attribute planes, and
// writes the result into the colour and depth buffers. ShadeSpan cuts a run into chunks, and
// ShadeChunk takes each one through the whole pipeline on its own, re-evaluating the planes from
// their origin. A byte mask with a live count links the steps: the depth and alpha tests clear
// entries, and a chunk with none left stops early. Colours travel as separate channel arrays in a
// ChunkContext on the stack, so the only state that outlasts a chunk is the target memory and a
// constant byte table.
constexpr int N = RASTER_CHUNK;

// Maps a stored byte to its 0..1 value by lookup, so unpacking a target pixel needs no division.
// ToByte inverts it: 128 becomes 128/255 and comes back as 128.
struct ByteToFloat {
    float v[256];
    ByteToFloat()
    {
        for (int i = 0; i < 256; ++i)
            v[i] = (float)i / 255.0f;
    }
};
const ByteToFloat g_byte_to_float;

inline float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; } // NaN gives 0
// Rounds to nearest after clamping, so the result is 0..255 and can be shifted into a packed pixel
// without a mask. For example 0.5 gives 127.5 + 0.5 = 128.
inline uint32_t ToByte(float v) { return (uint32_t)(Clamp01(v) * 255.0f + 0.5f); }

// The four channels of a colour over a chunk.
struct Colours {
    // The first index is the channel (0..3 = r, g, b, a) and the second the pixel, so a loop over
    // one channel runs through contiguous memory.
    alignas(32) float c[4][N];
};

// Working storage for one chunk, not initialised as a whole. ShadeChunk fills only the inputs that
// the state flags ask for, so those flags must cover every argument the stages read.
struct ChunkContext {
    const DrawState* state;
    // Pixels in use, at most N; array entries from n on hold no meaningful value.
    int n;
    Colours diffuse, specular, tfactor;
    Colours texture[RASTER_STAGES];
    Colours stageOut[2]; // results of the stages, used in turn
    // One buffer per argument slot, so that both arguments of an operation can be complemented at
    // once.
    Colours temp[2];     // argument modifiers
    Colours* current;    // the diffuse colour before the first stage
};

void Fill(float* out, float v, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = v;
}

// A stage argument: pointers to its four channels (after modifiers).
struct Arg {
    const float* ch[4];
};

// Picks the source and applies the modifiers without copying where possible: the result points
// straight into ctx unless a complement is needed. Alpha replication comes before the complement,
// so both together give 1 - alpha in every channel. The pointers into ctx.temp hold only until the
// same slot is resolved again, so the two arguments of one operation need different slots.
Arg ResolveArg(ChunkContext& ctx, int stage, DWORD arg, int slot)
{
    const Colours* src;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        src = &ctx.diffuse;
        break;
    case D3DTA_TEXTURE:
        src = &ctx.texture[stage];
        break;
    case D3DTA_TFACTOR:
        src = &ctx.tfactor;
        break;
    case D3DTA_SPECULAR:
        src = &ctx.specular;
        break;
    default: // D3DTA_CURRENT, D3DTA_TEMP
        src = ctx.current;
        break;
    }
    Arg a;
    for (int k = 0; k < 4; ++k)
        a.ch[k] = src->c[(arg & D3DTA_ALPHAREPLICATE) ? 3 : k];
    if (arg & D3DTA_COMPLEMENT) {
        Colours& t = ctx.temp[slot];
        for (int k = 0; k < 4; ++k) {
            for (int i = 0; i < ctx.n; ++i)
                t.c[k][i] = 1.0f - a.ch[k][i];
            a.ch[k] = t.c[k];
        }
    }
    return a;
}

// out[i] = op(a1[i], a2[i]) for one channel; `blendAlpha` feeds the BLEND*ALPHA operations.
void ApplyOp(DWORD op, const float* a1, const float* a2, const float* blendAlpha, float* out, int n)
{
    switch (op) {
    case D3DTOP_SELECTARG1:
        for (int i = 0; i < n; ++i) out[i] = a1[i];
        break;
    case D3DTOP_SELECTARG2:
        for (int i = 0; i < n; ++i) out[i] = a2[i];
        break;
    case D3DTOP_MODULATE:
        for (int i = 0; i < n; ++i) out[i] = a1[i] * a2[i];
        break;
    case D3DTOP_MODULATE2X:
        for (int i = 0; i < n; ++i) out[i] = std::min(1.0f, 2.0f * a1[i] * a2[i]);
        break;
    case D3DTOP_MODULATE4X:
        for (int i = 0; i < n; ++i) out[i] = std::min(1.0f, 4.0f * a1[i] * a2[i]);
        break;
    case D3DTOP_ADD:
        for (int i = 0; i < n; ++i) out[i] = std::min(1.0f, a1[i] + a2[i]);
        break;
    case D3DTOP_ADDSIGNED:
        // The offset makes 0.5 the neutral value of the second argument: 0.75 + 0.5 - 0.5 = 0.75.
        for (int i = 0; i < n; ++i) out[i] = Clamp01(a1[i] + a2[i] - 0.5f);
        break;
    case D3DTOP_ADDSIGNED2X:
        for (int i = 0; i < n; ++i) out[i] = Clamp01(2.0f * (a1[i] + a2[i] - 0.5f));
        break;
    case D3DTOP_SUBTRACT:
        for (int i = 0; i < n; ++i) out[i] = std::max(0.0f, a1[i] - a2[i]);
        break;
    case D3DTOP_ADDSMOOTH:
        // Equals 1 - (1 - a1)(1 - a2), so it approaches 1 gradually: 0.5 and 0.5 give 0.75 where
        // ADD would give 1.
        for (int i = 0; i < n; ++i) out[i] = std::min(1.0f, a1[i] + a2[i] - a1[i] * a2[i]);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        // The alpha weights the first argument: with alpha 0.25, a1 = 1 and a2 = 0 the result is
        // 0.25.
        for (int i = 0; i < n; ++i) out[i] = a1[i] * blendAlpha[i] + a2[i] * (1.0f - blendAlpha[i]);
        break;
    default: // operations this card does not have behave as selecting the first argument
        for (int i = 0; i < n; ++i) out[i] = a1[i];
        break;
    }
}

// The default case serves BLENDCURRENTALPHA and also every operation that does not blend; ApplyOp
// ignores the pointer for the latter.
const float* BlendAlphaFor(ChunkContext& ctx, int stage, DWORD op)
{
    switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA: return ctx.diffuse.c[3];
    case D3DTOP_BLENDTEXTUREALPHA: return ctx.texture[stage].c[3];
    case D3DTOP_BLENDFACTORALPHA: return ctx.tfactor.c[3];
    default: return ctx.current->c[3];
    }
}

// Runs the stages in order, each reading ctx.current and then replacing it. With no stages,
// current stays on the diffuse colour, which then is the result. The texture, factor and specular
// inputs must be filled before the call.
void RunStages(ChunkContext& ctx)
{
    const DrawState& st = *ctx.state;
    const int n = ctx.n;
    ctx.current = &ctx.diffuse;
    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        // Each stage writes a buffer it does not read; the result becomes current.
        Colours& out = ctx.stageOut[s & 1];
        Arg c1 = ResolveArg(ctx, s, stage.colorArg1, 0);
        Arg c2 = ResolveArg(ctx, s, stage.colorArg2, 1);
        bool dot3 = false;
        if (stage.colorOp == D3DTOP_DOTPRODUCT3) {
            // Arguments as signed vectors: 4 * sum((a - 0.5)(b - 0.5)), into every channel.
            dot3 = true;
            // Two arguments of (1, 0.5, 0.5) give 4 * 0.25 = 1; (1, 0.5, 0.5) against (0, 0.5,
            // 0.5) gives -1, which clamps to 0. Alpha receives the same value, which is why the
            // alpha operation is skipped below.
            for (int i = 0; i < n; ++i) {
                float d = 4.0f * ((c1.ch[0][i] - 0.5f) * (c2.ch[0][i] - 0.5f) + (c1.ch[1][i] - 0.5f) * (c2.ch[1][i] - 0.5f) +
                                  (c1.ch[2][i] - 0.5f) * (c2.ch[2][i] - 0.5f));
                d = Clamp01(d);
                out.c[0][i] = out.c[1][i] = out.c[2][i] = out.c[3][i] = d;
            }
        } else {
            const float* blendAlpha = BlendAlphaFor(ctx, s, stage.colorOp);
            for (int k = 0; k < 3; ++k)
                ApplyOp(stage.colorOp, c1.ch[k], c2.ch[k], blendAlpha, out.c[k], n);
        }
        // Alpha (a disabled alpha operation keeps the current alpha)
        if (!dot3) {
            if (stage.alphaOp == D3DTOP_DISABLE) {
                std::memcpy(out.c[3], ctx.current->c[3], sizeof(float) * n);
            } else {
                // Reusing slots 0 and 1 is fine here, because the colour operation has already
                // consumed its arguments. ctx.current still names the previous result, so the
                // alpha arguments do not see this stage's new colour.
                Arg a1 = ResolveArg(ctx, s, stage.alphaArg1, 0);
                Arg a2 = ResolveArg(ctx, s, stage.alphaArg2, 1);
                ApplyOp(stage.alphaOp, a1.ch[3], a2.ch[3], BlendAlphaFor(ctx, s, stage.alphaOp), out.c[3], n);
            }
        }
        ctx.current = &out;
    }
}

template <class Cmp>
int DepthLoop(const uint16_t* z, const uint16_t* buffer, uint8_t* mask, int n, Cmp cmp)
{
    int live = 0;
    for (int i = 0; i < n; ++i) {
        mask[i] = cmp(z[i], buffer[i]) ? 1 : 0;
        live += mask[i];
    }
    return live;
}

// Fills the whole mask whatever the function, since later steps read it for each of the n pixels.
// The stored depths are only read here; writing waits until the alpha test has had its say.
int DepthTest(DWORD func, const uint16_t* z, const uint16_t* buffer, uint8_t* mask, int n)
{
    switch (func) {
    case D3DCMP_NEVER: std::memset(mask, 0, (size_t)n); return 0;
    case D3DCMP_LESS: return DepthLoop(z, buffer, mask, n, [](uint16_t a, uint16_t b) { return a < b; });
    case D3DCMP_EQUAL: return DepthLoop(z, buffer, mask, n, [](uint16_t a, uint16_t b) { return a == b; });
    case D3DCMP_LESSEQUAL: return DepthLoop(z, buffer, mask, n, [](uint16_t a, uint16_t b) { return a <= b; });
    case D3DCMP_GREATER: return DepthLoop(z, buffer, mask, n, [](uint16_t a, uint16_t b) { return a > b; });
    case D3DCMP_NOTEQUAL: return DepthLoop(z, buffer, mask, n, [](uint16_t a, uint16_t b) { return a != b; });
    case D3DCMP_GREATEREQUAL: return DepthLoop(z, buffer, mask, n, [](uint16_t a, uint16_t b) { return a >= b; });
    default: std::memset(mask, 1, (size_t)n); return n; // ALWAYS, and undefined values
    }
}

bool AlphaPasses(DWORD func, int a, int ref)
{
    switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < ref;
    case D3DCMP_EQUAL: return a == ref;
    case D3DCMP_LESSEQUAL: return a <= ref;
    case D3DCMP_GREATER: return a > ref;
    case D3DCMP_NOTEQUAL: return a != ref;
    case D3DCMP_GREATEREQUAL: return a >= ref;
    default: return true;
    }
}

int AlphaTest(DWORD func, int ref, const float* alpha, uint8_t* mask, int n)
{
    // The comparison is decided once per reference value: a table of 256 answers.
    bool table[256];
    for (int a = 0; a < 256; ++a)
        table[a] = AlphaPasses(func, a, ref);
    int live = 0;
    for (int i = 0; i < n; ++i) {
        // Combined with the incoming mask, so a pixel that failed the depth test cannot come back;
        // live is recounted from the combined result.
        mask[i] = mask[i] && table[ToByte(alpha[i])];
        live += mask[i];
    }
    return live;
}

// Blend factor of one channel k (0..3 = r, g, b, a).
void BlendFactor(DWORD factor, int k, const Colours& src, const Colours& dst, float* out, int n)
{
    const float* s = src.c[k];
    const float* sa = src.c[3];
    const float* d = dst.c[k];
    const float* da = dst.c[3];
    switch (factor) {
    case D3DBLEND_ZERO: Fill(out, 0.0f, n); break;
    case D3DBLEND_SRCCOLOR: for (int i = 0; i < n; ++i) out[i] = s[i]; break;
    case D3DBLEND_INVSRCCOLOR: for (int i = 0; i < n; ++i) out[i] = 1.0f - s[i]; break;
    case D3DBLEND_SRCALPHA: for (int i = 0; i < n; ++i) out[i] = sa[i]; break;
    case D3DBLEND_INVSRCALPHA: for (int i = 0; i < n; ++i) out[i] = 1.0f - sa[i]; break;
    case D3DBLEND_DESTALPHA: for (int i = 0; i < n; ++i) out[i] = da[i]; break;
    case D3DBLEND_INVDESTALPHA: for (int i = 0; i < n; ++i) out[i] = 1.0f - da[i]; break;
    case D3DBLEND_DESTCOLOR: for (int i = 0; i < n; ++i) out[i] = d[i]; break;
    case D3DBLEND_INVDESTCOLOR: for (int i = 0; i < n; ++i) out[i] = 1.0f - d[i]; break;
    case D3DBLEND_SRCALPHASAT:
        // Saturation applies to the colour channels only and alpha gets factor 1. With source
        // alpha 0.75 and destination alpha 0.5 a colour channel gets min(0.75, 0.5) = 0.5.
        if (k == 3)
            Fill(out, 1.0f, n);
        else
            for (int i = 0; i < n; ++i) out[i] = std::min(sa[i], 1.0f - da[i]);
        break;
    default: Fill(out, 1.0f, n); break; // ONE
    }
}

// Blends each channel on its own, alpha included. For a source of 1 with alpha 0.25 over a
// destination of 0.5, SRCALPHA and INVSRCALPHA give 0.25 + 0.375 = 0.625.
void Blend(const DrawState& st, const Colours& src, const Colours& dst, Colours& out, int n)
{
    DWORD sf = st.srcBlend, df = st.dstBlend;
    // The "both" factors set the destination factor too.
    if (sf == D3DBLEND_BOTHSRCALPHA) {
        sf = D3DBLEND_SRCALPHA;
        df = D3DBLEND_INVSRCALPHA;
    } else if (sf == D3DBLEND_BOTHINVSRCALPHA) {
        sf = D3DBLEND_INVSRCALPHA;
        df = D3DBLEND_SRCALPHA;
    }
    alignas(32) float fs[N], fd[N];
    for (int k = 0; k < 4; ++k) {
        const float* s = src.c[k];
        const float* d = dst.c[k];
        float* o = out.c[k];
        // MIN and MAX ignore the blend factors, so continue moves to the next channel before any
        // factor is computed.
        switch (st.blendOp) {
        case D3DBLENDOP_MIN:
            for (int i = 0; i < n; ++i) o[i] = std::min(s[i], d[i]);
            continue;
        case D3DBLENDOP_MAX:
            for (int i = 0; i < n; ++i) o[i] = std::max(s[i], d[i]);
            continue;
        default:
            break;
        }
        BlendFactor(sf, k, src, dst, fs, n);
        BlendFactor(df, k, src, dst, fd, n);
        switch (st.blendOp) {
        case D3DBLENDOP_SUBTRACT:
            for (int i = 0; i < n; ++i) o[i] = Clamp01(s[i] * fs[i] - d[i] * fd[i]);
            break;
        case D3DBLENDOP_REVSUBTRACT:
            for (int i = 0; i < n; ++i) o[i] = Clamp01(d[i] * fd[i] - s[i] * fs[i]);
            break;
        default:
            for (int i = 0; i < n; ++i) o[i] = Clamp01(s[i] * fs[i] + d[i] * fd[i]);
            break;
        }
    }
}

// Splits 32-bit pixels with alpha in the top byte, then red, green and blue, into channel arrays;
// Pack is the reverse.
void Unpack(const uint32_t* argb, Colours& out, int n)
{
    const float* t = g_byte_to_float.v;
    for (int i = 0; i < n; ++i) {
        const uint32_t c = argb[i];
        out.c[0][i] = t[(c >> 16) & 0xFF];
        out.c[1][i] = t[(c >> 8) & 0xFF];
        out.c[2][i] = t[c & 0xFF];
        out.c[3][i] = t[c >> 24];
    }
}

void Pack(const Colours& in, uint32_t* argb, int n)
{
    for (int i = 0; i < n; ++i)
        argb[i] = (ToByte(in.c[3][i]) << 24) | (ToByte(in.c[0][i]) << 16) | (ToByte(in.c[1][i]) << 8) |
                  ToByte(in.c[2][i]);
}

// Level of detail at the chunk's middle from the analytic derivatives of u and v.
float ChunkLod(const AttributePlanes& p, int set, float x, float y, int width, int height)
{
    const int au = ATTR_U0 + set * 2, av = au + 1;
    const float W = p.base[ATTR_RHW] + p.dx[ATTR_RHW] * x + p.dy[ATTR_RHW] * y;
    // Written as a negated comparison so that a NaN is caught too, before W is divided by.
    if (!(W > 0.0f)) return 0.0f;
    const float U = p.base[au] + p.dx[au] * x + p.dy[au] * y;
    const float V = p.base[av] + p.dx[av] * x + p.dy[av] * y;
    const float inv2 = 1.0f / (W * W);
    const float dudx = (p.dx[au] * W - U * p.dx[ATTR_RHW]) * inv2 * (float)width;
    const float dvdx = (p.dx[av] * W - V * p.dx[ATTR_RHW]) * inv2 * (float)height;
    const float dudy = (p.dy[au] * W - U * p.dy[ATTR_RHW]) * inv2 * (float)width;
    const float dvdy = (p.dy[av] * W - V * p.dy[ATTR_RHW]) * inv2 * (float)height;
    const float rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    // Coordinates that do not change across the screen would give log2(0), minus infinity; a large
    // negative finite level stands in for it.
    if (!(rho2 > 0.0f)) return -64.0f;
    return 0.5f * std::log2(rho2);
}

// Shades n pixels (1..N) of row y from column x. The caller must already have clipped them to the
// buffers, as there is no bounds check here.
void ShadeChunk(const DrawState& st, const AttributePlanes& p, int y, int x, int n)
{
    // The planes are relative to an origin, the first vertex for triangles, so positions are taken
    // from there too.
    const float fx = (float)x - p.originX, fy = (float)y - p.originY;
    auto eval = [&](int attr, float* out) {
        const float b = p.base[attr] + p.dx[attr] * fx + p.dy[attr] * fy;
        const float d = p.dx[attr];
        for (int i = 0; i < n; ++i)
            out[i] = b + d * (float)i;
    };

    // Depth test first: shading only what can still be seen.
    alignas(32) uint8_t mask[N];
    alignas(32) uint16_t zi[N];
    // depthPitch counts 16-bit elements, while targetPitch below counts bytes. Without a depth
    // buffer zrow is null, which turns off both the test and the write.
    uint16_t* zrow = st.depth ? st.depth + (size_t)y * st.depthPitch + x : nullptr;
    // Depth is quantised for a write without a test as well, because the write at the end takes
    // its values from zi. A depth of 0.5 becomes 32768 and 1 becomes 65535.
    if (zrow && (st.zTest || st.zWrite)) {
        alignas(32) float z[N];
        eval(ATTR_Z, z);
        for (int i = 0; i < n; ++i)
            zi[i] = (uint16_t)(Clamp01(z[i]) * 65535.0f + 0.5f);
    }
    int live = n;
    if (zrow && st.zTest)
        live = DepthTest(st.zFunc, zi, zrow, mask, n);
    else
        std::memset(mask, 1, (size_t)n);
    if (live == 0) return;

    ChunkContext ctx;
    ctx.state = &st;
    ctx.n = n;
    alignas(32) float w[N];
    // In perspective mode the setup multiplies the attributes by rhw, so dividing by the
    // interpolated rhw recovers them. w stays unset otherwise, and evalPerspective checks the same
    // flag before using it.
    if (p.perspective) {
        eval(ATTR_RHW, w);
        for (int i = 0; i < n; ++i)
            w[i] = 1.0f / w[i];
    }
    auto evalPerspective = [&](int attr, float* out) {
        eval(attr, out);
        if (p.perspective)
            for (int i = 0; i < n; ++i)
                out[i] *= w[i];
    };

    for (int k = 0; k < 4; ++k) {
        // A constant colour is stored in the base without the rhw factor, so it must not go
        // through evalPerspective.
        if (p.constantDiffuse)
            Fill(ctx.diffuse.c[k], p.base[ATTR_R + k], n);
        else if (st.needDiffuse)
            evalPerspective(ATTR_R + k, ctx.diffuse.c[k]);
        else
            Fill(ctx.diffuse.c[k], 1.0f, n);
        if (st.needFactor) Fill(ctx.tfactor.c[k], st.tfactor[k], n);
    }
    for (int k = 0; k < 3; ++k) {
        if (st.needSpecular)
            evalPerspective(ATTR_SR + k, ctx.specular.c[k]);
        else
            Fill(ctx.specular.c[k], 0.0f, n);
    }
    // No specular alpha is interpolated; a stage that reads it gets 0.
    Fill(ctx.specular.c[3], 0.0f, n);

    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        if (!stage.usesTexture) continue;
        Colours& t = ctx.texture[s];
        // A stage that reads a texture with none bound sees opaque white, so modulating by it
        // leaves the other argument unchanged.
        if (!stage.hasTexture) {
            for (int k = 0; k < 4; ++k)
                Fill(t.c[k], 1.0f, n);
            continue;
        }
        alignas(32) float u[N], v[N];
        evalPerspective(ATTR_U0 + stage.coordSet * 2, u);
        evalPerspective(ATTR_V0 + stage.coordSet * 2, v);
        // One level serves the whole chunk, taken at its middle: for 8 pixels that is 3.5 to the
        // right of the first.
        const float lod = ChunkLod(p, stage.coordSet, fx + 0.5f * (float)(n - 1), fy, stage.levels[0].width,
                                   stage.levels[0].height);
        SampleStage(stage, u, v, n, lod, t.c[0], t.c[1], t.c[2], t.c[3]);
    }

    RunStages(ctx);

    // May refer to ctx.diffuse when there are no stages. Adding the specular colour in place is
    // fine either way, as the stages have finished reading their inputs. Alpha is left out, so the
    // alpha test sees the value from the stages.
    Colours& result = *ctx.current;
    if (st.specular)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < n; ++i)
                result.c[k][i] = std::min(1.0f, result.c[k][i] + ctx.specular.c[k][i]);

    if (st.alphaTest) {
        live = AlphaTest(st.alphaFunc, st.alphaRef, result.c[3], mask, n);
        if (live == 0) return;
    }

    uint8_t* row = st.target + (size_t)y * st.targetPitch + (size_t)x * st.targetBpp;
    alignas(32) uint32_t out[N];
    // The old pixels are not needed only if nothing is blended, every pixel is live and all four
    // channels are written; then the read from the target is skipped.
    if (!st.blend && live == n && st.colorWriteMask == 0xF) {
        Pack(result, out, n);
        EncodeRow(st.targetFormat, out, row, n);
    } else {
        alignas(32) uint32_t old[N];
        DecodeRow(st.targetFormat, row, old, n);
        if (st.blend) {
            Colours dst;
            Unpack(old, dst, n);
            Colours blended;
            Blend(st, result, dst, blended, n);
            Pack(blended, out, n);
        } else {
            Pack(result, out, n);
        }
        // Collects the bits of the channels that must keep their old value, in the layout of the
        // decoded pixels.
        uint32_t keep = 0;
        if (!(st.colorWriteMask & D3DCOLORWRITEENABLE_RED)) keep |= 0x00FF0000u;
        if (!(st.colorWriteMask & D3DCOLORWRITEENABLE_GREEN)) keep |= 0x0000FF00u;
        if (!(st.colorWriteMask & D3DCOLORWRITEENABLE_BLUE)) keep |= 0x000000FFu;
        if (!(st.colorWriteMask & D3DCOLORWRITEENABLE_ALPHA)) keep |= 0xFF000000u;
        // With only red disabled, a new 0x80112233 over an old 0xFF445566 gives 0x80442233.
        // Rejected pixels take their old value whole, because EncodeRow writes the full chunk.
        for (int i = 0; i < n; ++i)
            out[i] = mask[i] ? ((out[i] & ~keep) | (old[i] & keep)) : old[i];
        EncodeRow(st.targetFormat, out, row, n);
    }

    // Uses the mask after both tests, so a pixel rejected by the alpha test leaves the depth
    // buffer untouched and does not hide what is drawn later.
    if (zrow && st.zWrite)
        for (int i = 0; i < n; ++i)
            if (mask[i]) zrow[i] = zi[i];
}

} // namespace

// Entry point for the rasteriser, which must pass a span already cut to the clip rectangle. A span
// of 2N + 3 pixels runs as chunks of N, N and 3; a count of zero or less draws nothing.
void ShadeSpan(const DrawState& state, const AttributePlanes& planes, int y, int x0, int count)
{
    for (int start = 0; start < count; start += N)
        ShadeChunk(state, planes, y, x0 + start, std::min(N, count - start));
}

} // namespace vxd3d8
