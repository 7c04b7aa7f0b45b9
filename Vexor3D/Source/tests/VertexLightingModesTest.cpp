// The three vertex-lighting modes: packing, clamping, alpha, frame lights,
// unreferenced vertices and the device states they leave.
#include <cmath>

#include "VX3D_FrameRecords.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

class VertexLightingModesTest : public DrawingFixture
{
protected:
    // Sets up a state in which every vertex is lit at full opacity under an identity world; a test
    // then changes just what it examines.
    void SetUp() override
    {
        // Runs first, because the workspace and device used below belong to the base fixture.
        DrawingFixture::SetUp();
        // One upward-facing quad in front of the camera.
        m_mesh =
            drawing::MakeQuadMesh({Vector3(-1, 0, 5), Vector3(1, 0, 5), Vector3(1, 0, 7), Vector3(-1, 0, 7)});
        m_workspace.Reserve(m_mesh->GetFaceCount(), m_mesh->GetVertexCount());
        // Reserve has just zeroed the counts, and lighting skips vertices whose count is 0. No
        // marking pass runs here, so each vertex is given one reference by hand.
        for (uint32_t i = 0; i < 4; ++i)
            m_workspace.m_reference_counts[i] = 1;
        // Opacity becomes the top byte of the packed diffuse colour, which is why most expected
        // values start with FF.
        m_device->SetCurrentOpacity(1.0f);
        SetWorld(IDENTITY_MATRIX);
    }

    void Light(VX3D_LightingMaterial* material, int mode)
    {
        // The material's colours are copied into the workspace, where the lighting routine finds
        // them; the routine itself receives just the group and the mesh. The mode is passed apart
        // from the material, so callers keep the two in step.
        m_workspace.SetLighting(material);
        GetLightVerticesRoutine(mode)(m_mesh->GetGroup(0), m_mesh);
    }

    VX3D_Mesh* m_mesh = nullptr;
};

} // namespace

TEST_F(VertexLightingModesTest, ModeZeroPaintsTheClampedDiffuse)
{
    // The diffuse colour leaves the 0 to 1 range on both sides on purpose: red 2.0 must not spill
    // into the alpha byte, nor blue -1.0 wrap round.
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(
        nullptr, "flat", 0, VX3D_Colour(0, 0, 0), VX3D_Colour(2.0f, 0.5f, -1.0f), VX3D_Colour(0, 0, 0), 1, 0);
    // Set before lighting, since the alpha is baked into each vertex colour as it is packed. The
    // result reads as alpha 80, red FF, green 80, blue 00.
    m_device->SetCurrentOpacity(0.5f);
    Light(m, 0);
    // 0.5 x 255 = 127.5 rounds to even: 128; channels clamp to 255 and 0.
    EXPECT_EQ(m_workspace.m_packed_diffuse[0], 0x80FF8000u);
    // Mode 0 must leave specular off and texture modulation on.
    EXPECT_EQ(m_device->m_specular, 0);
    EXPECT_TRUE(m_device->m_modulate);
}

TEST_F(VertexLightingModesTest, ModeOneWithoutLightsIsTheAmbientSum)
{
    m_engine->m_ambient_colour = VX3D_Colour(0.25f, 0.0f, 0.5f);
    // The ambient terms are added, not multiplied: red is 0.25 + 0.25 = 0.5, where a product would
    // give 0.0625. The white diffuse colour must add nothing while no light is present.
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(nullptr, "amb", 1, VX3D_Colour(0.25f, 0.2f, 0.75f),
                                                         VX3D_Colour(1, 1, 1), VX3D_Colour(0, 0, 0), 1, 0);
    Light(m, 1);
    // (0.5, 0.2, 1.25 -> 1.0)
    EXPECT_EQ(m_workspace.m_packed_diffuse[2], 0xFF8033FFu);
    // The stored float sum is clamped too, to 1.0 from 1.25, not just the packed byte.
    EXPECT_FLOAT_EQ(m_workspace.m_diffuse_sums[2].b, 1.0f);
    // The ambient colour lives on the engine and not on the material, so it is put back to black
    // here.
    m_engine->m_ambient_colour = VX3D_Colour(0, 0, 0);
}

TEST_F(VertexLightingModesTest, DirectionalAndPointLightsGiveTheComputedColours)
{
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(
        nullptr, "lit", 1, VX3D_Colour(0, 0, 0), VX3D_Colour(1.0f, 0.5f, 1.0f), VX3D_Colour(0, 0, 0), 1, 0);
    // The quad's normals point along -y (faces (0,1,2): (1,0,0)x(2,0,2) is -y).
    const Vector3 normal = m_mesh->GetNormals()[0];
    // Fatal, because each expected colour in the table is worked out from this normal.
    ASSERT_NEAR(normal.y, -1.0f, 1e-6f);

    struct Case
    {
        // Chooses the light class. A directional light takes its direction from the Z axis of the
        // frame, a point light its place from the translation.
        bool point;
        Matrix34 frame;
        VX3D_Colour colour;
        // Applied to point lights; the directional cases leave it at 0.
        float range;
        uint32_t expected0; // packed colour of vertex 0 at (-1, 0, 5)
    };
    Matrix34 down = IDENTITY_MATRIX; // a directional light shining along -y
    down.Z = Vector3(0.0f, -1.0f, 0.0f);
    Matrix34 slanted = IDENTITY_MATRIX;
    // Unit length keeps the dot product with the normal a plain cosine.
    slanted.Z = Normalise(Vector3(0.0f, -1.0f, 1.0f));
    // A face is lit when light travels along its normal, here -y. Straight down gives 1, so
    // diffuse (1, 0.5, 1) packs to FF80FF; at 45 degrees 0.7071 x 255 = 180 = B4 and half of that
    // is 5A. The point light 2 units above is scaled by 1/2, giving 80, 40, 80. From below, the
    // light travels against the normal and adds nothing.
    const Case cases[] = {
        {false, down, VX3D_Colour(1, 1, 1), 0.0f, 0xFFFF80FFu},
        {false, slanted, VX3D_Colour(1, 1, 1), 0.0f, 0xFFB45AB4u}, // cos 45 = 0.7071
        {true, drawing::Translation(-1.0f, 2.0f, 5.0f), VX3D_Colour(1, 1, 1), 10.0f, 0xFF804080u},  // 1/2
        {true, drawing::Translation(-1.0f, -2.0f, 5.0f), VX3D_Colour(1, 1, 1), 10.0f, 0xFF000000u}, // behind
    };
    for (const Case& c : cases)
    {
        // Each case must be lit by its own light alone; the count check below confirms it.
        m_engine->ClearLights();
        VX3D_Light* light;
        if (c.point)
        {
            VX3D_Point_Light* p = new VX3D_Point_Light(nullptr, nullptr, "p");
            p->SetRange(c.range);
            light = p;
        }
        else
        {
            light = new VX3D_Directional_Light(nullptr, nullptr, "d");
        }
        m_engine->AddLight(light, c.colour, c.frame);
        ASSERT_EQ(m_engine->GetLightList().GetCount(), 1);
        Light(m, 1);
        EXPECT_EQ(m_workspace.m_packed_diffuse[0], c.expected0)
            << std::hex << m_workspace.m_packed_diffuse[0];
    }
    m_engine->ClearLights();
}

TEST_F(VertexLightingModesTest, PointLightsOnScaledModelsMeasureWorldDistances)
{
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(nullptr, "lit", 1, VX3D_Colour(0, 0, 0),
                                                         VX3D_Colour(1, 1, 1), VX3D_Colour(0, 0, 0), 1, 0);
    // Vertex 0 at (-1, 0, 5), normal -y, placed in the world by the scale; the
    // light sits at a world offset from it. The plane y = 0 stays y = 0 in the
    // world under any of these scales, so the world normal is -y too.
    struct Case
    {
        Vector3 scale;
        bool node; // the scale is the mesh node's own (uniform) scale
        Vector3 offset;
        float range;
    };
    const Case cases[] = {
        {Vector3(1, 1, 1), false, Vector3(0, 2, 0), 10.0f},
        {Vector3(2, 2, 2), false, Vector3(0, 2, 0), 10.0f},
        {Vector3(2, 2, 2), false, Vector3(0, 2, 0), 1.5f}, // beyond the range in the world
        {Vector3(0.5f, 0.5f, 0.5f), false, Vector3(0, 2, 0), 3.0f},
        {Vector3(0.25f, 0.25f, 0.25f), false, Vector3(0, 2, 0), 3.0f}, // the sphere is reached in the world
        {Vector3(1, 3, 1), false, Vector3(0, 2, 0), 10.0f},
        {Vector3(2, 1, 0.5f), false, Vector3(0, 2, 0), 10.0f},
        {Vector3(1, 1, 4), false, Vector3(0, 2, 2), 10.0f}, // slanted: cos 45 over 2 sqrt 2
        {Vector3(2, 2, 2), true, Vector3(0, 2, 0), 10.0f},
    };
    for (const Case& c : cases)
    {
        m_engine->ClearLights();
        m_mesh->SetScale(1.0f);
        Matrix34 world = IDENTITY_MATRIX;
        if (c.node)
        {
            m_mesh->SetScale(c.scale.x);
            world = *m_mesh->GetLocalMatrix();
        }
        else
        {
            world.X = Vector3(c.scale.x, 0, 0);
            world.Y = Vector3(0, c.scale.y, 0);
            world.Z = Vector3(0, 0, c.scale.z);
        }
        SetWorld(world);
        const Vector3 vertex(-1.0f * c.scale.x, 0.0f, 5.0f * c.scale.z);
        VX3D_Point_Light* p = new VX3D_Point_Light(nullptr, nullptr, "p");
        p->SetRange(c.range);
        m_engine->AddLight(
            p, COLOUR_WHITE,
            drawing::Translation(vertex.x + c.offset.x, vertex.y + c.offset.y, vertex.z + c.offset.z));
        Light(m, 1);
        // Expected: cosine over distance, both in world units.
        const float dist = Length(c.offset);
        const float x = dist < c.range ? (c.offset.y / dist) / dist : 0.0f;
        const uint32_t channel = uint32_t(std::nearbyint(255.0f * std::fmin(x, 1.0f)));
        const uint32_t expected = 0xFF000000u | channel << 16 | channel << 8 | channel;
        EXPECT_EQ(m_workspace.m_packed_diffuse[0], expected)
            << std::hex << m_workspace.m_packed_diffuse[0] << " scale " << c.scale.x << "," << c.scale.y
            << "," << c.scale.z << " range " << c.range;
    }
    m_mesh->SetScale(1.0f);
    m_engine->ClearLights();
}

TEST_F(VertexLightingModesTest, DirectionalLightsOnStretchedModelsUseTheWorldNormal)
{
    // A quad in the plane y = z, normal (0, -1, 1) / sqrt 2, under a light
    // along +z with the eye looking along +z (half-vector +z, power 1).
    VX3D_Mesh* slope =
        drawing::MakeQuadMesh({Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 1), Vector3(-1, 1, 1)});
    const Vector3 n = slope->GetNormals()[0];
    ASSERT_NEAR(n.y, -std::sqrt(0.5f), 1e-6f);
    ASSERT_NEAR(n.z, std::sqrt(0.5f), 1e-6f);
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(nullptr, "shiny", 2, VX3D_Colour(0, 0, 0),
                                                         VX3D_Colour(1, 1, 1), VX3D_Colour(1, 1, 1), 1, 0);
    m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "d"), COLOUR_WHITE, IDENTITY_MATRIX);
    for (const Vector3& scale :
         {Vector3(1, 1, 1), Vector3(2, 2, 2), Vector3(1, 4, 1), Vector3(1, 1, 4), Vector3(3, 0.5f, 1)})
    {
        Matrix34 world = IDENTITY_MATRIX;
        world.X = Vector3(scale.x, 0, 0);
        world.Y = Vector3(0, scale.y, 0);
        world.Z = Vector3(0, 0, scale.z);
        world.T = Vector3(0, 0, 10);
        SetWorld(world);
        m_workspace.Reserve(slope->GetFaceCount(), slope->GetVertexCount());
        for (uint32_t i = 0; i < 4; ++i)
            m_workspace.m_reference_counts[i] = 1;
        m_workspace.SetLighting(m);
        LightVerticesMode2(slope->GetGroup(0), slope);
        // The world normal is the object normal over the scale, made unit; its
        // z is both the diffuse cosine and the specular factor.
        const Vector3 world_n = Normalise(Vector3(n.x / scale.x, n.y / scale.y, n.z / scale.z));
        const uint32_t channel = uint32_t(std::nearbyint(255.0f * world_n.z));
        EXPECT_EQ(m_workspace.m_packed_diffuse[0] & 0xFFu, channel)
            << std::hex << m_workspace.m_packed_diffuse[0] << " scale " << scale.x << "," << scale.y << ","
            << scale.z;
        EXPECT_EQ(m_workspace.m_packed_specular[0] & 0xFFu, channel)
            << std::hex << m_workspace.m_packed_specular[0] << " scale " << scale.x << "," << scale.y << ","
            << scale.z;
    }
    m_engine->ClearLights();
}

TEST_F(VertexLightingModesTest, ModeTwoAddsSpecularAndTurnsItOn)
{
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(
        nullptr, "shiny", 2, VX3D_Colour(0, 0, 0), VX3D_Colour(0.5f, 0.5f, 0.5f), VX3D_Colour(1, 1, 1), 1, 0);
    // Light along -y and the view along -y too: the half vector is -y = the normal.
    Matrix34 down = IDENTITY_MATRIX;
    down.Z = Vector3(0.0f, -1.0f, 0.0f);
    Matrix34 view = IDENTITY_MATRIX;
    // Y and Z are replaced together so that the axes stay at right angles and of unit length, as a
    // rigid inverse requires.
    view.Y = Vector3(0, 0, 1);
    view.Z = Vector3(0, -1, 0);
    VX3D_Node::m_current_world_view_matrix = view;
    Matrix34 inverse;
    Matrix34::InverseRigid(&inverse, view);
    VX3D_Node::m_current_world_view_matrix = inverse; // object-space view direction is then -y
    m_engine->AddLight(new VX3D_Directional_Light(nullptr, nullptr, "d"), COLOUR_WHITE, down);
    Light(m, 2);
    // Half vector and normal coincide, so their dot product is 1 and the highlight is full white
    // whatever the power. The top byte stays 0, as opacity travels in the diffuse colour.
    EXPECT_EQ(m_workspace.m_packed_specular[0], 0x00FFFFFFu);
    // The light meets the surface head on, so the diffuse part is 1 x 0.5, which packs to 80 per
    // channel.
    EXPECT_EQ(m_workspace.m_packed_diffuse[0], 0xFF808080u);
    // The opposite of mode 0, which leaves this state at 0.
    EXPECT_EQ(m_device->m_specular, 1);
    m_engine->ClearLights();
}

TEST_F(VertexLightingModesTest, UnreferencedVerticesKeepTheirColour)
{
    VX3D_LightingMaterial* m = new VX3D_LightingMaterial(nullptr, "flat", 0, VX3D_Colour(0, 0, 0),
                                                         VX3D_Colour(1, 1, 1), VX3D_Colour(0, 0, 0), 1, 0);
    m_workspace.m_reference_counts[3] = 0;
    // A marker value that lighting a white material could not produce, so any write to vertex 3
    // would show.
    m_workspace.m_packed_diffuse[3] = 0x12345678u;
    Light(m, 0);
    EXPECT_EQ(m_workspace.m_packed_diffuse[3], 0x12345678u);
    // Vertex 2 still has its reference; its white proves that the routine ran and skipped only
    // where the count was 0.
    EXPECT_EQ(m_workspace.m_packed_diffuse[2], 0xFFFFFFFFu);
}

TEST_F(VertexLightingModesTest, ModesOutsideTheTableAreReportedAndLitAsModeOne)
{
    // Drops earlier reports so that the warning counted below comes from these calls.
    DrawReports::Clear();
    // 7 lies past the end of the table and -1 before its start, so both bounds are tried. The
    // routine is only looked up here, never run.
    EXPECT_EQ(GetLightVerticesRoutine(7), &LightVerticesMode1);
    EXPECT_EQ(GetLightVerticesRoutine(-1), &LightVerticesMode1);
    EXPECT_GE(DrawReports::Count(DrawReports::Warnings(), "Lighting mode"), 1);
    // A valid mode must still get its own routine and not the fallback.
    EXPECT_EQ(GetLightVerticesRoutine(2), &LightVerticesMode2);
}
