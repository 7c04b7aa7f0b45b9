// The inverse-square-root table of the math library.
#include "Math/MathScalar.h"

#include <cstring>

namespace
{
unsigned char g_inverse_sqrt_table[256];
}

void InitInverseSqrtTable()
{
    for (int i = 0; i < 256; ++i)
    {
        // Indices 0 to 127 cover x in [0.5, 1) and 128 to 255 cover [1, 2).
        const double x = i < 128 ? 0.5 * (1.0 + i / 128.0) : 1.0 + (i - 128) / 128.0;
        const double r = 1.0 / std::sqrt(x);
        std::uint64_t bits;
        std::memcpy(&bits, &r, sizeof(bits));
        const std::uint32_t upper = static_cast<std::uint32_t>(bits >> 32);
        // The leading eight mantissa bits, rounded.
        g_inverse_sqrt_table[i] = static_cast<unsigned char>(((upper + 1024u) >> 12) & 0xFFu);
    }
    // x = 1 gives exactly 1.0, whose leading mantissa bits are 0; 255 instead continues the run
    // above it, which starts at 254 for i = 129.
    g_inverse_sqrt_table[128] = 255;
}

const unsigned char* GetInverseSqrtTable()
{
    return g_inverse_sqrt_table;
}
