// Lights: the arithmetic of point, directional and spot lights on the
// workspace's accumulators, their reach tests and the VXM light payload; the
// three vertex-lighting modes on top of them.
#include <cstdio>
#include <filesystem>

#include "VX3D_BinaryFileStream.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// Holds the workspace to a single vertex, so a test can read a light's whole effect from element 0
// of the sums. LightOne clears those sums, runs one of the four lighting calls and returns red;
// green and specular are read from the workspace before the next call clears them.
class LightTest : public DrawingFixture
{
protected:
    void SetUp() override
    {
        DrawingFixture::SetUp();
        m_workspace.Reserve(1, 1);
        // A vertex with a reference count of zero is skipped, so without this LightOne would
        // return 0 for any light.
        m_workspace.m_reference_counts[0] = 1;
        m_workspace.m_diffuse = COLOUR_WHITE;
        m_workspace.m_specular = COLOUR_WHITE;
        // At power 1 the specular factor equals the cosine itself, which keeps expected values
        // easy to work out by hand.
        m_workspace.m_specular_power = 1.0f;
    }

    // The diffuse sum one vertex receives from one call.
    float LightOne(VX3D_Light* light, const Vector3& p, const Vector3& n, int form)
    {
        // The lights add to these sums, so both are cleared first; otherwise a second call in the
        // same test would include the first one's light.
        m_workspace.m_diffuse_sums[0] = VX3D_Colour(0.0f, 0.0f, 0.0f);
        m_workspace.m_specular_sums[0] = VX3D_Colour(0.0f, 0.0f, 0.0f);
        const uint8_t use = 1;
        // Forms 1 and 3 take the specular path, forms 2 and 3 light both sides. On a point light
        // the choice also changes the diffuse result: form 0 divides by the distance, form 1 does
        // not.
        switch (form)
        {
        case 0:
            light->LightVertices(&p, &n, 1, &use);
            break;
        case 1:
            light->LightVerticesSpecular(&p, &n, 1, &use);
            break;
        case 2:
            light->LightVerticesTwoSided(&p, &n, 1, &use);
            break;
        default:
            light->LightVerticesTwoSidedSpecular(&p, &n, 1, &use);
            break;
        }
        return m_workspace.m_diffuse_sums[0].r;
    }
};

} // namespace

TEST_F(LightTest, PointLightTable)
{
    VX3D_Point_Light* light = new VX3D_Point_Light(nullptr, nullptr, "point");
    light->SetRange(4.0f);
    light->SetFalloff(0.0f);
    light->SetFrame(IDENTITY_MATRIX);     // at the origin
    // The sign convention is that a vertex is lit when its normal points the same way as the light
    // travels, so this normal gets light and its negative gets none unless the call is two-sided.
    const Vector3 away(1.0f, 0.0f, 0.0f); // normal pointing away from the light
    struct Case
    {
        float range, falloff;
        Vector3 position, normal;
        int form;
        float expected;
    };
    // In the falloff rows the light ends at 4 + 2 = 6, so at x = 5 the fade is (6 - 5) / 2 = 0.5.
    // Form 0 then divides by the distance 5 and expects 0.1; form 1 keeps 0.5.
    const Case cases[] = {
        {4.0f, 0.0f, Vector3(2.0f, 0.0f, 0.0f), away, 0, 0.5f},        // 1 / distance
        {4.0f, 0.0f, Vector3(2.0f, 0.0f, 0.0f), away, 1, 1.0f},        // plain cosine
        {4.0f, 0.0f, Vector3(4.0f, 0.0f, 0.0f), away, 0, 0.0f},        // at the range: outside
        {4.0f, 0.0f, Vector3(3.9f, 0.0f, 0.0f), away, 0, 1.0f / 3.9f}, // no fading band
        {4.0f, 2.0f, Vector3(5.0f, 0.0f, 0.0f), away, 0, 0.5f / 5.0f}, // halfway through the band
        {4.0f, 2.0f, Vector3(5.0f, 0.0f, 0.0f), away, 1, 0.5f},
        {4.0f, 0.0f, Vector3(2.0f, 0.0f, 0.0f), -away, 0, 0.0f}, // facing the light: nothing
        {4.0f, 0.0f, Vector3(2.0f, 0.0f, 0.0f), -away, 3, 1.0f}, // two-sided
        {4.0f, 0.0f, Vector3(0.0f, 0.0f, 0.0f), away, 0, 0.0f},  // at the light: nothing, no NaN
        {4.0f, 0.0f, Vector3(0.0f, 0.0f, 0.0f), away, 3, 0.0f},
    };
    for (const Case& c : cases)
    {
        light->SetRange(c.range);
        light->SetFalloff(c.falloff);
        const float got = LightOne(light, c.position, c.normal, c.form);
        EXPECT_NEAR(got, c.expected, 1e-5f)
            << "x " << c.position.x << " form " << c.form << " falloff " << c.falloff;
        // A vertex at the light's own position has no direction and no finite 1 / distance, so the
        // light has to treat distance zero apart.
        EXPECT_FALSE(std::isnan(got));
    }
}

TEST_F(LightTest, VertexThatIsNotReferencedOrNotUsedGetsNothing)
{
    VX3D_Directional_Light* light = new VX3D_Directional_Light(nullptr, nullptr, "sun");
    light->SetFrame(IDENTITY_MATRIX); // D = +z
    // The normal lies along the light's direction, cosine 1, so this vertex would be fully lit if
    // it took part. A zero can then only mean that it was skipped.
    const Vector3 p(0.0f, 0.0f, 0.0f), n(0.0f, 0.0f, 1.0f);
    m_workspace.m_diffuse_sums[0] = VX3D_Colour(0.0f, 0.0f, 0.0f);
    const uint8_t unused = 0;
    // Called directly because LightOne passes a use flag of 1. The reference count is still 1
    // here, so the flag alone has to stop the light.
    light->LightVertices(&p, &n, 1, &unused);
    EXPECT_EQ(m_workspace.m_diffuse_sums[0].r, 0.0f);
    m_workspace.m_reference_counts[0] = 0;
    EXPECT_EQ(LightOne(light, p, n, 0), 0.0f);
}

TEST_F(LightTest, DirectionalLightOneAndTwoSided)
{
    VX3D_Directional_Light* light = new VX3D_Directional_Light(nullptr, nullptr, "sun");
    light->SetFrame(IDENTITY_MATRIX);
    light->SetColour(VX3D_Colour(0.5f, 0.5f, 0.5f));
    // Different channels show that the material colour is multiplied in per channel: red is 0.8 *
    // 0.5 * 1 = 0.4 and green 0.8 * 0.5 * 0.5 = 0.2.
    m_workspace.m_diffuse = VX3D_Colour(1.0f, 0.5f, 0.25f);
    const Vector3 p(0.0f, 0.0f, 0.0f);
    const Vector3 with(0.0f, 0.6f, 0.8f), against(0.0f, -0.6f, -0.8f);
    EXPECT_NEAR(LightOne(light, p, with, 0), 0.8f * 0.5f, 1e-6f);
    EXPECT_NEAR(m_workspace.m_diffuse_sums[0].g, 0.8f * 0.5f * 0.5f, 1e-6f);
    EXPECT_EQ(LightOne(light, p, against, 0), 0.0f);
    EXPECT_NEAR(LightOne(light, p, against, 2), 0.8f * 0.5f, 1e-6f);
    EXPECT_TRUE(light->IsVisible(IDENTITY_MATRIX));
    // Centre and radius: a sphere of radius 1 placed 1000 units away, which a directional light
    // still reaches because it has no range.
    const float sphere[4] = {1000.0f, 0.0f, 0.0f, 1.0f};
    EXPECT_TRUE(light->AffectsSphere(sphere));
}

TEST_F(LightTest, DirectionalSpecularPowerShapesTheHighlight)
{
    VX3D_Directional_Light* light = new VX3D_Directional_Light(nullptr, nullptr, "sun");
    // Light along +z, viewer looking along +z: the half vector is +z.
    light->SetFrame(IDENTITY_MATRIX);
    SetWorld(IDENTITY_MATRIX);
    const Vector3 p(0.0f, 0.0f, 0.0f);
    const Vector3 n = Normalise(Vector3(0.0f, 0.6f, 0.8f)); // y = n.H = 0.8
    m_workspace.m_specular_power = 1.0f;
    LightOne(light, p, n, 1);
    EXPECT_NEAR(m_workspace.m_specular_sums[0].r, 0.8f, 1e-5f); // k = 1: the factor is y
    // A high power narrows the highlight without dimming its centre: at y = 0.8 the factor drops
    // from 0.8 to under 0.01, while at y = 1 it remains 1.
    m_workspace.m_specular_power = 1000.0f;
    LightOne(light, p, n, 1);
    EXPECT_LT(m_workspace.m_specular_sums[0].r, 0.01f);
    LightOne(light, p, Vector3(0.0f, 0.0f, 1.0f), 1);
    EXPECT_NEAR(m_workspace.m_specular_sums[0].r, 1.0f, 1e-5f); // stays 1 at y = 1
    // The light straight against the view: no half vector, no NaN.
    Matrix34 back = IDENTITY_MATRIX;
    back.Z = Vector3(0.0f, 0.0f, -1.0f);
    light->SetFrame(back);
    // The normal follows the reversed light, so the diffuse cosine is 1 and the vertex is not
    // facing the wrong way. The zero highlight comes from the missing half vector: +z and -z add
    // up to a zero vector that cannot be normalised.
    LightOne(light, p, Vector3(0.0f, 0.0f, -1.0f), 1);
    EXPECT_FALSE(std::isnan(m_workspace.m_specular_sums[0].r));
    EXPECT_EQ(m_workspace.m_specular_sums[0].r, 0.0f);
}

TEST_F(LightTest, ReachTests)
{
    VX3D_Point_Light* light = new VX3D_Point_Light(nullptr, nullptr, "point");
    light->SetRange(4.0f);
    light->SetFalloff(2.0f);
    light->SetFrame(drawing::Translation(10.0f, 0.0f, 0.0f));
    // The light is 10 away and reaches 4 + 2 = 6. A radius of 4.5 makes 10.5, which covers the
    // distance; 3.5 makes 9.5 and falls short.
    const float near[4] = {0.0f, 0.0f, 0.0f, 4.5f};
    const float far[4] = {0.0f, 0.0f, 0.0f, 3.5f};
    EXPECT_TRUE(light->AffectsSphere(near));
    EXPECT_FALSE(light->AffectsSphere(far));
    // The point test is more generous than the sphere test: 9.5 passes here although range plus
    // falloff is only 6.
    EXPECT_TRUE(light->AffectsPoint(Vector3(0.5f, 0.0f, 0.0f)));   // 9.5 < 11
    EXPECT_FALSE(light->AffectsPoint(Vector3(-1.5f, 0.0f, 0.0f))); // 11.5
    // On a scaled object the reach is measured in the world: the distance and
    // the sphere's radius through the object's world matrix.
    struct Scaled
    {
        float scale;
        float lightX; // in object units, from the sphere's centre
        bool reached;
    };
    const Scaled scaled[] = {
        {0.5f, 10.0f, true},  // 5 world units: within 4 + 2 + 0.5
        {0.5f, 14.0f, false}, // 7
        {0.25f, 20.0f, true}, // 5: within 4 + 2 + 0.25
        {2.0f, 4.0f, false},  // 8: at 4 + 2 + 2, not within
        {2.0f, 3.5f, true},   // 7
    };
    for (const Scaled& c : scaled)
    {
        Matrix34 world = IDENTITY_MATRIX;
        world.X = Vector3(c.scale, 0, 0);
        world.Y = Vector3(0, c.scale, 0);
        world.Z = Vector3(0, 0, c.scale);
        // The light's frame is in object units and the world matrix scales it: 10 units at scale
        // 0.5 are 5 in the world, and the unit sphere's radius becomes 0.5.
        light->SetFrame(drawing::Translation(c.lightX, 0.0f, 0.0f));
        light->SetObjectToWorld(world);
        const float unit[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        EXPECT_EQ(light->AffectsSphere(unit), c.reached) << c.scale << " " << c.lightX;
    }
    light->SetFrame(drawing::Translation(10.0f, 0.0f, 0.0f));
    // Visible only while its reach meets the view.
    EXPECT_TRUE(light->IsVisible(drawing::Translation(0.0f, 0.0f, 20.0f)));
    EXPECT_FALSE(light->IsVisible(drawing::Translation(0.0f, 0.0f, -20.0f)));

    VX3D_Spot_Light* spot = new VX3D_Spot_Light(nullptr, nullptr, "spot");
    EXPECT_FALSE(spot->IsVisible(IDENTITY_MATRIX));
    EXPECT_EQ(LightOne(spot, Vector3(0.0f, 0.0f, 1.0f), Vector3(0.0f, 0.0f, 1.0f), 0), 0.0f);
}

TEST_F(LightTest, PayloadRoundTripKeepsKindAndValues)
{
    const std::string path = drawing::TempPath("light_payload.bin");
    VX3D_Spot_Light* spot = new VX3D_Spot_Light(nullptr, nullptr, "spot");
    spot->SetColour(VX3D_Colour(0.25f, 0.5f, 0.75f));
    spot->SetRange(12.0f);
    spot->SetFalloff(3.0f);
    {
        VX3D_BinaryFileStream out;
        ASSERT_EQ(out.OpenWrite(path.c_str()), 0);
        spot->Save(&out);
        out.Close();
    }
    VX3D_BinaryFileStream in;
    ASSERT_EQ(in.OpenRead(path.c_str(), true), 0);
    // The kind byte comes first and is taken by the caller; Load expects the stream to stand just
    // after it. A spot light writes 3, and a point light can read the values that follow.
    EXPECT_EQ(in.ReadU8(), 3);
    VX3D_Point_Light* copy = new VX3D_Point_Light(nullptr, nullptr, "copy");
    EXPECT_EQ(copy->Load(&in), 0);
    EXPECT_FALSE(in.HasFailed());
    EXPECT_EQ(copy->GetColour(), VX3D_Colour(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(copy->GetRange(), 12.0f);
    EXPECT_EQ(copy->GetFalloff(), 3.0f);
    in.Close();
    std::remove(path.c_str());
}
