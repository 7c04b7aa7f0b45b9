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

namespace
{
// A device that takes the sorter's fans and draws nothing.
class NullDevice : public VX3D_Device
{
public:
    NullDevice() : VX3D_Device(0) {}
    uint32_t vertices = 0;
    int Startup() override { return 0; }
    int InitialiseRenderState() override { return 0; }
    bool IsOpen() override { return true; }
    void CopyRenderTargetToTexture(VX3D_Texture*, const VX3D_Rect*) override {}
    void CopyTextureToOffscreen(void*, void*) override {}
    void FillRect2D(const VX3D_Rect*, float, const VX3D_Colour*, VX3D_TextureMaterial*) override {}
    void Clear(const VX3D_Rect*, const VX3D_Colour*) override {}
    void Reserved9(int, int, int, int, int) override {}
    bool ChooseTextureFormats() override { return false; }
    void ClearZBuffer(const VX3D_Rect*) override {}
    void ReleaseTextures(int, bool) override {}
    void* CreateVertexBuffer(uint32_t, uint32_t, const void*) override { return nullptr; }
    void* CreateIndexBuffer(uint32_t, const void*) override { return nullptr; }
    uint32_t CreateVertexShader(const uint32_t*, const uint32_t*) override { return 0; }
    void ReleaseVertexBuffer(void*) override {}
    void ReleaseIndexBuffer(void*) override {}
    void DeleteVertexShader(uint32_t) override {}
    VX3D_Sprite* SetCursor(VX3D_Sprite*, bool) override { return nullptr; }
    int DrawCursor() override { return 0; }
    void SetGamma(float) override {}
    void SetTexture(VX3D_Texture* t, int stage) override
    {
        if (stage == 0)
            m_pStage0Texture = t;
    }
    void Present() override {}
    void FlipToGDISurface() override {}
    void ReleaseDevice() override {}
    bool NeedsZSort() override { return true; }
    bool Reserved29() override { return true; }
    bool Reserved30() override { return true; }
    void DrawTriangleFan(const ScreenVertex* v, uint32_t count) override { vertices += count + uint32_t(v->x > 0); }
    void DrawTriangleFanSpecular(const ScreenVertexSpecular*, uint32_t count) override { vertices += count; }
    uint32_t PackColour(const VX3D_Colour*) override { return 0; }
    void DrawLineStrip(const Vector4*, const VX3D_Colour*, uint32_t) override {}
    void SetBlendMode(int, int, bool, bool) override {}
    void SetTextureFilter(int) override {}
    void SetMipFilter(int) override {}
    void SetFillMode(int) override {}
    void SetSpecular(bool) override {}
    void SetColourModulate(bool) override {}
    void SetZWrite(bool) override {}
    void SetZFunc(int) override {}
    void SetTextureWrap(uint32_t) override {}
    void SetClipping(bool) override {}
    void SetCullMode(int) override {}
    void SetWorldTransform(const Matrix34&) override {}
    int GetNativeHandle(int, void**) override { return 2; }
    void DrawSprite2D(VX3D_Sprite*, const Vector3*, const Vector2*, float, float, float, float) override {}
    void DrawParticle(VX3D_Particle*) override {}
    void SetCamera(VX3D_Camera*) override {}
    HWND GetWindowHandle() override { return nullptr; }
    void SetCursorPosition(int, int) override {}
    void SetSoftwareCursor(bool) override {}
    int GetDeviceType() override { return 1; }
    double GetFreeTextureMemory() override { return 0.0; }
    void Reserved57() override {}
    VX3D_DeviceTexture* CreateTexture(VX3D_Device*, int, int, int, int, uint32_t) override { return nullptr; }
};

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
            for (int i = 0; i < 3; ++i)
                v[i] = {float(i), d, 0.5f, 1.0f, 0xFF808080u, 0.0f, 0.0f};
            sorter.AddPolygon(record);
        }
        sorter.Draw();
        device->SetCurrentMaterial(material);
        benchmark::DoNotOptimize(device->vertices);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(depths.size()));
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

void BM_StateCacheHit(benchmark::State& state)
{
    OpenDevice open;
    if (!open.device)
    {
        state.SkipWithError("no device");
        return;
    }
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
