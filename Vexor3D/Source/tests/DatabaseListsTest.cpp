// Databases and their elements: typed lists, case-blind lookups, list walkers,
// deletion order and the tree render walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VX3D_Mesh.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// Names in the order in which the TestElement destructors ran. It is file-wide because a
// destructor can't hand anything back, and DatabaseLists::SetUp empties it so that one test's
// deletions don't count in the next.
std::vector<std::string> g_deleted;

// A plain element kept in the texture list, recording its deletion.
class TestElement : public VX3D_DatabaseElement
{
public:
    TestElement(VX3D_Database* db, const char* name) : VX3D_DatabaseElement(db, name)
    {
        // With a null database the element is built but joins no list.
        if (db)
            db->AddTexture(this);
    }
    ~TestElement() override
    {
        // A null name can't be turned into a std::string, so such an element is recorded as
        // "(null)".
        g_deleted.push_back(GetName() ? GetName() : "(null)");
        // Unlinks while the element is still whole, before the base destructor runs, so the list
        // never keeps a pointer to a dead element.
        LeaveList(VX3D_LIST_TEXTURES);
    }
    VX3D_ElementType GetType() const override { return VX3D_TYPE_TEXTURE; }
};

// A node whose type is chosen at run time, so two nodes can share a name and differ only in
// GetType(). m_type is set after the base constructor has run, so code in that constructor can't
// see it.
class TypedNode : public VX3D_Node
{
public:
    TypedNode(VX3D_Database* db, const char* name, VX3D_ElementType type)
        : VX3D_Node(db, nullptr, name, true), m_type(type)
    {
    }
    VX3D_ElementType GetType() const override { return m_type; }
    VX3D_ElementType m_type;
};
} // namespace

class DatabaseLists : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        g_deleted.clear();
        m_db = new VX3D_Database("lists");
    }
    VX3D_Database* m_db = nullptr;
};

// The three spellings collide because lookups ignore case, and the element added last, c, is the
// one found. Deletion goes the other way, from the oldest, and the recorded spellings tell which
// element went when.
TEST_F(DatabaseLists, NewestOfASharedNameWinsAndOldestIsDeletedFirst)
{
    auto* a = new TestElement(m_db, "Same");
    auto* b = new TestElement(m_db, "same");
    auto* c = new TestElement(m_db, "SAME");
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_TEXTURES), 3);
    for (const char* spelling : {"same", "SAME", "sAmE"})
        EXPECT_EQ(m_db->FindElement(spelling, VX3D_LIST_TEXTURES), c) << spelling;
    // A lookup stays within the list it is given, so the same name among the nodes finds nothing.
    EXPECT_EQ(m_db->FindElement("same", VX3D_LIST_NODES), nullptr);
    EXPECT_EQ(m_db->FindElement(nullptr, VX3D_LIST_TEXTURES), nullptr);
    EXPECT_EQ(a->GetDatabase(), m_db);
    (void)b;

    m_db->DeleteAllElements();
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_TEXTURES), 0);
    EXPECT_EQ(g_deleted, (std::vector<std::string>{"Same", "same", "SAME"}));
}

TEST_F(DatabaseLists, WalkersStopAtBothEnds)
{
    auto* first = new VX3D_Node(m_db, nullptr, "first", true);
    auto* second = new VX3D_Node(m_db, nullptr, "second", true);
    // Newest first: second, then first.
    EXPECT_EQ(m_db->GetFirstNode(), second);
    // Next leads to the older node and Prev to the newer one, and each gives null past its end of
    // the list.
    EXPECT_EQ(second->GetNextNode(), first);
    EXPECT_EQ(first->GetNextNode(), nullptr);
    EXPECT_EQ(second->GetPrevNode(), nullptr);
    EXPECT_EQ(first->GetPrevNode(), second);
    // A node is not in the texture list.
    EXPECT_EQ(first->GetNextTexture(), nullptr);
}

// Belonging to a list is exclusive. An element that already sits in one is refused by another
// database, with one assertion report, and neither database changes.
TEST_F(DatabaseLists, AnElementJoinsOneListOnly)
{
    auto* e = new TestElement(m_db, "once");
    VX3D_Database other("other");
    Reports::Clear();
    EXPECT_FALSE(other.AddTexture(e));
    EXPECT_EQ(Reports::Count(Reports::Errors(), "ASSERTION FAILED"), 1);
    EXPECT_EQ(e->GetDatabase(), m_db);
    EXPECT_EQ(other.GetCount(VX3D_LIST_TEXTURES), 0);
    // Its own database refuses it as well; linking it twice would show as a count of 2.
    EXPECT_FALSE(m_db->AddTexture(e));
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_TEXTURES), 1);
}

TEST_F(DatabaseLists, NullNamesAreReportedAndNeverFound)
{
    Reports::Clear();
    auto* e = new TestElement(m_db, nullptr);
    // The reports are matched by the source line number in their text, so moving the reporting
    // code means changing the numbers in these checks.
    EXPECT_EQ(Reports::Count(Reports::Errors(), "Line: 43"), 1);
    EXPECT_EQ(e->GetName(), nullptr);
    EXPECT_FALSE(e->IsNamed("x"));
    EXPECT_FALSE(e->IsNamed(nullptr));
    // The two IsNamed calls above leave one such report between them, not two.
    EXPECT_EQ(Reports::Count(Reports::Errors(), "Line: 69"), 1);
    EXPECT_EQ(m_db->FindElement("", VX3D_LIST_TEXTURES), nullptr);
}

TEST_F(DatabaseLists, FindNodeTellsTypesApartAndPrefixesIgnoreCase)
{
    auto* plain = new TypedNode(m_db, "twin", VX3D_TYPE_NODE);
    auto* emitter = new TypedNode(m_db, "twin", VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE);
    EXPECT_EQ(m_db->FindNode("TWIN", VX3D_TYPE_NODE), plain);
    // The emitter node is the newer twin, so a search by name alone would meet it first. Finding
    // the plain node above shows that the search goes on past a node of the right name and wrong
    // type.
    EXPECT_EQ(m_db->FindNode("twin", VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE), emitter);
    EXPECT_EQ(m_db->FindNode("twin", VX3D_TYPE_MESH), nullptr);
    EXPECT_EQ(m_db->FindNode(nullptr, VX3D_TYPE_NODE), nullptr);

    new VX3D_Node(m_db, nullptr, "GeometryTop", true);
    // The last argument is the number of characters compared: the first 8 of "GeometryTop" match
    // "geometry" when case is ignored, while "geometrx" below differs in the eighth.
    EXPECT_NE(m_db->FindElementByPrefix("geometry", VX3D_LIST_NODES, 8), nullptr);
    EXPECT_EQ(m_db->FindElementByPrefix("geometrx", VX3D_LIST_NODES, 8), nullptr);
    EXPECT_EQ(m_db->FindElementByPrefix(nullptr, VX3D_LIST_NODES, 8), nullptr);
}

TEST_F(DatabaseLists, DeletingANodeLeavesTheList)
{
    auto* n = new VX3D_Node(m_db, nullptr, "gone", true);
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_NODES), 1);
    // Deleted directly and not through the database, so the node's own destruction has to unlink
    // it. Otherwise the lookup below would walk over freed memory.
    delete n;
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_NODES), 0);
    EXPECT_EQ(m_db->FindElement("gone", VX3D_LIST_NODES), nullptr);
}

TEST_F(DatabaseLists, NodeWithoutDatabaseJoinsGlobal)
{
    // A null database doesn't leave a node without an owner: it is entered in the global database
    // and can be found there by name.
    auto* n = new VX3D_Node(nullptr, nullptr, "stray", true);
    EXPECT_EQ(n->GetDatabase(), Global());
    EXPECT_EQ(Global()->FindElement("stray", VX3D_LIST_NODES), n);
}

// The render walk: parent first, children from the first child, then the next
// sibling; hidden nodes skipped but their children drawn; no-descent stops below.
TEST_F(DatabaseLists, RenderVisitsTheTreeInOrderAndHonoursTheFlags)
{
    std::vector<std::string> log;
    auto* root = new RecordingNode(m_db, nullptr, "root", &log);
    auto* a = new RecordingNode(m_db, root, "a", &log);
    auto* b = new RecordingNode(m_db, root, "b", &log); // b is root's first child now
    new RecordingNode(m_db, a, "a1", &log);
    auto* hidden = new RecordingNode(m_db, b, "hidden", &log);
    new RecordingNode(m_db, hidden, "under_hidden", &log);
    auto* stop = new RecordingNode(m_db, a, "stop", &log);
    new RecordingNode(m_db, stop, "under_stop", &log);
    hidden->SetFlags(VX3D_NODE_HIDDEN);
    stop->SetFlags(VX3D_NODE_NO_DESCENT);
    m_db->SetRoot(root);
    // Fixes the detail level for the walk, so the level handed to the drawn nodes is known to be
    // 2.
    m_engine->m_detail_level_override = 2;

    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(0.0f, 10.0f, 0.0f);
    // Moves the hidden node by 10 in y. Its child must still inherit this, because hiding skips
    // only the node's own drawing, not its transform.
    hidden->SetLocalMatrix(m);
    m_db->Render(IDENTITY_MATRIX);
    // A new child goes in front of its siblings, so root's children are visited as b, a and those
    // of a as stop, a1. "hidden" leaves no entry though its child does; "stop" leaves one though
    // its child doesn't.
    EXPECT_EQ(log, (std::vector<std::string>{"root", "b", "under_hidden", "a", "stop", "a1"}));
    auto* under_hidden = static_cast<RecordingNode*>(hidden->GetFirstChild());
    EXPECT_FLOAT_EQ(under_hidden->m_rendered_world.T.y, 10.0f);
    EXPECT_EQ(under_hidden->m_level, 2);
    // The hidden node was never rendered, so it still holds -99 and not the override's 2.
    EXPECT_EQ(hidden->m_level, -99);
}

TEST_F(DatabaseLists, RenderStackHoldsNinetyNineLevels)
{
    struct Case
    {
        int depth;
        int assertions;
    };
    // One level past the limit is the failing case: 99 nested nodes give no assertion, and 100
    // give exactly one.
    for (Case c : {Case{99, 0}, Case{100, 1}}) {
        SCOPED_TRACE(c.depth);
        VX3D_Database db("chain");
        std::vector<std::string> log;
        VX3D_Node* parent = nullptr;
        for (int i = 0; i < c.depth; ++i) {
            // Each node hangs below the one before and only the first becomes the root, so the
            // tree is a single chain whose depth equals its node count.
            VX3D_Node* n = new RecordingNode(&db, parent, "n", &log);
            if (!parent)
                db.SetRoot(n);
            parent = n;
        }
        m_engine->m_detail_level_override = 0;
        Reports::Clear();
        db.Render(IDENTITY_MATRIX);
        EXPECT_EQ(Reports::Count(Reports::Errors(), "Line: 318"), c.assertions);
        // Every node draws; the walk never writes past its stack.
        EXPECT_EQ(static_cast<int>(log.size()), c.depth);
    }
}

TEST_F(DatabaseLists, BoundsWithoutPointsOrRootAreZero)
{
    // The database has no root yet, so this call must cope with an empty tree.
    m_db->CalculateBounds();
    EXPECT_EQ(m_db->m_bounding_radius, 0.0f);
    auto* root = new VX3D_Node(m_db, nullptr, "root", true);
    new VX3D_Node(m_db, root, "child", true);
    m_db->SetRoot(root);
    // Now there is a tree, but its nodes carry no points. The box must come out as exact zeros,
    // not as whatever start values a search for minimum and maximum would use.
    m_db->CalculateBounds();
    EXPECT_EQ(m_db->m_bounding_box.m_min, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_db->m_bounding_box.m_max, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(m_db->m_bounding_radius, 0.0f);
}

TEST_F(DatabaseLists, MeshFlagReachesPlainMeshesOnly)
{
    auto* mesh = new VX3D_Mesh(m_db, nullptr, "hull");
    auto* plain = new VX3D_Node(m_db, nullptr, "plain", true);
    u32 before = mesh->GetRenderFlags();
    m_db->SetMeshFlag(true);
    // Only bit 0 is added; comparing with the earlier value shows that the other render flags are
    // kept.
    EXPECT_EQ(mesh->GetRenderFlags(), before | 1u);
    EXPECT_EQ(plain->GetFlags() & 1u, 0u);
    m_db->SetMeshFlag(false);
    EXPECT_EQ(mesh->GetRenderFlags() & 1u, 0u);
}
