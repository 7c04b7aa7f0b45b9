// A lit, textured mesh written as a VXM file, loaded by an instance through
// the engine and drawn into the stand-in device: the pixels are the texture
// colour times the light the vertices receive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_Texture.h"
#include "VX3D_VertexLighting_Group.h"
#include "support/PixelFixture.h"
#include "support/TestFiles.h"

namespace
{

// An uncompressed 24-bit TGA of one colour, rows bottom-up.
void WriteTGA(const std::string& path, int size, uint8_t r, uint8_t g, uint8_t b)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = uint8_t(size);
    bytes[14] = uint8_t(size);
    bytes[16] = 24;
    for (int i = 0; i < size * size; ++i)
    {
        bytes.push_back(b);
        bytes.push_back(g);
        bytes.push_back(r);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

class VXMDrawTest : public vx3dtest::PixelFixture
{
protected:
    VXMDrawTest() : PixelFixture(640, 480, "camera") {}

    // The model: one quad (kept by culling mode 1) of half size 1, textured
    // with "panel" and lit with the lighting material "lamp lit".
    void WriteModel(const char* path)
    {
        VX3D_Database* source = new VX3D_Database("source");
        VX3D_Mesh* mesh = new VX3D_Mesh(source, nullptr, "panel mesh");
        mesh->Allocate(1, 4, 4);
        const Vector3 p[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
        const Vector2 uv[4] = {Vector2(0, 1), Vector2(1, 1), Vector2(1, 0), Vector2(0, 0)};
        for (int i = 0; i < 4; ++i)
        {
            mesh->GetPositions()[i] = p[i];
            mesh->GetUVs()[i] = uv[i];
        }
        VX3D_LightingMaterial* lit = static_cast<VX3D_LightingMaterial*>(
            m_engine->GetGlobalDatabase()->FindElement("lamp lit", VX3D_LIST_LIGHTING_MATERIALS));
        mesh->GetGroup(0)->Allocate(2, lit);
        mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
        mesh->GetGroup(0)->SetFace(1, 0, 2, 3);
        mesh->SetTextureByName("panel", 0);
        ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
        source->SetRoot(mesh);
        VX3D_BinaryFileStream out;
        ASSERT_EQ(out.OpenWrite(path), 0);
        EXPECT_EQ(out.WriteDatabase(source, nullptr), 0);
        out.Close();
        delete source;
    }

    std::vector<uint32_t> DrawFrame(VX3D_Instance* instance)
    {
        BeginFrame();
        VX3D_VertexLighting_Group::ResetFaceLimit();
        EXPECT_TRUE(instance->RenderIfVisible(m_camera));
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        EXPECT_TRUE(PresentFrame(&frame, &w, &h));
        return frame;
    }
};

} // namespace

TEST_F(VXMDrawTest, LoadedLitTexturedMeshDrawsTheExpectedPixels)
{
    testsupport::ScratchFolder folder("vx3d_drawing");
    WriteTGA("Textures/RGB/panel.tga", 8, 0, 200, 100);
    new VX3D_LightingMaterial(nullptr, "lamp lit", 1, VX3D_Colour(0, 0, 0), VX3D_Colour(1, 1, 1),
                              VX3D_Colour(0, 0, 0), 1, 0);
    std::filesystem::create_directories("VXM");
    WriteModel("VXM\\panel.vxm");

    VX3D_Instance instance(0.0f);
    instance.SetModel("panel");
    ASSERT_NE(instance.GetDatabase(), nullptr);
    ASSERT_NE(instance.GetRenderDatabase(), nullptr);
    instance.SetPosition(Vector3(0.0f, 0.0f, 10.0f));

    // A directional light along +z at half intensity: n.D = 1, colour 0.5.
    VX3D_Directional_Light* light = new VX3D_Directional_Light(nullptr, nullptr, "sun");
    m_engine->AddLight(light, VX3D_Colour(0.5f, 0.5f, 0.5f), IDENTITY_MATRIX);
    const std::vector<uint32_t> frame = DrawFrame(&instance);
    ASSERT_EQ(frame.size(), 640u * 480u);
    const uint32_t centre = frame[240 * 640 + 320] & 0x00FFFFFFu;
    // Texture (0, 200, 100) times vertex colour 0.5 (128 / 255).
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 0, 1) << std::hex << centre;
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 100, 2) << std::hex << centre;
    EXPECT_NEAR(int(centre & 0xFF), 50, 2) << std::hex << centre;
    EXPECT_EQ(frame[10 * 640 + 10] & 0x00FFFFFFu, 0u);

    // The same instance moved out of view draws nothing.
    instance.SetPosition(Vector3(0.0f, 0.0f, -10.0f));
    EXPECT_FALSE(instance.RenderIfVisible(m_camera));
}
