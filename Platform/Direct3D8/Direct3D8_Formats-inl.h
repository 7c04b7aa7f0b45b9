// Row conversions of the nine render-target formats to and from A8R8G8B8,
// several pixels a step; included once per processor target by the fast
// pixel pipeline. DecodeRow / EncodeRow (Direct3D8_Formats.cpp) are the
// plain versions they must match. Counts are whole vectors: callers pad
// their rows.
#if defined(VXD3D8_FORMATS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef VXD3D8_FORMATS_INL_H_
#undef VXD3D8_FORMATS_INL_H_
#else
#define VXD3D8_FORMATS_INL_H_
#endif

#include "Platform/Direct3D8/Direct3D8_Formats.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace vxd3d8 {
namespace HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;

// Widen an n-bit channel (in the low bits) to 8 bits by repeating its top bits.
template <int BITS, class V>
HWY_INLINE V WidenBits(V v)
{
    if constexpr (BITS == 5) return hn::Or(hn::ShiftLeft<3>(v), hn::ShiftRight<2>(v));
    else if constexpr (BITS == 6) return hn::Or(hn::ShiftLeft<2>(v), hn::ShiftRight<4>(v));
    else if constexpr (BITS == 4) return hn::Or(hn::ShiftLeft<4>(v), v);
    else if constexpr (BITS == 3) return hn::Or(hn::Or(hn::ShiftLeft<5>(v), hn::ShiftLeft<2>(v)), hn::ShiftRight<1>(v));
    else if constexpr (BITS == 2) return hn::Mul(v, hn::Set(hn::DFromV<V>(), 0x55u));
    else return hn::Mul(v, hn::Set(hn::DFromV<V>(), 0xFFu)); // 1 bit
}

// The channel of `bits` bits at `shift` of a packed value, widened and placed at byte `at` (0 = blue).
template <int SHIFT, int BITS, int AT, class V>
HWY_INLINE V Field(V packed)
{
    const hn::DFromV<V> d;
    const V c = hn::And(hn::ShiftRight<SHIFT>(packed), hn::Set(d, (1u << BITS) - 1));
    return hn::ShiftLeft<AT * 8>(WidenBits<BITS>(c));
}

// Top `bits` bits of byte `from` (0 = blue) of an A8R8G8B8 value, placed at bit `shift`.
template <int FROM, int BITS, int SHIFT, class V>
HWY_INLINE V Narrow(V argb)
{
    const hn::DFromV<V> d;
    const V c = hn::And(hn::ShiftRight<FROM * 8 + 8 - BITS>(argb), hn::Set(d, (1u << BITS) - 1));
    return hn::ShiftLeft<SHIFT>(c);
}

template <class D>
HWY_INLINE hn::Vec<D> LoadPacked(D d, D3DFORMAT format, const uint8_t* src, size_t i)
{
    const hn::Rebind<uint16_t, D> d16;
    const hn::Rebind<uint8_t, D> d8;
    const int bpp = BytesPerPixel(format);
    if (bpp == 4) return hn::LoadU(d, reinterpret_cast<const uint32_t*>(src) + i);
    if (bpp == 2) return hn::PromoteTo(d, hn::LoadU(d16, reinterpret_cast<const uint16_t*>(src) + i));
    return hn::PromoteTo(d, hn::LoadU(d8, src + i));
}

template <class D>
HWY_INLINE void StorePacked(D d, D3DFORMAT format, hn::Vec<D> v, uint8_t* dst, size_t i)
{
    const hn::RebindToSigned<D> di;
    const int bpp = BytesPerPixel(format);
    if (bpp == 4) {
        hn::StoreU(v, d, reinterpret_cast<uint32_t*>(dst) + i);
    } else if (bpp == 2) {
        const hn::Rebind<uint16_t, D> d16;
        hn::StoreU(hn::DemoteTo(d16, hn::BitCast(di, v)), d16, reinterpret_cast<uint16_t*>(dst) + i);
    } else {
        const hn::Rebind<uint8_t, D> d8;
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di, v)), d8, dst + i);
    }
}

// The packed layouts of the 16- and 8-bit targets: blue, green and red from bit 0
// up, then A bits of alpha (none when A is 0; bits above the last channel unused).
template <int A, int R, int G, int B>
struct Packed {
    template <class V>
    static HWY_INLINE V Decode(V v)
    {
        const V rgb = hn::Or(hn::Or(Field<G + B, R, 2>(v), Field<B, G, 1>(v)), Field<0, B, 0>(v));
        if constexpr (A == 0) return hn::Or(rgb, hn::Set(hn::DFromV<V>(), 0xFF000000u));
        else return hn::Or(rgb, Field<R + G + B, A, 3>(v));
    }
    template <class V>
    static HWY_INLINE V Encode(V argb)
    {
        const V rgb = hn::Or(hn::Or(Narrow<2, R, G + B>(argb), Narrow<1, G, B>(argb)), Narrow<0, B, 0>(argb));
        if constexpr (A == 0) return rgb;
        else return hn::Or(rgb, Narrow<3, A, R + G + B>(argb));
    }
};

// f(Packed<...>()) for a 16- or 8-bit target format; false for the others.
template <class F>
HWY_INLINE bool WithPackedLayout(D3DFORMAT format, F f)
{
    switch (format) {
    case D3DFMT_R5G6B5: f(Packed<0, 5, 6, 5>()); return true;
    case D3DFMT_X1R5G5B5: f(Packed<0, 5, 5, 5>()); return true;
    case D3DFMT_A1R5G5B5: f(Packed<1, 5, 5, 5>()); return true;
    case D3DFMT_A4R4G4B4: f(Packed<4, 4, 4, 4>()); return true;
    case D3DFMT_X4R4G4B4: f(Packed<0, 4, 4, 4>()); return true;
    case D3DFMT_R3G3B2: f(Packed<0, 3, 3, 2>()); return true;
    default: return false;
    }
}

// count (a multiple of Lanes) pixels of `format` at src to A8R8G8B8.
inline void DecodeRowVec(D3DFORMAT format, const uint8_t* src, uint32_t* dst, size_t count)
{
    const hn::ScalableTag<uint32_t> d;
    const size_t L = hn::Lanes(d);
    using V = hn::Vec<decltype(d)>;
    auto loop = [&](auto f) {
        for (size_t i = 0; i < count; i += L)
            hn::StoreU(f(LoadPacked(d, format, src, i)), d, dst + i);
    };
    if (format == D3DFMT_A8R8G8B8) loop([&](V v) { return v; });
    else if (format == D3DFMT_X8R8G8B8) loop([&](V v) { return hn::Or(v, hn::Set(d, 0xFF000000u)); });
    else if (!WithPackedLayout(format, [&](auto layout) { loop([&](V v) { return layout.Decode(v); }); }))
        DecodeRow(format, src, dst, (int)count); // R8G8B8 has no whole-lane layout
}

// count (a multiple of Lanes) A8R8G8B8 pixels to `format`.
inline void EncodeRowVec(D3DFORMAT format, const uint32_t* src, uint8_t* dst, size_t count)
{
    const hn::ScalableTag<uint32_t> d;
    const size_t L = hn::Lanes(d);
    using V = hn::Vec<decltype(d)>;
    auto loop = [&](auto f) {
        for (size_t i = 0; i < count; i += L)
            StorePacked(d, format, f(hn::LoadU(d, src + i)), dst, i);
    };
    if (format == D3DFMT_A8R8G8B8) loop([&](V v) { return v; });
    else if (format == D3DFMT_X8R8G8B8) loop([&](V v) { return hn::And(v, hn::Set(d, 0x00FFFFFFu)); });
    else if (!WithPackedLayout(format, [&](auto layout) { loop([&](V v) { return layout.Encode(v); }); }))
        EncodeRow(format, src, dst, (int)count); // R8G8B8
}

} // namespace HWY_NAMESPACE
} // namespace vxd3d8
HWY_AFTER_NAMESPACE();

#endif
