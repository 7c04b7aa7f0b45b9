// The fixed-function form of the mesh vertex buffers: Direct3D transforms and
// lights the group buffers itself, with the frame's directional lights as its
// lights 0..7 and the group's lighting material as its material.
#include "VX3D_Standard_MeshVB.h"

#include <new>

#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_Device.h"
#include "VX3D_FrameRecords.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextureMaterial.h"

namespace
{
const char* const kSource = "VX3D_Standard_MeshVB";

// Direct3D colours carry an alpha, fixed at 1 here whatever c holds.
D3DCOLORVALUE Opaque(const VX3D_Colour& c)
{
    return D3DCOLORVALUE{c.r, c.g, c.b, 1.0f};
}
} // namespace

VX3D_Standard_MeshVB* VX3D_Standard_MeshVB::Create(VX3D_Mesh* mesh)
{
    return CreateForm<VX3D_Standard_MeshVB>(mesh);
}

// The stride and vertex format must be the ones RenderGroup binds with, or Direct3D would read the
// vertices at the wrong places.
bool VX3D_Standard_MeshVB::BuildGroup(int group)
{
    return BuildGroupBuffers(group, kStride, VX3D_MESHVB_FVF);
}

// The startup option rules this form out before the device is looked at. Without an engine or
// options there is no such veto, and a null device gives false.
bool VX3D_Standard_MeshVB::IsSupported(VX3D_Device* device)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
    if (options && options->m_no_vertex_buffers)
        return false;
    return device && device->HasHardwareVertexProcessing();
}

// Loads the frame's lights into device state that later RenderGroup calls draw with, so it must
// run before them. Without a current device it does nothing.
void VX3D_Standard_MeshVB::PrepareRender()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device)
        return;
    device->SetClipping(true);
    IDirect3DDevice8* d3d = NativeDevice(device);
    if (!d3d)
        return;

    // n counts accepted lights, not list entries, so the slots fill without gaps: a directional
    // light, one of another kind and a second directional one use slots 0 and 1. Directional
    // lights beyond kMaxLights are left out.
    DWORD n = 0;
    VX3D_List<LightRecord>& lights = engine->GetLightList();
    for (VX3D_ListEntry* e = lights.GetHeadEntry(); e && n < DWORD(kMaxLights); e = e->m_pNext)
    {
        const LightRecord* record = VX3D_List<LightRecord>::GetItem(e);
        if (!record || !record->light || record->light->GetKind() != VX3D_LIGHT_DIRECTIONAL)
            continue;
        D3DLIGHT8 light{};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = Opaque(record->colour);
        light.Ambient = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        // Specular lighting stays off on this path, so black has no effect.
        light.Specular = D3DCOLORVALUE{0.0f, 0.0f, 0.0f, 1.0f};
        // Direct3D wants the direction in which the light travels, so the frame's Z, taken as
        // pointing back towards the source, is negated.
        light.Direction = D3DVECTOR{-record->frame.Z.x, -record->frame.Z.y, -record->frame.Z.z};
        light.Range = 0.0f;
        CheckD3D(d3d->SetLight(n, &light), "pD3DDevice->SetLight", kSource, 110);
        CheckD3D(d3d->LightEnable(n, TRUE), "pD3DDevice->LightEnable", kSource, 111);
        ++n;
    }
    // A light stays enabled in the device until it is turned off, so slots used by an earlier
    // frame with more lights are disabled here.
    for (; n < DWORD(kMaxLights); ++n)
        CheckD3D(d3d->LightEnable(n, FALSE), "pD3DDevice->LightEnable", kSource, 116);
}

// Sets the texture pass state, then the lighting material, then draws. With a null lighting or
// material that step is skipped and the device keeps the state it had.
void VX3D_Standard_MeshVB::RenderGroup(int group, VX3D_LightingMaterial* lighting, VX3D_TextureMaterial* material,
                                       DynArray<VX3D_Texture*>& textures)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const GroupBuffers* record = GetGroupBuffers(group);
    if (!engine || !record)
        return;
    if (material)
        material->SetPassRenderState(0, textures);
    IDirect3DDevice8* d3d = NativeDevice(engine->GetCurrentDevice());
    if (!d3d)
        return;

    if (lighting)
    {
        // The ambient colour also goes in as emissive: added unlit, as the
        // software path adds it.
        D3DMATERIAL8 m{};
        m.Diffuse = Opaque(lighting->m_diffuse);
        m.Ambient = Opaque(lighting->m_ambient);
        m.Specular = Opaque(lighting->m_specular);
        m.Emissive = Opaque(lighting->m_ambient);
        m.Power = 0.0f;
        CheckD3D(d3d->SetMaterial(&m), "pD3DDevice->SetMaterial", kSource, 150);
    }

    // A group without faces has nothing to draw (Direct3D refuses zero primitives).
    if (record->face_count == 0 || record->vertex_count == 0)
        return;
    BindGroup(d3d, engine, record, kStride, VX3D_MESHVB_FVF, kSource, 156);
    // Each face takes three indices, so 12 faces read 36 from the start of the index buffer.
    // vertex_count tells Direct3D how many vertices the indices may span.
    CheckD3D(d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, record->vertex_count, 0, record->face_count),
             "pD3DDevice->DrawIndexedPrimitive", kSource, 159);
}
