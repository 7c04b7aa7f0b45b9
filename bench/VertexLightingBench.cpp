// Lit vertices per second of the vertex-lighting modes with four frame
// lights (three point lights and a directional one) on a 10201-vertex mesh.
#include <benchmark/benchmark.h>

#include "DrawingBenchSupport.h"
#include "VX3D_Light.h"

namespace
{

// Calls the lighting routine directly on a prepared workspace, so scene building, light set-up and
// rasterising stay out of the timed loop. The mode is used twice, for the material and for
// choosing the routine, and the two must agree.
void LightMesh(benchmark::State& state, int mode)
{
    drawbench::Scene scene;
    VX3D_LightingMaterial* material =
        new VX3D_LightingMaterial(nullptr, "bench", mode, VX3D_Colour(0.1f, 0.1f, 0.1f), VX3D_Colour(1, 1, 1),
                                  VX3D_Colour(1, 1, 1), 8, 0);
    VX3D_Mesh* mesh = drawbench::MakeGrid(100, material);
    for (int i = 0; i < 3; ++i)
    {
        VX3D_Point_Light* light = new VX3D_Point_Light(nullptr, nullptr, "point");
        light->SetRange(1.0f);
        light->SetFalloff(1.0f);
        // The lights stand at x = -0.5, 0 and 0.5, half a unit nearer along z than the mesh's
        // origin at 4, within their range of 1.
        scene.engine->AddLight(light, COLOUR_WHITE,
                               drawbench::MakeWorld(-0.5f + 0.5f * float(i), 0.0f, 3.5f));
    }
    Matrix34 frame = IDENTITY_MATRIX;
    // Normalised because the raw vector is longer than one.
    frame.Z = Normalise(Vector3(0.3f, -0.4f, 1.0f));
    scene.engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "sun"), COLOUR_WHITE, frame);
    scene.SetWorld(drawbench::MakeWorld(0.0f, 0.0f, 4.0f));
    // Every vertex referenced once, as the face marking would leave it.
    VX3D_Workspace& ws = scene.workspace;
    // The arrays must have room for the whole mesh before the counts are written.
    ws.Reserve(mesh->GetFaceCount(), mesh->GetVertexCount());
    for (uint32_t i = 0; i < mesh->GetVertexCount(); ++i)
        ws.m_reference_counts[i] = 1;
    ws.SetLighting(material);
    // Looked up once, so the loop does not time the choice of routine.
    VX3D_LightVerticesRoutine routine = GetLightVerticesRoutine(mode);
    for (auto _ : state)
    {
        routine(mesh->GetGroup(0), mesh);
        benchmark::DoNotOptimize(ws.m_packed_diffuse[0]);
    }
    // Items are vertices: a grid of 100 cells a side has 101 x 101 = 10201.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(mesh->GetVertexCount()));
}

void BM_LightVerticesMode1FourLights(benchmark::State& state)
{
    LightMesh(state, 1);
}

void BM_LightVerticesMode2FourLights(benchmark::State& state)
{
    LightMesh(state, 2);
}

} // namespace

BENCHMARK(BM_LightVerticesMode1FourLights);
BENCHMARK(BM_LightVerticesMode2FourLights);
BENCHMARK_MAIN();
