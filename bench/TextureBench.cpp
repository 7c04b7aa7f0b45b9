// TGA row conversion throughput: one 256 x 256 level from 24- and 32-bit files into
// each texture format, counted in source megabytes per second.
#include "VX3D_PixelFormat.h"
#include "VX3D_Texture_Loader.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{

// Times the row converter alone: both buffers are filled or sized before the loop, and the source
// depth picks the format the converter reads from.
void ConvertLevel(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    const VX3D_PixelFormat dest = static_cast<VX3D_PixelFormat>(state.range(1));
    const int w = 256;
    const int h = 256;
    const int bpp = depth / 8;
    std::vector<uint8_t> source(static_cast<size_t>(w) * h * bpp);
    // Multiplying the index scatters the bytes without a random generator, so every run converts
    // the same data: i = 1 gives 0x9E, i = 2 gives 0x3C.
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    // Four bytes per pixel, matching the w * 4 row step passed below for every destination format.
    std::vector<uint8_t> level(static_cast<size_t>(w) * h * 4);
    const VX3D_PixelFormat from = depth == 24 ? VX3D_PIXELFORMAT_R8G8B8 : VX3D_PIXELFORMAT_A8R8G8B8;
    for (auto _ : state)
    {
        VX3D_ConvertTGAImage(source.data(), source.size(), from, dest, w, h, w * 4, level.data(), true);
        benchmark::DoNotOptimize(level.data());
        benchmark::ClobberMemory();
    }
    // Counts source bytes: 196608 per pass for 24-bit, 262144 for 32-bit.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int depth : {24, 32})
        for (int format = 1; format <= 8; ++format)
            b->Args({depth, format});
}

} // namespace

BENCHMARK(ConvertLevel)->Apply(Arguments);

BENCHMARK_MAIN();
