// The frame code's hand-offs to the effect modules: BeginFrame advances and
// retires the free particles and the debris chunks, ClearChunks empties the
// chunk manager, and an instance passes its model to the chunk manager.
#include <gtest/gtest.h>

#include <vector>

#include "VX3D_Chunk.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_Particle.h"
#include "VX3D_VertexLighting_Group.h"
#include "support/ExtrasTestSupport.h"

namespace
{
// A particle that lives for a given number of updates and records its steps.
struct Log
{
    std::vector<int> updated; // ids in update order
    std::vector<int> deleted; // ids in deletion order
    // One entry for each update, at the same index as the id in updated.
    std::vector<float> steps;
};

// The destructor writes to the log as well, so the Log has to outlive each particle that points to
// it.
class CountedParticle : public VX3D_Particle
{
public:
    CountedParticle(Log* log, int id, int updates) : VX3D_Particle(nullptr), m_log(log), m_id(id), m_left(updates) {}
    ~CountedParticle() override { m_log->deleted.push_back(m_id); }
    // The count is lowered before it is tested: a particle made with 1 dies in its first update,
    // and one made with 3 survives two and dies in the third.
    bool Update(float dt) override
    {
        m_log->updated.push_back(m_id);
        m_log->steps.push_back(dt);
        return --m_left > 0;
    }

private:
    Log* m_log;
    int m_id;
    int m_left;
};

// Translates the list's particles into their indices in all, keeping list order. Only pointer
// values are compared, so entries of all whose particle has already been deleted are not
// dereferenced.
std::vector<int> Ids(VX3D_List<VX3D_Particle>& list, const std::vector<CountedParticle*>& all)
{
    std::vector<int> ids;
    for (VX3D_ListEntry* e = list.GetHeadEntry(); e; e = e->m_pNext)
        for (size_t i = 0; i < all.size(); ++i)
            if (VX3D_List<VX3D_Particle>::GetItem(e) == all[i])
                ids.push_back(static_cast<int>(i));
    return ids;
}

class ParticleFrameTest : public extras::ExtrasFixture
{
protected:
    void SetUp() override
    {
        ExtrasFixture::SetUp();
        // An inactive engine returns 1 from BeginFrame and moves nothing, so the frame tests need
        // it switched on before they start.
        m_engine->OnActivate(true, false);
        m_model = new VX3D_Database("debris model");
        m_root = new VX3D_Node(m_model, nullptr, "root", true);
        // The root is the node handed to AddNodeChunks, and the database that holds it is the
        // model given to instances.
        m_model->SetRoot(m_root);
    }
    void TearDown() override
    {
        delete m_model;
        ExtrasFixture::TearDown();
    }
    // Two far-apart quads in the plane z = 0: two chunks or more.
    VX3D_Mesh* AddQuads()
    {
        // The mesh hangs under m_root in m_model, so breaking up either the root node or the whole
        // model reaches it.
        VX3D_Mesh* mesh = new VX3D_Mesh(m_model, m_root, "quads");
        const Vector3 centres[2] = {Vector3(-50, 0, 0), Vector3(50, 0, 0)};
        // One group with room for two quads of four corners. Positions, UVs and the group's faces
        // are written only after their storage has been allocated.
        mesh->Allocate(1, 8, 8);
        for (int q = 0; q < 2; ++q)
        {
            const Vector3& c = centres[q];
            const Vector3 corners[4] = {Vector3(c.x - 1, c.y - 1, 0), Vector3(c.x + 1, c.y - 1, 0),
                                        Vector3(c.x + 1, c.y + 1, 0), Vector3(c.x - 1, c.y + 1, 0)};
            for (int k = 0; k < 4; ++k)
            {
                mesh->GetPositions()[q * 4 + k] = corners[k];
                mesh->GetUVs()[q * 4 + k] = Vector2(0, 0);
            }
        }
        VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
        group->Allocate(4, nullptr);
        // Each quad is split along its diagonal into two triangles that share corners 0 and 2. The
        // second quad uses the same pattern shifted by four, giving four faces in all.
        group->SetFace(0, 0, 1, 2);
        group->SetFace(1, 0, 2, 3);
        group->SetFace(2, 4, 5, 6);
        group->SetFace(3, 4, 6, 7);
        // Preparation comes after all geometry is filled in, and zero means success. EXPECT is
        // used because the ASSERT macros return without a value and cannot be used in a function
        // that returns a pointer.
        EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
        return mesh;
    }

    VX3D_Database* m_model = nullptr;
    VX3D_Node* m_root = nullptr;
};
} // namespace

TEST_F(ParticleFrameTest, BeginFrameAdvancesFreeParticlesAndRetiresTheDeadInOrder)
{
    Log log;
    // Particles 0 and 2 die in their first update, 3 in its second and 1 in its third. The dead
    // ones are mixed with the living so that removal from the middle of the list is covered.
    std::vector<CountedParticle*> all = {new CountedParticle(&log, 0, 1), new CountedParticle(&log, 1, 3),
                                         new CountedParticle(&log, 2, 1), new CountedParticle(&log, 3, 2)};
    VX3D_List<VX3D_Particle>& free = m_engine->GetFreeParticles();
    for (CountedParticle* p : all)
        free.AddTail(p);

    // The first frame has no time step: nothing moves.
    ASSERT_EQ(m_engine->BeginFrame(1.0f), 0);
    EXPECT_TRUE(log.updated.empty());

    ASSERT_EQ(m_engine->BeginFrame(1.25f), 0);
    // All four are updated although 0 and 2 are removed in the same pass, so taking out an entry
    // must not make the walk skip its neighbour.
    EXPECT_EQ(log.updated, (std::vector<int>{0, 1, 2, 3}));
    for (float dt : log.steps)
        EXPECT_FLOAT_EQ(dt, 0.25f);
    EXPECT_EQ(log.deleted, (std::vector<int>{0, 2}));
    EXPECT_EQ(Ids(free, all), (std::vector<int>{1, 3}));

    // Only the update order is cleared. The deletion order keeps growing over the frames, which is
    // why it later reads 0, 2, 3.
    log.updated.clear();
    ASSERT_EQ(m_engine->BeginFrame(1.75f), 0);
    EXPECT_EQ(log.updated, (std::vector<int>{1, 3}));
    // 1.75 - 1.25 gives 0.5: the step is the difference between the times of two successive
    // frames.
    EXPECT_FLOAT_EQ(log.steps.back(), 0.5f);
    EXPECT_EQ(log.deleted, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(Ids(free, all), (std::vector<int>{1}));

    ASSERT_EQ(m_engine->BeginFrame(2.0f), 0);
    // The last one, particle 1, has had its third update, which leaves the list empty with four
    // deletions logged.
    EXPECT_TRUE(free.IsEmpty());
    EXPECT_EQ(log.deleted.size(), 4u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ParticleFrameTest, UpdateParticlesWorksOnAnyListAndLeavesItEmptyWhenAllDie)
{
    Log log;
    // A list that does not belong to the engine. UpdateParticles takes only the list and no time
    // step, and it deletes the dead particles itself.
    VX3D_List<VX3D_Particle> own;
    own.AddTail(new CountedParticle(&log, 7, 1));
    own.AddTail(new CountedParticle(&log, 8, 1));
    m_engine->UpdateParticles(own);
    EXPECT_TRUE(own.IsEmpty());
    EXPECT_EQ(log.deleted, (std::vector<int>{7, 8}));
    m_engine->UpdateParticles(own); // an empty list is fine
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ParticleFrameTest, BeginFrameMovesTheChunksAndTheyExpire)
{
    AddQuads();
    VX3D_ChunkManager* chunks = m_engine->GetChunkManager();
    ASSERT_NE(chunks, nullptr);
    // This frame only sets the clock, so that the next one has a known step of 0.5 s.
    ASSERT_EQ(m_engine->BeginFrame(10.0f), 0);
    chunks->AddNodeChunks(COLOUR_WHITE, m_root, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    const int made = chunks->GetChunkCount();
    ASSERT_GE(made, 2);
    // This pointer stays usable only as long as the chunk is alive. The count is therefore
    // asserted after the next frame, before the chunk is read again.
    VX3D_Chunk* first = chunks->GetEntries().GetHead()->m_pChunk;
    const Vector3 before = first->m_matrix.T;
    // Position and velocity are copied before the frame because the chunk itself is changed by it.
    const Vector3 velocity = first->m_velocity;

    // Half a second: every chunk lives (2 to 4 s) and has flown half its velocity.
    ASSERT_EQ(m_engine->BeginFrame(10.5f), 0);
    ASSERT_EQ(chunks->GetChunkCount(), made);
    EXPECT_NEAR(first->m_matrix.T.x, before.x + velocity.x * 0.5f, 1e-3f);
    EXPECT_NEAR(first->m_matrix.T.y, before.y + velocity.y * 0.5f, 1e-3f);
    EXPECT_NEAR(first->m_matrix.T.z, before.z + velocity.z * 0.5f, 1e-3f);

    // Past the longest lifetime every chunk is gone.
    ASSERT_EQ(m_engine->BeginFrame(14.6f), 0);
    // At 14.6 the chunks are 4.6 s old, above the longest lifetime of 4 s, and both the count and
    // the entry list must be back to nothing.
    EXPECT_EQ(chunks->GetChunkCount(), 0);
    EXPECT_TRUE(chunks->GetEntries().IsEmpty());
}

TEST_F(ParticleFrameTest, AnInactiveEngineDoesNotMoveTheChunks)
{
    AddQuads();
    VX3D_ChunkManager* chunks = m_engine->GetChunkManager();
    ASSERT_EQ(m_engine->BeginFrame(1.0f), 0);
    // The second frame gives the engine a step of 0.1 s before the chunks are made.
    ASSERT_EQ(m_engine->BeginFrame(1.1f), 0);
    chunks->AddNodeChunks(COLOUR_WHITE, m_root, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    const int made = chunks->GetChunkCount();
    m_engine->OnActivate(false, false);
    // BeginFrame returns 1 while inactive. The time jumps by 7.9 s, longer than any chunk lives,
    // so an unchanged count shows that the chunks were not advanced.
    EXPECT_EQ(m_engine->BeginFrame(9.0f), 1);
    EXPECT_EQ(chunks->GetChunkCount(), made);
}

TEST_F(ParticleFrameTest, ClearChunksEmptiesTheManager)
{
    AddQuads();
    VX3D_ChunkManager* chunks = m_engine->GetChunkManager();
    chunks->AddNodeChunks(COLOUR_WHITE, m_root, nullptr, -1, IDENTITY_MATRIX, ZERO_VECTOR, 0);
    // Without this the checks after clearing could pass on a manager that had been empty all
    // along.
    ASSERT_GT(chunks->GetChunkCount(), 0);
    m_engine->ClearChunks();
    EXPECT_EQ(chunks->GetChunkCount(), 0);
    EXPECT_TRUE(chunks->GetEntries().IsEmpty());
    m_engine->ClearChunks(); // twice is harmless
    EXPECT_EQ(chunks->GetChunkCount(), 0);
}

TEST_F(ParticleFrameTest, AnInstanceHandsItsModelToTheChunkManagerAndHides)
{
    AddQuads();
    VX3D_ChunkManager* chunks = m_engine->GetChunkManager();
    VX3D_Instance instance(0.0f);
    instance.SetRenderDatabase(m_model);
    // The offset along z is far from anything in the model, whose quads lie at z = 0, so a chunk
    // at 500 can only have got there through the instance's transform.
    instance.GetTransformForWrite()->T = Vector3(0.0f, 0.0f, 500.0f);
    instance.SetVisible(true);

    // The -1 sets no limit on the faces. The call hides the instance, since the debris takes the
    // place of the model.
    instance.PassToChunkManager(COLOUR_RED, ZERO_VECTOR, 0, -1, nullptr);
    EXPECT_FALSE(instance.IsVisibleFlag());
    ASSERT_GE(chunks->GetChunkCount(), 2);
    // Every face is broken up and the chunks sit where the instance put the model.
    int faces = 0;
    for (VX3D_ListEntry* e = chunks->GetEntries().GetHeadEntry(); e; e = e->m_pNext)
    {
        // The list holds entries that point to the chunks, hence the extra step through m_pChunk.
        VX3D_Chunk* chunk = VX3D_List<VX3D_ChunkEntry>::GetItem(e)->m_pChunk;
        faces += chunk->GetFaceCount();
        EXPECT_NEAR(chunk->m_matrix.T.z, 500.0f, 1e-3f);
        EXPECT_FLOAT_EQ(chunk->m_team_colour.r, COLOUR_RED.r);
        EXPECT_FLOAT_EQ(chunk->m_team_colour.g, COLOUR_RED.g);
    }
    // Two quads of two triangles make four faces. How they are divided among chunks is left open,
    // so only the sum is fixed.
    EXPECT_EQ(faces, 4);

    // A face budget stops at that many faces.
    m_engine->ClearChunks();
    // The first call left the instance hidden, so the flag is set again. The chunks were cleared
    // just before, or their four faces would be added to this sum.
    instance.SetVisible(true);
    instance.PassToChunkManager(COLOUR_WHITE, ZERO_VECTOR, 0, 2, nullptr);
    faces = 0;
    for (VX3D_ListEntry* e = chunks->GetEntries().GetHeadEntry(); e; e = e->m_pNext)
        faces += VX3D_List<VX3D_ChunkEntry>::GetItem(e)->m_pChunk->GetFaceCount();
    EXPECT_EQ(faces, 2);
}

TEST_F(ParticleFrameTest, AnInstanceWithoutAModelOnlyHides)
{
    VX3D_Instance instance(0.0f);
    instance.SetVisible(true);
    // The instance has no render database yet, so there is nothing to break up, but the visible
    // flag is still cleared.
    instance.PassToChunkManager(COLOUR_WHITE, ZERO_VECTOR, 1, -1, nullptr);
    EXPECT_FALSE(instance.IsVisibleFlag());
    EXPECT_EQ(m_engine->GetChunkManager()->GetChunkCount(), 0);
    // With a model the same call breaks it into debris.
    AddQuads();
    instance.SetRenderDatabase(m_model);
    instance.SetVisible(true);
    instance.PassToChunkManager(COLOUR_WHITE, ZERO_VECTOR, 0, -1, nullptr);
    EXPECT_FALSE(instance.IsVisibleFlag());
    EXPECT_GE(m_engine->GetChunkManager()->GetChunkCount(), 2);
}

TEST_F(ParticleFrameTest, TheTranslucentFlushDrawsTheDebrisAndTheFreeParticles)
{
    VX3D_Mesh* mesh = new VX3D_Mesh(m_model, m_root, "one quad");
    mesh->Allocate(1, 4, 4);
    const Vector3 corners[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
    for (int k = 0; k < 4; ++k)
    {
        mesh->GetPositions()[k] = corners[k];
        mesh->GetUVs()[k] = Vector2(0, 0);
    }
    mesh->GetGroup(0)->Allocate(2, nullptr);
    mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
    mesh->GetGroup(0)->SetFace(1, 0, 2, 3);
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    m_model->CalculateBounds();
    // The quad is placed 20 units along z and not at the origin.
    m_engine->GetChunkManager()->AddNodeChunks(COLOUR_WHITE, m_root, nullptr, -1, extras::Translated(0, 0, 20),
                                               ZERO_VECTOR, 0);
    // Both triangles of the quad end up in a single chunk.
    ASSERT_EQ(m_engine->GetChunkManager()->GetChunkCount(), 1);

    Log log;
    CountedParticle* particle = new CountedParticle(&log, 1, 5);
    m_engine->GetFreeParticles().AddTail(particle);

    m_device->FlushTranslucent(true);
    // The two triangles of the debris reach the workspace, while the particle is recorded by the
    // device in a list of its own.
    EXPECT_EQ(m_workspace.m_triangles.size(), 2u);
    EXPECT_EQ(m_device->m_particles.size(), 1u);
    // The size is tested again because a failed EXPECT does not stop the test, and reading element
    // 0 of an empty vector must be avoided.
    EXPECT_TRUE(m_device->m_particles.size() == 1 && m_device->m_particles[0] == particle);
    // The particle logs into this test's log: delete it while the log lives.
    extras::DeleteParticles(m_engine->GetFreeParticles());
}
