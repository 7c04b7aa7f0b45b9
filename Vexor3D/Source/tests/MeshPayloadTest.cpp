// Meshes: preparation, editing and the VXM mesh payload (round trips at the
// writer's versions and at 1.6, and corrupt payloads that must fail).
#include <cstdio>
#include <filesystem>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "support/DrawingTestSupport.h"

using drawing::DrawingFixture;
using drawing::DrawReports;

namespace
{

// Little-endian payload bytes.
struct Bytes
{
    // Bytes in payload order. Each writer appends at the end, so the order of calls is the layout
    // and nothing is aligned or padded.
    std::vector<uint8_t> b;
    void U8(uint8_t v) { b.push_back(v); }
    // Shifts pick the bytes, so the low one comes first whatever the host's byte order. U32 builds
    // on this: 0x10002 becomes 02 00 01 00.
    void U16(uint16_t v)
    {
        U8(uint8_t(v));
        U8(uint8_t(v >> 8));
    }
    void U32(uint32_t v)
    {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void F(float f)
    {
        uint32_t u;
        // Copies the bit pattern. A cast to uint32_t would convert the value instead and turn 0.5
        // into 0.
        std::memcpy(&u, &f, 4);
        U32(u);
    }
    // A string is a 16-bit length and then its characters, with no terminator. Null and "" both
    // give two zero bytes. The text must stay under 65536 characters, or the length no longer
    // matches what follows.
    void S(const char* s)
    {
        if (!s)
        {
            U16(0);
            return;
        }
        U16(uint16_t(std::strlen(s)));
        for (const char* p = s; *p; ++p)
            U8(uint8_t(*p));
    }
};

// A 1.8 payload of one triangle; corrupt() may change the bytes of the faces.
Bytes TrianglePayload(uint16_t vertexCount, uint16_t uvCount, uint16_t badIndex = 0xFFFF)
{
    // With 3 vertices and 1 uv the payload is 88 bytes: 9 and 10 for the names, 6 for the counts,
    // 36 for positions, 8 for the uv, 4 for the face count and empty name, 12 for the corners, 3
    // for the tail. Tests below cut and patch it by these offsets, so a changed field moves them.
    Bytes p;
    p.S("default");  // material
    p.S("tex_none"); // texture name (1.7+)
    p.U16(vertexCount);
    p.U16(uvCount);
    p.U16(1); // one group
    for (int i = 0; i < vertexCount; ++i)
    {
        p.F(float(i));
        p.F(float(i * i));
        p.F(5.0f);
    }
    for (int i = 0; i < uvCount; ++i)
    {
        p.F(0.5f);
        p.F(0.25f);
    }
    p.U16(1);     // faces
    p.S(nullptr); // default lighting material
    for (int c = 0; c < 3; ++c)
    {
        // 0xFFFF means "no bad index". Any other value replaces the vertex index of the last
        // corner only, so the payload keeps its length and differs in that one field.
        p.U16(badIndex != 0xFFFF && c == 2 ? badIndex : uint16_t(c));
        // Every corner uses uv 0, which is why a single uv is enough for a valid payload.
        p.U16(0);
    }
    p.U8(1);  // culling mode
    p.U16(0); // index count
    return p;
}

// Helpers shared by the payload tests. Load returns 0 when it succeeds and 1 when the payload is
// refused, and the tests compare against those values.
class MeshPayloadTest : public DrawingFixture
{
protected:
    int LoadBytes(VX3D_Mesh* mesh, const Bytes& bytes, float version)
    {
        VX3D_BinaryFileStream in;
        EXPECT_EQ(in.OpenMemory(bytes.b.data(), unsigned(bytes.b.size()), "memory.vxm"), 0);
        // The payload carries no version of its own, so the stream has to be told before Load
        // decides which fields to expect.
        in.SetVersion(version);
        return mesh->Load(&in);
    }

    // Writes mesh at version, reads it back into a new mesh.
    VX3D_Mesh* RoundTrip(VX3D_Mesh* mesh, float version, VX3D_Database* database = nullptr)
    {
        // Every round trip uses this same file name, and the file is removed again before the
        // helper returns.
        const std::string path = drawing::TempPath("mesh_payload.bin");
        {
            // The writer lives in its own block, closed and destroyed before the same path is
            // opened for reading.
            VX3D_BinaryFileStream out;
            EXPECT_EQ(out.OpenWrite(path.c_str()), 0);
            out.SetVersion(version);
            mesh->Save(&out);
            EXPECT_FALSE(out.HasFailed());
            out.Close();
        }
        VX3D_BinaryFileStream in;
        EXPECT_EQ(in.OpenRead(path.c_str(), true), 0);
        in.SetVersion(version);
        // Set before Load, because versions below 1.7 look the material up in this database. Newer
        // round trips leave it null.
        in.SetDatabase(database);
        VX3D_Mesh* copy = new VX3D_Mesh(nullptr, nullptr, "copy");
        EXPECT_EQ(copy->Load(&in), 0);
        // Load must consume exactly what Save wrote. A field written but not read would leave
        // bytes behind even if the geometry matched.
        EXPECT_TRUE(in.IsAtEnd());
        in.Close();
        std::remove(path.c_str());
        return copy;
    }

    static void ExpectSameGeometry(VX3D_Mesh* a, VX3D_Mesh* b)
    {
        // The counts are asserted first because the loops below index both meshes by the counts of
        // a. A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(a->GetVertexCount(), b->GetVertexCount());
        ASSERT_EQ(a->GetUVCount(), b->GetUVCount());
        ASSERT_EQ(a->GetGroupCount(), b->GetGroupCount());
        ASSERT_EQ(a->GetFaceCount(), b->GetFaceCount());
        for (uint32_t i = 0; i < a->GetVertexCount(); ++i)
            EXPECT_EQ(a->GetPositions()[i], b->GetPositions()[i]);
        for (uint32_t i = 0; i < a->GetUVCount(); ++i)
        {
            EXPECT_EQ(a->GetUVs()[i].x, b->GetUVs()[i].x);
            EXPECT_EQ(a->GetUVs()[i].y, b->GetUVs()[i].y);
        }
        for (int g = 0; g < a->GetGroupCount(); ++g)
        {
            // This compares pointers, not names: loading has to find the existing lighting
            // material rather than create a second one with the same name.
            EXPECT_EQ(a->GetGroup(g)->GetMaterial(), b->GetGroup(g)->GetMaterial());
            for (uint32_t f = 0; f < a->GetGroup(g)->GetFaceCount(); ++f)
            {
                const GroupFace& fa = a->GetGroup(g)->GetFaces()[f];
                const GroupFace& fb = b->GetGroup(g)->GetFaces()[f];
                for (int c = 0; c < 3; ++c)
                {
                    EXPECT_EQ(fa.vertex[c], fb.vertex[c]);
                    EXPECT_EQ(fa.uv[c], fb.uv[c]);
                }
            }
        }
        EXPECT_EQ(a->GetCullMode(), b->GetCullMode());
    }

    VX3D_Mesh* MakeTwoQuads()
    {
        // Eight vertices make two separate quads at z = 0 and z = 2, four faces in one group.
        // Other tests rely on these numbers.
        VX3D_LightingMaterial* lm = new VX3D_LightingMaterial(nullptr, "shiny metal");
        VX3D_Mesh* mesh =
            drawing::MakeQuadMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0),
                                   Vector3(0, 0, 2), Vector3(1, 0, 2), Vector3(1, 1, 2), Vector3(0, 1, 2)},
                                  lm, "two quads");
        mesh->SetCullMode(2);
        // The first value does not fit 16 bits on purpose. The index list keeps its low half, so
        // 0x10002 is stored as 2.
        const uint32_t indices[3] = {0x10002u, 3u, 7u};
        mesh->SetIndexList(indices, 3);
        return mesh;
    }
};

} // namespace

TEST_F(MeshPayloadTest, RoundTripAtTheWriterVersions)
{
    // One version on each side of 1.91, where the wrap flags enter the payload.
    for (float version : {1.8f, 1.93f})
    {
        VX3D_Mesh* mesh = MakeTwoQuads();
        mesh->SetTextureByName("stone", 0);
        mesh->SetWrapFlags(0x3);
        VX3D_Mesh* copy = RoundTrip(mesh, version);
        ExpectSameGeometry(mesh, copy);
        ASSERT_EQ(copy->GetIndexCount(), 3);
        EXPECT_EQ(copy->GetIndices()[0], 2); // the low 16 bits of the source value
        ASSERT_NE(copy->GetTexture(0), nullptr);
        EXPECT_STREQ(copy->GetTexture(0)->GetName(), "stone");
        EXPECT_EQ(copy->GetMaterial(), mesh->GetMaterial());
        // Wrap flags travel only from 1.91 on.
        EXPECT_EQ(copy->GetWrapFlags(), version >= 1.91f ? 3u : 0u) << version;
    }
}

TEST_F(MeshPayloadTest, RoundTripAtOneSixUsesTheMaterialNameAsTexture)
{
    VX3D_Database* file = new VX3D_Database("old file");
    VX3D_TextureMaterial* own = new VX3D_TextureMaterial(file, "brick");
    VX3D_Mesh* mesh = MakeTwoQuads();
    mesh->SetMaterial(own);
    // This name must not survive the trip, since a 1.6 payload has no separate texture name. The
    // copy gets "brick" instead.
    mesh->SetTextureByName("ignored", 0);
    VX3D_Mesh* copy = RoundTrip(mesh, 1.6f, file);
    ExpectSameGeometry(mesh, copy);
    // Below 1.7 the material comes from the file's own materials and its name
    // is the single texture's name.
    EXPECT_EQ(copy->GetMaterial(), own);
    ASSERT_NE(copy->GetTexture(0), nullptr);
    EXPECT_STREQ(copy->GetTexture(0)->GetName(), "brick");
}

TEST_F(MeshPayloadTest, VersionOneNinetyThreeKeepsFlagsAndTextureList)
{
    VX3D_Mesh* mesh = MakeTwoQuads();
    mesh->SetTextureByName("a", 0);
    // Setting slot 2 stretches the list to three entries even though the texture is null. The copy
    // must report 3 too, so empty slots at the end may not be dropped on the way.
    mesh->SetTexture(nullptr, 2); // slot 1 and 2 empty
    mesh->SetRenderFlags(0);
    VX3D_Mesh* copy = RoundTrip(mesh, 1.93f);
    EXPECT_EQ(copy->GetTextures().GetCount(), 3);
    EXPECT_EQ(copy->GetTexture(1), nullptr);
    EXPECT_EQ(copy->GetTexture(2), nullptr);
}

TEST_F(MeshPayloadTest, CorruptPayloadsFailTheLoad)
{
    struct Case
    {
        const char* what;
        Bytes bytes;
        size_t truncateTo; // 0 = whole
    };
    const Bytes good = TrianglePayload(3, 1);
    std::vector<Case> cases = {
        {"vertex count 0", TrianglePayload(0, 1), 0},
        {"uv count 0", TrianglePayload(3, 0), 0},
        {"vertex index out of range", TrianglePayload(3, 1, 3), 0},
        {"truncated in the positions", good, 30},
        {"truncated in the faces", good, good.b.size() - 6},
        {"truncated before the index count", good, good.b.size() - 1},
    };
    // Taken by non-const reference because the case's own bytes are shortened. The payload in good
    // is a separate copy and stays whole for the load at the end.
    for (Case& c : cases)
    {
        if (c.truncateTo)
            c.bytes.b.resize(c.truncateTo);
        VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, c.what);
        EXPECT_EQ(LoadBytes(mesh, c.bytes, 1.8f), 1) << c.what;
    }
    // The control: the uncut payload loads, so the failures above come from the damage and not
    // from the way the payload is built.
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "good");
    EXPECT_EQ(LoadBytes(mesh, good, 1.8f), 0);
    EXPECT_EQ(mesh->GetFaceCount(), 1u);
}

TEST_F(MeshPayloadTest, UVIndexOutOfRangeFails)
{
    Bytes p = TrianglePayload(3, 1);
    // The uv index of corner 0 sits 4 bytes after the face count and the name.
    const size_t faceStart = p.b.size() - 3 - 12;
    p.b[faceStart + 2] = 5;
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "bad uv");
    EXPECT_EQ(LoadBytes(mesh, p, 1.8f), 1);
}

TEST_F(MeshPayloadTest, GroupCountZeroGivesAnEmptyMesh)
{
    Bytes p;
    p.S(nullptr);
    p.S(nullptr);
    p.U16(1);
    p.U16(1);
    // With no groups the face section is absent, so the culling mode follows directly after the
    // uv.
    p.U16(0);
    p.F(1);
    p.F(2);
    p.F(3);
    p.F(0);
    p.F(0);
    p.U8(0);
    p.U16(0);
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "no groups");
    // Cleared just before the load, so that the assertion counted below can only come from it. The
    // load reports the empty mesh and still succeeds.
    DrawReports::Clear();
    EXPECT_EQ(LoadBytes(mesh, p, 1.8f), 0);
    EXPECT_EQ(mesh->GetGroupCount(), 0);
    EXPECT_EQ(mesh->GetFaceCount(), 0u);
    EXPECT_GE(DrawReports::Count(DrawReports::Errors(), "ASSERTION"), 1);
    // A null material name takes the built-in "default".
    EXPECT_EQ(mesh->GetMaterial(), m_engine->GetDefaultTextureMaterial());
}

TEST_F(MeshPayloadTest, CountsPastSixteenBitsAreRefusedAtSave)
{
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "huge");
    // The counts are stored in 16 bits, and 70000 would wrap to 4464. Save has to fail the stream
    // and report it rather than write a file that reads back wrongly.
    mesh->Allocate(1, 70000, 1);
    const std::string path = drawing::TempPath("mesh_huge.bin");
    VX3D_BinaryFileStream out;
    ASSERT_EQ(out.OpenWrite(path.c_str()), 0);
    out.SetVersion(1.93f);
    DrawReports::Clear();
    mesh->Save(&out);
    EXPECT_TRUE(out.HasFailed());
    EXPECT_GE(DrawReports::Errors().size() + DrawReports::Warnings().size(), 1u);
    out.Close();
    std::remove(path.c_str());
}

TEST_F(MeshPayloadTest, ScalingDoesNotAccumulate)
{
    VX3D_Mesh* mesh = MakeTwoQuads();
    // Vertex 6 is (1, 1, 2). ScaleMesh works from the unscaled positions, so two calls with 2 give
    // (2, 2, 4) and not (4, 4, 8).
    const Vector3 before = mesh->GetPositions()[6];
    mesh->ScaleMesh(2.0f, 2.0f, 2.0f);
    mesh->ScaleMesh(2.0f, 2.0f, 2.0f);
    EXPECT_EQ(mesh->GetPositions()[6], before * 2.0f);
    EXPECT_FLOAT_EQ(mesh->GetBoxMax().z, 4.0f);
}

TEST_F(MeshPayloadTest, DegenerateFacesAndUnusedVerticesGetZeroNormals)
{
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "degenerate");
    mesh->Allocate(1, 4, 1);
    mesh->GetPositions()[0] = Vector3(0, 0, 0);
    mesh->GetPositions()[1] = Vector3(1, 1, 1);
    mesh->GetPositions()[2] = Vector3(2, 2, 2); // on one line with 0 and 1
    mesh->GetPositions()[3] = Vector3(5, 0, 0); // used by no face
    mesh->GetUVs()[0] = Vector2(0, 0);
    mesh->GetGroup(0)->Allocate(1);
    // The reference is read again after Prepare, so Prepare must leave the group's face array
    // where it is.
    GroupFace& f = mesh->GetGroup(0)->GetFaces()[0];
    for (int c = 0; c < 3; ++c)
    {
        f.vertex[c] = uint16_t(c);
        f.uv[c] = 0;
    }
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    for (int i = 0; i < 4; ++i)
    {
        // A normal with no direction must come out as zero. Normalising a zero vector by its
        // length would give NaN, which fails this comparison because NaN equals nothing.
        const Vector3 n = mesh->GetNormals()[i];
        EXPECT_EQ(n, Vector3(0, 0, 0)) << i;
    }
    // Centre of the collinear triangle: M + 0.5 D, M the midpoint of p1 p2.
    EXPECT_EQ(f.centre, Vector3(0.75f, 0.75f, 0.75f));
}

TEST_F(MeshPayloadTest, InvalidFaceFailsPrepare)
{
    VX3D_Mesh* mesh =
        drawing::MakeQuadMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)});
    mesh->GetPositions()[1].x = std::numeric_limits<float>::quiet_NaN();
    DrawReports::Clear();
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 1);
    EXPECT_EQ(DrawReports::Count(DrawReports::Warnings(), "Found invalid face."), 1);
}

TEST_F(MeshPayloadTest, RenderFlagsChooseTheSpecialMaterials)
{
    VX3D_Mesh* mesh = MakeTwoQuads();
    // With both flags set the dot3 material wins. The second half shows that a later Prepare
    // replaces the material chosen by an earlier one.
    mesh->SetRenderFlags(VX3D_MESH_DOT3_VB | VX3D_MESH_SELF_ILLUMINATING);
    mesh->Prepare(VX3D_PREPARE_ALL);
    ASSERT_NE(mesh->GetMaterial(), nullptr);
    EXPECT_STREQ(mesh->GetMaterial()->GetName(), "dot3_bump");
    mesh->SetRenderFlags(VX3D_MESH_SELF_ILLUMINATING);
    mesh->Prepare(VX3D_PREPARE_ALL);
    EXPECT_STREQ(mesh->GetMaterial()->GetName(), "self_illuminating");
}

TEST_F(MeshPayloadTest, WeldingMergesCloseVerticesAndRemapsFaces)
{
    VX3D_Mesh* mesh = drawing::MakeQuadMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0),
                                             Vector3(0, 1, 0), Vector3(1.0005f, 0, 0), Vector3(2, 0, 0),
                                             Vector3(2, 1, 0), Vector3(1, 1.0005f, 0)});
    // Vertices 4 and 7 lie 0.0005 from 1 and 2, inside the tolerance, so the list turns into 1, 1,
    // 2, 2. Repeats are dropped and 1, 2 remain.
    const uint32_t indices[4] = {4, 1, 7, 2};
    mesh->SetIndexList(indices, 4);
    mesh->WeldVertices(0.001f);
    EXPECT_EQ(mesh->GetVertexCount(), 6u);
    const GroupFace& f = mesh->GetGroup(0)->GetFaces()[2]; // first face of the second quad
    EXPECT_EQ(f.vertex[0], 1);
    ASSERT_EQ(mesh->GetIndexCount(), 2);
    EXPECT_EQ(mesh->GetIndices()[0], 1);
    EXPECT_EQ(mesh->GetIndices()[1], 2);
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
}

TEST_F(MeshPayloadTest, ScaleAfterWeldingScalesTheWeldedVertices)
{
    // Scaled once (the unscaled positions are saved), welded, scaled again:
    // every position is the scale times its welded unscaled position.
    VX3D_Mesh* mesh = drawing::MakeQuadMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0),
                                             Vector3(0, 1, 0), Vector3(1.0005f, 0, 0), Vector3(2, 0, 0),
                                             Vector3(2, 1, 0), Vector3(1, 1.0005f, 0)});
    // A scale of 1 moves nothing but makes the mesh save its unscaled positions, which welding
    // then has to compact as well. A stale copy would put old vertex 4 back in slot 4, at x =
    // 2.001 instead of 4.
    EXPECT_EQ(mesh->ScaleMesh(1.0f, 1.0f, 1.0f), 0);
    mesh->WeldVertices(0.001f);
    ASSERT_EQ(mesh->GetVertexCount(), 6u);
    mesh->Scale(2.0f, 3.0f, 1.0f);
    const Vector3 welded[6] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0),
                               Vector3(0, 1, 0), Vector3(2, 0, 0), Vector3(2, 1, 0)};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(mesh->GetPositions()[i], Vector3(2.0f * welded[i].x, 3.0f * welded[i].y, 0.0f)) << i;
    // No face collapsed: each keeps its area of 2 x 3 / 2.
    const VX3D_VertexLighting_Group* group = mesh->GetGroup(0);
    for (uint32_t f = 0; f < group->GetFaceCount(); ++f)
    {
        const GroupFace& face = group->GetFaces()[f];
        const Vector3* p = mesh->GetPositions();
        const Vector3 area =
            Cross(p[face.vertex[1]] - p[face.vertex[0]], p[face.vertex[2]] - p[face.vertex[0]]);
        EXPECT_FLOAT_EQ(Length(area) * 0.5f, 3.0f) << f;
    }
}

TEST_F(MeshPayloadTest, MergingGroupsKeepsEveryFace)
{
    VX3D_LightingMaterial* a = new VX3D_LightingMaterial(nullptr, "a");
    VX3D_LightingMaterial* b = new VX3D_LightingMaterial(nullptr, "b");
    VX3D_Mesh* mesh = new VX3D_Mesh(nullptr, nullptr, "groups");
    mesh->Allocate(3, 3, 3);
    for (int i = 0; i < 3; ++i)
    {
        // The third point is lifted to y = 1 so that the triangle has an area and Prepare accepts
        // its faces.
        mesh->GetPositions()[i] = Vector3(float(i), float(i == 2), 0.0f);
        mesh->GetUVs()[i] = Vector2(0, 0);
    }
    VX3D_LightingMaterial* order[3] = {a, b, a};
    for (int g = 0; g < 3; ++g)
    {
        // The groups get 1, 2 and 3 faces. Merging by material leaves 1 + 3 = 4 for a and 2 for b,
        // in order of first appearance.
        mesh->GetGroup(g)->Allocate(uint32_t(g + 1), order[g]);
        for (int f = 0; f <= g; ++f)
            mesh->GetGroup(g)->SetFace(uint32_t(f), 0, 1, 2);
    }
    mesh->MergeGroupsByMaterial();
    ASSERT_EQ(mesh->GetGroupCount(), 2);
    EXPECT_EQ(mesh->GetGroup(0)->GetMaterial(), a);
    EXPECT_EQ(mesh->GetGroup(0)->GetFaceCount(), 4u);
    EXPECT_EQ(mesh->GetGroup(1)->GetFaceCount(), 2u);
    EXPECT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    EXPECT_EQ(mesh->GetFaceCount(), 6u);
}

TEST_F(MeshPayloadTest, SubtreeDetailLevelCountsVisibleTriangles)
{
    VX3D_Mesh* parent = MakeTwoQuads();
    VX3D_Mesh* child =
        drawing::MakeQuadMesh({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(1, 1, 0), Vector3(0, 1, 0)});
    parent->AddChild(child);
    // Four triangles of the parent and two of the child. Hiding the parent removes only its own
    // four, as the walk still reaches the child.
    EXPECT_EQ(parent->SetSubtreeDetailLevel(0), 6);
    parent->SetFlags(VX3D_NODE_HIDDEN);
    EXPECT_EQ(parent->SetSubtreeDetailLevel(0), 2);
    // The hidden flag is not cleared first, so this count runs on a parent that was given both
    // flags.
    parent->SetFlags(VX3D_NODE_NO_DESCENT);
    EXPECT_EQ(parent->SetSubtreeDetailLevel(0), 0);
}

TEST_F(MeshPayloadTest, FacesAreFoundAcrossGroups)
{
    VX3D_Mesh* mesh = MakeTwoQuads();
    VX3D_VertexLighting_Group* group = nullptr;
    EXPECT_EQ(mesh->GetFace(3, &group), &mesh->GetGroup(0)->GetFaces()[3]);
    EXPECT_EQ(group, mesh->GetGroup(0));
    // Four faces make 3 the last valid index. Past the end the group pointer is reset to null too,
    // so the caller never keeps the group of the previous lookup.
    EXPECT_EQ(mesh->GetFace(4, &group), nullptr);
    EXPECT_EQ(group, nullptr);
}
