// The render workspace: reservation steps, batch bookkeeping, clipped
// triangles into the batch, the viewport mapping, and the Direct3D 8 form's
// ring buffers on the stand-in device.
#include <gtest/gtest.h>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_WorkspaceDirectX8.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// Tests write vertices straight into the workspace's source arrays, so no mesh or transform is
// needed. The inherited memory workspace keeps the batch readable, and the inherited camera's
// viewport is 64 x 48.
class WorkspaceTest : public DrawingFixture
{
protected:
    // Vertex k of the workspace at clip position p with colour c.
    void SetVertex(uint32_t k, const Vector4& p, uint32_t colour = 0xFF808080u)
    {
        // The arrays are indexed without a check, so Reserve() must already have made room for
        // vertex k.
        m_workspace.m_clip_positions[k] = p;
        m_workspace.m_packed_diffuse[k] = colour;
        m_workspace.m_packed_specular[k] = 0x00102030u;
        // One use each: adding a single triangle takes the count to 0, which the clipping tests
        // check.
        m_workspace.m_reference_counts[k] = 1;
    }
};

} // namespace

TEST_F(WorkspaceTest, ReserveGrowsInSteps)
{
    VX3D_WorkspaceDirectX8 ws(0);
    EXPECT_TRUE(ws.Reserve(1, 1));
    EXPECT_EQ(ws.GetFaceCapacity(), 1500u);
    EXPECT_EQ(ws.GetIndexCapacity(), 4500u);
    EXPECT_EQ(ws.GetVertexCapacity(), 3000u);
    // Exactly at capacity is not growth. One face more, 1501, moves on by a whole step of 1500 to
    // 3000.
    EXPECT_FALSE(ws.Reserve(1500, 3000));
    EXPECT_TRUE(ws.Reserve(1501, 10));
    EXPECT_EQ(ws.GetFaceCapacity(), 3000u);
    // A batch holds three indices a face and room for one face clipped by all
    // six planes (nine corners, a fan of seven triangles), within the capacity.
    struct Case
    {
        uint32_t faces;
        uint32_t batch;
    };
    // The batch size follows the faces asked for, not the capacity: 1501 faces give 4503 + 21 =
    // 4524. For 3000 faces, 9000 + 21 would pass the index capacity of 9000, so the size stops
    // there.
    const Case cases[] = {{1, 3 + 21}, {2, 6 + 21}, {6, 18 + 21}, {1501, 4503 + 21}, {3000, 9000}};
    for (const Case& c : cases)
    {
        ws.Reserve(c.faces, 10);
        EXPECT_EQ(ws.GetBatchSize(), c.batch) << c.faces << " faces";
    }
    // Always-flush batches lock the whole capacity.
    VX3D_WorkspaceDirectX8 always(1);
    always.Reserve(10, 10);
    EXPECT_EQ(always.GetBatchSize(), 4500u);
}

TEST_F(WorkspaceTest, ReserveClearsTheCountersItWasGiven)
{
    m_workspace.Reserve(4, 8);
    for (uint32_t i = 0; i < 8; ++i)
        m_workspace.m_reference_counts[i] = 7;
    for (uint32_t i = 0; i < 4; ++i)
        m_workspace.m_visibility[i] = 7;
    // The same sizes again, so nothing has to grow: the zeros must come from clearing arrays that
    // are kept, not from new ones.
    m_workspace.Reserve(4, 8);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(m_workspace.m_reference_counts[i], 0u);
    for (uint32_t i = 0; i < 4; ++i)
        EXPECT_EQ(m_workspace.m_visibility[i], 0u);
}

TEST_F(WorkspaceTest, ClippedPolygonOfFiveVerticesIsAFan)
{
    m_workspace.Reserve(10, 3);
    ASSERT_EQ(m_workspace.BeginBatch(false), 0);
    // One vertex beyond x = w and one beyond y = w cut two corners: 5 vertices.
    SetVertex(0, Vector4(0.2f, 0.2f, 0.5f, 1.0f));
    // Traced with w = 1: edge 0-1 is cut at (1, 0.2), edge 1-2 at (1, 0.7) and (0.7, 1), and edge
    // 2-0 at (0.2, 1). With vertex 0 that makes five corners.
    SetVertex(1, Vector4(1.5f, 0.2f, 0.5f, 1.0f));
    SetVertex(2, Vector4(0.2f, 1.5f, 0.5f, 1.0f));
    GroupFace face{};
    face.vertex[0] = 0;
    face.vertex[1] = 1;
    face.vertex[2] = 2;
    const Vector2 uvs[1] = {Vector2(0.25f, 0.5f)};
    // The offset is added to the UV: 0.25 + 0.5 and 0.5 + 0.25 both give 0.75. All three corners
    // share one UV, so the corners made by clipping must come out at 0.75 too.
    const Vector2 offset(0.5f, 0.25f);
    m_workspace.AddClippedTriangle(&face, CLIP_PLANE_X_HIGH | CLIP_PLANE_Y_HIGH, &offset, uvs);
    EXPECT_EQ(m_workspace.GetBatchVertexCount(), 5u);
    const uint32_t n = m_workspace.GetBatchVertexCount();
    ASSERT_EQ(m_workspace.GetBatchIndexCount(), (n - 2) * 3);
    for (uint32_t k = 2; k < n; ++k)
    {
        // Five corners give (0,1,2), (0,2,3) and (0,3,4): each triangle shares the first corner
        // and the previous triangle's last one.
        EXPECT_EQ(m_workspace.m_index_base[(k - 2) * 3 + 0], 0);
        EXPECT_EQ(m_workspace.m_index_base[(k - 2) * 3 + 1], k - 1);
        EXPECT_EQ(m_workspace.m_index_base[(k - 2) * 3 + 2], k);
    }
    // The three reference counts went down.
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(m_workspace.m_reference_counts[k], 0u);
    // Flush() turns the indices into m_triangles, so the loop below checks the vertices as a draw
    // would fetch them, not just the raw batch.
    m_workspace.UnlockBuffers();
    m_workspace.Flush();
    for (const drawing::DrawnTriangle& t : m_workspace.m_triangles)
    {
        for (const drawing::DrawnVertex& v : t.v)
        {
            // Clip position x = w lands on the last pixel, width - 1 = 63, and y = w on 47. The
            // small tolerance allows for rounding in the cut corners.
            EXPECT_LE(v.x, 63.0f + 1e-4f);
            EXPECT_LE(v.y, 47.0f + 1e-4f);
            EXPECT_FLOAT_EQ(v.u, 0.75f);
            EXPECT_FLOAT_EQ(v.v, 0.75f);
        }
    }
}

TEST_F(WorkspaceTest, FiveVertexFanIndices)
{
    m_workspace.Reserve(10, 3);
    ASSERT_EQ(m_workspace.BeginBatch(false), 0);
    // Outside x low and x high on different corners: a pentagon.
    SetVertex(0, Vector4(-0.5f, 0.5f, 0.5f, 1.0f));
    SetVertex(1, Vector4(1.5f, 0.1f, 0.5f, 1.0f));
    // Edge 0-1 crosses both x = 0 and x = w, and the other two edges cross one plane each. Those
    // four cuts and vertex 2 make the five corners.
    SetVertex(2, Vector4(0.5f, 0.9f, 0.5f, 1.0f));
    GroupFace face{};
    for (int c = 0; c < 3; ++c)
        face.vertex[c] = uint16_t(c);
    const Vector2 uvs[1] = {Vector2(0, 0)};
    const Vector2 offset(0, 0);
    // First a one-vertex face so that the fan does not start at 0.
    m_workspace.m_batch_vertex_counter = 1;
    // The write pointer counts bytes, so one plain vertex is 28. It has to move together with the
    // vertex counter, or the indices would name other vertices than the ones written.
    m_workspace.m_vertex_write += 28;
    m_workspace.AddClippedTriangle(&face, CLIP_PLANE_X_LOW | CLIP_PLANE_X_HIGH, &offset, uvs);
    ASSERT_EQ(m_workspace.GetBatchVertexCount(), 6u); // 1 + 5
    const uint16_t expected[9] = {1, 2, 3, 1, 3, 4, 1, 4, 5};
    ASSERT_EQ(m_workspace.GetBatchIndexCount(), 9u);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(m_workspace.m_index_base[i], expected[i]) << i;
}

TEST_F(WorkspaceTest, EmptyClipResultWritesNothingButCountsDown)
{
    m_workspace.Reserve(10, 3);
    ASSERT_EQ(m_workspace.BeginBatch(false), 0);
    SetVertex(0, Vector4(-0.5f, 0.5f, 0.5f, 1.0f));
    SetVertex(1, Vector4(-0.2f, 0.1f, 0.5f, 1.0f));
    SetVertex(2, Vector4(-0.1f, 0.9f, 0.5f, 1.0f));
    GroupFace face{};
    for (int c = 0; c < 3; ++c)
        face.vertex[c] = uint16_t(c);
    const Vector2 uvs[1] = {Vector2(0, 0)};
    const Vector2 offset(0, 0);
    // All three x values are below 0, so this one plane removes the whole triangle.
    m_workspace.AddClippedTriangle(&face, CLIP_PLANE_X_LOW, &offset, uvs);
    EXPECT_EQ(m_workspace.GetBatchVertexCount(), 0u);
    EXPECT_EQ(m_workspace.GetBatchIndexCount(), 0u);
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(m_workspace.m_reference_counts[k], 0u);
}

TEST_F(WorkspaceTest, ViewportMapping)
{
    const float rect[4] = {0.0f, 0.0f, 640.0f, 480.0f};
    m_camera->SetViewport(rect);
    m_workspace.Reserve(10, 3);
    // The specular batch uses the 32-byte vertex, which the cast to ScreenVertexSpecular below
    // relies on.
    ASSERT_EQ(m_workspace.BeginBatch(true), 0);
    SetVertex(0, Vector4(1.0f, 1.0f, 0.5f, 1.0f));
    SetVertex(1, Vector4(0.0f, 1.0f, 0.5f, 1.0f));
    SetVertex(2, Vector4(1.0f, 0.0f, 0.5f, 1.0f));
    GroupFace face{};
    for (int c = 0; c < 3; ++c)
        face.vertex[c] = uint16_t(c);
    const Vector2 uvs[1] = {Vector2(0, 0)};
    const Vector2 offset(0, 0);
    // A mask of 0 clips against no plane, so the corners keep their order and v[0] is vertex 0.
    m_workspace.AddClippedTriangleSpecular(&face, 0, &offset, uvs);
    const ScreenVertexSpecular* v = reinterpret_cast<const ScreenVertexSpecular*>(m_workspace.m_vertex_base);
    EXPECT_FLOAT_EQ(v[0].x, 639.0f);
    EXPECT_FLOAT_EQ(v[0].y, 479.0f);
    EXPECT_FLOAT_EQ(v[0].z, 0.5f);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].specular, 0x00102030u);
}

TEST_F(WorkspaceTest, SetLightingTakesTheMaterialOrTheTeamColour)
{
    VX3D_LightingMaterial* plain =
        new VX3D_LightingMaterial(nullptr, "plain", 1, VX3D_Colour(0.1f, 0.2f, 0.3f),
                                  VX3D_Colour(0.4f, 0.5f, 0.6f), VX3D_Colour(0.7f, 0.8f, 0.9f), 5.0f, 0);
    VX3D_LightingMaterial* team = new VX3D_LightingMaterial(nullptr, "TeamBlue");
    m_engine->m_team_colour = VX3D_Colour(0, 0, 1);
    m_workspace.SetLighting(plain);
    EXPECT_EQ(m_workspace.m_ambient, VX3D_Colour(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(m_workspace.m_specular, VX3D_Colour(0.7f, 0.8f, 0.9f));
    EXPECT_EQ(m_workspace.m_specular_power, 5.0f);
    m_workspace.SetLighting(team);
    EXPECT_EQ(m_workspace.m_ambient, VX3D_Colour(0, 0, 0));
    EXPECT_EQ(m_workspace.m_diffuse, VX3D_Colour(0, 0, 1));
    // The same material now gives white instead of the engine's blue, so the switch takes effect
    // at the next SetLighting().
    m_engine->m_team_colour_enabled = 0;
    m_workspace.SetLighting(team);
    EXPECT_EQ(m_workspace.m_diffuse, VX3D_Colour(1, 1, 1));
    m_engine->m_team_colour_enabled = 1;
}

// The Direct3D 8 form on the stand-in: rings, discards and draws.
class WorkspaceDirectX8Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VexorMachineReset();
        D3D8_ResetAll();
        m_engine = vx3dtest::NewEngine("Vexor3D Viewer", &m_options, DrawReports::OnError,
                                       DrawReports::OnWarning, DrawReports::OnMessage);
        ASSERT_EQ(m_engine->Initialise(nullptr, nullptr), 0);
        vx3dtest::RegisterViewerWindowClass();
        VX3D_DisplayDevice* primary = m_engine->GetPrimaryDisplayDevice();
        ASSERT_NE(primary, nullptr);
        m_device = m_engine->CreateDevice(0, 1, 2, primary, primary->FindMode(640, 480, 16), false);
        ASSERT_NE(m_device, nullptr);
        m_engine->SetCurrentDevice(0);
        m_ws = static_cast<VX3D_WorkspaceDirectX8*>(m_device->GetWorkspace());
        ASSERT_NE(m_ws, nullptr);
    }
    void TearDown() override
    {
        delete m_engine;
        g_GraphicsEngine = nullptr;
        D3D8_ResetAll();
        VexorMachineReset();
    }
    // A batch of n plain vertices and n indices (nothing drawn).
    void Batch(uint32_t faces)
    {
        m_ws->Reserve(faces, 3);
        ASSERT_EQ(m_ws->BeginBatch(false), 0);
        // Nothing is stored; only the write pointers move, as if the batch had been filled. The
        // vertex pointer steps in bytes and the index pointer in whole indices.
        m_ws->m_vertex_write += faces * 3 * 28;
        m_ws->m_index_write += faces * 3;
        m_ws->UnlockBuffers();
    }

    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    VX3D_Device* m_device = nullptr;
    VX3D_WorkspaceDirectX8* m_ws = nullptr;
};

TEST_F(WorkspaceDirectX8Test, RingsAppendAndDiscardWhenABatchDoesNotFit)
{
    m_ws->Reserve(1500, 3000);
    m_ws->ResetRings();
    // The first lock of a frame discards: the ring starts at 0.
    Batch(3); // 9 vertices written of 30 locked, in a 4500-vertex ring
    EXPECT_EQ(m_ws->GetBatchBaseVertex(), 0u);
    EXPECT_EQ(m_ws->GetPlainRing(), 9u);
    // A lock of 4491 (1490 faces and the clipped-polygon room) fits exactly after the 9.
    Batch(1490);
    // 1490 * 3 + 21 = 4491, and 9 + 4491 = 4500 just reaches the end of the ring. The ring then
    // moves on only by the 4470 vertices written, to 4479, not by the number locked.
    EXPECT_EQ(m_ws->GetBatchBaseVertex(), 9u);
    EXPECT_EQ(m_ws->GetPlainRing(), 4479u);
    // The next lock (24) does not fit: discard and start at 0 again.
    Batch(1);
    // 4479 + 24 = 4503 is past 4500. The index ring starts again as well, so it holds just this
    // batch's 3 indices.
    EXPECT_EQ(m_ws->GetBatchBaseVertex(), 0u);
    EXPECT_EQ(m_ws->GetIndexRing(), 3u);
    EXPECT_TRUE(DrawReports::Errors().empty())
        << (DrawReports::Errors().empty() ? "" : DrawReports::Errors().front());
}

TEST_F(WorkspaceDirectX8Test, FlushDrawsWholeTrianglesOnly)
{
    m_ws->Reserve(10, 30);
    m_device->BeginScene(nullptr);
    ASSERT_EQ(m_ws->BeginBatch(false), 0);
    m_ws->m_vertex_write += 3 * 28;
    // Two indices make no whole triangle, so the polygon count must stay as it was.
    m_ws->m_index_write += 2;
    m_ws->UnlockBuffers();
    const int before = m_device->GetPolygonCount();
    m_ws->Flush();
    EXPECT_EQ(m_device->GetPolygonCount(), before);

    ASSERT_EQ(m_ws->BeginBatch(false), 0);
    // Taken after BeginBatch(), since it is the lock that supplies the address.
    ScreenVertex* v = reinterpret_cast<ScreenVertex*>(m_ws->m_vertex_base);
    for (int i = 0; i < 3; ++i)
        v[i] = ScreenVertex{float(i) * 10.0f, float(i % 2) * 10.0f, 0.5f, 1.0f, 0xFFFFFFFFu, 0, 0};
    for (int i = 0; i < 7; ++i)
        m_ws->m_index_base[i] = uint16_t(i % 3);
    // Storing through v and m_index_base leaves the write pointers where they were, so they are
    // moved by hand; the batch's size is taken from them.
    m_ws->m_vertex_write += 3 * 28;
    m_ws->m_index_write += 7;
    m_ws->UnlockBuffers();
    m_ws->Flush();
    // Seven indices hold two whole triangles, 7 / 3 = 2, and the one left over is not drawn.
    EXPECT_EQ(m_device->GetPolygonCount(), before + 2);
    m_device->EndScene();
    EXPECT_TRUE(DrawReports::Errors().empty())
        << (DrawReports::Errors().empty() ? "" : DrawReports::Errors().front());
}
