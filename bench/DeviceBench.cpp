// Device hot paths: the translucent depth sort of a full frame (allocate,
// sort, draw), render-state cache hits and misses on the Direct3D 8 device,
// and clip codes per point.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_ZSort.h"
#include "Vexor3D/Source/tests/support/DeviceDouble.h"

namespace
{
// A device that takes the sorter's fans and draws nothing.
class NullDevice : public vx3dtest::DeviceDouble
{
public:
    uint32_t vertices = 0;
    void SetTexture(VX3D_Texture* t, int stage) override
    {
        // Only stage 0 is remembered; textures set on other stages are dropped.
        if (stage == 0)
            m_pStage0Texture = t;
    }
    bool NeedsZSort() override { return true; }
    // Reading the first vertex keeps the sorter's vertex data in use. A fan of three adds 3, or 4
    // when its first x is above zero.
    void DrawTriangleFan(const ScreenVertex* v, uint32_t count) override { vertices += count + uint32_t(v->x > 0); }
    void DrawTriangleFanSpecular(const ScreenVertexSpecular*, uint32_t count) override { vertices += count; }
};

// The global engine pointer and the current device are set up before the database, material and
// sorter are made. The timed part fills the sorter to VX3D_ZSORT_MAX_POLYGONS and draws it, so a
// round covers one full load.
void BM_ZSortFullFrame(benchmark::State& state)
{
    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine = new VX3D_GraphicsEngine("bench", &options);
    g_GraphicsEngine = engine;
    NullDevice* device = new NullDevice();
    engine->AttachDevice(0, device);
    engine->SetCurrentDevice(0);
    VX3D_Database* database = new VX3D_Database("bench");
    VX3D_TextureMaterial* material = new VX3D_TextureMaterial(database, "glass", 3, 0.5f, 2, 3, 5, 6, 0, 0);
    device->SetCurrentMaterial(material);

    std::vector<float> depths(VX3D_ZSORT_MAX_POLYGONS);
    // The fixed seed gives the same depths on each run with the same C library, from 0 to 999.99,
    // in no sorted order.
    std::srand(7);
    for (float& d : depths)
        d = float(std::rand() % 100000) * 0.01f;
    VX3D_ZSort sorter;
    for (auto _ : state)
    {
        for (float d : depths)
        {
            VX3D_ZSortPolygon* record = sorter.AllocPolygon(d, false);
            ScreenVertex* v = record->GetVertices();
            // The three points share y = d and have x = 0, 1 and 2, so the triangle has no area;
            // only its depth and vertex count matter here.
            for (int i = 0; i < 3; ++i)
                v[i] = {float(i), d, 0.5f, 1.0f, 0xFF808080u, 0.0f, 0.0f};
            sorter.AddPolygon(record);
        }
        sorter.Draw();
        // Makes the material current again, so that the next round starts in the same state as the
        // first.
        device->SetCurrentMaterial(material);
        benchmark::DoNotOptimize(device->vertices);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(depths.size()));
    // The device is detached before it is deleted, so the engine is not left holding a dead
    // pointer when it is destroyed.
    engine->AttachDevice(0, nullptr);
    delete device;
    delete engine;
    g_GraphicsEngine = nullptr;
}
BENCHMARK(BM_ZSortFullFrame)->Unit(benchmark::kMicrosecond);

// One engine with an open Direct3D 8 device on the stand-in.
struct OpenDevice
{
    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine = nullptr;
    VX3D_DeviceDirectX8* device = nullptr;
    // Leaves device null when there is no primary display or no device can be created; callers
    // test it before use. The engine gets the address of options, which outlives it because the
    // destructor body deletes the engine before the members go.
    OpenDevice()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "bench";
        RegisterClassA(&wc);
        engine = new VX3D_GraphicsEngine("bench", &options);
        g_GraphicsEngine = engine;
        engine->Initialise(nullptr, nullptr);
        VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
        if (primary)
            device = static_cast<VX3D_DeviceDirectX8*>(
                engine->CreateDevice(0, 1, 2, primary, primary->FindMode(800, 600, 16), false));
    }
    ~OpenDevice()
    {
        delete engine;
        g_GraphicsEngine = nullptr;
    }
};

// The setters repeat the same values, so from the second round on no call changes any state.
void BM_StateCacheHit(benchmark::State& state)
{
    OpenDevice open;
    if (!open.device)
    {
        state.SkipWithError("no device");
        return;
    }
    // Sets the depth-write state once before timing, so the first timed call with the same value
    // is already a repeat.
    open.device->SetZWrite(true);
    for (auto _ : state)
    {
        open.device->SetZWrite(true);
        open.device->SetCullMode(0);
        open.device->SetTextureFilter(2);
    }
}
BENCHMARK(BM_StateCacheHit);

void BM_StateCacheMiss(benchmark::State& state)
{
    OpenDevice open;
    if (!open.device)
    {
        state.SkipWithError("no device");
        return;
    }
    // The value flips after each call, so from the second call on it differs from the one set just
    // before.
    bool on = false;
    for (auto _ : state)
    {
        open.device->SetZWrite(on);
        on = !on;
    }
}
BENCHMARK(BM_StateCacheMiss);

void BM_ClipCodesPerPoint(benchmark::State& state)
{
    std::vector<Vector4> points(3000);
    std::srand(11);
    // Coordinates run from -1.00 to 1.99 with w = 1. About a third of the values on each axis
    // exceed 1 (99 of 300), so the codes come out mixed and not all zero.
    for (Vector4& p : points)
        p = {float(std::rand() % 300 - 100) * 0.01f, float(std::rand() % 300 - 100) * 0.01f,
             float(std::rand() % 300 - 100) * 0.01f, 1.0f};
    std::vector<uint32_t> codes(points.size());
    for (auto _ : state)
    {
        VX3D_ComputeClipCodes(points.data(), uint32_t(points.size()), codes.data());
        benchmark::DoNotOptimize(codes.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(points.size()));
}
BENCHMARK(BM_ClipCodesPerPoint);
}  // namespace
BENCHMARK_MAIN();
