// Multi-resolution meshes: the records handed to the generator, walking the
// collapse records up and down, failures, and the plain-mesh behaviour
// without a generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh_MRM.h"
#include "VX3D_ProgressiveMeshGenerator.h"
#include "support/EdgeCollapseGenerator.h"
#include "support/SceneATestSupport.h"

using scenea::EngineFixture;
using scenea::Reports;

namespace
{
// A generator for a five-vertex mesh of two faces, (0,1,2) and (0,2,4), with
// two collapse records:
//   level 0: face (0,1,2);                         3 vertices, 3 uvs
//   level 1: adds face 1 as (0,2,3);               4 vertices, 4 uvs
//   level 2: face 1's third corner 3 -> 4;         5 vertices, 5 uvs
// The result starts at level 2, the input as given.
class FakeGenerator : public VX3D_ProgressiveMeshGenerator
{
public:
    // Records what the mesh passed in, then builds a fixed two-record result from a copy of the
    // input. The result points into this object's own members, so the generator must outlive a
    // mesh that holds it, and a second call would overwrite the first result.
    HRESULT Generate(const VX3D_MRMInput* input, const VX3D_MRMOptions* options,
                     VX3D_MRMResult** result) override
    {
        // Counted before the failure exit, so a failed attempt shows up as well.
        ++m_generated;
        m_name = input->m_name;
        // A shallow copy: the pointers in it still refer to the caller's arrays. Tests read counts
        // and flags from it, while the name, the index list, the first group and the last face are
        // copied out separately.
        m_input = *input;
        m_options = *options;
        // The record is packed: its pointer is read bytewise, never through a reference.
        std::memcpy(&m_indices, reinterpret_cast<const char*>(options) + offsetof(VX3D_MRMOptions, m_indices),
                    sizeof m_indices);
        if (m_indices)
            m_index_list.assign(m_indices, m_indices + options->m_index_count);
        if (input->m_group_count > 0)
            m_group = input->m_groups[0];
        if (input->m_face_count > 0)
            m_face1 = input->m_faces[input->m_face_count - 1];
        // Leaves *result unset, so the mesh has to go by the return code and must not look at the
        // result.
        if (m_fail)
            return VX3D_MRM_FAILED;
        // Three floats per position and normal, two per uv, three indices per face. The result
        // needs its own arrays because the geometry is used after this call returns, when the mesh
        // changes level.
        positions.assign(input->m_positions, input->m_positions + input->m_vertex_count * 3);
        normals.assign(input->m_normals, input->m_normals + input->m_vertex_count * 3);
        uvs.assign(input->m_uvs, input->m_uvs + input->m_uv_count * 2);
        triples.assign(input->m_face_indices, input->m_face_indices + input->m_face_count * 3);
        faces.assign(input->m_faces, input->m_faces + input->m_face_count);
        geometry = VX3D_MRMGeometry{2,
                                    input->m_face_count,
                                    input->m_uv_count,
                                    input->m_vertex_count,
                                    positions.data(),
                                    triples.data(),
                                    uvs.data(),
                                    normals.data(),
                                    faces.data()};
        // The three entries all concern face 1 and carry the corner's two values: 3 for the lower
        // level and 4 for the higher one. They are applied when climbing to level 2 and reversed
        // when leaving it.
        changes = {{1, 3, 3, 4}, {1, 6, 3, 4}, {1, 9, 3, 4}};
        records.assign(2, VX3D_MRMCollapse{});
        // Record i is the step between level i and level i + 1. Climbing through record 0 takes
        // the counts from 1 face, 3 vertices and 3 uvs to 2, 4 and 4.
        records[0].m_face_delta = 1;
        records[0].m_vertex_delta = 1;
        records[0].m_uv_delta = 1;
        // Record 1 adds a vertex and a uv but no face: face 1 is already there and merely moves
        // its third corner to the new vertex 4.
        records[1].m_vertex_delta = 1;
        records[1].m_uv_delta = 1;
        records[1].m_change_count = 3;
        records[1].m_changes = changes.data();
        // The two zeros are left for the mesh, which writes the input's vertex and uv counts into
        // the list after a successful call.
        collapses = VX3D_MRMCollapseList{2, 0, 0, records.data()};
        m_result = VX3D_MRMResult{&geometry, &collapses};
        *result = &m_result;
        return 0;
    }
    void Release(VX3D_MRMResult* result) override
    {
        // Nothing is freed, since the result lives in members; the check is that the mesh gives
        // back the very pointer it was handed.
        EXPECT_EQ(result, &m_result);
        ++m_released;
    }

    bool m_fail = false;
    int m_generated = 0;
    int m_released = 0;
    std::string m_name;
    VX3D_MRMInput m_input{};
    VX3D_MRMOptions m_options{};
    // Kept for comparison with null; the values themselves are in m_index_list, copied during the
    // call.
    const uint32_t* m_indices = nullptr;
    std::vector<uint32_t> m_index_list;
    VX3D_MRMGroupRecord m_group{};
    VX3D_MRMFaceRecord m_face1{};
    // Backing storage for the pointers in geometry, collapses and records. Resizing one of these
    // vectors while a mesh still holds the result would leave it with dangling pointers.
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> triples;
    std::vector<VX3D_MRMFaceRecord> faces;
    std::vector<VX3D_MRMChange> changes;
    std::vector<VX3D_MRMCollapse> records;
    VX3D_MRMGeometry geometry{};
    VX3D_MRMCollapseList collapses{};
    VX3D_MRMResult m_result{};
};

// Supplies a database, a material and a small mesh that matches FakeGenerator's records. SetUp
// does not install the generator; a test that wants one sets the engine's pointer before calling
// Prepare, because that is when the mesh asks for it.
class MeshMRMTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_db = new VX3D_Database("mrm");
        // No two components are equal, so a record that mixes up colours or channels cannot pass
        // by chance.
        m_material =
            new VX3D_LightingMaterial(m_db, "hull", 1, VX3D_Colour(0.1f, 0.2f, 0.3f),
                                      VX3D_Colour(0.4f, 0.5f, 0.6f), VX3D_Colour(0.7f, 0.8f, 0.9f), 12.0f, 0);
    }
    void TearDown() override
    {
        // The database goes while the engine still has its generator, so a mesh destroyed along
        // with it can still give back its result. The pointer is cleared afterwards, before the
        // engine itself is taken down.
        delete m_db;
        m_engine->m_pProgressiveMeshGenerator = nullptr;
        EngineFixture::TearDown();
    }
    VX3D_Mesh_MRM* MakeMesh()
    {
        auto* mesh = new VX3D_Mesh_MRM(m_db, nullptr, "ship_hull");
        mesh->Allocate(1, 5, 5);
        // Vertex 3 is used by neither face at full detail. It is there for level 1, where face 1's
        // third corner moves from vertex 4 to vertex 3.
        const Vector3 p[5] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 2, 0),
                              Vector3(0, 1, 0)};
        for (int i = 0; i < 5; ++i)
        {
            mesh->GetPositions()[i] = p[i];
            mesh->GetUVs()[i] = Vector2(p[i].x, p[i].y);
        }
        VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
        group->Allocate(2, m_material);
        // SetFace uses the vertex numbers as uv numbers too, which is why face 1's last uv is
        // expected to be 4 in the generator's record.
        group->SetFace(0, 0, 1, 2);
        group->SetFace(1, 0, 2, 4);
        return mesh;
    }
    // Flattens group 0 to three vertex numbers per face in stored order, so a comparison also
    // notices a changed face order or winding.
    static std::vector<int> Faces(VX3D_Mesh* mesh)
    {
        std::vector<int> out;
        const VX3D_VertexLighting_Group* g = mesh->GetGroup(0);
        for (uint32_t i = 0; i < g->GetFaceCount(); ++i)
            for (int k = 0; k < 3; ++k)
                out.push_back(g->GetFaces()[i].vertex[k]);
        return out;
    }
    VX3D_Database* m_db = nullptr;
    VX3D_LightingMaterial* m_material = nullptr;
    FakeGenerator m_generator;
};
} // namespace

TEST_F(MeshMRMTest, WithoutAGeneratorItIsAPlainMesh)
{
    VX3D_Mesh_MRM* mesh = MakeMesh();
    EXPECT_EQ(mesh->GetType(), VX3D_TYPE_MESH_MRM);
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    EXPECT_EQ(mesh->GetResult(), nullptr);
    EXPECT_EQ(mesh->GetFaceCount(), 2u);
    // With no collapse records there is nothing to walk, so asking for the lowest level leaves
    // both faces in place.
    mesh->SetDetailLevel(0);
    EXPECT_EQ(mesh->GetFaceCount(), 2u);
}

TEST_F(MeshMRMTest, TheGeneratorGetsTheMeshAsRecords)
{
    m_engine->m_pProgressiveMeshGenerator = &m_generator;
    VX3D_Mesh_MRM* mesh = MakeMesh();
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    ASSERT_EQ(m_generator.m_generated, 1);
    EXPECT_EQ(m_generator.m_name, "ship_hull");
    const VX3D_MRMInput& in = m_generator.m_input;
    EXPECT_EQ(in.m_vertex_count, 5u);
    EXPECT_EQ(in.m_vertex_count_again, 5u);
    EXPECT_EQ(in.m_face_count, 2u);
    EXPECT_EQ(in.m_group_count, 1u);
    EXPECT_EQ(in.m_uv_count, 5u);
    EXPECT_EQ(in.m_flags & 0x101u, 0x101u);
    EXPECT_EQ(in.m_zero0, 0u);
    // The record kept is that of the last face, (0, 2, 4), so its third corner and third uv are
    // both 4.
    EXPECT_EQ(m_generator.m_face1.m_group, 0u);
    EXPECT_EQ(m_generator.m_face1.m_vertex[2], 4u);
    EXPECT_EQ(m_generator.m_face1.m_uv[2], 4u);
    EXPECT_STREQ(m_generator.m_group.m_material_name, "hull");
    // Index 1 is the green of the material's diffuse colour (0.4, 0.5, 0.6).
    EXPECT_FLOAT_EQ(m_generator.m_group.m_diffuse[1], 0.5f);
    EXPECT_FLOAT_EQ(m_generator.m_group.m_specular_power, 12.0f);
    EXPECT_EQ(m_generator.m_group.m_one, 1u);
    EXPECT_STREQ(m_generator.m_group.m_texture_name, "");
    EXPECT_EQ(m_generator.m_options.m_size, 52u);
    // The flags when no index list was set; with a list, 0x10 is added.
    EXPECT_EQ(m_generator.m_options.m_flags, 0x80u);
    EXPECT_EQ(m_generator.m_options.m_index_count, 0u);
    EXPECT_EQ(m_generator.m_indices, nullptr);
    // The mesh writes the input's counts into the collapse list.
    EXPECT_EQ(m_generator.collapses.m_vertex_count, 5u);
    EXPECT_EQ(m_generator.collapses.m_uv_count, 5u);
    // A second Prepare keeps the result.
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_GROUPS), 0);
    EXPECT_EQ(m_generator.m_generated, 1);
    // The mesh's destructor returns the result through the generator, which therefore has to be
    // alive at this point.
    delete mesh;
    EXPECT_EQ(m_generator.m_released, 1);
}

TEST_F(MeshMRMTest, LevelsWalkTheCollapseRecordsBothWays)
{
    m_engine->m_pProgressiveMeshGenerator = &m_generator;
    VX3D_Mesh_MRM* mesh = MakeMesh();
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    EXPECT_EQ(mesh->GetLevel(), 2);
    EXPECT_EQ(Faces(mesh), (std::vector<int>{0, 1, 2, 0, 2, 4}));
    struct Step
    {
        int level;
        int reached;
        std::vector<int> faces;
        uint32_t vertices;
    };
    // From level 2, going to 1 undoes record 1 (corner 4 becomes 3, 5 vertices become 4), and
    // going to 0 undoes record 0 (face 1 disappears). Requests of -5 and 99 stop at 0 and 2. The
    // last two steps go from 2 straight to 0 and then to 1: had the jump left out record 1's
    // changes, face 1 would return as (0, 2, 4) instead of (0, 2, 3).
    const Step steps[] = {{1, 1, {0, 1, 2, 0, 2, 3}, 4},  {0, 0, {0, 1, 2}, 3},
                          {-5, 0, {0, 1, 2}, 3},          {2, 2, {0, 1, 2, 0, 2, 4}, 5},
                          {99, 2, {0, 1, 2, 0, 2, 4}, 5}, {0, 0, {0, 1, 2}, 3},
                          {1, 1, {0, 1, 2, 0, 2, 3}, 4}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.level);
        mesh->SetDetailLevel(s.level);
        EXPECT_EQ(mesh->GetLevel(), s.reached);
        EXPECT_EQ(Faces(mesh), s.faces);
        EXPECT_EQ(mesh->GetFaceCount(), static_cast<uint32_t>(s.faces.size() / 3));
        // The mesh updates the generator's geometry in place, so its counts must follow the level
        // as well. Vertices and uvs change together in these records, hence one expected number
        // for both.
        EXPECT_EQ(m_generator.geometry.m_vertex_count, s.vertices);
        EXPECT_EQ(m_generator.geometry.m_uv_count, s.vertices);
        // The mesh's uv count is the level's.
        EXPECT_EQ(mesh->GetUVCount(), s.vertices);
        // No record touches face 0, so its uvs must survive all the steps.
        EXPECT_EQ(mesh->GetGroup(0)->GetFaces()[0].uv[2], 2);
    }
    // The used-vertex flags follow the level.
    mesh->SetDetailLevel(0);
    // Vertex 4 belongs to face 1 at level 2 alone. Flags left over from the higher level would
    // still mark it as used here.
    EXPECT_EQ(mesh->GetGroup(0)->GetVertexUseFlags()[4], 0);
    mesh->SetDetailLevel(2);
    EXPECT_NE(mesh->GetGroup(0)->GetVertexUseFlags()[4], 0);
}

TEST_F(MeshMRMTest, RenderAsksForTheLodFactorTimesAThousand)
{
    m_engine->m_pProgressiveMeshGenerator = &m_generator;
    VX3D_Mesh_MRM* mesh = MakeMesh();
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    // Starts from the bottom, so reaching level 2 below can only be the work of Render.
    mesh->SetDetailLevel(0);
    EXPECT_FLOAT_EQ(m_engine->m_lod_factor, 0.5f);
    mesh->Render(); // level 500, which stops at the last record
    EXPECT_EQ(mesh->GetLevel(), 2);
    // 0.0004 * 1000 is 0.4, less than one whole level, so the mesh drops to level 0.
    m_engine->m_lod_factor = 0.0004f;
    mesh->Render();
    EXPECT_EQ(mesh->GetLevel(), 0);
}

TEST_F(MeshMRMTest, AFailingGeneratorLeavesThePlainMesh)
{
    m_generator.m_fail = true;
    m_engine->m_pProgressiveMeshGenerator = &m_generator;
    VX3D_Mesh_MRM* mesh = MakeMesh();
    // The failure is reported to the caller, yet the mesh keeps its own faces and remains usable
    // as a plain mesh.
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 1);
    EXPECT_EQ(mesh->GetResult(), nullptr);
    EXPECT_EQ(Faces(mesh), (std::vector<int>{0, 1, 2, 0, 2, 4}));
    delete mesh;
    // A failed call hands out no result, so the destructor must not try to return one.
    EXPECT_EQ(m_generator.m_released, 0);
}

TEST_F(MeshMRMTest, VxmMeshesBecomeMultiResolutionWhileTheSwitchIsOn)
{
    // A file with a plain mesh record (kind 1).
    VX3D_Mesh* plain = new VX3D_Mesh(m_db, nullptr, "plain_hull");
    plain->Allocate(1, 3, 3);
    plain->GetPositions()[1] = Vector3(1.0f, 0.0f, 0.0f);
    plain->GetPositions()[2] = Vector3(0.0f, 1.0f, 0.0f);
    plain->GetGroup(0)->Allocate(1, m_material);
    plain->GetGroup(0)->SetFace(0, 0, 1, 2);
    ASSERT_EQ(plain->Prepare(VX3D_PREPARE_ALL), 0);
    m_db->SetRoot(plain);
    std::vector<unsigned char> bytes = scenea::WriteVxm(m_db);
    ASSERT_FALSE(bytes.empty());

    // The same bytes are read twice, with the switch on and then off. The type of the mesh is thus
    // decided by the reader and not by anything stored in the file.
    m_engine->SetMRMEnabled(true);
    VX3D_Database* read = scenea::ReadVxm(bytes, "again");
    ASSERT_NE(read, nullptr) << Reports::All();
    ASSERT_NE(read->GetRoot(), nullptr);
    EXPECT_EQ(read->GetRoot()->GetType(), VX3D_TYPE_MESH_MRM);
    // No generator is installed, so the multi-resolution mesh shows the single face from the file
    // unchanged.
    EXPECT_EQ(static_cast<VX3D_Mesh*>(read->GetRoot())->GetFaceCount(), 1u);
    delete read;
    m_engine->SetMRMEnabled(false);
    read = scenea::ReadVxm(bytes, "plain");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetRoot()->GetType(), VX3D_TYPE_MESH);
    delete read;
}

TEST_F(MeshMRMTest, SavedMultiResolutionMeshesReadBackAsMeshes)
{
    VX3D_Mesh_MRM* mesh = MakeMesh();
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    m_db->SetRoot(mesh);
    std::vector<unsigned char> bytes = scenea::WriteVxm(m_db);
    ASSERT_FALSE(bytes.empty());

    // The record carries the mesh kind, so the file reads back with its geometry.
    VX3D_Database* read = scenea::ReadVxm(bytes, "saved_mrm");
    ASSERT_NE(read, nullptr) << Reports::All();
    ASSERT_NE(read->GetRoot(), nullptr);
    EXPECT_EQ(read->GetRoot()->GetType(), VX3D_TYPE_MESH);
    // Vertex numbers are compared directly, which holds because saving and loading keep the order
    // of vertices and faces.
    EXPECT_EQ(Faces(static_cast<VX3D_Mesh*>(read->GetRoot())), Faces(mesh));
    delete read;
}

namespace
{
// One drawn face by what it shows: group, corner positions and corner uvs.
using FaceShape = std::tuple<int, std::vector<float>>;

// Describes faces by their content, because a generator may renumber vertices and reorder faces,
// which makes indices useless for comparison. The group number is part of the key, so a face that
// changes group is noticed. Corner order within a face still counts.
std::vector<FaceShape> Shapes(VX3D_Mesh* mesh)
{
    std::vector<FaceShape> shapes;
    for (int g = 0; g < mesh->GetGroupCount(); ++g)
    {
        const VX3D_VertexLighting_Group* group = mesh->GetGroup(g);
        for (uint32_t i = 0; i < group->GetFaceCount(); ++i)
        {
            std::vector<float> corners;
            for (int k = 0; k < 3; ++k)
            {
                const Vector3& p = mesh->GetPositions()[group->GetFaces()[i].vertex[k]];
                const Vector2& t = mesh->GetUVs()[group->GetFaces()[i].uv[k]];
                // Five floats per corner, x, y, z, u, v; Degenerate relies on this layout. Exact
                // comparison works because the values are copied, not recomputed.
                corners.insert(corners.end(), {p.x, p.y, p.z, t.x, t.y});
            }
            shapes.emplace_back(g, corners);
        }
    }
    // Sorted so that two lists with the same faces compare equal whatever order the groups store
    // them in.
    std::sort(shapes.begin(), shapes.end());
    return shapes;
}

// Faces whose corners are not three different points.
int Degenerate(VX3D_Mesh* mesh)
{
    // Counts pairs of coinciding corners, comparing 0-1, 1-2 and 2-0 by position and leaving the
    // uvs aside. A face shrunk to one point adds 3, so the number is meant to be compared with
    // zero.
    int n = 0;
    for (const FaceShape& s : Shapes(mesh))
    {
        const std::vector<float>& c = std::get<1>(s);
        for (int a = 0; a < 3; ++a)
        {
            const int b = (a + 1) % 3;
            if (c[a * 5] == c[b * 5] && c[a * 5 + 1] == c[b * 5 + 1] && c[a * 5 + 2] == c[b * 5 + 2])
                ++n;
        }
    }
    return n;
}
} // namespace

// A real (if small) generator: levels reached one step at a time, down and
// back up, and by jumps, always show the same faces for the same level.
TEST_F(MeshMRMTest, AGeneratorsLevelsMoveDownUpAndJump)
{
    mrmtest::EdgeCollapseGenerator generator;
    m_engine->m_pProgressiveMeshGenerator = &generator;
    auto* other = new VX3D_LightingMaterial(m_db, "deck", 1, COLOUR_BLACK, COLOUR_GREY, COLOUR_BLACK, 2.0f, 0);

    // A 5 x 5 grid, slightly bent so that no two edges are the same length,
    // with a uv per vertex; its cells alternate between two groups.
    constexpr int side = 5;
    auto* mesh = new VX3D_Mesh_MRM(m_db, nullptr, "grid");
    mesh->Allocate(2, side * side, side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const int i = y * side + x;
            mesh->GetPositions()[i] =
                Vector3(x + 0.013f * y * y + 0.007f * x * x, y + 0.011f * x * x * x, 0.05f * x * y);
            mesh->GetUVs()[i] = Vector2(x / 4.0f, y / 4.0f);
        }
    struct Tri
    {
        int group, a, b, c;
    };
    std::vector<Tri> tris;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x)
        {
            // Corners go round the cell from a, and the two triangles share the diagonal a-c. The
            // first cell has a = 0, b = 1, c = 6, d = 5 and gives (0, 1, 6) and (0, 6, 5).
            const int a = y * side + x, b = a + 1, c = a + side + 1, d = a + side;
            // A checkerboard, so neighbouring cells lie in different groups and collapses have to
            // work across group borders. Each group gets 8 of the 16 cells, or 16 triangles.
            const int group = (x + y) % 2;
            tris.push_back({group, a, b, c});
            tris.push_back({group, a, c, d});
        }
    // Counted beforehand because a group is allocated with its final number of faces.
    uint32_t counts[2] = {0, 0};
    for (const Tri& t : tris)
        ++counts[t.group];
    mesh->GetGroup(0)->Allocate(counts[0], m_material);
    mesh->GetGroup(1)->Allocate(counts[1], other);
    // The next free face slot in each group, since the triangles of the two groups come mixed.
    uint32_t filled[2] = {0, 0};
    for (const Tri& t : tris)
        mesh->GetGroup(t.group)->SetFace(filled[t.group]++, uint16_t(t.a), uint16_t(t.b), uint16_t(t.c));
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0) << Reports::All();
    ASSERT_NE(mesh->GetResult(), nullptr);
    EXPECT_EQ(generator.m_options_size_seen, 52u);

    // At full detail, the mesh shows what it was made of.
    const int top = mesh->GetCollapseCount();
    // A collapse removes one vertex and the generator stops at three, so 25 vertices give 22
    // records and levels 0 to 22.
    ASSERT_EQ(top, side * side - 3);
    EXPECT_EQ(mesh->GetLevel(), top);
    const std::vector<FaceShape> original = Shapes(mesh);
    EXPECT_EQ(original.size(), tris.size());

    // Down one level at a time: fewer faces and uvs each step, none degenerate.
    std::vector<std::vector<FaceShape>> atLevel(static_cast<size_t>(top) + 1);
    // Indexed by level, 23 entries in all; the way down fills it, and the climb and the jumps are
    // checked against it.
    atLevel[static_cast<size_t>(top)] = original;
    for (int level = top - 1; level >= 0; --level)
    {
        SCOPED_TRACE(level);
        mesh->SetDetailLevel(level);
        ASSERT_EQ(mesh->GetLevel(), level);
        atLevel[static_cast<size_t>(level)] = Shapes(mesh);
        // Strictly fewer: a collapse that removed no face would be a level with nothing to show
        // for it.
        EXPECT_LT(atLevel[static_cast<size_t>(level)].size(), atLevel[static_cast<size_t>(level) + 1].size());
        EXPECT_EQ(mesh->GetFaceCount(), atLevel[static_cast<size_t>(level)].size());
        // There is one uv per vertex, so the count falls from 25 at level 22 to 3 at level 0.
        EXPECT_EQ(mesh->GetUVCount(), static_cast<uint32_t>(3 + level));
        EXPECT_EQ(Degenerate(mesh), 0);
    }
    EXPECT_GE(atLevel[0].size(), 1u);

    // Back up one level at a time: each level shows what it showed on the way down.
    for (int level = 1; level <= top; ++level)
    {
        SCOPED_TRACE(level);
        mesh->SetDetailLevel(level);
        // Climbing must restore exactly what the descent took away, including groups and uvs. A
        // change undone in the wrong order would show up here as a different face.
        EXPECT_EQ(Shapes(mesh), atLevel[static_cast<size_t>(level)]);
        EXPECT_EQ(mesh->GetUVCount(), static_cast<uint32_t>(3 + level));
    }

    // Jumps, in both directions and past both ends.
    const int jumps[] = {0, top, top / 2, 1, top - 1, 3, top + 40, -7, top / 3, top};
    for (int jump : jumps)
    {
        SCOPED_TRACE(jump);
        mesh->SetDetailLevel(jump);
        const int reached = jump < 0 ? 0 : (jump > top ? top : jump);
        EXPECT_EQ(mesh->GetLevel(), reached);
        EXPECT_EQ(Shapes(mesh), atLevel[static_cast<size_t>(reached)]);
        EXPECT_EQ(mesh->GetUVCount(), static_cast<uint32_t>(3 + reached));
    }
    EXPECT_EQ(Shapes(mesh), original);
    // Must happen while the local generator is still in scope, as the destructor gives the result
    // back to it.
    delete mesh;
    EXPECT_EQ(generator.m_released, 1);
}

// A generator that checks the options record's size refuses any other.
TEST_F(MeshMRMTest, TheOptionsRecordIsTheFiftyTwoBytesAGeneratorChecks)
{
    EXPECT_EQ(sizeof(VX3D_MRMOptions), 52u);
    mrmtest::EdgeCollapseGenerator generator;
    VX3D_MRMInput input{};
    VX3D_MRMOptions options{};
    options.m_flags = VX3D_MRM_OPTIONS_FLAGS;
    VX3D_MRMResult* result = nullptr;
    // Smaller and larger sizes are both refused, so the check is for equality and not for a
    // minimum. The result pointer must still be null after a refusal.
    for (uint32_t size : {0u, 40u, 51u, 53u})
    {
        options.m_size = size;
        EXPECT_EQ(generator.Generate(&input, &options, &result), VX3D_MRM_FAILED) << size;
        EXPECT_EQ(result, nullptr);
    }
    // The mesh hands over its index list widened, flagged 0x10.
    m_engine->m_pProgressiveMeshGenerator = &m_generator;
    VX3D_Mesh_MRM* mesh = MakeMesh();
    // Deliberately unsorted, so the comparison below also shows that the mesh keeps the order of
    // the list.
    const uint32_t list[3] = {4, 1, 3};
    // Has to come before Prepare, which is where the options are filled in and passed to the
    // generator.
    mesh->SetIndexList(list, 3);
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    EXPECT_EQ(m_generator.m_options.m_size, 52u);
    // 0x80 as without a list, plus 0x10 for the list.
    EXPECT_EQ(m_generator.m_options.m_flags, 0x90u);
    EXPECT_EQ(m_generator.m_options.m_index_count, 3u);
    EXPECT_EQ(m_generator.m_index_list, (std::vector<uint32_t>{4, 1, 3}));
    delete mesh;
}
