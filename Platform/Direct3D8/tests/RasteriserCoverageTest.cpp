// Coverage of the rasteriser: the top-left fill rule on shared edges, the
// span solver against plain per-pixel edge tests, culling by winding, depth
// functions, lines, points and wireframe, perspective-correct colours.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "Platform/Direct3D8/Direct3D8_Raster.h"
#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

class RasteriserCoverage : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        UseTarget(D3DFMT_X8R8G8B8);
        PlainStates();
    }
    uint32_t Rgb(int x, int y) { return Pixel(x, y) & 0xFFFFFF; }
    int CountLit()
    {
        int n = 0;
        for (uint32_t p : AllPixels())
            n += (p & 0xFFFFFF) != 0;
        return n;
    }
    // Additive blending: every covering triangle adds its colour once.
    void Additive()
    {
        m_device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        m_device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
        m_device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    }
};

TEST_F(RasteriserCoverage, SharedEdgesOfAMeshDrawEveryPixelExactlyOnce)
{
    // A grid of quads whose inner corners sit at awkward sub-pixel positions
    // (including exact pixel centres), each split into two triangles; the
    // outer corners lie beyond the target so that the mesh covers it all.
    Additive();
    const int cols = 7, rows = 5;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<float> jitter(-3.0f, 3.0f);
    float gx[rows + 1][cols + 1], gy[rows + 1][cols + 1];
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            float x = -2.0f + (W + 4.0f) * c / cols, y = -2.0f + (H + 4.0f) * r / rows;
            if (r > 0 && r < rows && c > 0 && c < cols) {
                x += jitter(rng);
                y += jitter(rng);
                if ((r + c) % 3 == 0) {
                    x = std::round(x);
                    y = std::round(y);
                }
            }
            gx[r][c] = x;
            gy[r][c] = y;
        }
    std::vector<TLVertex> tris;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            TLVertex a = V(gx[r][c], gy[r][c], 0x00000010), b = V(gx[r][c + 1], gy[r][c + 1], 0x00000010);
            TLVertex d = V(gx[r + 1][c], gy[r + 1][c], 0x00000010), e = V(gx[r + 1][c + 1], gy[r + 1][c + 1], 0x00000010);
            // Alternate the diagonal and the winding.
            if ((r + c) & 1) {
                tris.insert(tris.end(), {a, b, e, a, e, d});
            } else {
                tris.insert(tris.end(), {a, d, b, b, d, e});
            }
        }
    DrawList(tris.data(), (UINT)tris.size() / 3);
    std::vector<uint32_t> px = AllPixels();
    int wrong = 0;
    for (uint32_t p : px)
        wrong += (p & 0xFFFFFF) != 0x10;
    EXPECT_EQ(wrong, 0);
}

TEST_F(RasteriserCoverage, SpansMatchPerPixelEdgeTestsOnRandomTriangles)
{
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-8.0f, 72.0f);
    std::uniform_int_distribution<int> snap(0, 3);
    for (int t = 0; t < 150; ++t) {
        TLVertex v[3];
        for (TLVertex& p : v) {
            float x = pos(rng), y = pos(rng) * 0.75f;
            // Some vertices exactly on pixel centres or half-pixels, where the fill rule decides.
            if (snap(rng) == 0) x = std::round(x);
            if (snap(rng) == 0) y = std::round(y * 2) / 2;
            p = V(x, y, 0xFFFFFFFF);
        }
        Clear(0);
        DrawList(v, 1);
        std::vector<uint32_t> px = AllPixels();
        vxd3d8::RasterVertex r[3];
        for (int i = 0; i < 3; ++i) {
            std::memset(&r[i], 0, sizeof(r[i]));
            r[i].x = v[i].x;
            r[i].y = v[i].y;
        }
        int mismatches = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool drawn = (px[(size_t)y * W + x] & 0xFFFFFF) != 0;
                mismatches += drawn != vxd3d8::ReferenceCoversPixel(r[0], r[1], r[2], x, y);
            }
        ASSERT_EQ(mismatches, 0) << "triangle " << t;
    }
}

TEST_F(RasteriserCoverage, PixelCentresAreAtIntegerCoordinates)
{
    // A rectangle from (2, 3) to (6, 5) covers columns 2..5 and rows 3..4: left and
    // top edges are in, right and bottom edges out.
    TLVertex quad[4] = {V(2, 3), V(6, 3), V(6, 5), V(2, 5)};
    DrawFan(quad, 4);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = x >= 2 && x <= 5 && y >= 3 && y <= 4;
            EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, inside ? 0xFFFFFFu : 0u) << x << "," << y;
        }
}

TEST_F(RasteriserCoverage, CullModesRemoveTheMatchingWinding)
{
    // Clockwise on screen: (10,10) -> (20,10) -> (10,20).
    const TLVertex cw[3] = {V(10, 10), V(20, 10), V(10, 20)};
    const TLVertex ccw[3] = {V(10, 10), V(10, 20), V(20, 10)};
    struct Case {
        DWORD cull;
        bool cwDrawn, ccwDrawn;
    } cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases) {
        m_device->SetRenderState(D3DRS_CULLMODE, c.cull);
        Clear(0);
        DrawList(cw, 1);
        EXPECT_EQ(Rgb(12, 12) != 0, c.cwDrawn) << "cull " << c.cull;
        Clear(0);
        DrawList(ccw, 1);
        EXPECT_EQ(Rgb(12, 12) != 0, c.ccwDrawn) << "cull " << c.cull;
    }
}

TEST_F(RasteriserCoverage, DegenerateAndNonFiniteTrianglesDrawNothing)
{
    const float nan = std::nanf("");
    const TLVertex cases[][3] = {
        {V(5, 5), V(20, 20), V(35, 35)},                 // zero area
        {V(nan, 5), V(20, 5), V(5, 20)},                 // NaN position
        {V(5, 5), V(1e30f, 5), V(5, 20)},                // far beyond any target
        {V(5, 5, ~0u, 0.5f, 0, 0, 0.0f), V(20, 5), V(5, 20)}, // rhw 0
    };
    for (const auto& tri : cases) {
        Clear(0);
        DrawList(tri, 1);
        std::vector<uint32_t> px = AllPixels();
        for (uint32_t p : px)
            ASSERT_EQ(p & 0xFFFFFF, 0u);
    }
}

TEST_F(RasteriserCoverage, DepthFunctionsCompareAgainstTheBuffer)
{
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    const float depths[3] = {0.25f, 0.5f, 0.75f};
    struct Case {
        DWORD func;
        bool pass[3]; // for z below, equal to, above the buffer's 0.5
    } cases[] = {
        {D3DCMP_NEVER, {false, false, false}},  {D3DCMP_LESS, {true, false, false}},
        {D3DCMP_EQUAL, {false, true, false}},   {D3DCMP_LESSEQUAL, {true, true, false}},
        {D3DCMP_GREATER, {false, false, true}}, {D3DCMP_NOTEQUAL, {true, false, true}},
        {D3DCMP_GREATEREQUAL, {false, true, true}}, {D3DCMP_ALWAYS, {true, true, true}},
    };
    for (const Case& c : cases) {
        m_device->SetRenderState(D3DRS_ZFUNC, c.func);
        for (int i = 0; i < 3; ++i) {
            Clear(0, 0.5f);
            TLVertex quad[4] = {V(0, 0, ~0u, depths[i]), V(8, 0, ~0u, depths[i]), V(8, 8, ~0u, depths[i]),
                                V(0, 8, ~0u, depths[i])};
            DrawFan(quad, 4);
            EXPECT_EQ(Rgb(4, 4) != 0, c.pass[i]) << "func " << c.func << " z " << depths[i];
        }
    }
}

TEST_F(RasteriserCoverage, DepthWritesOnlyWhereTheTestPassesAndWritesAreOn)
{
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    Clear(0, 0.5f);
    TLVertex nearQuad[4] = {V(0, 0, ~0u, 0.25f), V(4, 0, ~0u, 0.25f), V(4, 4, ~0u, 0.25f), V(0, 4, ~0u, 0.25f)};
    TLVertex farQuad[4] = {V(4, 0, ~0u, 0.75f), V(8, 0, ~0u, 0.75f), V(8, 4, ~0u, 0.75f), V(4, 4, ~0u, 0.75f)};
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawFan(nearQuad, 4);
    DrawFan(farQuad, 4);
    EXPECT_EQ(Depth(1, 1), (uint16_t)(0.25f * 65535 + 0.5f));
    EXPECT_EQ(Depth(5, 1), (uint16_t)(0.5f * 65535 + 0.5f)); // failed the test: unchanged
    // With writes off the buffer keeps its value even where the test passes.
    Clear(0, 0.5f);
    m_device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    DrawFan(nearQuad, 4);
    EXPECT_NE(Rgb(1, 1), 0u);
    EXPECT_EQ(Depth(1, 1), (uint16_t)(0.5f * 65535 + 0.5f));
}

TEST_F(RasteriserCoverage, LineStripsDrawEachSegmentWithoutItsLastPixelUnlessAsked)
{
    m_device->SetRenderState(D3DRS_LASTPIXEL, FALSE);
    struct LV {
        float x, y, z, rhw;
        DWORD c;
    };
    const LV strip[3] = {{2, 5, 0.5f, 1, 0xFFFFFFFF}, {10, 5, 0.5f, 1, 0xFFFFFFFF}, {10, 9, 0.5f, 1, 0xFFFFFFFF}};
    Draw(D3DPT_LINESTRIP, 2, strip, sizeof(LV), D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    for (int x = 0; x < 14; ++x)
        EXPECT_EQ(Rgb(x, 5) != 0, x >= 2 && x <= 10) << x; // (10,5) starts the second segment
    for (int y = 6; y < 12; ++y)
        EXPECT_EQ(Rgb(10, y) != 0, y < 9) << y;
    m_device->SetRenderState(D3DRS_LASTPIXEL, TRUE);
    Clear(0);
    Draw(D3DPT_LINESTRIP, 2, strip, sizeof(LV), D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_NE(Rgb(10, 9), 0u);
    // A diagonal line steps one pixel per column.
    Clear(0);
    const LV diagonal[2] = {{0, 0, 0.5f, 1, 0xFFFFFFFF}, {8, 8, 0.5f, 1, 0xFFFFFFFF}};
    m_device->SetRenderState(D3DRS_LASTPIXEL, FALSE);
    Draw(D3DPT_LINESTRIP, 1, diagonal, sizeof(LV), D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(CountLit(), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(Rgb(i, i), 0u);
}

TEST_F(RasteriserCoverage, PointAndWireframeFillModes)
{
    const TLVertex tri[3] = {V(3.2f, 4.7f), V(20.4f, 4.2f), V(3.4f, 30.6f)};
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_POINT);
    DrawList(tri, 1);
    EXPECT_EQ(CountLit(), 3);
    EXPECT_NE(Rgb(3, 5), 0u);
    EXPECT_NE(Rgb(20, 4), 0u);
    EXPECT_NE(Rgb(3, 31), 0u);

    Clear(0);
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    DrawList(tri, 1);
    EXPECT_NE(Rgb(10, 5), 0u);  // on the top edge (y = 4.5 there)
    EXPECT_NE(Rgb(3, 15), 0u);  // on the left edge
    EXPECT_EQ(Rgb(8, 10), 0u);  // inside stays empty
}

TEST_F(RasteriserCoverage, ColoursArePerspectiveCorrect)
{
    // Red at the left (w = 1) to black at the right (w = 4), over a full-height strip.
    TLVertex quad[4] = {V(0, 0, 0xFFFF0000, 0.5f, 0, 0, 1.0f), V(64, 0, 0xFF000000, 0.5f, 0, 0, 0.25f),
                        V(64, 48, 0xFF000000, 0.5f, 0, 0, 0.25f), V(0, 48, 0xFFFF0000, 0.5f, 0, 0, 1.0f)};
    DrawFan(quad, 4);
    for (int x : {0, 16, 32, 48, 63}) {
        const float t = x / 64.0f;
        const float rhw = 1.0f + (0.25f - 1.0f) * t;
        const float red = (1.0f - t) * 1.0f / rhw; // (red x rhw) interpolated, divided by rhw
        const int expected = (int)(red * 255.0f + 0.5f);
        const int got = (int)((Pixel(x, 24) >> 16) & 0xFF);
        EXPECT_NEAR(got, expected, 1) << x;
    }
    // Far from the affine answer in the middle (127): the near side weighs more.
    EXPECT_GT((int)((Pixel(32, 24) >> 16) & 0xFF), 180);
}

TEST_F(RasteriserCoverage, ColoursFollowTheUnsnappedVertices)
{
    // Small triangles with steep colour ramps, corners between the 1/16-pixel
    // steps: coverage uses the snapped corners, colours the given ones. Blue
    // marks the covered pixels; red and green must be the plane through the
    // given corners at each pixel centre, within rounding.
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> corner(2.0f, 40.0f), spread(2.0f, 6.0f);
    int worst = 0;
    for (int t = 0; t < 60; ++t) {
        Clear(0);
        const float bx = corner(rng), by = corner(rng);
        float x[3], y[3];
        for (int k = 0; k < 3; ++k) {
            // Odd multiples of 1/32: as far as possible from the snap grid.
            x[k] = std::floor((bx + spread(rng)) * 16.0f) / 16.0f + 1.0f / 32.0f;
            y[k] = std::floor((by + spread(rng)) * 16.0f) / 16.0f + 1.0f / 32.0f;
        }
        const int red[3] = {0, 255, (int)(rng() % 256)}, green[3] = {255, (int)(rng() % 256), 0};
        TLVertex tri[3];
        for (int k = 0; k < 3; ++k)
            tri[k] = V(x[k], y[k], 0xFF0000FFu | ((DWORD)red[k] << 16) | ((DWORD)green[k] << 8));
        DrawList(tri, 1);
        const double area = ((double)x[1] - x[0]) * ((double)y[2] - y[0]) - ((double)x[2] - x[0]) * ((double)y[1] - y[0]);
        if (std::fabs(area) < 2.0) continue; // slivers: gradients too steep to say anything
        for (int py = 0; py < H; ++py)
            for (int px = 0; px < W; ++px) {
                const uint32_t got = Pixel(px, py);
                if ((got & 0xFF) == 0) continue;
                // Barycentric weights of the pixel centre from the given corners.
                const double w1 = (((double)px - x[0]) * ((double)y[2] - y[0]) - ((double)x[2] - x[0]) * ((double)py - y[0])) / area;
                const double w2 = (((double)x[1] - x[0]) * ((double)py - y[0]) - ((double)px - x[0]) * ((double)y[1] - y[0])) / area;
                const double w0 = 1.0 - w1 - w2;
                auto expect = [&](const int* c) {
                    const double v = (w0 * c[0] + w1 * c[1] + w2 * c[2]) / 255.0;
                    return (int)(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
                };
                const int dr = std::abs((int)((got >> 16) & 0xFF) - expect(red));
                const int dg = std::abs((int)((got >> 8) & 0xFF) - expect(green));
                worst = std::max({worst, dr, dg});
                EXPECT_LE(dr, 1) << "triangle " << t << " at " << px << ", " << py;
                EXPECT_LE(dg, 1) << "triangle " << t << " at " << px << ", " << py;
            }
    }
    EXPECT_LE(worst, 1);
}

} // namespace
} // namespace d3d8test
