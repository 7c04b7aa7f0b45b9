// Lighting and texture materials: construction, list membership, the built-in set
// and the device states the pass protocol hands over.
#include "VX3D_BuiltInMaterials.h"
#include "VX3D_Database.h"
#include "VX3D_Dot3Material.h"
#include "VX3D_Instance.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_SelfIlluminatingMaterial.h"
#include "VX3D_TextureMaterial.h"

#include "support/SceneBFakeDevice.h"
#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using sceneb::FakeDevice;
using sceneb::Reports;

namespace
{

// Puts a recording fake device into the engine's slot 0 for each test, so that the calls a
// material makes can be compared as strings, in order.
class MaterialTest : public sceneb::EngineFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because installing the device needs the engine it
        // provides.
        sceneb::EngineFixture::SetUp();
        m_device = new FakeDevice(0);
        sceneb::InstallDevice(m_engine, 0, m_device);
    }
    void TearDown() override
    {
        // The slot is emptied before the device is deleted, so the engine is not left with a
        // dangling pointer, and both happen while the engine is still up.
        sceneb::InstallDevice(m_engine, 0, nullptr);
        delete m_device;
        sceneb::EngineFixture::TearDown();
    }

    // The cast is unchecked, and the tests call methods on the result without a null test, so the
    // name must be one of the built-in texture materials.
    VX3D_TextureMaterial* Global(const char* name)
    {
        return static_cast<VX3D_TextureMaterial*>(
            m_engine->GetGlobalDatabase()->FindElement(name, VX3D_LIST_TEXTURE_MATERIALS));
    }

    // Swapping with an empty vector hands over the log and clears it in one step. Each expectation
    // therefore sees only the calls made since the last TakeCalls, and calling it without using
    // the result discards earlier noise.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> calls;
        calls.swap(m_device->calls);
        return calls;
    }

    // Owned by the fixture: made in SetUp and deleted in TearDown.
    FakeDevice* m_device = nullptr;
};

TEST_F(MaterialTest, TheNineteenBuiltInsInTableOrder)
{
    struct Row
    {
        const char* name;
        int fill;
        float opacity;
        int filter, mip, src, dst, alphaTest;
        u8 persp;
        // One of "tex", "self" or "dot3". With "tex", neither of the two derived-class casts below
        // may succeed.
        const char* cls;
    };
    // The order of the rows is part of the test. Only translucent (0.5) and fog (0.7) have an
    // opacity below 1, and the opacity tests further down rely on those two values.
    const Row rows[] = {
        {"default", 3, 1.0f, 2, 3, 2, 1, 0, 0, "tex"},
        {"opaque", 3, 1.0f, 2, 3, 2, 1, 0, 0, "tex"},
        {"default_persp", 3, 1.0f, 2, 3, 2, 1, 0, 1, "tex"},
        {"nofilter", 3, 1.0f, 1, 3, 2, 1, 0, 0, "tex"},
        {"additive", 3, 1.0f, 2, 3, 2, 2, 0, 0, "tex"},
        {"add_nomipf", 3, 1.0f, 2, 2, 2, 2, 0, 0, "tex"},
        {"translucent", 3, 0.5f, 2, 3, 5, 6, 0, 0, "tex"},
        {"atmosphere", 3, 1.0f, 2, 3, 5, 6, 0, 0, "tex"},
        {"fog", 3, 0.7f, 2, 3, 5, 6, 0, 1, "tex"},
        {"alphathreshold", 3, 1.0f, 2, 3, 2, 1, 1, 0, "tex"},
        {"wireframe", 2, 1.0f, 2, 3, 2, 1, 0, 0, "tex"},
        {"interface", 3, 1.0f, 1, 2, 5, 6, 0, 0, "tex"},
        {"font", 3, 1.0f, 1, 1, 5, 6, 0, 0, "tex"},
        {"cloaked", 3, 1.0f, 2, 3, 2, 2, 0, 0, "tex"},
        {"wormhole", 3, 1.0f, 2, 3, 5, 6, 0, 0, "tex"},
        {"alpha", 3, 1.0f, 2, 3, 5, 6, 0, 0, "tex"},
        {"alpha_nof", 3, 1.0f, 1, 2, 5, 6, 0, 0, "tex"},
        {"self_illuminating", 3, 1.0f, 2, 3, 2, 1, 0, 0, "self"},
        {"dot3_bump", 3, 1.0f, 2, 3, 2, 1, 0, 0, "dot3"},
    };
    VX3D_Database* global = m_engine->GetGlobalDatabase();
    // Fatal on purpose: with another count, the walk below would pair materials with the wrong
    // rows.
    ASSERT_EQ(global->GetCount(VX3D_LIST_TEXTURE_MATERIALS), 19);
    ASSERT_EQ(global->GetCount(VX3D_LIST_LIGHTING_MATERIALS), 1);

    // Lists run newest first: walking from the head gives the table backwards.
    VX3D_DatabaseElement* e = global->GetFirstTextureMaterial();
    // The first element is held against row 18, dot3_bump, and the last against row 0, default.
    // The step keeps e null once the list has ended, so a short list fails at the assertion
    // instead of reading through null.
    for (int i = 18; i >= 0; --i, e = e ? e->GetNextTextureMaterial() : nullptr)
    {
        ASSERT_NE(e, nullptr);
        const Row& r = rows[i];
        auto* m = static_cast<VX3D_TextureMaterial*>(e);
        EXPECT_STREQ(m->GetName(), r.name);
        EXPECT_EQ(m->GetType(), VX3D_TYPE_TEXTURE_MATERIAL) << r.name;
        EXPECT_EQ(m->m_fill_mode, r.fill) << r.name;
        EXPECT_FLOAT_EQ(m->m_opacity, r.opacity) << r.name;
        EXPECT_EQ(m->m_filter, r.filter) << r.name;
        EXPECT_EQ(m->m_mip_filter, r.mip) << r.name;
        EXPECT_EQ(m->m_source_blend, r.src) << r.name;
        EXPECT_EQ(m->m_destination_blend, r.dst) << r.name;
        EXPECT_EQ(m->m_alpha_test, r.alphaTest) << r.name;
        EXPECT_EQ(m->m_perspective, r.persp) << r.name;
        // The type number cannot tell the classes apart, since all nineteen materials report
        // VX3D_TYPE_TEXTURE_MATERIAL, so the class is found by dynamic_cast.
        const bool self = dynamic_cast<VX3D_SelfIlluminatingMaterial*>(m) != nullptr;
        const bool dot3 = dynamic_cast<VX3D_Dot3Material*>(m) != nullptr;
        EXPECT_EQ(self, strcmp(r.cls, "self") == 0) << r.name;
        EXPECT_EQ(dot3, strcmp(r.cls, "dot3") == 0) << r.name;
    }
    // The last step moved past row 0, so null here shows that nothing follows the oldest material.
    EXPECT_EQ(e, nullptr);

    // These compare pointers: the engine must hand out the listed objects themselves, not others
    // with equal values.
    EXPECT_EQ(m_engine->GetDefaultTextureMaterial(), Global("default"));
    EXPECT_EQ(m_engine->GetAdditiveMaterial(), Global("additive"));
    EXPECT_EQ(m_engine->GetTranslucentMaterial(), Global("translucent"));
    EXPECT_EQ(m_engine->GetAlphaThresholdMaterial(), Global("alphathreshold"));
    EXPECT_EQ(m_engine->GetCloakedMaterial(), Global("cloaked"));
    EXPECT_EQ(m_engine->GetWireframeMaterial(), Global("wireframe"));
    VX3D_LightingMaterial* lighting = m_engine->GetDefaultLightingMaterial();
    ASSERT_NE(lighting, nullptr);
    EXPECT_STREQ(lighting->GetName(), "default");
}

TEST_F(MaterialTest, LightingMaterialDefaultsTeamNamesAndModes)
{
    // A null database puts the material into the engine's global one.
    VX3D_LightingMaterial plain(nullptr, "hull");
    EXPECT_EQ(plain.GetDatabase(), m_engine->GetGlobalDatabase());
    EXPECT_EQ(plain.GetType(), VX3D_TYPE_LIGHTING_MATERIAL);
    EXPECT_EQ(plain.m_mode, 1);
    EXPECT_EQ(plain.m_specular_power, 2.0f);
    EXPECT_EQ(plain.m_ambient, VX3D_Colour(0, 0, 0));
    EXPECT_EQ(plain.m_diffuse, VX3D_Colour(1, 1, 1));
    EXPECT_EQ(plain.m_specular, VX3D_Colour(0, 1, 0));
    EXPECT_EQ(plain.m_self_illuminating, 0);

    struct Case
    {
        const char* name;
        u8 team;
    };
    // The first four letters decide, in either case: "TeAm2" counts, "teal" differs at the fourth
    // letter, "tea" is too short, and "xteam" has the word in the wrong place.
    const Case names[] = {{"team", 1}, {"TEAM_red", 1}, {"TeAm2", 1}, {"teal", 0}, {"tea", 0}, {"xteam", 0}};
    for (const Case& c : names)
    {
        VX3D_LightingMaterial m(nullptr, c.name, 2, VX3D_Colour(0.1f, 0.2f, 0.3f), VX3D_Colour(1, 1, 1),
                                VX3D_Colour(1, 1, 1), 8.0f, 1);
        EXPECT_EQ(m.m_team, c.team) << c.name;
    }
    // Modes 1 and 2 have been used by now without a report, so the assertion found below can only
    // come from mode 3.
    EXPECT_TRUE(Reports::Errors().empty());

    // Mode 3 is reported and kept.
    VX3D_Database db("mats");
    // Taken as a baseline, so the test does not depend on what a new database already holds.
    const int before = db.GetCount(VX3D_LIST_LIGHTING_MATERIALS);
    auto* odd = new VX3D_LightingMaterial(&db, "odd", 3, VX3D_Colour(0, 0, 0), VX3D_Colour(1, 1, 1),
                                          VX3D_Colour(0, 0, 0), 1.0f, 0);
    EXPECT_EQ(odd->m_mode, 3);
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));
    EXPECT_EQ(db.GetCount(VX3D_LIST_LIGHTING_MATERIALS), before + 1);
    delete odd;
    EXPECT_EQ(db.GetCount(VX3D_LIST_LIGHTING_MATERIALS), before);
}

TEST_F(MaterialTest, MakeCurrentSetsStatesOnceAndDefersToTheSorter)
{
    VX3D_TextureMaterial* fog = Global("fog");
    ASSERT_NE(m_engine->SetCurrentDevice(0), nullptr);
    // The numbers are fog's own row: fill 3, filter 2, mip filter 3. The whole list is compared,
    // which also shows that this call leaves the blend mode alone.
    EXPECT_EQ(fog->MakeCurrent(false), m_device);
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"SetFillMode(3)", "SetTextureFilter(2)", "SetMipFilter(3)"}));
    EXPECT_EQ(m_device->GetCurrentMaterial(), fog);

    // Already current: nothing, even though the opacity is still written.
    m_device->SetCurrentOpacity(0.0f);
    // The device's opacity was set to 0 just before, so the 0.7 read back can only have been
    // written by this call.
    fog->Activate();
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_FLOAT_EQ(m_device->GetCurrentOpacity(), 0.7f);

    // While the device depth-sorts, the checked form leaves the states to the sorter.
    VX3D_TextureMaterial* additive = Global("additive");
    m_device->needs_zsort = true;
    // Null tells the caller that no states were set, yet the material still becomes the device's
    // current one.
    EXPECT_EQ(additive->MakeCurrent(true), nullptr);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_EQ(m_device->GetCurrentMaterial(), additive);

    // Immediate drawing sets the blend as well.
    m_device->SetCurrentMaterial(nullptr);
    // The current material had to be cleared first: additive is already current from the call
    // above and would send nothing. The device is still marked as sorting, and the states are sent
    // all the same.
    additive->ActivateWithBlend();
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetFillMode(3)", "SetTextureFilter(2)",
                                                     "SetMipFilter(3)", "SetBlendMode(2,2,0,1)"}));
}

TEST_F(MaterialTest, SorterStatesBlendOpaqueMaterialsByAlpha)
{
    struct Case
    {
        const char* name;
        std::string blend;
    };
    // The first three numbers are source blend, destination blend and alpha test. Materials with
    // the pair 2,1 in the table get 5,6 here, and alphathreshold's alpha test goes from 1 to 0,
    // while additive and translucent keep their own pairs.
    const Case cases[] = {
        {"default", "SetBlendMode(5,6,0,1)"},        // opaque, drawn because its instance fades
        {"alphathreshold", "SetBlendMode(5,6,0,1)"}, // alpha test dropped with it
        {"additive", "SetBlendMode(2,2,0,1)"},          {"translucent", "SetBlendMode(5,6,0,1)"},
        {"self_illuminating", "SetBlendMode(5,6,0,0)"}, {"dot3_bump", "SetBlendMode(5,6,0,0)"},
    };
    for (const Case& c : cases)
    {
        // With no current material, each case has to send its states afresh, whatever the case
        // before it left behind.
        m_device->SetCurrentMaterial(nullptr);
        TakeCalls();
        Global(c.name)->SetRenderState();
        const std::vector<std::string> calls = TakeCalls();
        // Fatal because back() on an empty vector is undefined.
        ASSERT_FALSE(calls.empty()) << c.name;
        // Only the last call is compared, so the blend mode must be sent after the other states.
        EXPECT_EQ(calls.back(), c.blend) << c.name;
    }
}

TEST_F(MaterialTest, PassCountsAndPassStates)
{
    VX3D_TextureList textures;
    // These addresses are not real textures and must not be dereferenced; they only differ from
    // null. The fake device logs either one as "tex", so the log cannot show which of the two was
    // bound.
    textures.Add(reinterpret_cast<VX3D_Texture*>(0x10));
    textures.Add(reinterpret_cast<VX3D_Texture*>(0x20));
    EXPECT_EQ(Global("default")->GetPassCount(textures, 4), 1);
    EXPECT_EQ(Global("self_illuminating")->GetPassCount(textures, 0), 2);
    EXPECT_EQ(Global("self_illuminating")->GetPassCount(textures, 4), 2);
    // Of the two special materials only dot3_bump depends on the second argument: it needs one
    // pass for 0 and two for 4, while self_illuminating needs two for both.
    EXPECT_EQ(Global("dot3_bump")->GetPassCount(textures, 0), 1);
    EXPECT_EQ(Global("dot3_bump")->GetPassCount(textures, 4), 2);

    TakeCalls();
    Global("translucent")->SetPassRenderState(0, textures);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetTexture(tex,0)", "SetBlendMode(5,6,0,1)"}));

    // A plain material asked for pass 1 warns and sets pass 0.
    Global("alphathreshold")->SetPassRenderState(1, textures);
    EXPECT_TRUE(Reports::AnyWarningContains("VX3D_TextureMaterial::SetPassRenderState() invalid pass: 1"));
    // The alpha test of 1 is kept here, unlike in the sorter's states, where the same material
    // gets 0.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetTexture(tex,0)", "SetBlendMode(2,1,1,1)"}));

    // The self-illumination pass: unlit, blended by alpha.
    Global("self_illuminating")->SetPassRenderState(1, textures);
    EXPECT_EQ(TakeCalls(),
              (std::vector<std::string>{"SetBlendMode(5,6,0,1)", "SetSpecular(0)", "SetColourModulate(0)"}));
    // Cleared so that the warning checked next must come from the request for pass 2. That request
    // sends nothing, whereas a plain material falls back to pass 0.
    Reports::Clear();
    Global("self_illuminating")->SetPassRenderState(2, textures);
    EXPECT_TRUE(TakeCalls().empty());
    EXPECT_TRUE(Reports::AnyWarningContains("invalid pass number: 2"));

    // An empty list is reported by the array and binds no texture.
    VX3D_TextureList empty;
    Reports::Clear();
    Global("default")->SetPassRenderState(0, empty);
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));
    EXPECT_EQ(TakeCalls().front(), "SetTexture(null,0)");
}

// An instance whose fade a test can set.
class FadingInstance : public VX3D_Instance
{
public:
    FadingInstance() : VX3D_Instance(0.0f) {}
    // Flag and value are set apart, so a test can leave a fade value in place with the flag off
    // and show that it is ignored.
    void Fade(bool on, float value)
    {
        m_faded = on;
        m_fade = value;
    }
};

TEST_F(MaterialTest, OpacityFollowsTheFadeOfTheCurrentInstance)
{
    FadingInstance instance;
    // The engine now points at a local object, so the test must set the current instance back to
    // null before it returns.
    m_engine->SetCurrentInstance(&instance);
    instance.Fade(true, 0.25f);
    Global("translucent")->ApplyOpacity();
    // The material's opacity times the fade: 0.5 * 0.25 = 0.125.
    EXPECT_FLOAT_EQ(m_device->GetCurrentOpacity(), 0.125f);
    instance.Fade(false, 0.25f);
    Global("translucent")->ApplyOpacity();
    EXPECT_FLOAT_EQ(m_device->GetCurrentOpacity(), 0.5f);

    // Two-pass lists: the fade alone, else 1 with two stages, else the material's.
    instance.Fade(true, 0.3f);
    TwoPassApplyOpacity(Global("translucent"));
    // A product would give 0.5 * 0.3 = 0.15; the two-pass form takes the fade alone.
    EXPECT_FLOAT_EQ(m_device->GetCurrentOpacity(), 0.3f);
    instance.Fade(false, 0.3f);
    TwoPassApplyOpacity(Global("translucent"));
    // With the fade off, the material's own 0.5 shows that the fake device does not count as
    // having two stages, which would give 1.
    EXPECT_FLOAT_EQ(m_device->GetCurrentOpacity(), 0.5f);
    // Besides letting go of the local instance, this covers ApplyOpacity with no instance at all:
    // fog keeps its 0.7.
    m_engine->SetCurrentInstance(nullptr);
    Global("fog")->ApplyOpacity();
    EXPECT_FLOAT_EQ(m_device->GetCurrentOpacity(), 0.7f);
}

TEST_F(MaterialTest, TwoPassLists)
{
    VX3D_TextureList one;
    one.Add(reinterpret_cast<VX3D_Texture*>(0x10));
    VX3D_TextureList two;
    two.Add(reinterpret_cast<VX3D_Texture*>(0x10));
    two.Add(nullptr);
    EXPECT_EQ(TwoPassGetPassCount(two), 1);
    two[1] = reinterpret_cast<VX3D_Texture*>(0x20);
    EXPECT_EQ(TwoPassGetPassCount(two), 2);
    // Checked before the one-entry list is used, because a null second entry is allowed and must
    // not be reported.
    EXPECT_TRUE(Reports::Errors().empty());
    // This list has no second entry to look at, which is reported as an assertion, but the count
    // still comes back as 1.
    EXPECT_EQ(TwoPassGetPassCount(one), 1);
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));

    TakeCalls();
    TwoPassSetPassRenderState(0, two);
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetTexture(tex,0)", "SetBlendMode(2,1,0,1)"}));
    TwoPassSetPassRenderState(1, two);
    // The second pass goes over the first with the pair 5,6, where pass 0 used 2,1.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"SetTexture(tex,0)", "SetBlendMode(5,6,0,1)"}));
    TwoPassSetPassRenderState(2, two);
    EXPECT_TRUE(TakeCalls().empty());
}

TEST_F(MaterialTest, MaterialsJoinAndLeaveTheirList)
{
    VX3D_Database db("local");
    // A material made from just a database and a name differs from the built-in "default": its
    // alpha test is 1 instead of 0, and its mip filter 1 instead of 3.
    auto* a = new VX3D_TextureMaterial(&db, "shiny");
    EXPECT_EQ(a->m_alpha_test, 1);
    EXPECT_EQ(a->m_source_blend, 2);
    EXPECT_EQ(a->m_destination_blend, 1);
    EXPECT_EQ(a->m_mip_filter, 1);
    EXPECT_EQ(a->m_filter, 2);
    EXPECT_EQ(a->m_fill_mode, 3);
    EXPECT_EQ(db.GetCount(VX3D_LIST_TEXTURE_MATERIALS), 1);
    // A device must not keep a deleted material as its current one.
    m_device->SetCurrentMaterial(a);
    delete a;
    EXPECT_EQ(db.GetCount(VX3D_LIST_TEXTURE_MATERIALS), 0);
    EXPECT_EQ(m_device->GetCurrentMaterial(), nullptr);
}

} // namespace
