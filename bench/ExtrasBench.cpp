// Per-frame work of the effects: advancing a list of particles, keeping a
// cloud emitter's list full, and advancing debris chunks. No device: only the
// processor side is measured.
#include <benchmark/benchmark.h>

#include <vector>

#include "Math/Math3D.h"
#include "VX3D_Chunk.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Particle.h"
#include "VX3D_ParticleEmitter_Cloud.h"
#include "VX3D_StartupOptions.h"
#include "Vexor3D/Source/tests/support/EngineSetup.h"

namespace
{
// Times the frame step of two effects on an engine obtained through Engine. The cloud benchmark
// walks the engine's free particle list, deletes the particles whose Update returns false, then
// updates the emitter; the debris benchmark builds its chunks once and times only the manager's
// Update. The particle list belongs to the engine and not to the benchmark, so DeleteAll empties
// it before the cloud run ends.
VX3D_GraphicsEngine* Engine()
{
    return vx3dtest::ProgramEngine("bench");
}

void DeleteAll(VX3D_List<VX3D_Particle>& list)
{
    while (VX3D_ListEntry* e = list.GetHeadEntry())
    {
        VX3D_Particle* p = VX3D_List<VX3D_Particle>::GetItem(e);
        list.Remove(e);
        delete p;
    }
}

// One frame of a 1000-particle cloud: every particle advances, the dead are
// replaced.
void BM_CloudFrame(benchmark::State& state)
{
    VX3D_GraphicsEngine* engine = Engine();
    VX3D_ParticleEmitter_Cloud tmpl(nullptr, nullptr, "bench cloud", nullptr, 0.0f, 0.2f, 0.0f, 2.0f,
                                    static_cast<u32>(state.range(0)), 50.0f);
    // The timed emitter is a clone; the template on the stack only supplies the settings. The
    // clone is deleted by hand at the end.
    VX3D_ParticleEmitter* cloud = tmpl.Clone(nullptr, nullptr, "bench cloud instance");
    VX3D_List<VX3D_Particle>& list = engine->GetFreeParticles();
    // An update with zero elapsed time comes first, so the emitter has run once before timing
    // starts.
    cloud->Update(0.0f);
    for (auto _ : state)
    {
        for (VX3D_ListEntry* e = list.GetHeadEntry(); e;)
        {
            // The successor is read first, because the entry may be unlinked and its particle
            // deleted below.
            VX3D_ListEntry* next = e->m_pNext;
            VX3D_Particle* p = VX3D_List<VX3D_Particle>::GetItem(e);
            if (!p->Update(1.0f / 60.0f))
            {
                list.Remove(e);
                delete p;
            }
            e = next;
        }
        // Runs after the sweep, so particles that died in this frame are already off the list when
        // the emitter updates.
        cloud->Update(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    DeleteAll(list);
    delete cloud;
}
BENCHMARK(BM_CloudFrame)->Arg(1000);

// One frame of flying debris (chunks made once, their lifetimes kept long).
void BM_ChunkUpdate(benchmark::State& state)
{
    // Called for its effect only: the engine has to exist before the database and mesh are made.
    Engine();
    VX3D_Database db("bench model");
    VX3D_Mesh* mesh = new VX3D_Mesh(&db, nullptr, "quad");
    db.SetRoot(mesh);
    mesh->Allocate(1, 4, 4);
    const Vector3 corners[4] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)};
    for (int i = 0; i < 4; ++i)
        mesh->GetPositions()[i] = corners[i];
    mesh->GetGroup(0)->Allocate(2, nullptr);
    // The two faces share the diagonal from corner 0 to corner 2 and together cover the unit
    // square.
    mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
    mesh->GetGroup(0)->SetFace(1, 0, 2, 3);
    mesh->Prepare(VX3D_PREPARE_ALL);
    db.CalculateBounds();
    VX3D_ChunkManager manager;
    for (int i = 0; i < state.range(0); ++i)
        manager.BuildChunksFromMesh(VX3D_Colour(1.0f, 1.0f, 1.0f), mesh, nullptr, -1, IDENTITY_MATRIX,
                                    ZERO_VECTOR, 0);
    // A lifetime of 1e30 cannot be used up in steps of 1/60, so the chunks do not expire and the
    // load stays level.
    for (VX3D_ListEntry* e = manager.GetEntries().GetHeadEntry(); e; e = e->m_pNext)
        VX3D_List<VX3D_ChunkEntry>::GetItem(e)->m_pChunk->m_lifetime = 1e30f;
    for (auto _ : state)
        manager.Update(1.0f / 60.0f);
    // Items are calls to BuildChunksFromMesh, 1000 for the given argument, not single chunks.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChunkUpdate)->Arg(1000);
} // namespace

BENCHMARK_MAIN();
