// The dot3 vertex-buffer path on a card with hardware transform, vs.1.1
// shaders and the dot3 stage: the shader assembled from
// "shaders\dot3_directional.nvv" and registered once, 68-byte vertices with
// their tangent frame, the shader constants, and one pass per light that
// reaches the mesh before the base pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "VX3D_Dot3Tangents.h"
#include "VX3D_Dot3_MeshVB.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_VertexLighting.h"
#include "support/MeshVBTestSupport.h"

namespace
{
using meshvb::HardwareFixture;

// Draws a cube through the dot3 vertex buffers and reads back from Direct3D what the drawing left
// there: shader constants, texture factor, blend states and bound buffers. The shader is shared by
// all dot3 meshes and is made when a mesh is created, so tests that touch its file do so before
// making the next cube. Draw mirrors the mesh's own order, PrepareRender and then RenderGroup, and
// its count of indexed draws gives the number of passes. Lights are kept by the engine, so a test
// clears them when it moves to a new case.
class Dot3MeshVBTest : public HardwareFixture
{
protected:
    // A unit cube with the dot3 flag (and others), base and normal-map slots.
    VX3D_Mesh* Cube(uint32_t extraFlags = 0)
    {
        VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_DOT3_VB | extraFlags);
        // Setting slot 1, even to null, gives the mesh a second texture slot beside the base
        // texture.
        cube->SetTexture(nullptr, 1);
        return cube;
    }

    // Draws group 0 as the mesh would, counting the indexed draws.
    unsigned Draw(VX3D_Mesh* mesh, VX3D_LightingMaterial* lighting = nullptr)
    {
        // Counting starts here, so the result covers this call alone: one draw per light pass, one
        // for the base pass and one more for self-illumination.
        D3D8_ResetCallCounts();
        mesh->GetVertexBuffer()->PrepareRender();
        mesh->GetVertexBuffer()->RenderGroup(0, lighting, mesh->GetMaterial(), mesh->GetTextures());
        return D3D8_GetCallCount(D3D8Call::DrawIndexedPrimitive);
    }

    Vector4 Constant(DWORD reg)
    {
        // Filled with -7, which the tests never expect, so a query that writes nothing shows up in
        // the comparison as well as in the result code.
        float c[4] = {-7, -7, -7, -7};
        EXPECT_EQ(d3d->GetVertexShaderConstant(reg, c, 1), D3D_OK);
        return Vector4(c[0], c[1], c[2], c[3]);
    }

    DWORD TextureFactor()
    {
        DWORD factor = 0;
        d3d->GetRenderState(D3DRS_TEXTUREFACTOR, &factor);
        return factor;
    }
};

class Dot3MeshVBSoftwareTest : public HardwareFixture
{
protected:
    void SetUp() override
    {
        // Has to be set before the base SetUp runs, since that is what sets up the card according
        // to it.
        m_hardware = false;
        HardwareFixture::SetUp();
    }
};

TEST_F(Dot3MeshVBTest, TheShaderIsAssembledOnceAndMadeOnTheDevice)
{
    VX3D_Mesh* cube = Cube();
    // The mesh flag decides which buffer class the mesh gets; the cast checks that it is the dot3
    // one and not a plain vertex buffer.
    ASSERT_NE(dynamic_cast<VX3D_Dot3_MeshVB*>(cube->GetVertexBuffer()), nullptr);
    EXPECT_EQ(cube->GetMaterial()->GetName(), std::string("dot3_bump"));
    ASSERT_TRUE(VX3D_Dot3_MeshVB::HasShaderCode());
    const u32 handle = VX3D_Dot3_MeshVB::GetShaderHandle();
    ASSERT_NE(handle, VX3D_MESHVB_NO_HANDLE);
    EXPECT_TRUE(devtest::GetReports().warnings.empty());
    EXPECT_TRUE(cube->GetVertexBuffer()->IsSupported(device));
    bool valid = false;
    // The handle belongs to the engine, which looks up the device's own shader for it. The flag
    // tells whether that shader exists.
    engine->GetDeviceVertexShader(handle, &valid);
    EXPECT_TRUE(valid);

    // A second dot3 mesh keeps the one shader.
    Cube();
    EXPECT_EQ(VX3D_Dot3_MeshVB::GetShaderHandle(), handle);

    // Code and handle are static, so releasing them affects meshes that already exist: the cube
    // made above is no longer supported.
    VX3D_Dot3_MeshVB::ReleaseShader();
    EXPECT_FALSE(VX3D_Dot3_MeshVB::HasShaderCode());
    EXPECT_EQ(VX3D_Dot3_MeshVB::GetShaderHandle(), VX3D_MESHVB_NO_HANDLE);
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(device));
}

TEST_F(Dot3MeshVBTest, AShaderThatDoesNotAssembleIsReportedAndTriedAgainByTheNextMesh)
{
    // The file is removed before the first cube is made, because making a dot3 mesh is what
    // triggers the assembly. The mesh must still get its buffer object.
    std::filesystem::remove(std::filesystem::path(m_folder.Path()) / "shaders" / "dot3_directional.nvv");
    VX3D_Mesh* cube = Cube();
    ASSERT_NE(cube->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(VX3D_Dot3_MeshVB::HasShaderCode());
    EXPECT_EQ(VX3D_Dot3_MeshVB::GetShaderHandle(), VX3D_MESHVB_NO_HANDLE);
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().warnings, "dot3_directional.nvv"));
    // Without a shader the mesh goes through the workspace.
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(device));

    // Error text with a '%' is reported as it is.
    {
        FILE* f = std::fopen(
            (std::filesystem::path(m_folder.Path()) / "shaders" / "dot3_directional.nvv").c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Written with fputs, so the percent signs reach the file as they are. They then come back
        // in the error text, where use as a format string would garble them.
        std::fputs("vs.1.1\nbogus%s%n r0, v0\n", f);
        // Closed before the next cube is made, so that the text is on disk when the shader is
        // read.
        std::fclose(f);
    }
    devtest::GetReports().Clear();
    Cube();
    EXPECT_FALSE(VX3D_Dot3_MeshVB::HasShaderCode());
    ASSERT_FALSE(devtest::GetReports().warnings.empty());
    EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().warnings, "%s%n"));

    // The broken file is still there, so the copy has to be allowed to overwrite it.
    std::filesystem::copy_file(meshvb::ShaderSource(),
                               std::filesystem::path(m_folder.Path()) / "shaders" / "dot3_directional.nvv",
                               std::filesystem::copy_options::overwrite_existing);
    // No call asks for a retry: a failed assembly leaves no code behind, and the next mesh made
    // simply tries again.
    VX3D_Mesh* next = Cube();
    EXPECT_TRUE(VX3D_Dot3_MeshVB::HasShaderCode());
    EXPECT_TRUE(next->GetVertexBuffer()->IsSupported(device));
}

TEST_F(Dot3MeshVBTest, VerticesCarryTheirSideTangentFrame)
{
    VX3D_Mesh* cube = Cube();
    const VX3D_MeshVB_Imp::GroupBuffers* g = meshvb::BuffersOf(cube)->GetGroupBuffers(0);
    // Six sides of four corners. Corners are not shared between sides, because each side needs its
    // own tangent frame.
    ASSERT_EQ(g->vertex_count, 24u);
    auto* buffer = static_cast<IDirect3DVertexBuffer8*>(engine->GetDeviceVertexBuffer(g->vertex_buffer));
    D3DVERTEXBUFFER_DESC desc{};
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(buffer->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Size, 24u * 68u);
    const std::vector<uint8_t> bytes = meshvb::ReadBuffer(buffer, 24 * 68);
    ASSERT_EQ(bytes.size(), 24u * 68u);
    std::vector<VX3D_Dot3Vertex> v(24);
    // The raw copy relies on VX3D_Dot3Vertex having the same 68-byte layout as the buffer: 24 * 68
    // = 1632 bytes.
    std::memcpy(v.data(), bytes.data(), bytes.size());
    // Side 0 (z = -1) maps u along +y and v along +x (corners 0, 2, 3, 1).
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[size_t(i)].s.y, 1.0f, 1e-5f);
        EXPECT_NEAR(v[size_t(i)].t.x, 1.0f, 1e-5f);
        // Only the size of z is checked here. Which way the third axis points is settled below,
        // where its dot product with the normal must not be positive.
        EXPECT_NEAR(std::fabs(v[size_t(i)].sxt.z), 1.0f, 1e-5f);
    }
    for (const VX3D_Dot3Vertex& d : v)
    {
        EXPECT_NEAR(Dot(d.s, d.s), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(d.t, d.t), 1.0f, 1e-5f);
        EXPECT_NEAR(Dot(d.normal, d.normal), 1.0f, 1e-5f);
        EXPECT_LE(Dot(d.sxt, d.normal), 0.0f);
    }
}

TEST_F(Dot3MeshVBTest, SupportNeedsTheDot3StageAndFollowsTheStartupSwitch)
{
    VX3D_Mesh* cube = Cube();
    EXPECT_TRUE(cube->GetVertexBuffer()->IsSupported(device));
    // The same cube is asked again without being rebuilt: the switch is read at each query, not
    // when the buffers are made.
    options.m_dot3_off = 1;
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(device));
    options.m_dot3_off = 0;
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(nullptr));
}

TEST_F(Dot3MeshVBSoftwareTest, WithoutTheDot3StageTheBuffersAreNotUsed)
{
    VX3D_Mesh* cube = meshvb::MakeCube(VX3D_MESH_DOT3_VB);
    // The buffers are made even on this card. It is IsSupported that keeps them from being used.
    ASSERT_NE(cube->GetVertexBuffer(), nullptr);
    EXPECT_FALSE(cube->GetVertexBuffer()->IsSupported(device));
}

TEST_F(Dot3MeshVBTest, ConstantsHoldTheFixedValuesTheTransformAndTheInverseWorld)
{
    VX3D_Mesh* cube = Cube();
    D3DMATRIX world{}, view{}, projection{};
    world._11 = world._22 = world._33 = world._44 = 1.0f;
    world._41 = 1.0f;
    world._42 = 2.0f;
    world._43 = 3.0f;
    view._11 = view._22 = view._33 = view._44 = 1.0f;
    // Scales of 2, 3 and 4 differ from axis to axis, so swapped rows or a missing transpose would
    // show in the constants.
    projection._11 = 2.0f;
    projection._22 = 3.0f;
    projection._33 = 4.0f;
    projection._44 = 1.0f;
    ASSERT_EQ(d3d->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(d3d->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(d3d->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    // Deliberately different from the world transform given to Direct3D, which moves by (1, 2, 3).
    // The inverse checked below is -5 in x, so it is taken from this matrix and not from the
    // device.
    VX3D_Node::m_current_world_matrix = meshvb::Translation(5.0f, 0.0f, 0.0f);
    cube->GetVertexBuffer()->PrepareRender();

    struct Expected
    {
        DWORD reg;
        Vector4 value;
    };
    // Transposed rows let a dot product per register give one output coordinate. For a vertex at x
    // = 1, register 2 gives 1 * 2 + 2 = 4, the same as moving by 1 and then scaling by 2.
    const Expected expected[] = {
        {0, Vector4(1, 1, 1, 1)},   {1, Vector4(0.5f, 0.5f, 0.5f, 0.5f)},
        // Rows of the transpose of world x view x projection.
        {2, Vector4(2, 0, 0, 2)},   {3, Vector4(0, 3, 0, 6)},
        {4, Vector4(0, 0, 4, 12)},  {5, Vector4(0, 0, 0, 1)},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.reg);
        const Vector4 c = Constant(e.reg);
        EXPECT_FLOAT_EQ(c.x, e.value.x);
        EXPECT_FLOAT_EQ(c.y, e.value.y);
        EXPECT_FLOAT_EQ(c.z, e.value.z);
        EXPECT_FLOAT_EQ(c.w, e.value.w);
    }
    EXPECT_FLOAT_EQ(g_InverseWorldMatrix.T.x, -5.0f);
    DWORD clipping = 0;
    d3d->GetRenderState(D3DRS_CLIPPING, &clipping);
    EXPECT_EQ(clipping, DWORD(TRUE));
}

TEST_F(Dot3MeshVBTest, EachLightThatReachesTheMeshAddsOnePassBeforeTheBasePass)
{
    struct LightCase
    {
        const char* what;
        int kind;
        Vector3 position; // world; the mesh sits at the origin
        unsigned draws;   // light passes + the base pass
        DWORD factor;     // the last pass's texture factor (0 when no light pass ran)
        Vector3 vector;   // c6 of the last light
    };
    // Point lights of range 2 and falloff 4; colour (1, 0.5, 0.25) x diffuse (0.5, 1, 1).
    const LightCase cases[] = {
        {"none", 0, Vector3(0, 0, 0), 1, 0, Vector3(0, 0, 0)},
        {"directional", VX3D_LIGHT_DIRECTIONAL, Vector3(0, 0, 0), 2, 0x808040, Vector3(0, 0, -1)},
        {"point within range", VX3D_LIGHT_POINT, Vector3(0, 1.5f, 0), 2, 0x808040, Vector3(0, 1.5f, 0)},
        {"point half way through the falloff", VX3D_LIGHT_POINT, Vector3(0, 0, 4), 2, 0x404020, Vector3(0, 0, 4)},
        // Reaches the sphere (radius 1.73) but its centre lies past range + falloff.
        {"point past range + falloff", VX3D_LIGHT_POINT, Vector3(6.5f, 0, 0), 1, 0, Vector3(6.5f, 0, 0)},
        {"point out of reach", VX3D_LIGHT_POINT, Vector3(20, 0, 0), 1, 0, Vector3(0, 0, 0)},
    };
    auto* lighting = new VX3D_LightingMaterial(nullptr, "dot3 lighting", 1, VX3D_Colour(0, 0, 0),
                                               VX3D_Colour(0.5f, 1.0f, 1.0f), VX3D_Colour(0, 0, 0), 0.0f, 0);
    VX3D_Mesh* cube = Cube();
    for (const LightCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine->ClearLights();
        // The factor and register 6 are zeroed before each case. Otherwise a case that draws no
        // light pass would show the values of the one before.
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
        const float none[4] = {0, 0, 0, 0};
        d3d->SetVertexShaderConstant(6, none, 1);
        if (c.kind != 0)
        {
            Matrix34 frame = meshvb::Translation(c.position.x, c.position.y, c.position.z);
            // The length of 3 is deliberate: register 6 is expected to hold (0, 0, -1), so the
            // direction is normalised and turned round to point towards the light.
            frame.Z = Vector3(0.0f, 0.0f, 3.0f); // directional: shines along +z
            VX3D_Light* light = AddLight(c.kind, frame, VX3D_Colour(1.0f, 0.5f, 0.25f));
            light->SetRange(2.0f);
            light->SetFalloff(4.0f);
        }
        EXPECT_EQ(Draw(cube, lighting), c.draws);
        EXPECT_EQ(TextureFactor(), c.factor);
        const Vector4 v = Constant(6);
        EXPECT_NEAR(v.x, c.vector.x, 1e-5f);
        EXPECT_NEAR(v.y, c.vector.y, 1e-5f);
        EXPECT_NEAR(v.z, c.vector.z, 1e-5f);
        // Turns each collected error into a test failure with its text, since drawing goes on
        // after a failed call and the draw count alone would not show it.
        for (const std::string& e : devtest::GetReports().errors)
            ADD_FAILURE() << e;
    }
}

TEST_F(Dot3MeshVBTest, LightsAreTakenIntoTheMeshsSpaceAndEveryLaterPassAdds)
{
    VX3D_Mesh* cube = Cube();
    // The mesh is at x = 10; the light at x = 11.5 is 1.5 from its centre.
    VX3D_Node::m_current_world_matrix = meshvb::Translation(10.0f, 0.0f, 0.0f);
    // Register 6 is in the mesh's space: 11.5 - 10 = 1.5, within the range of 2. Taken in world
    // space, the light would be 11.5 away from the origin.
    AddLight(VX3D_LIGHT_POINT, meshvb::Translation(11.5f, 0.0f, 0.0f), VX3D_Colour(1, 1, 1))->SetRange(2.0f);
    AddLight(VX3D_LIGHT_DIRECTIONAL, IDENTITY_MATRIX, VX3D_Colour(1, 1, 1));
    // One pass for each of the two lights and then the base pass.
    EXPECT_EQ(Draw(cube), 3u);
    DWORD source = 0, destination = 0;
    d3d->GetRenderState(D3DRS_SRCBLEND, &source);
    d3d->GetRenderState(D3DRS_DESTBLEND, &destination);
    // The base pass multiplies the frame buffer by the base texture.
    EXPECT_EQ(source, DWORD(D3DBLEND_DESTCOLOR));
    EXPECT_EQ(destination, DWORD(D3DBLEND_ZERO));
    // Stage 0 is back to modulate for whatever draws next.
    DWORD op = 0;
    d3d->GetTextureStageState(0, D3DTSS_COLOROP, &op);
    EXPECT_EQ(op, DWORD(D3DTOP_MODULATE));

    devtest::GetReports().Clear();
    engine->ClearLights();
    // Only the light is moved, and the mesh stays at x = 10, so 21.5 leaves a distance of 11.5 and
    // just the base pass.
    AddLight(VX3D_LIGHT_POINT, meshvb::Translation(21.5f, 0.0f, 0.0f), VX3D_Colour(1, 1, 1))->SetRange(2.0f);
    EXPECT_EQ(Draw(cube), 1u); // 11.5 from the mesh: out of reach
}

TEST_F(Dot3MeshVBTest, ASpotLightWarnsAndLightsAsAPointLight)
{
    VX3D_Mesh* cube = Cube();
    VX3D_Light* spot = AddLight(VX3D_LIGHT_SPOT, meshvb::Translation(0, 1, 0), VX3D_Colour(1, 1, 1));
    spot->SetRange(5.0f);
    EXPECT_EQ(Draw(cube), 2u);
    // The whole string is compared, line end included, and must occur exactly once for one spot
    // light drawn once.
    EXPECT_EQ(std::count(devtest::GetReports().warnings.begin(), devtest::GetReports().warnings.end(),
                         std::string("Unsupported light type for dot3 bump mapping.\n")),
              1);
    // The register holds the light's position relative to the mesh, as it does for a point light,
    // and not a direction.
    EXPECT_NEAR(Constant(6).y, 1.0f, 1e-5f);
}

TEST_F(Dot3MeshVBTest, SelfIlluminationDrawsTheGroupOnceMore)
{
    VX3D_Mesh* cube = Cube(VX3D_MESH_SELF_ILLUMINATING);
    EXPECT_EQ(cube->GetMaterial()->GetName(), std::string("dot3_bump"));
    AddLight(VX3D_LIGHT_DIRECTIONAL, IDENTITY_MATRIX, VX3D_Colour(1, 1, 1));
    // One light pass, the base pass and the self-illumination pass.
    EXPECT_EQ(Draw(cube), 3u);
    DWORD source = 0, destination = 0;
    d3d->GetRenderState(D3DRS_SRCBLEND, &source);
    d3d->GetRenderState(D3DRS_DESTBLEND, &destination);
    // Alpha blending has replaced the multiplying blend of the base pass, which shows that the
    // extra pass is drawn after it.
    EXPECT_EQ(source, DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(destination, DWORD(D3DBLEND_INVSRCALPHA));
}

TEST_F(Dot3MeshVBTest, GroupDrawsFromItsBuffersWithTheShader)
{
    VX3D_Mesh* cube = Cube();
    const VX3D_MeshVB_Imp::GroupBuffers* g = meshvb::BuffersOf(cube)->GetGroupBuffers(0);
    // No light is added, so this is the base pass alone; it too uses the dot3 shader and its
    // 68-byte vertices.
    Draw(cube);
    IDirect3DVertexBuffer8* stream = nullptr;
    UINT stride = 0;
    ASSERT_EQ(d3d->GetStreamSource(0, &stream, &stride), D3D_OK);
    // The group stores engine handles, not Direct3D pointers, so the handle is looked up before
    // comparing.
    EXPECT_EQ(stream, engine->GetDeviceVertexBuffer(g->vertex_buffer));
    EXPECT_EQ(stride, 68u);
    // GetStreamSource adds a reference to the buffer it returns, and so does GetIndices below.
    // Without the releases the buffers would outlive the mesh.
    if (stream)
        stream->Release();
    IDirect3DIndexBuffer8* indices = nullptr;
    // Starts at 99 so that the zero expected below must have been written by GetIndices.
    UINT base = 99;
    ASSERT_EQ(d3d->GetIndices(&indices, &base), D3D_OK);
    EXPECT_EQ(indices, engine->GetDeviceIndexBuffer(g->index_buffer));
    EXPECT_EQ(base, 0u);
    if (indices)
        indices->Release();
    DWORD shader = 0;
    ASSERT_EQ(d3d->GetVertexShader(&shader), D3D_OK);
    EXPECT_EQ(shader, engine->GetDeviceVertexShader(VX3D_Dot3_MeshVB::GetShaderHandle()));
}

TEST_F(Dot3MeshVBTest, FailedCallsAreReportedWithTheirLinesAndDrawingGoesOn)
{
    VX3D_Mesh* cube = Cube();
    AddLight(VX3D_LIGHT_DIRECTIONAL, IDENTITY_MATRIX, VX3D_Colour(1, 1, 1));
    struct Case
    {
        D3D8Call call;
        int skip; // calls of that kind that succeed first
        const char* text;
        const char* line;
    };
    // The expected line numbers come from the renderer's own reports and tell apart two places
    // that make the same call: the draw of the light pass at 255 and that of the base pass at 298.
    // Moving those calls in the renderer means changing them here.
    const Case cases[] = {
        {D3D8Call::SetStreamSource, 0, "pD3DDevice->SetStreamSource", "line: 275"},
        {D3D8Call::SetIndices, 0, "pD3DDevice->SetIndices", "line: 276"},
        {D3D8Call::SetVertexShader, 0, "pD3DDevice->SetVertexShader", "line: 277"},
        {D3D8Call::SetRenderState, -1, "pD3DDevice->SetRenderState", "line: 254"},
        {D3D8Call::DrawIndexedPrimitive, 0, "pD3DDevice->DrawIndexedPrimitive", "line: 255"},
        {D3D8Call::DrawIndexedPrimitive, 1, "pD3DDevice->DrawIndexedPrimitive", "line: 298"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        devtest::GetReports().Clear();
        if (c.skip == 0)
        {
            // Set before Draw, so the failing call is the first of its kind. Two draws are still
            // expected: the count includes failed calls, and a reported failure does not end the
            // group.
            D3D8_FailCall(c.call, D3DERR_INVALIDCALL);
            EXPECT_EQ(Draw(cube), 2u);
        }
        else if (c.skip == 1)
        {
            // The light pass draws, then the base pass fails.
            D3D8_ResetCallCounts();
            cube->GetVertexBuffer()->PrepareRender();
            // Set after PrepareRender. A count of 2 covers both draws of the group, the light pass
            // and the base pass, so the base pass leaves its own line in the reports.
            D3D8_FailCall(c.call, D3DERR_INVALIDCALL, 2);
            cube->GetVertexBuffer()->RenderGroup(0, nullptr, cube->GetMaterial(), cube->GetTextures());
            D3D8_ClearFailures();
        }
        else
        {
            // Every render state set fails from the light pass on: the factor's among them.
            cube->GetVertexBuffer()->PrepareRender();
            // PrepareRender has already run, so its own state changes are not affected. The count
            // of 1000 is meant to outlast the group, and the clear that follows removes what is
            // left of it.
            D3D8_FailCall(c.call, D3DERR_INVALIDCALL, 1000);
            cube->GetVertexBuffer()->RenderGroup(0, nullptr, cube->GetMaterial(), cube->GetTextures());
            D3D8_ClearFailures();
        }
        EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, c.line));
        EXPECT_TRUE(devtest::AnyContains(devtest::GetReports().errors, c.text));
    }
    // Failures not used up by a case would otherwise strike the calls made while the fixture shuts
    // down.
    D3D8_ClearFailures();
}

} // namespace
