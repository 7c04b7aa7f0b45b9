// Debris chunks: walking a tree with a face budget, growing chunks of nearby
// faces, subdivision, the chunk cap, flight and lifetime, emitters by detail
// level, and drawing through the workspace.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "VX3D_Chunk.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_ChunkMeshData.h"
#include "VX3D_Database.h"
#include "VX3D_Mesh.h"
#include "VX3D_ParticleEmitter_Spray.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_TextureMaterial.h"
#include "support/ExtrasTestSupport.h"

using extras::ExtrasFixture;
using extras::Translated;

namespace
{
// A texture material that counts its pass states.
class CountingPasses : public VX3D_TextureMaterial
{
public:
    // The null first argument leaves the material without a named owner. The pass count is a
    // parameter, so a test can fix how often each batch must be drawn.
    explicit CountingPasses(int passes) : VX3D_TextureMaterial(nullptr, "counting"), m_passes(passes) {}
    int GetPassCount(VX3D_TextureList&, u32) override { return m_passes; }
    // Counts calls and sets no render state, so m_pass_states can be compared directly with the
    // number of flushes.
    void SetPassRenderState(int, VX3D_TextureList&) override { ++m_pass_states; }
    int m_passes;
    int m_pass_states = 0;
};

// Gives each test an empty model database with a root node. Tests hang quads below the root, call
// CalculateBounds, then hand a mesh or the whole tree to a ChunkManager of their own and inspect
// its chunk list.
class ChunkManagerTest : public ExtrasFixture
{
protected:
    void SetUp() override
    {
        ExtrasFixture::SetUp();
        m_model = new VX3D_Database("model");
        m_root = new VX3D_Node(m_model, nullptr, "root", true);
        m_model->SetRoot(m_root);
    }
    void TearDown() override
    {
        // s_subdivide is static, so a value left set by one test would split the faces of the
        // next. Resetting it here also covers a test that returns early.
        VX3D_ChunkMeshData::s_subdivide = 0;
        // Reverse order of SetUp: the model goes while the base fixture is still up.
        delete m_model;
        ExtrasFixture::TearDown();
    }
    // Quads of side `size` centred on the given points, in the plane z = c.z.
    VX3D_Mesh* AddQuads(const char* name, const std::vector<Vector3>& centres, float size,
                        VX3D_Node* parent = nullptr)
    {
        // Without a parent the mesh hangs directly below the root, where AddNodeChunks started at
        // the root will reach it.
        VX3D_Mesh* mesh = new VX3D_Mesh(m_model, parent ? parent : m_root, name);
        const int quads = static_cast<int>(centres.size());
        // Every quad has four vertices of its own, even where two quads touch. Two quads therefore
        // give 8 vertices, not 6, and faces of different quads never share an index.
        mesh->Allocate(1, quads * 4, quads * 4);
        const float h = size * 0.5f;
        for (int q = 0; q < quads; ++q)
        {
            const Vector3& c = centres[static_cast<size_t>(q)];
            // This corner order gives both triangles a positive z normal. For size 1 at the origin
            // the first face has b - a = (1, 0, 0) and c - a = (1, 1, 0), whose cross product is
            // (0, 0, 1). The winding and area checks of the subdivision test depend on it.
            const Vector3 corners[4] = {Vector3(c.x - h, c.y - h, c.z), Vector3(c.x + h, c.y - h, c.z),
                                        Vector3(c.x + h, c.y + h, c.z), Vector3(c.x - h, c.y + h, c.z)};
            for (int k = 0; k < 4; ++k)
            {
                mesh->GetPositions()[q * 4 + k] = corners[k];
                mesh->GetUVs()[q * 4 + k] = Vector2(k == 1 || k == 2 ? 1.0f : 0.0f, k >= 2 ? 1.0f : 0.0f);
            }
        }
        VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
        group->Allocate(static_cast<uint32_t>(quads * 2), nullptr);
        for (int q = 0; q < quads; ++q)
        {
            // Indices are 16-bit, so one mesh can hold at most 16384 quads before b wraps. Quad 1
            // has b = 4 and the faces (4, 5, 6) and (4, 6, 7), which share the diagonal 4-6.
            const uint16_t b = static_cast<uint16_t>(q * 4);
            group->SetFace(static_cast<uint32_t>(q * 2), b, static_cast<uint16_t>(b + 1),
                           static_cast<uint16_t>(b + 2));
            group->SetFace(static_cast<uint32_t>(q * 2 + 1), b, static_cast<uint16_t>(b + 2),
                           static_cast<uint16_t>(b + 3));
        }
        // Prepare comes after positions, UVs and faces are filled in. EXPECT is used because a
        // gtest ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
        return mesh;
    }
    // Sums over the manager's whole list, so the result does not depend on how the faces were
    // grouped into chunks.
    static int TotalFaces(VX3D_ChunkManager& manager)
    {
        int n = 0;
        for (VX3D_ListEntry* e = manager.GetEntries().GetHeadEntry(); e; e = e->m_pNext)
            n += VX3D_List<VX3D_ChunkEntry>::GetItem(e)->m_pChunk->GetFaceCount();
        return n;
    }
    // The list must not be empty, as the head is dereferenced unchecked. New chunks join at the
    // tail, so this is the oldest one still alive.
    static VX3D_Chunk* First(VX3D_ChunkManager& manager) { return manager.GetEntries().GetHead()->m_pChunk; }

    VX3D_Database* m_model = nullptr;
    VX3D_Node* m_root = nullptr;
    const VX3D_Colour m_team{0.0f, 0.0f, 1.0f};
};
} // namespace

TEST_F(ChunkManagerTest, NearbyFacesMakeOneChunkAroundItsCentroid)
{
    VX3D_Mesh* mesh = AddQuads("hull", {Vector3(0.0f, 0.0f, 0.0f), Vector3(1.0f, 0.0f, 0.0f)}, 1.0f);
    // A far point grows the database's radius so that 0.6 R covers the mesh.
    AddQuads("far", {Vector3(100.0f, 0.0f, 0.0f)}, 1.0f)->SetFlags(VX3D_NODE_HIDDEN);
    // The radius has to be computed after the far quad is added, or 0.6 R would reflect the small
    // hull alone. The far quad adds no faces to the chunk, since only the hull is passed in below.
    m_model->CalculateBounds();
    VX3D_ChunkManager manager;
    EXPECT_EQ(
        manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, Translated(10.0f, 0.0f, 0.0f), ZERO_VECTOR, 0),
        0);
    ASSERT_EQ(manager.GetChunkCount(), 1);
    VX3D_Chunk* chunk = First(manager);
    EXPECT_EQ(chunk->GetFaceCount(), 4);
    EXPECT_EQ(chunk->GetVertexCount(), 8);
    EXPECT_FLOAT_EQ(chunk->m_team_colour.b, 1.0f);
    // Positions are relative to the centroid, which the matrix carries.
    EXPECT_NEAR(chunk->m_matrix.T.x, 10.5f, 1e-4f);
    // Before centring, the eight x values are -0.5, 0.5, 0.5, -0.5 and 0.5, 1.5, 1.5, 0.5. They
    // sum to 4, a mean of 0.5, so the matrix holds 10 + 0.5 and the stored values must sum to 0.
    Vector3 sum(0.0f, 0.0f, 0.0f);
    for (const Vector3& p : chunk->m_positions)
        sum += p;
    EXPECT_NEAR(sum.x, 0.0f, 1e-4f);
    // Lifetime, speed and spin are checked as ranges only; tests that need exact motion overwrite
    // these fields.
    EXPECT_GE(chunk->m_lifetime, 2.0f);
    EXPECT_LE(chunk->m_lifetime, 4.0f);
    EXPECT_LE(Length(chunk->m_velocity), 200.0f + 1e-3f);
    for (int i = 0; i < 3; ++i)
        EXPECT_LE(std::fabs(chunk->m_spin[i]), 4.0f);
    // The last argument of the build call was 0, which rules out an emitter at any detail level
    // tried in the emitter test.
    EXPECT_EQ(chunk->m_pEmitter, nullptr);
}

TEST_F(ChunkManagerTest, FarApartFacesMakeSeparateChunks)
{
    VX3D_Mesh* mesh = AddQuads("spread",
                               {Vector3(0.0f, 0.0f, 0.0f), Vector3(50.0f, 0.0f, 0.0f),
                                Vector3(0.0f, 50.0f, 0.0f), Vector3(-50.0f, 0.0f, 0.0f)},
                               1.0f);
    m_model->CalculateBounds();
    // The closest centres are 50 apart. If 0.6 R reached that far, that is R of about 83.3 or
    // more, quads could join and the count of 4 below would no longer be a fair expectation.
    ASSERT_LT(0.6f * m_model->m_bounding_radius, 50.0f);
    VX3D_ChunkManager manager;
    manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    EXPECT_EQ(manager.GetChunkCount(), 4);
    // Four quads of two faces each: none is lost and none is put into two chunks.
    EXPECT_EQ(TotalFaces(manager), 8);
}

TEST_F(ChunkManagerTest, TheBudgetLimitsFacesAndEndsTheWalk)
{
    AddQuads("a", {Vector3(0.0f, 0.0f, 0.0f), Vector3(2.0f, 0.0f, 0.0f)}, 1.0f);
    AddQuads("b", {Vector3(0.0f, 2.0f, 0.0f), Vector3(2.0f, 2.0f, 0.0f)}, 1.0f);
    m_model->CalculateBounds();
    // Each mesh has 4 faces, 8 in all. Budget 3 stops inside the first mesh, 4 is used up exactly
    // by it so the second gives nothing, and 10 takes all 8 and hands back 2.
    struct Case
    {
        int budget;
        int returned;
        int faces;
    };
    // With -1 nothing is used up: the walk gives -1 back.
    const Case cases[] = {{-1, -1, 8}, {3, 0, 3}, {4, 0, 4}, {10, 2, 8}, {0, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.budget);
        // A fresh manager for each case, or the faces of earlier budgets would be counted again.
        VX3D_ChunkManager manager;
        EXPECT_EQ(manager.AddNodeChunks(m_team, m_root, nullptr, c.budget, IDENTITY_MATRIX, ZERO_VECTOR, 0),
                  c.returned);
        EXPECT_EQ(TotalFaces(manager), c.faces);
    }
}

TEST_F(ChunkManagerTest, HiddenMeshesAndNoDescentAreRespected)
{
    // The tree holds three quads, 6 faces in all. Ignoring the no-descent flag would give 4 faces,
    // and stopping at hidden nodes would give none, so the expected 2 tells these cases apart.
    VX3D_Mesh* hidden = AddQuads("hidden", {Vector3(0.0f, 0.0f, 0.0f)}, 1.0f);
    hidden->SetFlags(VX3D_NODE_HIDDEN);
    AddQuads("under hidden", {Vector3(0.0f, 0.0f, 1.0f)}, 1.0f, hidden);
    VX3D_Node* stop = new VX3D_Node(m_model, m_root, "hardpoints", true);
    stop->SetFlags(VX3D_NODE_NO_DESCENT);
    AddQuads("under stop", {Vector3(0.0f, 0.0f, 2.0f)}, 1.0f, stop);
    m_model->CalculateBounds();
    VX3D_ChunkManager manager;
    manager.AddNodeChunks(m_team, m_root, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    // Only the child of the hidden mesh: hidden nodes still descend.
    EXPECT_EQ(TotalFaces(manager), 2);
}

TEST_F(ChunkManagerTest, TheCapRemovesTheOldestFirst)
{
    VX3D_Mesh* mesh = AddQuads("one", {Vector3(0.0f, 0.0f, 0.0f)}, 1.0f);
    m_model->CalculateBounds();
    VX3D_ChunkManager manager;
    // One quad makes one chunk per call.
    manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    ASSERT_EQ(manager.GetChunkCount(), 1);
    // These pointers can outlive their chunks once the cap removes the oldest. They may be
    // compared but not dereferenced.
    std::vector<VX3D_Chunk*> made;
    for (int i = 0; i < 3002; ++i)
    {
        manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
        made.push_back(manager.GetEntries().GetTail()->m_pChunk);
    }
    // 1 + 3002 = 3003 chunks were made, so two had to go: the one made before the loop and
    // made[0].
    EXPECT_EQ(manager.GetChunkCount(), 3001);
    // The two oldest went; the head is now the third made.
    EXPECT_EQ(First(manager), made[1]);
    manager.RemoveAll();
    EXPECT_EQ(manager.GetChunkCount(), 0);
}

TEST_F(ChunkManagerTest, ChunksFlyTurnAndExpire)
{
    VX3D_Mesh* mesh = AddQuads("one", {Vector3(0.0f, 0.0f, 0.0f)}, 1.0f);
    m_model->CalculateBounds();
    VX3D_ChunkManager manager;
    manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    VX3D_Chunk* chunk = First(manager);
    // Replaces the values chosen at creation with known ones: 10 units a second for 0.5 s moves
    // the chunk by 5.
    chunk->m_velocity = Vector3(10.0f, 0.0f, 0.0f);
    chunk->m_spin = Vector3(0.0f, 1.0f, 0.0f);
    // 1.0 and 0.5 are exact in binary, so two updates of 0.5 bring the lifetime to exactly 0 with
    // no rounding error. Steps of 0.1 would not hit that boundary reliably.
    chunk->m_lifetime = 1.0f;
    const Vector3 start = chunk->m_matrix.T;
    manager.Update(0.5f);
    EXPECT_NEAR(chunk->m_matrix.T.x, start.x + 5.0f, 1e-4f);
    // The absolute value leaves the sense of rotation open; only a clear turn about y is required.
    EXPECT_GT(std::fabs(chunk->m_matrix.Z.x), 0.1f);
    EXPECT_TRUE(Matrix34::IsOrthonormal(chunk->m_matrix));
    // A lifetime of exactly 0 lives one more frame.
    manager.Update(0.5f);
    EXPECT_EQ(manager.GetChunkCount(), 1);
    // Takes the lifetime below 0, which removes the chunk. The chunk pointer must not be used from
    // here on.
    manager.Update(0.001f);
    EXPECT_EQ(manager.GetChunkCount(), 0);
}

TEST_F(ChunkManagerTest, SubdivisionSplitsLongEdgesAndKeepsTheWinding)
{
    // Both faces have edges of 4, 4 and about 5.66, all longer than the limit of 1.5 used below,
    // so each has to be split.
    VX3D_Mesh* mesh = AddQuads("big", {Vector3(0.0f, 0.0f, 0.0f)}, 4.0f);
    VX3D_ChunkMeshData::s_subdivide = 1;
    // Held by a raw pointer and given back with Release, not delete.
    VX3D_ChunkMeshData* data = new VX3D_ChunkMeshData();
    const int faces = data->CopyFromMesh(mesh, 100, 1.5f);
    EXPECT_GT(faces, 2);
    EXPECT_EQ(faces % 2, 0);
    for (const ChunkFace& f : data->m_faces)
    {
        const Vector3& a = data->m_positions[f.face.vertex[0]];
        const Vector3& b = data->m_positions[f.face.vertex[1]];
        const Vector3& c = data->m_positions[f.face.vertex[2]];
        EXPECT_LE(Length(a - b), 1.5f + 1e-4f);
        EXPECT_LE(Length(b - c), 1.5f + 1e-4f);
        EXPECT_LE(Length(c - a), 1.5f + 1e-4f);
        // The quad's faces run counter-clockwise seen from -z; so do all parts.
        EXPECT_GT(Cross(b - a, c - a).z, 0.0f);
        EXPECT_EQ(f.group, 0u);
    }
    // The area is kept.
    float area = 0.0f;
    // The sum is signed: a part with flipped winding would subtract its area instead of adding it.
    // The side of 4 gives 4 x 4 = 16.
    for (const ChunkFace& f : data->m_faces)
    {
        const Vector3& a = data->m_positions[f.face.vertex[0]];
        area +=
            0.5f * Cross(data->m_positions[f.face.vertex[1]] - a, data->m_positions[f.face.vertex[2]] - a).z;
    }
    EXPECT_NEAR(area, 16.0f, 1e-3f);
    data->Release();

    // With the switch off the length limit has no effect: the faces stay at 2 although their edges
    // are longer than 1.5.
    VX3D_ChunkMeshData::s_subdivide = 0;
    VX3D_ChunkMeshData* plain = new VX3D_ChunkMeshData();
    EXPECT_EQ(plain->CopyFromMesh(mesh, 100, 1.5f), 2);
    EXPECT_EQ(plain->CopyFromMesh(mesh, 1, 1.5f), 2); // already copied: the limit counts what is there
    plain->Release();
    // A new object is needed here, because the limit of 1 only takes effect on a first copy. It
    // then stops after one of the two faces.
    VX3D_ChunkMeshData* limited = new VX3D_ChunkMeshData();
    EXPECT_EQ(limited->CopyFromMesh(mesh, 1, 1.5f), 1);
    limited->Release();
}

TEST_F(ChunkManagerTest, EmittersOnlyAtFullDetailWhenAllowed)
{
    VX3D_SpriteNodeData* definition = new VX3D_SpriteNodeData(Global(), "spark");
    // The emitters are created in Global() under these three names before any chunk is built.
    for (const char* name : {"chunk1", "chunk2", "chunk3"})
        new VX3D_ParticleEmitter_Spray(Global(), nullptr, name, definition, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    // One small quad: one chunk per call.
    VX3D_Mesh* mesh = AddQuads("one", {Vector3(0.0f, 0.0f, 0.0f)}, 1.0f);
    m_model->CalculateBounds();
    struct Case
    {
        int detail;
        int flag;
        bool some;
    };
    // Detail 3 fails although the caller allows emitters, and flag 0 fails although the detail is
    // 4; both conditions are needed.
    for (const Case& c : {Case{3, 1, false}, Case{4, 0, false}, Case{4, 1, true}})
    {
        SCOPED_TRACE(c.detail * 10 + c.flag);
        m_options.m_texture_detail = c.detail;
        VX3D_ChunkManager manager;
        // 1600 stays below the chunk cap, so no chunk is removed before the loop below counts the
        // emitters.
        for (int i = 0; i < 1600; ++i)
            manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, c.flag);
        ASSERT_EQ(manager.GetChunkCount(), 1600);
        int with = 0;
        for (VX3D_ListEntry* e = manager.GetEntries().GetHeadEntry(); e; e = e->m_pNext)
        {
            VX3D_Chunk* chunk = VX3D_List<VX3D_ChunkEntry>::GetItem(e)->m_pChunk;
            if (chunk->m_pEmitter)
            {
                ++with;
                // The chunk's emitter belongs to the manager's own database, whereas the three
                // made above were given Global().
                EXPECT_EQ(chunk->m_pEmitter->GetDatabase(), manager.GetDatabase());
                EXPECT_EQ(chunk->m_pEmitter->GetType(), VX3D_TYPE_PARTICLE_EMITTER);
            }
        }
        if (c.some)
        {
            // Only a small share of the chunks gets an emitter. The bounds are wide, from 6 to 99
            // out of 1600, because the exact number is not fixed.
            EXPECT_GT(with, 5);
            EXPECT_LT(with, 100);
        }
        else
        {
            EXPECT_EQ(with, 0);
        }
    }
}

TEST_F(ChunkManagerTest, ChunksDrawInViewAndNothingBeyondAPlane)
{
    VX3D_Mesh* mesh = AddQuads("one", {Vector3(0.0f, 0.0f, 0.0f)}, 2.0f);
    m_model->CalculateBounds();
    VX3D_ChunkManager manager;
    manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, Translated(0.0f, 0.0f, 20.0f), ZERO_VECTOR, 0);
    ASSERT_EQ(manager.GetChunkCount(), 1);
    VX3D_Chunk* chunk = First(manager);
    EXPECT_TRUE(chunk->Render());
    // The quad of side 2 lies wholly in view at z = 20, so clipping adds nothing and its two faces
    // arrive as two triangles.
    EXPECT_EQ(m_workspace.m_triangles.size(), 2u);
    EXPECT_GE(m_workspace.m_flushes, 1);

    m_workspace.m_triangles.clear();
    // Moving the matrix alone puts the chunk behind the viewer, as its vertices are stored
    // relative to it. Render then reports false, and drawing through the manager must leave the
    // list empty too.
    chunk->m_matrix.T = Vector3(0.0f, 0.0f, -20.0f);
    EXPECT_FALSE(chunk->Render());
    manager.Render();
    EXPECT_TRUE(m_workspace.m_triangles.empty());
    // Drawing raises the dot3-off switch only while it runs.
    EXPECT_EQ(m_options.m_dot3_off, 0);
}

TEST_F(ChunkManagerTest, ChunksOfFewFacesKeepTheirClippedFacesAndRestartWithThePasses)
{
    struct Case
    {
        int quads;   // overlapping quads larger than the view at z = 20
        int batches; // each face clips to four corners, six indices
    };
    // A batch holds 3 indices a face and 21 more: one quad (12 indices) fits
    // its 27; four quads (48) need two batches of 45.
    const Case cases[] = {{1, 1}, {4, 2}};
    // In the second case 7 clipped faces take 42 of the 45 indices, so the eighth, needing 6 more,
    // opens the second batch.
    for (const Case& c : cases)
    {
        // Meshes of earlier cases stay in the model, but only the one passed to the build call
        // supplies faces. The quads coincide, so all of them fall into a single chunk.
        VX3D_Mesh* mesh = AddQuads(
            "wide", std::vector<Vector3>(static_cast<size_t>(c.quads), Vector3(0.0f, 0.0f, 0.0f)), 400.0f);
        CountingPasses* material = new CountingPasses(2); // kept by "Global"
        mesh->SetMaterial(material);
        m_model->CalculateBounds();
        VX3D_ChunkManager manager;
        manager.BuildChunksFromMesh(m_team, mesh, nullptr, -1, Translated(0.0f, 0.0f, 20.0f), ZERO_VECTOR, 0);
        ASSERT_EQ(manager.GetChunkCount(), 1);
        // The workspace is shared by all cases, so its triangles and flush count must be cleared
        // before each draw.
        m_workspace.m_triangles.clear();
        m_workspace.m_flushes = 0;
        drawing::DrawReports::Clear();
        EXPECT_TRUE(First(manager)->Render());
        // Every face clipped by the screen edges: two triangles each, every batch once a pass.
        EXPECT_EQ(m_workspace.m_triangles.size(), static_cast<size_t>(c.quads * 2 * 2 * 2)) << c.quads;
        // One quad gives 1 batch x 2 passes = 2 flushes, four quads give 2 x 2 = 4. The next check
        // requires the pass state to be set once for each of these, not once for each pass.
        EXPECT_EQ(m_workspace.m_flushes, 2 * c.batches) << c.quads;
        EXPECT_EQ(material->m_pass_states, m_workspace.m_flushes) << c.quads;
        EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors().front());
    }
}

TEST_F(ChunkManagerTest, ChunksStartWhereTheirMeshIsDrawnBelowMovedNodes)
{
    // root moved by (0, 10, 0), then an arm moved by (5, 0, 0) with scale 2,
    // then the mesh moved by (0, 0, 3): the mesh's origin is drawn at
    // ((0, 0, 3) x 2 + (5, 0, 0) + (0, 10, 0)) + the placement (100, 0, 0).
    m_root->SetMatrix(Translated(0.0f, 10.0f, 0.0f));
    VX3D_Node* arm = new VX3D_Node(m_model, m_root, "arm", true);
    arm->SetMatrix(Translated(5.0f, 0.0f, 0.0f));
    // The scale applies to what lies below the arm, not to the arm's own offset: the mesh's z of 3
    // becomes 6 while the arm's x stays 5.
    arm->SetScale(2.0f);
    VX3D_Mesh* mesh = AddQuads("hand", {Vector3(0.0f, 0.0f, 0.0f)}, 1.0f, arm);
    mesh->SetMatrix(Translated(0.0f, 0.0f, 3.0f));
    m_model->CalculateBounds();
    VX3D_ChunkManager manager;
    EXPECT_EQ(
        manager.AddNodeChunks(m_team, m_root, nullptr, -1, Translated(100.0f, 0.0f, 0.0f), ZERO_VECTOR, 0),
        -1);
    ASSERT_EQ(manager.GetChunkCount(), 1);
    const Matrix34& m = First(manager)->m_matrix; // the quad's centroid is its origin
    // x is 5 from the arm plus 100 from the placement. Using the mesh's own matrix alone would
    // give (100, 0, 3).
    EXPECT_NEAR(m.T.x, 105.0f, 1e-4f);
    EXPECT_NEAR(m.T.y, 10.0f, 1e-4f);
    EXPECT_NEAR(m.T.z, 6.0f, 1e-4f);
    // The scale travels in the length of the matrix axes, so the chunk keeps the size at which its
    // mesh was drawn.
    EXPECT_NEAR(Length(m.X), 2.0f, 1e-5f);
}
