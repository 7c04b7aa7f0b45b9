// Octree construction, insertion, pruning and drawing.
#include "Render/OctTree.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Four halvings of 16 give leaves one unit wide, and every boundary is a whole number that a float
// holds exactly.
const float kBox[6] = {0, 0, 0, 16, 16, 16};

// Holds addresses of matrices inside the tree's items, so they are valid only while that tree
// lives.
std::vector<const Matrix34*> g_drawn;
void RecordDraw(VX3D_Sprite*, VX3D_Camera*, const Matrix34& matrix)
{
    g_drawn.push_back(&matrix);
}

VX3D_Sprite* FakeSprite()
{
    // Only the address matters, as a sprite that is not null. It must not reach a drawer that uses
    // the sprite; RecordDraw ignores it.
    static int storage;
    return reinterpret_cast<VX3D_Sprite*>(&storage);
}

// Items come from new because a node deletes those it took. A test whose insertion is refused has
// to delete the item itself.
OctTreeItem* NewItem(VX3D_Sprite* sprite = FakeSprite())
{
    OctTreeItem* item = new OctTreeItem;
    item->sprite = sprite;
    item->matrix = IDENTITY_MATRIX;
    return item;
}

// Follows the child whose box holds p down to the leaf.
const OctTreeNode* LeafFor(const OctTreeNode& root, const Vector3& p)
{
    const OctTreeNode* node = &root;
    while (node->GetChildCount() > 0)
    {
        const OctTreeNode* next = nullptr;
        for (int i = 0; i < node->GetChildCount(); ++i)
        {
            if (OctTreeNode::Contains(node->GetChild(i)->GetBox(), p))
            {
                next = node->GetChild(i);
            }
        }
        if (next == nullptr)
        {
            // No child holds p: it lies outside the root or in a pruned region.
            return nullptr;
        }
        node = next;
    }
    return node;
}
} // namespace

TEST(OctTreeTest, RootAtDepthZeroHasFiveLevels)
{
    OctTreeNode root(kBox, 0);
    // 1 + 8 + 64 + 512 + 4096 nodes for depths 0 to 4.
    EXPECT_EQ(root.CountNodes(), 4681);
    EXPECT_EQ(root.GetChildCount(), 8);
    const float* first = root.GetChild(0)->GetBox();
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_EQ(first[3], 8.0f);
    EXPECT_EQ(first[5], 8.0f);
    // Depth 4 is the last level, so this node is a leaf from the start.
    OctTreeNode leaf(kBox, 4);
    EXPECT_EQ(leaf.GetChildCount(), 0);
    EXPECT_EQ(leaf.CountNodes(), 1);
}

TEST(OctTreeTest, ContainsIsHalfOpen)
{
    struct Case
    {
        Vector3 p;
        bool inside;
    };
    const Case cases[] = {
        {Vector3(0, 0, 0), true},   {Vector3(15.9f, 0, 0), true}, {Vector3(16, 0, 0), false},
        {Vector3(0, 16, 0), false}, {Vector3(0, 0, 16), false},   {Vector3(-0.001f, 1, 1), false},
        {Vector3(8, 8, 8), true},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(OctTreeNode::Contains(kBox, c.p), c.inside) << c.p.x << " " << c.p.y << " " << c.p.z;
    }
}

TEST(OctTreeTest, InsertPutsItemsInTheirLeafOrLeavesThemWithTheCaller)
{
    OctTreeNode root(kBox, 0);
    OctTreeItem* item = NewItem();
    EXPECT_TRUE(root.Insert(Vector3(15.9f, 0, 0), item));
    const OctTreeNode* leaf = LeafFor(root, Vector3(15.9f, 0, 0));
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->GetOwnItemCount(), 1);
    // On x the path narrows from 8..16 to 12..16, 14..16 and 15..16, while y and z stay in the
    // lower half each time.
    const float expected[6] = {15, 0, 0, 16, 1, 1};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(leaf->GetBox()[i], expected[i]);
    }
    OctTreeItem* outside = NewItem();
    // 16 is the box's maximum, which the half-open range leaves out.
    EXPECT_FALSE(root.Insert(Vector3(16, 0, 0), outside));
    EXPECT_EQ(root.CountItems(), 1);
    delete outside; // still the caller's
    // A null item is stored without ownership.
    EXPECT_TRUE(root.Insert(Vector3(1, 1, 1), nullptr));
    EXPECT_EQ(root.CountItems(), 2);
}

TEST(OctTreeTest, PruneLeavesOnlyThePathsToItems)
{
    OctTreeNode root(kBox, 0);
    root.Insert(Vector3(3, 3, 3), NewItem());
    root.Prune();
    // The root and one node on each of the four levels below it.
    EXPECT_EQ(root.CountNodes(), 5);
    EXPECT_EQ(root.CountItems(), 1);
    root.Insert(Vector3(3.2f, 3.1f, 3.4f), NewItem()); // same leaf
    OctTreeItem* stray = NewItem();
    // x = 12 belongs to the upper half, whose child is gone; the one child left under the root
    // spans 0 to 8.
    EXPECT_FALSE(root.Insert(Vector3(12, 1, 1), stray)); // pruned region: not taken
    delete stray;
    EXPECT_EQ(root.CountItems(), 2);
    root.Prune();
    EXPECT_EQ(root.CountNodes(), 5);

    OctTreeNode empty(kBox, 0);
    // Prune removes children only, so the root stays even when it holds nothing.
    empty.Prune();
    EXPECT_EQ(empty.CountNodes(), 1);
}

TEST(OctTreeTest, RenderDrawsEveryItemAndSkipsMissingSprites)
{
    ReportCapture reports;
    // The list is shared by the whole program, so it is emptied before counting.
    g_drawn.clear();
    // Items draw as oriented sprite quads unless a test installs its own drawer.
    const OctTreeNode::SpriteDrawer standard = OctTreeNode::GetSpriteDrawer();
    EXPECT_NE(standard, nullptr);
    OctTreeNode::SetSpriteDrawer(RecordDraw);
    OctTreeNode root(kBox, 0);
    root.Insert(Vector3(1, 1, 1), NewItem());
    root.Insert(Vector3(9, 9, 9), NewItem());
    root.Insert(Vector3(5, 9, 1), NewItem(nullptr));
    root.Render(nullptr, 0);
    EXPECT_EQ(g_drawn.size(), 2u);
    // Checked before the second Render, which reports the missing sprite again.
    EXPECT_EQ(reports.CountAssertions("Render/OctTree.cpp", 104), 1);
    OctTreeNode::SetSpriteDrawer(nullptr);
    root.Render(nullptr, 0); // no drawer installed: nothing drawn, no crash
    EXPECT_EQ(g_drawn.size(), 2u);
    // The drawer outlives this test, so the one found at the start is put back for later ones.
    OctTreeNode::SetSpriteDrawer(standard);
}
