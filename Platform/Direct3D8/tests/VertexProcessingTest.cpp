// Untransformed vertices and vertex shaders drawn: transforms and the
// viewport mapping, homogeneous clipping, culling, Direct3D's vertex
// lighting (worked out here from its formulas), draws from vertex and index
// buffers, flat shading across clipped pieces, and bad input refused or not
// drawn.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Platform/D3DX8/D3DX8.h"
#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

int Channel(uint32_t c, int k) { return (int)((c >> (16 - 8 * k)) & 0xFF); } // k: 0 r, 1 g, 2 b

// Position, normal, diffuse, one texture coordinate set.
struct Vertex {
    float x, y, z;
    float nx, ny, nz;
    DWORD diffuse;
    float u, v;
};
constexpr DWORD FVF = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

Vertex P(float x, float y, float z, DWORD colour = 0xFFFFFFFF, float nx = 0, float ny = 0, float nz = -1)
{
    return Vertex{x, y, z, nx, ny, nz, colour, 0, 0};
}

D3DMATRIX Identity()
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    return m;
}

D3DCOLORVALUE Colour(float r, float g, float b, float a = 1.0f) { return D3DCOLORVALUE{r, g, b, a}; }

// Expected byte of a channel written from a float colour.
int Byte(float v) { return (int)(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f + 0.5f); }

class VertexProcessing : public DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        UseTarget(D3DFMT_A8R8G8B8);
        PlainStates();
        D3DVIEWPORT8 vp = {0, 0, (DWORD)W, (DWORD)H, 0.0f, 1.0f};
        m_device->SetViewport(&vp);
        const D3DMATRIX id = Identity();
        m_device->SetTransform(D3DTS_WORLD, &id);
        m_device->SetTransform(D3DTS_VIEW, &id);
        m_device->SetTransform(D3DTS_PROJECTION, &id);
    }

    // Screen position of a clip-space point with w = 1 under the full-target viewport.
    static float ScreenX(float x) { return (1.0f + x) * 0.5f * (float)W; }
    static float ScreenY(float y) { return (1.0f - y) * 0.5f * (float)H; }

    void DrawUp(D3DPRIMITIVETYPE type, UINT count, const Vertex* v) { Draw(type, count, v, sizeof(Vertex), FVF); }

    // A quad facing the viewer over clip-space x, y in -0.5..0.5 at depth z (normals towards the viewer).
    void Quad(DWORD colour = 0xFFFFFFFF, float z = 0.5f, float half = 0.5f)
    {
        const Vertex q[4] = {P(-half, half, z, colour), P(half, half, z, colour), P(half, -half, z, colour),
                             P(-half, -half, z, colour)};
        DrawUp(D3DPT_TRIANGLEFAN, 2, q);
    }

    void Lit(const D3DMATERIAL8& material, DWORD ambient)
    {
        m_device->SetRenderState(D3DRS_LIGHTING, TRUE);
        m_device->SetRenderState(D3DRS_AMBIENT, ambient);
        m_device->SetMaterial(&material);
    }

    int Covered(DWORD background = 0)
    {
        int n = 0;
        for (uint32_t p : AllPixels()) n += (p & 0xFFFFFF) != (background & 0xFFFFFF);
        return n;
    }
};

TEST_F(VertexProcessing, TransformedTrianglesCoverWhatTheViewportMappingPredicts)
{
    // World, view and projection each move the triangle: x + 0.25 (world), y - 0.25 (view), x, y halved
    // (projection), so clip = ((x + 0.25) / 2, (y - 0.25) / 2).
    D3DMATRIX world = Identity(), view = Identity(), projection = Identity();
    world._41 = 0.25f;
    view._42 = -0.25f;
    projection._11 = projection._22 = 0.5f;
    m_device->SetTransform(D3DTS_WORLD, &world);
    m_device->SetTransform(D3DTS_VIEW, &view);
    m_device->SetTransform(D3DTS_PROJECTION, &projection);
    const Vertex t[3] = {P(-1, 1, 0.5f, 0xFF00FF00), P(1, 1, 0.5f, 0xFF00FF00), P(-1, -1, 0.5f, 0xFF00FF00)};
    DrawUp(D3DPT_TRIANGLELIST, 1, t);
    float sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
        sx[k] = ScreenX((t[k].x + 0.25f) * 0.5f);
        sy[k] = ScreenY((t[k].y - 0.25f) * 0.5f);
    }
    int checked = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // Signed distances to the three edges; pixels within half a pixel of an edge are not judged.
            float minDistance = 1e9f;
            bool inside = true;
            for (int e = 0; e < 3; ++e) {
                const int a = e, b = (e + 1) % 3;
                const float ex = sx[b] - sx[a], ey = sy[b] - sy[a];
                const float d = ((float)x - sx[a]) * ey - ((float)y - sy[a]) * ex;
                const float dist = d / std::sqrt(ex * ex + ey * ey);
                inside = inside && dist <= 0.0f;
                minDistance = std::fmin(minDistance, std::fabs(dist));
            }
            if (minDistance < 0.75f) continue;
            ++checked;
            EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, inside ? 0x00FF00u : 0u) << x << "," << y;
        }
    EXPECT_GT(checked, W * H / 2);
}

TEST_F(VertexProcessing, DepthFollowsTheViewportDepthRange)
{
    m_device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    D3DVIEWPORT8 vp = {0, 0, (DWORD)W, (DWORD)H, 0.25f, 0.75f};
    m_device->SetViewport(&vp);
    Quad(0xFFFFFFFF, 0.5f);
    // z 0.5 maps to 0.25 + 0.5 * 0.5 = 0.5 of the D16 range.
    EXPECT_NEAR(Depth(W / 2, H / 2), 0.5 * 65535, 2.0);
}

TEST_F(VertexProcessing, ClippingCutsWhatLeavesTheViewVolumeAndKeepsTheRest)
{
    // A perspective camera looking down +z; the triangle reaches behind the eye.
    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1.5707963f, (float)W / (float)H, 1.0f, 100.0f);
    m_device->SetTransform(D3DTS_PROJECTION, &projection);
    const Vertex t[3] = {P(-4, -2, 5, 0xFFFF0000), P(4, -2, 5, 0xFFFF0000), P(0, 3, -5, 0xFFFF0000)};
    DrawUp(D3DPT_TRIANGLELIST, 1, t);
    // Along the triangle's middle line, point t = (0, -2 + 5t, 5 - 10t) shows at screen y = 24 (1 - y / z):
    // t = 0.05 at 33.3, t = 0.38 at 26; the near plane (z = 1) cuts it at t = 0.4, screen y 24. Behind the
    // eye (t > 0.5) it would wrap round to the bottom of the screen.
    EXPECT_EQ(Pixel(W / 2, 33) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(W / 2, 26) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(W / 2, 21) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(W / 2, H - 1) & 0xFFFFFF, 0u);
    const int covered = Covered();
    EXPECT_GT(covered, 0);
    EXPECT_LT(covered, W * H);

    // Wholly behind the eye or beyond the far plane: nothing.
    Clear(0);
    const Vertex behind[3] = {P(-1, -1, -2, 0xFFFF0000), P(1, -1, -2, 0xFFFF0000), P(0, 1, -3, 0xFFFF0000)};
    DrawUp(D3DPT_TRIANGLELIST, 1, behind);
    const Vertex far[3] = {P(-1, -1, 200, 0xFFFF0000), P(1, -1, 200, 0xFFFF0000), P(0, 1, 300, 0xFFFF0000)};
    DrawUp(D3DPT_TRIANGLELIST, 1, far);
    EXPECT_EQ(Covered(), 0);
}

TEST_F(VertexProcessing, ClippedPiecesCoverTheSamePixelsAsTheWholeTriangle)
{
    // A triangle that pokes out of the left, right and top planes; inside it is the same picture.
    const Vertex big[3] = {P(-3, -0.5f, 0.5f, 0xFF0000FF), P(3, -0.5f, 0.5f, 0xFF0000FF), P(0, 3, 0.5f, 0xFF0000FF)};
    DrawUp(D3DPT_TRIANGLELIST, 1, big);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float cy = 1.0f - 2.0f * (float)y / (float)H; // clip-space y of the pixel centre
            const float cx = 2.0f * (float)x / (float)W - 1.0f;
            // Inside the triangle: above y = -0.5 and under both slanted edges.
            const bool inside = cy > -0.5f && cy < 3.0f - (3.5f / 3.0f) * std::fabs(cx);
            if (std::fabs(cy + 0.5f) < 0.1f) continue; // the bottom edge row itself
            EXPECT_EQ(Pixel(x, y) & 0xFFFFFF, inside ? 0x0000FFu : 0u) << x << "," << y;
        }
}

TEST_F(VertexProcessing, WithClippingOffTheGuardBandStillKeepsThePicture)
{
    m_device->SetRenderState(D3DRS_CLIPPING, FALSE);
    Quad(0xFF00FF00, 0.5f, 2.0f); // four times the view: covers everything
    EXPECT_EQ(Covered(), W * H);
}

TEST_F(VertexProcessing, CullModeDecidesByScreenWinding)
{
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // Clockwise on the screen (y points down): kept by CCW culling.
    const Vertex cw[3] = {P(-0.5f, 0.5f, 0.5f), P(0.5f, 0.5f, 0.5f), P(0, -0.5f, 0.5f)};
    DrawUp(D3DPT_TRIANGLELIST, 1, cw);
    EXPECT_GT(Covered(), 0);
    Clear(0);
    const Vertex ccw[3] = {cw[0], cw[2], cw[1]};
    DrawUp(D3DPT_TRIANGLELIST, 1, ccw);
    EXPECT_EQ(Covered(), 0);
    m_device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    DrawUp(D3DPT_TRIANGLELIST, 1, ccw);
    EXPECT_GT(Covered(), 0);
}

TEST_F(VertexProcessing, DirectionalLightFollowsDirect3DsFormula)
{
    D3DMATERIAL8 material{};
    material.Diffuse = Colour(1.0f, 0.5f, 0.25f);
    material.Ambient = Colour(0.5f, 1.0f, 1.0f);
    material.Emissive = Colour(0.0f, 0.0f, 0.1f);
    Lit(material, 0x00204060);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = Colour(0.8f, 0.6f, 0.4f);
    light.Ambient = Colour(0.1f, 0.0f, 0.0f);
    // Tilted 60 degrees from the normal (0, 0, -1): N.L = cos 60 = 0.5.
    light.Direction = D3DVECTOR{std::sin(1.0471976f), 0.0f, std::cos(1.0471976f)};
    m_device->SetLight(0, &light);
    m_device->LightEnable(0, TRUE);
    // The vertex carries a diffuse colour and the default diffuse source is colour 1: the vertex's black.
    Quad(0xFF000000);
    const float ambientRs[3] = {0x20 / 255.0f, 0x40 / 255.0f, 0x60 / 255.0f};
    const float lightAmbient[3] = {0.1f, 0.0f, 0.0f};
    const float lightDiffuse[3] = {0.8f, 0.6f, 0.4f};
    const float matAmbient[3] = {0.5f, 1.0f, 1.0f};
    const float emissive[3] = {0.0f, 0.0f, 0.1f};
    uint32_t p = Pixel(W / 2, H / 2);
    for (int k = 0; k < 3; ++k) {
        const float expected = emissive[k] + matAmbient[k] * (ambientRs[k] + lightAmbient[k]) + 0.0f * lightDiffuse[k];
        EXPECT_NEAR(Channel(p, k), Byte(expected), 1) << k;
    }
    // With the material as the diffuse source, the material's diffuse colour is lit.
    m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    Quad(0xFF000000);
    p = Pixel(W / 2, H / 2);
    const float matDiffuse[3] = {1.0f, 0.5f, 0.25f};
    for (int k = 0; k < 3; ++k) {
        const float expected =
            emissive[k] + matAmbient[k] * (ambientRs[k] + lightAmbient[k]) + matDiffuse[k] * lightDiffuse[k] * 0.5f;
        EXPECT_NEAR(Channel(p, k), Byte(expected), 1) << k;
    }
    // A light from behind adds only its ambient part.
    light.Direction = D3DVECTOR{0.0f, 0.0f, -1.0f};
    m_device->SetLight(0, &light);
    Quad(0xFF000000);
    p = Pixel(W / 2, H / 2);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(Channel(p, k), Byte(emissive[k] + matAmbient[k] * (ambientRs[k] + lightAmbient[k])), 1) << k;
    // Lighting off: the vertex colour as it is.
    m_device->SetRenderState(D3DRS_LIGHTING, FALSE);
    Quad(0xFF336699);
    EXPECT_EQ(Pixel(W / 2, H / 2) & 0xFFFFFF, 0x336699u);
}

TEST_F(VertexProcessing, PointAndSpotLightsAttenuateAndStopAtTheirRange)
{
    D3DMATERIAL8 material{};
    material.Diffuse = Colour(1.0f, 1.0f, 1.0f);
    Lit(material, 0);
    m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    // The light sits on the quad's axis, so every corner sees it at the same distance and angle.
    const float lz = 0.5f - 2.0f; // 2 in front of the quad (towards the viewer, -z)
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = Colour(1.0f, 0.5f, 0.25f);
    light.Position = D3DVECTOR{0.0f, 0.0f, lz};
    light.Range = 10.0f;
    light.Attenuation0 = 1.0f;
    light.Attenuation1 = 0.5f;
    m_device->SetLight(0, &light);
    m_device->LightEnable(0, TRUE);
    const float half = 0.5f;
    Quad(0xFFFFFFFF, 0.5f, half);
    const float d = std::sqrt(half * half * 2.0f + 4.0f);
    const float nl = 2.0f / d;
    const float atten = 1.0f / (1.0f + 0.5f * d);
    const float lightColour[3] = {1.0f, 0.5f, 0.25f};
    uint32_t p = Pixel(W / 2, H / 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Channel(p, k), Byte(lightColour[k] * nl * atten), 1) << k;

    // Out of range: no light.
    light.Range = 1.5f;
    m_device->SetLight(0, &light);
    Quad(0xFFFFFFFF, 0.5f, half);
    EXPECT_EQ(Pixel(W / 2, H / 2) & 0xFFFFFF, 0u);

    // A spot whose inner cone holds the quad lights it fully; one that points away does not.
    light.Type = D3DLIGHT_SPOT;
    light.Range = 10.0f;
    light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f};
    light.Theta = 1.2f;
    light.Phi = 1.6f;
    light.Falloff = 1.0f;
    m_device->SetLight(0, &light);
    Quad(0xFFFFFFFF, 0.5f, half);
    p = Pixel(W / 2, H / 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Channel(p, k), Byte(lightColour[k] * nl * atten), 1) << k;
    light.Direction = D3DVECTOR{0.0f, 1.0f, 0.0f};
    m_device->SetLight(0, &light);
    Quad(0xFFFFFFFF, 0.5f, half);
    EXPECT_EQ(Pixel(W / 2, H / 2) & 0xFFFFFF, 0u);
}

TEST_F(VertexProcessing, SpecularIsAddedOnlyWhenEnabled)
{
    D3DMATERIAL8 material{};
    material.Specular = Colour(1.0f, 1.0f, 1.0f);
    material.Power = 4.0f;
    Lit(material, 0);
    m_device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    m_device->SetRenderState(D3DRS_SPECULARMATERIALSOURCE, D3DMCS_MATERIAL);
    m_device->SetRenderState(D3DRS_LOCALVIEWER, FALSE);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Specular = Colour(0.5f, 0.5f, 0.5f);
    light.Direction = D3DVECTOR{0.0f, 0.0f, 1.0f}; // head-on: H = N, N.H = 1
    m_device->SetLight(0, &light);
    m_device->LightEnable(0, TRUE);
    Quad();
    EXPECT_EQ(Pixel(W / 2, H / 2) & 0xFFFFFF, 0u);
    m_device->SetRenderState(D3DRS_SPECULARENABLE, TRUE);
    Quad();
    const uint32_t p = Pixel(W / 2, H / 2);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Channel(p, k), Byte(0.5f), 1);
}

TEST_F(VertexProcessing, IndexedDrawsFromBuffersWithABaseVertex)
{
    IDirect3DVertexBuffer8* vb = nullptr;
    IDirect3DIndexBuffer8* ib = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(8 * sizeof(Vertex), D3DUSAGE_WRITEONLY, FVF, D3DPOOL_MANAGED, &vb), D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    Vertex* v = reinterpret_cast<Vertex*>(data);
    for (int i = 0; i < 8; ++i) v[i] = P(0, 0, 0.5f, 0xFFFF0000); // decoys
    // Vertices 4..7: the right half of the view, in green.
    v[4] = P(0, 1, 0.5f, 0xFF00FF00);
    v[5] = P(1, 1, 0.5f, 0xFF00FF00);
    v[6] = P(1, -1, 0.5f, 0xFF00FF00);
    v[7] = P(0, -1, 0.5f, 0xFF00FF00);
    vb->Unlock();
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    const WORD indices[6] = {2, 3, 4, 2, 4, 5}; // with base vertex 2: 4, 5, 6 and 4, 6, 7
    std::memcpy(data, indices, sizeof(indices));
    ib->Unlock();
    m_device->SetVertexShader(FVF);
    m_device->SetStreamSource(0, vb, sizeof(Vertex));
    m_device->SetIndices(ib, 2);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 4, 0, 2), D3D_OK);
    // Beyond the buffer: refused.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 2, 7, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 6, 1), D3DERR_INVALIDCALL);
    // A vertex range far beyond the buffer is refused before anything is set aside for it.
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0x7FFFFFFF, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0xFFFFFFF0u, 64, 0, 2), D3DERR_INVALIDCALL);
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    EXPECT_EQ(Pixel(W * 3 / 4, H / 2) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(W / 4, H / 2) & 0xFFFFFF, 0u);
    m_device->SetStreamSource(0, nullptr, 0);
    m_device->SetIndices(nullptr, 0);
    vb->Release();
    ib->Release();
}

TEST_F(VertexProcessing, NaNAndHugeVerticesAreNotDrawnAndDoNotHurtTheOthers)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vertex t[9] = {P(nan, 0, 0.5f), P(0.5f, 0.5f, 0.5f), P(0, -0.5f, 0.5f),
                         P(-0.5f, 0.5f, inf), P(0.5f, 0.5f, 0.5f), P(0, -0.5f, 0.5f),
                         P(-1e5f, 1e5f, 0.5f), P(1e5f, 1e5f, 0.5f), P(0, -1e5f, 0.5f)};
    DrawUp(D3DPT_TRIANGLELIST, 2, t);
    EXPECT_EQ(Covered(), 0);
    DrawUp(D3DPT_TRIANGLELIST, 3, t); // the huge one is clipped to the view
    EXPECT_EQ(Covered(), W * H);
    // Far beyond what floats clip precisely: whatever is drawn, nothing breaks.
    const Vertex enormous[3] = {P(-1e30f, 1e30f, 0.5f), P(1e30f, 1e30f, 0.5f), P(0, -1e30f, 0.5f)};
    m_device->SetRenderState(D3DRS_CLIPPING, FALSE);
    DrawUp(D3DPT_TRIANGLELIST, 1, enormous);
    m_device->SetRenderState(D3DRS_CLIPPING, TRUE);
    DrawUp(D3DPT_TRIANGLELIST, 1, enormous);
    // NaN texture coordinates and normals with lighting on do not reach the sampler as garbage.
    Vertex odd[3] = {P(-0.5f, 0.5f, 0.5f), P(0.5f, 0.5f, 0.5f), P(0, -0.5f, 0.5f)};
    for (Vertex& v : odd) v.u = v.v = v.nx = nan;
    D3DMATERIAL8 material{};
    material.Diffuse = Colour(1, 1, 1);
    Lit(material, 0);
    DrawUp(D3DPT_TRIANGLELIST, 1, odd);
}

TEST_F(VertexProcessing, FlatShadingKeepsTheProvokingColourAcrossClippedPieces)
{
    m_device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    // Vertex 0 provokes a list triangle; the triangle leaves the view on the left.
    const Vertex t[3] = {P(-3, 0.8f, 0.5f, 0xFFFF0000), P(0.8f, 0.8f, 0.5f, 0xFF00FF00), P(0.8f, -0.8f, 0.5f, 0xFF0000FF)};
    DrawUp(D3DPT_TRIANGLELIST, 1, t);
    int red = 0, other = 0;
    for (uint32_t p : AllPixels()) {
        if ((p & 0xFFFFFF) == 0) continue;
        ((p & 0xFFFFFF) == 0xFF0000u ? red : other)++;
    }
    EXPECT_GT(red, 0);
    EXPECT_EQ(other, 0);
    // A fan's triangle i takes vertex i + 1.
    Clear(0);
    const Vertex fan[4] = {P(0, 0, 0.5f, 0xFFFF0000), P(-0.5f, 0.5f, 0.5f, 0xFF00FF00), P(0.5f, 0.5f, 0.5f, 0xFF0000FF),
                           P(0.5f, -0.5f, 0.5f, 0xFFFFFF00)};
    DrawUp(D3DPT_TRIANGLEFAN, 2, fan);
    EXPECT_EQ(Pixel(W / 2, H / 2 - 6) & 0xFFFFFF, 0x00FF00u);
    EXPECT_EQ(Pixel(W / 2 + 6, H / 2) & 0xFFFFFF, 0x0000FFu);
    // A strip's triangle i takes vertex i.
    Clear(0);
    const Vertex strip[4] = {P(-0.5f, 0.5f, 0.5f, 0xFFFF0000), P(0.5f, 0.5f, 0.5f, 0xFF00FF00),
                             P(-0.5f, -0.5f, 0.5f, 0xFF0000FF), P(0.5f, -0.5f, 0.5f, 0xFFFFFF00)};
    DrawUp(D3DPT_TRIANGLESTRIP, 2, strip);
    EXPECT_EQ(Pixel(W / 2 - 8, H / 2 - 6) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(Pixel(W / 2 + 8, H / 2 + 6) & 0xFFFFFF, 0x00FF00u);
}

// Vertex shaders run on the reference device, which reports vs.1.1.
class ShaderDraws : public DeviceTest {
protected:
    void SetUp() override
    {
        D3D8_ResetAll();
        VexorMachineReset();
        m_d3d = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(m_d3d, nullptr);
        D3DCAPS8 caps;
        ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3D_OK);
        EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
        EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x0101u);
        EXPECT_EQ(caps.MaxActiveLights, 8u);
        EXPECT_TRUE(caps.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
        ASSERT_EQ(m_d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
        EXPECT_FALSE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT); // the default card keeps its software path
        D3DPRESENT_PARAMETERS pp = WindowedParameters(W, H);
        ASSERT_EQ(m_d3d->CreateDevice(0, D3DDEVTYPE_REF, TestWindow(),
                                      D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &m_device),
                  D3D_OK);
        UseTarget(D3DFMT_A8R8G8B8);
        PlainStates();
    }

    DWORD Create(const char* source, const DWORD* declaration)
    {
        LPD3DXBUFFER code = nullptr;
        EXPECT_EQ(D3DXAssembleShader(source, (UINT)std::strlen(source), 0, nullptr, &code, nullptr), D3D_OK);
        DWORD handle = 0;
        if (code) {
            EXPECT_EQ(m_device->CreateVertexShader(declaration, static_cast<const DWORD*>(code->GetBufferPointer()),
                                                   &handle, 0),
                      D3D_OK);
            code->Release();
        }
        return handle;
    }
};

TEST_F(ShaderDraws, AShaderPlacesAndColoursTheVerticesFromItsStreamAndConstants)
{
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT2), D3DVSD_REG(1, D3DVSDT_D3DCOLOR),
                                 D3DVSD_END()};
    // oPos = (v0 * c0.x, z 0.5, w 1); colour = the vertex colour times c1.
    const DWORD shader = Create("vs.1.1\n"
                                "mul r0.xy, v0, c0.x\n"
                                "mov r0.zw, c2\n"
                                "mov oPos, r0\n"
                                "mul oD0, v1, c1\n",
                                declaration);
    ASSERT_NE(shader, 0u);
    const float c[12] = {0.5f, 0, 0, 0, 1.0f, 0.5f, 1.0f, 1.0f, 0, 0, 0.5f, 1.0f};
    m_device->SetVertexShaderConstant(0, c, 3);
    struct In {
        float x, y;
        DWORD colour;
    };
    // The full view, halved by c0.x: a quad over the middle half.
    const In quad[4] = {{-1, 1, 0xFFFFFFFF}, {1, 1, 0xFFFFFFFF}, {1, -1, 0xFFFFFFFF}, {-1, -1, 0xFFFFFFFF}};
    Draw(D3DPT_TRIANGLEFAN, 2, quad, sizeof(In), shader);
    EXPECT_EQ(Pixel(W / 2, H / 2) & 0xFFFFFF, 0xFF80FFu);
    EXPECT_EQ(Pixel(2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(Pixel(W / 4 + 2, H / 4 + 2) & 0xFFFFFF, 0xFF80FFu);
    EXPECT_EQ(Pixel(W / 4 - 2, H / 4 - 2) & 0xFFFFFF, 0u);

    // A stride shorter than the declaration, or vertices past the end of the buffer: refused.
    m_device->SetVertexShader(shader);
    ASSERT_EQ(m_device->BeginScene(), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, 8), D3DERR_INVALIDCALL);
    IDirect3DVertexBuffer8* vb = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(sizeof(quad), 0, 0, D3DPOOL_MANAGED, &vb), D3D_OK);
    m_device->SetStreamSource(0, vb, sizeof(In));
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2), D3D_OK);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLEFAN, 1, 2), D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 2), D3DERR_INVALIDCALL);
    m_device->SetStreamSource(0, nullptr, 0);
    vb->Release();
    ASSERT_EQ(m_device->EndScene(), D3D_OK);
    m_device->SetVertexShader(D3DFVF_XYZ);
    m_device->DeleteVertexShader(shader);
}

TEST_F(ShaderDraws, MalformedShadersFailCreationCleanly)
{
    const DWORD declaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD badDeclaration[] = {D3DVSD_STREAM(0), D3DVSD_REG(17, D3DVSDT_FLOAT3), D3DVSD_END()};
    const DWORD good[] = {D3DVS_VERSION(1, 1), 0x00000001, 0x800F0000u | (4u << 28), 0x80E40000u | (1u << 28),
                          0x0000FFFF};
    const DWORD badFunction[] = {D3DVS_VERSION(1, 1), 0x00000001, 0x800F0000u | (1u << 28), 0x80E40000u | (1u << 28),
                                 0x0000FFFF}; // writes an input register
    DWORD handle = 5;
    EXPECT_EQ(m_device->CreateVertexShader(declaration, badFunction, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(handle, 0u);
    EXPECT_EQ(m_device->CreateVertexShader(badDeclaration, good, &handle, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(handle, 0u);
    ASSERT_EQ(m_device->CreateVertexShader(declaration, good, &handle, 0), D3D_OK);
    EXPECT_NE(handle, 0u);
    m_device->DeleteVertexShader(handle);
}

} // namespace
} // namespace d3d8test

namespace d3d8test {
namespace {

TEST(CardProfiles, TheTnlSettingGivesTheDefaultAdapterHardwareTransformAndLighting)
{
    D3DCAPS8 plain = {}, tnl = {};
    ::unsetenv("VEXOR_D3D_CARD");
    D3D8_ResetConfig();
    plain = D3D8_GetConfig().adapters[0].caps;
    ::setenv("VEXOR_D3D_CARD", "tnl", 1);
    D3D8_ResetConfig();
    tnl = D3D8_GetConfig().adapters[0].caps;
    const D3D8CardIdentity identity = D3D8_GetConfig().adapters[0].identity;
    const D3DCAPS8 second = D3D8_GetConfig().adapters[1].caps;
    ::unsetenv("VEXOR_D3D_CARD");
    D3D8_ResetConfig();
    EXPECT_FALSE(plain.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(plain.VertexShaderVersion, 0u);
    EXPECT_TRUE(tnl.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    EXPECT_EQ(tnl.VertexShaderVersion, D3DVS_VERSION(1, 1));
    EXPECT_EQ(tnl.MaxActiveLights, 8u);
    EXPECT_TRUE(tnl.TextureOpCaps & D3DTEXOPCAPS_DOTPRODUCT3);
    EXPECT_FALSE(second.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT); // only the default adapter
    // The card's identity (what the card table reads) is the same either way.
    EXPECT_EQ(identity.vendorId, D3D8_GetConfig().adapters[0].identity.vendorId);
    EXPECT_EQ(identity.deviceId, D3D8_GetConfig().adapters[0].identity.deviceId);
    // Any other value is the plain card.
    ::setenv("VEXOR_D3D_CARD", "fast", 1);
    D3D8_ResetConfig();
    EXPECT_FALSE(D3D8_GetConfig().adapters[0].caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
    ::unsetenv("VEXOR_D3D_CARD");
    D3D8_ResetConfig();
}

} // namespace
} // namespace d3d8test
