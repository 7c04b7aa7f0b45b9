// Mesh drawing through the workspace: which pixels a quad covers, face
// culling by mode, clipping at the near plane and the screen edges, material
// passes, the face limit, batch vertex sharing, and batches that must restart.
#include "VX3D_Instance.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_ZSort.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// A texture material that counts its passes.
class CountingMaterial : public VX3D_TextureMaterial
{
public:
    CountingMaterial(int passes) : VX3D_TextureMaterial(nullptr, "counting"), m_passes(passes) {}
    int GetPassCount(VX3D_TextureList&, u32) override { return m_passes; }
    void SetPassRenderState(int, VX3D_TextureList&) override { ++m_pass_states; }
    void EndPasses() override { ++m_end_passes; }
    int m_passes;
    int m_pass_states = 0;
    int m_end_passes = 0;
};

class MeshDrawTest : public DrawingFixture
{
protected:
    void SetUp() override
    {
        DrawingFixture::SetUp();
        m_flat = new VX3D_LightingMaterial(nullptr, "flat white", 0, VX3D_Colour(0, 0, 0),
                                           VX3D_Colour(1, 1, 1), VX3D_Colour(0, 0, 0), 1, 0);
        m_device->SetCurrentOpacity(1.0f);
    }

    // A square of side 2 facing the camera at distance z, wound so that
    // culling mode 1 keeps it (its normal points away from the viewer).
    VX3D_Mesh* FacingQuad(float z, float half = 1.0f)
    {
        return drawing::MakeQuadMesh({Vector3(-half, -half, z), Vector3(half, -half, z),
                                      Vector3(half, half, z), Vector3(-half, half, z)},
                                     m_flat);
    }

    void Draw(VX3D_Mesh* mesh, const Matrix34& world = IDENTITY_MATRIX)
    {
        SetWorld(world);
        mesh->Render();
    }

    VX3D_LightingMaterial* m_flat = nullptr;
};

} // namespace

TEST_F(MeshDrawTest, UnitQuadCoversThePredictedPixels)
{
    const float rect[4] = {0.0f, 0.0f, 64.0f, 64.0f};
    m_camera->SetViewport(rect);
    VX3D_Mesh* quad = FacingQuad(10.0f);
    Draw(quad);
    ASSERT_EQ(m_workspace.m_triangles.size(), 2u);
    // x/w = 0.5 + x / (2 t z): the quad spans 0.5 +- 1 / (2 tan(pi/8) 10) of 63 pixels.
    const float t = std::tan(m_camera->GetFov() * 0.5f);
    const float halfWidth = 63.0f / (2.0f * t * 10.0f);
    const float lo = 31.5f - halfWidth, hi = 31.5f + halfWidth;
    for (const drawing::DrawnTriangle& tri : m_workspace.m_triangles)
    {
        for (const drawing::DrawnVertex& v : tri.v)
        {
            EXPECT_TRUE(std::fabs(v.x - lo) < 1e-3f || std::fabs(v.x - hi) < 1e-3f) << v.x;
            EXPECT_TRUE(std::fabs(v.y - lo) < 1e-3f || std::fabs(v.y - hi) < 1e-3f) << v.y;
            EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
            EXPECT_NEAR(v.rhw, 1.0f / (2.0f * t * 10.0f), 1e-6f);
        }
    }
    const std::vector<uint8_t> covered = drawing::Coverage(m_workspace.m_triangles, 64, 64);
    const int side = int(std::floor(hi) - std::ceil(lo)) + 1;
    EXPECT_NEAR(drawing::CountCovered(covered), side * side, 2 * side);
    EXPECT_TRUE(covered[32 * 64 + 32]);
    EXPECT_FALSE(covered[0]);
    // One plain batch, one pass, drawn once; the device's culling is off.
    EXPECT_EQ(m_workspace.m_flushes, 1);
    EXPECT_EQ(m_device->m_cull_modes.back(), 0);
    EXPECT_EQ(m_workspace.m_stride, 28u);
}

TEST_F(MeshDrawTest, FacesAreCulledByMode)
{
    struct Case
    {
        int meshMode;
        int renderMode;
        bool flipped; // quad seen from its back
        size_t triangles;
    };
    const Case cases[] = {
        {1, 3, false, 2}, {1, 3, true, 0}, {2, 3, false, 0}, {2, 3, true, 2},
        {0, 3, false, 2}, {0, 3, true, 2}, {1, 2, false, 0}, {1, 2, true, 2},
    };
    for (const Case& c : cases)
    {
        m_workspace.m_triangles.clear();
        VX3D_Mesh* quad = FacingQuad(10.0f);
        quad->SetCullMode(c.meshMode);
        m_engine->m_render_mode = c.renderMode;
        Matrix34 world = IDENTITY_MATRIX;
        if (c.flipped)
        { // turned half round about y, still at z = 10
            world.X = Vector3(-1, 0, 0);
            world.Z = Vector3(0, 0, -1);
            world.T = Vector3(0, 0, 20);
        }
        Draw(quad, world);
        EXPECT_EQ(m_workspace.m_triangles.size(), c.triangles)
            << "mesh mode " << c.meshMode << " render mode " << c.renderMode << " flipped " << c.flipped;
    }
    m_engine->m_render_mode = 3;
}

TEST_F(MeshDrawTest, EdgeOnFacesAreDrawnOnlyWithoutCulling)
{
    // A quad in the plane x = 0 through the eye's line of sight.
    VX3D_Mesh* quad = drawing::MakeQuadMesh(
        {Vector3(0, 1, 5), Vector3(0, 1, 8), Vector3(0, -1, 8), Vector3(0, -1, 5)}, m_flat);
    for (int mode : {1, 2, 0})
    {
        m_workspace.m_triangles.clear();
        quad->SetCullMode(mode);
        Draw(quad);
        EXPECT_EQ(m_workspace.m_triangles.size(), mode == 0 ? 2u : 0u) << mode;
    }
}

TEST_F(MeshDrawTest, NearPlaneAndScreenEdgesAreClippedWithoutStrayVertices)
{
    // A large floor under the camera, reaching from behind the eye to far ahead
    // and far to both sides.
    VX3D_Mesh* floor = drawing::MakeQuadMesh(
        {Vector3(-50, -2, -20), Vector3(-50, -2, 80), Vector3(50, -2, 80), Vector3(50, -2, -20)}, m_flat);
    floor->SetCullMode(0);
    Draw(floor);
    ASSERT_GT(m_workspace.m_triangles.size(), 0u);
    for (const drawing::DrawnTriangle& tri : m_workspace.m_triangles)
    {
        for (const drawing::DrawnVertex& v : tri.v)
        {
            EXPECT_GE(v.x, -1e-3f);
            EXPECT_LE(v.x, 63.0f + 1e-3f);
            EXPECT_GE(v.y, -1e-3f);
            EXPECT_LE(v.y, 47.0f + 1e-3f);
            EXPECT_GE(v.z, -1e-5f);
            EXPECT_LE(v.z, 1.0f + 1e-5f);
            EXPECT_GT(v.rhw, 0.0f);
            EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y));
        }
    }
    // The floor fills the lower half of the picture below its horizon.
    const std::vector<uint8_t> covered = drawing::Coverage(m_workspace.m_triangles, 64, 48);
    EXPECT_TRUE(covered[47 * 64 + 0]);
    EXPECT_TRUE(covered[47 * 64 + 63]);
    EXPECT_FALSE(covered[0]);
}

TEST_F(MeshDrawTest, MeshWhollyOutsideDrawsNothingAndCallsNoHook)
{
    struct Hook : VX3D_MeshRenderHook
    {
        int before = 0, after = 0;
        void BeforeMesh(VX3D_Mesh*) override { ++before; }
        void AfterMesh(VX3D_Mesh*) override { ++after; }
    } hook;
    m_engine->m_pMeshRenderHook = &hook;
    VX3D_Mesh* quad = FacingQuad(-10.0f);
    Draw(quad);
    EXPECT_TRUE(m_workspace.m_triangles.empty());
    EXPECT_EQ(hook.before, 0);
    Draw(FacingQuad(10.0f));
    EXPECT_EQ(hook.before, 1);
    EXPECT_EQ(hook.after, 1);
    m_engine->m_pMeshRenderHook = nullptr;
}

TEST_F(MeshDrawTest, CullingRadiusTakesTheWholeWorldViewScale)
{
    // A quad of half size 1 at x = 0 in object space, scaled by 10 by its node
    // and moved so that only its scaled extent reaches into the view.
    VX3D_Mesh* quad = FacingQuad(0.0f);
    Matrix34 world = IDENTITY_MATRIX;
    world.X = Vector3(10, 0, 0);
    world.Y = Vector3(0, 10, 0);
    world.Z = Vector3(0, 0, 10);
    world.T = Vector3(12.0f, 0.0f, 10.0f); // its left edge at x = 2, visible at z = 10
    Draw(quad, world);
    EXPECT_GT(m_workspace.m_triangles.size(), 0u);
}

TEST_F(MeshDrawTest, EveryPassFlushesTheBatch)
{
    CountingMaterial* material = new CountingMaterial(3);
    VX3D_Mesh* mesh = drawing::MakeQuadMesh({Vector3(-1, 1, 10), Vector3(1, 1, 10), Vector3(1, -1, 10),
                                             Vector3(-1, -1, 10), Vector3(-1, 1, 12), Vector3(1, 1, 12),
                                             Vector3(1, -1, 12), Vector3(-1, -1, 12)},
                                            m_flat);
    mesh->SetCullMode(0);
    mesh->SetMaterial(material);
    Draw(mesh);
    EXPECT_EQ(m_workspace.m_flushes, 3);
    EXPECT_EQ(material->m_pass_states, 3);
    EXPECT_EQ(material->m_end_passes, 1);
    EXPECT_EQ(m_workspace.m_triangles.size(), 12u); // 4 faces drawn three times
}

TEST_F(MeshDrawTest, SharedVerticesAreWrittenOncePerUV)
{
    // Two faces sharing an edge with equal uvs: 4 batch vertices for 6 corners.
    VX3D_Mesh* quad = FacingQuad(10.0f);
    Draw(quad);
    EXPECT_EQ(m_workspace.m_written, 4u);
    // Give the shared corner 2 another uv in the second face: one more vertex.
    m_workspace.m_triangles.clear();
    VX3D_Mesh* split = FacingQuad(10.0f);
    GroupFace& second = split->GetGroup(0)->GetFaces()[1];
    second.uv[1] = 0; // corner at vertex 2 now uses uv 0
    Draw(split);
    EXPECT_EQ(m_workspace.m_written, 5u);
}

TEST_F(MeshDrawTest, FaceLimitOfTheInstanceStopsDrawing)
{
    VX3D_Instance instance(0.0f);
    m_engine->SetCurrentInstance(&instance);
    for (int frame : {1, 0, -1, 2})
    {
        m_workspace.m_triangles.clear();
        instance.SetFrame(frame);
        VX3D_VertexLighting_Group::ResetFaceLimit();
        Draw(FacingQuad(10.0f));
        const size_t expected = frame == 1 ? 0u : frame == 2 ? 1u : 2u;
        EXPECT_EQ(m_workspace.m_triangles.size(), expected) << frame;
    }
    m_engine->SetCurrentInstance(nullptr);
}

TEST_F(MeshDrawTest, LightingOverrideTakesTheGroupsTeamFlag)
{
    VX3D_LightingMaterial* team = new VX3D_LightingMaterial(nullptr, "team red");
    VX3D_LightingMaterial* over = new VX3D_LightingMaterial(nullptr, "override", 0, VX3D_Colour(0, 0, 0),
                                                            VX3D_Colour(0, 0, 1), VX3D_Colour(0, 0, 0), 1, 0);
    ASSERT_TRUE(team->m_team);
    VX3D_Mesh* quad = drawing::MakeQuadMesh(
        {Vector3(-1, 1, 10), Vector3(1, 1, 10), Vector3(1, -1, 10), Vector3(-1, -1, 10)}, team);
    quad->SetCullMode(0);
    m_engine->m_pLightingMaterialOverride = over;
    m_engine->m_team_colour = VX3D_Colour(1, 0, 0);
    Draw(quad);
    EXPECT_TRUE(over->m_team);
    ASSERT_EQ(m_workspace.m_triangles.size(), 2u);
    // Mode 0 of the override with the team tint: red.
    EXPECT_EQ(m_workspace.m_triangles[0].v[0].diffuse, 0xFFFF0000u);
    m_engine->m_pLightingMaterialOverride = nullptr;
}

TEST_F(MeshDrawTest, SortingSendsFacesToTheSorterBackToFront)
{
    m_device->m_needs_zsort = true;
    VX3D_Mesh* mesh = drawing::MakeQuadMesh({Vector3(-1, 1, 10), Vector3(1, 1, 10), Vector3(1, -1, 10),
                                             Vector3(-1, -1, 10), Vector3(-1, 1, 20), Vector3(1, 1, 20),
                                             Vector3(1, -1, 20), Vector3(-1, -1, 20)},
                                            m_flat);
    mesh->SetCullMode(0);
    Draw(mesh);
    EXPECT_TRUE(m_workspace.m_triangles.empty());
    EXPECT_EQ(m_workspace.m_flushes, 0);
    VX3D_ZSort* sorter = m_device->GetZSort();
    ASSERT_NE(sorter, nullptr);
    EXPECT_EQ(sorter->GetStoredCount(), 4);
    m_device->m_needs_zsort = false;
}

TEST_F(MeshDrawTest, BigMeshesRestartTheBatchBeforeIndicesWrap)
{
    // 20000 separate quads, 80000 vertices: more than one 16-bit batch holds.
    std::vector<Vector3> corners;
    for (int i = 0; i < 20000; ++i)
    {
        const float x = float(i % 200) * 0.01f - 1.0f, y = float(i / 200) * 0.01f - 0.5f;
        corners.push_back(Vector3(x, y + 0.005f, 10.0f));
        corners.push_back(Vector3(x + 0.005f, y + 0.005f, 10.0f));
        corners.push_back(Vector3(x + 0.005f, y, 10.0f));
        corners.push_back(Vector3(x, y, 10.0f));
    }
    VX3D_Mesh* mesh = drawing::MakeQuadMesh(corners, m_flat);
    mesh->SetCullMode(0);
    DrawReports::Clear();
    Draw(mesh);
    EXPECT_EQ(m_workspace.m_triangles.size(), 40000u);
    EXPECT_GE(m_workspace.m_flushes, 2);
    EXPECT_LT(m_workspace.m_max_index, 0xFFFF);
    EXPECT_EQ(DrawReports::Count(DrawReports::Errors(), "Workspace overflow"), 0);
}

TEST_F(MeshDrawTest, FailedLockStopsTheMesh)
{
    m_workspace.m_refuse_lock = true;
    Draw(FacingQuad(10.0f));
    EXPECT_TRUE(m_workspace.m_triangles.empty());
    EXPECT_EQ(m_workspace.m_flushes, 0);
    m_workspace.m_refuse_lock = false;
}

TEST_F(MeshDrawTest, SphereMapUVsForNormalsTowardTheViewer)
{
    // Normals of the facing quad point away from the viewer (+z): untouched.
    VX3D_Mesh* away = FacingQuad(10.0f);
    SetWorld(IDENTITY_MATRIX);
    m_workspace.Reserve(away->GetFaceCount(), away->GetVertexCount());
    for (uint32_t i = 0; i < 4; ++i)
        m_workspace.m_uvs[i] = Vector2(9.0f, 9.0f);
    away->ComputeSphereMapUVs();
    EXPECT_EQ(m_workspace.m_uvs[0].x, 9.0f);
    // Turned round, the normals face the viewer: (0.5, 0.5) for n = (0, 0, -1).
    Matrix34 turned = IDENTITY_MATRIX;
    turned.X = Vector3(-1, 0, 0);
    turned.Z = Vector3(0, 0, -1);
    SetWorld(turned);
    away->ComputeSphereMapUVs();
    EXPECT_FLOAT_EQ(m_workspace.m_uvs[0].x, 0.5f);
    EXPECT_FLOAT_EQ(m_workspace.m_uvs[0].y, 0.5f);
}

TEST_F(MeshDrawTest, VertexLabelsSkipVerticesBehindTheEye)
{
    VX3D_Mesh* quad = FacingQuad(0.0f, 5.0f); // through the eye's plane
    quad->SetCullMode(0);
    Draw(quad);
    for (uint32_t i = 0; i < 4; ++i)
        m_workspace.m_reference_counts[i] = 1;
    quad->DrawVertexLabels(); // must not convert a non-finite position
    SUCCEED();
}
