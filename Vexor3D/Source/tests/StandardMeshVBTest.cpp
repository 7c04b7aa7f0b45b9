// Mesh vertex buffers: the per-group buffers that a mesh with render flag 1
// builds (distinct (vertex, uv) pairs, u16 triangle lists), their device-side
// copies on the Direct3D 8 stand-in, and the fixed-function drawing path on a
// card with hardware transform and lighting.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Standard_MeshVB.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_VertexLighting_Group.h"
#include "support/MeshVBTestSupport.h"

namespace
{
using meshvb::Face;
using meshvb::HardwareFixture;

// The tests build meshes with VX3D_MESH_STANDARD_VB, take their buffers through meshvb::BuffersOf,
// and compare the copies in memory with the mesh and with the device buffers that the engine finds
// by handle. The drawing tests call PrepareRender, RenderGroup or the mesh's own Render, then read
// the result back from the device as render state, lights, material and call counts. Lights,
// options, reports and call counts outlive a single draw, so tests that draw repeatedly reset what
// they measure before each round.
class StandardMeshVBTest : public HardwareFixture
{
};

// A card without hardware transform and lighting (the stand-in's default).
class StandardMeshVBSoftwareTest : public HardwareFixture
{
protected:
    // The flag is cleared first so that the base SetUp already sees it when it prepares the
    // fixture.
    void SetUp() override
    {
        m_hardware = false;
        HardwareFixture::SetUp();
    }
};

// Returns an independent copy, read as vertex_count packed VX3D_MeshVBVertex records, so it stays
// usable after the mesh rebuilds its buffers.
std::vector<VX3D_MeshVBVertex> Vertices(const VX3D_MeshVB_Imp::GroupBuffers* g)
{
    std::vector<VX3D_MeshVBVertex> out(g->vertex_count);
    std::memcpy(out.data(), g->vertex_copy, out.size() * sizeof(VX3D_MeshVBVertex));
    return out;
}

// The list length comes from the face count, three u16 indices to a face.
std::vector<uint16_t> Indices(const VX3D_MeshVB_Imp::GroupBuffers* g)
{
    const uint16_t* p = static_cast<const uint16_t*>(g->index_copy);
    return std::vector<uint16_t>(p, p + g->face_count * 3);
}

// Every corner of every face reads back, through the index list, the mesh's
// position, normal and uv of that corner.
void ExpectCornersMatch(VX3D_Mesh* mesh, const VX3D_MeshVB_Imp::GroupBuffers* g)
{
    const std::vector<VX3D_MeshVBVertex> v = Vertices(g);
    const std::vector<uint16_t> idx = Indices(g);
    // Only group 0 is compared, so g must be the buffers of that group.
    const GroupFace* faces = mesh->GetGroup(0)->GetFaces();
    for (uint32_t f = 0; f < g->face_count; ++f)
    {
        for (int c = 0; c < 3; ++c)
        {
            const uint16_t i = idx[f * 3 + uint32_t(c)];
            // Guards the lookups below. A failed ASSERT leaves only this helper, and the calling
            // test goes on.
            ASSERT_LT(i, g->vertex_count);
            // Position and normal follow the face's vertex index, while the uv has an index list
            // of its own. Values are compared exactly because building the buffers only copies
            // them.
            const Vector3& p = mesh->GetPositions()[faces[f].vertex[c]];
            const Vector3& n = mesh->GetNormals()[faces[f].vertex[c]];
            const Vector2& uv = mesh->GetUVs()[faces[f].uv[c]];
            EXPECT_EQ(v[i].position, p) << "face " << f << " corner " << c;
            EXPECT_EQ(v[i].normal, n) << "face " << f << " corner " << c;
            EXPECT_EQ(v[i].u, uv.x);
            EXPECT_EQ(v[i].v, uv.y);
        }
    }
}

// Each of the 8 cube corners belongs to three sides and has a different uv in each, so it becomes
// three vertices: 8 * 3 = 24. The 12 triangles give 36 indices.
TEST_F(StandardMeshVBTest, CubeWithAUvPerSideCornerHas24VerticesAnd36Indices)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    const VX3D_MeshVB_Imp* vb = meshvb::BuffersOf(cube);
    ASSERT_NE(dynamic_cast<const VX3D_Standard_MeshVB*>(vb), nullptr);
    ASSERT_EQ(vb->GetGroupCount(), 1);
    const VX3D_MeshVB_Imp::GroupBuffers* g = vb->GetGroupBuffers(0);
    EXPECT_EQ(g->vertex_count, 24u);
    EXPECT_EQ(g->face_count, 12u);
    ExpectCornersMatch(cube, g);
    // New vertices are numbered in the order their first corner appears.
    const std::vector<uint16_t> idx = Indices(g);
    // The first side is two triangles that share corners 0 and 2, so the second triangle adds only
    // vertex 3.
    EXPECT_EQ((std::vector<uint16_t>(idx.begin(), idx.begin() + 6)), (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(StandardMeshVBTest, CornersShareAVertexOnlyWithTheSameVertexAndUv)
{
    struct Case
    {
        const char* what;
        std::vector<Face> faces;
        uint32_t vertices;
        std::vector<uint16_t> indices;
    };
    // Each corner is a {vertex, uv} pair. In the second row, face two starts with {0, 3}: position
    // 0 is known but not with uv 3, so it becomes new vertex 3. Then {2, 2} is found again as 2,
    // and {3, 3} becomes 4, which gives 3, 2, 4. In the third row, {256, 0} and {0, 0} come back
    // in swapped order and must resolve to 1 and 0.
    const std::vector<Case> cases = {
        {"shared edge, same uvs", {{{{0, 0}, {1, 1}, {2, 2}}}, {{{0, 0}, {2, 2}, {3, 3}}}}, 4, {0, 1, 2, 0, 2, 3}},
        {"shared edge, other uv on one end",
         {{{{0, 0}, {1, 1}, {2, 2}}}, {{{0, 3}, {2, 2}, {3, 3}}}},
         5,
         {0, 1, 2, 3, 2, 4}},
        // 0 and 256 land in one bucket and stay two vertices.
        {"bucket neighbours", {{{{0, 0}, {256, 0}, {1, 1}}}, {{{256, 0}, {0, 0}, {512, 2}}}}, 4, {0, 1, 2, 1, 0, 3}},
    };
    std::vector<Vector3> positions;
    // There are enough positions for vertex index 512 in the last row, and no two are equal, so a
    // corner joined to the wrong vertex shows up in ExpectCornersMatch.
    for (int i = 0; i < 600; ++i)
        positions.push_back(Vector3(float(i % 7), float(i % 5), float(i % 3) + 0.25f * float(i)));
    const std::vector<Vector2> uvs = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 1.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VX3D_Mesh* mesh = meshvb::MakeMesh(positions, uvs, c.faces, VX3D_MESH_STANDARD_VB);
        const VX3D_MeshVB_Imp* vb = meshvb::BuffersOf(mesh);
        ASSERT_NE(vb, nullptr);
        const VX3D_MeshVB_Imp::GroupBuffers* g = vb->GetGroupBuffers(0);
        EXPECT_EQ(g->vertex_count, c.vertices);
        EXPECT_EQ(Indices(g), c.indices);
        ExpectCornersMatch(mesh, g);
    }
}

TEST_F(StandardMeshVBTest, MoreVerticesThanU16IndicesAddressFallsBackToTheWorkspace)
{
    // 256 positions x 257 uvs: 21846 faces whose 65538 corners are all distinct pairs.
    std::vector<Vector3> positions;
    for (int i = 0; i < 256; ++i)
        positions.push_back(Vector3(float(i), float(i * i % 17), 1.0f));
    // All 257 uvs have the same value, so the count of distinct pairs depends on comparing
    // indices, not coordinates. Merging by value would leave only 256 vertices.
    std::vector<Vector2> uvs(257, Vector2{0.5f, 0.5f});
    std::vector<Face> faces;
    for (uint32_t f = 0; f < 21846; ++f)
    {
        Face face;
        for (uint32_t c = 0; c < 3; ++c)
        {
            // k numbers the corners from 0 to 65537, and k % 256 with k / 256 turns each into a
            // different pair. The last one, 65537, becomes {1, 256}, which is why uv 256 has to
            // exist.
            const uint32_t k = f * 3 + c;
            face.c[c] = {uint16_t(k % 256), uint16_t(k / 256)};
        }
        faces.push_back(face);
    }
    VX3D_Mesh* mesh = meshvb::MakeMesh(positions, uvs, faces, VX3D_MESH_STANDARD_VB);
    // The mesh is still made; it just has no vertex buffer, and the reason is reported as a
    // warning, not an error.
    EXPECT_EQ(mesh->GetVertexBuffer(), nullptr);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().warnings, "needs more than 65536 vertices"));

    // One pair fewer than the limit still builds.
    faces.resize(21845);
    faces.push_back(Face{{{255, 255}, {0, 256}, {1, 256}}}); // corners 65535, 65536 would be new: 65537 pairs
    faces.back() = Face{{{0, 0}, {1, 0}, {0, 256}}};          // two shared, one new: 65536 pairs
    VX3D_Mesh* fits = meshvb::MakeMesh(positions, uvs, faces, VX3D_MESH_STANDARD_VB);
    const VX3D_MeshVB_Imp* vb = meshvb::BuffersOf(fits);
    ASSERT_NE(vb, nullptr);
    // 65536 vertices are numbered 0 to 65535, the largest value a u16 index can hold.
    EXPECT_EQ(vb->GetGroupBuffers(0)->vertex_count, 65536u);
}

TEST_F(StandardMeshVBTest, DeviceBuffersHoldTheCopiesAndGoWithTheMesh)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    // Copied by value so that the old handles can still be compared after Prepare has replaced the
    // buffers. The copy is shallow: its vertex_copy and index_copy pointers are used only before
    // that call.
    const VX3D_MeshVB_Imp::GroupBuffers g = *meshvb::BuffersOf(cube)->GetGroupBuffers(0);
    auto* vb = static_cast<IDirect3DVertexBuffer8*>(engine->GetDeviceVertexBuffer(g.vertex_buffer));
    auto* ib = static_cast<IDirect3DIndexBuffer8*>(engine->GetDeviceIndexBuffer(g.index_buffer));
    ASSERT_NE(vb, nullptr);
    ASSERT_NE(ib, nullptr);
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_EQ(vb->GetDesc(&desc), D3D_OK);
    // A vertex takes 32 bytes: 12 for the position, 12 for the normal and 8 for the uv. The format
    // 0x112 says the same in Direct3D flags: XYZ 0x002, NORMAL 0x010 and TEX1 0x100.
    EXPECT_EQ(desc.Size, 24u * 32u);
    EXPECT_EQ(desc.FVF, 0x112u);
    const std::vector<uint8_t> vertices = meshvb::ReadBuffer(vb, 24 * 32);
    ASSERT_EQ(vertices.size(), 24u * 32u);
    EXPECT_EQ(std::memcmp(vertices.data(), g.vertex_copy, vertices.size()), 0);
    const std::vector<uint8_t> indices = meshvb::ReadBuffer(ib, 36 * 2);
    ASSERT_EQ(indices.size(), 72u);
    EXPECT_EQ(std::memcmp(indices.data(), g.index_copy, indices.size()), 0);

    // Preparing again builds new buffers and unregisters the old ones.
    const int live = D3D8_GetLiveObjectCount();
    ASSERT_EQ(cube->Prepare(VX3D_PREPARE_ALL), 0);
    EXPECT_EQ(D3D8_GetLiveObjectCount(), live - 2);
    EXPECT_EQ(engine->GetDeviceVertexBuffer(g.vertex_buffer), nullptr);
    EXPECT_EQ(engine->GetDeviceIndexBuffer(g.index_buffer), nullptr);
    // A handle is not handed out again at once, so an old handle finds nothing instead of the new
    // buffer.
    EXPECT_NE(meshvb::BuffersOf(cube)->GetGroupBuffers(0)->vertex_buffer, g.vertex_buffer);
    EXPECT_TRUE(devtest::GetReports().errors.empty());
}

// Support is decided at each call from the current options, without rebuilding the mesh. The
// switch is put back before the null device is tried, so that the missing device alone explains
// the last false.
TEST_F(StandardMeshVBTest, SupportFollowsHardwareVertexProcessingAndTheStartupSwitch)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    ASSERT_NE(cube->GetVertexBuffer(), nullptr);
    EXPECT_TRUE(cube->GetVertexBuffer()->IsSupported(device));
    options.m_no_vertex_buffers = 1;
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(device));
    options.m_no_vertex_buffers = 0;
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(nullptr));
}

// The buffers are built even on this card; only their use is refused, by IsSupported.
TEST_F(StandardMeshVBSoftwareTest, WithoutHardwareTransformTheBuffersAreNotUsed)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    ASSERT_NE(cube->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(device));
}

TEST_F(StandardMeshVBTest, DirectionalLightsOfTheFrameBecomeTheFirstEightDirect3DLights)
{
    struct Case
    {
        int directional;
        int enabled;
    };
    // The largest case runs first. Lights enabled for 10 must be switched off again for 2 and then
    // for 0, which a rising order would not show.
    for (const Case& c : {Case{10, 8}, Case{2, 2}, Case{0, 0}})
    {
        SCOPED_TRACE(c.directional);
        // The engine keeps its lights between rounds, so they would otherwise add up.
        engine->ClearLights();
        // A point light first: it is skipped and takes no Direct3D light.
        AddLight(VX3D_LIGHT_POINT, meshvb::Translation(1.0f, 2.0f, 3.0f), VX3D_Colour(1.0f, 1.0f, 1.0f));
        for (int i = 0; i < c.directional; ++i)
        {
            Matrix34 frame = IDENTITY_MATRIX;
            // The light shines against the frame's Z axis, so Z = (0, -1, i) must arrive as
            // direction (0, 1, -i). Together with a red of 0.1 * i this identifies each light:
            // Direct3D light n has to be directional light n, and of ten lights the last two are
            // dropped.
            frame.Z = Vector3(0.0f, -1.0f, float(i));
            AddLight(VX3D_LIGHT_DIRECTIONAL, frame, VX3D_Colour(0.1f * float(i), 0.5f, 1.0f));
        }
        VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
        cube->GetVertexBuffer()->PrepareRender();
        DWORD clipping = 0;
        d3d->GetRenderState(D3DRS_CLIPPING, &clipping);
        EXPECT_EQ(clipping, DWORD(TRUE));
        for (int n = 0; n < 8; ++n)
        {
            BOOL on = -1;
            ASSERT_EQ(d3d->GetLightEnable(DWORD(n), &on), D3D_OK);
            EXPECT_EQ(on != FALSE, n < c.enabled) << "light " << n;
            // A slot that is off may never have been given a light, or may still hold one from an
            // earlier round, so its contents are not read.
            if (n >= c.enabled)
                continue;
            D3DLIGHT8 light{};
            ASSERT_EQ(d3d->GetLight(DWORD(n), &light), D3D_OK);
            EXPECT_EQ(light.Type, D3DLIGHT_DIRECTIONAL);
            EXPECT_FLOAT_EQ(light.Diffuse.r, 0.1f * float(n));
            EXPECT_FLOAT_EQ(light.Diffuse.g, 0.5f);
            EXPECT_FLOAT_EQ(light.Diffuse.a, 1.0f);
            EXPECT_FLOAT_EQ(light.Ambient.r, 0.0f);
            EXPECT_FLOAT_EQ(light.Ambient.a, 1.0f);
            EXPECT_FLOAT_EQ(light.Direction.x, 0.0f);
            EXPECT_FLOAT_EQ(light.Direction.y, 1.0f);
            EXPECT_FLOAT_EQ(light.Direction.z, -float(n));
            EXPECT_FLOAT_EQ(light.Range, 0.0f);
        }
    }
}

TEST_F(StandardMeshVBTest, GroupDrawsItsBuffersWithTheLightingMaterial)
{
    // Joins "Global", which deletes it.
    auto* material = new VX3D_LightingMaterial(nullptr, "vb material", 1, VX3D_Colour(0.1f, 0.2f, 0.3f),
                                   VX3D_Colour(0.4f, 0.5f, 0.6f), VX3D_Colour(0.7f, 0.8f, 0.9f), 5.0f, 0);
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    cube->SetTexture(nullptr, 0); // the texture material's pass binds slot 0
    const VX3D_MeshVB_Imp::GroupBuffers* g = meshvb::BuffersOf(cube)->GetGroupBuffers(0);
    // Reset after the mesh is built, so that the single draw counted below belongs to RenderGroup.
    D3D8_ResetCallCounts();
    cube->GetVertexBuffer()->RenderGroup(0, material, engine->GetDefaultTextureMaterial(), cube->GetTextures());
    for (const std::string& e : devtest::GetReports().errors)
        ADD_FAILURE() << e;
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawIndexedPrimitive), 1u);

    D3DMATERIAL8 m{};
    ASSERT_EQ(d3d->GetMaterial(&m), D3D_OK);
    // The nine colour components passed to the material all differ, and each check reads another
    // channel, so exchanged colours cannot pass unnoticed.
    EXPECT_FLOAT_EQ(m.Diffuse.r, 0.4f);
    EXPECT_FLOAT_EQ(m.Ambient.g, 0.2f);
    EXPECT_FLOAT_EQ(m.Specular.b, 0.9f);
    EXPECT_FLOAT_EQ(m.Emissive.r, 0.1f); // the ambient colour, added unlit
    EXPECT_FLOAT_EQ(m.Emissive.a, 1.0f);
    EXPECT_FLOAT_EQ(m.Power, 0.0f);

    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    ASSERT_EQ(d3d->GetStreamSource(0, &stream, &stride), D3D_OK);
    EXPECT_EQ(stream, engine->GetDeviceVertexBuffer(g->vertex_buffer));
    EXPECT_EQ(stride, 32u);
    // GetStreamSource and GetIndices add a reference to what they return, which must be given back
    // here or the buffer would outlive its mesh.
    if (stream)
        stream->Release();
    IDirect3DIndexBuffer8* indices = nullptr;
    // Starts at a value that is not expected, so the 0 below must have been written by the device.
    UINT base = 99;
    ASSERT_EQ(d3d->GetIndices(&indices, &base), D3D_OK);
    EXPECT_EQ(indices, engine->GetDeviceIndexBuffer(g->index_buffer));
    EXPECT_EQ(base, 0u);
    if (indices)
        indices->Release();
    DWORD shader = 0;
    ASSERT_EQ(d3d->GetVertexShader(&shader), D3D_OK);
    // In Direct3D 8 a vertex format passed as the shader selects the fixed-function pipeline.
    EXPECT_EQ(shader, 0x112u);
}

TEST_F(StandardMeshVBTest, AFailedCallIsReportedAndTheNextCallsAreStillMade)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    struct Case
    {
        D3D8Call call;
        const char* text;
        const char* line;
    };
    // The expected texts include where each call stands in its source, so moving those four calls
    // also means changing this table.
    const Case cases[] = {
        {D3D8Call::SetStreamSource, "pD3DDevice->SetStreamSource", "line: 156"},
        {D3D8Call::SetIndices, "pD3DDevice->SetIndices", "line: 157"},
        {D3D8Call::SetVertexShader, "pD3DDevice->SetVertexShader", "line: 158"},
        {D3D8Call::DrawIndexedPrimitive, "pD3DDevice->DrawIndexedPrimitive", "line: 159"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        devtest::GetReports().Clear();
        D3D8_ResetCallCounts();
        D3D8_FailCall(c.call, D3DERR_INVALIDCALL);
        cube->GetVertexBuffer()->RenderGroup(0, nullptr, nullptr, cube->GetTextures());
        // An unbound stream or index buffer makes the draw fail as well.
        ASSERT_GE(devtest::GetReports().errors.size(), 1u);
        // Only the first report is matched with the injected failure, since later ones may merely
        // follow from it.
        EXPECT_NE(devtest::GetReports().errors[0].find(c.text), std::string::npos);
        EXPECT_NE(devtest::GetReports().errors[0].find(c.line), std::string::npos);
        EXPECT_NE(devtest::GetReports().errors[0].find("VX3D_Standard_MeshVB"), std::string::npos);
        // The draw is attempted even when a call before it has failed, and it is not repeated when
        // it fails itself.
        EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawIndexedPrimitive), 1u);
    }
    // Keeps an injected failure from reaching a later test.
    D3D8_ClearFailures();
}

TEST_F(StandardMeshVBTest, MeshDrawsFromItsBuffersWhenTheDeviceCanAndThroughTheWorkspaceOtherwise)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_STANDARD_VB);
    // In front of the camera, which looks along +z from the origin.
    VX3D_Node::m_current_world_matrix = meshvb::Translation(0.0f, 0.0f, 10.0f);
    VX3D_Node::m_current_world_view_matrix = VX3D_Node::m_current_world_matrix;
    cube->SetCullMode(0);
    D3D8_ResetCallCounts();
    cube->Render();
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::DrawIndexedPrimitive), 1u);
    // All eight lights are set on or off even though the scene has none, which makes this count a
    // mark of the buffer path.
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::LightEnable), 8u);
    D3DMATRIX world{};
    ASSERT_EQ(d3d->GetTransform(D3DTS_WORLD, &world), D3D_OK);
    // The translation sits in the fourth row of a Direct3D matrix, and _44 must be 1 there
    // although the engine's Matrix34 has no such column.
    EXPECT_FLOAT_EQ(world._43, 10.0f);
    EXPECT_FLOAT_EQ(world._44, 1.0f);
    DWORD cull = 0;
    d3d->GetRenderState(D3DRS_CULLMODE, &cull);
    EXPECT_EQ(cull, DWORD(D3DCULL_NONE));

    // Switched off: the workspace path, which draws no indexed primitive from
    // the mesh buffers.
    options.m_no_vertex_buffers = 1;
    // Without the reset, the eight LightEnable calls of the first Render would still be counted.
    D3D8_ResetCallCounts();
    cube->Render();
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::LightEnable), 0u);
    EXPECT_EQ(D3D8_GetCallCount(D3D8Call::SetMaterial), 0u);
}

} // namespace
