// The base device: opening in three steps, the display-mode base part, the
// default states, 2D rectangles against the viewport, the translucent flush,
// the texture-format choice by flags and the clip codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VX3D_Camera.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_ZSort.h"
#include "support/DevicesTestSupport.h"

using devtest::RecordingDevice;

namespace
{
// The expected codes follow from the range 0 to w on each axis: x below 0 gives 1 and above w
// gives 2, y gives 4 and 8, z gives 16 and 32. For (2, -1, -1, 1) that is 2 + 4 + 16. With w = -1,
// a coordinate of 0 is already above w, hence 2 + 8 + 32.
TEST(ClipCodeTest, OutcodesOfPoints)
{
    // Comparisons with a NaN are false, so a plain "x < 0" would count it as inside. Expecting
    // both x bits requires tests that ask whether the point is inside and set the bit when that
    // fails.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector4 p;
        uint32_t code;
    };
    const Case cases[] = {
        {{-1.0f, 5.0f, 0.5f, 1.0f}, 1u | 8u},
        {{0.5f, 0.5f, 0.5f, 1.0f}, 0u},
        {{0.0f, 0.0f, 0.0f, -1.0f}, 2u | 8u | 32u},
        {{0.0f, 0.0f, 0.0f, 0.0f}, 0u},  // exactly on every plane is inside
        {{1.0f, 1.0f, 1.0f, 1.0f}, 0u},
        {{2.0f, -1.0f, -1.0f, 1.0f}, 2u | 4u | 16u},
        {{0.5f, 0.5f, 2.0f, 1.0f}, 32u},
        {{nan, 0.5f, 0.5f, 1.0f}, 1u | 2u},  // a NaN coordinate is outside
    };
    std::vector<Vector4> points;
    for (const Case& c : cases)
    {
        EXPECT_EQ(VX3D_ClipCode(c.p), c.code) << c.p.x << "," << c.p.y << "," << c.p.z << "," << c.p.w;
        points.push_back(c.p);
    }
    // The filler matches no expected code, so an entry that the array version leaves unwritten
    // fails the comparison below.
    std::vector<uint32_t> codes(points.size(), 0xDEADu);
    VX3D_ComputeClipCodes(points.data(), uint32_t(points.size()), codes.data());
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_EQ(codes[i], cases[i].code);
}

class DeviceBaseTest : public devtest::EngineFixture
{
protected:
    // Devices take a mode by pointer, so both modes live in the fixture and outlast the devices
    // that tests create locally.
    VX3D_DisplayMode mode800{800, 600, 16, VX3D_PIXELFORMAT_R5G6B5, true};
    VX3D_DisplayMode mode1024{1024, 768, 32, VX3D_PIXELFORMAT_X8R8G8B8, true};
};

// Zero means success in each step. A failing Startup leaves one recorded call and a failing
// SetDisplayMode leaves two, so no later step runs on a device that is only half open.
TEST_F(DeviceBaseTest, OpenRunsThreeStepsAndStopsAtTheFirstFailure)
{
    struct Case
    {
        int startup, mode, result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, 0, 0, {"Startup", "SetDisplayMode", "InitialiseRenderState"}},
        {1, 0, 1, {"Startup"}},
        {0, 1, 1, {"Startup", "SetDisplayMode"}},
    };
    for (const Case& c : cases)
    {
        RecordingDevice device(0);
        device.startup_result = c.startup;
        device.mode_result = c.mode;
        EXPECT_EQ(device.Open(nullptr, 2, false, &mode800), c.result);
        EXPECT_EQ(device.calls, c.calls);
        // The request is kept even when opening fails.
        EXPECT_EQ(device.GetOpenRequest(), 2);
    }
}

TEST_F(DeviceBaseTest, ReopeningShutsDownFirst)
{
    RecordingDevice device(1);
    ASSERT_EQ(device.Open(nullptr, 2, true, &mode800), 0);
    // Forgets the first opening, so calls[0] below belongs to the second one and shows that the
    // old state is released before anything is started again.
    device.calls.clear();
    ASSERT_EQ(device.Open(nullptr, 3, true, &mode800), 0);
    ASSERT_FALSE(device.calls.empty());
    EXPECT_EQ(device.calls[0], "ReleaseTextures(1,1)");  // the base Shutdown
    EXPECT_EQ(device.GetOpenRequest(), 3);
}

TEST_F(DeviceBaseTest, DisplayModeSetsRenderSizeAndScaleAndNullReusesTheMode)
{
    RecordingDevice device(0);
    // No mode yet: nothing to apply.
    EXPECT_NE(device.VX3D_Device::SetDisplayMode(nullptr), 0);
    device.m_pDisplayMode = &mode1024;
    // The qualified call runs the base version directly and not the recording override. Null now
    // means the mode already stored in the device.
    EXPECT_EQ(device.VX3D_Device::SetDisplayMode(nullptr), 0);
    // The scale is relative to an 800 x 600 screen: 1024 / 800 and 768 / 600 both give 1.28.
    EXPECT_FLOAT_EQ(device.GetScreenScale().x, 1.28f);
    EXPECT_FLOAT_EQ(device.GetScreenScale().y, 1.28f);
    EXPECT_EQ(device.GetRenderWidth(), 1024.0f);
    EXPECT_EQ(device.GetRenderHeight(), 768.0f);
}

TEST_F(DeviceBaseTest, DefaultRenderStatesInOrderAndMembersCleared)
{
    RecordingDevice device(0);
    device.m_current_opacity = 0.5f;
    // Not a real texture, only a non-null value that makes the clearing visible.
    // SetDefaultRenderStates must not dereference it.
    device.m_pStage0Texture = reinterpret_cast<VX3D_Texture*>(0x10);
    device.SetDefaultRenderStates();
    // The whole vector is compared, so an extra, missing or reordered state call fails the test.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"SetFillMode(3)", "SetBlendMode(2,1,0,1)", "SetTextureFilter(2)",
                                                      "SetMipFilter(1)", "SetSpecular(0)", "SetColourModulate(1)",
                                                      "SetTextureWrap(0)"}));
    EXPECT_EQ(device.GetStage0Texture(), nullptr);
    EXPECT_EQ(device.GetCurrentMaterial(), nullptr);
    EXPECT_EQ(device.GetCurrentOpacity(), 0.0f);
}

TEST_F(DeviceBaseTest, TextureFormatByFlagsFirstMatchWins)
{
    RecordingDevice device(0);
    // Each format member gets a number of its own, so the result tells which member was picked.
    device.m_opaque_format = 2;
    device.m_alpha_format = 6;
    device.m_onebit_format = 7;
    device.m_fullalpha_format = 8;
    device.m_backbuffer_format = 5;
    struct Case
    {
        uint32_t flags;
        int format;
    };
    // Most pairs set a flag together with one of lower rank. 0x400 returns the caller's own
    // format, here 3, even with 0x10 set; 0x200 beats 0x001, which beats 0x002, which beats 0x100.
    // With none of these, as for 0x080, the opaque format is used.
    const Case cases[] = {{0x400 | 0x10, 3}, {0x10 | 0x200, 8}, {0x200 | 0x001, 8}, {0x001 | 0x002, 5},
                          {0x002 | 0x100, 6}, {0x100, 7},        {0x000, 2},         {0x080, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(device.PickTextureFormat(c.flags, 3), c.format) << std::hex << c.flags;
}

class DeviceRectTest : public DeviceBaseTest
{
protected:
    void SetUp() override
    {
        DeviceBaseTest::SetUp();
        Initialise();
        device = new RecordingDevice(0);
        engine->AttachDevice(0, device);
        engine->SetCurrentDevice(0);
    }
    void TearDown() override
    {
        // AttachDevice hands back the device that was in the slot. Taking it out before deleting
        // it means the engine holds no dead pointer when the base TearDown runs.
        delete engine->AttachDevice(0, nullptr);
        DeviceBaseTest::TearDown();
    }
    RecordingDevice* device = nullptr;
};

TEST_F(DeviceRectTest, RectanglesAreClippedToTheViewportAndOpacityRestored)
{
    VX3D_Camera* camera = new VX3D_Camera(engine->GetGlobalDatabase(), nullptr, "cam");  // the database owns it
    const float viewport[4] = {0.0f, 0.0f, 800.0f, 600.0f};
    camera->SetViewport(viewport);
    engine->SetCamera(camera);
    device->calls.clear();
    const VX3D_Colour red = {1.0f, 0.0f, 0.0f};

    // The left edge at 900 lies beyond the 800-wide viewport, so nothing remains and no device
    // call may be made at all.
    device->DrawRect2D(900.0f, 10.0f, 50.0f, 50.0f, 0.0f, &red, 1.0f);
    EXPECT_TRUE(device->calls.empty());

    // In x, -10 to 30 is cut to 0 to 30, and in y, 590 to 630 is cut to 590 to 600, which leaves a
    // size of 30 x 10.
    device->DrawRect2D(-10.0f, 590.0f, 40.0f, 40.0f, 0.0f, &red, 1.0f);
    EXPECT_EQ(device->calls, (std::vector<std::string>{"FillRect2D(0,590,30,10)"}));

    VX3D_TextureMaterial* translucent = engine->GetTranslucentMaterial();
    ASSERT_NE(translucent, nullptr);
    // The translucent material belongs to the engine and is shared, so the 0.25 used for this one
    // rectangle must not stay behind in it.
    const float before = translucent->m_opacity;
    device->DrawRect2D(10.0f, 10.0f, 20.0f, 20.0f, 0.0f, &red, 0.25f);
    EXPECT_EQ(translucent->m_opacity, before);
    engine->SetCamera(nullptr);
}

TEST_F(DeviceRectTest, OutlineDrawsFourEdgesOfTheClippedRectangle)
{
    VX3D_Camera* camera = new VX3D_Camera(engine->GetGlobalDatabase(), nullptr, "cam");  // the database owns it
    const float viewport[4] = {0.0f, 0.0f, 800.0f, 600.0f};
    camera->SetViewport(viewport);
    engine->SetCamera(camera);
    device->calls.clear();
    const VX3D_Colour white = {1.0f, 1.0f, 1.0f};
    // The last pair is a size, not a corner: 10 + 30 puts the right edge at 40 and 20 + 40 the
    // bottom at 60. The rectangle lies wholly inside the viewport, so clipping leaves it as it is.
    device->DrawRectOutline2D(10.0f, 20.0f, 30.0f, 40.0f, 0.0f, &white);
    std::vector<std::string> lines;
    // Keeps only the line calls, since the state changes made around them are not what is compared
    // here.
    for (const std::string& c : device->calls)
        if (c.rfind("DrawLineStrip", 0) == 0)
            lines.push_back(c);
    EXPECT_EQ(lines, (std::vector<std::string>{"DrawLineStrip(10,20-40,20)", "DrawLineStrip(40,20-40,60)",
                                               "DrawLineStrip(40,60-10,60)", "DrawLineStrip(10,60-10,20)"}));
    // The texture has to be unbound before the first edge, or the lines would be drawn with
    // whatever was bound last.
    EXPECT_EQ(device->calls.front(), "SetTexture(null,0)");
    engine->SetCamera(nullptr);
}

TEST_F(DeviceRectTest, TranslucentFlushDrawsSortedPolygonsBetweenDepthWriteSwitches)
{
    device->SetCurrentMaterial(engine->GetTranslucentMaterial());
    VX3D_ZSortPolygon* record = device->GetZSort()->AllocPolygon(1.0f, false);
    ASSERT_NE(record, nullptr);
    for (int i = 0; i < 3; ++i)
        record->GetVertices()[i] = {float(i), 0.0f, 0.5f, 1.0f, 0u, 0.0f, 0.0f};
    device->GetZSort()->AddPolygon(record);
    device->calls.clear();
    // Starting from 5 shows that the flush adds its one triangle to the count, giving 6, and
    // doesn't restart it.
    device->m_polygon_count = 5;
    device->FlushTranslucent(true);
    ASSERT_GE(device->calls.size(), 4u);
    // Depth writes are off while the sorted polygons are drawn, so they don't block one another,
    // and on again afterwards, because later opaque drawing relies on them.
    EXPECT_EQ(device->calls[0], "SetZWrite(0)");
    EXPECT_EQ(device->calls.back(), "SetZWrite(1)");
    EXPECT_TRUE(device->Called("DrawTriangleFan(3)"));
    EXPECT_EQ(device->GetPolygonCount(), 6);
}
}  // namespace
