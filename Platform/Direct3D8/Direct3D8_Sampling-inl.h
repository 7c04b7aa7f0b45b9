// Texture sampling several pixels a step: the level of each pixel from its
// level of detail, point and bilinear filters, blending between two levels,
// the address modes. Included once per processor target by the fast pixel
// pipeline; ReferenceSampleFixed (Direct3D8_Sampling.cpp) is the plain
// version it must match.
//
// The body of a namespace: the includer (the fast pipeline) defines hn, the
// vector tags DU, DI, DF and their vectors VU, VI, VF, and includes this once
// for each vector width it shades with.

struct Rgba {
    VU c[4];
};

// (b * 257 + 1) >> 1, without a multiply.
HWY_INLINE VU FixedFromByte(VU b)
{
    return hn::Add(hn::ShiftLeft<7>(b), hn::ShiftRight<1>(hn::Add(b, hn::Set(DU(), 1u))));
}
// (a * (ONE - f) + b * f + HALF) >> 15 written as a * ONE + (b - a) * f: one multiply, the same value.
HWY_INLINE VU FixedLerp(VU a, VU b, VU f)
{
    const DI di;
    const VI ai = hn::BitCast(di, a);
    const VI t = hn::Add(hn::Add(hn::ShiftLeft<15>(ai), hn::Mul(hn::Sub(hn::BitCast(di, b), ai), hn::BitCast(di, f))),
                         hn::Set(di, (int32_t)fx::HALF));
    return hn::BitCast(DU(), hn::ShiftRight<15>(t));
}

HWY_INLINE Rgba TexelChannels(VU c)
{
    const DU d;
    const VU m = hn::Set(d, 0xFFu);
    return Rgba{{FixedFromByte(hn::And(hn::ShiftRight<16>(c), m)), FixedFromByte(hn::And(hn::ShiftRight<8>(c), m)),
                 FixedFromByte(hn::And(c, m)), FixedFromByte(hn::ShiftRight<24>(c))}};
}

// i mod n for n > 0 and |i| <= 2^24: a float quotient, then one step either way.
HWY_INLINE VI Modulo(VI i, int n)
{
    const DI d;
    const DF df;
    const VI vn = hn::Set(d, n);
    const VI q = hn::ConvertTo(d, hn::Floor(hn::Div(hn::ConvertTo(df, i), hn::ConvertTo(df, vn))));
    VI r = hn::Sub(i, hn::Mul(q, vn));
    r = hn::IfThenElse(hn::Lt(r, hn::Zero(d)), hn::Add(r, vn), r);
    r = hn::IfThenElse(hn::Lt(r, vn), r, hn::Sub(r, vn));
    return r;
}

HWY_INLINE VI WrapTo(VI i, int n)
{
    if ((n & (n - 1)) == 0) return hn::And(i, hn::Set(DI(), n - 1));
    return Modulo(i, n);
}

// Texel index along one axis; -1 for the border.
HWY_INLINE VI AddressVec(DWORD mode, VI i, int n)
{
    const DI d;
    const VI last = hn::Set(d, n - 1);
    switch (mode) {
    case D3DTADDRESS_MIRROR: {
        const VI m = WrapTo(i, 2 * n);
        return hn::IfThenElse(hn::Lt(m, hn::Set(d, n)), m, hn::Sub(hn::Set(d, 2 * n - 1), m));
    }
    case D3DTADDRESS_CLAMP: return hn::Min(hn::Max(i, hn::Zero(d)), last);
    case D3DTADDRESS_BORDER:
        return hn::IfThenElse(hn::Or(hn::Lt(i, hn::Zero(d)), hn::Gt(i, last)), hn::Set(d, -1), i);
    case D3DTADDRESS_MIRRORONCE: {
        const VI j = hn::IfThenElse(hn::Lt(i, hn::Zero(d)), hn::Sub(hn::Set(d, -1), i), i);
        return hn::Min(j, last);
    }
    default: return WrapTo(i, n);
    }
}

// table[index] in every lane. A gather instruction costs about the same for
// few lanes as for many, so four lanes read one at a time.
template <class D, typename T = hn::TFromD<D>>
HWY_INLINE hn::Vec<D> Lookup(D d, const T* HWY_RESTRICT table, VI index)
{
    if (hn::Lanes(d) > 4) return hn::GatherIndex(d, table, index);
    alignas(64) int32_t at[4];
    alignas(64) T out[4];
    hn::Store(index, DI(), at);
    for (size_t i = 0; i < hn::Lanes(d); ++i)
        out[i] = table[at[i]];
    return hn::Load(d, out);
}

// The texels at addresses (ax, ay); the border colour where either is -1.
HWY_INLINE VU FetchAt(const StageState& stage, const TextureLevelView& level, VI ax, VI ay)
{
    const DI d;
    const DU du;
    const auto border = hn::Lt(hn::Or(ax, ay), hn::Zero(d));
    const VI index = hn::IfThenZeroElse(border, hn::Add(hn::Mul(ay, hn::Set(d, level.width)), ax));
    const VU texels = Lookup(du, level.texels, index);
    return hn::IfThenElse(hn::RebindMask(du, border), hn::Set(du, stage.border), texels);
}

HWY_INLINE VU FetchVec(const StageState& stage, const TextureLevelView& level, VI x, VI y)
{
    return FetchAt(stage, level, AddressVec(stage.addressU, x, level.width), AddressVec(stage.addressV, y, level.height));
}

// One level for every lane. `linear` lanes filter bilinearly, the others take the nearest texel;
// anyLinear is false when no lane does.
HWY_INLINE Rgba SampleLevelVec(const StageState& stage, const TextureLevelView& level, VF u, VF v,
                               hn::Mask<DF> linear, bool anyLinear)
{
    const DF df;
    const DI di;
    const DU du;
    const VF lo = hn::Set(df, -MAX_TEXEL), hi = hn::Set(df, MAX_TEXEL);
    auto texelCoord = [&](VF c, int size) {
        // SafeCoord, times the size, SafeTexel
        c = hn::IfThenElse(hn::Ge(c, hn::Set(df, -MAX_TEXCOORD)), c, hn::Set(df, -MAX_TEXCOORD));
        c = hn::IfThenElse(hn::Gt(c, hn::Set(df, MAX_TEXCOORD)), hn::Set(df, MAX_TEXCOORD), c);
        VF s = hn::Mul(c, hn::Set(df, (float)size));
        s = hn::IfThenElse(hn::Lt(s, lo), lo, s);
        s = hn::IfThenElse(hn::Gt(s, hi), hi, s);
        return s;
    };
    VF s = texelCoord(u, level.width), t = texelCoord(v, level.height);
    if (!anyLinear) {
        const VU c = FetchVec(stage, level, hn::ConvertTo(di, hn::Floor(s)), hn::ConvertTo(di, hn::Floor(t)));
        return TexelChannels(c);
    }
    const VF half = hn::IfThenElseZero(linear, hn::Set(df, 0.5f));
    s = hn::Sub(s, half);
    t = hn::Sub(t, half);
    const VF fs = hn::Floor(s), ft = hn::Floor(t);
    const VI x0 = hn::ConvertTo(di, fs), y0 = hn::ConvertTo(di, ft);
    const auto linearU = hn::RebindMask(du, linear);
    const VU fu = hn::IfThenElseZero(linearU, hn::BitCast(du, hn::ConvertTo(di, hn::Mul(hn::Sub(s, fs), hn::Set(df, 32768.0f)))));
    const VU fv = hn::IfThenElseZero(linearU, hn::BitCast(du, hn::ConvertTo(di, hn::Mul(hn::Sub(t, ft), hn::Set(df, 32768.0f)))));
    const VI one = hn::Set(di, 1);
    const VI x1 = hn::Add(x0, one), y1 = hn::Add(y0, one);
    // Each address once for the four texels.
    const VI ax0 = AddressVec(stage.addressU, x0, level.width), ax1 = AddressVec(stage.addressU, x1, level.width);
    const VI ay0 = AddressVec(stage.addressV, y0, level.height), ay1 = AddressVec(stage.addressV, y1, level.height);
    const Rgba c00 = TexelChannels(FetchAt(stage, level, ax0, ay0));
    const Rgba c10 = TexelChannels(FetchAt(stage, level, ax1, ay0));
    const Rgba c01 = TexelChannels(FetchAt(stage, level, ax0, ay1));
    const Rgba c11 = TexelChannels(FetchAt(stage, level, ax1, ay1));
    Rgba out;
    VXD3D8_UNROLL
    for (int k = 0; k < 4; ++k)
        out.c[k] = FixedLerp(FixedLerp(c00.c[k], c10.c[k], fu), FixedLerp(c01.c[k], c11.c[k], fu), fv);
    return out;
}

// One vector of pixels: coordinates u, v and levels of detail (1/LOD_ONE of a level).
HWY_INLINE Rgba SampleVec(const StageState& stage, VF u, VF v, VI lod)
{
    const DI di;
    const DU du;
    const DF df;
    const auto magnified = hn::Not(hn::Gt(lod, hn::Zero(di)));
    // The filter of each lane.
    const bool magLinear = stage.magFilter == D3DTEXF_LINEAR, minLinear = stage.minFilter == D3DTEXF_LINEAR;
    hn::Mask<DF> linear = hn::FirstN(df, 0);
    bool anyLinear;
    if (magLinear == minLinear) {
        linear = hn::FirstN(df, magLinear ? hn::Lanes(df) : 0);
        anyLinear = magLinear;
    } else {
        linear = hn::RebindMask(df, magLinear ? magnified : hn::Not(magnified));
        anyLinear = !hn::AllFalse(df, linear);
    }
    // The levels of each lane, and the weight of the second one.
    const int last = stage.levelCount - 1;
    VI l0 = hn::Zero(di), f = hn::Zero(di);
    if (stage.mipFilter != D3DTEXF_NONE && last > 0) {
        const VI vlast = hn::Set(di, last);
        if (stage.mipFilter == D3DTEXF_POINT) {
            l0 = hn::Min(vlast, hn::ShiftRight<LOD_BITS>(hn::Add(lod, hn::Set(di, LOD_ONE / 2))));
        } else {
            const VI l = hn::Min(lod, hn::Set(di, last * LOD_ONE));
            l0 = hn::ShiftRight<LOD_BITS>(l);
            f = hn::IfThenElseZero(hn::Lt(l0, vlast), hn::And(l, hn::Set(di, LOD_MASK)));
        }
        l0 = hn::IfThenZeroElse(magnified, l0);
        f = hn::IfThenZeroElse(magnified, f);
    }
    const auto second = hn::Gt(f, hn::Zero(di));
    const VI l1 = hn::Add(l0, hn::Set(di, 1));
    // Every level some lane needs, once each.
    const int first = hn::GetLane(hn::MinOfLanes(di, l0));
    const int end = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElse(second, l1, l0)));
    Rgba c0, c1;
    VXD3D8_UNROLL
    for (int k = 0; k < 4; ++k)
        c0.c[k] = c1.c[k] = hn::Zero(du);
    for (int level = first; level <= end; ++level) {
        const VI vl = hn::Set(di, level);
        const auto in0 = hn::Eq(l0, vl), in1 = hn::And(second, hn::Eq(l1, vl));
        if (hn::AllFalse(di, hn::Or(in0, in1))) continue;
        const Rgba c = SampleLevelVec(stage, stage.levels[level], u, v, linear, anyLinear);
        const auto m0 = hn::RebindMask(du, in0), m1 = hn::RebindMask(du, in1);
        VXD3D8_UNROLL
        for (int k = 0; k < 4; ++k) {
            c0.c[k] = hn::IfThenElse(m0, c.c[k], c0.c[k]);
            c1.c[k] = hn::IfThenElse(m1, c.c[k], c1.c[k]);
        }
    }
    if (hn::AllFalse(di, second)) return c0;
    // (c0 * (LOD_ONE - f) + c1 * f + LOD_ONE / 2) >> LOD_BITS, with one multiply.
    VXD3D8_UNROLL
    for (int k = 0; k < 4; ++k) {
        const VI a = hn::BitCast(di, c0.c[k]);
        const VI t = hn::Add(hn::Add(hn::ShiftLeft<LOD_BITS>(a), hn::Mul(hn::Sub(hn::BitCast(di, c1.c[k]), a), f)),
                             hn::Set(di, LOD_ONE / 2));
        c0.c[k] = hn::BitCast(du, hn::ShiftRight<LOD_BITS>(t));
    }
    return c0;
}
