// The engine's hardware paths drawn by the stand-in's transform, lighting and
// vertex shaders on the reference device (which a 640 x 480 mode always
// opens): a lit, textured sphere from its vertex buffers looks like the same
// sphere through the software path, and the dot3 sample model is lit per
// pixel, pass by pass, from the side of its light.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "VX3D_Instance.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_VertexLighting_Group.h"
#include "support/PixelFixture.h"
#include "support/TestFiles.h"

namespace
{

// A 16 x 16 24-bit checker TGA of two colours in 4 x 4 cells.
void WriteChecker(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::vector<uint8_t> bytes(18, 0);
    bytes[2] = 2;
    bytes[12] = 16;
    bytes[14] = 16;
    bytes[16] = 24;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
        {
            const bool a = ((x / 4) + (y / 4)) & 1;
            bytes.push_back(a ? 240 : 60);  // b
            bytes.push_back(a ? 220 : 120); // g
            bytes.push_back(a ? 200 : 250); // r
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

struct Rgb
{
    int r, g, b;
};
Rgb Split(uint32_t p)
{
    return Rgb{int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

class HardwarePathPixelTest : public vx3dtest::PixelFixture
{
protected:
    HardwarePathPixelTest() : PixelFixture(640, 480, "hw camera") {}

    // A textured sphere of radius 20 at z = 80 with render flag 1 (vertex buffers), seen from outside.
    VX3D_Mesh* Sphere(VX3D_LightingMaterial* material)
    {
        const int segments = 24, rings = 12;
        VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "vb sphere");
        const int count = (rings + 1) * (segments + 1);
        mesh->Allocate(1, count, count);
        for (int r = 0; r <= rings; ++r)
            for (int g = 0; g <= segments; ++g)
            {
                const float theta = float(r) / float(rings) * 3.14159265f;
                const float phi = float(g) / float(segments) * 2.0f * 3.14159265f;
                const int i = r * (segments + 1) + g;
                mesh->GetPositions()[i] =
                    Vector3(20.0f * std::sin(theta) * std::cos(phi), 20.0f * std::cos(theta),
                            20.0f * std::sin(theta) * std::sin(phi));
                mesh->GetUVs()[i] = Vector2(float(g) / float(segments) * 4.0f, float(r) / float(rings) * 2.0f);
            }
        std::vector<uint16_t> faces;
        const int row = segments + 1;
        for (int r = 0; r < rings; ++r)
            for (int g = 0; g < segments; ++g)
            {
                const uint16_t p00 = uint16_t(r * row + g), p01 = uint16_t(r * row + g + 1);
                const uint16_t p10 = uint16_t((r + 1) * row + g), p11 = uint16_t((r + 1) * row + g + 1);
                if (r != 0)
                    faces.insert(faces.end(), {p00, p01, p11}); // inward cross product: kept from outside
                if (r != rings - 1)
                    faces.insert(faces.end(), {p00, p11, p10});
            }
        mesh->GetGroup(0)->Allocate(uint32_t(faces.size() / 3), material);
        for (size_t f = 0; f < faces.size() / 3; ++f)
            mesh->GetGroup(0)->SetFace(uint32_t(f), faces[3 * f], faces[3 * f + 1], faces[3 * f + 2]);
        for (size_t f = 0; f < faces.size() / 3; ++f)
            for (int k = 0; k < 3; ++k)
                mesh->GetGroup(0)->GetFaces()[f].uv[k] = faces[3 * f + size_t(k)];
        mesh->SetTextureByName("vbcheck", 0);
        mesh->SetRenderFlags(1);
        EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
        return mesh;
    }

    // Draws the mesh at z = 80 through the vertex buffers or the software path; the frame in m_frame.
    void DrawThrough(VX3D_Mesh* mesh, bool buffers)
    {
        m_engine->GetStartupOptions()->m_no_vertex_buffers = buffers ? 0 : 1;
        const unsigned before = D3D8_GetCallCount(D3D8Call::LightEnable);
        BeginFrame();
        VX3D_VertexLighting_Group::ResetFaceLimit();
        Matrix34 world = IDENTITY_MATRIX;
        world.T = Vector3(0.0f, 0.0f, 80.0f);
        mesh->RenderWithMatrix(world);
        EndFrame();
        // Only the vertex-buffer path hands lights to Direct3D.
        EXPECT_EQ(D3D8_GetCallCount(D3D8Call::LightEnable) > before, buffers);

    }

    // Pixels lit in one frame only, and colour differences where both are lit.
    struct Difference
    {
        int coverage = 0, both = 0, maxChannel = 0;
        int large = 0; // pixels with a channel apart by more than 24 (texel edges that land a pixel apart)
        double meanChannel = 0.0;
    };
    static Difference Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        Difference d;
        double sum = 0.0;
        for (size_t i = 0; i < a.size(); ++i)
        {
            const bool la = (a[i] & 0xFFFFFF) != 0, lb = (b[i] & 0xFFFFFF) != 0;
            if (la != lb)
            {
                ++d.coverage;
                continue;
            }
            if (!la)
                continue;
            ++d.both;
            const Rgb x = Split(a[i]), y = Split(b[i]);
            int worst = 0;
            for (int c : {std::abs(x.r - y.r), std::abs(x.g - y.g), std::abs(x.b - y.b)})
            {
                worst = std::max(worst, c);
                sum += c;
            }
            d.maxChannel = std::max(d.maxChannel, worst);
            d.large += worst > 24;
        }
        d.meanChannel = d.both ? sum / (3.0 * d.both) : 0.0;
        return d;
    }
};

} // namespace

TEST_F(HardwarePathPixelTest, DirectionalLightsGiveTheSamePictureThroughBothPaths)
{
    testsupport::ScratchFolder folder("vx3d_hwpath");
    WriteChecker("Textures/RGB/vbcheck.tga");
    ASSERT_TRUE(m_device->HasHardwareVertexProcessing()) << "the reference device transforms and lights";
    auto* lit = new VX3D_LightingMaterial(nullptr, "vb lit", 1, VX3D_Colour(0.1f, 0.1f, 0.15f),
                                          VX3D_Colour(1.0f, 0.8f, 0.6f), VX3D_Colour(0, 0, 0), 1, 0);
    VX3D_Mesh* sphere = Sphere(lit);
    // Two lights from above left and from the right, into the scene.
    Matrix34 a = IDENTITY_MATRIX, b = IDENTITY_MATRIX;
    a.Z = Normalise(Vector3(0.6f, -0.5f, 0.6f));
    b.Z = Normalise(Vector3(-0.8f, 0.1f, 0.3f));
    m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "key"), VX3D_Colour(0.9f, 0.9f, 0.8f), a);
    m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "fill"), VX3D_Colour(0.2f, 0.3f, 0.5f), b);

    DrawThrough(sphere, false);
    const std::vector<uint32_t> software = m_frame;
    DrawThrough(sphere, true);
    const std::vector<uint32_t> hardware = m_frame;

    const Difference d = Compare(software, hardware);
    // The sphere covers a quarter of the view.
    EXPECT_GT(d.both, 50000);
    // Silhouettes may differ by a pixel (the two clip-space conventions round edges apart).
    EXPECT_LT(d.coverage, 500);
    EXPECT_LT(d.meanChannel, 2.5);
    EXPECT_LT(d.large, d.both / 50);
    // The lights matter: without them the picture is another one.
    m_engine->ClearLights();
    DrawThrough(sphere, true);
    EXPECT_GT(Compare(hardware, m_frame).meanChannel, 20.0);
}

TEST_F(HardwarePathPixelTest, PointLightsLightOnlyTheSoftwarePathWhichIsNeverDarker)
{
    // The vertex-buffer path hands directional lights alone to Direct3D: a point light adds on the
    // software path only, and nothing else differs.
    testsupport::ScratchFolder folder("vx3d_hwpath");
    WriteChecker("Textures/RGB/vbcheck.tga");
    auto* lit = new VX3D_LightingMaterial(nullptr, "vb lit", 1, VX3D_Colour(0.2f, 0.2f, 0.2f),
                                          VX3D_Colour(1.0f, 1.0f, 1.0f), VX3D_Colour(0, 0, 0), 1, 0);
    VX3D_Mesh* sphere = Sphere(lit);
    auto* point = new VX3D_Point_Light(nullptr, nullptr, "lamp");
    point->SetRange(60.0f);
    point->SetFalloff(20.0f);
    Matrix34 at = IDENTITY_MATRIX;
    at.T = Vector3(0.0f, 0.0f, 57.0f); // 3 in front of the sphere
    m_engine->AddLight(point, COLOUR_WHITE, at);

    DrawThrough(sphere, false);
    const std::vector<uint32_t> software = m_frame;
    DrawThrough(sphere, true);
    const std::vector<uint32_t> hardware = m_frame;
    int both = 0, brighter = 0, darker = 0;
    double gain = 0.0;
    for (size_t i = 0; i < software.size(); ++i)
    {
        if ((software[i] & 0xFFFFFF) == 0 || (hardware[i] & 0xFFFFFF) == 0)
            continue;
        const Rgb s = Split(software[i]), h = Split(hardware[i]);
        const int g = (s.r - h.r) + (s.g - h.g) + (s.b - h.b);
        ++both;
        gain += g;
        brighter += g > 30;
        darker += g < -72; // beyond a texel edge landing a pixel apart
    }
    EXPECT_GT(brighter, 100) << "the point light reaches the near side of the sphere";
    EXPECT_LT(darker, both / 50);
    EXPECT_GT(gain / both, 5.0);
}

TEST_F(HardwarePathPixelTest, TheDot3SampleModelIsLitPerPixelFromItsLightsSide)
{
    testsupport::ScratchFolder folder("vx3d_hwpath");
    const std::string generator = std::string(VX3D_BINARY_DIR) + "/tools/make-sample-content";
    const std::string command = "'" + generator + "' '" + folder.Path() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_NE(m_device->GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_DOT3, 0u);

    VX3D_Instance instance(0.0f);
    instance.SetModel("dot3model");
    ASSERT_NE(instance.GetDatabase(), nullptr);
    instance.SetPosition(Vector3(0.0f, 0.0f, 80.0f));

    auto drawWith = [&](int lights) {
        m_engine->ClearLights();
        // Shining along +x (from the left) and, for two lights, also from above.
        Matrix34 left = IDENTITY_MATRIX;
        left.Z = Normalise(Vector3(1.0f, 0.0f, 0.3f));
        Matrix34 top = IDENTITY_MATRIX;
        top.Z = Normalise(Vector3(0.0f, -1.0f, 0.3f));
        if (lights >= 1)
            m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "left"), COLOUR_WHITE, left);
        if (lights >= 2)
            m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "top"), VX3D_Colour(0.5f, 0.5f, 0.5f),
                               top);
        const unsigned before = D3D8_GetCallCount(D3D8Call::DrawIndexedPrimitive);
        BeginFrame();
        VX3D_VertexLighting_Group::ResetFaceLimit();
        EXPECT_TRUE(instance.RenderIfVisible(m_camera));
        EndFrame();
        return D3D8_GetCallCount(D3D8Call::DrawIndexedPrimitive) - before;
    };
    auto brightness = [&](int x0, int x1, int y0, int y1) {
        long sum = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
            {
                const Rgb c = Split(Pixel(x, y));
                sum += c.r + c.g + c.b;
            }
        return double(sum) / double((x1 - x0) * (y1 - y0));
    };

    // One light: a light pass, then the base pass multiplies in the base texture.
    EXPECT_EQ(drawWith(1), 2u);
    const double leftSide = brightness(270, 300, 225, 255);
    const double rightSide = brightness(340, 370, 225, 255);
    EXPECT_GT(leftSide, 2.0 * rightSide + 20.0) << leftSide << " against " << rightSide;
    // The normal map varies the light within a tile, unlike a plain vertex light: a bump's two sides differ.
    int distinct = 0;
    uint32_t previous = 0;
    for (int x = 260; x < 320; ++x)
    {
        distinct += Pixel(x, 240) != previous;
        previous = Pixel(x, 240);
    }
    EXPECT_GT(distinct, 20);
    const std::vector<uint32_t> oneLight = m_frame;

    // Two lights: one more additive pass, never darker.
    EXPECT_EQ(drawWith(2), 3u);
    int darker = 0;
    for (size_t i = 0; i < m_frame.size(); ++i)
    {
        const Rgb a = Split(oneLight[i]), b = Split(m_frame[i]);
        darker += (b.r + 2 < a.r) || (b.g + 2 < a.g) || (b.b + 2 < a.b);
    }
    EXPECT_LT(darker, 20);
    EXPECT_GT(brightness(300, 340, 180, 200), brightness(300, 340, 280, 300)); // the top light

    // No light: the base pass alone, which multiplies the cleared (black) frame.
    EXPECT_EQ(drawWith(0), 1u);
    EXPECT_LT(brightness(270, 370, 200, 280), 1.0);
}
