// Vertex-lighting groups: face centres, face marking and reference counts,
// clip flags, and the VXM vertex-group record with its material rules.
#include <cstdio>
#include <filesystem>

#include "VX3D_BinaryFileStream.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// The tests share the fixture's workspace, engine and device. Meshes come from MakeQuadMesh, whose
// two faces use the corners (0, 1, 2) and (0, 2, 3); the expected counts, flags and indices below
// all rest on that split.
class VertexLightingGroupTest : public DrawingFixture
{
protected:
    // Writes the group of mesh to a file of that name and reads it back into
    // a group of the same mesh.
    int RoundTrip(VX3D_Mesh* mesh, VX3D_VertexLighting_Group* out, const char* fileName)
    {
        // The name is more than a scratch name: LogoFilesTakeTheTeamLogoMaterial gets another
        // material from the same mesh just by choosing another file name.
        const std::string path = drawing::TempPath(fileName);
        {
            // The inner scope ends the writer before the reader opens the same path.
            VX3D_BinaryFileStream w;
            // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
            // void and this one returns the result of Read.
            EXPECT_EQ(w.OpenWrite(path.c_str()), 0);
            mesh->GetGroup(0)->Write(&w, mesh);
            w.Close();
        }
        VX3D_BinaryFileStream r;
        EXPECT_EQ(r.OpenRead(path.c_str(), true), 0);
        // Held in a variable so that the file is closed and removed before the caller checks the
        // result.
        const int result = out->Read(&r, mesh);
        r.Close();
        std::remove(path.c_str());
        return result;
    }
};

} // namespace

TEST_F(VertexLightingGroupTest, MarkingCountsReferencesPerFace)
{
    VX3D_Mesh* mesh =
        drawing::MakeQuadMesh({Vector3(-1, -1, 5), Vector3(1, -1, 5), Vector3(1, 1, 5), Vector3(-1, 1, 5)});
    // With an identity world, object space and world space coincide, so the eye expected further
    // down is simply the origin.
    SetWorld(IDENTITY_MATRIX);
    // Marking writes into the workspace arrays, so they need room for this mesh first. The group
    // is handed positions only, yet its results appear in m_workspace.
    m_workspace.Reserve(mesh->GetFaceCount(), mesh->GetVertexCount());
    mesh->GetGroup(0)->MarkFrontFaces(mesh->GetPositions());
    // Vertices 0 and 2 are shared by both faces.
    EXPECT_EQ(m_workspace.m_reference_counts[0], 2u);
    // Vertex 1 belongs to face 0 alone, so it is counted once.
    EXPECT_EQ(m_workspace.m_reference_counts[1], 1u);
    EXPECT_EQ(m_workspace.m_reference_counts[2], 2u);
    EXPECT_EQ(m_workspace.m_visibility[0], 1u);
    // The eye in object space was stored.
    EXPECT_EQ(g_ObjectSpaceEye, Vector3(0, 0, 0));
    // Reserving again zeroes the counts and visibility. Without it the 2 left on vertex 0 by the
    // front-face pass would still be there when the back-face result is checked.
    m_workspace.Reserve(mesh->GetFaceCount(), mesh->GetVertexCount());
    mesh->GetGroup(0)->MarkBackFaces(mesh->GetPositions());
    // Both faces were taken as front faces above, so the opposite pass must leave vertex 0
    // unreferenced.
    EXPECT_EQ(m_workspace.m_reference_counts[0], 0u);
    // This count does not depend on facing: vertex 3 reaches 1 through face 1, although the pass
    // before it accepted neither face.
    mesh->GetGroup(0)->CountVertexReferences(mesh->GetPositions());
    EXPECT_EQ(m_workspace.m_reference_counts[3], 1u);
}

TEST_F(VertexLightingGroupTest, ClipFlagsUnionAndInsideMask)
{
    VX3D_Mesh* mesh =
        drawing::MakeQuadMesh({Vector3(-1, -1, 5), Vector3(1, -1, 5), Vector3(1, 1, 5), Vector3(-1, 1, 5)});
    m_workspace.Reserve(2, 4);
    // Set by hand, as no marking pass runs in this test.
    m_workspace.m_visibility[0] = 1;
    m_workspace.m_visibility[1] = 1;
    // Face 0 (0, 1, 2): one vertex outside x low, one outside x high.
    m_workspace.m_clip_codes[0] = CLIP_PLANE_X_LOW;
    m_workspace.m_clip_codes[1] = CLIP_PLANE_X_HIGH;
    m_workspace.m_clip_codes[2] = 0;
    // Face 1 (0, 2, 3): all three outside x low.
    m_workspace.m_clip_codes[3] = CLIP_PLANE_X_LOW;
    // Vertex 2 is a corner of both faces, so this code feeds both results: it brings Y_LOW into
    // the union of face 0 and keeps X_LOW common to all corners of face 1.
    m_workspace.m_clip_codes[2] = CLIP_PLANE_X_LOW | CLIP_PLANE_Y_LOW;
    mesh->GetGroup(0)->ComputeClipFlags(&m_workspace);
    EXPECT_EQ(m_workspace.m_clip_unions[0],
              uint32_t(CLIP_PLANE_X_LOW | CLIP_PLANE_X_HIGH | CLIP_PLANE_Y_LOW));
    // A mask bit is cleared where all three corners lie outside that plane. Face 0 has X_LOW,
    // X_HIGH and X_LOW | Y_LOW, which share no bit, so all six stay set: 63.
    EXPECT_EQ(m_workspace.m_inside_masks[0], 63u);
    // The corners of face 1 all carry X_LOW, so that bit must be gone and the face can be dropped
    // whole.
    EXPECT_EQ(m_workspace.m_inside_masks[1] & CLIP_PLANE_X_LOW, 0u);
}

TEST_F(VertexLightingGroupTest, RecordRoundTripKeepsFacesAndMaterial)
{
    VX3D_LightingMaterial* brass = new VX3D_LightingMaterial(nullptr, "Brass");
    VX3D_Mesh* mesh = drawing::MakeQuadMesh(
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, brass);
    VX3D_VertexLighting_Group copy;
    ASSERT_EQ(RoundTrip(mesh, &copy, "vx3d_group_record.bin"), 0);
    // Pointer equality: the name in the record has to lead back to the existing material, not to a
    // new one with equal values.
    EXPECT_EQ(copy.GetMaterial(), brass);
    // Fatal, because the next checks index face 1.
    ASSERT_EQ(copy.GetFaceCount(), 2u);
    // Face 1 is (0, 2, 3), so its last corner is vertex 3 and the uv index of its middle corner is
    // 2.
    EXPECT_EQ(copy.GetFaces()[1].vertex[2], 3);
    EXPECT_EQ(copy.GetFaces()[1].uv[1], 2);

    // The default material is written without a name and read back as default.
    VX3D_Mesh* plain =
        drawing::MakeQuadMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)});
    // A fresh group, so that brass from the first read cannot linger in it.
    VX3D_VertexLighting_Group copy2;
    ASSERT_EQ(RoundTrip(plain, &copy2, "vx3d_group_plain.bin"), 0);
    EXPECT_EQ(copy2.GetMaterial(), m_engine->GetDefaultLightingMaterial());
}

TEST_F(VertexLightingGroupTest, LogoFilesTakeTheTeamLogoMaterial)
{
    VX3D_LightingMaterial* brass = new VX3D_LightingMaterial(nullptr, "Brass");
    VX3D_Mesh* mesh = drawing::MakeQuadMesh(
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)}, brass);
    VX3D_VertexLighting_Group copy;
    // Without "teamlogo" the default one.
    ASSERT_EQ(RoundTrip(mesh, &copy, "vexlogo_a.vxm"), 0);
    EXPECT_EQ(copy.GetMaterial(), m_engine->GetDefaultLightingMaterial());
    // Created after the first read, which depends on no such material existing. Constructing it is
    // enough for the second read to find it by name.
    VX3D_LightingMaterial* logo = new VX3D_LightingMaterial(nullptr, "teamlogo");
    VX3D_VertexLighting_Group copy2;
    ASSERT_EQ(RoundTrip(mesh, &copy2, "vexlogo_b.vxm"), 0);
    EXPECT_EQ(copy2.GetMaterial(), logo);
}

TEST_F(VertexLightingGroupTest, EmptyRecordHoldsOnlyCountAndName)
{
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "empty");
    // Gives the mesh a group 0, which is then resized to no faces.
    mesh->Allocate(1, 1, 1);
    mesh->GetGroup(0)->Allocate(0);
    const std::string path = drawing::TempPath("group_empty.bin");
    {
        // The writer must be closed before the size is taken, or buffered bytes might not be
        // counted.
        VX3D_BinaryFileStream w;
        ASSERT_EQ(w.OpenWrite(path.c_str()), 0);
        mesh->GetGroup(0)->Write(&w, mesh);
        w.Close();
    }
    EXPECT_EQ(std::filesystem::file_size(path), 4u);
    std::remove(path.c_str());
}
