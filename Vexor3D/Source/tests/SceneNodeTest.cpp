// Scene-graph nodes: child order, identity test, scaled matrices, the world
// cache, lookups and the detail-level pass.
#include <gtest/gtest.h>

#include "Utilities/DynArray.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

// The fixture gives each test its own database to make nodes in. Trees are built by passing the
// parent to the constructor, which links the new node at once.
class SceneNode : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_db = new VX3D_Database("nodes");
    }
    VX3D_Database* m_db = nullptr;
};

// A new child goes to the head of the list, so adding A, B, C gives the order C, B, A.
TEST_F(SceneNode, ChildrenAreListedNewestFirstAndDetachFromAnyPlace)
{
    auto* p = new VX3D_Node(m_db, nullptr, "p", true);
    auto* a = new VX3D_Node(m_db, p, "A", true);
    auto* b = new VX3D_Node(m_db, p, "B", true);
    auto* c = new VX3D_Node(m_db, p, "C", true);
    EXPECT_EQ(p->GetFirstChild(), c);
    EXPECT_EQ(c->GetNextSibling(), b);
    EXPECT_EQ(b->GetNextSibling(), a);
    EXPECT_EQ(a->GetNextSibling(), nullptr);

    // Taking out the middle child must join C to A and clear B's parent.
    b->Detach();
    EXPECT_EQ(c->GetNextSibling(), a);
    EXPECT_EQ(b->GetParent(), nullptr);
    // Taking out the head must move the parent's first child on to A. C also loses its sibling
    // link, which would otherwise still lead into the list it has left.
    c->Detach();
    EXPECT_EQ(p->GetFirstChild(), a);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
}

TEST_F(SceneNode, IdentityFlagToleratesOneThousandth)
{
    struct Case
    {
        float offDiagonal;
        bool identity;
    };
    // The limit is inclusive for both signs: 0.001 still counts as identity and 0.0011 does not.
    // NaN fails every ordered comparison, so a check that only looks for values above the limit
    // would let it pass as identity.
    for (Case c : {Case{0.0f, true}, Case{0.001f, true}, Case{-0.001f, true}, Case{0.0011f, false}, Case{NAN, false}}) {
        SCOPED_TRACE(c.offDiagonal);
        VX3D_Node n(m_db, nullptr, "n", true);
        Matrix34 m = IDENTITY_MATRIX;
        m.X.y = c.offDiagonal;
        n.SetLocalMatrix(m);
        EXPECT_EQ((n.GetFlags() & VX3D_NODE_IDENTITY) != 0, c.identity);
    }
}

TEST_F(SceneNode, SetMatrixAndWriteAccessClearTheIdentityFlag)
{
    VX3D_Node n(m_db, nullptr, "n", true);
    EXPECT_TRUE(n.GetFlags() & VX3D_NODE_IDENTITY);
    // SetMatrix clears the flag even for an exact identity matrix. SetLocalMatrix is the one that
    // examines the matrix and can set the flag again.
    n.SetMatrix(IDENTITY_MATRIX);
    EXPECT_FALSE(n.GetFlags() & VX3D_NODE_IDENTITY);
    n.SetLocalMatrix(IDENTITY_MATRIX);
    EXPECT_TRUE(n.GetFlags() & VX3D_NODE_IDENTITY);
    // The call alone clears the flag, though nothing is written here, since the node cannot see
    // what a caller writes later.
    n.GetMatrixForWrite();
    EXPECT_FALSE(n.GetFlags() & VX3D_NODE_IDENTITY);
}

TEST_F(SceneNode, ScaleAppliesToTheAxisRowsOnly)
{
    VX3D_Node n(m_db, nullptr, "n", true);
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(1.0f, 2.0f, 3.0f);
    n.SetLocalMatrix(m);
    // With no scale set, the result is the address of the stored matrix itself and not a scaled
    // copy.
    EXPECT_EQ(n.GetLocalMatrix(), &n.GetUnscaledMatrix());
    n.SetScale(2.0f);
    const Matrix34* s = n.GetLocalMatrix();
    EXPECT_EQ(s->X, Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(s->Z, Vector3(0.0f, 0.0f, 2.0f));
    // The translation stays (1, 2, 3) and does not become (2, 4, 6).
    EXPECT_EQ(s->T, m.T);
    const Matrix34* inv = n.GetInverseScaledMatrix();
    EXPECT_EQ(inv->Y, Vector3(0.0f, 0.5f, 0.0f));
    // Only the axis rows are inverted, 1 / 2 = 0.5. The translation is carried over as it is, so
    // this matrix does not undo the whole transform.
    EXPECT_EQ(inv->T, m.T);
}

TEST_F(SceneNode, WorldMatrixIsCachedOnFirstUse)
{
    auto* root = new VX3D_Node(m_db, nullptr, "root", true);
    auto* middle = new VX3D_Node(m_db, root, "middle", true);
    auto* leaf = new VX3D_Node(m_db, middle, "leaf", true);
    Matrix34 t = IDENTITY_MATRIX;
    t.T = Vector3(0.0f, 10.0f, 0.0f);
    root->SetLocalMatrix(t);
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(1.0f, 0.0f, 0.0f);
    middle->SetLocalMatrix(m);

    Matrix34 world;
    // The first call works out the part below the root, here middle's (1, 0, 0), and keeps it.
    // Root's (0, 10, 0) is then applied, which gives (1, 10, 0).
    leaf->GetWorldMatrix(&world);
    EXPECT_EQ(world.T, Vector3(1.0f, 10.0f, 0.0f));

    // Later changes below the top ancestor do not reach the cached part.
    m.T = Vector3(5.0f, 0.0f, 0.0f);
    middle->SetLocalMatrix(m);
    leaf->GetWorldMatrix(&world);
    // An x of 5 here would mean that the cached part had been worked out again.
    EXPECT_EQ(world.T, Vector3(1.0f, 10.0f, 0.0f));
    // The top ancestor's own matrix is applied on every call.
    t.T = Vector3(0.0f, 20.0f, 0.0f);
    root->SetLocalMatrix(t);
    Vector3 position;
    leaf->GetWorldPosition(&position);
    // The position uses the same cache: x is still the old 1, while y follows the root to 20.
    EXPECT_EQ(position, Vector3(1.0f, 20.0f, 0.0f));
}

TEST_F(SceneNode, LookupsFindTheNodeItselfFirstAndIgnoreCase)
{
    auto* root = new VX3D_Node(m_db, nullptr, "same", true);
    auto* child = new VX3D_Node(m_db, root, "Same", true);
    auto* deep = new VX3D_Node(m_db, child, "deep", true);
    EXPECT_EQ(root->FindDescendant("SAME"), root);
    // FindChild skips the node it is called on and looks one level down, so it returns the child
    // although both names match. For the same reason it misses "deep" below.
    EXPECT_EQ(root->FindChild("same"), child);
    EXPECT_EQ(root->FindDescendant("DEEP"), deep);
    EXPECT_EQ(root->FindChild("deep"), nullptr);
    EXPECT_TRUE(deep->IsDescendantOf(root));
    // A node counts as its own descendant, so callers that need a strict descendant must test for
    // equality themselves.
    EXPECT_TRUE(deep->IsDescendantOf(deep));
    EXPECT_FALSE(root->IsDescendantOf(deep));
    Reports::Clear();
    EXPECT_FALSE(root->IsDescendantOf(nullptr));
    // A null ancestor gives false and exactly one report, found by the line number in its text.
    EXPECT_EQ(Reports::Count(Reports::Errors(), "Line: 135"), 1);
}

TEST_F(SceneNode, SubtreeDetailLevelStopsAtNoDescent)
{
    std::vector<std::string> log;
    auto* root = new RecordingNode(m_db, nullptr, "root", &log);
    auto* stop = new RecordingNode(m_db, root, "stop", &log);
    auto* below = new RecordingNode(m_db, stop, "below", &log);
    auto* other = new RecordingNode(m_db, root, "other", &log);
    // The flagged node still receives the level itself; the pass only leaves out its children, so
    // below does not get the 3.
    stop->SetFlags(VX3D_NODE_NO_DESCENT);
    EXPECT_EQ(root->SetSubtreeDetailLevel(3), 0);
    EXPECT_EQ(root->m_level, 3);
    EXPECT_EQ(stop->m_level, 3);
    EXPECT_EQ(other->m_level, 3);
    EXPECT_EQ(below->m_level, -99);
}

TEST_F(SceneNode, RotateSubtreeTurnsOnlyMeshes)
{
    auto* plain = new VX3D_Node(m_db, nullptr, "plain", true);
    // A quarter turn about y would move the X row away from (1, 0, 0), so the unchanged row and
    // flag show that a plain node is skipped.
    plain->RotateSubtree(0.0f, 1.5707964f, 0.0f);
    EXPECT_TRUE(plain->GetFlags() & VX3D_NODE_IDENTITY);
    EXPECT_EQ(plain->GetUnscaledMatrix().X, Vector3(1.0f, 0.0f, 0.0f));
}

namespace
{
// A node with one point at its own origin.
class PointNode : public VX3D_Node
{
public:
    PointNode(VX3D_Database* db, VX3D_Node* parent, const char* name) : VX3D_Node(db, parent, name, true) {}
    // Adds where the node's origin lands in the root frame, so the expected bounds follow from the
    // translations alone.
    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override
    {
        // AddN returns the index of the first new element, so points gathered from other nodes
        // earlier in the array are kept.
        int i = points.AddN(1);
        points[i] = toRoot.T;
    }
};
} // namespace

TEST_F(SceneNode, BoundsGatherEveryDescendantInTheRootFrame)
{
    auto* root = new VX3D_Node(m_db, nullptr, "root", true);
    Matrix34 far = IDENTITY_MATRIX;
    far.T = Vector3(100.0f, 0.0f, 0.0f);
    root->SetLocalMatrix(far); // the root's own matrix is not applied
    auto* a = new PointNode(m_db, root, "a");
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(1.0f, 0.0f, 0.0f);
    a->SetLocalMatrix(m);
    auto* b = new PointNode(m_db, a, "b");
    m.T = Vector3(0.0f, 2.0f, 0.0f);
    b->SetLocalMatrix(m);
    b->SetFlags(VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT); // flags do not matter here
    m_db->SetRoot(root);
    // The point of a is (1, 0, 0), and b below it adds (0, 2, 0) to reach (1, 2, 0). The plain
    // root adds no point of its own, otherwise the box would start at x = 0. The centre is halfway
    // between the two points and the radius is half their distance, 2 / 2 = 1.
    m_db->CalculateBounds();
    EXPECT_EQ(m_db->m_bounding_box.m_min, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_db->m_bounding_box.m_max, Vector3(1.0f, 2.0f, 0.0f));
    EXPECT_EQ(m_db->m_bounding_centre, Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(m_db->m_bounding_radius, 1.0f);
}

TEST_F(SceneNode, RenderWithMatrixAppliesTheInstanceScale)
{
    std::vector<std::string> log;
    RecordingNode n(m_db, nullptr, "alone", &log);
    Matrix34 local = IDENTITY_MATRIX;
    local.T = Vector3(50.0f, 0.0f, 0.0f); // not applied: the matrix given is complete
    n.SetLocalMatrix(local);
    Matrix34 world = IDENTITY_MATRIX;
    world.T = Vector3(1.0f, 2.0f, 3.0f);
    m_engine->m_scale_flag = 1;
    // The three factors differ, so a factor used on the wrong axis row would show. The X row is
    // scaled by 2, Y by 4 and Z by 0.5, while the translation is left alone.
    m_engine->m_scale = Vector3(2.0f, 4.0f, 0.5f);
    n.RenderWithMatrix(world);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(n.m_rendered_world.X, Vector3(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(n.m_rendered_world.Y, Vector3(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(n.m_rendered_world.Z, Vector3(0.0f, 0.0f, 0.5f));
    EXPECT_EQ(n.m_rendered_world.T, world.T);
    // The inverse rows hold the reciprocals, 1 / 4 = 0.25 and 1 / 0.5 = 2. These matrices are
    // static and keep the values of the node rendered last.
    EXPECT_EQ(VX3D_Node::m_current_inverse_scaled_world_matrix.Y, Vector3(0.0f, 0.25f, 0.0f));
    EXPECT_EQ(VX3D_Node::m_current_inverse_scaled_world_matrix.Z, Vector3(0.0f, 0.0f, 2.0f));
    // Without a camera the world-view matrix is the world matrix.
    EXPECT_EQ(VX3D_Node::m_current_world_view_matrix.X, Vector3(2.0f, 0.0f, 0.0f));
}
