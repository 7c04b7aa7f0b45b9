// Meshes drawn through the engine into the stand-in Direct3D 8 device at
// 640 x 480, checked by the pixels of the presented frame: coverage of a quad,
// culling by mode, clipping at the near plane, vertex colours from the frame
// lights, and translucent faces sorted behind-to-front.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "VX3D_Camera.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_VertexLighting_Group.h"
#include "VX3D_Workspace.h"
#include "support/EngineSetup.h"
#include "support/PixelFixture.h"

namespace
{

std::vector<std::string>& Errors()
{
    static std::vector<std::string> v;
    return v;
}
void OnError(const char* text)
{
    Errors().push_back(text);
}

class MeshPixelTest : public vx3dtest::PixelFixture
{
protected:
    MeshPixelTest() : PixelFixture(640, 480, "pixel camera", OnError) {}

    void SetUp() override
    {
        Errors().clear();
        ASSERT_NO_FATAL_FAILURE(PixelFixture::SetUp());
        m_white = new VX3D_LightingMaterial(nullptr, "flat white", 0, VX3D_Colour(0, 0, 0),
                                            VX3D_Colour(1, 1, 1), VX3D_Colour(0, 0, 0), 1, 0);
    }

    // A quad facing the camera (kept by culling mode 1), side 2 x half.
    VX3D_Mesh* Quad(float x, float y, float z, float half, VX3D_LightingMaterial* material)
    {
        VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "quad");
        mesh->Allocate(1, 4, 4);
        const Vector3 p[4] = {Vector3(x - half, y - half, z), Vector3(x + half, y - half, z),
                              Vector3(x + half, y + half, z), Vector3(x - half, y + half, z)};
        for (int i = 0; i < 4; ++i)
        {
            mesh->GetPositions()[i] = p[i];
            mesh->GetUVs()[i] = Vector2(0, 0);
        }
        mesh->GetGroup(0)->Allocate(2, material);
        mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
        mesh->GetGroup(0)->SetFace(1, 0, 2, 3);
        mesh->SetTexture(nullptr, 0); // no texture: the stage samples white
        EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
        return mesh;
    }

    void Draw(VX3D_Mesh* mesh, const Matrix34& world = IDENTITY_MATRIX)
    {
        VX3D_VertexLighting_Group::ResetFaceLimit();
        mesh->RenderWithMatrix(world);
    }

    VX3D_LightingMaterial* m_white = nullptr;
};

} // namespace

TEST_F(MeshPixelTest, QuadCoversThePixelsTheProjectionPredicts)
{
    BeginFrame();
    Draw(Quad(0.0f, 0.0f, 10.0f, 1.0f, m_white));
    EndFrame();
    // Edges at 0.5 +- aspect / (2 t z) of 639 and 0.5 -+ 1 / (2 t z) of 479.
    const float t = std::tan(m_camera->GetFov() * 0.5f);
    const float aspect = 480.0f / 640.0f;
    const float left = 319.5f - 639.0f * aspect / (2.0f * t * 10.0f);
    const float right = 319.5f + 639.0f * aspect / (2.0f * t * 10.0f);
    const float top = 239.5f - 479.0f / (2.0f * t * 10.0f);
    const float bottom = 239.5f + 479.0f / (2.0f * t * 10.0f);
    EXPECT_EQ(Pixel(320, 240), 0xFFFFFFu);
    EXPECT_EQ(Pixel(int(std::ceil(left)) + 1, 240), 0xFFFFFFu);
    EXPECT_EQ(Pixel(int(std::floor(right)) - 1, 240), 0xFFFFFFu);
    EXPECT_EQ(Pixel(int(std::floor(left)) - 1, 240), 0u);
    EXPECT_EQ(Pixel(int(std::ceil(right)) + 1, 240), 0u);
    EXPECT_EQ(Pixel(320, int(std::ceil(top)) + 1), 0xFFFFFFu);
    EXPECT_EQ(Pixel(320, int(std::floor(top)) - 1), 0u);
    EXPECT_EQ(Pixel(320, int(std::ceil(bottom)) + 1), 0u);
    const float area = (right - left) * (bottom - top);
    EXPECT_NEAR(float(CountLit()), area, 2.0f * ((right - left) + (bottom - top)));
}

TEST_F(MeshPixelTest, BackFacesAreCulledByMode)
{
    struct Case
    {
        int mode;
        bool turned;
        bool drawn;
    };
    const Case cases[] = {{1, false, true}, {1, true, false}, {2, false, false},
                          {2, true, true},  {0, false, true}, {0, true, true}};
    Matrix34 turned = IDENTITY_MATRIX; // half a turn about y around z = 10
    turned.X = Vector3(-1, 0, 0);
    turned.Z = Vector3(0, 0, -1);
    turned.T = Vector3(0, 0, 20);
    for (const Case& c : cases)
    {
        VX3D_Mesh* quad = Quad(0.0f, 0.0f, 10.0f, 1.0f, m_white);
        quad->SetCullMode(c.mode);
        BeginFrame();
        Draw(quad, c.turned ? turned : IDENTITY_MATRIX);
        EndFrame();
        EXPECT_EQ(Pixel(320, 240), c.drawn ? 0xFFFFFFu : 0u) << "mode " << c.mode << " turned " << c.turned;
    }
}

TEST_F(MeshPixelTest, FloorCrossingTheNearPlaneAndTheEdgesIsClippedCleanly)
{
    VX3D_Mesh* floor = new VX3D_Mesh(nullptr, nullptr, "floor");
    floor->Allocate(1, 4, 1);
    const Vector3 p[4] = {Vector3(-50, -2, -20), Vector3(-50, -2, 80), Vector3(50, -2, 80),
                          Vector3(50, -2, -20)};
    for (int i = 0; i < 4; ++i)
        floor->GetPositions()[i] = p[i];
    floor->GetUVs()[0] = Vector2(0, 0);
    floor->GetGroup(0)->Allocate(2, m_white);
    GroupFace* f = floor->GetGroup(0)->GetFaces();
    const uint16_t corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int i = 0; i < 2; ++i)
    {
        for (int c = 0; c < 3; ++c)
        {
            f[i].vertex[c] = corners[i][c];
            f[i].uv[c] = 0;
        }
    }
    floor->SetCullMode(0);
    floor->SetTexture(nullptr, 0);
    ASSERT_EQ(floor->Prepare(VX3D_PREPARE_ALL), 0);
    BeginFrame();
    Draw(floor);
    EndFrame();
    // The horizon of the far edge: y/w = 0.5 + 2 / (2 t 80).
    const float t = std::tan(m_camera->GetFov() * 0.5f);
    const int horizon = int(std::ceil(239.5f + 479.0f * 2.0f / (2.0f * t * 80.0f)));
    // Clip space maps 0..1 onto pixels 0..639 and 0..479, so a polygon clipped
    // at the right and bottom planes ends on the centres of the last column
    // and row, which the top-left rule leaves out.
    for (int x = 0; x < 639; x += 7)
    {
        EXPECT_EQ(Pixel(x, 478), 0xFFFFFFu) << x;  // the floor reaches the bottom corners
        EXPECT_EQ(Pixel(x, horizon - 3), 0u) << x; // nothing above the far edge
        EXPECT_EQ(Pixel(x, 0), 0u) << x;
    }
    EXPECT_EQ(Pixel(638, 478), 0xFFFFFFu);
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors().front());
}

// Meshes of few faces keep room for their clipped faces: a face cut by the
// near plane and the screen edges becomes a polygon of up to nine corners.
TEST_F(MeshPixelTest, TwoFaceFloorKeepsItsPixelsAtEveryHeading)
{
    const float S = 40.0f; // the floor's half side, at y = -2 around the eye
    VX3D_Mesh* floor = new VX3D_Mesh(nullptr, nullptr, "floor");
    floor->Allocate(1, 4, 1);
    const Vector3 p[4] = {Vector3(-S, -2, -S), Vector3(-S, -2, S), Vector3(S, -2, S), Vector3(S, -2, -S)};
    for (int i = 0; i < 4; ++i)
        floor->GetPositions()[i] = p[i];
    floor->GetUVs()[0] = Vector2(0, 0);
    floor->GetGroup(0)->Allocate(2, m_white);
    floor->GetGroup(0)->SetFace(0, 0, 1, 2);
    floor->GetGroup(0)->SetFace(1, 0, 2, 3);
    for (int c = 0; c < 3; ++c)
    {
        floor->GetGroup(0)->GetFaces()[0].uv[c] = 0;
        floor->GetGroup(0)->GetFaces()[1].uv[c] = 0;
    }
    floor->SetCullMode(0);
    floor->SetTexture(nullptr, 0);
    ASSERT_EQ(floor->Prepare(VX3D_PREPARE_ALL), 0);

    // Whether the floor is seen at a point of the screen, by the ray from the
    // eye: the projection maps view (x, y, z) to 0.5 + aspect x / (2 t z) of
    // 639 and 0.5 - y / (2 t z) of 479.
    const float t = std::tan(m_camera->GetFov() * 0.5f);
    const float aspect = 480.0f / 640.0f;
    auto seen = [&](float heading, float px, float py)
    {
        const float dy = -(py - 239.5f) * 2.0f * t / 479.0f; // y / z of the ray
        if (!(dy < 0.0f))
            return false;
        const float z = -2.0f / dy;
        if (z >= m_camera->GetFarPlane())
            return false;
        const float x = z * (px - 319.5f) * 2.0f * t / (639.0f * aspect);
        const float wx = x * std::cos(heading) + z * std::sin(heading);
        const float wz = -x * std::sin(heading) + z * std::cos(heading);
        return std::fabs(wx) < S && std::fabs(wz) < S;
    };
    for (float degrees : {0.0f, 15.0f, 30.0f, 45.0f, 60.0f, 90.0f, 135.0f, 200.0f, 250.0f, 315.0f})
    {
        const float heading = degrees * 3.14159265f / 180.0f;
        Matrix34 eye = IDENTITY_MATRIX;
        eye.X = Vector3(std::cos(heading), 0, -std::sin(heading));
        eye.Z = Vector3(std::sin(heading), 0, std::cos(heading));
        m_camera->SetMatrix(eye);
        Errors().clear();
        BeginFrame();
        Draw(floor);
        EndFrame();
        int checked = 0, wrong = 0;
        for (int y = 4; y < 476; y += 6)
        {
            for (int x = 4; x < 636; x += 6)
            {
                // Only pixels whose whole neighbourhood agrees: edges are left out.
                const bool centre = seen(heading, float(x), float(y));
                bool same = true;
                for (float d : {-1.5f, 1.5f})
                    same = same && seen(heading, x + d, float(y)) == centre &&
                           seen(heading, float(x), y + d) == centre;
                if (!same)
                    continue;
                ++checked;
                wrong += (Pixel(x, y) == 0xFFFFFFu) != centre;
            }
        }
        EXPECT_GT(checked, 4000) << degrees;
        EXPECT_EQ(wrong, 0) << "heading " << degrees;
        EXPECT_TRUE(Errors().empty()) << degrees << ": " << (Errors().empty() ? "" : Errors().front());
    }
}

TEST_F(MeshPixelTest, SingleTriangleOverAScreenCornerDraws)
{
    // Half the view at z = 10 is (10 t / aspect, 10 t); the corner (-W, H) is
    // the top-left pixel. A lies beyond it, B and C on the screen, and the
    // corner inside the triangle: clipped, the face has five corners.
    const float t = std::tan(m_camera->GetFov() * 0.5f);
    const float aspect = 480.0f / 640.0f;
    const float W = 10.0f * t / aspect, H = 10.0f * t;
    const Vector3 v[3] = {Vector3(-W - 3, H + 3, 10), Vector3(-W + 4, H - 1, 10), Vector3(-W + 1, H - 4, 10)};
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "corner");
    mesh->Allocate(1, 3, 1);
    for (int i = 0; i < 3; ++i)
        mesh->GetPositions()[i] = v[i];
    mesh->GetUVs()[0] = Vector2(0, 0);
    mesh->GetGroup(0)->Allocate(1, m_white);
    mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
    for (int c = 0; c < 3; ++c)
        mesh->GetGroup(0)->GetFaces()[0].uv[c] = 0;
    mesh->SetCullMode(0);
    mesh->SetTexture(nullptr, 0);
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    BeginFrame();
    Draw(mesh);
    EndFrame();
    // The corners on the screen, then an edge function per side.
    float sx[3], sy[3];
    for (int i = 0; i < 3; ++i)
    {
        sx[i] = 319.5f + 639.0f * aspect * v[i].x / (2.0f * t * v[i].z);
        sy[i] = 239.5f - 479.0f * v[i].y / (2.0f * t * v[i].z);
    }
    auto side = [&](int i, float x, float y)
    {
        const int j = (i + 1) % 3;
        const float ex = sx[j] - sx[i], ey = sy[j] - sy[i];
        return (ex * (y - sy[i]) - ey * (x - sx[i])) / std::sqrt(ex * ex + ey * ey);
    };
    const float sign = side(0, sx[2], sy[2]) > 0.0f ? 1.0f : -1.0f;
    int inside = 0, wrong = 0;
    for (int y = 0; y < 240; ++y)
    {
        for (int x = 0; x < 320; ++x)
        {
            float nearest = 1e9f;
            for (int i = 0; i < 3; ++i)
                nearest = std::fmin(nearest, sign * side(i, float(x), float(y)));
            if (std::fabs(nearest) < 1.5f)
                continue; // an edge pixel: left out
            inside += nearest > 0.0f;
            wrong += (Pixel(x, y) == 0xFFFFFFu) != (nearest > 0.0f);
        }
    }
    EXPECT_EQ(Pixel(0, 0), 0xFFFFFFu);
    EXPECT_GT(inside, 1000);
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(Errors().empty()) << (Errors().empty() ? "" : Errors().front());
}

TEST_F(MeshPixelTest, FrameLightsGiveTheComputedVertexColours)
{
    VX3D_LightingMaterial* lit =
        new VX3D_LightingMaterial(nullptr, "lit", 1, VX3D_Colour(0.1f, 0.1f, 0.1f),
                                  VX3D_Colour(1.0f, 0.5f, 0.25f), VX3D_Colour(0, 0, 0), 1, 0);
    // The quad's normal points along +z, away from the viewer.
    struct Case
    {
        bool point;
        Vector3 direction; // of a directional light
        Vector3 position;  // of a point light
        float range;
        uint32_t expected;
    };
    const Case cases[] = {
        // ambient 0.1 + 1.0 x (1, 0.5, 0.25): (1.0, 0.6, 0.35)
        {false, Vector3(0, 0, 1), Vector3(), 0.0f, 0xFF9959u},
        // cos 60 = 0.5: (0.6, 0.35, 0.225)
        {false, Vector3(0, std::sqrt(3.0f) * 0.5f, 0.5f), Vector3(), 0.0f, 0x995939u},
        // facing the light: ambient only
        {false, Vector3(0, 0, -1), Vector3(), 0.0f, 0x1A1A1Au},
        // point light 2 in front of the quad's plane, straight on the centre: 1/2
        {true, Vector3(), Vector3(0, 0, 8), 10.0f, 0x995939u},
    };
    for (const Case& c : cases)
    {
        m_engine->ClearLights();
        Matrix34 frame = IDENTITY_MATRIX;
        VX3D_Light* light;
        if (c.point)
        {
            VX3D_Point_Light* p = new VX3D_Point_Light(nullptr, nullptr, "p");
            p->SetRange(c.range);
            frame.T = c.position;
            light = p;
        }
        else
        {
            light = new VX3D_Directional_Light(nullptr, nullptr, "d");
            frame.Z = c.direction;
        }
        m_engine->AddLight(light, COLOUR_WHITE, frame);
        // A tiny quad so that the point light's 1/distance is the same at every corner.
        VX3D_Mesh* quad = Quad(0.0f, 0.0f, 10.0f, c.point ? 0.001f : 1.0f, lit);
        BeginFrame();
        Draw(quad);
        EndFrame();
        if (c.point)
        {
            // Sub-pixel quad: check the lit vertex colour in the workspace instead.
            EXPECT_EQ(m_device->GetWorkspace()->m_packed_diffuse[0] & 0x00FFFFFFu, c.expected)
                << std::hex << m_device->GetWorkspace()->m_packed_diffuse[0];
        }
        else
        {
            const uint32_t got = Pixel(320, 240);
            for (int shift = 0; shift < 24; shift += 8)
            {
                EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.expected >> shift) & 0xFF), 1)
                    << std::hex << got << " expected " << c.expected;
            }
        }
    }
    m_engine->ClearLights();
}

TEST_F(MeshPixelTest, TranslucentFacesAreDrawnBehindToFront)
{
    VX3D_TextureMaterial* translucent = m_engine->GetTranslucentMaterial();
    ASSERT_NE(translucent, nullptr);
    VX3D_LightingMaterial* red = new VX3D_LightingMaterial(nullptr, "red", 0, VX3D_Colour(0, 0, 0),
                                                           VX3D_Colour(1, 0, 0), VX3D_Colour(0, 0, 0), 1, 0);
    VX3D_LightingMaterial* blue = new VX3D_LightingMaterial(nullptr, "blue", 0, VX3D_Colour(0, 0, 0),
                                                            VX3D_Colour(0, 0, 1), VX3D_Colour(0, 0, 0), 1, 0);
    VX3D_Mesh* nearQuad = Quad(0.0f, 0.0f, 10.0f, 1.0f, red);
    VX3D_Mesh* farQuad = Quad(0.0f, 0.0f, 20.0f, 4.0f, blue);
    nearQuad->SetMaterial(translucent);
    farQuad->SetMaterial(translucent);
    BeginFrame();
    Draw(nearQuad); // the near one first: the sorter must reorder
    Draw(farQuad);
    EndFrame();
    // Far blue over black at opacity 0.5, then near red over it.
    const uint32_t centre = Pixel(320, 240);
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 128, 2) << std::hex << centre;
    EXPECT_NEAR(int(centre & 0xFF), 64, 2) << std::hex << centre;
}
