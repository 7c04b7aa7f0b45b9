// The viewer's instances: moves and the scale keys, the tint table, the
// frame-count animation's end.
#include <gtest/gtest.h>

#include "Math/Colour.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TestApp_Instance.h"
#include "VX3D_TestApplication.h"

namespace
{
void Quiet(const char*) {}

// The options are a member because the engine keeps being used with their address until TearDown
// deletes it. Instances are locals of the test bodies, so they are destroyed before that.
class TestAppInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine = new VX3D_GraphicsEngine("instance test", &m_options);
        g_GraphicsEngine = m_engine;
        m_engine->SetErrorHandler(Quiet);
        m_engine->SetWarningHandler(Quiet);
        m_engine->SetMessageHandler(Quiet);
        // The handlers go in first so that start-up text is swallowed as well. A failure here
        // skips the test body, but TearDown still runs and deletes the engine.
        ASSERT_EQ(m_engine->Initialise(nullptr, nullptr), 0);
    }
    void TearDown() override
    {
        delete m_engine;
        g_GraphicsEngine = nullptr;
    }
    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
};
} // namespace

TEST_F(TestAppInstanceTest, MovesAddTheMovementVectorAndTheKeysPerFrame)
{
    VX3D_TestApp_Instance instance(0.0f);
    // The two vectors are summed per axis: 1.0 - 0.6 = 0.4, -0.8 + 0.6 = -0.2 and 0 + 1.2 = 1.2.
    instance.ApplyMoveKeys(1.0f, Vector3(1.0f, -0.8f, 0.0f), Vector3(-0.6f, 0.6f, 1.2f), false, false);
    const Vector3& t = instance.GetTransform().T;
    EXPECT_FLOAT_EQ(t.x, 0.4f);
    EXPECT_FLOAT_EQ(t.y, -0.2f);
    EXPECT_FLOAT_EQ(t.z, 1.2f);
    EXPECT_FALSE(instance.IsScaling());
}

TEST_F(TestAppInstanceTest, ScaleKeysStepByAHundredthAndNeverGoBelowIt)
{
    VX3D_TestApp_Instance instance(0.0f);
    instance.ApplyMoveKeys(1.0f, Vector3(0, 0, 0), Vector3(0, 0, 0), true, false);
    EXPECT_TRUE(instance.IsScaling());
    EXPECT_FLOAT_EQ(instance.GetScale().x, 1.01f);
    // 500 steps of 0.01 add up to 5.0, far more than the 1.01 reached above, so without the lower
    // limit the scale would turn negative.
    for (int i = 0; i < 500; ++i)
        instance.ApplyMoveKeys(1.0f, Vector3(0, 0, 0), Vector3(0, 0, 0), false, true);
    EXPECT_FLOAT_EQ(instance.GetScale().x, VX3D_VIEWER_MIN_SCALE);
    EXPECT_FLOAT_EQ(instance.GetScale().y, VX3D_VIEWER_MIN_SCALE);
    EXPECT_FLOAT_EQ(instance.GetScale().z, VX3D_VIEWER_MIN_SCALE);
    // Both keys held cancel out.
    instance.ApplyMoveKeys(1.0f, Vector3(0, 0, 0), Vector3(0, 0, 0), true, true);
    EXPECT_FLOAT_EQ(instance.GetScale().x, VX3D_VIEWER_MIN_SCALE);
}

TEST_F(TestAppInstanceTest, TintTableStartsWithGreenAndEndsWithBlack)
{
    EXPECT_EQ(g_tint_table[0], COLOUR_GREEN);
    EXPECT_EQ(g_tint_table[1], COLOUR_RED);
    EXPECT_EQ(g_tint_table[7], COLOUR_WHITE);
    EXPECT_EQ(g_tint_table[11], VX3D_Colour(0.0f, 0.0f, 0.0f));
}

TEST_F(TestAppInstanceTest, FrameAnimationOfAModelWithoutLevelsEndsAtOnce)
{
    VX3D_TestApp_Instance instance(0.0f);
    instance.StartFrameAnimation();
    // Starting sets frame 0 and render mode 0. With no levels to show, a single update ends the
    // animation: the frame becomes -1 and the mode 3.
    EXPECT_EQ(instance.GetFrame(), 0);
    EXPECT_EQ(instance.GetRenderMode(), 0);
    instance.UpdateAndRender();
    EXPECT_EQ(instance.GetFrame(), -1);
    EXPECT_EQ(instance.GetRenderMode(), 3);
}
