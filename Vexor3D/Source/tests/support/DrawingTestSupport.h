// Test helpers for the drawing units: a workspace whose batches live in plain
// memory and whose flushes record the triangles drawn, a device that records
// the state calls of the mesh path, an engine fixture with both installed and
// a camera, and a small coverage rasteriser for checking where triangles land.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Math/Math3D.h"
#include "VX3D_Camera.h"
#include "VX3D_Clip.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"
#include "CapturedReports.h"
#include "DeviceDouble.h"
#include "EngineSetup.h"

namespace drawing
{

using vx3dtest::InstallDevice;

struct DrawReports : vx3dtest::CapturedReports<DrawReports>
{
    static int Count(const std::vector<std::string>& v, const char* text)
    {
        int n = 0;
        for (const std::string& s : v)
            n += s.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

// A drawn corner as the flush saw it.
struct DrawnVertex
{
    float x, y, z, rhw;
    uint32_t diffuse;
    uint32_t specular;
    float u, v;
};

struct DrawnTriangle
{
    DrawnVertex v[3];
};

// Batches in memory; every Flush appends the batch's triangles.
class MemoryWorkspace : public VX3D_Workspace
{
public:
    MemoryWorkspace() : VX3D_Workspace(0) {}

    bool Reserve(uint32_t faces, uint32_t vertices) override
    {
        const bool grew = VX3D_Workspace::Reserve(faces, vertices);
        m_vertices.resize(size_t(m_index_capacity) * 32 + 64);
        m_indices.resize(size_t(m_index_capacity) + 16);
        return grew;
    }
    void UnlockBuffers() override
    {
        ++m_unlocks;
        m_written = m_vertex_base ? uint32_t(m_vertex_write - m_vertex_base) / m_stride : 0;
    }
    void LockVertexBuffer(bool specular, uint32_t count, void** out) override
    {
        m_stride = specular ? 32 : 28;
        *out = (m_refuse_lock || count == 0) ? nullptr : m_vertices.data();
    }
    void LockIndexBuffer(uint32_t count, void** out) override
    {
        *out = (m_refuse_lock || count == 0) ? nullptr : m_indices.data();
    }
    void ResetRings() override {}
    void Flush() override
    {
        ++m_flushes;
        const uint32_t indices = m_index_base ? uint32_t(m_index_write - m_index_base) : 0;
        const uint32_t triangles = indices / 3;
        for (uint32_t t = 0; t < triangles; ++t)
        {
            DrawnTriangle tri;
            for (int c = 0; c < 3; ++c)
            {
                const uint16_t index = m_index_base[t * 3 + c];
                m_max_index = index > m_max_index ? index : m_max_index;
                tri.v[c] = Read(index);
            }
            m_triangles.push_back(tri);
        }
    }
    void ReleaseBuffers() override {}
    void CreateBuffers() override {}

    DrawnVertex Read(uint32_t index) const
    {
        DrawnVertex d{};
        const uint8_t* p = m_vertices.data() + size_t(index) * m_stride;
        if (m_stride == 32)
        {
            ScreenVertexSpecular s;
            std::memcpy(&s, p, sizeof(s));
            d = DrawnVertex{s.x, s.y, s.z, s.rhw, s.diffuse, s.specular, s.u, s.v};
        }
        else
        {
            ScreenVertex s;
            std::memcpy(&s, p, sizeof(s));
            d = DrawnVertex{s.x, s.y, s.z, s.rhw, s.diffuse, 0, s.u, s.v};
        }
        return d;
    }

    std::vector<uint8_t> m_vertices;
    std::vector<uint16_t> m_indices;
    std::vector<DrawnTriangle> m_triangles;
    uint32_t m_stride = 28;
    uint32_t m_written = 0;
    int m_flushes = 0;
    int m_unlocks = 0;
    uint16_t m_max_index = 0;
    bool m_refuse_lock = false;
};

// Records the calls the drawing path makes; draws nothing itself.
class RecordingDevice : public vx3dtest::DrawingDeviceDouble
{
public:
    RecordingDevice() : vx3dtest::DrawingDeviceDouble(64.0f, 48.0f) {}

    void SetTexture(VX3D_Texture* texture, int stage) override
    {
        if (stage == 0)
            m_pStage0Texture = texture;
    }
    bool NeedsZSort() override { return m_needs_zsort; }
    void DrawTriangleFan(const ScreenVertex*, uint32_t count) override { m_fan_vertices += int(count); }
    void DrawTriangleFanSpecular(const ScreenVertexSpecular*, uint32_t count) override
    {
        m_fan_vertices += int(count);
    }
    void DrawLineStrip(const Vector4* points, const VX3D_Colour*, uint32_t count) override
    {
        ++m_line_strips;
        for (uint32_t i = 0; i < count; ++i)
            m_line_points.push_back(points[i]);
    }
    void SetSpecular(bool on) override
    {
        vx3dtest::DrawingDeviceDouble::SetSpecular(on);
        m_specular_calls.push_back(on);
    }
    void SetColourModulate(bool on) override { m_modulate = on; }
    void SetTextureWrap(uint32_t flags) override { m_wrap = flags; }
    void SetCullMode(int mode) override { m_cull_modes.push_back(mode); }
    void SetCamera(VX3D_Camera*) override { ++m_set_camera_calls; }

    bool m_needs_zsort = false;
    bool m_modulate = true;
    uint32_t m_wrap = 0;
    int m_line_strips = 0;
    int m_fan_vertices = 0;
    int m_set_camera_calls = 0;
    std::vector<Vector4> m_line_points;
    std::vector<int> m_cull_modes;
    std::vector<bool> m_specular_calls;
};

// An initialised engine with the recording device and a memory workspace in
// slot 0, reports captured, and a camera of viewport w x h at the origin
// looking along +z.
class DrawingFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DrawReports::Clear();
        m_engine = vx3dtest::NewEngine("drawing test", &m_options, DrawReports::OnError,
                                       DrawReports::OnWarning, DrawReports::OnMessage);
        m_engine->Initialise(nullptr, nullptr);
        m_device = new RecordingDevice();
        m_camera =
            vx3dtest::InstallDrawingDevice(m_engine, m_device, &m_workspace, "test camera", 64.0f, 48.0f);
        VX3D_Node::m_current_world_matrix = IDENTITY_MATRIX;
        VX3D_Node::m_current_world_view_matrix = IDENTITY_MATRIX;
    }

    void TearDown() override
    {
        vx3dtest::RemoveDrawingDevice(m_engine);
        delete m_device;
        delete m_engine; // deletes the camera and every element with the databases
    }

    void SetViewport(float w, float h)
    {
        const float rect[4] = {0.0f, 0.0f, w, h};
        m_camera->SetViewport(rect);
    }

    // Positions the node being drawn at world (its world-view with the camera).
    void SetWorld(const Matrix34& world) { vx3dtest::SetWorld(m_camera, world); }

    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    RecordingDevice* m_device = nullptr;
    MemoryWorkspace m_workspace;
    VX3D_Camera* m_camera = nullptr;
};

// A scratch file path of its own for the running test (tests run in parallel).
inline std::string TempPath(const char* name)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = "vx3d_drawing_" + std::to_string(getpid()) + "_";
    if (info)
        stem += std::string(info->name()) + "_";
    return (std::filesystem::temp_directory_path() / (stem + name)).string();
}

using vx3dtest::Translation;

// A mesh of quads given as corner lists (4 positions each, one group, one
// lighting material); faces (0,1,2) and (0,2,3) of each quad, uvs per corner.
inline VX3D_Mesh* MakeQuadMesh(const std::vector<Vector3>& corners, VX3D_LightingMaterial* material = nullptr,
                               const char* name = "quad")
{
    const int quads = int(corners.size() / 4);
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, name);
    mesh->Allocate(1, quads * 4, quads * 4);
    for (int i = 0; i < quads * 4; ++i)
    {
        mesh->GetPositions()[i] = corners[size_t(i)];
        const int c = i % 4;
        mesh->GetUVs()[i] = Vector2((c == 1 || c == 2) ? 1.0f : 0.0f, (c >= 2) ? 1.0f : 0.0f);
    }
    VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
    group->Allocate(uint32_t(quads * 2), material);
    for (int q = 0; q < quads; ++q)
    {
        const uint16_t b = uint16_t(q * 4);
        group->SetFace(uint32_t(q * 2), b, uint16_t(b + 1), uint16_t(b + 2));
        group->SetFace(uint32_t(q * 2 + 1), b, uint16_t(b + 2), uint16_t(b + 3));
    }
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    return mesh;
}

// Pixels (centres at integer coordinates, top-left rule) covered by the
// triangles in a w x h target; each pixel counted once.
inline std::vector<uint8_t> Coverage(const std::vector<DrawnTriangle>& triangles, int w, int h)
{
    std::vector<uint8_t> covered(size_t(w * h), 0);
    for (const DrawnTriangle& t : triangles)
    {
        const float x0 = t.v[0].x, y0 = t.v[0].y, x1 = t.v[1].x, y1 = t.v[1].y, x2 = t.v[2].x, y2 = t.v[2].y;
        const float area = (x1 - x0) * (y2 - y0) - (y1 - y0) * (x2 - x0);
        if (area == 0.0f)
            continue;
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < w; ++x)
            {
                const float px = float(x), py = float(y);
                float e0 = (x1 - x0) * (py - y0) - (y1 - y0) * (px - x0);
                float e1 = (x2 - x1) * (py - y1) - (y2 - y1) * (px - x1);
                float e2 = (x0 - x2) * (py - y2) - (y0 - y2) * (px - x2);
                if (area < 0.0f)
                {
                    e0 = -e0;
                    e1 = -e1;
                    e2 = -e2;
                }
                if (e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f && (e0 > 0.0f || e1 > 0.0f || e2 > 0.0f))
                    covered[size_t(y * w + x)] = 1;
            }
        }
    }
    return covered;
}

inline int CountCovered(const std::vector<uint8_t>& covered)
{
    int n = 0;
    for (uint8_t c : covered)
        n += c;
    return n;
}

} // namespace drawing
