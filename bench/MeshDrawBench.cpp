// Faces per second through the software mesh path (face marking, transform,
// clip codes and clipping, vertex lighting and batching) for a 20000-face
// mesh, wholly in view and half clipped by the screen edge and the near plane.
#include <benchmark/benchmark.h>

#include "DrawingBenchSupport.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_Light.h"

namespace
{

void DrawMesh(benchmark::State& state, const Matrix34& world, int lightingMode)
{
    drawbench::Scene scene;
    VX3D_LightingMaterial* material =
        new VX3D_LightingMaterial(nullptr, "bench", lightingMode, VX3D_Colour(0.1f, 0.1f, 0.1f),
                                  VX3D_Colour(1, 1, 1), VX3D_Colour(1, 1, 1), 8, 0);
    VX3D_Mesh* mesh = drawbench::MakeGrid(100, material);
    VX3D_Directional_Light* sun = new VX3D_Directional_Light(nullptr, nullptr, "sun");
    Matrix34 frame = IDENTITY_MATRIX;
    frame.Z = Normalise(Vector3(0.3f, -0.4f, 1.0f));
    scene.engine->AddLight(sun, COLOUR_WHITE, frame);
    scene.SetWorld(world);
    mesh->Render(); // warm the workspace up
    for (auto _ : state)
    {
        mesh->Render();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh->GetFaceCount()));
    state.counters["triangles"] = double(scene.workspace.m_triangles) / double(state.iterations() + 1);
}

void BM_MeshFullyVisible(benchmark::State& state)
{
    DrawMesh(state, drawbench::MakeWorld(0.0f, 0.0f, 4.0f), 1);
}

void BM_MeshHalfClipped(benchmark::State& state)
{
    // The grid's right half beyond the screen's right edge and its lower edge
    // reaching behind the near plane.
    Matrix34 world = drawbench::MakeWorld(1.6f, 0.0f, 2.5f);
    world.Y = Vector3(0.0f, 0.6f, 0.8f);
    world.Z = Vector3(0.0f, -0.8f, 0.6f);
    DrawMesh(state, world, 1);
}

void BM_MeshFullyVisibleSpecular(benchmark::State& state)
{
    DrawMesh(state, drawbench::MakeWorld(0.0f, 0.0f, 4.0f), 2);
}

} // namespace

BENCHMARK(BM_MeshFullyVisible);
BENCHMARK(BM_MeshHalfClipped);
BENCHMARK(BM_MeshFullyVisibleSpecular);
BENCHMARK_MAIN();
