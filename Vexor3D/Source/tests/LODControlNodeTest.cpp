// LOD control nodes: which children are managed, the order of the levels, the
// choice by level, by distance and under the multi-resolution switch, and the
// nodes the VXM reader makes for "geometry" names.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Utilities/DynArray.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LODControlNode.h"
#include "VX3D_StartupOptions.h"
#include "support/SceneATestSupport.h"

using scenea::EngineFixture;
using scenea::ReadVxm;
using scenea::Reports;
using scenea::VxmBuilder;

namespace
{
// A node that stands for a model part of a fixed triangle count and logs draws.
class TriangleNode : public VX3D_Node
{
public:
    // The name decides whether a control node manages this child and the count decides its place
    // among the levels. Without a log, draws go unrecorded.
    TriangleNode(VX3D_Database* db, VX3D_Node* parent, const char* name, int triangles,
                 std::vector<std::string>* log = nullptr)
        : VX3D_Node(db, parent, name, true), m_triangles(triangles), m_log(log)
    {
    }
    // The base class still passes the level on, but its result is replaced by the fixed count.
    // This is the number the control node sorts its levels by.
    int SetSubtreeDetailLevel(int level) override
    {
        VX3D_Node::SetSubtreeDetailLevel(level);
        return m_triangles;
    }
    // One point at the node's origin, so that placed levels move the sphere.
    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override
    {
        // The old count is the index of the new point. If the array cannot grow, no point is
        // written.
        int n = points.GetCount();
        if (points.SetSize(n + 1))
            points[n] = toRoot.T;
    }
    void Render() override
    {
        if (m_log)
            m_log->push_back(GetName());
    }
    int m_triangles;
    // Owned by the test, which has to keep it alive while the node can still be drawn.
    std::vector<std::string>* m_log;
};

bool IsHidden(const VX3D_Node* n)
{
    // Hidden means both flags are set, and IsShown wants neither. A node with just one of them is
    // neither hidden nor shown, so a half-finished switch fails both checks.
    return (n->GetFlags() & (VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT)) ==
           (VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT);
}

bool IsShown(const VX3D_Node* n)
{
    return (n->GetFlags() & (VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT)) == 0;
}

class LODControlNodeTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The engine has to exist before the database is made.
        EngineFixture::SetUp();
        m_db = new VX3D_Database("lodtest");
        m_lod = new VX3D_LODControlNode(m_db, nullptr, "geometry");
        m_db->SetRoot(m_lod);
        // This matrix is static and shared by the nodes, and some tests move it to set the eye
        // distance. Resetting it keeps one test from changing the next.
        VX3D_Node::m_current_world_view_matrix = IDENTITY_MATRIX;
    }
    void TearDown() override
    {
        // Deletes the control node and its children too, and has to happen before the base class
        // takes the engine down.
        delete m_db;
        EngineFixture::TearDown();
    }
    VX3D_Database* m_db = nullptr;
    VX3D_LODControlNode* m_lod = nullptr;
};
} // namespace

TEST_F(LODControlNodeTest, ConstructedEmptyWithUnsetSphere)
{
    EXPECT_EQ(m_lod->GetType(), VX3D_TYPE_LOD_CONTROL_NODE);
    EXPECT_EQ(m_lod->GetEntryCount(), 0);
    EXPECT_EQ(m_lod->GetShownEntry(), nullptr);
    // A radius of -1 marks a sphere that has not been calculated yet.
    EXPECT_FLOAT_EQ(m_lod->GetBoundingRadius(), -1.0f);
    EXPECT_NE(m_lod->GetFlags() & VX3D_NODE_HAS_CACHE, 0u);
}

TEST_F(LODControlNodeTest, OnlyChildrenNamedLodAreManaged)
{
    struct Case
    {
        const char* name;
        bool managed;
    };
    // Only the first three letters count and case does not: "Lod" alone is enough, "mylod" has the
    // letters in the wrong place, and "l0d" contains a zero.
    const Case cases[] = {{"lod0", true},   {"LOD_high", true}, {"Lod", true},       {"lOdX", true},
                          {"mylod", false}, {"lo", false},      {"geometry", false}, {"l0d", false}};
    std::vector<TriangleNode*> children;
    for (const Case& c : cases)
        children.push_back(new TriangleNode(m_db, m_lod, c.name, 10));
    EXPECT_EQ(m_lod->CollectLODs(), 0);
    EXPECT_EQ(m_lod->GetEntryCount(), 4);
    for (size_t i = 0; i < children.size(); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        // Collecting hides the managed children and shows none of them; that is left to
        // SetDetailLevel. Unmanaged children stay as they were.
        EXPECT_EQ(IsHidden(children[i]), cases[i].managed);
        if (!cases[i].managed)
        {
            EXPECT_TRUE(IsShown(children[i]));
        }
    }
    // Choosing a level never touches the unmanaged children.
    m_lod->SetDetailLevel(2);
    for (size_t i = 0; i < children.size(); ++i)
    {
        if (!cases[i].managed)
        {
            EXPECT_TRUE(IsShown(children[i])) << cases[i].name;
        }
    }
    // By now the sphere has been calculated, so the -1 of a new node is gone.
    EXPECT_GE(m_lod->GetBoundingRadius(), 0.0f);
}

TEST_F(LODControlNodeTest, LevelsOrderedByTrianglesAndChosenByLevel)
{
    // Created in the order 400, 1600, 100, so neither creation order nor its reverse gives the
    // expected 100, 400, 1600.
    TriangleNode* mid = new TriangleNode(m_db, m_lod, "lod_mid", 400);
    TriangleNode* high = new TriangleNode(m_db, m_lod, "lod_high", 1600);
    TriangleNode* low = new TriangleNode(m_db, m_lod, "lod_low", 100);
    m_lod->CollectLODs();
    ASSERT_EQ(m_lod->GetEntryCount(), 3);
    EXPECT_EQ(m_lod->GetEntry(0)->m_pNode, low);
    EXPECT_EQ(m_lod->GetEntry(0)->m_triangle_count, 100u);
    EXPECT_EQ(m_lod->GetEntry(1)->m_pNode, mid);
    EXPECT_EQ(m_lod->GetEntry(2)->m_pNode, high);
    // An index outside the list gives null, at either end.
    EXPECT_EQ(m_lod->GetEntry(3), nullptr);
    EXPECT_EQ(m_lod->GetEntry(-1), nullptr);
    EXPECT_TRUE(IsHidden(low) && IsHidden(mid) && IsHidden(high));

    struct Step
    {
        int level;
        VX3D_Node* shown;
    };
    // Levels are clamped to the entries: 7 ends at entry 2 and -5 at entry 0. The steps go up as
    // well as down so that the level shown before has to be hidden again. Level -1 is left out
    // because it asks for the automatic choice.
    const Step steps[] = {{0, low}, {1, mid}, {7, high}, {1, mid}, {0, low}, {-5, low}, {2, high}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.level);
        m_lod->SetDetailLevel(s.level);
        EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, s.shown);
        // The casts give the braced list a single element type.
        for (VX3D_Node* n :
             {static_cast<VX3D_Node*>(low), static_cast<VX3D_Node*>(mid), static_cast<VX3D_Node*>(high)})
            EXPECT_EQ(IsShown(n), n == s.shown) << n->GetName();
    }
}

TEST_F(LODControlNodeTest, EqualCountsPreferTheLaterChildForLevelZero)
{
    // AddChild puts new nodes first, so "lod_b" comes first in child order.
    TriangleNode* later = new TriangleNode(m_db, m_lod, "lod_a", 50);
    TriangleNode* earlier = new TriangleNode(m_db, m_lod, "lod_b", 50);
    ASSERT_EQ(m_lod->GetFirstChild(), earlier);
    m_lod->CollectLODs();
    m_lod->SetDetailLevel(0);
    // With equal counts of 50 the sort reverses the child order, which puts "lod_a" at entry 0 and
    // "lod_b" at entry 1.
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, later);
    m_lod->SetDetailLevel(1);
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, earlier);
}

TEST_F(LODControlNodeTest, MultiResolutionShowsTheMostDetailed)
{
    new TriangleNode(m_db, m_lod, "lod1", 10);
    // Made between the two cheaper nodes, so it is neither the first nor the last child and only
    // its count of 900 can select it.
    TriangleNode* high = new TriangleNode(m_db, m_lod, "lod2", 900);
    new TriangleNode(m_db, m_lod, "lod3", 30);
    m_lod->CollectLODs();
    // Switched on after the levels were collected: the switch is looked at when a level is chosen.
    m_engine->SetMRMEnabled(true);
    for (int level : {-1, 0, 1, 4})
    {
        m_lod->SetDetailLevel(level);
        EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, high) << level;
    }
}

TEST_F(LODControlNodeTest, AutomaticLevelByDistanceIsCappedByTheDetailSetting)
{
    TriangleNode* nodes[5];
    for (int i = 0; i < 5; ++i)
    {
        std::string name = "lod" + std::to_string(i);
        // Counts of 100 to 500 make entry i the same as nodes[i].
        nodes[i] = new TriangleNode(m_db, m_lod, name.c_str(), 100 * (i + 1));
    }
    m_lod->CollectLODs();
    // All distances 0: always the cheapest.
    VX3D_Node::m_current_world_view_matrix.T = Vector3(0.0f, 0.0f, 1.0f);
    // An eye distance of 1 already reaches the first threshold of 0, which gives level 0.
    m_lod->SetDetailLevel(-1);
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, nodes[0]);

    // The thresholds fall with the index, and the level is the index of the first one the distance
    // reaches, or 4 if it reaches none. For 150 the values 400 and 200 are too far and 100 is
    // reached, which gives level 2. Exactly 400 counts as reached and gives 0.
    m_options.m_lod_distances[0] = 400.0f;
    m_options.m_lod_distances[1] = 200.0f;
    m_options.m_lod_distances[2] = 100.0f;
    m_options.m_lod_distances[3] = 50.0f;
    // Raises the cap to the highest level so that it does not disturb the table below.
    m_options.m_texture_detail = 4;
    struct Case
    {
        float z;
        int expected;
    };
    const Case cases[] = {{10.0f, 4}, {60.0f, 3}, {150.0f, 2}, {300.0f, 1}, {500.0f, 0}, {400.0f, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.z);
        // The distance is put on y here and on z below: the length of the vector counts, not its
        // depth.
        EXPECT_EQ(VX3D_LODControlNode::SelectLODByDistance(Vector3(0.0f, c.z, 0.0f)), c.expected);
        VX3D_Node::m_current_world_view_matrix.T = Vector3(0.0f, 0.0f, c.z);
        m_lod->SetDetailLevel(-1);
        EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, nodes[c.expected]);
    }
    // The automatic choice is capped; an explicit level is not.
    m_options.m_texture_detail = 1;
    VX3D_Node::m_current_world_view_matrix.T = Vector3(0.0f, 0.0f, 10.0f);
    m_lod->SetDetailLevel(-1);
    // At a distance of 10 the automatic choice would be 4, and the setting cuts it to 1.
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, nodes[1]);
    m_lod->SetDetailLevel(3);
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, nodes[3]);
}

TEST_F(LODControlNodeTest, DistanceCountsTheSphereCentre)
{
    // Levels placed off the node's origin: the sphere's centre moves the eye distance.
    TriangleNode* near = new TriangleNode(m_db, m_lod, "lod_near", 1);
    TriangleNode* far = new TriangleNode(m_db, m_lod, "lod_far", 2);
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(0.0f, 0.0f, 100.0f);
    // Both levels are moved before they are collected so that the sphere is built from their
    // placed positions.
    near->SetLocalMatrix(m);
    far->SetLocalMatrix(m);
    m_lod->CollectLODs();
    m_options.m_lod_distances[0] = 50.0f;
    m_options.m_texture_detail = 4;
    // The node's own origin now sits at the eye. Measured from there the distance would be 0 and
    // the detailed level would win; only the sphere's centre, more than 50 away, leads to level 0.
    VX3D_Node::m_current_world_view_matrix.T = Vector3(0.0f, 0.0f, 0.0f);
    m_lod->SetDetailLevel(-1);
    ASSERT_GT(m_lod->GetBoundingCentre().z, 50.0f);
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, near);
    // Cancels the centre's offset, so the distance is 0. That is below the first threshold of 50,
    // and a level above 0 ends at the second and last entry.
    VX3D_Node::m_current_world_view_matrix.T = Vector3(0.0f, 0.0f, -m_lod->GetBoundingCentre().z);
    m_lod->SetDetailLevel(-1);
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, far);
}

TEST_F(LODControlNodeTest, WithoutLodChildrenNothingHappens)
{
    TriangleNode* other = new TriangleNode(m_db, m_lod, "body", 10);
    m_lod->CollectLODs();
    for (int level : {-1, 0, 3})
    {
        m_lod->SetDetailLevel(level);
        // With no levels to choose from, the automatic request and explicit ones alike leave
        // nothing chosen.
        EXPECT_EQ(m_lod->GetShownEntry(), nullptr);
        EXPECT_TRUE(IsShown(other));
    }
}

TEST_F(LODControlNodeTest, CollectsOnlyOnce)
{
    TriangleNode* first = new TriangleNode(m_db, m_lod, "lod_first", 10);
    m_lod->CollectLODs();
    // Has fewer triangles than the first, so it would become entry 0 if the second call collected
    // again.
    TriangleNode* added = new TriangleNode(m_db, m_lod, "lod_added", 1);
    m_lod->CollectLODs();
    EXPECT_EQ(m_lod->GetEntryCount(), 1);
    m_lod->SetDetailLevel(0);
    EXPECT_EQ(m_lod->GetShownEntry()->m_pNode, first);
    // Being unknown to the control node, the late child is never hidden and stays drawn beside the
    // chosen level.
    EXPECT_TRUE(IsShown(added));
}

TEST_F(LODControlNodeTest, DatabasePassDrawsOnlyTheChosenLevel)
{
    std::vector<std::string> log;
    new TriangleNode(m_db, m_lod, "lod_low", 10, &log);
    new TriangleNode(m_db, m_lod, "lod_high", 20, &log);
    new TriangleNode(m_db, m_lod, "hull", 5, &log);
    m_lod->CollectLODs();
    for (int level : {0, 1})
    {
        log.clear();
        // The test does not call SetDetailLevel; the database's pass has to take the level from
        // the engine.
        m_engine->m_detail_level_override = level;
        m_db->Render(IDENTITY_MATRIX);
        const std::string expected = level == 0 ? "lod_low" : "lod_high";
        EXPECT_EQ(std::count(log.begin(), log.end(), expected), 1) << level;
        EXPECT_EQ(std::count(log.begin(), log.end(), std::string("hull")), 1);
        // The chosen level and "hull" make two, so the other level was not drawn.
        EXPECT_EQ(log.size(), 2u);
    }
    m_engine->m_detail_level_override = -1;
}

TEST_F(EngineFixture, VxmGeometryNodesBecomeLODControlNodesWithTheirLevelsHidden)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(4);
    // A parent is written before the nodes that name it.
    b.PlainNode("root", nullptr);
    b.PlainNode("Geometry_ship", "root");
    b.PlainNode("lod_a", "Geometry_ship");
    b.PlainNode("LOD_b", "Geometry_ship");
    b.U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    // The lookup ignores case, and so does the check that turned "Geometry_ship" into a control
    // node.
    VX3D_Node* node = db->GetRoot()->FindDescendant("geometry_ship");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetType(), VX3D_TYPE_LOD_CONTROL_NODE);
    auto* lod = static_cast<VX3D_LODControlNode*>(node);
    // The test never calls CollectLODs, so the reader must have done it after the children were
    // attached.
    EXPECT_EQ(lod->GetEntryCount(), 2);
    EXPECT_TRUE(IsHidden(db->GetRoot()->FindDescendant("lod_a")));
    EXPECT_TRUE(IsHidden(db->GetRoot()->FindDescendant("lod_b")));
    EXPECT_NE(db->GetRoot()->GetType(), VX3D_TYPE_LOD_CONTROL_NODE);
    // The caller owns the database the reader returns.
    delete db;
}
