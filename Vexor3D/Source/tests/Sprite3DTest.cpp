// 3D sprite drawing: billboard size and instance scale, rejection and near
// clipping, texture coordinates of tiled beams and the depth-sorted path.
#include <gtest/gtest.h>

#include <cmath>

#include "VX3D_Camera.h"
#include "VX3D_Instance.h"
#include "VX3D_Sprite.h"
#include "VX3D_Sprite3D.h"
#include "VX3D_ZSort.h"
#include "support/ExtrasTestSupport.h"

using extras::ExtrasFixture;

namespace
{
// The fixture adds one sprite to the camera, engine and recording device of its base. Each fan
// that is drawn directly lands in m_fans as screen vertices, so the tests judge a draw by the
// number, position, texture coordinates and colour of those vertices.
class Sprite3DTest : public ExtrasFixture
{
protected:
    void SetUp() override
    {
        ExtrasFixture::SetUp();
        m_sprite = new VX3D_Sprite(Global(), "test sprite");
    }
    // The width on screen is the greatest x minus the least x in the fan. The fan must not be
    // empty, as its first vertex is read before the loop.
    float FanWidth(const std::vector<ScreenVertex>& fan) const
    {
        float lo = fan[0].x, hi = fan[0].x;
        for (const ScreenVertex& v : fan)
        {
            lo = std::fmin(lo, v.x);
            hi = std::fmax(hi, v.x);
        }
        return hi - lo;
    }
    VX3D_Sprite* m_sprite = nullptr; // owned by "Global"
};
} // namespace

TEST_F(Sprite3DTest, BillboardScalesWithTheInstanceXFactorOnlyWhenNotOne)
{
    VX3D_Sprite3D::DrawBillboard3D(m_sprite, m_camera, Vector3(0.0f, 0.0f, 20.0f), 1.0f);
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    ASSERT_EQ(m_device->m_fans[0].size(), 4u);
    // The width without a current instance is the measure for the scaled draws below.
    const float plain = FanWidth(m_device->m_fans[0]);
    EXPECT_GT(plain, 0.0f);

    VX3D_Instance instance(0.0f);
    m_engine->SetCurrentInstance(&instance);
    struct Case
    {
        float scale;
        float factor;
    };
    for (const Case& c : {Case{1.0f, 1.0f}, Case{2.0f, 2.0f}, Case{0.5f, 0.5f}})
    {
        SCOPED_TRACE(c.scale);
        // The y and z factors 3 and 7 must have no effect; they differ from the x factor so that
        // using the wrong one would show.
        instance.SetScale(c.scale, 3.0f, 7.0f);
        // Fans pile up in the device, so the list is emptied before each draw to be counted.
        m_device->m_fans.clear();
        VX3D_Sprite3D::DrawBillboard3D(m_sprite, m_camera, Vector3(0.0f, 0.0f, 20.0f), 1.0f);
        ASSERT_EQ(m_device->m_fans.size(), 1u);
        EXPECT_NEAR(FanWidth(m_device->m_fans[0]), plain * c.factor, 0.01f);
    }
}

TEST_F(Sprite3DTest, CornersCarryTheUvRectangleInOrder)
{
    m_sprite->m_uv_origin = Vector2(0.25f, 0.5f);
    m_sprite->m_uv_extent = Vector2(0.5f, 0.25f);
    VX3D_Sprite3D::DrawBillboard3D(m_sprite, m_camera, Vector3(0.0f, 0.0f, 20.0f), Vector2(2.0f, 1.0f));
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    const std::vector<ScreenVertex>& fan = m_device->m_fans[0];
    ASSERT_EQ(fan.size(), 4u);
    // u runs from 0.25 to 0.25 + 0.5 = 0.75 and v from 0.5 to 0.5 + 0.25 = 0.75. The corners go
    // round the rectangle: u changes first, then v, then u goes back.
    const float us[4] = {0.25f, 0.75f, 0.75f, 0.25f};
    const float vs[4] = {0.5f, 0.5f, 0.75f, 0.75f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(fan[i].u, us[i]) << i;
        EXPECT_FLOAT_EQ(fan[i].v, vs[i]) << i;
        EXPECT_GT(fan[i].rhw, 0.0f);
        // The mask leaves out the alpha byte, so only the white colour is compared.
        EXPECT_EQ(fan[i].diffuse & 0x00FFFFFFu, 0x00FFFFFFu);
    }
    // Corner 0 is at -x, corner 1 at +x; both at the same height.
    EXPECT_LT(fan[0].x, fan[1].x);
    EXPECT_FLOAT_EQ(fan[0].y, fan[1].y);
}

TEST_F(Sprite3DTest, RejectedQuadsDrawNothingAndTouchNoState)
{
    // One quad lies behind the camera, one far to the right, one far below and one too deep, so
    // each is rejected for a different reason.
    const Vector3 positions[] = {Vector3(0.0f, 0.0f, -20.0f), Vector3(1000.0f, 0.0f, 20.0f),
                                 Vector3(0.0f, -1000.0f, 20.0f), Vector3(0.0f, 0.0f, 5000.0f)};
    for (const Vector3& p : positions)
    {
        m_device->m_specular_calls.clear();
        VX3D_Sprite3D::DrawBillboard3D(m_sprite, m_camera, p, 1.0f);
        EXPECT_TRUE(m_device->m_fans.empty()) << p.x << " " << p.y << " " << p.z;
        // No specular call may be logged either, which shows that a quad is rejected before the
        // draw changes this device state.
        EXPECT_TRUE(m_device->m_specular_calls.empty());
    }
}

TEST_F(Sprite3DTest, QuadCrossingTheNearPlaneIsClipped)
{
    // A floor quad running from behind the camera to well in front of it.
    const Vector3 corners[4] = {Vector3(-1.0f, -1.0f, -5.0f), Vector3(1.0f, -1.0f, -5.0f),
                                Vector3(1.0f, -1.0f, 10.0f), Vector3(-1.0f, -1.0f, 10.0f)};
    VX3D_Sprite3D::DrawOriented3D(m_sprite, m_camera, corners);
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    const std::vector<ScreenVertex>& fan = m_device->m_fans[0];
    // Two corners lie at z = -5 and two at z = 10, so the near plane cuts two edges and leaves
    // four vertices. Clipping at the sides can add more, hence no exact count.
    EXPECT_GE(fan.size(), 4u);
    for (const ScreenVertex& v : fan)
    {
        // Depth must stay within 0 to 1 and x within 0 to 63, each with a little slack for
        // rounding.
        EXPECT_GE(v.z, -1e-4f);
        EXPECT_LE(v.z, 1.0f + 1e-4f);
        EXPECT_GE(v.x, -0.01f);
        EXPECT_LE(v.x, 63.01f);
    }
}

TEST_F(Sprite3DTest, TiledBeamRepeatsOncePerUExtent)
{
    m_sprite->m_flags |= VX3D_SPRITE_TILE_U;
    m_sprite->m_uv_extent = Vector2(2.0f, 1.0f);
    VX3D_Sprite3D::DrawBeam3D(m_sprite, Vector3(-5.0f, 0.0f, 30.0f), Vector3(5.0f, 0.0f, 30.0f), 1.0f, 1.0f);
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    const std::vector<ScreenVertex>& fan = m_device->m_fans[0];
    ASSERT_EQ(fan.size(), 4u);
    // The beam is 10 long and one repeat covers the u extent of 2, so u advances by 10 / 2 = 5
    // along it.
    EXPECT_FLOAT_EQ(fan[1].u - fan[0].u, 5.0f);

    // Without tiling the u extent is used as it is.
    m_sprite->m_flags &= ~VX3D_SPRITE_TILE_U;
    m_device->m_fans.clear();
    VX3D_Sprite3D::DrawBeam3D(m_sprite, Vector3(-5.0f, 0.0f, 30.0f), Vector3(5.0f, 0.0f, 30.0f), 1.0f, 1.0f);
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    EXPECT_FLOAT_EQ(m_device->m_fans[0][1].u - m_device->m_fans[0][0].u, 2.0f);
}

TEST_F(Sprite3DTest, BeamSeenEndOnDrawsNothing)
{
    // The beam runs straight along the view axis from depth 10 to 30, which leaves no sideways
    // direction to give it width. It is dropped without an error report.
    VX3D_Sprite3D::DrawBeam3D(m_sprite, Vector3(0.0f, 0.0f, 10.0f), Vector3(0.0f, 0.0f, 30.0f), 1.0f, 1.0f);
    EXPECT_TRUE(m_device->m_fans.empty());
    EXPECT_TRUE(Errors().empty());
}

TEST_F(Sprite3DTest, SortingDeviceQueuesAtTheGivenDepth)
{
    m_device->m_needs_zsort = true;
    VX3D_ZSort* zsort = m_device->GetZSort();
    ASSERT_NE(zsort, nullptr);
    // The counts below are relative, so entries already stored do not matter.
    const int before = zsort->GetStoredCount();
    VX3D_Sprite3D::DrawBillboard3D(m_sprite, m_camera, Vector3(0.0f, 0.0f, 20.0f), 1.0f);
    EXPECT_TRUE(m_device->m_fans.empty());
    EXPECT_EQ(zsort->GetStoredCount(), before + 1);
    VX3D_Sprite3D::DrawBeam3D(m_sprite, Vector3(-5.0f, 0.0f, 30.0f), Vector3(5.0f, 0.0f, 30.0f), 1.0f, 1.0f);
    EXPECT_EQ(zsort->GetStoredCount(), before + 2);
    // Also runs the queued sprites through the sorter's own drawing; no result of it is checked.
    zsort->Draw();
}

TEST_F(Sprite3DTest, AlphaComesFromTheDeviceOpacityAndColourScaleApplies)
{
    m_sprite->SetColour(VX3D_Colour{1.0f, 0.5f, 0.0f});
    m_engine->m_colour_scale = 0.5f;
    // The sprite's own material writes the device opacity during the draw;
    // the vertex alpha is the one left before it.
    m_device->SetCurrentOpacity(0.5f);
    VX3D_Sprite3D::DrawBillboard3D(m_sprite, m_camera, Vector3(0.0f, 0.0f, 20.0f), 1.0f);
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    const uint32_t c = m_device->m_fans[0][0].diffuse;
    // Alpha is 0.5 * 255 = 127.5, rounded to 128. Red is 1.0 * 0.5 and gives 128 as well, green is
    // 0.5 * 0.5 * 255 = 63.75 and gives 64, and blue stays 0. The colour scale does not touch
    // alpha.
    EXPECT_EQ(c >> 24, 128u);
    EXPECT_EQ((c >> 16) & 0xFF, 128u);
    EXPECT_EQ((c >> 8) & 0xFF, 64u);
    EXPECT_EQ(c & 0xFF, 0u);
}
