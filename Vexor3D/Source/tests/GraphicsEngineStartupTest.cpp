// Engine start-up: the built-in content of "Global", the database list, the
// switches and the default report handlers.
#include <gtest/gtest.h>

#include <string>

#include "Platform/Win32/Win32.h"
#include "VX3D_BuiltInMaterials.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_TextureMaterial.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// Checks what a new engine holds and how it behaves around its own lifetime. A table of expected
// texture materials is compared with the list in the "Global" database; further tests cover the
// order of the database list, switches that return their old value, constructor defaults and the
// default report handlers. The fixture tests work on the engine in m_engine, and one of them
// deletes that engine itself and therefore clears the pointers to it. The handler tests use no
// fixture and read the captured debug output instead.
struct BuiltIn
{
    const char* name;
    int fill;
    // Stored as transparency while the material keeps opacity, so the test compares with 1 minus
    // this: 0.3 for "fog" expects an opacity of 0.7.
    float transparency;
    int filter;
    int mipFilter;
    int source;
    int destination;
    int alphaTest;
    int perspective;
    // Engine getter that must return this very material, or null where the row has no getter to
    // compare.
    VX3D_TextureMaterial* (VX3D_GraphicsEngine::*kept)() const;
};

// Row order is part of the check: row 0 must be the last element of the material list and row 18
// the first. A new row also needs the count of 19 and the start index of 18 in the test below to
// change.
const BuiltIn kBuiltIns[] = {
    {"default", 3, 0.0f, 2, 3, 2, 1, 0, 0, &VX3D_GraphicsEngine::GetDefaultTextureMaterial},
    {"opaque", 3, 0.0f, 2, 3, 2, 1, 0, 0, nullptr},
    {"default_persp", 3, 0.0f, 2, 3, 2, 1, 0, 1, nullptr},
    {"nofilter", 3, 0.0f, 1, 3, 2, 1, 0, 0, nullptr},
    {"additive", 3, 0.0f, 2, 3, 2, 2, 0, 0, &VX3D_GraphicsEngine::GetAdditiveMaterial},
    {"add_nomipf", 3, 0.0f, 2, 2, 2, 2, 0, 0, nullptr},
    {"translucent", 3, 0.5f, 2, 3, 5, 6, 0, 0, &VX3D_GraphicsEngine::GetTranslucentMaterial},
    {"atmosphere", 3, 0.0f, 2, 3, 5, 6, 0, 0, nullptr},
    {"fog", 3, 0.3f, 2, 3, 5, 6, 0, 1, nullptr},
    {"alphathreshold", 3, 0.0f, 2, 3, 2, 1, 1, 0, &VX3D_GraphicsEngine::GetAlphaThresholdMaterial},
    {"wireframe", 2, 0.0f, 2, 3, 2, 1, 0, 0, &VX3D_GraphicsEngine::GetWireframeMaterial},
    {"interface", 3, 0.0f, 1, 2, 5, 6, 0, 0, nullptr},
    {"font", 3, 0.0f, 1, 1, 5, 6, 0, 0, nullptr},
    {"cloaked", 3, 0.0f, 2, 3, 2, 2, 0, 0, &VX3D_GraphicsEngine::GetCloakedMaterial},
    {"wormhole", 3, 0.0f, 2, 3, 5, 6, 0, 0, nullptr},
    {"alpha", 3, 0.0f, 2, 3, 5, 6, 0, 0, nullptr},
    {"alpha_nof", 3, 0.0f, 1, 2, 5, 6, 0, 0, nullptr},
    {"self_illuminating", 3, 0.0f, 2, 3, 2, 1, 0, 0, nullptr},
    {"dot3_bump", 3, 0.0f, 2, 3, 2, 1, 0, 0, nullptr},
};
} // namespace

// Adds nothing to the fixture; it gives these tests their own suite name.
class GraphicsEngineStartup : public EngineFixture
{
};

TEST_F(GraphicsEngineStartup, GlobalHoldsTheBuiltInMaterialsInTableOrder)
{
    VX3D_Database* global = Global();
    ASSERT_NE(global, nullptr);
    EXPECT_STREQ(global->GetName(), "Global");
    ASSERT_EQ(global->GetCount(VX3D_LIST_LIGHTING_MATERIALS), 1);
    EXPECT_STREQ(global->GetFirstLightingMaterial()->GetName(), "default");
    // Compares addresses, not names: the getter has to return the object that sits in the list.
    // The cast gives both sides the same pointer type.
    EXPECT_EQ(global->GetFirstLightingMaterial(), static_cast<VX3D_DatabaseElement*>(m_engine->GetDefaultLightingMaterial()));

    ASSERT_EQ(global->GetCount(VX3D_LIST_TEXTURE_MATERIALS), 19);
    // The list runs newest first, so the table is walked from its end.
    VX3D_DatabaseElement* e = global->GetFirstTextureMaterial();
    // The step keeps e at null once the list has ended, so a list that is too short stops at the
    // null check inside the loop and does not follow a null pointer. The first pass compares the
    // head with row 18, "dot3_bump".
    for (int i = 18; i >= 0; --i, e = e ? e->GetNextTextureMaterial() : nullptr) {
        const BuiltIn& row = kBuiltIns[i];
        SCOPED_TRACE(row.name);
        ASSERT_NE(e, nullptr);
        auto* m = static_cast<VX3D_TextureMaterial*>(e);
        EXPECT_STREQ(m->GetName(), row.name);
        EXPECT_EQ(m->GetType(), VX3D_TYPE_TEXTURE_MATERIAL);
        EXPECT_EQ(m->m_fill_mode, row.fill);
        EXPECT_FLOAT_EQ(m->m_opacity, 1.0f - row.transparency);
        EXPECT_EQ(m->m_filter, row.filter);
        EXPECT_EQ(m->m_mip_filter, row.mipFilter);
        EXPECT_EQ(m->m_source_blend, row.source);
        EXPECT_EQ(m->m_destination_blend, row.destination);
        EXPECT_EQ(m->m_alpha_test, row.alphaTest);
        EXPECT_EQ(m->m_perspective, row.perspective);
        // Rows without a getter skip the identity check; calling through a null member pointer
        // would be undefined.
        if (row.kept) {
            EXPECT_EQ((m_engine->*row.kept)(), m);
        }
    }
    // After 19 steps the list must be used up, which makes row 0 its true end.
    EXPECT_EQ(e, nullptr);
    // The lookup ignores case. The list argument matters as well, since a lighting material is
    // also named "default".
    EXPECT_EQ(global->FindElement("DEFAULT", VX3D_LIST_TEXTURE_MATERIALS),
              static_cast<VX3D_DatabaseElement*>(m_engine->GetDefaultTextureMaterial()));
}

TEST_F(GraphicsEngineStartup, DatabaseListRunsNewestFirstAndDeletesOldestFirst)
{
    // "Global" was made first, so it is the last of the list.
    VX3D_Database* last = nullptr;
    int count = 0;
    for (VX3D_Database* db = m_engine->GetFirstDatabase(); db; db = m_engine->GetNextDatabase(db), ++count)
        last = db;
    EXPECT_EQ(last, Global());
    EXPECT_EQ(count, m_initial_databases);
    EXPECT_EQ(m_engine->GetNextDatabase(Global()), nullptr);

    // The old head is kept so that the link behind "a" can be checked: the list must now run b, a,
    // then the former head.
    VX3D_Database* before = m_engine->GetFirstDatabase();
    auto* a = new VX3D_Database("a");
    auto* b = new VX3D_Database("b");
    EXPECT_EQ(m_engine->GetFirstDatabase(), b);
    EXPECT_EQ(m_engine->GetNextDatabase(b), a);
    EXPECT_EQ(m_engine->GetNextDatabase(a), before);

    // Each database reports its own deletion through a node destructor.
    static std::vector<std::string> deleted;
    // The vector is static because a local struct cannot use the automatic variables of its
    // function. It therefore survives a repeated run of the test in one process and has to be
    // emptied first.
    deleted.clear();
    struct Marker : VX3D_Node
    {
        Marker(VX3D_Database* db) : VX3D_Node(db, nullptr, "marker", false) {}
        // Reads the database name while the node is being destroyed, so the name must still be
        // valid when a database deletes its nodes.
        ~Marker() override { deleted.push_back(GetDatabase()->GetName()); }
    };
    // The markers are not deleted here; they go with their databases. The one in "Global" is made
    // last but expected first, so the result shows the order of the databases and not that of the
    // markers.
    new Marker(a);
    new Marker(b);
    new Marker(Global());
    // The engine's destructor deletes what is left, oldest first, after the
    // chunk manager has taken its own database.
    delete m_engine;
    // Both pointers would dangle after the delete above.
    m_engine = nullptr;
    g_GraphicsEngine = nullptr;
    EXPECT_EQ(deleted, (std::vector<std::string>{"Global", "a", "b"}));
}

TEST_F(GraphicsEngineStartup, DeleteDatabasesEmptiesTheListAndForgetsTheBuiltIns)
{
    new VX3D_Database("extra");
    // Called directly, so the engine itself survives and its getters can still be asked; they must
    // return null and not the address of a deleted object.
    m_engine->DeleteDatabases();
    EXPECT_EQ(m_engine->GetDatabaseCount(), 0);
    EXPECT_EQ(m_engine->GetFirstDatabase(), nullptr);
    EXPECT_EQ(m_engine->GetGlobalDatabase(), nullptr);
    EXPECT_EQ(m_engine->GetDefaultTextureMaterial(), nullptr);
    EXPECT_EQ(m_engine->GetDefaultLightingMaterial(), nullptr);
    EXPECT_EQ(m_engine->GetChunkManager(), nullptr);
}

TEST_F(GraphicsEngineStartup, SwitchesReturnTheirPreviousValue)
{
    EXPECT_FALSE(m_engine->IsMRMEnabled());
    // The return value is the state before the call: off to on gives false, setting on again gives
    // true, and switching off gives true.
    EXPECT_FALSE(m_engine->SetMRMEnabled(true));
    EXPECT_TRUE(m_engine->SetMRMEnabled(true));
    EXPECT_TRUE(m_engine->SetMRMEnabled(false));
    EXPECT_FALSE(m_engine->SetFadeEnabled(true));
    EXPECT_TRUE(m_engine->IsFadeEnabled());
    EXPECT_TRUE(m_engine->UseGlobalDatabase());
}

TEST_F(GraphicsEngineStartup, ConstructorDefaults)
{
    EXPECT_STREQ(m_engine->GetTitle(), "Vexor3D Test");
    EXPECT_EQ(m_engine->m_render_mode, 3);
    EXPECT_EQ(m_engine->m_texture_detail, 2);
    // The same value that the level-of-detail tests put back after forcing a level through this
    // field.
    EXPECT_EQ(m_engine->m_detail_level_override, -1);
    EXPECT_FLOAT_EQ(m_engine->m_lod_factor, 0.5f);
    EXPECT_FLOAT_EQ(m_engine->m_colour_scale, 1.0f);
    EXPECT_EQ(m_engine->m_team_colour, COLOUR_GREEN);
    EXPECT_EQ(m_engine->m_ambient_colour, COLOUR_BLACK);
    EXPECT_EQ(m_engine->m_team_colour_enabled, 1);
    EXPECT_EQ(m_engine->m_old_format_writer, 0);
    EXPECT_EQ(m_engine->GetCamera(), nullptr);
    EXPECT_EQ(m_engine->GetCurrentInstance(), nullptr);
}

TEST(GraphicsEngineHandlers, DefaultWarningHandlerWritesThreePieces)
{
    VexorSetDebugOutputCapture(true, false);
    DefaultWarningHandler("x");
    std::string text = VexorTakeDebugOutput();
    VexorSetDebugOutputCapture(false, false);
    // The pieces are compared as one joined string, so their order and the closing newline count
    // too.
    EXPECT_EQ(text, "// Vexor3D Warning : x\n");
}

TEST(GraphicsEngineHandlers, ReportsReachTheDefaultHandlerOnlyWhileAnEngineExists)
{
    VX3D_StartupOptions options;
    VexorSetDebugOutputCapture(true, false);
    // No engine has been made yet in this test, so the report must leave no text behind.
    VX3D_Error("before %d", 1);
    EXPECT_EQ(VexorTakeDebugOutput(), "");
    {
        auto* engine = new VX3D_GraphicsEngine("t", &options);
        // The global pointer is set by hand here and cleared by hand after the delete.
        g_GraphicsEngine = engine;
        VX3D_Error("during %d", 3);
        // The arguments are formatted before the handler writes: "during %d" with 3 arrives as
        // "during 3". The exact match also shows that nothing was left over from the first report.
        EXPECT_EQ(VexorTakeDebugOutput(), "// Vexor3D Error : during 3\n");
        delete engine;
        g_GraphicsEngine = nullptr;
    }
    VX3D_Error("after");
    EXPECT_EQ(VexorTakeDebugOutput(), "");
    VexorSetDebugOutputCapture(false, false);
}
