// The translucent depth sorter: back-to-front order, bucket rounding, equal
// depths, sorting off, dropped polygons, overflow, pool growth and hostile depths.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VX3D_Database.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_ZSort.h"
#include "support/DevicesTestSupport.h"

using devtest::RecordingDevice;

namespace
{
// The fixture puts a recording device in slot 0 with a current material, so that what the sorter
// draws ends up in lists the tests can read. A test calls Add for each polygon, which allocates a
// record, fills its vertices and hands it over, then calls Draw and compares the recorded fans
// with the order it expects. The first vertex's x is the only link between a recorded fan and the
// Add that made it. Material and stage-0 texture come from the device's state at the time of Add,
// so tests change that state between calls.
class ZSortTest : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        // The base makes the engine that the lines below attach to, so it has to run first.
        EngineFixture::SetUp();
        device = new RecordingDevice(0);
        engine->AttachDevice(0, device);
        engine->SetCurrentDevice(0);
        database = new VX3D_Database("zsort");
        material = new VX3D_TextureMaterial(database, "glass", 3, 0.5f, 2, 3, 5, 6, 0, 0);
        device->SetCurrentMaterial(material);
    }
    void TearDown() override
    {
        // The slot is emptied before the device is deleted, so the engine holds no pointer to
        // freed memory when the base deletes it.
        engine->AttachDevice(0, nullptr);
        delete device;
        EngineFixture::TearDown();  // deletes the database with the engine
    }

    // A fan whose first vertex's x carries a tag, so the drawing order can be read back.
    void Add(float depth, float tag, uint32_t count = 3, bool specular = false)
    {
        VX3D_ZSortPolygon* record = sorter.AllocPolygon(depth, count, specular);
        // A fatal assertion leaves only Add, not the calling test; here it keeps the loop from
        // writing through a null record.
        ASSERT_NE(record, nullptr);
        // Each vertex's y is its own index, which RecordsSurvivePoolGrowth uses to detect damaged
        // vertex data.
        for (uint32_t i = 0; i < count; ++i)
        {
            // The two vertex kinds differ in layout, so the accessor must match the flag given to
            // AllocPolygon.
            if (specular)
                record->GetSpecularVertices()[i] = {tag, float(i), 0.5f, 1.0f, 0xFF000000u, 0u, 0.0f, 0.0f};
            else
                record->GetVertices()[i] = {tag, float(i), 0.5f, 1.0f, 0xFF000000u, 0.0f, 0.0f};
        }
        // The vertices must be complete by now: with sorting off the polygon is drawn inside this
        // step.
        sorter.AddPolygon(record);
    }
    // Reads plain fans only; specular ones are recorded in a separate list and do not show up
    // here.
    std::vector<float> DrawnTags() const
    {
        std::vector<float> tags;
        for (const auto& fan : device->fans)
            tags.push_back(fan[0].x);
        return tags;
    }

    VX3D_ZSort sorter;
    RecordingDevice* device = nullptr;
    VX3D_Database* database = nullptr;
    VX3D_TextureMaterial* material = nullptr;
};

TEST_F(ZSortTest, DrawsFarthestFirstWithUpwardBucketRounding)
{
    struct Case
    {
        std::vector<float> depths;
        std::vector<float> order;  // depths in drawing order
    };
    const Case cases[] = {
        {{1.0f, 2.0f, 5.0f}, {5.0f, 2.0f, 1.0f}},
        {{5.0f, 1.0f, 2.0f}, {5.0f, 2.0f, 1.0f}},
        // 1.25 rounds up into bucket 2 of 4; 4 is clamped into bucket 3.
        {{0.0f, 1.25f, 4.0f}, {4.0f, 1.25f, 0.0f}},
        {{7.0f}, {7.0f}},
        {{-3.0f, -1.0f, -2.0f}, {-1.0f, -2.0f, -3.0f}},
    };
    for (const Case& c : cases)
    {
        // Only the device's record is cleared. The same sorter serves all the cases, so Draw
        // itself must leave it empty for the next one.
        device->fans.clear();
        // The depth doubles as the tag, so the tags read back compare directly with the expected
        // depths.
        for (float d : c.depths)
            Add(d, d);
        sorter.Draw();
        EXPECT_EQ(DrawnTags(), c.order);
        EXPECT_EQ(sorter.GetDrawnCount(), int(c.depths.size()));
        EXPECT_EQ(sorter.GetStoredCount(), 0);
    }
}

TEST_F(ZSortTest, EqualDepthsDrawInReverseOfAdding)
{
    Add(3.0f, 1.0f);
    Add(3.0f, 2.0f);
    Add(3.0f, 3.0f);
    sorter.Draw();
    EXPECT_EQ(DrawnTags(), (std::vector<float>{3.0f, 2.0f, 1.0f}));
}

TEST_F(ZSortTest, EachPolygonKeepsItsMaterialTextureAndSpecularKind)
{
    VX3D_Texture* texture = reinterpret_cast<VX3D_Texture*>(0x1000);
    // Set directly, not through SetTexture, so nothing is logged here and the "SetTexture(tex,0)"
    // looked for below must come from later drawing.
    device->m_pStage0Texture = texture;
    Add(1.0f, 10.0f, 4, true);
    // Clearing the texture before Draw shows that the first polygon kept the one current when it
    // was added.
    device->m_pStage0Texture = nullptr;
    Add(2.0f, 20.0f, 3, false);
    sorter.Draw();
    ASSERT_EQ(device->fans.size(), 1u);
    ASSERT_EQ(device->specular_fans.size(), 1u);
    EXPECT_EQ(device->specular_fans[0].size(), 4u);
    EXPECT_EQ(device->specular_fans[0][0].x, 10.0f);
    // The far plain triangle is drawn first with no texture; the sorter starts from none.
    EXPECT_EQ(device->fan_textures[0], nullptr);
    EXPECT_TRUE(device->Called("SetTexture(tex,0)"));
    EXPECT_EQ(device->GetCurrentMaterial(), material);  // the material made itself current per polygon
}

TEST_F(ZSortTest, SortingOffDrawsAtOnceAndDrawAddsNothing)
{
    // SetEnabled returns the previous state: true here because sorting starts on, false at the end
    // of the test.
    EXPECT_TRUE(sorter.SetEnabled(false));
    Add(1.0f, 1.0f);
    EXPECT_EQ(device->fans.size(), 1u);
    sorter.Draw();
    EXPECT_EQ(device->fans.size(), 1u);
    EXPECT_EQ(sorter.GetDrawnCount(), 0);
    EXPECT_FALSE(sorter.SetEnabled(true));
}

TEST_F(ZSortTest, PolygonWithoutMaterialIsDroppedWithAReport)
{
    device->SetCurrentMaterial(nullptr);
    // Add asserts a non-null record, so allocation succeeds even without a material and the
    // polygon is dropped after that.
    Add(1.0f, 1.0f);
    device->SetCurrentMaterial(material);
    Add(2.0f, 2.0f);
    sorter.Draw();
    EXPECT_EQ(DrawnTags(), (std::vector<float>{2.0f}));
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, "ASSERTION FAILED"));
}

TEST_F(ZSortTest, SixteenVerticesAreLegalAndOtherCountsRefused)
{
    Add(1.0f, 1.0f, 16, true);
    Add(2.0f, 2.0f, 16, false);
    sorter.Draw();
    ASSERT_EQ(device->fans.size(), 1u);
    EXPECT_EQ(device->fans[0].size(), 16u);
    EXPECT_EQ(device->specular_fans[0].size(), 16u);
    // Checked before the refused counts are tried, so a report from those cannot affect it.
    EXPECT_TRUE(devtest::GetReports().errors.empty());

    for (uint32_t bad : {0u, 2u, 17u, 1000u})
        EXPECT_EQ(sorter.AllocPolygon(1.0f, bad, false), nullptr) << bad;
}

TEST_F(ZSortTest, NonFiniteDepthsAreOrderedAtTheEndsWithoutHarm)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Add(2.0f, 2.0f);
    Add(inf, 100.0f);
    Add(nan, 200.0f);
    Add(1.0f, 1.0f);
    Add(-inf, 300.0f);
    sorter.Draw();
    // NaN and -inf must be drawn, as the count of five shows, but their places are not asserted.
    const std::vector<float> tags = DrawnTags();
    ASSERT_EQ(tags.size(), 5u);
    EXPECT_EQ(tags.front(), 100.0f);  // +inf is the farthest
    // The finite ones keep their order between the ends.
    const auto two = std::find(tags.begin(), tags.end(), 2.0f);
    const auto one = std::find(tags.begin(), tags.end(), 1.0f);
    EXPECT_LT(two, one);
}

TEST_F(ZSortTest, OverflowDropsTheSurplusWithOneWarningPerRun)
{
    // Depth rises with each Add, so the last three are the farthest, yet they are the ones
    // dropped: a full sorter keeps what came first, whatever its depth.
    for (int i = 0; i < VX3D_ZSORT_MAX_POLYGONS + 3; ++i)
        Add(float(i), float(i));
    EXPECT_EQ(sorter.GetStoredCount(), VX3D_ZSORT_MAX_POLYGONS);
    int warnings = 0;
    for (const std::string& w : devtest::GetReports().warnings)
        warnings += w == "Too many translucent polygons to sort.\n";
    EXPECT_EQ(warnings, 1);
    sorter.Draw();
    EXPECT_EQ(sorter.GetDrawnCount(), VX3D_ZSORT_MAX_POLYGONS);
    // Back to front: the first drawn is the farthest kept one.
    EXPECT_EQ(device->fans.front()[0].x, float(VX3D_ZSORT_MAX_POLYGONS - 1));
    EXPECT_EQ(device->fans.back()[0].x, 0.0f);
}

TEST_F(ZSortTest, RecordsSurvivePoolGrowth)
{
    // 16-vertex specular records are the largest; 600 of them outgrow the first pool several times.
    const int count = 600;
    for (int i = 0; i < count; ++i)
        Add(float(i % 37) + float(i) * 0.001f, float(i), 16, true);
    EXPECT_GT(sorter.GetBuffer()->m_pool_capacity, VX3D_ZSORT_INITIAL_POOL);
    sorter.Draw();
    ASSERT_EQ(device->specular_fans.size(), size_t(count));
    float previousDepth = std::numeric_limits<float>::infinity();
    for (const auto& fan : device->specular_fans)
    {
        // The tag gives back the index, and the same expression then yields the same depth as when
        // the polygon was added.
        const int i = int(fan[0].x);
        const float depth = float(i % 37) + float(i) * 0.001f;
        EXPECT_LE(depth, previousDepth);
        previousDepth = depth;
        for (size_t v = 0; v < fan.size(); ++v)
            ASSERT_EQ(fan[v].y, float(v));
    }
}
}  // namespace
