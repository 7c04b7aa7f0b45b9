// Primitive assembly and vertex layouts: strips keep one winding, lists and
// points, indexed draws with a base vertex, flat shading, a second texture
// coordinate set, vertices without colours.
#include <cmath>
#include <cstring>

#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

// Draws small figures in screen coordinates through the device and checks chosen pixels of the
// result. The inherited SetUp has to run first, because UseTarget and PlainStates both call the
// device it creates. After them a test starts with a black target, culling and depth testing off,
// and the vertex colour passed straight through. Where a second draw should leave pixels black,
// Clear comes in between so that the first draw cannot show.
class PrimitiveAssembly : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        UseTarget(D3DFMT_X8R8G8B8);
        PlainStates();
    }
    uint32_t Rgb(int x, int y) { return Pixel(x, y) & 0xFFFFFF; }
};

// Every second strip triangle lists its vertices in reverse: triangle 0 is (0,0) (8,0) (0,8),
// clockwise, while triangle 1 is (8,0) (0,8) (8,8), counter-clockwise as listed. Culling has to
// allow for that flip, or half the strip would vanish in either mode.
TEST_F(PrimitiveAssembly, StripTrianglesKeepOneWindingForCulling)
{
    // A clockwise strip: (0,0) (0,8) ... seen as quads of two triangles each.
    const TLVertex strip[6] = {V(0, 0), V(8, 0), V(0, 8), V(8, 8), V(0, 16), V(8, 16)};
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW); // keeps clockwise triangles
    Draw(D3DPT_TRIANGLESTRIP, 4, strip, 28, TL_FVF);
    // Column 4 crosses the four triangles in turn: the upper diagonal is x + y = 8, so row 1 is in
    // triangle 0 and row 6 in triangle 1; rows 9 and 14 repeat this 8 lower.
    for (int y : {1, 6, 9, 14})
        EXPECT_EQ(Rgb(4, y), 0xFFFFFFu) << y;
    Clear(0);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    Draw(D3DPT_TRIANGLESTRIP, 4, strip, 28, TL_FVF);
    for (int y : {1, 6, 9, 14})
        EXPECT_EQ(Rgb(4, y), 0u) << y;
}

TEST_F(PrimitiveAssembly, LineListsAndPointLists)
{
    struct LV {
        float x, y, z, rhw;
        DWORD c;
    };
    const LV lines[4] = {{1, 1, 0, 1, 0xFFFF0000}, {5, 1, 0, 1, 0xFFFF0000}, {1, 3, 0, 1, 0xFF00FF00},
                         {5, 3, 0, 1, 0xFF00FF00}};
    // With the last pixel off, the line from x = 1 to x = 5 lights columns 1 to 4 and leaves 5
    // black.
    m_device->SetRenderState(D3DRS_LASTPIXEL, FALSE);
    Draw(D3DPT_LINELIST, 2, lines, sizeof(LV), D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(Rgb(1, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(4, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(5, 1), 0u);
    EXPECT_EQ(Rgb(2, 3), 0x00FF00u);
    EXPECT_EQ(Rgb(2, 2), 0u);
    Clear(0);
    Draw(D3DPT_POINTLIST, 4, lines, sizeof(LV), D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(Rgb(1, 1), 0xFF0000u);
    EXPECT_EQ(Rgb(5, 3), 0x00FF00u);
    EXPECT_EQ(Rgb(3, 1), 0u);
}

TEST_F(PrimitiveAssembly, IndexedDrawsCountFromTheBaseVertex)
{
    // Vertices 0..3 red far left, 4..7 green: base vertex 4 with indices 0..3 draws the green quad.
    TLVertex v[8] = {V(0, 0, 0xFFFF0000), V(4, 0, 0xFFFF0000), V(4, 4, 0xFFFF0000), V(0, 4, 0xFFFF0000),
                     V(10, 0, 0xFF00FF00), V(14, 0, 0xFF00FF00), V(14, 4, 0xFF00FF00), V(10, 4, 0xFF00FF00)};
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(v), 0, TL_FVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(16, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* p = nullptr;
    vb->Lock(0, 0, &p, 0);
    std::memcpy(p, v, sizeof(v));
    vb->Unlock();
    const DWORD idx[4] = {0, 1, 2, 3};
    ib->Lock(0, 0, &p, 0);
    std::memcpy(p, idx, sizeof(idx));
    ib->Unlock();
    m_device->SetVertexShader(TL_FVF);
    m_device->SetStreamSource(0, vb, 28);
    m_device->SetIndices(ib, 4);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, 4, 0, 2), D3D_OK);
    // The declared range of 5 vertices from base 4 would reach vertex 8, so the call fails even
    // though the indices stop at 3.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLEFAN, 0, 5, 0, 2), D3DERR_INVALIDCALL); // past vertex 7
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_EQ(Rgb(12, 2), 0x00FF00u);
    EXPECT_EQ(Rgb(2, 2), 0u);
    // The device holds bound buffers, so they are unbound before Release is expected to return 0.
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
    EXPECT_EQ(vb->Release(), 0u);
    EXPECT_EQ(ib->Release(), 0u);
}

TEST_F(PrimitiveAssembly, FlatShadingTakesTheFirstVertexColour)
{
    const TLVertex tri[3] = {V(0, 0, 0xFF0000FF), V(32, 0, 0xFFFF0000), V(0, 32, 0xFF00FF00)};
    m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    DrawList(tri, 1);
    EXPECT_EQ(Rgb(2, 2), 0x0000FFu);
    // (20,5) is nearest the red vertex: interpolation would give about 0.63 red, 0.16 green and
    // 0.22 blue.
    EXPECT_EQ(Rgb(20, 5), 0x0000FFu);
    m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    DrawList(tri, 1);
    EXPECT_NE(Rgb(20, 5), 0x0000FFu);
}

TEST_F(PrimitiveAssembly, FlatShadingTakesEachPrimitiveTypesOwnVertex)
{
    // List triangle i takes vertex 3i, strip triangle i vertex i, fan triangle i vertex i + 1;
    // each triangle is looked at near its centroid.
    const DWORD colours[6] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0xFFFF00FF, 0xFF00FFFF};
    struct Case {
        D3DPRIMITIVETYPE type;
        UINT triangles;
        float xy[6][2];
    };
    const Case cases[] = {
        {D3DPT_TRIANGLELIST, 2, {{2, 2}, {30, 2}, {2, 40}, {62, 6}, {62, 46}, {34, 46}}},
        {D3DPT_TRIANGLESTRIP, 4, {{0, 0}, {0, 40}, {16, 0}, {16, 40}, {32, 0}, {32, 40}}},
        {D3DPT_TRIANGLEFAN, 4, {{32, 24}, {12, 4}, {52, 4}, {60, 30}, {32, 46}, {4, 30}}},
    };
    m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    for (const Case& c : cases) {
        Clear(0);
        TLVertex v[6];
        for (int k = 0; k < 6; ++k)
            v[k] = V(c.xy[k][0], c.xy[k][1], colours[k]);
        Draw(c.type, c.triangles, v, sizeof(TLVertex), TL_FVF);
        for (UINT i = 0; i < c.triangles; ++i) {
            int a = (int)(3 * i), b = a + 1, d = a + 2, provoking = a;
            if (c.type == D3DPT_TRIANGLESTRIP) a = (int)i, b = a + 1, d = a + 2, provoking = (int)i;
            if (c.type == D3DPT_TRIANGLEFAN) a = 0, b = (int)i + 1, d = (int)i + 2, provoking = (int)i + 1;
            const int cx = (int)std::lround((c.xy[a][0] + c.xy[b][0] + c.xy[d][0]) / 3.0f);
            const int cy = (int)std::lround((c.xy[a][1] + c.xy[b][1] + c.xy[d][1]) / 3.0f);
            EXPECT_EQ(Rgb(cx, cy), colours[provoking] & 0xFFFFFFu) << "primitive type " << c.type << ", triangle " << i;
        }
    }
    // Wireframe: every edge of a flat triangle has its colour, also the edges that start at another vertex.
    m_device->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    Clear(0);
    const TLVertex fan[4] = {V(4, 4, colours[0]), V(40, 4, colours[1]), V(40, 40, colours[2]), V(4, 40, colours[3])};
    Draw(D3DPT_TRIANGLEFAN, 2, fan, sizeof(TLVertex), TL_FVF);
    EXPECT_EQ(Rgb(20, 4), colours[1] & 0xFFFFFFu);  // first triangle, edge from vertex 0
    EXPECT_EQ(Rgb(40, 20), colours[1] & 0xFFFFFFu); // first triangle, edge from vertex 1 to 2
    EXPECT_EQ(Rgb(20, 40), colours[2] & 0xFFFFFFu); // second triangle, edge from vertex 2 to 3
    EXPECT_EQ(Rgb(4, 20), colours[2] & 0xFFFFFFu);  // second triangle, edge from vertex 3 to 0
}

TEST_F(PrimitiveAssembly, SecondTextureCoordinateSetAndStage)
{
    // Two coordinate sets: stage 0 reads set 0 (red texel everywhere), stage 1 reads set 1 of a
    // two-texel texture and modulates.
    struct V2 {
        float x, y, z, rhw;
        DWORD c;
        float u0, v0, u1, v1;
    };
    IDirect3DTexture8* red = MakeTexture(1, 1, D3DFMT_A8R8G8B8, {{0xFFFF8080}});
    IDirect3DTexture8* halves = MakeTexture(2, 1, D3DFMT_A8R8G8B8, {{0xFF000000, 0xFFFFFFFF}});
    m_device->SetTexture(0, red);
    m_device->SetTexture(1, halves);
    m_device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    m_device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    // If stage 1 read set 0, u would be 0.5 across the quad and both halves would match. With set
    // 1, x = 3 gives u of about 0.19, the black texel, and x = 12 gives 0.75, the white one.
    m_device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    // Set 1 runs u 0..1 left to right; set 0 is constant.
    const V2 q[4] = {{0, 0, 0.5f, 1, ~0u, 0.5f, 0.5f, 0, 0}, {16, 0, 0.5f, 1, ~0u, 0.5f, 0.5f, 1, 0},
                     {16, 4, 0.5f, 1, ~0u, 0.5f, 0.5f, 1, 1}, {0, 4, 0.5f, 1, ~0u, 0.5f, 0.5f, 0, 1}};
    Draw(D3DPT_TRIANGLEFAN, 2, q, sizeof(V2), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
    EXPECT_EQ(Rgb(3, 2), 0u);          // left half: black texel of stage 1
    EXPECT_EQ(Rgb(12, 2), 0xFF8080u);  // right half: stage 0's colour kept
    m_device->SetTexture(0, nullptr);
    m_device->SetTexture(1, nullptr);
    red->Release();
    halves->Release();
}

TEST_F(PrimitiveAssembly, VerticesWithoutColoursAreOpaqueWhite)
{
    struct P {
        float x, y, z, rhw;
    };
    const P tri[3] = {{0, 0, 0.5f, 1}, {8, 0, 0.5f, 1}, {0, 8, 0.5f, 1}};
    Draw(D3DPT_TRIANGLELIST, 1, tri, sizeof(P), D3DFVF_XYZRHW);
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFFFu);
    // Untransformed vertices are accepted and draw nothing for now.
    Clear(0);
    struct U {
        float x, y, z;
    };
    const U world[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Draw itself expects D3D_OK, which covers the acceptance; the pixel check covers the empty
    // result.
    Draw(D3DPT_TRIANGLELIST, 1, world, sizeof(U), D3DFVF_XYZ);
    EXPECT_EQ(Rgb(1, 1), 0u);
}

} // namespace
} // namespace d3d8test
