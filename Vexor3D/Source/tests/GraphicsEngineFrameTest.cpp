// The engine's frame clock and frame rate (also across the 32-bit wrap of the
// millisecond timer), frame lights, debug lines and particles drawing.
#include <gtest/gtest.h>

#include "Platform/Win32/Clock.h"
#include "VX3D_Database.h"
#include "VX3D_Instance.h"
#include "VX3D_Light.h"
#include "VX3D_Node.h"
#include "support/DevicesTestSupport.h"

using devtest::RecordingDevice;

namespace
{
class GraphicsEngineFrameTest : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        VexorClockReset();
        VexorClockSetFixed(1000.0);  // time moves only when the test moves it
        engine->OnActivate(true, false);
    }
    void TearDown() override
    {
        VexorClockSetFixed(0.0);
        VexorClockReset();
        EngineFixture::TearDown();
    }
};

TEST_F(GraphicsEngineFrameTest, FrameTimesAndDeltaAcrossAPause)
{
    EXPECT_EQ(engine->GetTime(), -1.0f);
    EXPECT_EQ(engine->BeginFrame(1.0f), 0);
    EXPECT_EQ(engine->GetTime(), 1.0f);
    EXPECT_EQ(engine->GetFrameDelta(), 0.0f);  // the previous time is still unset
    EXPECT_EQ(engine->BeginFrame(1.5f), 0);
    EXPECT_FLOAT_EQ(engine->GetFrameDelta(), 0.5f);

    engine->OnActivate(false, false);
    EXPECT_EQ(engine->BeginFrame(2.0f), 1);  // nothing to draw, but the time moves
    EXPECT_EQ(engine->GetTime(), 2.0f);
    EXPECT_EQ(engine->BeginFrame(3.0f), 1);
    engine->OnActivate(true, false);
    EXPECT_EQ(engine->BeginFrame(4.0f), 0);
    EXPECT_FLOAT_EQ(engine->GetFrameDelta(), 2.5f);  // spans the whole pause

    // A clock that steps back never gives a negative delta.
    EXPECT_EQ(engine->BeginFrame(3.5f), 0);
    EXPECT_EQ(engine->GetFrameDelta(), 0.0f);
}

TEST_F(GraphicsEngineFrameTest, FrameRateCountsWholeIntervals)
{
    engine->UpdateFrameRate();  // the clock starts at 0: the first interval opens at 0
    EXPECT_EQ(engine->GetFrameRate(), 0.0f);
    for (int i = 0; i < 9; ++i)
    {
        VexorClockAdvance(100.0);
        engine->UpdateFrameRate();
    }
    EXPECT_EQ(engine->GetFrameRate(), 0.0f);
    VexorClockAdvance(150.0);
    engine->UpdateFrameRate();  // 1.05 s with 10 frames counted; the closing one is not
    EXPECT_NEAR(engine->GetFrameRate(), 10.0f / 1.05f, 1e-4f);
}

TEST_F(GraphicsEngineFrameTest, FrameRateSurvivesTheMillisecondTimerWrap)
{
    // Just before timeGetTime wraps (49.7 days).
    VexorClockAdvance(4294967296.0 - 500.0);
    engine->UpdateFrameRate();
    for (int i = 0; i < 20; ++i)
    {
        VexorClockAdvance(100.0);  // crosses the wrap after five steps
        engine->UpdateFrameRate();
    }
    // Two full intervals of ten 100 ms frames: the last one closed at 1.0 s with 9 counted.
    EXPECT_NEAR(engine->GetFrameRate(), 9.0f, 1e-3f);
}

TEST_F(GraphicsEngineFrameTest, DebugLinesQueueAndBoxOutline)
{
    const Vector3 a(0.0f, 0.0f, 0.0f), b(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(engine->AddDebugLine(a, b, 1.0f, 0.0f, 0.0f), 1);
    EXPECT_EQ(engine->AddDebugBox(a, b, 0.0f, 1.0f, 0.0f), 5);
    engine->DrawDebugLines();  // without a camera the lines are dropped
    EXPECT_EQ(engine->GetDebugLineCount(), 0);
    engine->AddDebugLine(a, b, 1.0f, 0.0f, 0.0f);  // left queued: the engine frees it
}

TEST_F(GraphicsEngineFrameTest, SetCameraHandsTheCameraToEveryDeviceAndReturnsThePrevious)
{
    RecordingDevice* d0 = new RecordingDevice(0);
    RecordingDevice* d1 = new RecordingDevice(1);
    engine->AttachDevice(0, d0);
    engine->AttachDevice(1, d1);
    EXPECT_EQ(engine->SetCamera(nullptr), nullptr);
    EXPECT_TRUE(d0->Called("SetCamera"));
    EXPECT_TRUE(d1->Called("SetCamera"));
    engine->AttachDevice(0, nullptr);
    engine->AttachDevice(1, nullptr);
    delete d0;
    delete d1;
}

// A light whose visibility the test decides.
class TestLight : public VX3D_Light
{
public:
    TestLight(VX3D_Database* database, bool visible, VX3D_Node* parent = nullptr)
        : VX3D_Light(database, parent, "test light"), m_visible(visible)
    {
    }
    bool IsVisible(const Matrix34&) override { return m_visible; }
    void LightVertices(const Vector3*, const Vector3*, int, const uint8_t*) override {}
    void LightVerticesSpecular(const Vector3*, const Vector3*, int, const uint8_t*) override {}
    void LightVerticesTwoSided(const Vector3*, const Vector3*, int, const uint8_t*) override {}
    void LightVerticesTwoSidedSpecular(const Vector3*, const Vector3*, int, const uint8_t*) override {}
    bool AffectsPoint(const Vector3&) override { return true; }
    bool AffectsSphere(const float[4]) override { return true; }
    bool m_visible;
};

TEST_F(GraphicsEngineFrameTest, FrameLightsKeepCallerRecordsAndDeleteOwnedOnes)
{
    Initialise();
    TestLight* visible = new TestLight(engine->GetGlobalDatabase(), true);  // owned by "Global"
    TestLight* invisible = new TestLight(engine->GetGlobalDatabase(), false);
    const VX3D_Colour white = {1.0f, 1.0f, 1.0f};
    Matrix34 frame = IDENTITY_MATRIX;

    LightRecord* mine = VX3D_GraphicsEngine::MakeLightRecord(invisible, white, frame);
    engine->AddLightRecord(mine);
    EXPECT_EQ(engine->GetLightList().GetCount(), 0);  // invisible: stays with the caller

    mine->light = visible;
    engine->AddLightRecord(mine);
    engine->AddLight(visible, white, frame);      // owned by the engine
    engine->AddLight(invisible, white, frame);    // not added
    EXPECT_EQ(engine->GetLightList().GetCount(), 2);
    engine->RemoveLight(mine);
    EXPECT_EQ(engine->GetLightList().GetCount(), 1);
    engine->AddLightRecord(mine);
    engine->ClearLights();
    EXPECT_EQ(engine->GetLightList().GetCount(), 0);
    EXPECT_EQ(mine->light, visible);  // the caller's record is still alive
    delete mine;
}

TEST_F(GraphicsEngineFrameTest, CollectLightsWalksTheSceneButNotHiddenOrClosedBranches)
{
    Initialise();
    VX3D_Database* scene = new VX3D_Database("scene");
    VX3D_Node* root = new VX3D_Node(scene, nullptr, "root", false);
    scene->SetRoot(root);
    new TestLight(scene, true, root);                      // collected
    TestLight* hidden = new TestLight(scene, true, root);  // hidden: skipped, its child is not
    hidden->SetFlags(VX3D_NODE_HIDDEN);
    new TestLight(scene, true, hidden);                    // collected
    VX3D_Node* closed = new VX3D_Node(scene, root, "closed", false);
    closed->SetFlags(VX3D_NODE_NO_DESCENT);
    new TestLight(scene, true, closed);                    // below a closed node: skipped
    new TestLight(scene, false, root);                     // found but invisible: not added

    VX3D_Instance instance(0.0f);
    EXPECT_FALSE(engine->CollectLights(&instance));  // no database yet
    instance.SetRenderDatabase(scene);
    devtest::GetReports().Clear();
    EXPECT_TRUE(engine->CollectLights(&instance));
    EXPECT_EQ(engine->GetLightList().GetCount(), 2);
    for (VX3D_ListEntry* e = engine->GetLightList().GetHeadEntry(); e; e = e->m_pNext)
        EXPECT_EQ(VX3D_List<LightRecord>::GetItem(e)->owned, 1u);
    engine->ClearLights();
    instance.SetRenderDatabase(nullptr);
}
}  // namespace
