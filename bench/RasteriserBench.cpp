// Rasteriser throughput of the Direct3D 8 stand-in: pixels and triangles per
// second for full-screen textured opaque quads, alpha-blended quads, quads
// of two texture stages, 100k small lit-colour triangles and an 800 x 600
// frame of mixed state, on 16- and 32-bit targets. Rates are per second of
// wall time, each on one rasteriser thread (the pixel pipeline's fill rate
// per core) and on all (range(1): the thread count, 0 for the machine's
// cores, set through VEXOR_RASTER_THREADS).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/StandInBenchSupport.h"

namespace {

using standinbench::FVF;
using standinbench::Vertex;
// Sizes the render target and the pixel counts alike, so one full-screen quad counts as 800 * 600
// = 480,000 pixels.
constexpr int W = 800, H = 600;

// One device drawing into an 800 x 600 target of the given format with a D16 depth buffer.
class Scene {
public:
    // The 64 x 64 window only serves to get a device, made without a depth buffer of its own;
    // drawing goes to the W x H target. An early return leaves the surface and texture pointers
    // null, which Ok() reports.
    explicit Scene(D3DFORMAT format) : m_bench("RasteriserBench", 64, 64, false), m_device(m_bench.device)
    {
        if (!m_device) return;
        m_device->CreateRenderTarget(W, H, format, D3DMULTISAMPLE_NONE, FALSE, &m_target);
        m_device->CreateDepthStencilSurface(W, H, D3DFMT_D16, D3DMULTISAMPLE_NONE, &m_depth);
        m_device->SetRenderTarget(m_target, m_depth);
        // A 256 x 256 texture with a full mip chain.
        m_device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture);
        // The level count of 0 passed to CreateTexture asks for the whole chain, so a 256-texel
        // side gives nine levels, 256 down to 1, and each must be filled.
        for (DWORD l = 0; l < m_texture->GetLevelCount(); ++l) {
            D3DSURFACE_DESC desc;
            m_texture->GetLevelDesc(l, &desc);
            D3DLOCKED_RECT lr;
            m_texture->LockRect(l, &lr, nullptr, 0);
            // Pitch is in bytes, so the row is found through a byte pointer before the cast to
            // 32-bit texels. Red ramps with x and green with y, scaled to the level's size: x =
            // 128 at level 0 gives 128 * 255 / 256 = 127. Alpha is 0x80 throughout, so blended
            // draws stay translucent.
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                        0x80000000u | ((x * 255 / desc.Width) << 16) | ((y * 255 / desc.Height) << 8) | ((x ^ y) & 0xFF);
            m_texture->UnlockRect(l);
        }
        // The vertices are already in screen space, so no matrices are set. Culling is off because
        // the random triangles wind either way and would otherwise be partly dropped.
        m_device->SetVertexShader(FVF);
        m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    }
    // Runs before m_bench is destroyed, so the device is still alive. The back buffer is bound in
    // place of the target and stage 0 is emptied first, since a Direct3D device holds references
    // to what is bound. GetBackBuffer adds a reference, hence its own Release.
    ~Scene()
    {
        if (m_device) {
            IDirect3DSurface8* bb = nullptr;
            m_device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb);
            m_device->SetRenderTarget(bb, nullptr);
            m_device->SetTexture(0, nullptr);
            if (bb) bb->Release();
        }
        if (m_texture) m_texture->Release();
        if (m_target) m_target->Release();
        if (m_depth) m_depth->Release();
    }
    // Check this before the drawing and state methods, which use m_device without testing it.
    bool Ok() const { return m_device && m_target && m_depth && m_texture; }
    IDirect3DDevice8* Device() { return m_device; }

    // When off, SELECTARG2 passes the diffuse colour through unchanged. The alpha arguments are
    // left at Direct3D's defaults, texture and current, and at stage 0 current means diffuse.
    void Textured(bool on)
    {
        m_device->SetTexture(0, on ? m_texture : nullptr);
        m_device->SetTextureStageState(0, D3DTSS_COLOROP, on ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        m_device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        m_device->SetTextureStageState(0, D3DTSS_ALPHAOP, on ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        m_device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        m_device->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    void Blended(bool on)
    {
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, on);
        m_device->SetRenderState(D3DRS_SRCBLEND, on ? D3DBLEND_SRCALPHA : D3DBLEND_ONE);
        m_device->SetRenderState(D3DRS_DESTBLEND, on ? D3DBLEND_INVSRCALPHA : D3DBLEND_ZERO);
    }
    // Texture coordinates divide by interpolated rhw, so halfway down the screen v is (0 * 0.5 + 2
    // * 1.0) / 2 / 0.75 = 1.33 rather than 1. They run to 2, repeating the texture twice each way.
    void FullScreenQuad(float z, DWORD colour)
    {
        // A perspective quad: the far edge at w = 2.
        const Vertex q[4] = {{0, 0, z, 0.5f, colour, 0, 0},
                             {(float)W, 0, z, 0.5f, colour, 2, 0},
                             {(float)W, (float)H, z, 1.0f, colour, 2, 2},
                             {0, (float)H, z, 1.0f, colour, 0, 2}};
        m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(Vertex));
    }

private:
    // Must stay declared before m_device, which is initialised from it.
    standinbench::BenchDevice m_bench;
    IDirect3DDevice8* m_device;
    IDirect3DSurface8* m_target = nullptr;
    IDirect3DSurface8* m_depth = nullptr;
    IDirect3DTexture8* m_texture = nullptr;
};

D3DFORMAT FormatFor(int bits) { return bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

using Threads = standinbench::RasterThreads;

// Takes totals over the whole run, not per-frame figures: kIsRate divides them by the elapsed
// time.
void Report(benchmark::State& state, double pixels, double triangles)
{
    state.counters["pixels/s"] = benchmark::Counter(pixels, benchmark::Counter::kIsRate);
    state.counters["triangles/s"] = benchmark::Counter(triangles, benchmark::Counter::kIsRate);
}

// One full-screen quad a frame, every pixel counted.
void QuadFrames(benchmark::State& state, Scene& scene, DWORD colour)
{
    // Nothing is cleared between frames, so callers need a depth function that lets the same quad
    // pass again.
    double pixels = 0, triangles = 0;
    for (auto _ : state) {
        scene.Device()->BeginScene();
        scene.FullScreenQuad(0.5f, colour);
        scene.Device()->EndScene();
        pixels += (double)W * H;
        triangles += 2;
    }
    Report(state, pixels, triangles);
}

// Full-screen textured quads, opaque or alpha-blended over what is there (without depth writes).
void TexturedQuads(benchmark::State& state, bool blended)
{
    // Declared before the scene so that the variable is set before the device is created and unset
    // only after it is gone. The other benchmarks keep the same order.
    Threads threads((int)state.range(1));
    Scene scene(FormatFor((int)state.range(0)));
    if (!scene.Ok()) return state.SkipWithError("no device");
    scene.Textured(true);
    scene.Blended(blended);
    // The depth buffer is never cleared here; ALWAYS makes every counted pixel get drawn whatever
    // it holds.
    scene.Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    if (blended) scene.Device()->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // The blended quad's alpha of 0x80 is multiplied by the texture's 0x80, so the source weight
    // is about 0.25.
    QuadFrames(state, scene, blended ? 0x80FFFFFF : 0xFFFFFFFF);
}

void BM_TexturedOpaqueQuad(benchmark::State& state) { TexturedQuads(state, false); }

void BM_AlphaBlendedQuad(benchmark::State& state) { TexturedQuads(state, true); }

void BM_TwoStageQuad(benchmark::State& state)
{
    Threads threads((int)state.range(1));
    // A base texture times the diffuse colour, then times a second texture (a light map's layout).
    Scene scene(FormatFor((int)state.range(0)));
    if (!scene.Ok()) return state.SkipWithError("no device");
    scene.Textured(true);
    scene.Blended(false);
    IDirect3DDevice8* d = scene.Device();
    // GetTexture adds a reference, which the Release at the end gives back.
    IDirect3DBaseTexture8* texture = nullptr;
    d->GetTexture(0, &texture);
    d->SetTexture(1, texture);
    // The vertex carries a single coordinate set, while stage 1 would by default read set 1.
    d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    // Doubling the product keeps mid-tones level: 0.5 * 0.5 * 2 = 0.5. Alpha passes through from
    // stage 0.
    d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d->SetTextureStageState(1, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(1, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
    d->SetTextureStageState(1, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    QuadFrames(state, scene, 0xFFFFFFFF);
    // The scene's destructor empties only stage 0, so stage 1 has to be unbound here.
    d->SetTexture(1, nullptr);
    if (texture) texture->Release();
}

void BM_SmallLitTriangles(benchmark::State& state)
{
    Threads threads((int)state.range(1));
    Scene scene(FormatFor((int)state.range(0)));
    if (!scene.Ok()) return state.SkipWithError("no device");
    scene.Textured(false);
    scene.Blended(false);
    // 100k triangles of about 8 pixels each with per-vertex colours (the software lighting's output).
    const int count = 100000;
    std::vector<Vertex> v((size_t)count * 3);
    // A fixed seed gives the same triangles on each run. Positions stop 4 short of the right and
    // bottom edges, so the 4-pixel legs stay on the target.
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> px(0.0f, (float)W - 4), py(0.0f, (float)H - 4), z(0.0f, 1.0f);
    for (int i = 0; i < count; ++i) {
        const float x = px(rng), y = py(rng), d = z(rng);
        // The XORs below invert green at the second corner and red at the third, so colour varies
        // across each triangle while alpha stays 0xFF.
        const DWORD c = 0xFF000000u | (rng() & 0xFFFFFF);
        v[(size_t)i * 3 + 0] = {x, y, d, 1.0f, c, 0, 0};
        v[(size_t)i * 3 + 1] = {x + 4.0f, y, d, 1.0f, c ^ 0x00FF00, 0, 0};
        v[(size_t)i * 3 + 2] = {x, y + 4.0f, d, 1.0f, c ^ 0xFF0000, 0, 0};
    }
    scene.Device()->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    double triangles = 0;
    for (auto _ : state) {
        // Only depth is reset, so each frame repeats the same depth tests; colour is left from the
        // frame before.
        scene.Device()->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        scene.Device()->BeginScene();
        scene.Device()->DrawPrimitiveUP(D3DPT_TRIANGLELIST, count, v.data(), sizeof(Vertex));
        scene.Device()->EndScene();
        triangles += count;
    }
    // Legs of 4 give an area of 4 * 4 / 2 = 8 pixels. This is submitted area, including pixels
    // that fail the depth test.
    Report(state, triangles * 8.0, triangles);
}

void BM_MixedFrame(benchmark::State& state)
{
    Threads threads((int)state.range(1));
    // Background, a few hundred textured opaque and blended mid-size triangles, 2D overlay quads.
    Scene scene(FormatFor((int)state.range(0)));
    if (!scene.Ok()) return state.SkipWithError("no device");
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> px(0.0f, (float)W), py(0.0f, (float)H), z(0.1f, 0.9f);
    // Mid-size triangles in 48-pixel boxes; their covered area is counted once here.
    std::vector<Vertex> tris(600 * 3);
    std::uniform_real_distribution<float> offset(0.0f, 48.0f);
    double meshPixels = 0;
    for (size_t t = 0; t < 600; ++t) {
        // The scaling keeps each box on the target: 800 * 0.94 + 48 = 800 across and 600 * 0.9 +
        // 48 = 588 down, so the areas summed below need no clipping.
        const float bx = px(rng) * 0.94f, by = py(rng) * 0.9f;
        for (size_t k = 0; k < 3; ++k)
            tris[t * 3 + k] = {bx + offset(rng), by + offset(rng), z(rng), 1.0f, 0xC0FFFFFFu, (float)k * 0.5f,
                               (float)(k % 2)};
        const Vertex& a = tris[t * 3];
        const Vertex& b = tris[t * 3 + 1];
        const Vertex& c = tris[t * 3 + 2];
        // Half the cross product of two edges; fabs is needed because the winding is random.
        meshPixels += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * 0.5;
    }
    double pixels = 0, triangles = 0;
    for (auto _ : state) {
        IDirect3DDevice8* d = scene.Device();
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000020, 1.0f, 0);
        d->BeginScene();
        // State carries over from the end of the previous frame, which leaves blending on,
        // texturing off and depth writes off, so it is set again here.
        scene.Textured(true);
        scene.Blended(false);
        // The background leaves depth at the cleared 1.0.
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        scene.FullScreenQuad(0.99f, 0xFF808080);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 400, tris.data(), sizeof(Vertex));
        scene.Blended(true);
        d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // The last 200 triangles, from vertex 1200 on, are tested against the opaque ones' depth
        // but do not write their own.
        d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 200, tris.data() + 400 * 3, sizeof(Vertex));
        scene.Textured(false);
        // At z = 0 the overlay passes LESSEQUAL over everything. Blending is still on, so the
        // quads mix at about half weight; the last one spans x = 742 to 772.
        for (int i = 0; i < 20; ++i) {
            const float x = 20.0f + (float)i * 38.0f;
            const Vertex q[4] = {{x, 560, 0, 1, 0x80FFFF00, 0, 0}, {x + 30, 560, 0, 1, 0x80FFFF00, 0, 0},
                                 {x + 30, 590, 0, 1, 0x80FFFF00, 0, 0}, {x, 590, 0, 1, 0x80FFFF00, 0, 0}};
            d->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, q, sizeof(Vertex));
        }
        d->EndScene();
        // Each overlay quad is 30 * 30 = 900 pixels. Overlapping and depth-rejected areas count in
        // full.
        pixels += (double)W * H + meshPixels + 20 * 900;
        triangles += 2 + 600 + 40;
    }
    Report(state, pixels, triangles);
}

} // namespace

// Four runs each: range(0) is the target's bits and range(1) the thread count. Real time is used
// because CPU time of the benchmark's own thread would leave out work done on other threads.
BENCHMARK(BM_TexturedOpaqueQuad)->ArgsProduct({{16, 32}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AlphaBlendedQuad)->ArgsProduct({{16, 32}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TwoStageQuad)->ArgsProduct({{16, 32}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallLitTriangles)->ArgsProduct({{16, 32}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MixedFrame)->ArgsProduct({{16, 32}, {1, 0}})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
