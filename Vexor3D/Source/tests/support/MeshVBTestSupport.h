// Test helpers of the mesh vertex buffers: meshes built face by face, an
// engine on the Direct3D 8 stand-in with a card that has hardware transform
// and lighting, vertex shaders and dot3, and readers of the stand-in's buffers.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <filesystem>
#include <vector>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/tests/support/ScratchFolder.h"
#include "VX3D_Camera.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_Mesh.h"
#include "VX3D_MeshVB_Imp.h"
#include "VX3D_VertexLighting_Group.h"
#include "DeviceSetup.h"
#include "DevicesTestSupport.h"

namespace meshvb
{

// One face: three (vertex, uv) corners.
struct Corner
{
    uint16_t vertex, uv;
};
struct Face
{
    Corner c[3];
};

// A one-group mesh with the given positions, uvs and faces; render flags set
// before it prepares (which builds its vertex-buffer object). Positions get
// the uv's coordinates when no uvs are given.
inline VX3D_Mesh* MakeMesh(const std::vector<Vector3>& positions, const std::vector<Vector2>& uvs,
                           const std::vector<Face>& faces, uint32_t renderFlags, const char* name = "vb mesh")
{
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, name);
    mesh->Allocate(1, int(positions.size()), int(uvs.size()));
    for (size_t i = 0; i < positions.size(); ++i)
        mesh->GetPositions()[i] = positions[i];
    for (size_t i = 0; i < uvs.size(); ++i)
        mesh->GetUVs()[i] = uvs[i];
    VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
    group->Allocate(uint32_t(faces.size()), nullptr);
    for (size_t f = 0; f < faces.size(); ++f)
    {
        group->SetFace(uint32_t(f), faces[f].c[0].vertex, faces[f].c[1].vertex, faces[f].c[2].vertex);
        for (int k = 0; k < 3; ++k)
            group->GetFaces()[f].uv[k] = faces[f].c[k].uv;
    }
    mesh->SetRenderFlags(renderFlags);
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    return mesh;
}

// The unit cube: 8 positions, each of the 6 sides with 4 uv entries of its own
// (24 in all), two faces per side.
inline VX3D_Mesh* MakeCube(uint32_t renderFlags)
{
    std::vector<Vector3> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(Vector3((i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f));
    const int sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    std::vector<Vector2> uv;
    std::vector<Face> faces;
    for (int s = 0; s < 6; ++s)
    {
        const uint16_t b = uint16_t(s * 4);
        uv.push_back(Vector2{0.0f, 0.0f});
        uv.push_back(Vector2{1.0f, 0.0f});
        uv.push_back(Vector2{1.0f, 1.0f});
        uv.push_back(Vector2{0.0f, 1.0f});
        const auto& q = sides[s];
        faces.push_back(Face{{{uint16_t(q[0]), b}, {uint16_t(q[1]), uint16_t(b + 1)}, {uint16_t(q[2]), uint16_t(b + 2)}}});
        faces.push_back(Face{{{uint16_t(q[0]), b}, {uint16_t(q[2]), uint16_t(b + 2)}, {uint16_t(q[3]), uint16_t(b + 3)}}});
    }
    return MakeMesh(p, uv, faces, renderFlags, "cube");
}

inline Matrix34 Translation(float x, float y, float z)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(x, y, z);
    return m;
}

inline const VX3D_MeshVB_Imp* BuffersOf(const VX3D_Mesh* mesh)
{
    return dynamic_cast<const VX3D_MeshVB_Imp*>(mesh->GetVertexBuffer());
}

// The bytes of a stand-in buffer (vertex or index), read through a lock.
template <class Buffer>
std::vector<uint8_t> ReadBuffer(Buffer* buffer, size_t bytes)
{
    std::vector<uint8_t> out(bytes);
    BYTE* data = nullptr;
    if (!buffer || FAILED(buffer->Lock(0, UINT(bytes), &data, D3DLOCK_READONLY)) || !data)
        return {};
    std::memcpy(out.data(), data, bytes);
    buffer->Unlock();
    return out;
}

// The repository's copy of the dot3 vertex shader source. Found from the test
// data folder, an absolute path (__FILE__ may be relative to the build folder).
inline std::filesystem::path ShaderSource()
{
    return std::filesystem::path(VX3D_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "Shaders" /
           "dot3_directional.nvv";
}

// An engine with a Direct3D 8 device in slot 0 on a card with hardware
// transform and lighting, vs.1.1 shaders and the dot3 stage operation, inside
// a scene, with a camera; the working folder is a scratch folder that holds
// "shaders\dot3_directional.nvv".
class HardwareFixture : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ASSERT_TRUE(m_folder.Made());
        const std::filesystem::path shaders = std::filesystem::path(m_folder.Path()) / "shaders";
        std::filesystem::create_directories(shaders);
        std::filesystem::copy_file(ShaderSource(), shaders / "dot3_directional.nvv",
                                   std::filesystem::copy_options::overwrite_existing);

        devtest::RegisterTestWindowClass();
        D3DCAPS8& caps = D3D8_GetConfig().adapters[0].caps;
        if (m_hardware)
        {
            caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
            caps.VertexShaderVersion = 0xFFFE0101;
            caps.TextureOpCaps |= D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_DOTPRODUCT3;
            D3D8_GetConfig().allowVertexShaders = true;
        }
        Initialise();
        ASSERT_NO_FATAL_FAILURE(vx3dtest::CreatePrimaryDevice(engine, 800, 600, &device));
        d3d = device->GetD3DDevice();
        ASSERT_NE(d3d, nullptr);
        camera = new VX3D_Camera(nullptr, nullptr, "vb camera");
        engine->SetCamera(camera);
        ASSERT_EQ(d3d->BeginScene(), D3D_OK);
        VX3D_Node::m_current_world_matrix = IDENTITY_MATRIX;
        VX3D_Node::m_current_world_view_matrix = IDENTITY_MATRIX;
    }

    void TearDown() override
    {
        if (d3d)
            d3d->EndScene();
        // Meshes, lights and the camera live in "Global": the engine deletes them.
        engine->ClearLights();
        EngineFixture::TearDown();
    }

    // A light of the frame with the given world frame and colour.
    VX3D_Light* AddLight(int kind, const Matrix34& frame, const VX3D_Colour& colour)
    {
        VX3D_Light* light = nullptr;
        if (kind == VX3D_LIGHT_DIRECTIONAL)
            light = new VX3D_Directional_Light(nullptr, nullptr, "dir");
        else if (kind == VX3D_LIGHT_POINT)
            light = new VX3D_Point_Light(nullptr, nullptr, "point");
        else
            light = new VX3D_Spot_Light(nullptr, nullptr, "spot");
        // Added as the engine's own record, so that every kind is listed.
        LightRecord* record = VX3D_GraphicsEngine::MakeLightRecord(light, colour, frame);
        record->owned = 1;
        engine->AddLightRecord(record);
        return light;
    }

    // Errors reported so far that name the call.
    int ErrorsNaming(const char* text) const
    {
        int n = 0;
        for (const std::string& e : devtest::GetReports().errors)
            n += e.find(text) != std::string::npos ? 1 : 0;
        return n;
    }

    bool m_hardware = true;
    VX3D_DeviceDirectX8* device = nullptr;
    IDirect3DDevice8* d3d = nullptr;
    VX3D_Camera* camera = nullptr;
    testsupport::ScratchFolder m_folder{"vx3d_meshvb"}; // the working folder
};

} // namespace meshvb
