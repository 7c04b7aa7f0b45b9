// The VXM reader and writer: version gates, section layout, the node rules,
// animation binding, bad input of every kind, and write-read round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "VX3D_AnimationChannel.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_ParticleEmitter_Spray.h"
#include "VX3D_TextureMaterial.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// A file of the given version with a lighting material "mat", the nodes root
// and child, and (from 1.6) one animation reference to a missing node.
VxmBuilder FileOfVersion(float version, const char* magic = "Vexor3D_SW")
{
    // Sections follow in the reader's fixed order, each led by a u16 count, so a section with
    // nothing in it still has to write its zero.
    VxmBuilder b;
    b.Header(version, magic);
    // Before 1.7 a section of old texture materials stands ahead of the lighting materials.
    // Without this zero the reader would take the lighting material count for the count of that
    // section.
    if (version < 1.7f)
        b.U16(0);
    // In 1.4 files the mode byte is stored one too high, so 2 there and 1 in later versions both
    // load as mode 1.
    b.U16(1).LightingMaterial(version, "mat", version <= 1.4f ? 2 : 1);
    b.U16(2).PlainNode("root", nullptr).PlainNode("child", "root", 1.0f, 2.0f, 3.0f);
    b.U16(0);
    // The animation reference section exists from 1.6 and its time offset from 1.8. A 1.6 record
    // thus ends after the two names. A float written there too early would be left over, and the
    // test's IsAtEnd check would fail.
    if (version >= 1.6f) {
        b.U16(1).U8(0).Str("nowhere").Str("anim");
        if (version >= 1.8f)
            b.F32(0.25f);
    }
    return b;
}

// A float-scale animation record for node.
void ScaleAnimation(VxmBuilder& b, const char* node, std::vector<float> keys, float duration = 2.0f)
{
    // The key count comes from the vector, so it agrees with the keys that follow; a test that
    // needs a false count writes its record by hand. The byte 5 goes with float keys, where
    // MatrixAnimation writes 0 for matrix keys.
    b.Str(node).U16(static_cast<unsigned>(keys.size())).F32(duration).U8(5).U8(0);
    for (float k : keys)
        b.F32(k);
}

void MatrixAnimation(VxmBuilder& b, const char* node, const std::vector<Matrix34>& keys, float duration = 2.0f)
{
    // The layout is that of ScaleAnimation up to the type byte, which is 0 here and tells the
    // reader to expect a whole matrix per key.
    b.Str(node).U16(static_cast<unsigned>(keys.size())).F32(duration).U8(0).U8(0);
    for (const Matrix34& k : keys)
        b.Matrix(k);
}

Matrix34 Translation(float x, float y, float z)
{
    // Starting from the identity keeps the three axes orthogonal, so these keys give the reader no
    // cause for its warning about non-orthogonal matrices.
    Matrix34 m = IDENTITY_MATRIX;
    m.T = Vector3(x, y, z);
    return m;
}
} // namespace

// Fixture of the reader tests. ExpectNothingRegistered compares the engine's database count with
// the one taken at set-up, so a test has to delete the databases it loaded itself before calling
// it.
class VXMReader : public EngineFixture
{
protected:
    // Only the engine's own databases are left after a rejected file.
    void ExpectNothingRegistered() { EXPECT_EQ(m_engine->GetDatabaseCount(), m_initial_databases); }
};

// Walks one file shape through each version and checks both ends of the accepted range, 1.4 and
// 1.93, with a value just outside each: 1.3999 is too old and 1.9301 too new.
TEST_F(VXMReader, VersionGatesAndMagics)
{
    struct Case
    {
        const char* magic;
        float version;
        bool accepted;
        // Text expected once among the errors of a refused file; null for the accepted rows, which
        // must report no error at all.
        const char* error;
    };
    const Case cases[] = {
        {"Vexor3D_SW", 1.4f, true, nullptr},
        {"ZentrovaDB", 1.4f, true, nullptr},
        {"Vexor3D_SW", 1.5f, true, nullptr},
        {"Vexor3D_SW", 1.6f, true, nullptr},
        {"Vexor3D_SW", 1.7f, true, nullptr},
        {"Vexor3D_SW", 1.8f, true, nullptr},
        {"Vexor3D_SW", 1.9f, true, nullptr},
        {"Vexor3D_SW", 1.93f, true, nullptr},
        {"Vexor3D_SW", 1.3999f, false, "too old - cannot read"},
        {"Vexor3D_SW", 1.9301f, false, "too new - cannot read"},
        {"Vexor3D_SW", NAN, false, "no valid version"},
        {"Vexor3D_XX", 1.93f, false, ".VXM off : 'memory.vxm'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.magic) + " " + std::to_string(c.version));
        Reports::Clear();
        // FileOfVersion chooses sections by comparing the version, and NaN makes each such
        // comparison false. The NaN row therefore gets a stand-by version here and is replaced by
        // a bare header just below.
        VxmBuilder b = FileOfVersion(std::isnan(c.version) ? 1.93f : c.version, c.magic);
        if (std::isnan(c.version)) {
            // Only a header is written, with no section behind it. The expected message is the one
            // about the version, so the reader has to judge the number before it looks for any
            // content.
            b = VxmBuilder();
            b.Header(NAN);
        }
        // The stream is opened here and not through ReadVxm because IsAtEnd and GetVersion are
        // asked of it after the read. The name given to OpenMemory is the one the wrong-magic
        // message quotes.
        VX3D_BinaryFileStream s;
        ASSERT_EQ(s.OpenMemory(b.Bytes().data(), static_cast<unsigned>(b.Size()), "memory.vxm"), 0);
        VX3D_Database* db = s.ReadDatabase(1.0f, "gated");
        if (c.accepted) {
            ASSERT_NE(db, nullptr) << Reports::All();
            // Every gated field was read: nothing is left over.
            EXPECT_TRUE(s.IsAtEnd());
            EXPECT_EQ(s.GetVersion(), c.version);
            EXPECT_EQ(db->GetCount(VX3D_LIST_NODES), 2);
            EXPECT_EQ(Reports::Errors().size(), 0u) << Reports::All();
            // The reference to the missing node "nowhere" costs a warning and not the file.
            // Versions 1.4 and 1.5 have no such section, so they must give no warning.
            EXPECT_EQ(Reports::Count(Reports::Warnings(), "Can't find node for AnimRef anim_id: anim"),
                      c.version >= 1.6f ? 1 : 0);
            // The refused rows count the engine's databases, so one left over from an accepted row
            // would make them fail.
            delete db;
        } else {
            EXPECT_EQ(db, nullptr);
            EXPECT_EQ(Reports::Count(Reports::Errors(), c.error), 1) << Reports::All();
            ExpectNothingRegistered();
        }
    }
}

// Checks the shift of the mode byte in 1.4 files, including its wrap at zero, and that modes the
// engine does not know are reported but still stored.
TEST_F(VXMReader, ModeBytesOfVersionOnePointFourAreOneHigh)
{
    struct Case
    {
        float version;
        unsigned modeByte;
        int mode; // modes of 3 and more are reported and kept
    };
    // The 1.4 rows lose one: 2 gives 1, 1 gives 0, and 0 wraps round to 255 as an unsigned byte
    // does. From 1.5 the byte is taken as it is, so 2 stays 2.
    const Case cases[] = {{1.4f, 2, 1}, {1.5f, 2, 2}, {1.4f, 1, 0}, {1.4f, 0, 255}, {1.5f, 3, 3}, {1.93f, 255, 255}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " byte " + std::to_string(c.modeByte));
        Reports::Clear();
        // Each row needs its own name. Materials are shared through "Global", where a name already
        // present wins, so a repeated name would hand back the material of an earlier row.
        std::string name = "mode_material_" + std::to_string(made++);
        VxmBuilder b;
        b.Header(c.version);
        if (c.version < 1.7f)
            b.U16(0);
        b.U16(1).LightingMaterial(c.version, name.c_str(), c.modeByte);
        b.U16(1).PlainNode("root", nullptr).U16(0);
        if (c.version >= 1.6f)
            b.U16(0);
        VX3D_Database* db = ReadVxm(b.Bytes());
        auto* m = static_cast<VX3D_LightingMaterial*>(Global()->FindElement(name.c_str(), VX3D_LIST_LIGHTING_MATERIALS));
        ASSERT_NE(db, nullptr) << Reports::All();
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->m_mode, c.mode);
        // The constructor's assertion is the only report of an unknown mode.
        const int reported = c.mode >= 3 ? 1 : 0;
        // The report is looked for by the source file it names, and the line below compares the
        // total. Together they show that the one assertion is there and that nothing else was
        // reported.
        EXPECT_EQ(Reports::Count(Reports::Errors(), "VX3D_LightingMaterial.cpp"), reported) << Reports::All();
        EXPECT_EQ(static_cast<int>(Reports::Errors().size()), reported) << Reports::All();
        // Shared materials live in "Global", not in the file's database.
        EXPECT_EQ(db->GetCount(VX3D_LIST_LIGHTING_MATERIALS), 0);
        delete db;
    }
}

// When a file brings a lighting material whose name "Global" already knows, the existing one stays
// and the file's record is read and dropped. Names are compared without regard to case.
TEST_F(VXMReader, MaterialsAlreadyInGlobalAreDropped)
{
    VxmBuilder b;
    // "DEFAULT" differs from the engine's own "default" only in case, so its values must vanish,
    // while "fresh" is new and must arrive with its 0.25 colours.
    b.Header(1.93f).U16(2).LightingMaterial(1.93f, "DEFAULT", 2, 0.25f).LightingMaterial(1.93f, "fresh", 2, 0.25f);
    b.U16(1).PlainNode("root", nullptr).U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    // Two means the engine's default and "fresh". A second default added under the other spelling
    // would make it three.
    EXPECT_EQ(Global()->GetCount(VX3D_LIST_LIGHTING_MATERIALS), 2);
    auto* def = static_cast<VX3D_LightingMaterial*>(Global()->FindElement("default", VX3D_LIST_LIGHTING_MATERIALS));
    // The same pointer proves that the default material was not replaced, and its black ambient
    // colour that it was not overwritten in place either.
    EXPECT_EQ(def, m_engine->GetDefaultLightingMaterial());
    EXPECT_EQ(def->m_ambient, VX3D_Colour(0.0f, 0.0f, 0.0f));
    auto* fresh = static_cast<VX3D_LightingMaterial*>(Global()->FindElement("fresh", VX3D_LIST_LIGHTING_MATERIALS));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_diffuse, VX3D_Colour(0.25f, 0.25f, 0.25f));
    EXPECT_FLOAT_EQ(fresh->m_specular_power, 2.0f);
    delete db;
}

// Parents are given by name and names may repeat, so the order of the records decides the tree.
// The test first shows that a wrong node count fails, then reads the same nodes with the right
// count.
TEST_F(VXMReader, ParentsResolveToTheNewestNodeAndTheLastParentlessIsRoot)
{
    VxmBuilder b;
    // After five records the reader still wants a sixth. It takes the two zero counts at the end
    // for the start of that record and then runs out of bytes.
    b.Header(1.93f).U16(0).U16(6);
    b.PlainNode("first", nullptr).PlainNode("A", "first").PlainNode("orphan", "nobody");
    b.PlainNode("A", "orphan").PlainNode("under", "a").U16(0).U16(0);
    // The node count says six; only five records follow, so the file must fail.
    VX3D_Database* short_db = ReadVxm(b.Bytes());
    EXPECT_EQ(short_db, nullptr);
    ExpectNothingRegistered();

    VxmBuilder ok;
    ok.Header(1.93f).U16(0).U16(5);
    ok.PlainNode("first", nullptr).PlainNode("A", "first").PlainNode("orphan", "nobody");
    // At this point two nodes are called "A". "under" asks for "a" and gets the later one, which
    // hangs below "orphan"; the earlier one would lead to "first".
    ok.PlainNode("A", "orphan").PlainNode("under", "a").U16(0).U16(0);
    VX3D_Database* db = ReadVxm(ok.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    VX3D_Node* root = db->GetRoot();
    ASSERT_NE(root, nullptr);
    // "first" has no parent name, and "orphan" names a parent that does not exist, so both are
    // without a parent. The later of the two becomes the root.
    EXPECT_STREQ(root->GetName(), "orphan");
    VX3D_Node* under = static_cast<VX3D_Node*>(db->FindElement("under", VX3D_LIST_NODES));
    ASSERT_NE(under->GetParent(), nullptr);
    // Both levels are checked because the two nodes "A" share a name: only the grandparent tells
    // which of them was chosen.
    EXPECT_EQ(under->GetParent()->GetParent(), root);
    delete db;
}

// The load scale multiplies positions and leaves the axes at unit length. With scale 2 the root
// moves from (1, 2, 3) to (2, 4, 6), and its X axis stays (1, 0, 0).
TEST_F(VXMReader, LoadScaleMovesTranslationsOnly)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(2).PlainNode("root", nullptr, 1.0f, 2.0f, 3.0f).PlainNode("c", "root", -1.0f, 0.5f, 0.0f);
    b.U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes(), "scaled", 2.0f);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->GetRoot()->GetUnscaledMatrix().T, Vector3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(db->GetRoot()->GetUnscaledMatrix().X, Vector3(1.0f, 0.0f, 0.0f));
    auto* c = static_cast<VX3D_Node*>(db->FindElement("c", VX3D_LIST_NODES));
    // The child's own translation is scaled as well, from (-1, 0.5, 0) to (-2, 1, 0). Each node is
    // scaled in its parent's space, so parent and child keep their proportions.
    EXPECT_EQ(c->GetUnscaledMatrix().T, Vector3(-2.0f, 1.0f, 0.0f));
    EXPECT_STREQ(db->GetName(), "scaled");
    delete db;
}

// Some node names are special: the database remembers the hardpoints and damage nodes as it reads
// them, whatever their case. A node without a name can still be found, under "Undefined".
TEST_F(VXMReader, NamedNodesAndNullNames)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(4).PlainNode("root", nullptr).PlainNode("HardPoints", "root").PlainNode("damage", "root");
    b.PlainNode(nullptr, "root").U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr);
    ASSERT_NE(db->GetHardpointsNode(), nullptr);
    // Both low flag bits must be set, which is why the masked value is compared with 3 and not
    // just tested for being nonzero.
    EXPECT_EQ(db->GetHardpointsNode()->GetFlags() & 3u, 3u);
    EXPECT_STREQ(db->GetDamageNode()->GetName(), "damage");
    EXPECT_EQ(db->GetLightsNode(), nullptr);
    EXPECT_NE(db->FindElement("Undefined", VX3D_LIST_NODES), nullptr);
    delete db;
}

// Five records go in and two channels come out. The record for "gun" is dropped because the node
// lies below the hardpoints, "missing" has no node, and the last record for "grow" has no keys.
TEST_F(VXMReader, AnimationsBindToTheirNodes)
{
    VxmBuilder full;
    full.Header(1.93f).U16(0).U16(5).PlainNode("root", nullptr).PlainNode("spin", "root").PlainNode("grow", "root");
    full.PlainNode("hardpoints", "root").PlainNode("gun", "hardpoints");
    full.U16(5);
    MatrixAnimation(full, "spin", {Translation(1.0f, 0.0f, 0.0f), Translation(2.0f, 0.0f, 0.0f)});
    ScaleAnimation(full, "grow", {3.0f, 4.0f});
    ScaleAnimation(full, "gun", {1.0f});
    ScaleAnimation(full, "missing", {1.0f});
    // A record without keys for a node that is already animated must neither add a channel nor
    // disturb the first one, whose scale of 3 is checked at the end.
    ScaleAnimation(full, "grow", {});
    full.U16(0);
    Reports::Clear();
    VX3D_Database* db = ReadVxm(full.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Found animated hardpoint 'gun'"), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "'missing' has no node"), 1);
    // Only the two bound channels stay.
    EXPECT_EQ(db->GetCount(VX3D_LIST_ANIMATION_CHANNELS), 2);

    auto* spin = static_cast<VX3D_Node*>(db->FindElement("spin", VX3D_LIST_NODES));
    auto* grow = static_cast<VX3D_Node*>(db->FindElement("grow", VX3D_LIST_NODES));
    // Both nodes were stored with identity matrices. Once a channel drives a node that shortcut no
    // longer holds, so binding has to clear the flag even before the first evaluation.
    EXPECT_FALSE(spin->GetFlags() & VX3D_NODE_IDENTITY);
    EXPECT_FALSE(grow->GetFlags() & VX3D_NODE_IDENTITY);
    // The animation time is static and shared by all channels, so it is set before evaluating
    // rather than taken over from an earlier test. At time 0 the first keys apply: translation (1,
    // 0, 0) and scale 3.
    VX3D_AnimationChannel::SetAnimationTime(0.0f);
    for (VX3D_DatabaseElement* e = db->GetFirstAnimationChannel(); e; e = e->GetNextAnimationChannel())
        static_cast<VX3D_AnimationChannel*>(e)->Evaluate(nullptr);
    EXPECT_EQ(spin->GetUnscaledMatrix().T, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_FLOAT_EQ(grow->GetScale(), 3.0f);
    delete db;
}

// Each case is a file that is well formed except for one value or count. It must give no database,
// exactly one error with the expected text, and leave no database behind.
TEST_F(VXMReader, BadRecordsFailCleanly)
{
    struct Case
    {
        const char* what;
        VxmBuilder file;
        const char* error;
    };
    // At 1.93 there is no old texture material section, so the first count that a case adds is
    // that of the lighting materials.
    auto header = [] {
        VxmBuilder b;
        b.Header(1.93f);
        return b;
    };
    std::vector<Case> cases;
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(1);
        ScaleAnimation(b, "root", {1.0f}, 0.0f);
        b.U16(0);
        cases.push_back({"zero duration", b, "invalid duration"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(1);
        // NaN compares false with everything, so a test for "zero or less" alone would let it
        // through. That makes it a case apart from the zero duration.
        ScaleAnimation(b, "root", {1.0f}, NAN);
        b.U16(0);
        cases.push_back({"NaN duration", b, "invalid duration"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(1);
        // Missing keys do not excuse a duration that is not finite. Zero or negative durations
        // without keys do load, as OutOfRangeValuesLoadAsRead shows.
        ScaleAnimation(b, "root", {}, INFINITY);
        b.U16(0);
        cases.push_back({"infinite duration without keys", b, "invalid duration"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(1);
        // The first key is good and the second is not, so the check has to cover each key and not
        // just the first.
        ScaleAnimation(b, "root", {1.0f, INFINITY});
        b.U16(0);
        cases.push_back({"infinite scale key", b, "invalid key"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(1);
        Matrix34 bad = IDENTITY_MATRIX;
        // One bad component in the second matrix is enough. The error must be the one about the
        // key, which shows that the components are tested and not only the record's size.
        bad.T.y = NAN;
        MatrixAnimation(b, "root", {IDENTITY_MATRIX, bad});
        b.U16(0);
        cases.push_back({"NaN matrix key", b, "invalid key"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(1);
        // The record claims 60000 matrix keys and holds one. The error text shows that the count
        // is held against the bytes left in the file, not found out by running off the end.
        b.Str("root").U16(60000).F32(1.0f).U8(0).U8(0).Identity();
        b.U16(0);
        cases.push_back({"more keys than bytes", b, "more keys than the file holds"});
    }
    {
        VxmBuilder b = header();
        b.U16(1).Str("hot");
        // The nine floats are ambient, diffuse and specular, three each. Index 4 is thus the green
        // of the diffuse colour, with good values on both sides of it.
        for (int i = 0; i < 9; ++i)
            b.F32(i == 4 ? NAN : 0.5f);
        b.F32(2.0f).U8(1).U8(0).U16(1).PlainNode("root", nullptr).U16(0).U16(0);
        cases.push_back({"NaN colour", b, "'hot' has an invalid colour"});
    }
    {
        VxmBuilder b = header();
        b.U16(1).Str("hot");
        for (int i = 0; i < 9; ++i)
            b.F32(0.5f);
        b.F32(INFINITY).U8(1).U8(0).U16(1).PlainNode("root", nullptr).U16(0).U16(0);
        cases.push_back({"infinite power", b, "'hot' has an invalid power"});
    }
    {
        VxmBuilder b;
        // Version 1.5 still has the old texture materials, so the counts shift: one texture
        // material here, then no lighting materials, one node and no animations. There are no
        // animation references before 1.6.
        b.Header(1.5f).U16(1).Str("old").Str("tex").F32(NAN).U8(2).U8(1).U8(2);
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(0);
        cases.push_back({"NaN transparency", b, "'old' has an invalid transparency"});
    }
    // Lights: colour r, g, b, range, falloff, one of them not finite.
    for (int bad = 0; bad < 5; ++bad) {
        // Each pass spoils one of the five values and leaves the others at 1. Odd positions get
        // infinity and even ones NaN, so both kinds of bad number occur without doubling the
        // cases.
        VxmBuilder b = header();
        b.U16(0).U16(2).PlainNode("root", nullptr).U16(2).Str("lamp").Str("root").Identity().U8(2);
        for (int i = 0; i < 5; ++i)
            b.F32(i != bad ? 1.0f : (bad % 2 ? INFINITY : NAN));
        b.U16(0).U16(0);
        // The order of these names has to match the order in which the record stores its values,
        // or a failure would be traced to the wrong one.
        static const char* const what[5] = {"light red", "light green", "light blue", "light range", "light falloff"};
        cases.push_back({what[bad], b, "light 'lamp' has an invalid colour, range or falloff"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).U16(0).Str("root").Str(nullptr);
        Matrix34 m = IDENTITY_MATRIX;
        m.T.x = INFINITY;
        b.Matrix(m).U16(0).U16(0);
        cases.push_back({"infinite translation", b, "invalid matrix"});
    }
    {
        VxmBuilder b = header();
        b.U16(0).U16(1).U16(0).Str("root").Str(nullptr);
        Matrix34 m = IDENTITY_MATRIX;
        // Here an axis is spoiled instead of the translation. Both cases expect the same message,
        // so the check has to cover the whole matrix.
        m.Y.z = NAN;
        b.Matrix(m).U16(0).U16(0);
        cases.push_back({"NaN rotation", b, "invalid matrix"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports::Clear();
        EXPECT_EQ(ReadVxm(c.file.Bytes()), nullptr);
        EXPECT_EQ(Reports::Count(Reports::Errors(), c.error), 1) << Reports::All();
        // A matrix with a value that is not finite has to be refused before its axes are tested,
        // or the one real error would come with a misleading warning.
        EXPECT_EQ(Reports::Count(Reports::Warnings(), "non-orthogonal"), 0) << Reports::All();
        ExpectNothingRegistered();
    }
}

// Values outside their usual range, as old files carry them, load as read: a
// lighting material's colours, a node kind above 16, an old texture material's
// transparency, an animation record without keys and without a duration.
TEST_F(VXMReader, OutOfRangeValuesLoadAsRead)
{
    struct Case
    {
        const char* what;
        VxmBuilder file;
        // Number of failed checks the file is expected to report while still loading; also the
        // total number of errors allowed.
        int assertions;                               // reports of the reader's checks
        std::function<void(VX3D_Database*)> check; // on the loaded database
    };
    std::vector<Case> cases;
    {
        VxmBuilder b;
        b.Header(1.93f).U16(1).Str("glowing");
        // Ambient, diffuse and specular in turn, with values below 0 and above 1 in each of the
        // first two. None may be clamped on the way in.
        const float values[9] = {-0.5f, 0.0f, 2.0f, 1.5f, -1.0f, 0.25f, 3.0f, 0.0f, 0.0f};
        for (float v : values)
            b.F32(v);
        b.F32(-2.0f).U8(0).U8(0).U16(1).PlainNode("root", nullptr).U16(0).U16(0);
        // This check ignores the database it is given, because the material ends up in "Global".
        cases.push_back({"colours outside 0..1", b, 0, [this](VX3D_Database*) {
                             auto* m = static_cast<VX3D_LightingMaterial*>(
                                 Global()->FindElement("glowing", VX3D_LIST_LIGHTING_MATERIALS));
                             ASSERT_NE(m, nullptr);
                             EXPECT_EQ(m->m_ambient, VX3D_Colour(-0.5f, 0.0f, 2.0f));
                             EXPECT_EQ(m->m_diffuse, VX3D_Colour(1.5f, -1.0f, 0.25f));
                             EXPECT_EQ(m->m_specular, VX3D_Colour(3.0f, 0.0f, 0.0f));
                             EXPECT_FLOAT_EQ(m->m_specular_power, -2.0f);
                             EXPECT_EQ(m->m_mode, 0);
                         }});
    }
    {
        VxmBuilder b;
        b.Header(1.93f).U16(0).U16(3).PlainNode("root", nullptr);
        // Kind 17 is just past the known range and 65535 is the largest a u16 can hold. Each
        // raises one report, hence the 2, and the node is then made from its name and matrix as a
        // plain node would be.
        b.U16(17).Str("odd").Str("root").Translation(1.0f, 2.0f, 3.0f);
        b.U16(65535).Str("GEOMETRY_odd").Str("root").Identity();
        b.U16(0).U16(0);
        cases.push_back({"node kinds above 16", b, 2, [](VX3D_Database* db) {
                             auto* odd = static_cast<VX3D_Node*>(db->FindElement("odd", VX3D_LIST_NODES));
                             ASSERT_NE(odd, nullptr);
                             EXPECT_EQ(odd->GetType(), VX3D_TYPE_NODE);
                             EXPECT_EQ(odd->GetParent(), db->GetRoot());
                             EXPECT_EQ(odd->GetUnscaledMatrix().T, Vector3(1.0f, 2.0f, 3.0f));
                             // The name rule still works for an unknown kind: a name that begins
                             // with "geometry" in any case gives a level-of-detail control node.
                             VX3D_DatabaseElement* lod = db->FindElement("geometry_odd", VX3D_LIST_NODES);
                             ASSERT_NE(lod, nullptr);
                             EXPECT_EQ(lod->GetType(), VX3D_TYPE_LOD_CONTROL_NODE);
                         }});
    }
    {
        VxmBuilder b;
        b.Header(1.5f).U16(2);
        // Old files store transparency and the material keeps opacity, which is one minus it. So
        // 1.5 becomes -0.5 and -0.5 becomes 1.5, again without clamping.
        b.Str("too_clear").Str("oldtex").F32(1.5f).U8(5).U8(6).U8(2);
        b.Str("too_solid").Str("oldtex").F32(-0.5f).U8(2).U8(1).U8(2);
        b.U16(0).U16(1).PlainNode("root", nullptr).U16(0);
        cases.push_back({"old transparency outside 0..1", b, 0, [](VX3D_Database* db) {
                             auto* clear = static_cast<VX3D_TextureMaterial*>(
                                 db->FindElement("too_clear", VX3D_LIST_TEXTURE_MATERIALS));
                             auto* solid = static_cast<VX3D_TextureMaterial*>(
                                 db->FindElement("too_solid", VX3D_LIST_TEXTURE_MATERIALS));
                             ASSERT_NE(clear, nullptr);
                             ASSERT_NE(solid, nullptr);
                             EXPECT_FLOAT_EQ(clear->m_opacity, -0.5f);
                             EXPECT_FLOAT_EQ(solid->m_opacity, 1.5f);
                         }});
    }
    {
        VxmBuilder b;
        // Of the four records the first three have no keys and durations of 0, -3 and -1. They
        // must be passed over at their exact length, or the last one, with two keys, would be read
        // from the wrong place.
        b.Header(1.93f).U16(0).U16(2).PlainNode("root", nullptr).PlainNode("grow", "root").U16(4);
        ScaleAnimation(b, "grow", {}, 0.0f);
        ScaleAnimation(b, "root", {}, -3.0f);
        MatrixAnimation(b, "root", {}, -1.0f);
        ScaleAnimation(b, "grow", {2.0f, 4.0f});
        b.U16(0);
        cases.push_back({"keyless records without a duration", b, 0, [](VX3D_Database* db) {
                             // Only the record with keys makes a channel; the file reads on.
                             ASSERT_EQ(db->GetCount(VX3D_LIST_ANIMATION_CHANNELS), 1);
                             auto* grow = static_cast<VX3D_Node*>(db->FindElement("grow", VX3D_LIST_NODES));
                             auto* channel = static_cast<VX3D_AnimationChannel*>(db->GetFirstAnimationChannel());
                             // The channel writes straight into the node's scale field. Comparing
                             // the addresses shows that the surviving channel is the float record
                             // for "grow" and not one of those for "root".
                             EXPECT_EQ(channel->m_target, grow->GetScaleField());
                             EXPECT_FLOAT_EQ(channel->m_duration, 2.0f);
                         }});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports::Clear();
        VX3D_Database* db = ReadVxm(c.file.Bytes());
        ASSERT_NE(db, nullptr) << Reports::All();
        // The total comes first, then the two texts. Equal numbers in all three mean that each
        // error is the expected assertion and comes from the same place in the source; moving that
        // check means updating the text here.
        EXPECT_EQ(static_cast<int>(Reports::Errors().size()), c.assertions) << Reports::All();
        EXPECT_EQ(Reports::Count(Reports::Errors(), "ASSERTION FAILED"), c.assertions) << Reports::All();
        EXPECT_EQ(Reports::Count(Reports::Errors(), "Line: 278"), c.assertions) << Reports::All();
        // An ASSERT that fails inside the check leaves only the lambda, so the loop goes on and
        // the database is still deleted.
        c.check(db);
        delete db;
    }
}

// Cuts one good file at every length from 0 to one byte short. Each section has something in it,
// so the cuts fall inside materials, nodes, both kinds of animation keys and an animation
// reference.
TEST_F(VXMReader, EveryTruncationFailsCleanly)
{
    VxmBuilder b;
    b.Header(1.93f).U16(1).LightingMaterial(1.93f, "cut_material", 1);
    b.U16(3).PlainNode("root", nullptr).PlainNode("a", "root", 1.0f, 0.0f, 0.0f).PlainNode("b", "a");
    b.U16(2);
    MatrixAnimation(b, "a", {Translation(1.0f, 0.0f, 0.0f), Translation(0.0f, 1.0f, 0.0f)});
    ScaleAnimation(b, "b", {1.0f, 2.0f, 3.0f});
    b.U16(1).U8(0).Str("a").Str("uv").F32(0.5f);
    const std::vector<unsigned char>& full = b.Bytes();
    // The uncut file has to load first. If it were bad itself, the failures below would prove
    // nothing about the cuts.
    VX3D_Database* whole = ReadVxm(full);
    ASSERT_NE(whole, nullptr) << Reports::All();
    delete whole;
    for (size_t length = 0; length < full.size(); ++length) {
        SCOPED_TRACE(length);
        // The bytes are copied into a vector of the exact length, so the missing part is really
        // absent and not still lying behind the end of the data.
        std::vector<unsigned char> cut(full.begin(), full.begin() + static_cast<long>(length));
        Reports::Clear();
        EXPECT_EQ(ReadVxm(cut), nullptr);
        // Which message appears depends on where the cut falls, and more than one may be given, so
        // only the presence of an error is checked.
        EXPECT_GE(Reports::Errors().size(), 1u);
        // Only the real error: no warning about a matrix made of the missing bytes.
        EXPECT_EQ(Reports::Count(Reports::Warnings(), "non-orthogonal"), 0) << Reports::All();
        ExpectNothingRegistered();
    }
}

// A file that fails takes back what it put into "Global", so that a later good
// file's materials of the same names are the ones drawn.
TEST_F(VXMReader, AFailedReadTakesBackWhatItSharedThroughGlobal)
{
    // The count of each list in "Global" is taken before the read. Comparing them all afterwards
    // also catches leftovers in lists that the test does not name.
    int before[VX3D_LIST_COUNT];
    for (int list = 0; list < VX3D_LIST_COUNT; ++list)
        before[list] = Global()->GetCount(static_cast<VX3D_DatabaseList>(list));
    // Two materials, a mesh with a texture of its own, then a record cut short.
    VxmBuilder bad;
    bad.Header(1.93f).U16(2).LightingMaterial(1.93f, "shared_lm", 1, 0.25f).LightingMaterial(1.93f, "Other_LM", 2);
    bad.U16(3).PlainNode("root", nullptr).U16(1).Str("hull").Str("root").Identity();
    // Same layout as MeshPayload, except that the texture count is 1 and a texture name follows
    // it. This puts a texture of the failing file into play besides its two materials.
    bad.Str(nullptr).U32(0).U32(1).Str("failed_file_texture").U32(0).Str(nullptr).U16(0);
    bad.U16(1).U16(1).U16(0).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).U8(1).U16(0);
    // The third node is a light that stops after the first of its five values, itself NaN. By then
    // the materials and the mesh have been read, so there is something to take back.
    bad.U16(2).Str("lamp").Str("root").Identity().U8(2).F32(NAN);
    Reports::Clear();
    EXPECT_EQ(ReadVxm(bad.Bytes()), nullptr);
    ExpectNothingRegistered();
    for (int list = 0; list < VX3D_LIST_COUNT; ++list)
        EXPECT_EQ(Global()->GetCount(static_cast<VX3D_DatabaseList>(list)), before[list]) << "list " << list;
    EXPECT_EQ(Global()->FindElement("shared_lm", VX3D_LIST_LIGHTING_MATERIALS), nullptr);
    EXPECT_EQ(Global()->FindElement("failed_file_texture", VX3D_LIST_TEXTURES), nullptr);

    // The same name in another case, with other values. Had the failed file's material stayed,
    // this one would be dropped as a duplicate, and the colour would be 0.25 and the mode 1
    // instead of 0.75 and 2.
    VxmBuilder good;
    good.Header(1.93f).U16(1).LightingMaterial(1.93f, "SHARED_LM", 2, 0.75f);
    good.U16(1).PlainNode("root", nullptr).U16(0).U16(0);
    VX3D_Database* db = ReadVxm(good.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    auto* shared = static_cast<VX3D_LightingMaterial*>(Global()->FindElement("shared_lm", VX3D_LIST_LIGHTING_MATERIALS));
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->m_diffuse, VX3D_Colour(0.75f, 0.75f, 0.75f));
    EXPECT_EQ(shared->m_mode, 2);
    // What was there before the failed read stays.
    EXPECT_EQ(Global()->FindElement("default", VX3D_LIST_LIGHTING_MATERIALS), m_engine->GetDefaultLightingMaterial());
    delete db;
}

// A chain of 300 nodes, each the child of the one before, is well formed but too deep. The reader
// must refuse it with one error, not one for each level beyond its limit.
TEST_F(VXMReader, DeepNestingIsRefused)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(300);
    b.PlainNode("n0", nullptr);
    for (int i = 1; i < 300; ++i)
        b.PlainNode(("n" + std::to_string(i)).c_str(), ("n" + std::to_string(i - 1)).c_str());
    b.U16(0).U16(0);
    Reports::Clear();
    EXPECT_EQ(ReadVxm(b.Bytes()), nullptr);
    EXPECT_EQ(Reports::Count(Reports::Errors(), "levels deep"), 1);
    ExpectNothingRegistered();
}

// An animation reference applies to meshes only. "root" exists but is a plain node, so it gets the
// same warning as "none", which does not exist. Neither stops the file from loading.
TEST_F(VXMReader, AnimRefsNeedAMeshNode)
{
    VxmBuilder b;
    b.Header(1.8f).U16(0).U16(1).PlainNode("root", nullptr).U16(0);
    // The second record has no animation name. The warning then prints NULL_STRING in its place,
    // so a missing name has to be handled before the text is put together.
    b.U16(2).U8(0).Str("root").Str("uvscroll").F32(0.0f).U8(0).Str("none").Str(nullptr).F32(0.0f);
    Reports::Clear();
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Can't find node for AnimRef anim_id: uvscroll"), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Can't find node for AnimRef anim_id: NULL_STRING"), 1);
    delete db;
}

// Reading puts each new child in front of its siblings, so one read and write turns the order
// round and two restore it. Bytes may therefore be compared only between files that are an even
// number of cycles apart.
TEST_F(VXMReader, ChildrenReverseOnWriteAndBytesSettleAfterTwoCycles)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(5).PlainNode("root", nullptr).PlainNode("A", "root", 1.0f, 0.0f, 0.0f);
    b.PlainNode("B", "root", 2.0f, 0.0f, 0.0f).PlainNode("C", "root", 3.0f, 0.0f, 0.0f).PlainNode("A1", "A");
    b.U16(2);
    MatrixAnimation(b, "A", {Translation(1.0f, 0.0f, 0.0f), Translation(1.0f, 5.0f, 0.0f)}, 3.0f);
    ScaleAnimation(b, "C", {1.0f, 2.0f});
    b.U16(0);

    VX3D_Database* first = ReadVxm(b.Bytes(), "first");
    ASSERT_NE(first, nullptr) << Reports::All();
    std::vector<unsigned char> one = WriteVxm(first);
    ASSERT_FALSE(one.empty());

    VX3D_Database* second = ReadVxm(one, "second");
    ASSERT_NE(second, nullptr);
    std::vector<std::string> order;
    for (VX3D_Node* c = second->GetRoot()->GetFirstChild(); c; c = c->GetNextSibling())
        order.push_back(c->GetName());
    // Read A, B, C: first child C; written C, B, A; read back: first child A.
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(second->GetCount(VX3D_LIST_NODES), 5);
    EXPECT_EQ(second->GetCount(VX3D_LIST_ANIMATION_CHANNELS), 2);
    std::vector<unsigned char> two = WriteVxm(second);
    VX3D_Database* third = ReadVxm(two, "third");
    ASSERT_NE(third, nullptr);
    std::vector<unsigned char> three = WriteVxm(third);
    // The first file holds the children as C, B, A, the second as A, B, C and the third as C, B, A
    // again. The second has the same records in another order, hence its equal size.
    EXPECT_EQ(one, three);
    EXPECT_NE(one, two);
    EXPECT_EQ(one.size(), two.size());

    // A subtree writes only its own records.
    auto* a = static_cast<VX3D_Node*>(third->FindElement("A", VX3D_LIST_NODES));
    Reports::Clear();
    // "A" has the one child "A1", which gives two nodes. "A" was not the root of the tree it came
    // from, but it must be the root of the file written from it.
    std::vector<unsigned char> sub = WriteVxm(third, a);
    EXPECT_EQ(Reports::Count(Reports::Messages(), "Writing 2 nodes"), 1);
    VX3D_Database* part = ReadVxm(sub, "part");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->GetCount(VX3D_LIST_NODES), 2);
    EXPECT_STREQ(part->GetRoot()->GetName(), "A");
    delete first;
    delete second;
    delete third;
    delete part;
}

// With the switch set, the writer uses the 1.8 layout. The test looks at the bytes themselves,
// since a reader that shared a mistake with the writer would not show it.
TEST_F(VXMReader, OldFormatWriterWritesVersionOnePointEight)
{
    m_engine->m_old_format_writer = 1;
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(1).PlainNode("root", nullptr).U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr);
    // The material is made in the file's own database, not in "Global", so it is among what the
    // writer stores. Reading it back then places it in "Global", where it is looked up below.
    new VX3D_LightingMaterial(db, "own", 2, COLOUR_RED, COLOUR_GREEN, COLOUR_BLUE, 4.0f, 1);
    std::vector<unsigned char> bytes = WriteVxm(db);
    ASSERT_GE(bytes.size(), 14u);
    float version;
    // The version follows the ten bytes of the magic. Offset 10 is not a multiple of four, so the
    // bytes are copied out rather than read through a float pointer.
    std::memcpy(&version, bytes.data() + 10, 4);
    EXPECT_EQ(version, 1.8f);
    // Material: name (2 + 3), 10 floats, mode byte, and no flag byte before 1.9.
    EXPECT_EQ(bytes[14], 1);
    // The first material starts at 16, after the header (14) and the count (2). Its name takes 5
    // bytes and its floats 40, which puts the mode byte at 61 and the low byte of the node count
    // at 62.
    EXPECT_EQ(bytes[16 + 5 + 40], 2);
    EXPECT_EQ(bytes[16 + 5 + 41], 1); // the node count follows at once
    VX3D_Database* back = ReadVxm(bytes, "back");
    ASSERT_NE(back, nullptr) << Reports::All();
    auto* own = static_cast<VX3D_LightingMaterial*>(Global()->FindElement("own", VX3D_LIST_LIGHTING_MATERIALS));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->m_mode, 2);
    EXPECT_EQ(own->m_diffuse, COLOUR_GREEN);
    delete db;
    delete back;
}

// The writer must fail, and say why, when there is no database, when a length or count exceeds its
// 16-bit field, and when the device takes no more bytes.
TEST_F(VXMReader, WriterRefusesWhatItCannotStore)
{
    EXPECT_EQ(VX3D_BinaryFileStream().WriteDatabase(nullptr, nullptr), 1);
    VX3D_Database db("long");
    // String lengths are stored in 16 bits, so 65535 is the longest. Cut down to that width, 70000
    // would become 4464 and the rest of the name would be read as the next fields.
    std::string name(70000, 'n');
    db.SetRoot(new VX3D_Node(&db, nullptr, name.c_str(), true));
    Reports::Clear();
    EXPECT_TRUE(WriteVxm(&db).empty());
    EXPECT_GE(Reports::Count(Reports::Errors(), "at most 65535"), 1);

    // 65536 nodes do not fit the u16 node count.
    VX3D_Database many("many");
    VX3D_Node* top = new VX3D_Node(&many, nullptr, "top", false);
    many.SetRoot(top);
    // With "top" this makes 65536 nodes, one more than the field holds. A count stored without a
    // check would wrap to 0.
    for (int i = 0; i < 65535; ++i)
        new VX3D_Node(&many, top, "n", false);
    Reports::Clear();
    EXPECT_TRUE(WriteVxm(&many).empty());
    EXPECT_EQ(Reports::Count(Reports::Errors(), "Cannot write 65536 nodes"), 1) << Reports::All();

    VX3D_BinaryFileStream full;
    // On Linux /dev/full can be opened, but writing to it fails as on a full disk. The error may
    // thus come only after a successful open. Where the device is missing this part is skipped.
    if (full.OpenWrite("/dev/full") == 0) {
        VX3D_Database small("small");
        small.SetRoot(new VX3D_Node(&small, nullptr, "root", true));
        Reports::Clear();
        EXPECT_EQ(full.WriteDatabase(&small, nullptr), 1);
        EXPECT_EQ(Reports::Count(Reports::Errors(), "Could not write"), 1);
    }
}

namespace
{
// A minimal version-1.93 mesh payload: default material, no textures, one
// vertex and one uv, no groups, no indices.
void MeshPayload(VxmBuilder& b, float x, float y, float z)
{
    // Continues a mesh record whose kind, name, parent and matrix the caller has already written.
    // The counts come first and the data after them, so a changed count needs matching data below.
    b.Str(nullptr).U32(0).U32(0).Str(nullptr).U16(0);
    b.U16(1).U16(1).U16(0);
    // The position, which the load scale multiplies, and then the uv pair (0.25, 0.75).
    b.F32(x).F32(y).F32(z).F32(0.25f).F32(0.75f);
    b.U8(1).U16(0);
}
} // namespace

// A 1.5 texture material record turns into a material in the file's own database, unlike the
// lighting materials, which go to "Global". A record without a texture name is read through but
// leaves no material.
TEST_F(VXMReader, OldTextureMaterialsAreMadeFromTheirRecords)
{
    ScratchFolder folder;
    VxmBuilder b;
    b.Header(1.5f).U16(2);
    b.Str("old_additive").Str("nofile").F32(0.25f).U8(2).U8(2).U8(1);
    b.Str("old_blend").Str(nullptr).F32(0.0f).U8(5).U8(6).U8(2);
    b.U16(0).U16(1).PlainNode("root", nullptr).U16(0);
    Reports::Clear();
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    // A record without a texture name makes nothing.
    EXPECT_EQ(db->GetCount(VX3D_LIST_TEXTURE_MATERIALS), 1);
    auto* m = static_cast<VX3D_TextureMaterial*>(db->FindElement("old_additive", VX3D_LIST_TEXTURE_MATERIALS));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->m_fill_mode, 3);
    // One minus the stored transparency of 0.25.
    EXPECT_FLOAT_EQ(m->m_opacity, 0.75f);
    EXPECT_EQ(m->m_filter, 1);
    EXPECT_EQ(m->m_mip_filter, 1);
    EXPECT_EQ(m->m_alpha_test, 0);
    EXPECT_EQ(m->m_source_blend, 2);
    EXPECT_EQ(m->m_destination_blend, 2);
    delete db;
}

// The subtype byte chooses the class: 2 is a point light, 3 a spot light, and any other value
// tried here a directional one. 7 checks that an unknown subtype falls back instead of failing.
TEST_F(VXMReader, LightSubtypesChooseTheLightClass)
{
    struct Case
    {
        unsigned subtype;
        const char* kind;
    };
    for (Case c : {Case{2, "point"}, Case{3, "spot"}, Case{1, "directional"}, Case{7, "directional"}}) {
        SCOPED_TRACE(c.subtype);
        VxmBuilder b;
        b.Header(1.93f).U16(0).U16(2).PlainNode("root", nullptr);
        b.U16(2).Str("lamp").Str("root").Identity().U8(c.subtype).F32(1.0f).F32(0.5f).F32(0.25f).F32(100.0f).F32(10.0f);
        b.U16(0).U16(0);
        VX3D_Database* db = ReadVxm(b.Bytes());
        ASSERT_NE(db, nullptr) << Reports::All();
        VX3D_DatabaseElement* lamp = db->FindElement("lamp", VX3D_LIST_NODES);
        ASSERT_NE(lamp, nullptr);
        EXPECT_EQ(lamp->GetType(), VX3D_TYPE_LIGHT);
        // All three casts are made for each light, so exactly one may succeed. This also holds the
        // classes apart: a spot light derived from the point light would pass two of them.
        bool point = dynamic_cast<VX3D_Point_Light*>(lamp) != nullptr;
        bool spot = dynamic_cast<VX3D_Spot_Light*>(lamp) != nullptr;
        bool directional = dynamic_cast<VX3D_Directional_Light*>(lamp) != nullptr;
        EXPECT_EQ(point, std::string(c.kind) == "point");
        EXPECT_EQ(spot, std::string(c.kind) == "spot");
        EXPECT_EQ(directional, std::string(c.kind) == "directional");
        delete db;
    }
    // A light record cut short fails the file.
    VxmBuilder cut;
    // Everything up to the subtype is there, but only one of the five floats follows.
    cut.Header(1.93f).U16(0).U16(1).U16(2).Str("lamp").Str(nullptr).Identity().U8(2).F32(1.0f);
    EXPECT_EQ(ReadVxm(cut.Bytes()), nullptr);
    ExpectNothingRegistered();
}

// Uv animations live in "Global" as patterns. A reference in the file clones the pattern into the
// new database, points the clone at the mesh's uv offset and gives it the time offset of the
// record.
TEST_F(VXMReader, MeshesScaleAndTakeUvAnimationsFromGlobal)
{
    auto* uv = new AnimationChannel<Vector2>(Global(), "uvscroll", 2);
    uv->SetKey(0, Vector2{0.5f, 0.125f});
    uv->SetKey(1, Vector2{1.0f, 1.0f});
    uv->m_duration = 2.0f;
    new AnimationChannel<float>(Global(), "notuv", 1);

    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(2).PlainNode("root", nullptr, 1.0f, 0.0f, 0.0f);
    b.U16(1).Str("hull").Str("root").Identity();
    MeshPayload(b, 1.0f, 2.0f, 3.0f);
    b.U16(0);
    // Three references, of which one can be used: the second names a channel of floats and not of
    // uv pairs, and the third a channel that "Global" does not have.
    b.U16(3);
    b.U8(0).Str("hull").Str("uvscroll").F32(0.5f);
    b.U8(0).Str("hull").Str("notuv").F32(0.0f);
    b.U8(0).Str("hull").Str("not_in_global").F32(0.0f);
    Reports::Clear();
    VX3D_Database* db = ReadVxm(b.Bytes(), "ship", 2.0f);
    ASSERT_NE(db, nullptr) << Reports::All();
    // The list of nodes holds only nodes, so the first cast needs no check. The second gives null
    // if the node is not a mesh, which the next line catches.
    auto* hull = dynamic_cast<VX3D_Mesh*>(static_cast<VX3D_Node*>(db->FindElement("hull", VX3D_LIST_NODES)));
    ASSERT_NE(hull, nullptr);
    // The load scale of 2 applies to the vertices as well as to node translations, so (1, 2, 3)
    // becomes (2, 4, 6).
    EXPECT_EQ(hull->GetPositions()[0], Vector3(2.0f, 4.0f, 6.0f));
    EXPECT_EQ(db->GetRoot()->GetUnscaledMatrix().T, Vector3(2.0f, 0.0f, 0.0f));
    // Only the uv channel is cloned, bound to the mesh and given the offset.
    ASSERT_EQ(db->GetCount(VX3D_LIST_ANIMATION_CHANNELS), 1);
    auto* clone = static_cast<VX3D_AnimationChannel*>(db->GetFirstAnimationChannel());
    EXPECT_EQ(clone->m_target, &hull->GetUVOffset());
    EXPECT_FLOAT_EQ(clone->m_time_offset, 0.5f);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "'notuv' is not a uv animation"), 1);
    // The pattern itself must stay unbound, or every later evaluation of it would move this one
    // mesh and dangle once its database is deleted.
    EXPECT_EQ(uv->m_target, nullptr);
    // The clone adds its own offset to the shared time: -0.5 + 0.5 = 0, the time of the first key
    // (0.5, 0.125). Without the offset the time would lie before the start.
    VX3D_AnimationChannel::SetAnimationTime(-0.5f);
    clone->Evaluate(nullptr);
    EXPECT_FLOAT_EQ(hull->GetUVOffset().x, 0.5f);
    EXPECT_FLOAT_EQ(hull->GetUVOffset().y, 0.125f);
    delete db;
}

// An emitter record stores little more than the name of a template in "Global". If the template is
// missing the node cannot be made and the whole file fails, whereas a missing animation costs only
// a warning.
TEST_F(VXMReader, EmittersNeedTheirTemplateInGlobal)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(2).PlainNode("root", nullptr);
    b.U16(12).Str("jet").Str("root").Identity().Str("no_template").U16(0).U16(0);
    Reports::Clear();
    EXPECT_EQ(ReadVxm(b.Bytes()), nullptr);
    // The failure is passed up from the template to the node to the file, and each level adds one
    // warning with its own name.
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Could not find particle emitter definition 'no_template'"), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Node 'jet' contains errors."), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), ".VXM 'memory.vxm' contains errors."), 1);
    ExpectNothingRegistered();
}

// The writer stores the lighting materials of the database it is given. Two materials with
// different flags are used, so a flag that was lost or set for all would show in one of them.
TEST_F(VXMReader, LightingMaterialsOfADatabaseRoundTripWithTheirFlag)
{
    VX3D_Database db("own_materials");
    db.SetRoot(new VX3D_Node(&db, nullptr, "root", true));
    auto* glow = new VX3D_LightingMaterial(&db, "glow_rt", 0, COLOUR_RED, COLOUR_WHITE, COLOUR_BLUE, 8.0f, 0);
    // The flag byte exists from version 1.9, so this also needs the writer's normal format and not
    // the 1.8 one.
    glow->m_self_illuminating = 1;
    new VX3D_LightingMaterial(&db, "matte_rt", 1, COLOUR_BLACK, COLOUR_GREY, COLOUR_BLACK, 2.0f, 0);
    std::vector<unsigned char> bytes = WriteVxm(&db);
    ASSERT_FALSE(bytes.empty());
    VX3D_Database* back = ReadVxm(bytes, "back");
    ASSERT_NE(back, nullptr) << Reports::All();
    auto* read = static_cast<VX3D_LightingMaterial*>(Global()->FindElement("glow_rt", VX3D_LIST_LIGHTING_MATERIALS));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->m_mode, 0);
    EXPECT_EQ(read->m_self_illuminating, 1);
    EXPECT_EQ(read->m_ambient, COLOUR_RED);
    EXPECT_EQ(read->m_specular, COLOUR_BLUE);
    EXPECT_FLOAT_EQ(read->m_specular_power, 8.0f);
    auto* matte = static_cast<VX3D_LightingMaterial*>(Global()->FindElement("matte_rt", VX3D_LIST_LIGHTING_MATERIALS));
    ASSERT_NE(matte, nullptr);
    EXPECT_EQ(matte->m_self_illuminating, 0);
    EXPECT_EQ(matte->m_diffuse, COLOUR_GREY);
    delete back;
}

// Writes a light, a mesh and a mesh below a mesh and reads them back twice. The root has two
// children, whose order turns round with each cycle, so the first file is compared with the third.
TEST_F(VXMReader, LightsAndMeshesSurviveRoundTrips)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(4).PlainNode("root", nullptr);
    b.U16(2).Str("lamp").Str("root").Translation(0.0f, 5.0f, 0.0f).U8(2).F32(1.0f).F32(0.5f).F32(0.25f).F32(100.0f).F32(10.0f);
    b.U16(1).Str("hull").Str("root").Identity();
    MeshPayload(b, 1.0f, 2.0f, 3.0f);
    b.U16(1).Str("turret").Str("hull").Translation(0.0f, 1.0f, 0.0f);
    MeshPayload(b, -1.0f, 0.0f, 0.5f);
    b.U16(0).U16(0);
    VX3D_Database* first = ReadVxm(b.Bytes(), "first");
    ASSERT_NE(first, nullptr) << Reports::All();
    std::vector<unsigned char> one = WriteVxm(first);
    VX3D_Database* second = ReadVxm(one, "second");
    ASSERT_NE(second, nullptr) << Reports::All();
    std::vector<unsigned char> two = WriteVxm(second);
    VX3D_Database* third = ReadVxm(two, "third");
    ASSERT_NE(third, nullptr) << Reports::All();
    std::vector<unsigned char> three = WriteVxm(third);
    EXPECT_FALSE(one.empty());
    EXPECT_EQ(one, three);
    EXPECT_EQ(third->GetCount(VX3D_LIST_NODES), 4);
    auto* turret = dynamic_cast<VX3D_Mesh*>(static_cast<VX3D_Node*>(third->FindElement("turret", VX3D_LIST_NODES)));
    ASSERT_NE(turret, nullptr);
    // The two meshes have different positions, so this also shows that each record kept its own
    // vertices when the order changed.
    EXPECT_EQ(turret->GetPositions()[0], Vector3(-1.0f, 0.0f, 0.5f));
    EXPECT_STREQ(turret->GetParent()->GetName(), "hull");
    EXPECT_NE(dynamic_cast<VX3D_Point_Light*>(third->FindElement("lamp", VX3D_LIST_NODES)), nullptr);
    delete first;
    delete second;
    delete third;
}

// The rule asks for a name that begins with "geometry" in any case. "geometr" is one letter short
// and "my_geometry" has the word in the wrong place, so both stay plain nodes.
TEST_F(VXMReader, GeometryNamesMakeLodControlNodes)
{
    struct Case
    {
        const char* name;
        VX3D_ElementType type;
    };
    const Case cases[] = {{"geometry", VX3D_TYPE_LOD_CONTROL_NODE},
                          {"GeoMetry_hull", VX3D_TYPE_LOD_CONTROL_NODE},
                          {"geometr", VX3D_TYPE_NODE},
                          {"my_geometry", VX3D_TYPE_NODE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VxmBuilder b;
        b.Header(1.93f).U16(0).U16(1).PlainNode(c.name, nullptr).U16(0).U16(0);
        VX3D_Database* db = ReadVxm(b.Bytes());
        ASSERT_NE(db, nullptr) << Reports::All();
        EXPECT_EQ(db->GetRoot()->GetType(), c.type);
        delete db;
    }
}

// Scaling and turning a subtree act on its meshes. Plain nodes are passed through on the way down
// but not changed themselves, which is why the call can start at a root that is not a mesh.
TEST_F(VXMReader, ScaleMeshesReachesEveryMeshBelow)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(3).PlainNode("root", nullptr, 1.0f, 1.0f, 1.0f);
    b.U16(1).Str("hull").Str("root").Identity();
    MeshPayload(b, 1.0f, 2.0f, 3.0f);
    b.PlainNode("empty", "hull", 4.0f, 0.0f, 0.0f).U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    db->GetRoot()->ScaleMeshes(2.0f, 3.0f, 4.0f);
    auto* hull = dynamic_cast<VX3D_Mesh*>(static_cast<VX3D_Node*>(db->FindElement("hull", VX3D_LIST_NODES)));
    ASSERT_NE(hull, nullptr);
    // Each axis has its own factor: 1 * 2, 2 * 3 and 3 * 4.
    EXPECT_EQ(hull->GetPositions()[0], Vector3(2.0f, 6.0f, 12.0f));
    // Plain nodes keep their matrices.
    EXPECT_EQ(db->GetRoot()->GetUnscaledMatrix().T, Vector3(1.0f, 1.0f, 1.0f));
    auto* empty = static_cast<VX3D_Node*>(db->FindElement("empty", VX3D_LIST_NODES));
    // "empty" hangs below the scaled mesh and still keeps its offset of 4, so the scale is not
    // handed on to the translations of child nodes.
    EXPECT_EQ(empty->GetUnscaledMatrix().T, Vector3(4.0f, 0.0f, 0.0f));
    // Turning the subtree turns the mesh's axes and leaves plain nodes alone.
    db->GetRoot()->RotateSubtree(0.0f, 1.5707964f, 0.0f);
    // A quarter turn about the second axis takes the mesh's Z axis to (1, 0, 0). Its matrix is no
    // longer the identity, so the flag has to go. The angle is a rounded half pi, hence the
    // tolerance.
    EXPECT_FALSE(hull->GetFlags() & VX3D_NODE_IDENTITY);
    EXPECT_NEAR(hull->GetUnscaledMatrix().Z.x, 1.0f, 1e-6f);
    EXPECT_EQ(empty->GetUnscaledMatrix().X, Vector3(1.0f, 0.0f, 0.0f));
    delete db;
}

// With the template in "Global", reading makes a clone of it that takes its place in the tree and
// remembers where it came from. The writer needs that link to store the template's name.
TEST_F(VXMReader, EmittersCloneTheirTemplateAndWriteItsName)
{
    auto* plasma = new VX3D_ParticleEmitter_Spray(Global(), nullptr, "plasma", nullptr, 0.1f, 1.0f, 0.5f, 10.0f, 2.0f);
    ASSERT_EQ(plasma->GetType(), VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE);
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(2).PlainNode("root", nullptr);
    // The name is given in capitals, so the template has to be found without regard to case.
    b.U16(12).Str("jet").Str("root").Translation(0.0f, 0.0f, 5.0f).Str("PLASMA").U16(0).U16(0);
    VX3D_Database* db = ReadVxm(b.Bytes());
    ASSERT_NE(db, nullptr) << Reports::All();
    auto* jet = dynamic_cast<VX3D_ParticleEmitter*>(static_cast<VX3D_Node*>(db->FindElement("jet", VX3D_LIST_NODES)));
    ASSERT_NE(jet, nullptr);
    // The clone must not keep the template's type, or it would pass for a pattern instead of a
    // node that belongs to the model.
    EXPECT_EQ(jet->GetType(), VX3D_TYPE_PARTICLE_EMITTER);
    EXPECT_EQ(jet->GetTemplate(), plasma);
    EXPECT_EQ(jet->GetParent(), db->GetRoot());
    EXPECT_EQ(jet->GetUnscaledMatrix().T, Vector3(0.0f, 0.0f, 5.0f));
    // Written back, the record names the template again and reads the same.
    std::vector<unsigned char> one = WriteVxm(db);
    VX3D_Database* again = ReadVxm(one, "again");
    ASSERT_NE(again, nullptr) << Reports::All();
    // One cycle is enough here, because a root with a single child has no order to turn round.
    EXPECT_EQ(WriteVxm(again), one);
    delete db;
    delete again;
}
