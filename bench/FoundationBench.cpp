// Hot paths of the foundation library: point transforms, matrix products,
// colour packing, rounding, array appends and bounding spheres.
#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Misc/CalculateBoundingSphere.h"
#include "Utilities/DynArray.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// Times small maths and container routines on inputs built before the timed loop. MakePoints
// supplies repeatable points from a fixed seed and SampleMatrix a general rotation with
// translation, so runs can be compared. DoNotOptimize and ClobberMemory make the results count as
// used; without them the compiler could drop the work being timed.
std::vector<Vector3> MakePoints(int n)
{
    std::vector<Vector3> points(static_cast<size_t>(n));
    unsigned state = 12345u;
    for (Vector3& p : points)
    {
        auto next = [&state]
        {
            // Unsigned overflow wraps, which the generator relies on to take the state modulo
            // 2^32.
            state = state * 1664525u + 1013904223u;
            // The top 24 bits fit a float exactly. Divided by 2^24 they lie in [0, 1), which
            // scales to -100 up to just below 100; a state of 0x80000000 gives 0.5 and so 0.
            return static_cast<float>(state >> 8) / 16777216.0f * 200.0f - 100.0f;
        };
        p = Vector3(next(), next(), next());
    }
    return points;
}

Matrix34 SampleMatrix()
{
    Matrix34 m;
    Matrix34::FromEuler(&m, 0.3f, 1.1f, -0.4f, 5.0f, -2.0f, 7.0f);
    return m;
}

void BM_TransformPoints(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const std::vector<Vector3> src = MakePoints(n);
    std::vector<Vector3> dst(src.size());
    const Matrix34 m = SampleMatrix();
    for (auto _ : state)
    {
        TransformPoints(dst.data(), src.data(), n, m);
        benchmark::DoNotOptimize(dst.data());
        // Makes the compiler treat the contents of dst as read, so the stores cannot be left out.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_TransformPoints)->Arg(1000)->Arg(100000);

void BM_Matrix34Multiply(benchmark::State& state)
{
    Matrix34 a = SampleMatrix();
    Matrix34 b;
    Matrix34::FromEuler(&b, -0.7f, 0.2f, 0.9f, 1.0f, 2.0f, 3.0f);
    Matrix34 out;
    for (auto _ : state)
    {
        // The inputs are marked as possibly changed in each round, so the product cannot be worked
        // out once and moved out of the loop.
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        Matrix34::Multiply(&out, a, b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_Matrix34Multiply);

void BM_ColourToRGB(benchmark::State& state)
{
    std::vector<VX3D_Colour> colours;
    for (int i = 0; i < 1024; ++i)
    {
        // The steps 7 and 13 spread the channels apart. For i = 100, green is 700 % 256 = 188, so
        // 188/255 or about 0.74.
        colours.emplace_back((i % 256) / 255.0f, ((i * 7) % 256) / 255.0f, ((i * 13) % 256) / 255.0f);
    }
    for (auto _ : state)
    {
        u32 sum = 0;
        for (const VX3D_Colour& c : colours)
        {
            // The packed values are added only to keep each conversion alive; the unsigned sum may
            // wrap without harm.
            sum += c.ToRGB();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(colours.size()));
}
BENCHMARK(BM_ColourToRGB);

void BM_FloatToInt(benchmark::State& state)
{
    std::vector<float> values;
    for (int i = 0; i < 1024; ++i)
    {
        // Values run from -150 to about 228.5 and change sign between i = 405 (-0.15) and i = 406
        // (0.22), so both signs are rounded.
        values.push_back(static_cast<float>(i) * 0.37f - 150.0f);
    }
    for (auto _ : state)
    {
        int sum = 0;
        for (float f : values)
        {
            sum += FloatToInt(f);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_FloatToInt);

void BM_DynArrayAdd(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    // Declared outside the loop, unlike in the cold variant, so growth is paid for in the early
    // rounds and later ones measure plain appends.
    DynArray<Vector3> array;
    for (auto _ : state)
    {
        // Warm: the storage is kept between rounds, as the per-frame arrays do.
        array.Clear();
        for (int i = 0; i < n; ++i)
        {
            array.Add(Vector3(static_cast<float>(i), 0.0f, 1.0f));
        }
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DynArrayAdd)->Arg(1000)->Arg(100000);

void BM_DynArrayAddCold(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        // A new array in each round puts growth from empty and the release of the storage into the
        // measured time.
        DynArray<Vector3> array;
        for (int i = 0; i < n; ++i)
        {
            array.Add(Vector3(static_cast<float>(i), 0.0f, 1.0f));
        }
        benchmark::DoNotOptimize(array.GetData());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_DynArrayAddCold)->Arg(100000);

void BM_CalculateBoundingSphere(benchmark::State& state)
{
    const std::vector<Vector3> points = MakePoints(100000);
    BoundingSphere sphere;
    for (auto _ : state)
    {
        CalculateBoundingSphere(&sphere, points.data(), static_cast<int>(points.size()));
        benchmark::DoNotOptimize(sphere);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_CalculateBoundingSphere);

// MakePoints returns the same 100000 points as for the benchmark above, so the two sphere methods
// can be compared directly.
void BM_CalculateBoundingSphereRitter(benchmark::State& state)
{
    const std::vector<Vector3> points = MakePoints(100000);
    BoundingSphere sphere;
    for (auto _ : state)
    {
        CalculateBoundingSphereRitter(&sphere, points.data(), static_cast<int>(points.size()));
        benchmark::DoNotOptimize(sphere);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
}
BENCHMARK(BM_CalculateBoundingSphereRitter);
} // namespace

BENCHMARK_MAIN();
