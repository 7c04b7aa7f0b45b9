// Cameras: construction defaults, projection and planes, sphere tests,
// projection to the screen, picking and debug drawing.
#include "support/DrawingTestSupport.h"

#include "VX3D_Sprite.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// Drives a camera through its setters and checks the results against geometry worked out by hand.
// SetViewport fixes the aspect, projection and side planes, and SetMatrix places the eye; sphere
// tests, projection, picking and detail levels then answer from that state, so a test that needs
// its own view sets it first. Drawing ends in m_device, whose count of line strips keeps growing
// until a test zeroes it.
class CameraTest : public DrawingFixture
{
};

} // namespace

TEST_F(CameraTest, FreshCameraDefaults)
{
    // Built with no database or parent, so the values are the constructor's own. The 50 by 50
    // viewport agrees with the aspect of 1, and 0.785398 is pi / 4, or 45 degrees.
    VX3D_Camera* camera = new VX3D_Camera(nullptr, nullptr, "fresh");
    EXPECT_FLOAT_EQ(camera->GetFarPlane(), 600.0f);
    EXPECT_FLOAT_EQ(camera->GetNearPlane(), 1.0f);
    EXPECT_NEAR(camera->GetFov(), 0.785398f, 1e-6f);
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    EXPECT_FLOAT_EQ(camera->GetViewport()[2], 50.0f);
    EXPECT_FLOAT_EQ(camera->GetViewport()[3], 50.0f);
    const Matrix34* view = camera->GetViewMatrix();
    const float* v = view->Data();
    const float* id = IDENTITY_MATRIX.Data();
    for (int i = 0; i < 12; ++i)
        EXPECT_FLOAT_EQ(v[i], id[i]) << i;
    EXPECT_EQ(camera->GetType(), VX3D_TYPE_CAMERA);
}

TEST_F(CameraTest, IdsCountAndTheFirstStaysCurrent)
{
    VX3D_Camera* a = new VX3D_Camera(nullptr, nullptr, "a");
    VX3D_Camera* b = new VX3D_Camera(nullptr, nullptr, "b");
    EXPECT_EQ(b->GetId(), a->GetId() + 1);
    // m_camera already holds the place of current camera, so neither building nor deleting another
    // one moves it.
    EXPECT_EQ(m_engine->GetCamera(), m_camera);
    delete b;
    EXPECT_EQ(m_engine->GetCamera(), m_camera);
}

TEST_F(CameraTest, DestroyingTheCurrentCameraClearsIt)
{
    // With the place empty, the constructor of c claims it. Otherwise m_camera would stay current
    // and deleting c would show nothing.
    m_engine->SetCamera(nullptr);
    VX3D_Camera* c = new VX3D_Camera(nullptr, nullptr, "c");
    EXPECT_EQ(m_engine->GetCamera(), c);
    delete c;
    EXPECT_EQ(m_engine->GetCamera(), nullptr);
    m_engine->SetCamera(m_camera);
}

TEST_F(CameraTest, ViewportSetsAspectAndRebuildsTheProjection)
{
    const float rect[4] = {0.0f, 0.0f, 800.0f, 600.0f};
    m_camera->SetViewport(rect);
    // Aspect is height over width here, 600 / 800 = 0.75, not the more usual width over height.
    EXPECT_FLOAT_EQ(m_camera->GetAspect(), 0.75f);
    // The projection follows at once: element 0 is the x scale, the aspect.
    EXPECT_FLOAT_EQ(m_camera->GetProjection()->m[0], 0.75f);
    // A point on the right edge of the frustum at the near plane maps to x/w = 1.
    const float h = std::tan(m_camera->GetFov() * 0.5f);
    float out[4];
    // The x scale is the aspect and w grows as h * z, so x = 5.523 gives 0.75 * 5.523 = 4.142 = w.
    // The ratio 1 maps to the last pixel column, 800 - 1 = 799.
    m_camera->ProjectViewPoint(out, Vector3(h / 0.75f * 10.0f, 0.0f, 10.0f));
    EXPECT_NEAR(out[0], 799.0f, 1e-2f);
    // The right plane passes through the same point.
    const Plane& right = m_camera->GetViewPlane(VX3D_PLANE_RIGHT);
    EXPECT_NEAR(Dot(right.normal, Vector3(h / 0.75f * 10.0f, 0.0f, 10.0f)), 0.0f, 1e-4f);
    EXPECT_GE(m_device->m_set_camera_calls, 1);
}

TEST_F(CameraTest, ClassifySphereTable)
{
    struct Case
    {
        Vector3 centre;
        float radius;
        int expected;
    };
    // At z = 10 the view reaches 4.142 from the axis. The centre at y = 5 is 0.858 * cos(22.5
    // degrees) = 0.79 outside that plane, less than its radius of 2, so it crosses. Likewise 600.5
    // is 0.5 past the far plane and crosses with radius 1, while 602 is 2 past it and is out.
    const Case cases[] = {
        {Vector3(0.0f, 0.0f, 10.0f), 1.0f, VX3D_SPHERE_INSIDE},
        {Vector3(0.0f, 0.0f, 0.5f), 1.0f, VX3D_SPHERE_CROSSING},
        {Vector3(0.0f, 0.0f, -5.0f), 1.0f, VX3D_SPHERE_OUTSIDE},
        {Vector3(0.0f, 0.0f, 600.5f), 1.0f, VX3D_SPHERE_CROSSING},
        {Vector3(0.0f, 0.0f, 602.0f), 1.0f, VX3D_SPHERE_OUTSIDE},
        {Vector3(100.0f, 0.0f, 10.0f), 1.0f, VX3D_SPHERE_OUTSIDE},
        {Vector3(0.0f, 100.0f, 10.0f), 1.0f, VX3D_SPHERE_OUTSIDE},
        {Vector3(0.0f, 5.0f, 10.0f), 2.0f, VX3D_SPHERE_CROSSING},
    };
    const float rect[4] = {0.0f, 0.0f, 64.0f, 64.0f};
    // A square viewport makes the aspect 1, so the side planes lean as much as the top and bottom
    // ones.
    m_camera->SetViewport(rect);
    for (const Case& c : cases)
    {
        EXPECT_EQ(m_camera->ClassifySphere(c.centre, c.radius), c.expected)
            << c.centre.x << "," << c.centre.y << "," << c.centre.z << " r " << c.radius;
    }
}

TEST_F(CameraTest, MovedCameraProjectsWorldPoints)
{
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(5.0f, 2.0f, -10.0f);
    m_camera->SetMatrix(m);
    Vector2 screen;
    // A point straight ahead of the eye lands in the middle of the viewport.
    m_camera->ProjectToScreen(&screen, Vector3(5.0f, 2.0f, 20.0f));
    EXPECT_NEAR(screen.x, 31.5f, 1e-3f);
    EXPECT_NEAR(screen.y, 23.5f, 1e-3f);
    EXPECT_EQ(*m_camera->GetPosition(), Vector3(5.0f, 2.0f, -10.0f));
    // Up in the world is up on the screen (smaller y).
    m_camera->ProjectToScreen(&screen, Vector3(5.0f, 4.0f, 20.0f));
    EXPECT_LT(screen.y, 23.5f);
}

TEST_F(CameraTest, PickingHitsTheGroundUnderTheScreenCentre)
{
    // Eye at height 10 looking straight down (+z of the camera along -y).
    Matrix34 m;
    m.X = Vector3(1.0f, 0.0f, 0.0f);
    m.Y = Vector3(0.0f, 0.0f, 1.0f);
    m.Z = Vector3(0.0f, -1.0f, 0.0f);
    m.T = Vector3(3.0f, 10.0f, 4.0f);
    m_camera->SetMatrix(m);
    // Picking takes 32, 24 as the middle, half a pixel from the 31.5, 23.5 that projection
    // returns; the tight tolerances below would show the difference.
    const Vector2 centre(32.0f, 24.0f);
    Vector3 out;
    bool hit = false;
    m_camera->PickPlane(&out, centre, Plane(Vector3(0.0f, 1.0f, 0.0f), 0.0f), &hit);
    EXPECT_TRUE(hit);
    EXPECT_NEAR(out.x, 3.0f, 1e-4f);
    EXPECT_NEAR(out.y, 0.0f, 1e-4f);
    EXPECT_NEAR(out.z, 4.0f, 1e-4f);

    float h[4];
    m_camera->PickHeight(h, centre, 2.0f);
    uint32_t flag;
    // The first float carries an integer flag in its bits, so the bits are copied out. Read as a
    // float, 1u would be a tiny value near 0.
    std::memcpy(&flag, &h[0], 4);
    EXPECT_EQ(flag, 1u);
    EXPECT_NEAR(h[2], 2.0f, 1e-4f);

    // A plane parallel to the ray is missed.
    m_camera->PickPlane(&out, centre, Plane(Vector3(1.0f, 0.0f, 0.0f), 0.0f), &hit);
    // hit is still true from the first pick, so false here proves that a miss writes the flag too.
    EXPECT_FALSE(hit);

    float ray[4];
    m_camera->PickRay(ray, centre, 0.0f);
    EXPECT_NEAR(ray[2], -1.0f, 1e-4f);
    EXPECT_NEAR(ray[0], 0.0f, 1e-4f);
}

TEST_F(CameraTest, CircleWithTooFewSegmentsDrawsFour)
{
    m_device->m_line_strips = 0;
    m_camera->DrawCircle2D(Vector2(30.0f, 20.0f), 5.0f, 2, COLOUR_WHITE,
                           m_engine->GetDefaultTextureMaterial());
    EXPECT_EQ(m_device->m_line_strips, 4);
}

TEST_F(CameraTest, Lines3DAreClippedToTheView)
{
    VX3D_TextureMaterial* material = m_engine->GetDefaultTextureMaterial();
    // Wholly behind the eye: dropped.
    m_device->m_line_strips = 0;
    m_camera->DrawLine3D(Vector3(0.0f, 0.0f, -5.0f), Vector3(1.0f, 0.0f, -6.0f), COLOUR_WHITE, material);
    EXPECT_EQ(m_device->m_line_strips, 0);
    // Crossing the near plane: drawn, with both ends inside the viewport.
    m_device->m_line_points.clear();
    // The near plane at z = 1 has to cut the end at -5 before the divide by w, as a point behind
    // the eye would have a negative w and a mirrored position.
    m_camera->DrawLine3D(Vector3(0.0f, 0.0f, -5.0f), Vector3(0.0f, 0.0f, 50.0f), COLOUR_WHITE, material);
    ASSERT_EQ(m_device->m_line_strips, 1);
    ASSERT_EQ(m_device->m_line_points.size(), 2u);
    for (const Vector4& p : m_device->m_line_points)
    {
        EXPECT_GE(p.x, -1e-3f);
        EXPECT_LE(p.x, 63.001f);
        EXPECT_GE(p.z, -1e-5f);
        EXPECT_GT(p.w, 0.0f);
    }
    // Without a material nothing is drawn (after the report).
    DrawReports::Clear();
    m_camera->DrawLine3D(Vector3(0.0f, 0.0f, 5.0f), Vector3(1.0f, 0.0f, 6.0f), COLOUR_WHITE, nullptr);
    // The count was not zeroed since the line before, so 1 means that this call added nothing.
    EXPECT_EQ(m_device->m_line_strips, 1);
    EXPECT_EQ(DrawReports::Count(DrawReports::Errors(), "ASSERTION"), 1);
}

TEST_F(CameraTest, Lines2DAreClippedToTheViewport)
{
    struct Case
    {
        Vector2 a, b;
        bool drawn;
    };
    const Case cases[] = {
        {Vector2(-10.0f, 10.0f), Vector2(100.0f, 10.0f), true},
        {Vector2(-10.0f, -10.0f), Vector2(-5.0f, 30.0f), false},
        {Vector2(10.0f, 10.0f), Vector2(20.0f, 20.0f), true},
        {Vector2(70.0f, 50.0f), Vector2(90.0f, 60.0f), false},
    };
    for (const Case& c : cases)
    {
        // The clipper moves the ends in place and the table is const, so it gets copies. The first
        // case goes from -10 and 100 to within 0 and 63.
        Vector2 a = c.a, b = c.b;
        EXPECT_EQ(m_camera->ClipLineToViewport(&a, &b), c.drawn);
        if (c.drawn)
        {
            EXPECT_GE(a.x, 0.0f);
            EXPECT_LE(b.x, 63.0f);
        }
    }
}

TEST_F(CameraTest, LODLevelsByProjectedSize)
{
    const float rect[4] = {0.0f, 0.0f, 800.0f, 600.0f};
    m_camera->SetViewport(rect);
    // Level 0 goes with the smallest size. Radius 1 at distance 5000 projects to about 0.14
    // pixels, at distance 2 to about 360.
    EXPECT_EQ(m_camera->GetLODLevel(Vector3(0.0f, 0.0f, 5000.0f), 1.0f), 0);
    EXPECT_EQ(m_camera->GetLODLevel(Vector3(0.0f, 0.0f, 2.0f), 1.0f), 4);
}

TEST_F(CameraTest, DebugShapesDrawTheirEdges)
{
    // A box and a sphere wholly in view, and a light's two range circles plus its axes.
    m_device->m_line_strips = 0;
    m_camera->DrawBox3D(-1, -1, 9, 1, 1, 11, IDENTITY_MATRIX, COLOUR_WHITE);
    EXPECT_EQ(m_device->m_line_strips, 12);
    m_device->m_line_strips = 0;
    const float sphere[4] = {0.0f, 0.0f, 50.0f, 1.0f};
    m_camera->DrawSphere(sphere, 20, COLOUR_RED);
    EXPECT_EQ(m_device->m_line_strips, 20);
    // Behind the eye nothing is drawn.
    m_device->m_line_strips = 0;
    const float behind[4] = {0.0f, 0.0f, -50.0f, 1.0f};
    m_camera->DrawSphere(behind, 20, COLOUR_RED);
    EXPECT_EQ(m_device->m_line_strips, 0);

    VX3D_Point_Light* light = new VX3D_Point_Light(nullptr, nullptr, "lamp");
    light->SetRange(0.5f);
    light->SetFalloff(0.5f);
    // The light is drawn where this shared static matrix puts it, so it is set before the call.
    VX3D_Node::m_current_world_matrix = drawing::Translation(0.0f, 0.0f, 300.0f);
    m_device->m_line_strips = 0;
    light->DrawLightNode();
    EXPECT_EQ(m_device->m_line_strips, 40 + 3);
}

TEST_F(CameraTest, ViewportSetsTheSpriteScreenScale)
{
    const float rect[4] = {10.0f, 20.0f, 800.0f, 600.0f};
    m_camera->SetViewport(rect);
    // The scale is static on the sprite class, so one camera's viewport sets it for all sprites.
    // The offsets 10 and 20 differ, yet both axes give 0.5.
    EXPECT_FLOAT_EQ(VX3D_Sprite::GetScreenScale().x, 0.5f);
    EXPECT_FLOAT_EQ(VX3D_Sprite::GetScreenScale().y, 0.5f);
}
