// The fast pixel pipeline's steps over one chunk of a span, at one vector
// width. The body of a namespace: the includer defines hn, DU, DI, DF, VU, VI,
// VF and includes the sampler's steps first; it includes this once for each
// vector width (full vectors for long spans, four lanes for short ones, where
// wide gathers and divisions would mostly work on lanes past the span).

constexpr int N = RASTER_CHUNK;
using fx::ONE;

// The four channels of a colour over a chunk, fixed point.
struct Channels {
    alignas(64) uint32_t c[4][N];
};

struct Chunk {
    const DrawState* st;
    const AttributePlanes* p;
    int x, y;  // first pixel
    int n;     // pixels
    size_t nv; // pixels rounded up to whole vectors
    alignas(64) float w[N];   // 1 / (1/w) when perspective
    alignas(64) float rhw[N]; // the 1/w plane
    alignas(64) uint32_t mask[N];
    Channels diffuse, specular, tfactor;
    Channels texture[RASTER_STAGES];
    Channels stageOut[2]; // results of the stages, used in turn
    Channels temp[2];     // argument modifiers
    Channels* current;
};

// Row pieces to and from the chunk's buffers: spans are mostly a few pixels, where a call to the
// library's copy costs more than the copy.
template <class T>
HWY_INLINE void CopySmall(T* HWY_RESTRICT to, const T* HWY_RESTRICT from, size_t count)
{
    if (count * sizeof(T) > 64) {
        std::memcpy(to, from, count * sizeof(T));
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        to[i] = from[i];
        asm volatile(""); // stays a loop of plain moves, not a call
    }
}

// n pixels of bpp bytes, a pixel a move where the size allows.
HWY_INLINE void CopyPixels(uint8_t* HWY_RESTRICT to, const uint8_t* HWY_RESTRICT from, size_t n, int bpp)
{
    if (bpp == 4) {
        for (size_t i = 0; i < n; ++i) {
            uint32_t v;
            std::memcpy(&v, from + 4 * i, 4);
            std::memcpy(to + 4 * i, &v, 4);
            asm volatile("");
        }
    } else if (bpp == 2) {
        for (size_t i = 0; i < n; ++i) {
            uint16_t v;
            std::memcpy(&v, from + 2 * i, 2);
            std::memcpy(to + 2 * i, &v, 2);
            asm volatile("");
        }
    } else {
        CopySmall(to, from, n * (size_t)bpp);
    }
}

// Pixel i's offset from the chunk's first pixel, as a float, for the steps along a plane (a load is
// cheaper than building the lanes for every step).
// A constant table, built by the compiler: no start-up code runs for it on a processor without this
// target's instructions.
struct PixelOffsets {
    alignas(64) float at[N];
    constexpr PixelOffsets() : at()
    {
        for (int i = 0; i < N; ++i)
            at[i] = (float)i;
    }
};
constexpr PixelOffsets g_offsets;

HWY_INLINE VF Offsets(size_t i) { return hn::Load(DF(), g_offsets.at + i); }

template <class F>
HWY_INLINE void Steps(const Chunk& ch, F f)
{
    const size_t L = hn::Lanes(DU());
    for (size_t i = 0; i < ch.nv; i += L)
        f(i);
}

void Fill(const Chunk& ch, uint32_t* out, uint32_t v)
{
    const VU vv = hn::Set(DU(), v);
    Steps(ch, [&](size_t i) { hn::Store(vv, DU(), out + i); });
}

// The plane of `attr` over the chunk.
void Plane(const Chunk& ch, int attr, float* out)
{
    const DF df;
    const VF b = hn::Set(df, RunBase(*ch.p, attr, ch.x, ch.y)), d = hn::Set(df, ch.p->dx[attr]);
    Steps(ch, [&](size_t i) { hn::Store(hn::Add(b, hn::Mul(d, Offsets(i))), df, out + i); });
}


HWY_INLINE VF Clamp01(VF v)
{
    const DF df;
    const VF one = hn::Set(df, 1.0f);
    return hn::IfThenElseZero(hn::Gt(v, hn::Zero(df)), hn::IfThenElse(hn::Lt(v, one), v, one));
}

HWY_INLINE VU FixedFromFloat(VF v)
{
    const DF df;
    const VF scaled = hn::Add(hn::Mul(Clamp01(v), hn::Set(df, 32768.0f)), hn::Set(df, 0.5f));
    return hn::BitCast(DU(), hn::ConvertTo(DI(), scaled));
}

HWY_INLINE VU FixedMul(VU a, VU b) { return hn::ShiftRight<15>(hn::Add(hn::Mul(a, b), hn::Set(DU(), fx::HALF))); }
// (v * 255 + HALF) >> 15, without a multiply.
HWY_INLINE VU FixedToByte(VU v) { return hn::ShiftRight<15>(hn::Add(hn::Sub(hn::ShiftLeft<8>(v), v), hn::Set(DU(), fx::HALF))); }
HWY_INLINE VI AsSigned(VU v) { return hn::BitCast(DI(), v); }
HWY_INLINE VU AsUnsigned(VI v) { return hn::BitCast(DU(), v); }
HWY_INLINE VU ClampFixed(VI v) { return AsUnsigned(hn::Min(hn::Max(v, hn::Zero(DI())), hn::Set(DI(), (int32_t)ONE))); }

// Channels of consecutive attributes in fixed point: Attribute, then the conversion, in one pass.
void AttributeChannels(const Chunk& ch, int attr, int count, Channels& out)
{
    const DF df;
    for (int k = 0; k < count; ++k) {
        const VF b = hn::Set(df, RunBase(*ch.p, attr + k, ch.x, ch.y)), d = hn::Set(df, ch.p->dx[attr + k]);
        uint32_t* o = out.c[k];
        if (ch.p->perspective)
            Steps(ch, [&](size_t i) {
                const VF v = hn::Mul(hn::Add(b, hn::Mul(d, Offsets(i))), hn::Load(df, ch.w + i));
                hn::Store(FixedFromFloat(v), DU(), o + i);
            });
        else
            Steps(ch, [&](size_t i) { hn::Store(FixedFromFloat(hn::Add(b, hn::Mul(d, Offsets(i)))), DU(), o + i); });
    }
}

// Compare lanes a and b (small non-negative values) by a compare function.
HWY_INLINE hn::Mask<DI> CompareVec(DWORD func, VI a, VI b)
{
    switch (func) {
    case D3DCMP_NEVER: return hn::FirstN(DI(), 0);
    case D3DCMP_LESS: return hn::Lt(a, b);
    case D3DCMP_EQUAL: return hn::Eq(a, b);
    case D3DCMP_LESSEQUAL: return hn::Not(hn::Gt(a, b));
    case D3DCMP_GREATER: return hn::Gt(a, b);
    case D3DCMP_NOTEQUAL: return hn::Ne(a, b);
    case D3DCMP_GREATEREQUAL: return hn::Not(hn::Lt(a, b));
    default: return hn::FirstN(DI(), hn::Lanes(DI())); // ALWAYS, and undefined values
    }
}

// Keeps the mask lanes that pass; returns how many are left.
template <class F>
size_t Narrow(Chunk& ch, F passes)
{
    size_t live = 0;
    Steps(ch, [&](size_t i) {
        const auto keep = hn::And(hn::Ne(AsSigned(hn::Load(DU(), ch.mask + i)), hn::Zero(DI())), passes(i));
        hn::Store(AsUnsigned(hn::VecFromMask(DI(), keep)), DU(), ch.mask + i);
        live += hn::CountTrue(DI(), keep);
    });
    return live;
}

// Pointers to an argument's four channels, after its modifiers.
struct Arg {
    const uint32_t* c[4];
};

Arg ResolveArg(Chunk& ch, int stage, DWORD arg, int slot)
{
    const Channels* src;
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: src = &ch.diffuse; break;
    case D3DTA_TEXTURE: src = &ch.texture[stage]; break;
    case D3DTA_TFACTOR: src = &ch.tfactor; break;
    case D3DTA_SPECULAR: src = &ch.specular; break;
    default: src = ch.current; break; // D3DTA_CURRENT, D3DTA_TEMP
    }
    Arg a;
    for (int k = 0; k < 4; ++k)
        a.c[k] = src->c[(arg & D3DTA_ALPHAREPLICATE) ? 3 : k];
    if (arg & D3DTA_COMPLEMENT) {
        Channels& t = ch.temp[slot];
        const VU one = hn::Set(DU(), ONE);
        for (int k = 0; k < 4; ++k) {
            const uint32_t* in = a.c[k];
            Steps(ch, [&](size_t i) { hn::Store(hn::Sub(one, hn::Load(DU(), in + i)), DU(), t.c[k] + i); });
            a.c[k] = t.c[k];
        }
    }
    return a;
}

// out = op(a1, a2) over one channel; `blendAlpha` feeds the BLEND*ALPHA operations.
void ApplyOp(const Chunk& ch, DWORD op, const uint32_t* a1, const uint32_t* a2, const uint32_t* blendAlpha,
             uint32_t* out)
{
    const DU d;
    const VU one = hn::Set(d, ONE);
    auto loop = [&](auto f) {
        Steps(ch, [&](size_t i) { hn::Store(f(hn::Load(d, a1 + i), hn::Load(d, a2 + i), i), d, out + i); });
    };
    switch (op) {
    case D3DTOP_SELECTARG2: loop([&](VU, VU b, size_t) { return b; }); break;
    case D3DTOP_MODULATE: loop([&](VU a, VU b, size_t) { return FixedMul(a, b); }); break;
    case D3DTOP_MODULATE2X: loop([&](VU a, VU b, size_t) { return hn::Min(one, hn::ShiftLeft<1>(FixedMul(a, b))); }); break;
    case D3DTOP_MODULATE4X: loop([&](VU a, VU b, size_t) { return hn::Min(one, hn::ShiftLeft<2>(FixedMul(a, b))); }); break;
    case D3DTOP_ADD: loop([&](VU a, VU b, size_t) { return hn::Min(one, hn::Add(a, b)); }); break;
    case D3DTOP_ADDSIGNED:
        loop([&](VU a, VU b, size_t) { return ClampFixed(hn::Sub(AsSigned(hn::Add(a, b)), hn::Set(DI(), (int32_t)fx::HALF))); });
        break;
    case D3DTOP_ADDSIGNED2X:
        loop([&](VU a, VU b, size_t) {
            return ClampFixed(hn::Sub(hn::ShiftLeft<1>(AsSigned(hn::Add(a, b))), hn::Set(DI(), (int32_t)ONE)));
        });
        break;
    case D3DTOP_SUBTRACT: loop([&](VU a, VU b, size_t) { return ClampFixed(hn::Sub(AsSigned(a), AsSigned(b))); }); break;
    case D3DTOP_ADDSMOOTH: loop([&](VU a, VU b, size_t) { return hn::Add(a, FixedMul(hn::Sub(one, a), b)); }); break;
    case D3DTOP_BLENDDIFFUSEALPHA:
    case D3DTOP_BLENDTEXTUREALPHA:
    case D3DTOP_BLENDFACTORALPHA:
    case D3DTOP_BLENDCURRENTALPHA:
        loop([&](VU a, VU b, size_t i) { return FixedLerp(b, a, hn::Load(d, blendAlpha + i)); });
        break;
    default: loop([&](VU a, VU, size_t) { return a; }); break; // SELECTARG1, and operations this card does not have
    }
}

const uint32_t* BlendAlphaFor(Chunk& ch, int stage, DWORD op)
{
    switch (op) {
    case D3DTOP_BLENDDIFFUSEALPHA: return ch.diffuse.c[3];
    case D3DTOP_BLENDTEXTUREALPHA: return ch.texture[stage].c[3];
    case D3DTOP_BLENDFACTORALPHA: return ch.tfactor.c[3];
    default: return ch.current->c[3];
    }
}

void RunStages(Chunk& ch)
{
    const DrawState& st = *ch.st;
    ch.current = &ch.diffuse;
    for (int s = 0; s < st.stageCount; ++s) {
        const StageState& stage = st.stages[s];
        // Each stage writes a buffer it does not read; the result becomes current.
        Channels& out = ch.stageOut[s & 1];
        const Arg c1 = ResolveArg(ch, s, stage.colorArg1, 0);
        const Arg c2 = ResolveArg(ch, s, stage.colorArg2, 1);
        if (stage.colorOp == D3DTOP_DOTPRODUCT3) {
            // Arguments as signed vectors: 4 * sum((a - 0.5)(b - 0.5)), into every channel.
            const DU d;
            const VI half = hn::Set(DI(), (int32_t)fx::HALF);
            Steps(ch, [&](size_t i) {
                VI sum = hn::Zero(DI());
                for (int k = 0; k < 3; ++k)
                    sum = hn::Add(sum, hn::Mul(hn::Sub(AsSigned(hn::Load(d, c1.c[k] + i)), half),
                                               hn::Sub(AsSigned(hn::Load(d, c2.c[k] + i)), half)));
                const VU v = ClampFixed(hn::ShiftRight<13>(hn::Add(sum, hn::Set(DI(), 4096))));
                for (int k = 0; k < 4; ++k)
                    hn::Store(v, d, out.c[k] + i);
            });
        } else {
            const uint32_t* blendAlpha = BlendAlphaFor(ch, s, stage.colorOp);
            for (int k = 0; k < 3; ++k)
                ApplyOp(ch, stage.colorOp, c1.c[k], c2.c[k], blendAlpha, out.c[k]);
            if (stage.alphaOp == D3DTOP_DISABLE) { // a disabled alpha operation keeps the current alpha
                std::memcpy(out.c[3], ch.current->c[3], sizeof(uint32_t) * ch.nv);
            } else {
                const Arg a1 = ResolveArg(ch, s, stage.alphaArg1, 0);
                const Arg a2 = ResolveArg(ch, s, stage.alphaArg2, 1);
                ApplyOp(ch, stage.alphaOp, a1.c[3], a2.c[3], BlendAlphaFor(ch, s, stage.alphaOp), out.c[3]);
            }
        }
        ch.current = &out;
    }
}

// PixelLod, a lane per pixel: the planes' gradients for one stage's coordinates, and the level of
// detail at plane values W, U, V (1/w, u/w, v/w).
struct LodGradients {
    VF width, height, dxU, dxV, dyU, dyV, dxW, dyW;
    const int32_t* log2;
    LodGradients(const AttributePlanes& p, const StageState& stage)
    {
        const DF df;
        const int au = ATTR_U0 + stage.coordSet * 2, av = au + 1;
        width = hn::Set(df, (float)stage.levels[0].width);
        height = hn::Set(df, (float)stage.levels[0].height);
        dxU = hn::Set(df, p.dx[au]), dxV = hn::Set(df, p.dx[av]), dyU = hn::Set(df, p.dy[au]);
        dyV = hn::Set(df, p.dy[av]), dxW = hn::Set(df, p.dx[ATTR_RHW]), dyW = hn::Set(df, p.dy[ATTR_RHW]);
        log2 = Log2Table();
    }
    HWY_INLINE VI Lod(VF W, VF U, VF V) const
    {
        const DF df;
        const DI di;
        const VF inv2 = hn::Div(hn::Set(df, 1.0f), hn::Mul(W, W));
        auto derivative = [&](VF dA, VF A, VF dW, VF size) {
            return hn::Mul(hn::Mul(hn::Sub(hn::Mul(dA, W), hn::Mul(A, dW)), inv2), size);
        };
        const VF dudx = derivative(dxU, U, dxW, width), dvdx = derivative(dxV, V, dxW, height);
        const VF dudy = derivative(dyU, U, dyW, width), dvdy = derivative(dyV, V, dyW, height);
        const VF rx = hn::Add(hn::Mul(dudx, dudx), hn::Mul(dvdx, dvdx));
        const VF ry = hn::Add(hn::Mul(dudy, dudy), hn::Mul(dvdy, dvdy));
        const VF rho2 = hn::IfThenElse(hn::Lt(rx, ry), ry, rx);
        const auto ok = hn::RebindMask(di, hn::And(hn::Gt(W, hn::Zero(df)), hn::Gt(rho2, hn::Zero(df))));
        const VU bits = hn::BitCast(DU(), rho2);
        const VI e = hn::Sub(AsSigned(hn::ShiftRight<23>(bits)), hn::Set(di, 127));
        const VI m = AsSigned(hn::And(hn::ShiftRight<23 - LOD_BITS>(bits), hn::Set(DU(), (uint32_t)LOD_MASK)));
        const VI l = hn::Add(hn::ShiftLeft<LOD_BITS>(e), Lookup(di, log2, m));
        return hn::IfThenElseZero(ok, hn::ShiftRight<1>(l));
    }
};

void SampleTexture(Chunk& ch, const StageState& stage, Channels& out)
{
    const DF df;
    const DI di;
    const AttributePlanes& p = *ch.p;
    const int au = ATTR_U0 + stage.coordSet * 2, av = au + 1;
    alignas(64) float pu[N], pv[N], u[N], v[N];
    Plane(ch, au, pu);
    Plane(ch, av, pv);
    if (p.perspective) {
        Steps(ch, [&](size_t i) {
            const VF w = hn::Load(df, ch.w + i);
            hn::Store(hn::Mul(hn::Load(df, pu + i), w), df, u + i);
            hn::Store(hn::Mul(hn::Load(df, pv + i), w), df, v + i);
        });
    } else {
        std::memcpy(u, pu, sizeof(float) * ch.nv);
        std::memcpy(v, pv, sizeof(float) * ch.nv);
    }
    // The level of detail matters when there are levels to choose or two filters.
    const bool needLod = (stage.mipFilter != D3DTEXF_NONE && stage.levelCount > 1) || stage.magFilter != stage.minFilter;
    const LodGradients grad(p, stage);
    alignas(64) float flat[N];
    const float* rhw = ch.rhw;
    if (needLod && !p.perspective) {
        Plane(ch, ATTR_RHW, flat);
        rhw = flat;
    }
    Steps(ch, [&](size_t i) {
        const VI lod = needLod ? grad.Lod(hn::Load(df, rhw + i), hn::Load(df, pu + i), hn::Load(df, pv + i)) : hn::Zero(di);
        const Rgba c = SampleVec(stage, hn::Load(df, u + i), hn::Load(df, v + i), lod);
        VXD3D8_UNROLL
        for (int k = 0; k < 4; ++k)
            hn::Store(c.c[k], DU(), out.c[k] + i);
    });
}

HWY_INLINE VU BlendFactorVec(DWORD factor, int k, const VU* s, const VU* d)
{
    const VU one = hn::Set(DU(), ONE);
    switch (factor) {
    case D3DBLEND_ZERO: return hn::Zero(DU());
    case D3DBLEND_SRCCOLOR: return s[k];
    case D3DBLEND_INVSRCCOLOR: return hn::Sub(one, s[k]);
    case D3DBLEND_SRCALPHA: return s[3];
    case D3DBLEND_INVSRCALPHA: return hn::Sub(one, s[3]);
    case D3DBLEND_DESTALPHA: return d[3];
    case D3DBLEND_INVDESTALPHA: return hn::Sub(one, d[3]);
    case D3DBLEND_DESTCOLOR: return d[k];
    case D3DBLEND_INVDESTCOLOR: return hn::Sub(one, d[k]);
    case D3DBLEND_SRCALPHASAT: return k == 3 ? one : hn::Min(s[3], hn::Sub(one, d[3]));
    default: return one;
    }
}

HWY_INLINE VU PackVec(const VU* c)
{
    return hn::Or(hn::Or(hn::ShiftLeft<24>(FixedToByte(c[3])), hn::ShiftLeft<16>(FixedToByte(c[0]))),
                  hn::Or(hn::ShiftLeft<8>(FixedToByte(c[1])), FixedToByte(c[2])));
}

// The chunk's colours to A8R8G8B8, blended with `old` when blending.
void Combine(const Chunk& ch, const Channels& result, const uint32_t* old, uint32_t* out)
{
    const DrawState& st = *ch.st;
    const DU d;
    if (!st.blend) {
        Steps(ch, [&](size_t i) {
            VU c[4];
            for (int k = 0; k < 4; ++k)
                c[k] = hn::Load(d, result.c[k] + i);
            hn::Store(PackVec(c), d, out + i);
        });
        return;
    }
    DWORD sf, df;
    BlendFactors(st, sf, df);
    const DWORD op = st.blendOp;
    const VU one = hn::Set(d, ONE);
    Steps(ch, [&](size_t i) {
        VU s[4], dst[4], o[4];
        VXD3D8_UNROLL
        for (int k = 0; k < 4; ++k)
            s[k] = hn::Load(d, result.c[k] + i);
        const Rgba dc = TexelChannels(hn::Load(d, old + i));
        VXD3D8_UNROLL
        for (int k = 0; k < 4; ++k)
            dst[k] = dc.c[k];
        VXD3D8_UNROLL
        for (int k = 0; k < 4; ++k) {
            if (op == D3DBLENDOP_MIN) {
                o[k] = hn::Min(s[k], dst[k]);
            } else if (op == D3DBLENDOP_MAX) {
                o[k] = hn::Max(s[k], dst[k]);
            } else {
                const VU ts = FixedMul(s[k], BlendFactorVec(sf, k, s, dst));
                const VU td = FixedMul(dst[k], BlendFactorVec(df, k, s, dst));
                if (op == D3DBLENDOP_SUBTRACT) o[k] = ClampFixed(hn::Sub(AsSigned(ts), AsSigned(td)));
                else if (op == D3DBLENDOP_REVSUBTRACT) o[k] = ClampFixed(hn::Sub(AsSigned(td), AsSigned(ts)));
                else o[k] = hn::Min(one, hn::Add(ts, td));
            }
        }
        hn::Store(PackVec(o), d, out + i);
    });
}

// The common textured state (FusedState) is shaded in one pass, a vector at a time from the planes to
// the packed colour, with the same arithmetic as the steps above (interpolation, SampleTexture,
// ApplyOp, Combine).

// op(arg1, arg2) of one channel; at the first stage the current colour is the diffuse one.
HWY_INLINE VU FusedOp(DWORD op, DWORD arg1, DWORD arg2, VU texture, VU diffuse)
{
    const VU a = (arg1 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? texture : diffuse;
    const VU b = (arg2 & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? texture : diffuse;
    if (op == D3DTOP_SELECTARG1) return a;
    if (op == D3DTOP_SELECTARG2) return b;
    return FixedMul(a, b);
}

// Where the lanes of one span stand on the planes: the span's start for every lane, stepped by the
// lane's offset.
struct OneSpan {
    const AttributePlanes& p;
    int x, y;
    HWY_INLINE VF Base(int attr, size_t) const { return hn::Set(DF(), RunBase(p, attr, x, y)); }
    HWY_INLINE VF Offset(size_t i) const { return Offsets(i); }
};

// The colours of `nv` lanes, A8R8G8B8, into `out`; w and rhw hold 1/(1/w) and the 1/w plane in
// perspective.
template <class Lanes>
void ShadeFused(const DrawState& st, const AttributePlanes& p, const Lanes& lanes, size_t nv, const float* w,
                const float* rhw, uint32_t* out)
{
    const StageState& stage = st.stages[0];
    const DF df;
    const DI di;
    const DU du;
    // Diffuse: constant, or its planes (times w in perspective).
    VU constant[4];
    VF dd[4];
    const bool diffusePlanes = !p.constantDiffuse && st.needDiffuse;
    VXD3D8_UNROLL
    for (int k = 0; k < 4; ++k) {
        constant[k] = hn::Set(du, p.constantDiffuse ? fx::FromFloat(p.base[ATTR_R + k]) : ONE);
        dd[k] = hn::Set(df, p.dx[ATTR_R + k]);
    }
    const int au = ATTR_U0 + stage.coordSet * 2, av = au + 1;
    const VF ud = hn::Set(df, p.dx[au]), vd = hn::Set(df, p.dx[av]), rd = hn::Set(df, p.dx[ATTR_RHW]);
    const bool needLod = (stage.mipFilter != D3DTEXF_NONE && stage.levelCount > 1) || stage.magFilter != stage.minFilter;
    const LodGradients grad(p, stage);
    const size_t L = hn::Lanes(du);
    for (size_t i = 0; i < nv; i += L) {
        const VF off = lanes.Offset(i);
        const VF wv = p.perspective ? hn::Load(df, w + i) : hn::Set(df, 1.0f);
        VU diffuse[4];
        VXD3D8_UNROLL
        for (int k = 0; k < 4; ++k) {
            if (!diffusePlanes) {
                diffuse[k] = constant[k];
            } else {
                const VF v = hn::Add(lanes.Base(ATTR_R + k, i), hn::Mul(dd[k], off));
                diffuse[k] = FixedFromFloat(p.perspective ? hn::Mul(v, wv) : v);
            }
        }
        const VF pu = hn::Add(lanes.Base(au, i), hn::Mul(ud, off)), pv = hn::Add(lanes.Base(av, i), hn::Mul(vd, off));
        const VF u = p.perspective ? hn::Mul(pu, wv) : pu, v = p.perspective ? hn::Mul(pv, wv) : pv;
        VI lod = hn::Zero(di);
        if (needLod)
            lod = grad.Lod(p.perspective ? hn::Load(df, rhw + i) : hn::Add(lanes.Base(ATTR_RHW, i), hn::Mul(rd, off)), pu, pv);
        const Rgba t = SampleVec(stage, u, v, lod);
        VU c[4];
        VXD3D8_UNROLL
        for (int k = 0; k < 3; ++k)
            c[k] = FusedOp(stage.colorOp, stage.colorArg1, stage.colorArg2, t.c[k], diffuse[k]);
        c[3] = stage.alphaOp == D3DTOP_DISABLE ? diffuse[3]
                                               : FusedOp(stage.alphaOp, stage.alphaArg1, stage.alphaArg2, t.c[3], diffuse[3]);
        hn::Store(PackVec(c), du, out + i);
    }
}

// Several short spans shaded as one chunk, the lanes taken from each span in turn, for the common
// textured state with every channel written: a small triangle's rows fill whole vectors instead of a
// vector each. Each lane sees the planes at its pixel as a span of its own row would (the span's start,
// stepped by the lane's offset in it), so the pixels come out as ShadeChunk would draw them.
// Room past the last lane, so that a span's values can be stored a whole vector at a time.
constexpr int SPAN_ROOM = 64;

// RunBase of every lane's span, worked out in the lanes (the same operations in the same order) from
// the span's first column and its row.
struct ManySpans {
    const AttributePlanes& p;
    const float* x;      // the lane's span's first column
    const float* y;      // its row
    const float* offset; // the lane's place in its span
    HWY_INLINE VF Base(int attr, size_t i) const
    {
        const DF df;
        const VF along = hn::Mul(hn::Set(df, p.dx[attr]), hn::Sub(hn::Load(df, x + i), hn::Set(df, p.originX)));
        const VF down = hn::Mul(hn::Set(df, p.dy[attr]), hn::Sub(hn::Load(df, y + i), hn::Set(df, p.originY)));
        return hn::Add(hn::Add(hn::Set(df, p.base[attr]), along), down);
    }
    HWY_INLINE VF Offset(size_t i) const { return hn::Load(DF(), offset + i); }
};

void ShadeSpansChunk(const DrawState& st, const AttributePlanes& p, const SpanPiece* spans, int count, size_t n)
{
    const DU d;
    const DI di;
    const DF df;
    const size_t L = hn::Lanes(d);
    const size_t nv = (n + L - 1) / L * L;
    alignas(64) float xs[N + SPAN_ROOM], ys[N + SPAN_ROOM], offset[N + SPAN_ROOM];
    // Each span's values a vector at a time; a store past the span is overwritten by the next one.
    const bool whole = L <= (size_t)SPAN_ROOM;
    auto fill = [&](float* to, size_t count, float v) {
        if (!whole) return (void)std::fill(to, to + count, v);
        const VF vv = hn::Set(df, v);
        for (size_t i = 0; i < count; i += L)
            hn::StoreU(vv, df, to + i);
    };
    size_t lane = 0;
    for (int s = 0; s < count; ++s) {
        const SpanPiece& span = spans[s];
        fill(xs + lane, (size_t)span.count, (float)span.x);
        fill(ys + lane, (size_t)span.count, (float)span.y);
        if (whole) {
            for (size_t i = 0; i < (size_t)span.count; i += L)
                hn::StoreU(Offsets(i), df, offset + lane + i);
        } else {
            for (int i = 0; i < span.count; ++i)
                offset[lane + (size_t)i] = (float)i;
        }
        lane += (size_t)span.count;
    }
    // Lanes past the pixels repeat the first one's place; nothing of theirs is written.
    fill(xs + n, nv - n, xs[0]);
    fill(ys + n, nv - n, ys[0]);
    std::fill(offset + n, offset + nv, 0.0f);
    const ManySpans lanes{p, xs, ys, offset};

    alignas(64) uint32_t mask[N];
    for (size_t i = 0; i < nv; i += L)
        hn::Store(AsUnsigned(hn::VecFromMask(di, hn::FirstN(di, i < n ? n - i : 0))), d, mask + i);

    // Depth test first, as ShadeChunk.
    alignas(64) uint16_t zold[N], znew[N];
    size_t live = n;
    const bool depth = st.depth && (st.zTest || st.zWrite);
    if (depth) {
        const hn::Rebind<uint16_t, DI> d16;
        const VF dz = hn::Set(df, p.dx[ATTR_Z]);
        for (size_t i = 0; i < nv; i += L) {
            const VF z = hn::Add(lanes.Base(ATTR_Z, i), hn::Mul(dz, lanes.Offset(i)));
            const VF scaled = hn::Add(hn::Mul(Clamp01(z), hn::Set(df, 65535.0f)), hn::Set(df, 0.5f));
            hn::Store(hn::DemoteTo(d16, hn::ConvertTo(di, scaled)), d16, znew + i);
        }
        lane = 0;
        for (int s = 0; s < count; ++s) {
            CopySmall(zold + lane, st.depth + (size_t)spans[s].y * st.depthPitch + spans[s].x, (size_t)spans[s].count);
            lane += (size_t)spans[s].count;
        }
        std::fill(zold + n, zold + nv, (uint16_t)0);
        if (st.zTest) {
            live = 0;
            for (size_t i = 0; i < nv; i += L) {
                const auto keep = hn::And(hn::Ne(AsSigned(hn::Load(d, mask + i)), hn::Zero(di)),
                                          CompareVec(st.zFunc, hn::PromoteTo(di, hn::Load(d16, znew + i)),
                                                     hn::PromoteTo(di, hn::Load(d16, zold + i))));
                hn::Store(AsUnsigned(hn::VecFromMask(di, keep)), d, mask + i);
                live += hn::CountTrue(di, keep);
            }
            if (live == 0) return;
        }
    }

    alignas(64) float rhw[N], w[N];
    if (p.perspective) {
        const VF dr = hn::Set(df, p.dx[ATTR_RHW]), one = hn::Set(df, 1.0f);
        for (size_t i = 0; i < nv; i += L) {
            const VF r = hn::Add(lanes.Base(ATTR_RHW, i), hn::Mul(dr, lanes.Offset(i)));
            hn::Store(r, df, rhw + i);
            hn::Store(hn::Div(one, r), df, w + i);
        }
    }
    alignas(64) uint32_t out[N];
    ShadeFused(st, p, lanes, nv, p.perspective ? w : nullptr, p.perspective ? rhw : nullptr, out);
    alignas(64) uint8_t encoded[N * 4];
    EncodeRowVec(st.targetFormat, out, encoded, nv);

    // Each span's pixels back to its row: the drawn ones, and their depth.
    const int bpp = st.targetBpp;
    lane = 0;
    for (int s = 0; s < count; ++s) {
        const SpanPiece& span = spans[s];
        uint8_t* row = st.target + (size_t)span.y * st.targetPitch + (size_t)span.x * bpp;
        uint16_t* zrow = st.depth ? st.depth + (size_t)span.y * st.depthPitch + span.x : nullptr;
        if (live == n) {
            CopyPixels(row, encoded + lane * bpp, (size_t)span.count, bpp);
            if (zrow && st.zWrite) CopySmall(zrow, znew + lane, (size_t)span.count);
        } else {
            for (int i = 0; i < span.count; ++i) {
                if (!mask[lane + (size_t)i]) continue;
                std::memcpy(row + (size_t)i * bpp, encoded + (lane + (size_t)i) * bpp, (size_t)bpp);
                if (zrow && st.zWrite) zrow[i] = znew[lane + (size_t)i];
            }
        }
        lane += (size_t)span.count;
    }
}

void ShadeChunk(const DrawState& st, const AttributePlanes& p, int y, int x, int n)
{
    const DU d;
    const DI di;
    const DF df;
    const size_t L = hn::Lanes(d);
    Chunk ch;
    ch.st = &st;
    ch.p = &p;
    ch.x = x;
    ch.y = y;
    ch.n = n;
    ch.nv = ((size_t)n + L - 1) / L * L;

    // Lanes past the span start out dead.
    Steps(ch, [&](size_t i) {
        hn::Store(AsUnsigned(hn::VecFromMask(di, hn::FirstN(di, i < (size_t)n ? (size_t)n - i : 0))), d, ch.mask + i);
    });

    // Depth test first: shading only what can still be seen.
    uint16_t* zrow = st.depth ? st.depth + (size_t)y * st.depthPitch + x : nullptr;
    alignas(64) uint16_t zold[N], znew[N];
    size_t live = (size_t)n;
    if (zrow && (st.zTest || st.zWrite)) {
        alignas(64) float z[N];
        Plane(ch, ATTR_Z, z);
        const hn::Rebind<uint16_t, DI> d16;
        Steps(ch, [&](size_t i) {
            const VF scaled = hn::Add(hn::Mul(Clamp01(hn::Load(df, z + i)), hn::Set(df, 65535.0f)), hn::Set(df, 0.5f));
            hn::Store(hn::DemoteTo(d16, hn::ConvertTo(di, scaled)), d16, znew + i);
        });
        CopySmall(zold, zrow, n);
        std::fill(zold + n, zold + ch.nv, (uint16_t)0);
        if (st.zTest) {
            live = Narrow(ch, [&](size_t i) {
                return CompareVec(st.zFunc, hn::PromoteTo(di, hn::Load(d16, znew + i)), hn::PromoteTo(di, hn::Load(d16, zold + i)));
            });
            if (live == 0) return;
        }
    }

    if (p.perspective) {
        Plane(ch, ATTR_RHW, ch.rhw);
        const VF one = hn::Set(df, 1.0f);
        Steps(ch, [&](size_t i) { hn::Store(hn::Div(one, hn::Load(df, ch.rhw + i)), df, ch.w + i); });
    }

    // The stages' colours, or with the fused path, the packed colours in `out` already.
    alignas(64) uint32_t out[N];
    const bool fused = FusedState(st);
    const Channels* result = nullptr;
    if (fused) {
        ShadeFused(st, p, OneSpan{p, x, y}, ch.nv, ch.w, ch.rhw, out);
    } else {
        if (p.constantDiffuse) {
            for (int k = 0; k < 4; ++k)
                Fill(ch, ch.diffuse.c[k], fx::FromFloat(p.base[ATTR_R + k]));
        } else if (st.needDiffuse) {
            AttributeChannels(ch, ATTR_R, 4, ch.diffuse);
        } else {
            for (int k = 0; k < 4; ++k)
                Fill(ch, ch.diffuse.c[k], ONE);
        }
        // What no argument reads is left unfilled: the draw state says what is read.
        if (st.needFactor)
            for (int k = 0; k < 4; ++k)
                Fill(ch, ch.tfactor.c[k], fx::FromFloat(st.tfactor[k]));
        if (st.needSpecular) {
            AttributeChannels(ch, ATTR_SR, 3, ch.specular);
            Fill(ch, ch.specular.c[3], 0);
        }

        for (int s = 0; s < st.stageCount; ++s) {
            const StageState& stage = st.stages[s];
            if (!stage.usesTexture) continue;
            if (stage.hasTexture) {
                SampleTexture(ch, stage, ch.texture[s]);
            } else {
                for (int k = 0; k < 4; ++k)
                    Fill(ch, ch.texture[s].c[k], ONE); // no texture: opaque white
            }
        }

        RunStages(ch);

        Channels& current = *ch.current;
        if (st.specular) {
            const VU one = hn::Set(d, ONE);
            for (int k = 0; k < 3; ++k)
                Steps(ch, [&](size_t i) {
                    hn::Store(hn::Min(one, hn::Add(hn::Load(d, current.c[k] + i), hn::Load(d, ch.specular.c[k] + i))), d,
                              current.c[k] + i);
                });
        }

        if (st.alphaTest) {
            const VI ref = hn::Set(di, st.alphaRef);
            live = Narrow(ch, [&](size_t i) {
                return CompareVec(st.alphaFunc, AsSigned(FixedToByte(hn::Load(d, current.c[3] + i))), ref);
            });
            if (live == 0) return;
        }
        result = &current;
    }

    uint8_t* row = st.target + (size_t)y * st.targetPitch + (size_t)x * st.targetBpp;
    const size_t bytes = (size_t)n * st.targetBpp;
    alignas(64) uint8_t encoded[N * 4];
    if (!st.blend && live == (size_t)n && st.colorWriteMask == 0xF) {
        if (!fused) Combine(ch, *result, nullptr, out);
        EncodeRowVec(st.targetFormat, out, encoded, ch.nv);
        CopyPixels(row, encoded, (size_t)n, st.targetBpp);
    } else {
        alignas(64) uint8_t original[N * 4];
        alignas(64) uint32_t old[N];
        CopyPixels(original, row, (size_t)n, st.targetBpp);
        std::memset(original + bytes, 0, ch.nv * st.targetBpp - bytes);
        DecodeRowVec(st.targetFormat, original, old, ch.nv);
        if (!fused) Combine(ch, *result, old, out);
        const uint32_t keep = KeptByWriteMask(st.colorWriteMask);
        if (keep) {
            const VU vk = hn::Set(d, keep);
            Steps(ch, [&](size_t i) {
                hn::Store(hn::Or(hn::AndNot(vk, hn::Load(d, out + i)), hn::And(hn::Load(d, old + i), vk)), d, out + i);
            });
        }
        EncodeRowVec(st.targetFormat, out, encoded, ch.nv);
        // Pixels that did not pass keep their bytes as they were.
        if (live != (size_t)n) {
            const int bpp = st.targetBpp;
            for (int i = 0; i < n; ++i)
                if (!ch.mask[i]) std::memcpy(encoded + (size_t)i * bpp, original + (size_t)i * bpp, (size_t)bpp);
        }
        CopyPixels(row, encoded, (size_t)n, st.targetBpp);
    }

    if (zrow && st.zWrite) {
        // Only the pixels drawn: short spans are the common case, and nothing else is touched.
        if (live == (size_t)n) {
            CopySmall(zrow, znew, n);
        } else {
            for (int i = 0; i < n; ++i)
                if (ch.mask[i]) zrow[i] = znew[i];
        }
    }
}

