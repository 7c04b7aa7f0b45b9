// Effects drawn by the Direct3D 8 stand-in: a sprite billboard, a sprite
// node of a loaded scene and debris chunks land on the pixels they should.
#include <gtest/gtest.h>

#include <vector>

#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "VX3D_Camera.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_Database.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Mesh.h"
#include "VX3D_Sprite.h"
#include "VX3D_Sprite3D.h"
#include "VX3D_SpriteNode.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_StartupOptions.h"
#include "support/PixelFixture.h"

namespace
{
// Renders effects through whole frames and judges them by the presented pixels. Frame brackets a
// test's draw calls between BeginFrame and PresentFrame and hands back a 640 x 480 image, which
// the tests sample with At and split into channels with Red, Green and Blue. What is drawn comes
// from the lambda passed to Frame or, for debris, from chunks queued in the engine's chunk manager
// beforehand. The checks pair a bright pixel where the effect belongs with black ones where it
// does not, so both a missing and a misplaced effect fail.
class EffectsPixelTest : public vx3dtest::PixelFixture
{
protected:
    EffectsPixelTest() : PixelFixture(640, 480, "camera") {}

    // Runs draw inside one frame and returns the presented pixels.
    template <class Draw> std::vector<uint32_t> Frame(Draw draw)
    {
        BeginFrame();
        draw();
        std::vector<uint32_t> frame;
        int w = 0, h = 0;
        // An ASSERT cannot be used in a function that returns a value, so a failed present is only
        // recorded here. Callers therefore check the frame's size before they trust its pixels.
        EXPECT_TRUE(PresentFrame(&frame, &w, &h));
        return frame;
    }
    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y)
    {
        // Rows are 640 pixels wide and the top byte is masked off, so black compares equal to 0
        // whatever that byte holds. An empty frame gives 0xDEAD, which is not 0, so a check for
        // black fails instead of passing by accident.
        return frame.empty() ? 0xDEADu
                             : frame[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] & 0x00FFFFFFu;
    }
    static int Red(uint32_t c) { return int((c >> 16) & 0xFF); }
    static int Green(uint32_t c) { return int((c >> 8) & 0xFF); }
    static int Blue(uint32_t c) { return int(c & 0xFF); }

};
} // namespace

TEST_F(EffectsPixelTest, BillboardCoversTheCentreInTheSpriteColour)
{
    VX3D_Sprite* sprite = new VX3D_Sprite(nullptr, "red dot");
    sprite->SetColour(VX3D_Colour(1.0f, 0.0f, 0.0f));
    const std::vector<uint32_t> frame =
        Frame([&] { VX3D_Sprite3D::DrawBillboard3D(sprite, m_camera, Vector3(0.0f, 0.0f, 10.0f), 1.0f); });
    ASSERT_EQ(frame.size(), 640u * 480u);
    const uint32_t centre = At(frame, 320, 240);
    EXPECT_GT(Red(centre), 200) << std::hex << centre;
    EXPECT_LT(Green(centre), 30);
    // One point near a corner and one in the centre column, 220 rows above the middle: a billboard
    // that filled the screen would fail here.
    EXPECT_EQ(At(frame, 10, 10), 0u);
    EXPECT_EQ(At(frame, 320, 20), 0u);
}

TEST_F(EffectsPixelTest, SpriteNodeOfADatabaseDrawsAtItsNode)
{
    VX3D_Sprite* sprite = new VX3D_Sprite(nullptr, "green dot");
    VX3D_SpriteNodeData* definition = new VX3D_SpriteNodeData(nullptr, "lamp");
    definition->SetSprite(sprite);
    definition->SetSize(Vector2(0.5f, 0.5f), true);
    definition->SetColour(VX3D_Colour(0.0f, 1.0f, 0.0f));
    VX3D_Database* db = new VX3D_Database("lamps");
    VX3D_Node* root = new VX3D_Node(db, nullptr, "root", true);
    db->SetRoot(root);
    VX3D_SpriteNode* node = new VX3D_SpriteNode(db, root, "lamp_01");
    // Nothing hands the definition to the node, so Load has to find it itself. The assertion stops
    // the test if it found none or a different one.
    node->Load(nullptr);
    ASSERT_EQ(node->GetDefinition(), definition);
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(2.0f, 0.0f, 0.0f);
    node->SetLocalMatrix(m);
    VX3D_Instance instance(0.0f);
    instance.SetRenderDatabase(db);
    instance.SetTransform(IDENTITY_MATRIX);
    m_engine->SetCurrentInstance(&instance);
    m_engine->m_detail_level_override = 0;
    // The node's own matrix holds x = 2 and this one z = 10. The sprite lands right of the centre
    // only if Render combines the two.
    Matrix34 placement = IDENTITY_MATRIX;
    placement.T = Vector3(0.0f, 0.0f, 10.0f);
    const std::vector<uint32_t> frame = Frame([&] { db->Render(placement); });
    // The engine holds a pointer to a local object. It is cleared before the next assertion
    // because a failing ASSERT leaves the test at once.
    m_engine->SetCurrentInstance(nullptr);
    ASSERT_EQ(frame.size(), 640u * 480u);
    // Right of the centre (x = 2 at depth 10), not at the centre.
    uint32_t brightest = 0;
    // Scans the middle row for the greenest pixel, so the test need not know the exact column the
    // sprite projects to.
    for (int x = 321; x < 639; ++x)
        brightest = Green(At(frame, x, 240)) > Green(brightest) ? At(frame, x, 240) : brightest;
    EXPECT_GT(Green(brightest), 200) << std::hex << brightest;
    EXPECT_EQ(At(frame, 320, 240), 0u);
    delete db;
}

TEST_F(EffectsPixelTest, DebrisChunksDrawInTheTranslucentFlush)
{
    VX3D_Database* db = new VX3D_Database("wall");
    VX3D_Mesh* mesh = new VX3D_Mesh(db, nullptr, "panel");
    db->SetRoot(mesh);
    mesh->Allocate(1, 4, 4);
    // A 2 x 2 square about the origin in the plane z = 0, cut along the diagonal from corner 0 to
    // corner 2. Moved to z = 10 it lies across the centre of the view.
    const Vector3 p[4] = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0), Vector3(-1, 1, 0)};
    for (int i = 0; i < 4; ++i)
        mesh->GetPositions()[i] = p[i];
    mesh->GetGroup(0)->Allocate(2, nullptr);
    mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
    mesh->GetGroup(0)->SetFace(1, 0, 2, 3);
    ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    db->CalculateBounds();
    // No lights: the chunks take the engine's ambient light.
    m_engine->m_ambient_colour = VX3D_Colour(1.0f, 1.0f, 1.0f);
    VX3D_ChunkManager* chunks = m_engine->GetChunkManager();
    ASSERT_NE(chunks, nullptr);
    Matrix34 at = IDENTITY_MATRIX;
    at.T = Vector3(0.0f, 0.0f, 10.0f);
    chunks->AddNodeChunks(VX3D_Colour(1.0f, 1.0f, 1.0f), mesh, nullptr, -1, at, ZERO_VECTOR, 0);
    ASSERT_GE(chunks->GetChunkCount(), 1);
    // The lambda draws nothing: whatever appears comes from the chunks added above, drawn as part
    // of the frame itself.
    const std::vector<uint32_t> frame = Frame([] {});
    ASSERT_EQ(frame.size(), 640u * 480u);
    EXPECT_GT(Red(At(frame, 320, 240)), 200) << std::hex << At(frame, 320, 240);
    EXPECT_EQ(At(frame, 10, 10), 0u);
    // Once they have flown off and expired, nothing is left.
    chunks->Update(10.0f);
    EXPECT_EQ(chunks->GetChunkCount(), 0);
    const std::vector<uint32_t> empty = Frame([] {});
    EXPECT_EQ(At(empty, 320, 240), 0u);
    delete db;
}
