// Building a mesh's vertex buffers (the (vertex, uv) pair hash over a grid of
// quads) and the dot3 tangent frames of the result. Done once per prepare,
// not per frame, but it runs for every mesh a scene loads.
#include <benchmark/benchmark.h>

#include <vector>

#include "Math/Math3D.h"
#include "VX3D_Database.h"
#include "VX3D_Dot3Tangents.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Standard_MeshVB.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_VertexLighting_Group.h"
#include "Vexor3D/Source/tests/support/EngineSetup.h"

namespace
{
// Times two steps of preparing a mesh, each on a regular grid. The buffer benchmark prepares a
// real mesh through MakeGrid and then creates and deletes its vertex buffers in each round. The
// tangent benchmark skips the mesh and fills plain vertex and index arrays with the same face
// pattern, so it needs no engine. Both report faces as items.
VX3D_GraphicsEngine* Engine()
{
    return vx3dtest::ProgramEngine("bench");
}

// An n x n grid of quads, two faces each, uvs shared like the positions.
VX3D_Mesh* MakeGrid(VX3D_Database* db, int n)
{
    VX3D_Mesh* mesh = new VX3D_Mesh(db, nullptr, "grid");
    // A row of n quads needs n + 1 vertices: n = 16 gives 17 a side and 289 in total.
    const int side = n + 1;
    mesh->Allocate(1, side * side, side * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            mesh->GetPositions()[y * side + x] = Vector3(float(x), float(y), 0.0f);
            mesh->GetUVs()[y * side + x] = Vector2{float(x) / float(n), float(y) / float(n)};
        }
    VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
    group->Allocate(uint32_t(n * n * 2), nullptr);
    uint32_t f = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Corners go round the quad. With n = 16, the quad at x = 1, y = 0 has a = 1, b = 2, c
            // = 19 and d = 18. Indices are 16 bits wide, so a side may hold at most 256 vertices;
            // n = 100 needs 10201.
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side + 1),
                           d = uint16_t(a + side);
            group->SetFace(f++, a, b, c);
            group->SetFace(f++, a, c, d);
        }
    // Comes last, once positions, uvs and faces are filled in.
    mesh->Prepare(VX3D_PREPARE_ALL);
    return mesh;
}

void BM_BuildStandardBuffers(benchmark::State& state)
{
    Engine();
    VX3D_Database db("bench vb");
    VX3D_Mesh* mesh = MakeGrid(&db, int(state.range(0)));
    db.SetRoot(mesh);
    for (auto _ : state)
    {
        VX3D_Standard_MeshVB* vb = VX3D_Standard_MeshVB::Create(mesh);
        benchmark::DoNotOptimize(vb);
        // Deleting inside the loop keeps memory level, but its cost is part of the measured time.
        delete vb;
    }
    state.SetItemsProcessed(state.iterations() * int64_t(mesh->GetFaceCount()));
}
BENCHMARK(BM_BuildStandardBuffers)->Arg(16)->Arg(100);

void BM_TangentSpace(benchmark::State& state)
{
    const int n = int(state.range(0));
    const int side = n + 1;
    std::vector<VX3D_Dot3Vertex> vertices(size_t(side * side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            VX3D_Dot3Vertex& v = vertices[size_t(y * side + x)];
            v = VX3D_Dot3Vertex{};
            // Heights repeat through 0, 0.1 and 0.2, so the faces tilt differently while the
            // normals stay fixed at -Z.
            v.position = Vector3(float(x), float(y), 0.1f * float((x * y) % 3));
            v.normal = Vector3(0.0f, 0.0f, -1.0f);
            v.u = float(x) / float(n);
            v.v = float(y) / float(n);
        }
    std::vector<u16> indices;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const u16 a = u16(y * side + x), b = u16(a + 1), c = u16(a + side + 1), d = u16(a + side);
            indices.insert(indices.end(), {a, b, c, a, c, d});
        }
    for (auto _ : state)
    {
        // Works on the same array in each round, so later rounds start from vertices that already
        // hold a result.
        CalculateTangentSpace(vertices.data(), u32(vertices.size()), indices.data(), u32(indices.size()));
        benchmark::DoNotOptimize(vertices.data());
    }
    // Three indices make a face: n = 100 gives 60000 indices and 20000 faces.
    state.SetItemsProcessed(state.iterations() * int64_t(indices.size() / 3));
}
BENCHMARK(BM_TangentSpace)->Arg(100);
} // namespace

BENCHMARK_MAIN();
