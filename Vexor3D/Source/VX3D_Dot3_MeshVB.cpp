// The dot3 form of the mesh vertex buffers. Each group vertex carries its
// tangent frame; the vertex shader turns the light vector (c6, object space)
// into tangent space and hands it to the dot3 stage as the vertex colour. Every
// light that reaches the mesh adds one pass coloured through the texture
// factor; the base texture then multiplies the frame buffer.
#include "VX3D_Dot3_MeshVB.h"

#include <cmath>
#include <new>

#include "Platform/D3DX8/D3DX8.h"
#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_Dot3Tangents.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting.h"

namespace
{
// Builds mesh groups with tangent frames and draws them in several passes with one vertex shader
// shared by all instances. Create loads that shader when it is not yet there, and BuildGroup
// computes the frames from the group's vertex and index copies. PrepareRender must run before
// RenderGroup: it uploads constants c0 to c5 and stores the inverse world matrix with which
// RenderGroup moves each light into object space. RenderLightPass then sets c6 and the texture
// factor and draws the group once for its light.
const char* const kSource = "VX3D_Dot3_MeshVB";

// Direct3D reads the elements of a stream one after another, so their order and sizes must match
// the vertex in memory: 17 floats, or 68 bytes, in all.
const u32 kDeclaration[] = {
    D3DVSD_STREAM(0),
    D3DVSD_REG(0, D3DVSDT_FLOAT3), // position
    D3DVSD_REG(1, D3DVSDT_FLOAT3), // normal
    D3DVSD_REG(2, D3DVSDT_FLOAT2), // u, v
    D3DVSD_REG(3, D3DVSDT_FLOAT3), // S
    D3DVSD_REG(4, D3DVSDT_FLOAT3), // T
    D3DVSD_REG(5, D3DVSDT_FLOAT3), // S x T
    D3DVSD_END(),
};

// 0..1 to a byte, to nearest (ties to even); out-of-range colours saturate
// rather than spill into the neighbouring channel.
u32 ColourByte(float c)
{
    // For example, 0.5 scales to 127.5 and gives 128, while 1.2 scales to 306 and gives 255.
    const float scaled = std::nearbyint(255.0f * c);
    // Written as a negated comparison so that NaN, too, ends up as 0 and never reaches the integer
    // cast.
    if (!(scaled > 0.0f))
        return 0;
    return scaled >= 255.0f ? 255u : u32(scaled);
}
} // namespace

ID3DXBuffer* VX3D_Dot3_MeshVB::s_shader_code = nullptr;
u32 VX3D_Dot3_MeshVB::s_shader_handle = VX3D_MESHVB_NO_HANDLE;

const u32* VX3D_Dot3_MeshVB::GetDeclaration()
{
    return kDeclaration;
}

VX3D_Dot3_MeshVB* VX3D_Dot3_MeshVB::Create(VX3D_Mesh* mesh)
{
    VX3D_Dot3_MeshVB* vb = CreateForm<VX3D_Dot3_MeshVB>(mesh);
    if (!vb)
        return nullptr;
    // Called for every new object, but returns at once while the shared code is loaded. A failure
    // here does not fail Create; IsSupported reports the missing shader later.
    LoadShader();
    return vb;
}

bool VX3D_Dot3_MeshVB::BuildGroup(int group)
{
    if (!BuildGroupBuffers(group, kStride, VX3D_MESHVB_FVF))
        return false;
    const GroupBuffers& record = m_groups[group];
    // Needs the copies that BuildGroupBuffers has just filled. The last argument counts indices,
    // not faces: 12 faces give 36.
    CalculateTangentSpace(static_cast<VX3D_Dot3Vertex*>(record.vertex_copy), record.vertex_count,
                          static_cast<const u16*>(record.index_copy), record.face_count * 3);
    return true;
}

void VX3D_Dot3_MeshVB::LoadShader()
{
    if (s_shader_code)
        return;
    ID3DXBuffer* constants = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT hr =
        D3DXAssembleShaderFromFileA(kShaderFile, D3DXASM_SKIPVALIDATION, &constants, &s_shader_code, &errors);
    // Registration depends on whether code was produced, not on the result value, which only
    // decides whether the error text is reported. Without code the handle keeps its "no handle"
    // value.
    if (s_shader_code)
    {
        s_shader_handle = VX3D_GraphicsEngine::RegisterVertexShader(
            static_cast<const u32*>(s_shader_code->GetBufferPointer()), kDeclaration);
    }
    if (FAILED(hr) && errors)
    {
        const char* text = static_cast<const char*>(errors->GetBufferPointer());
        const DWORD size = errors->GetBufferSize();
        // The text is reported as it is (never as a format), and only up to the
        // buffer's end even when it lacks a terminator.
        if (text && size > 0)
        {
            char line[240];
            DWORD n = 0;
            while (n < size && n + 1 < sizeof(line) && text[n] != '\0')
            {
                line[n] = text[n];
                ++n;
            }
            line[n] = '\0';
            VX3D_Warning("%s", line);
        }
    }
    if (errors)
        errors->Release();
    if (constants)
        constants->Release();
}

// Code and handle are released independently, as one can exist without the other. The handle is
// forgotten even when the engine is already gone, and clearing both lets LoadShader start afresh.
void VX3D_Dot3_MeshVB::ReleaseShader()
{
    if (s_shader_code)
    {
        s_shader_code->Release();
        s_shader_code = nullptr;
    }
    if (s_shader_handle != VX3D_MESHVB_NO_HANDLE)
    {
        if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
            engine->UnregisterVertexShader(s_shader_handle);
        s_shader_handle = VX3D_MESHVB_NO_HANDLE;
    }
}

bool VX3D_Dot3_MeshVB::IsSupported(VX3D_Device* device)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
    if (!engine || !device || (options && options->m_dot3_off))
        return false;
    if ((device->GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_DOT3) == 0)
        return false;
    // Without a shader the passes could not be drawn: the workspace draws the mesh.
    if (s_shader_handle == VX3D_MESHVB_NO_HANDLE)
        return false;
    // The validity of the shader is looked up through the engine, without naming a device, so it
    // is asked only for the current one. Any other device is judged by its flags and the
    // registered handle alone.
    if (device == engine->GetCurrentDevice())
    {
        bool valid = false;
        engine->GetDeviceVertexShader(s_shader_handle, &valid);
        return valid;
    }
    return true;
}

void VX3D_Dot3_MeshVB::SetFixedConstants(IDirect3DDevice8* d3d)
{
    const float constants[8] = {1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f};
    // The count is in registers of four floats: c0 receives the ones and c1 the halves.
    CheckD3D(d3d->SetVertexShaderConstant(0, constants, 2), "pD3DDevice->SetVertexShaderConstant", kSource, 180);
}

void VX3D_Dot3_MeshVB::SetTransformConstants(IDirect3DDevice8* d3d)
{
    D3DXMATRIX world, view, projection;
    // Identity matrices come first so that a failed GetTransform leaves a defined matrix to
    // multiply.
    D3DXMatrixIdentity(&world);
    D3DXMatrixIdentity(&view);
    D3DXMatrixIdentity(&projection);
    CheckD3D(d3d->GetTransform(D3DTS_WORLD, &world), "pD3DDevice->GetTransform", kSource, 190);
    CheckD3D(d3d->GetTransform(D3DTS_PROJECTION, &projection), "pD3DDevice->GetTransform", kSource, 191);
    CheckD3D(d3d->GetTransform(D3DTS_VIEW, &view), "pD3DDevice->GetTransform", kSource, 192);
    D3DXMATRIX m;
    // Direct3D uses row vectors, so the leftmost matrix applies first: world, view, projection.
    // After the transpose each of c2 to c5 holds the four coefficients of one clip-space
    // coordinate.
    D3DXMatrixMultiply(&m, &world, &view);
    D3DXMatrixMultiply(&m, &m, &projection);
    D3DXMatrixTranspose(&m, &m);
    CheckD3D(d3d->SetVertexShaderConstant(2, &m, 4), "pD3DDevice->SetVertexShaderConstant", kSource, 197);
}

// Expects the light's frame to be in object space already, which RenderGroup arranges just before
// the pass.
void VX3D_Dot3_MeshVB::SetLightVector(IDirect3DDevice8* d3d, VX3D_Light* light)
{
    const Matrix34& frame = light->GetFrame();
    float c6[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (light->GetKind() == VX3D_LIGHT_DIRECTIONAL)
    {
        const Vector3& z = frame.Z;
        const float lengthSquared = z.x * z.x + z.y * z.y + z.z * z.z;
        // Only the direction of the Z axis matters here. A zero axis yields a zero vector instead
        // of a division by zero.
        const float inverse = lengthSquared > 0.0f ? 1.0f / std::sqrt(lengthSquared) : 0.0f;
        c6[0] = -z.x * inverse;
        c6[1] = -z.y * inverse;
        c6[2] = -z.z * inverse;
    }
    else
    {
        if (light->GetKind() != VX3D_LIGHT_POINT)
            VX3D_Warning("Unsupported light type for dot3 bump mapping.\n");
        // One vector from the sphere's centre serves the whole mesh, and its length is kept. A
        // light at (0, 10, 0) and a centre at (0, 2, 0) give (0, 8, 0). Unsupported kinds take
        // this path too, after the warning.
        const Vector3& centre = m_pMesh->GetSphereCentre();
        c6[0] = frame.T.x - centre.x;
        c6[1] = frame.T.y - centre.y;
        c6[2] = frame.T.z - centre.z;
    }
    CheckD3D(d3d->SetVertexShaderConstant(6, c6, 1), "pD3DDevice->SetVertexShaderConstant", kSource, 230);
}

void VX3D_Dot3_MeshVB::PrepareRender()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device)
        return;
    device->SetClipping(true);
    IDirect3DDevice8* d3d = NativeDevice(device);
    if (d3d)
    {
        SetFixedConstants(d3d);
        SetTransformConstants(d3d);
    }
    // Computed once here and then used for every light of the groups drawn afterwards, so it must
    // be refreshed whenever the world matrix changes.
    Matrix34::InverseRigid(&g_InverseWorldMatrix, VX3D_Node::m_current_world_matrix);
}

void VX3D_Dot3_MeshVB::RenderLightPass(IDirect3DDevice8* d3d, const LightRecord* record, const GroupBuffers* group,
                                       VX3D_LightingMaterial* lighting)
{
    VX3D_Light* light = record->light;
    SetLightVector(d3d, light);
    VX3D_Colour colour = record->colour;
    if (lighting)
        colour = VX3D_Colour(colour.r * lighting->m_diffuse.r, colour.g * lighting->m_diffuse.g,
                             colour.b * lighting->m_diffuse.b);
    // Point lights keep their full colour inside the range and fade linearly to nothing across the
    // falloff. With range 10, falloff 5 and distance 12, the colour is scaled by 0.6.
    if (light->GetKind() == VX3D_LIGHT_POINT)
    {
        const Vector3& centre = m_pMesh->GetSphereCentre();
        const Vector3& p = light->GetFrame().T;
        const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
        const float squared = dx * dx + dy * dy + dz * dz;
        const float d = squared > 0.0f ? std::sqrt(squared) : 0.0f;
        const float range = light->GetRange();
        const float falloff = light->GetFalloff();
        // Also protects the division below: a distance that is at least the range yet less than
        // range plus falloff implies a falloff above zero.
        if (d >= range + falloff)
            return;
        if (range <= d)
        {
            const float k = 1.0f - (d - range) / falloff;
            colour = VX3D_Colour(colour.r * k, colour.g * k, colour.b * k);
        }
    }
    // Packed as red, green, blue from the high end with a zero top byte: (1, 0.5, 0) becomes
    // 0x00FF8000.
    const DWORD factor = (ColourByte(colour.r) << 16) | (ColourByte(colour.g) << 8) | ColourByte(colour.b);
    CheckD3D(d3d->SetRenderState(D3DRS_TEXTUREFACTOR, factor), "pD3DDevice->SetRenderState", kSource, 254);
    CheckD3D(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, group->vertex_count, 0, group->face_count),
             "pD3DDevice->DrawIndexedPrimitive", kSource, 255);
}

void VX3D_Dot3_MeshVB::RenderGroup(int group, VX3D_LightingMaterial* lighting, VX3D_TextureMaterial* material,
                                   DynArray<VX3D_Texture*>& textures)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const GroupBuffers* record = GetGroupBuffers(group);
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device || !record || !m_pMesh)
        return;
    if (material)
        material->SetPassRenderState(0, textures);
    IDirect3DDevice8* d3d = NativeDevice(device);
    // Nothing to draw without faces or without a shader (Direct3D refuses both).
    bool shaderValid = false;
    // The stored handle belongs to the engine; what Direct3D needs is the shader it stands for on
    // the current device, which may not be valid.
    const u32 shader =
        s_shader_handle != VX3D_MESHVB_NO_HANDLE ? engine->GetDeviceVertexShader(s_shader_handle, &shaderValid) : 0;
    if (!d3d || !shaderValid || record->face_count == 0 || record->vertex_count == 0)
        return;

    BindGroup(d3d, engine, record, kStride, shader, kSource, 275);

    VX3D_List<LightRecord>& lights = engine->GetLightList();
    for (VX3D_ListEntry* e = lights.GetHeadEntry(); e; e = e->m_pNext)
    {
        const LightRecord* light = VX3D_List<LightRecord>::GetItem(e);
        if (!light || !light->light)
            continue;
        Matrix34 frame;
        // The record's frame remains the source, and the result replaces the frame held by the
        // light itself. This must precede AffectsSphere and the pass, since both work against the
        // mesh's object-space sphere.
        Matrix34::Multiply(&frame, light->frame, g_InverseWorldMatrix);
        light->light->SetFrame(frame);
        if (!light->light->AffectsSphere(m_pMesh->GetSphere()))
            continue;
        RenderLightPass(d3d, light, record, lighting);
        // Every later pass adds to what is drawn.
        device->SetBlendMode(VX3D_BLEND_ONE, VX3D_BLEND_ONE, false, true);
    }

    if (material)
        material->SetPassRenderState(1, textures);
    CheckD3D(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, record->vertex_count, 0, record->face_count),
             "pD3DDevice->DrawIndexedPrimitive", kSource, 298);

    if (m_pMesh->GetRenderFlags() & VX3D_MESH_SELF_ILLUMINATING)
    {
        // A third draw blends over the result by source alpha: at alpha 0.25 a pixel takes a
        // quarter of the new colour and keeps three quarters of the old.
        device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, true);
        device->SetSpecular(false);
        device->SetColourModulate(false);
        CheckD3D(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, record->vertex_count, 0, record->face_count),
                 "pD3DDevice->DrawIndexedPrimitive", kSource, 308);
    }
    else if (VX3D_DeviceDirectX8* dx8 = dynamic_cast<VX3D_DeviceDirectX8*>(device))
    {
        // Texture stage state outlives the draw call, so the colour operation is set to modulate
        // before leaving.
        dx8->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    }
}
