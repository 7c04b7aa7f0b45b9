// Scalar operations of the math library: the NaN constant, sine and cosine in
// one step, rounding float-to-integer, inverse square roots.
// Rounding follows the current rounding mode (SetFPURoundingMode): keep the
// units that use these free of -ffast-math.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

// The math library's value for a missing result: the quiet NaN with bits 0xFFC00000.
inline constexpr float MATH_NAN = std::bit_cast<float>(std::uint32_t{0xFFC00000u});

struct SinCosResult
{
    float sine;
    float cosine;
};

// Sine first, then cosine, of one angle in radians.
inline SinCosResult SinCos(float angle)
{
    return SinCosResult{std::sin(angle), std::cos(angle)};
}

// f converted to a 32-bit integer under the current rounding mode (to nearest,
// ties to even, by default); not truncation. Out of range or NaN gives
// INT32_MIN, the processor's "integer indefinite".
// The conversion is an opaque instruction so that the compiler can neither
// fold it nor move it across a change of the rounding mode.
inline int FloatToInt(float f)
{
#if defined(__x86_64__) || defined(__i386__)
    int result;
    asm volatile("cvtss2si %1, %0" : "=r"(result) : "x"(f));
    return result;
#else
    if (!(f >= -2147483648.0f && f < 2147483648.0f))
    {
        return INT32_MIN;
    }
    return static_cast<int>(std::nearbyint(f));
#endif
}

// The same for a double (the colour packing forms its products in double).
inline int DoubleToInt(double d)
{
#if defined(__x86_64__) || defined(__i386__)
    int result;
    asm volatile("cvtsd2si %1, %0" : "=r"(result) : "x"(d));
    return result;
#else
    if (!(d >= -2147483648.0 && d < 2147483648.0))
    {
        return INT32_MIN;
    }
    return static_cast<int>(std::nearbyint(d));
#endif
}

inline double InverseSqrt(double x)
{
    return 1.0 / std::sqrt(x);
}

// The 256-entry table of leading mantissa bits of 1/sqrt(x), x in [0.5, 2).
void InitInverseSqrtTable();
const unsigned char* GetInverseSqrtTable();
