// Frames of the Direct3D 8 stand-in on the sample content's torus (40,000
// triangles, lit per vertex, textured with a mip-mapped checker), handed over
// as the engine's software path does: pre-transformed, lit vertices and one
// indexed list, then Clear, the draw and Present, as in a viewer frame. At
// 800 x 600 and 1600 x 1200, on one rasteriser thread and on all (range(1):
// the thread count, 0 for the machine's cores, set through
// VEXOR_RASTER_THREADS).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/StandInBenchSupport.h"

namespace {

using standinbench::FVF;
using standinbench::Vertex;

struct Vec {
    float x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Tip(Vec p) // as the sample content: the axis tipped 60 degrees toward the viewer
{
    const float c = 0.5f, s = 0.8660254f;
    return {p.x, p.y * c - p.z * s, p.y * s + p.z * c};
}

// The torus of the sample content (major radius 20, minor 8, 200 x 100 quads),
// seen from 70 units away, lit by one directional light and an ambient term.
void MakeTorus(int width, int height, std::vector<Vertex>& vertices, std::vector<WORD>& indices)
{
    const int segments = 200, rings = 100;
    const float pi = 3.14159265f, major = 20.0f, minor = 8.0f, distance = 70.0f;
    const float focal = 1.0f / std::tan(30.0f * pi / 180.0f) * (float)height * 0.5f;
    const Vec light = {0.3f, 0.5f, -0.81f}; // toward the light
    std::vector<Vec> world, normals;
    for (int g = 0; g <= segments; ++g) {
        const float phi = (float)g / (float)segments * 2.0f * pi;
        for (int r = 0; r <= rings; ++r) {
            const float theta = (float)r / (float)rings * 2.0f * pi;
            const float reach = major + minor * std::cos(theta);
            const Vec p = Tip({reach * std::cos(phi), minor * std::sin(theta), reach * std::sin(phi)});
            const Vec n = Tip({std::cos(theta) * std::cos(phi), std::sin(theta), std::cos(theta) * std::sin(phi)});
            world.push_back(p);
            normals.push_back(n);
            const float zc = p.z + distance;
            const float lit = 0.25f + 0.75f * std::max(0.0f, Dot(n, light));
            const DWORD c = (DWORD)std::min(255.0f, lit * 255.0f);
            vertices.push_back({(float)width * 0.5f + p.x * focal / zc, (float)height * 0.5f - p.y * focal / zc,
                                1.0f - 10.0f / zc, 1.0f / zc, 0xFF000000u | c << 16 | c << 8 | c,
                                (float)g / (float)segments * 16.0f, (float)r / (float)rings * 4.0f});
        }
    }
    const int row = rings + 1;
    const Vec eye = {0.0f, 0.0f, -distance};
    for (int g = 0; g < segments; ++g)
        for (int r = 0; r < rings; ++r) {
            const WORD p00 = (WORD)(g * row + r), p01 = (WORD)(g * row + r + 1);
            const WORD p10 = (WORD)((g + 1) * row + r), p11 = (WORD)((g + 1) * row + r + 1);
            const WORD tris[2][3] = {{p00, p10, p11}, {p00, p11, p01}};
            for (const auto& t : tris) {
                // Front faces clockwise on screen, back faces the other way round, for the device to cull.
                const Vertex &a = vertices[t[0]], &b = vertices[t[1]], &c = vertices[t[2]];
                const float area = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
                const bool front = Dot(normals[t[0]], Sub(eye, world[t[0]])) > 0.0f;
                const bool swap = front ? area < 0.0f : area > 0.0f;
                indices.push_back(t[0]);
                indices.push_back(swap ? t[2] : t[1]);
                indices.push_back(swap ? t[1] : t[2]);
            }
        }
}

class TorusScene {
public:
    TorusScene(int width, int height) : m_bench("TorusFrameBench", width, height, true), m_device(m_bench.device)
    {
        if (!m_device) return;
        // The checker of the sample content: 256 x 256, eight squares a side, a full mip chain.
        m_device->CreateTexture(256, 256, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &m_texture);
        for (DWORD l = 0; m_texture && l < m_texture->GetLevelCount(); ++l) {
            D3DSURFACE_DESC desc;
            m_texture->GetLevelDesc(l, &desc);
            D3DLOCKED_RECT lr;
            m_texture->LockRect(l, &lr, nullptr, 0);
            const UINT square = std::max(1u, desc.Width / 8);
            for (UINT y = 0; y < desc.Height; ++y)
                for (UINT x = 0; x < desc.Width; ++x)
                    reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch)[x] =
                        ((x / square + y / square) & 1) ? 0xFF3060C0u : 0xFFE0E0E0u;
            m_texture->UnlockRect(l);
        }
        MakeTorus(width, height, m_vertices, m_indices);
        IDirect3DDevice8* d = m_device;
        d->SetVertexShader(FVF);
        d->SetTexture(0, m_texture);
        d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_POINT);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
    }
    ~TorusScene()
    {
        if (m_device) m_device->SetTexture(0, nullptr);
        if (m_texture) m_texture->Release();
    }
    bool Ok() const { return m_device && m_texture; }

    void Frame()
    {
        IDirect3DDevice8* d = m_device;
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        d->BeginScene();
        d->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, (UINT)m_vertices.size(), (UINT)m_indices.size() / 3,
                                  m_indices.data(), D3DFMT_INDEX16, m_vertices.data(), sizeof(Vertex));
        d->EndScene();
        d->Present(nullptr, nullptr, nullptr, nullptr);
    }

private:
    standinbench::BenchDevice m_bench;
    IDirect3DDevice8* m_device;
    IDirect3DTexture8* m_texture = nullptr;
    std::vector<Vertex> m_vertices;
    std::vector<WORD> m_indices;
};

void BM_TorusFrame(benchmark::State& state)
{
    const int width = (int)state.range(0), height = width * 3 / 4;
    standinbench::RasterThreads threads((int)state.range(1));
    TorusScene scene(width, height);
    if (!scene.Ok()) return state.SkipWithError("no device");
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(BM_TorusFrame)
    ->Args({800, 1})
    ->Args({800, 0})
    ->Args({1600, 1})
    ->Args({1600, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
