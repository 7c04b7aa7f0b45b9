// Sprite-node definitions and sprite nodes: corners and bounds, resolving the
// definition by name from "Global", the draw and colour animations, drawing
// and the VXM round trip; sprite instances forward to their sprite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/DynArray.h"
#include "VX3D_AnimationChannel.h"
#include "VX3D_Database.h"
#include "VX3D_Instance.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteInstance.h"
#include "VX3D_SpriteNode.h"
#include "VX3D_SpriteNodeData.h"
#include "support/ExtrasTestSupport.h"
#include "support/SceneATestSupport.h"

using extras::ExtrasFixture;
using extras::Translated;

namespace
{
// The fixture builds the chain a sprite node needs: a sprite and a definition named "flare" that
// points to it, both in the global database, and an empty scene database for the nodes. A node has
// no definition until Load looks one up by the node's name, so tests that draw or measure call
// Load first. The definition and the sprite are shared objects, and a change made to them shows in
// the next draw.
class SpriteNodeTest : public ExtrasFixture
{
protected:
    void SetUp() override
    {
        ExtrasFixture::SetUp();
        m_sprite = new VX3D_Sprite(Global(), "flare sprite");
        m_flare = new VX3D_SpriteNodeData(Global(), "flare");
        m_flare->SetSprite(m_sprite);
        m_scene = new VX3D_Database("scene");
    }
    void TearDown() override
    {
        // The scene is deleted before the base teardown, in the reverse order of SetUp.
        delete m_scene;
        ExtrasFixture::TearDown();
    }
    int Count(const std::vector<std::string>& v, const char* text) const
    {
        return drawing::DrawReports::Count(v, text);
    }
    VX3D_Sprite* m_sprite = nullptr;
    VX3D_SpriteNodeData* m_flare = nullptr;
    VX3D_Database* m_scene = nullptr;
};
} // namespace

TEST_F(SpriteNodeTest, DefinitionDefaultsAndOrientedCorners)
{
    EXPECT_EQ(m_flare->GetType(), VX3D_TYPE_SPRITE_NODE_DATA);
    EXPECT_EQ(m_flare->GetDatabase(), Global());
    EXPECT_TRUE(m_flare->IsBillboard());
    EXPECT_TRUE(m_flare->IsVisible());
    EXPECT_FLOAT_EQ(m_flare->GetSize().x, 5.0f);
    // A billboard has no corners until a size is set for an oriented quad.
    EXPECT_EQ(m_flare->GetCorners(), nullptr);

    m_flare->SetSize(Vector2(4.0f, 2.0f), false);
    const Vector3* c = m_flare->GetCorners();
    ASSERT_NE(c, nullptr);
    // The corners lie at half the size, 4 / 2 = 2 and 2 / 2 = 1, starting at +x, -y and going
    // round by way of +y.
    const float expected[4][2] = {{2.0f, -1.0f}, {2.0f, 1.0f}, {-2.0f, 1.0f}, {-2.0f, -1.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(c[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(c[i].y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(c[i].z, 0.0f);
    }
    // Back to a billboard keeps the corners.
    m_flare->SetSize(Vector2(1.0f, 1.0f), true);
    // The same pointer comes back, so the corners are neither freed nor moved, and they still
    // belong to the 4 by 2 quad. Code must ask IsBillboard and not test the corners for null.
    EXPECT_EQ(m_flare->GetCorners(), c);
    EXPECT_TRUE(m_flare->IsBillboard());
}

TEST_F(SpriteNodeTest, DefinitionNameIsTheFirstUnderscoreToken)
{
    struct Case
    {
        const char* node;
        const char* name; // null: none
    };
    // Leading underscores are skipped and the name ends at the next underscore, so "_a_b" gives
    // "a". A string with nothing but underscores, or none at all, has no name and returns false.
    const Case cases[] = {{"flare_01", "flare"}, {"flare", "flare"}, {"__glow", "glow"},
                          {"_a_b", "a"},         {"___", nullptr},   {"", nullptr}};
    for (const Case& c : cases)
    {
        char out[32];
        EXPECT_EQ(VX3D_SpriteNode::DefinitionName(c.node, out, sizeof(out)), c.name != nullptr) << c.node;
        // Without a name only the return value counts, so the buffer is not read.
        if (c.name)
        {
            EXPECT_STREQ(out, c.name);
        }
    }
    // Four bytes hold three characters and the terminator. A name that is too long is cut and
    // still reported as found.
    char tiny[4];
    EXPECT_TRUE(VX3D_SpriteNode::DefinitionName("abcdefgh", tiny, sizeof(tiny)));
    EXPECT_STREQ(tiny, "abc");
}

TEST_F(SpriteNodeTest, LoadResolvesByNameFromGlobalOrWarns)
{
    // A second definition shows that the lookup goes by name and does not simply return the first
    // one.
    VX3D_SpriteNodeData* glow = new VX3D_SpriteNodeData(Global(), "glow");
    struct Case
    {
        const char* node;
        VX3D_SpriteNodeData* definition;
    };
    // The lookup ignores case, so "FLARE" finds the same definition. "___" has no name to look up
    // and is warned about like an unknown one.
    const Case cases[] = {
        {"flare_01", m_flare}, {"FLARE", m_flare}, {"__glow", glow}, {"spark_1", nullptr}, {"___", nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.node);
        drawing::DrawReports::Clear();
        VX3D_SpriteNode node(m_scene, nullptr, c.node);
        // Load returns 0 for unresolved nodes too. Callers learn of the failure from the null
        // definition and the warning, not from the result.
        EXPECT_EQ(node.Load(nullptr), 0);
        EXPECT_EQ(node.GetDefinition(), c.definition);
        EXPECT_EQ(Count(Warnings(), "Unresolved sprite node"), c.definition ? 0 : 1);
    }
    drawing::DrawReports::Clear();
    VX3D_SpriteNode node(m_scene, nullptr, "spark_1");
    node.Load(nullptr);
    ASSERT_EQ(Warnings().size(), 1u);
    // The message names the part that was looked up, "spark", and not the whole node name
    // "spark_1".
    EXPECT_EQ(Warnings()[0], "Unresolved sprite node 'spark' in vxm 'scene'.");
}

TEST_F(SpriteNodeTest, BoundingPointsOfBillboardsAndQuads)
{
    VX3D_SpriteNode node(m_scene, nullptr, "flare");
    DynArray<Vector3> points;
    // Before Load there is no definition and therefore no size, so no points are added.
    node.GetBoundingPoints(points, IDENTITY_MATRIX);
    EXPECT_EQ(points.GetCount(), 0);

    node.Load(nullptr);
    node.GetBoundingPoints(points, Translated(10.0f, 20.0f, 30.0f));
    ASSERT_EQ(points.GetCount(), 4);
    // A billboard reaches its full size of 5 to each side of the centre: x is 10 - 5 and 10 + 5, y
    // is 20 - 5 and 20 + 5. An oriented quad uses half its size instead, as seen below.
    const float billboard[4][2] = {{5.0f, 15.0f}, {15.0f, 15.0f}, {15.0f, 25.0f}, {5.0f, 25.0f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(points[i].x, billboard[i][0]) << i;
        EXPECT_FLOAT_EQ(points[i].y, billboard[i][1]) << i;
        EXPECT_FLOAT_EQ(points[i].z, 30.0f);
    }

    m_flare->SetSize(Vector2(4.0f, 2.0f), false);
    // New points are added behind those already there, so without this the count below would be 8.
    points.Clear();
    node.GetBoundingPoints(points, Translated(1.0f, 0.0f, 0.0f));
    ASSERT_EQ(points.GetCount(), 4);
    // Corner 0 is (2, -1) and the translation adds 1 to x, giving 3. Corner 2 has x = -2, which
    // becomes -1.
    EXPECT_FLOAT_EQ(points[0].x, 3.0f);
    EXPECT_FLOAT_EQ(points[0].y, -1.0f);
    EXPECT_FLOAT_EQ(points[2].x, -1.0f);
}

TEST_F(SpriteNodeTest, RenderDrawsBillboardsAndQuadsInTheDefinitionsColour)
{
    VX3D_SpriteNode node(m_scene, nullptr, "flare");
    node.Render(); // no definition yet
    EXPECT_TRUE(m_device->m_fans.empty());
    node.Load(nullptr);
    m_flare->SetColour(VX3D_Colour{1.0f, 0.0f, 0.0f});
    // Render takes its place from the static current matrices and does not work them out itself,
    // so they must be set before a direct call. Here they put the node 50 in front of the camera.
    VX3D_Node::m_current_world_matrix = Translated(0.0f, 0.0f, 50.0f);
    VX3D_Node::m_current_world_view_matrix = Translated(0.0f, 0.0f, 50.0f);
    node.Render();
    ASSERT_EQ(m_device->m_fans.size(), 1u);
    EXPECT_EQ(m_device->m_fans[0][0].diffuse & 0x00FFFFFFu, 0x00FF0000u);
    // Render copies the definition's colour into the shared sprite, where it stays after the draw.
    EXPECT_FLOAT_EQ(m_sprite->GetColour().r, 1.0f);
    EXPECT_FLOAT_EQ(m_sprite->GetColour().g, 0.0f);

    m_flare->SetSize(Vector2(4.0f, 2.0f), false);
    node.Render();
    ASSERT_EQ(m_device->m_fans.size(), 2u);
    EXPECT_EQ(m_device->m_fans[1].size(), 4u);

    // A definition without a sprite is allowed and draws nothing, so the count stays at 2.
    m_flare->SetSprite(nullptr);
    node.Render();
    EXPECT_EQ(m_device->m_fans.size(), 2u);
}

TEST_F(SpriteNodeTest, DrawAndColourAnimationsDriveTheDefinition)
{
    auto* draw = new AnimationChannel<bool>(Global(), "blink", 2);
    // Both keys hold the same value, so the outcome does not depend on where the animation time
    // falls between them. The colour channel does the same.
    draw->SetKey(0, false);
    draw->SetKey(1, false);
    m_flare->SetAnimation(draw);
    auto* colour = new AnimationChannel<VX3D_Colour>(Global(), "tint", 2);
    colour->SetKey(0, VX3D_Colour{0.0f, 0.0f, 1.0f});
    colour->SetKey(1, VX3D_Colour{0.0f, 0.0f, 1.0f});
    m_flare->SetAnimation(colour);
    EXPECT_EQ(m_flare->GetAnimationCount(), 2);

    VX3D_AnimationChannel::SetAnimationTime(0.5f);
    VX3D_SpriteNode node(m_scene, nullptr, "flare");
    node.Load(nullptr);
    VX3D_Node::m_current_world_matrix = Translated(0.0f, 0.0f, 50.0f);
    // Render evaluates the channels before it tests visibility. The draw channel therefore hides
    // the definition in this same call, and no fan is drawn.
    node.Render();
    EXPECT_FALSE(m_flare->IsVisible());
    EXPECT_FLOAT_EQ(m_flare->GetColour().b, 1.0f);
    EXPECT_FLOAT_EQ(m_flare->GetColour().r, 0.0f);
    EXPECT_TRUE(m_device->m_fans.empty());

    // The current instance's sprite time offset goes to every channel.
    VX3D_Instance instance(0.0f);
    m_engine->SetCurrentInstance(&instance);
    // A value that the update must replace, so a channel that was left out would show.
    draw->m_time_offset = 9.0f;
    m_flare->Update();
    EXPECT_FLOAT_EQ(draw->m_time_offset, instance.GetSpriteTimeOffset());
    // The instance lives on this test's stack, so the engine must let go of it before the test
    // returns.
    m_engine->SetCurrentInstance(nullptr);
}

TEST_F(SpriteNodeTest, ChannelsOfOtherKindsNeverWriteIntoTheDefinition)
{
    // An unbound float channel (a sprite's "width") evaluated onto a definition
    // would land in the wrong field; it is ignored here.
    auto* width = new AnimationChannel<float>(Global(), "width", 1);
    width->SetKey(0, 123.0f);
    width->Bind(nullptr, VX3D_Sprite::GetUExtentFieldOffset());
    m_flare->SetAnimation(width);
    // The size is taken before the update and compared after it. Visibility and the sprite pointer
    // are checked as well, as a stray write could land in any field.
    const Vector2 size = m_flare->GetSize();
    m_flare->Update();
    EXPECT_FLOAT_EQ(m_flare->GetSize().x, size.x);
    EXPECT_FLOAT_EQ(m_flare->GetSize().y, size.y);
    EXPECT_TRUE(m_flare->IsVisible());
    EXPECT_EQ(m_flare->GetSprite(), m_sprite);
}

TEST_F(SpriteNodeTest, VxmRoundTripKeepsNodesAndFindsTheDefinitionAgain)
{
    scenea::VxmBuilder b;
    b.Header(1.93f).U16(0).U16(2);
    b.PlainNode("root", nullptr);
    // The bytes describe a sprite node below the root, at (1, 2, 3). They carry its name but no
    // definition.
    b.U16(3).Str("flare_7").Str("root").Translation(1.0f, 2.0f, 3.0f);
    b.U16(0).U16(0);
    VX3D_Database* db = scenea::ReadVxm(b.Bytes(), "lamps");
    ASSERT_NE(db, nullptr);
    VX3D_Node* node = db->GetRoot()->FindDescendant("flare_7");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetType(), VX3D_TYPE_SPRITE_NODE);
    // The node lives in "lamps" but its definition comes from the global database, found by the
    // "flare" in "flare_7".
    EXPECT_EQ(static_cast<VX3D_SpriteNode*>(node)->GetDefinition(), m_flare);

    // Writing the database and reading it back must keep the node type, the parent and the
    // translation. The definition is found by name once more, so the copy shares the same object.
    std::vector<unsigned char> bytes = scenea::WriteVxm(db);
    ASSERT_FALSE(bytes.empty());
    VX3D_Database* again = scenea::ReadVxm(bytes, "again");
    ASSERT_NE(again, nullptr);
    VX3D_Node* copy = again->GetRoot()->FindDescendant("flare_7");
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetType(), VX3D_TYPE_SPRITE_NODE);
    EXPECT_EQ(copy->GetParent(), again->GetRoot());
    EXPECT_FLOAT_EQ(copy->GetUnscaledMatrix().T.z, 3.0f);
    EXPECT_EQ(static_cast<VX3D_SpriteNode*>(copy)->GetDefinition(), m_flare);
    delete again;
    delete db;
}

TEST_F(SpriteNodeTest, SpriteInstanceForwardsAndAssertsWithoutASprite)
{
    VX3D_SpriteInstance instance(m_sprite);
    instance.Advance(0.25f);
    instance.Advance(0.5f);
    // Advance adds up the steps, 0.25 + 0.5 = 0.75, and the copy below takes over this time and
    // the sprite pointer.
    EXPECT_FLOAT_EQ(instance.GetTime(), 0.75f);
    VX3D_SpriteInstance copy(instance);
    EXPECT_EQ(copy.GetSprite(), m_sprite);
    EXPECT_FLOAT_EQ(copy.GetTime(), 0.75f);

    instance.DrawBillboard3D(m_camera, Vector3(0.0f, 0.0f, 20.0f), 1.0f);
    EXPECT_EQ(m_device->m_fans.size(), 1u);
    const Vector3 corners[4] = {Vector3(-1.0f, -1.0f, 20.0f), Vector3(1.0f, -1.0f, 20.0f),
                                Vector3(1.0f, 1.0f, 20.0f), Vector3(-1.0f, 1.0f, 20.0f)};
    EXPECT_TRUE(instance.DrawOriented3D(m_camera, corners));
    EXPECT_EQ(m_device->m_fans.size(), 2u);

    // A null sprite is accepted on construction, and the failure shows only when something is
    // drawn.
    VX3D_SpriteInstance empty(nullptr);
    drawing::DrawReports::Clear();
    EXPECT_FALSE(empty.Draw2D(1, 2, 0.0f));
    EXPECT_FALSE(empty.Draw2D(1.0f, 2.0f, 3.0f, 4.0f, 0.5f, 0.5f));
    EXPECT_FALSE(empty.Draw2D(1.0f, 2.0f, 3.0f, 4.0f, 0.0f));
    EXPECT_FALSE(empty.DrawOriented3D(m_camera, corners));
    empty.DrawBillboard3D(m_camera, Vector3(0.0f, 0.0f, 20.0f), 1.0f);
    // Three forms of Draw2D, the oriented quad and the billboard make five reports, one for each
    // call. The billboard draw has no result that is checked, so its report is the only sign of
    // failure.
    EXPECT_EQ(Count(Errors(), "VX3D_SpriteInstance"), 5);
    EXPECT_EQ(m_device->m_fans.size(), 2u);
}
