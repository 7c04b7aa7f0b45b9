// 3D fonts: glyph meshes found by their codes, measured by their boxes, the
// spacing from 'T', centred two-line layout, and a font without a model.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Font3D.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_VertexLighting_Group.h"
#include "support/SpriteTestSupport.h"

namespace
{
class Font3DTest : public spritetest::SpriteFixture
{
protected:
    // A box glyph of w x h x d named by its code.
    static void AddGlyph(VX3D_Database* db, VX3D_Node* root, int code, float w, float h, float d)
    {
        auto* mesh = new VX3D_Mesh(db, root, std::to_string(code).c_str());
        mesh->Allocate(1, 3, 3);
        // Glyph models stand 70 units up (87.5 before the font's load scale of
        // 0.8); the font moves them down to the baseline.
        const float up = 87.5f;
        mesh->GetPositions()[0] = Vector3(1.0f, up, 0.0f);
        mesh->GetPositions()[1] = Vector3(1.0f + w, up + h, 0.0f);
        mesh->GetPositions()[2] = Vector3(1.0f, up + h, d);
        for (int i = 0; i < 3; ++i)
            mesh->GetUVs()[i] = Vector2(0.0f, 0.0f);
        mesh->GetGroup(0)->Allocate(1, nullptr);
        mesh->GetGroup(0)->SetFace(0, 0, 1, 2);
        mesh->Prepare(VX3D_PREPARE_ALL);
    }
    void WriteModel()
    {
        auto* db = new VX3D_Database("glyphs");
        auto* root = new VX3D_Node(db, nullptr, "root", false);
        AddGlyph(db, root, 'T', 3.0f, 4.0f, 1.0f);
        AddGlyph(db, root, '(', 1.0f, 6.0f, 1.0f);
        AddGlyph(db, root, 'A', 2.0f, 4.0f, 2.0f);
        db->SetRoot(root);
        std::filesystem::create_directories("VXM");
        VX3D_BinaryFileStream out;
        ASSERT_EQ(out.OpenWrite("VXM\\glyphs.vxm"), 0);
        out.WriteDatabase(db, nullptr);
        out.Close();
        delete db;
    }
};
} // namespace

TEST_F(Font3DTest, MeasuresGlyphsByTheirBoxesWithSpacingFromT)
{
    WriteModel();
    VX3D_Font3D font("glyphs");
    ASSERT_FALSE(font.IsEmpty());
    // The model's scale of 0.8 applies to every glyph.
    EXPECT_NEAR(font.GetGlyphWidth('T'), 2.4f, 1e-4f);
    EXPECT_NEAR(font.GetGlyphWidth(' '), 2.4f, 1e-4f);
    EXPECT_NEAR(font.GetGlyphHeight(' '), 4.8f, 1e-4f);
    EXPECT_NEAR(font.GetGlyphDepth('A'), 1.6f, 1e-4f);
    EXPECT_FLOAT_EQ(font.GetGlyphWidth('z'), 0.0f);
    EXPECT_FLOAT_EQ(font.GetGlyphWidth(255), 0.0f);
    EXPECT_NEAR(font.GetSpacing(), 0.8f, 1e-4f);
    // Glyph boxes start at x = 0, on the baseline.
    auto* t = static_cast<VX3D_Mesh*>(font.GetGlyph('T'));
    ASSERT_NE(t, nullptr);
    EXPECT_NEAR(t->GetBoxMin().x, 0.0f, 1e-4f);
    EXPECT_NEAR(t->GetBoxMin().y, 0.0f, 1e-4f);

    int count = 0;
    EXPECT_NEAR(font.MeasureLine("TA\nT", &count), 2.4f + 0.8f + 1.6f + 0.8f, 1e-4f);
    EXPECT_EQ(count, 2);
    int lines = 0;
    EXPECT_NEAR(font.MeasureText("T\nTA", &lines), 5.6f, 1e-4f);
    EXPECT_EQ(lines, 2);
    // A character without a glyph still adds the spacing.
    EXPECT_NEAR(font.MeasureLine("z", nullptr), 0.8f, 1e-4f);
}

TEST_F(Font3DTest, TwoLinesAreCentredAboutTheOrigin)
{
    WriteModel();
    VX3D_Font3D font("glyphs");
    Matrix34 placement = IDENTITY_MATRIX;
    placement.T = Vector3(0.0f, 0.0f, 100.0f);
    m_camera->SetFarPlane(1000.0f);
    // A light along +z, the way the glyphs' normals point (away from the eye),
    // and another team colour in the engine, as an instance's tint leaves it.
    m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "sun"), COLOUR_WHITE, IDENTITY_MATRIX);
    m_engine->m_team_colour = VX3D_Colour(0.0f, 1.0f, 0.0f);
    m_device->BeginScene(m_camera);
    font.Printf(placement, COLOUR_RED, VX3D_FONT3D_DRAW, "%s", "TA\nT");
    m_device->FlushTranslucent(false);
    m_device->EndScene();
    // The three glyphs of the text reach the device.
    EXPECT_GE(m_workspace.m_triangles.size() + size_t(m_device->m_fan_vertices / 3), 3u);
    const float lineHeight = 4.8f + 0.8f;
    EXPECT_NEAR(font.GetLastExtent().x, 5.6f, 1e-4f);
    // The first line at +half a line height, the last at -half.
    EXPECT_NEAR(font.GetLastExtent().y, lineHeight + lineHeight * 0.5f, 1e-4f);
    // Every drawn corner is lit red: the z of its glyph's unit normal times
    // red. A glyph of w x h x d (load scale 0.8 applied) has the face normal
    // (h d, -w d, w h).
    auto red = [](float w, float h, float d)
    {
        w *= 0.8f, h *= 0.8f, d *= 0.8f;
        const float z = w * h / std::sqrt(h * d * h * d + w * d * w * d + w * h * w * h);
        return uint32_t(std::nearbyint(255.0f * z));
    };
    const uint32_t redT = red(3.0f, 4.0f, 1.0f), redA = red(2.0f, 4.0f, 2.0f);
    ASSERT_EQ(m_workspace.m_triangles.size(), 3u);
    for (const drawing::DrawnTriangle& t : m_workspace.m_triangles)
    {
        for (const drawing::DrawnVertex& v : t.v)
        {
            const uint32_t r = (v.diffuse >> 16) & 0xFFu;
            EXPECT_TRUE(r == redT || r == redA) << std::hex << v.diffuse;
            EXPECT_EQ(v.diffuse & 0xFFFFu, 0u) << std::hex << v.diffuse;
        }
    }
    // The engine's team colour is the caller's again.
    EXPECT_EQ(m_engine->m_team_colour, VX3D_Colour(0.0f, 1.0f, 0.0f));
    m_engine->ClearLights();
    EXPECT_STREQ(font.GetTextureMaterial()->GetName(), "font3d");
}

TEST_F(Font3DTest, FontWithoutAModelDrawsNothingAndSaysSo)
{
    VX3D_Font3D font("no such font");
    EXPECT_TRUE(font.IsEmpty());
    const size_t before = Errors().size();
    font.Printf(IDENTITY_MATRIX, COLOUR_WHITE, VX3D_FONT3D_DRAW, "text");
    EXPECT_GT(Errors().size(), before);
}
