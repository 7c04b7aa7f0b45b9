// VXM load speed: MB/s of ReadDatabase on a large generated scene (plain nodes
// in a broad tree, matrix and scale animations), read from a memory copy as
// the engine's loader does after its one fread.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "Math/Math3D.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "Vexor3D/Source/tests/support/EngineSetup.h"

namespace
{
void Quiet(const char*) {}

struct Bytes
{
    std::vector<unsigned char> v;
    void U8(unsigned x) { v.push_back(static_cast<unsigned char>(x)); }
    void U16(unsigned x)
    {
        U8(x & 0xFF);
        U8(x >> 8);
    }
    void F32(float f)
    {
        unsigned x;
        std::memcpy(&x, &f, 4);
        U16(x & 0xFFFF);
        U16(x >> 16);
    }
    void Str(const std::string& s)
    {
        U16(static_cast<unsigned>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
    }
    void Matrix(float tx)
    {
        const float m[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, tx, 0, 0};
        for (float f : m)
            F32(f);
    }
};

// nodes plain nodes (each parent has up to 8 children), one matrix channel of
// keys keys per 16 nodes.
std::vector<unsigned char> BuildScene(int nodes, int keys)
{
    Bytes b;
    for (char c : std::string("Vexor3D_SW"))
        b.U8(static_cast<unsigned char>(c));
    b.F32(1.93f);
    b.U16(0);
    b.U16(static_cast<unsigned>(nodes));
    for (int i = 0; i < nodes; ++i) {
        b.U16(0);
        b.Str("node_" + std::to_string(i));
        if (i == 0)
            b.U16(0);
        else
            b.Str("node_" + std::to_string((i - 1) / 8));
        b.Matrix(static_cast<float>(i));
    }
    int channels = nodes / 16;
    b.U16(static_cast<unsigned>(channels));
    for (int c = 0; c < channels; ++c) {
        b.Str("node_" + std::to_string(c * 16));
        b.U16(static_cast<unsigned>(keys));
        b.F32(4.0f);
        b.U8(0);
        b.U8(0);
        for (int k = 0; k < keys; ++k)
            b.Matrix(static_cast<float>(k));
    }
    b.U16(0);
    return b.v;
}

VX3D_GraphicsEngine* Engine()
{
    static VX3D_StartupOptions options;
    static VX3D_GraphicsEngine* engine = [] {
        auto* e = vx3dtest::NewEngine("bench", &options, Quiet, Quiet, Quiet);
        e->Initialise(nullptr, nullptr);
        return e;
    }();
    return engine;
}

void BM_VXMLoad(benchmark::State& state)
{
    Engine();
    const std::vector<unsigned char> file = BuildScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        VX3D_BinaryFileStream stream;
        stream.OpenMemory(file.data(), static_cast<unsigned>(file.size()), "bench.vxm");
        VX3D_Database* db = stream.ReadDatabase(1.0f, "bench");
        benchmark::DoNotOptimize(db);
        if (!db) {
            state.SkipWithError("the generated scene did not read");
            break;
        }
        delete db;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
// Node-heavy scenes of two sizes (parent lookups must stay linear overall) and
// an animation-heavy scene.
BENCHMARK(BM_VXMLoad)->Args({1000, 8})->Args({8000, 8})->Args({2000, 200})->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
