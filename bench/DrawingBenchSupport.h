// Shared pieces of the drawing benchmarks: a device that draws nothing (the
// tests' shared double, installed as the tests install it) and a workspace
// whose batches live in memory and whose flushes only count, so that the
// measured work is the engine's own (mark, transform, clip, light, batch), not
// the rasteriser's.
#pragma once

#include <vector>

#include "Math/Math3D.h"
#include "VX3D_Camera.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"
#include "Vexor3D/Source/tests/support/DeviceDouble.h"
#include "Vexor3D/Source/tests/support/EngineSetup.h"

namespace drawbench
{

class CountingWorkspace : public VX3D_Workspace
{
public:
    CountingWorkspace() : VX3D_Workspace(0) {}
    bool Reserve(uint32_t faces, uint32_t vertices) override
    {
        const bool grew = VX3D_Workspace::Reserve(faces, vertices);
        if (m_vertices.size() < size_t(m_index_capacity) * 32)
            m_vertices.resize(size_t(m_index_capacity) * 32);
        if (m_indices.size() < m_index_capacity)
            m_indices.resize(m_index_capacity);
        return grew;
    }
    void UnlockBuffers() override {}
    void LockVertexBuffer(bool, uint32_t count, void** out) override
    {
        *out = count ? m_vertices.data() : nullptr;
    }
    void LockIndexBuffer(uint32_t count, void** out) override { *out = count ? m_indices.data() : nullptr; }
    void ResetRings() override {}
    void Flush() override { m_triangles += m_index_base ? uint64_t(m_index_write - m_index_base) / 3 : 0; }
    void ReleaseBuffers() override {}
    void CreateBuffers() override {}
    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
    uint64_t m_triangles = 0;
};

class NullDevice : public vx3dtest::DrawingDeviceDouble
{
public:
    NullDevice() : vx3dtest::DrawingDeviceDouble(800.0f, 600.0f) {}
};

inline void Quiet(const char*) {}

// An engine with the null device and the counting workspace, and a camera.
struct Scene
{
    Scene()
    {
        engine = vx3dtest::NewEngine("bench", &options, Quiet, Quiet, Quiet);
        engine->Initialise(nullptr, nullptr);
        camera = vx3dtest::InstallDrawingDevice(engine, &device, &workspace, "bench camera", 800.0f, 600.0f);
        device.SetCurrentOpacity(1.0f);
    }
    ~Scene()
    {
        vx3dtest::RemoveDrawingDevice(engine);
        delete engine;
    }
    void SetWorld(const Matrix34& world) { vx3dtest::SetWorld(camera, world); }

    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine = nullptr;
    NullDevice device;
    CountingWorkspace workspace;
    VX3D_Camera* camera = nullptr;
};

inline Matrix34 MakeWorld(float x, float y, float z)
{
    return vx3dtest::Translation(x, y, z);
}

// A grid of cells x cells quads (2 faces each) in the plane z = 0, spanning
// -1..1, facing the camera, with shared vertices.
inline VX3D_Mesh* MakeGrid(int cells, VX3D_LightingMaterial* material)
{
    const int side = cells + 1;
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "grid");
    mesh->Allocate(1, side * side, side * side);
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const int i = y * side + x;
            mesh->GetPositions()[i] =
                Vector3(2.0f * float(x) / float(cells) - 1.0f, 2.0f * float(y) / float(cells) - 1.0f, 0.0f);
            mesh->GetUVs()[i] = Vector2(float(x) / float(cells), float(y) / float(cells));
        }
    }
    VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
    group->Allocate(uint32_t(cells * cells * 2), material);
    uint32_t f = 0;
    for (int y = 0; y < cells; ++y)
    {
        for (int x = 0; x < cells; ++x)
        {
            const uint16_t a = uint16_t(y * side + x), b = uint16_t(a + 1), c = uint16_t(a + side + 1),
                           d = uint16_t(a + side);
            group->SetFace(f++, a, b, c);
            group->SetFace(f++, a, c, d);
        }
    }
    mesh->SetTexture(nullptr, 0);
    mesh->Prepare(VX3D_PREPARE_ALL);
    return mesh;
}

} // namespace drawbench
