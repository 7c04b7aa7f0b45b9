// The tile rasteriser: a frame of recorded draws and clears gives the same
// bytes on any number of threads as the same primitives drawn one at a time; whatever
// reads or frees what a recorded draw uses sees the draw done first; the
// worker pool runs every job index once, also in a child made by fork().
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <vector>

#include "Platform/Direct3D8/Direct3D8_Tiles.h"
#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

struct Primitive {
    D3DPRIMITIVETYPE type;
    std::vector<TLVertex> v;
    int state; // index into the frame's state settings
};

// A target of its own size and format, with a lockable depth surface.
struct Target {
    IDirect3DSurface8* colour = nullptr;
    IDirect3DSurface8* depth = nullptr;
    void Release()
    {
        if (colour) colour->Release();
        if (depth) depth->Release();
        colour = depth = nullptr;
    }
};

class TileRasteriser : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        PlainStates();
        std::vector<uint32_t> l0(64), l1(16), l2(4), l3(1);
        for (int i = 0; i < 64; ++i)
            l0[(size_t)i] = 0x80000000u | (uint32_t)(i * 4) << 16 | (uint32_t)((i * 37) & 0xFF) << 8 | (uint32_t)(255 - i);
        for (uint32_t& t : l1)
            t = 0xC000FF00u;
        for (uint32_t& t : l2)
            t = 0xFF0000FFu;
        l3[0] = 0x40FF0000u;
        m_texture = MakeTexture(8, 8, D3DFMT_A8R8G8B8, {l0, l1, l2, l3});
    }
    void TearDown() override
    {
        m_device->SetTexture(0, nullptr);
        if (m_texture) m_texture->Release();
        DeviceTest::TearDown();
    }

    Target MakeTarget(int width, int height, D3DFORMAT format)
    {
        Target t;
        EXPECT_EQ(m_device->CreateRenderTarget(width, height, format, D3DMULTISAMPLE_NONE, TRUE, &t.colour), D3D_OK);
        EXPECT_EQ(m_device->CreateDepthStencilSurface(width, height, D3DFMT_D16_LOCKABLE, D3DMULTISAMPLE_NONE, &t.depth),
                  D3D_OK);
        return t;
    }

    static std::vector<uint8_t> Bytes(IDirect3DSurface8* s)
    {
        D3DSURFACE_DESC desc;
        s->GetDesc(&desc);
        D3DLOCKED_RECT lr;
        std::vector<uint8_t> out;
        if (s->LockRect(&lr, nullptr, D3DLOCK_READONLY) != D3D_OK) return out;
        const size_t row = (size_t)desc.Width * (desc.Format == D3DFMT_X8R8G8B8 ? 4 : 2);
        for (UINT y = 0; y < desc.Height; ++y) {
            const uint8_t* p = static_cast<const uint8_t*>(lr.pBits) + (size_t)y * lr.Pitch;
            out.insert(out.end(), p, p + row);
        }
        s->UnlockRect();
        return out;
    }

    // The frame's state settings: depth-tested gouraud, textured with mip levels,
    // alpha-blended, additive, flat-shaded wireframe, and plain for lines and points.
    void ApplyState(int state)
    {
        IDirect3DDevice8* d = m_device;
        const bool textured = state == 1 || state == 2;
        d->SetTexture(0, textured ? m_texture : nullptr);
        d->SetTextureStageState(0, D3DTSS_COLOROP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_ALPHAOP, textured ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
        d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        d->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        d->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
        d->SetRenderState(D3DRS_ZENABLE, state == 0 || state == 1 ? D3DZB_TRUE : D3DZB_FALSE);
        d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
        d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHABLENDENABLE, state == 2 || state == 3);
        d->SetRenderState(D3DRS_SRCBLEND, state == 3 ? D3DBLEND_ONE : D3DBLEND_SRCALPHA);
        d->SetRenderState(D3DRS_DESTBLEND, state == 3 ? D3DBLEND_ONE : D3DBLEND_INVSRCALPHA);
        d->SetRenderState(D3DRS_SHADEMODE, state == 4 ? D3DSHADE_FLAT : D3DSHADE_GOURAUD);
        d->SetRenderState(D3DRS_FILLMODE, state == 4 ? D3DFILL_WIREFRAME : D3DFILL_SOLID);
        d->SetRenderState(D3DRS_LASTPIXEL, state == 5);
    }

    // Random primitives over a width x height target: many small triangles
    // (more than one binning stretch), large ones across many bands, strips,
    // fans, lines and points, all overlapping.
    static std::vector<Primitive> MakePrimitives(int width, int height, unsigned seed, int smallCount)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> px(-10.0f, (float)width + 10.0f), py(-10.0f, (float)height + 10.0f);
        std::uniform_real_distribution<float> near(-6.0f, 6.0f), z(0.0f, 1.0f), uv(-1.0f, 2.0f), rhw(0.2f, 1.0f);
        auto vertex = [&](float x, float y) {
            return TLVertex{x, y, z(rng), rhw(rng), (DWORD)rng(), uv(rng), uv(rng)};
        };
        std::vector<Primitive> out;
        for (int i = 0; i < smallCount; ++i) {
            const float x = px(rng), y = py(rng);
            out.push_back({D3DPT_TRIANGLELIST,
                           {vertex(x, y), vertex(x + near(rng), y + near(rng)), vertex(x + near(rng), y + near(rng))},
                           (int)(rng() % 4)});
        }
        for (int i = 0; i < 40; ++i)
            out.push_back({D3DPT_TRIANGLELIST, {vertex(px(rng), py(rng)), vertex(px(rng), py(rng)), vertex(px(rng), py(rng))},
                           (int)(rng() % 5)});
        for (int i = 0; i < 6; ++i) {
            Primitive strip{i % 2 ? D3DPT_TRIANGLESTRIP : D3DPT_TRIANGLEFAN, {}, (int)(rng() % 5)};
            for (int k = 0; k < 7; ++k)
                strip.v.push_back(vertex(px(rng), py(rng)));
            out.push_back(strip);
        }
        for (int i = 0; i < 30; ++i)
            out.push_back({D3DPT_LINESTRIP, {vertex(px(rng), py(rng)), vertex(px(rng), py(rng)), vertex(px(rng), py(rng))}, 5});
        Primitive points{D3DPT_POINTLIST, {}, 5};
        for (int i = 0; i < 200; ++i)
            points.v.push_back(vertex(px(rng), py(rng)));
        out.push_back(points);
        return out;
    }

    static UINT Count(const Primitive& p)
    {
        const UINT n = (UINT)p.v.size();
        switch (p.type) {
        case D3DPT_TRIANGLELIST: return n / 3;
        case D3DPT_LINESTRIP: return n - 1;
        case D3DPT_POINTLIST: return n;
        default: return n - 2;
        }
    }

    // Draws the primitives into the target: all in one scene, or each in its own. Halfway through, two
    // rectangles are cleared (colour in one, depth in the other), in the scene.
    void DrawInto(const Target& t, const std::vector<Primitive>& prims, bool oneScene)
    {
        ASSERT_EQ(m_device->SetRenderTarget(t.colour, t.depth), D3D_OK);
        ASSERT_EQ(m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0), D3D_OK);
        m_device->SetVertexShader(TL_FVF);
        if (oneScene) {
            ASSERT_EQ(m_device->BeginScene(), D3D_OK);
        }
        for (size_t i = 0; i < prims.size(); ++i) {
            const Primitive& p = prims[i];
            if (i == prims.size() / 2) {
                const D3DRECT colour = {10, 5, 150, 90}, depth = {60, 30, 400, 300};
                EXPECT_EQ(m_device->Clear(1, &colour, D3DCLEAR_TARGET, 0xFF806040, 1.0f, 0), D3D_OK);
                EXPECT_EQ(m_device->Clear(1, &depth, D3DCLEAR_ZBUFFER, 0, 0.25f, 0), D3D_OK);
            }
            if (!oneScene) {
                ASSERT_EQ(m_device->BeginScene(), D3D_OK);
            }
            ApplyState(p.state);
            EXPECT_EQ(m_device->DrawPrimitiveUP(p.type, Count(p), p.v.data(), sizeof(TLVertex)), D3D_OK);
            if (!oneScene) {
                ASSERT_EQ(m_device->EndScene(), D3D_OK);
            }
        }
        if (oneScene) {
            ASSERT_EQ(m_device->EndScene(), D3D_OK);
        }
    }

    IDirect3DTexture8* m_texture = nullptr;
};

TEST_F(TileRasteriser, AFrameGivesTheSameBytesOnEveryThreadCountAsPrimitivesDrawnOneByOne)
{
    struct Size {
        int width, height;
        D3DFORMAT format;
    };
    const Size sizes[2] = {{320, 200, D3DFMT_X8R8G8B8}, {203, 157, D3DFMT_R5G6B5}};
    Target targets[2] = {MakeTarget(320, 200, D3DFMT_X8R8G8B8), MakeTarget(203, 157, D3DFMT_R5G6B5)};
    std::vector<Primitive> prims[2] = {MakePrimitives(320, 200, 3u, 3000), MakePrimitives(203, 157, 4u, 2500)};

    // The reference: one primitive per scene, so nothing is ever pending alongside it.
    std::vector<uint8_t> reference[2][2];
    D3D8_GetConfig().rasterThreads = 1;
    for (int t = 0; t < 2; ++t) {
        DrawInto(targets[t], prims[t], false);
        reference[t][0] = Bytes(targets[t].colour);
        reference[t][1] = Bytes(targets[t].depth);
        // Not a blank picture: most pixels were drawn over.
        int changed = 0;
        const int bpp = sizes[t].format == D3DFMT_X8R8G8B8 ? 4 : 2;
        for (size_t i = 0; i + bpp <= reference[t][0].size(); i += (size_t)bpp)
            changed += std::memcmp(&reference[t][0][i], &reference[t][0][0], (size_t)bpp) != 0;
        EXPECT_GT(changed, sizes[t].width * sizes[t].height / 2);
    }
    for (int threads : {1, 2, 8}) {
        D3D8_GetConfig().rasterThreads = threads;
        // Both targets drawn in one frame each, the second after a change of target.
        for (int t = 0; t < 2; ++t)
            DrawInto(targets[t], prims[t], true);
        for (int t = 0; t < 2; ++t) {
            EXPECT_TRUE(Bytes(targets[t].colour) == reference[t][0]) << threads << " threads, target " << t;
            EXPECT_TRUE(Bytes(targets[t].depth) == reference[t][1]) << threads << " threads, depth " << t;
        }
    }
    for (Target& t : targets)
        t.Release();
}

TEST_F(TileRasteriser, WhatReadsOrFreesWhatAPendingDrawUsesSeesTheDrawDone)
{
    D3D8_GetConfig().rasterThreads = 4;
    UseTarget(D3DFMT_X8R8G8B8);
    PlainStates();
    IDirect3DTexture8* green = MakeTexture(2, 2, D3DFMT_A8R8G8B8, {{0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00}});
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(4 * sizeof(TLVertex), 0, TL_FVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    const TLVertex right[4] = {V(40, 0, 0xFFFF0000), V(64, 0, 0xFFFF0000), V(64, 48, 0xFFFF0000), V(40, 48, 0xFFFF0000)};
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, right, sizeof(right));
    vb->Unlock();

    m_device->SetVertexShader(TL_FVF);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    // A textured quad whose texture is released before the scene ends.
    m_device->SetTexture(0, green);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    const TLVertex left[4] = {V(0, 0, ~0u, 0.5f, 0, 0), V(20, 0, ~0u, 0.5f, 1, 0), V(20, 48, ~0u, 0.5f, 1, 1),
                              V(0, 48, ~0u, 0.5f, 0, 1)};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, left, sizeof(TLVertex)), D3D_OK);
    m_device->SetTexture(0, nullptr);
    EXPECT_EQ(green->Release(), 0u);
    // A quad from a vertex buffer released before the scene ends.
    PlainStates();
    m_device->SetStreamSource(0, vb, sizeof(TLVertex));
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    m_device->SetStreamSource(0, nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
    // A lock in the middle of the scene sees both.
    EXPECT_EQ(Pixel(10, 24) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(50, 24) & 0xFFFFFF, 0xFF0000u);
    // A draw into a target that is then swapped out and released: the draw lands first.
    IDirect3DSurface8* other = nullptr;
    ASSERT_EQ(m_device->CreateRenderTarget(W, H, D3DFMT_X8R8G8B8, D3DMULTISAMPLE_NONE, TRUE, &other), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(other, nullptr), D3D_OK);
    const TLVertex middle[4] = {V(24, 0, 0xFF0000FF), V(36, 0, 0xFF0000FF), V(36, 48, 0xFF0000FF), V(24, 48, 0xFF0000FF)};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, middle, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(m_device->SetRenderTarget(m_target, m_depth), D3D_OK);
    EXPECT_EQ(other->Release(), 0u);
    // A texture changed between two draws of one scene: each draw samples what it had.
    IDirect3DTexture8* changing = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {{0xFFFF00FF}});
    m_device->SetTexture(0, changing);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    const TLVertex top[4] = {V(21, 0), V(39, 0), V(39, 20), V(21, 20)};
    const TLVertex bottom[4] = {V(21, 28), V(39, 28), V(39, 48), V(21, 48)};
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, top, sizeof(TLVertex)), D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(changing->LockRect(0, &lr, nullptr, 0), D3D_OK);
    *static_cast<uint32_t*>(lr.pBits) = 0xFF00FFFFu;
    changing->UnlockRect(0);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, bottom, sizeof(TLVertex)), D3D_OK);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    m_device->SetTexture(0, nullptr);
    changing->Release();
    EXPECT_EQ(Pixel(30, 10) & 0xFFFFFF, 0xFF00FFu);
    EXPECT_EQ(Pixel(30, 38) & 0xFFFFFF, 0x00FFFFu);
    EXPECT_EQ(Pixel(10, 24) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(TileRasteriser, TheThreadCountComesFromTheConfiguration)
{
    D3D8_GetConfig().rasterThreads = 3;
    EXPECT_EQ(vxd3d8::RasterThreadCount(), 3);
    D3D8_ResetConfig();
    EXPECT_GE(vxd3d8::RasterThreadCount(), 1);
}

TEST(TileWorkers, EveryIndexRunsOnceForAnyThreadAndJobCount)
{
    for (int threads : {1, 2, 3, 8, 16})
        for (int count : {1, 2, 7, 100, 1000}) {
            std::vector<std::atomic<int>> runs((size_t)count);
            vxd3d8::RunOnWorkers(threads, count, [&](int i) { runs[(size_t)i].fetch_add(1); });
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(runs[(size_t)i].load(), 1) << threads << " threads, " << count << " jobs, index " << i;
        }
}

#if defined(__SANITIZE_THREAD__)
#define VX3D_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VX3D_UNDER_TSAN 1
#endif
#endif

TEST(TileWorkers, AChildMadeByForkRunsJobsOnItsOwnThreads)
{
#ifdef VX3D_UNDER_TSAN
    GTEST_SKIP() << "ThreadSanitizer ends a child of a threaded process that starts threads";
#endif
    // The parent's threads exist before the fork and do not exist in the child.
    std::atomic<int> sum{0};
    vxd3d8::RunOnWorkers(8, 64, [&](int i) { sum.fetch_add(i); });
    ASSERT_EQ(sum.load(), 64 * 63 / 2);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20); // a hang ends the child by its signal
        std::atomic<int> childSum{0};
        vxd3d8::RunOnWorkers(8, 64, [&](int i) { childSum.fetch_add(i); });
        _exit(childSum.load() == 64 * 63 / 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

} // namespace
} // namespace d3d8test
