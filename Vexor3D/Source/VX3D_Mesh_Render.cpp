// VX3D_Mesh drawing: sphere culling, material choice, then either the mesh's
// device vertex buffer or the software workspace path (transform, face
// culling, clipping, vertex lighting and the texture material's passes).
#include <cmath>
#include <cstdio>

#include "VX3D_BatchPasses.h"
#include "VX3D_Camera.h"
#include "VX3D_Device.h"
#include "VX3D_DrawingState.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_MeshVB.h"
#include "VX3D_Node.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"

// Shared by all meshes: RenderThroughWorkspace overwrites it for the mesh being drawn and
// TransformToClipSpace reads it, so the two must not be interleaved between meshes.
Matrix44 VX3D_Mesh::s_object_to_clip = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

namespace
{

const char* const kSource = "VX3D_Mesh";

// The length of a matrix row is the scale along that axis.
inline float RowLength(const Vector3& r)
{
    return std::sqrt(Dot(r, r));
}

// The face-culling mode that applies: the mesh's own under render mode 3,
// else the render mode itself.
int CullingMode(const VX3D_Mesh* mesh)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const int renderMode = engine ? engine->m_render_mode : 3;
    return renderMode == 3 ? mesh->GetCullMode() : renderMode;
}

// A routine supplied by the device for this lighting mode wins; otherwise the general one for the
// mode is used.
VX3D_LightVerticesRoutine LightingRoutine(VX3D_Device* device, int mode)
{
    VX3D_LightVerticesRoutine routine = device ? device->GetLightVertices(mode) : nullptr;
    return routine ? routine : GetLightVerticesRoutine(mode);
}

} // namespace

void VX3D_Mesh::Render()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Camera* camera = DrawingCamera();
    VX3D_Device* device = DrawingDevice();
    if (!engine || !camera || !device)
        return;

    // 1, 2: cull by the bounding sphere in view space. The radius takes the
    // largest scale of the whole world-view matrix (node, parents, instance
    // and engine scale all live in it).
    const Matrix34& worldView = VX3D_Node::m_current_world_view_matrix;
    const Vector3 centre = TransformPoint(m_sphere_centre, worldView);
    // Taking the largest of the three row lengths keeps the sphere around the mesh under uneven
    // scaling: rows of length 2, 1 and 3 turn a radius of 5 into 15.
    float scale = RowLength(worldView.X);
    if (RowLength(worldView.Y) > scale)
        scale = RowLength(worldView.Y);
    if (RowLength(worldView.Z) > scale)
        scale = RowLength(worldView.Z);
    const float radius = m_sphere_radius * scale;
    // Beyond rejecting the mesh, the result steers the workspace path: a sphere fully inside needs
    // no clip codes, and only a crossing one has its groups clipped.
    const int clip = camera->ClassifySphere(centre, radius);
    if (clip == VX3D_SPHERE_OUTSIDE)
        return;

    // Looked up after culling, so a culled mesh triggers neither hook call, while a drawn one gets
    // both.
    VX3D_MeshRenderHook* hook = static_cast<VX3D_MeshRenderHook*>(engine->m_pMeshRenderHook);
    if (hook)
        hook->BeforeMesh(this);
    SetViewDepth(centre.z);

    // 5: the instance's override, the mesh's material, else the built-in "default".
    VX3D_Instance* instance = engine->GetCurrentInstance();
    VX3D_TextureMaterial* material = (instance && instance->GetMaterialOverride())
                                         ? instance->GetMaterialOverride()
                                     : m_pMaterial ? m_pMaterial
                                                   : engine->GetDefaultTextureMaterial();
    if (material)
        material->Activate();

    if (device->NeedsZSort())
    {
        VX3D_ASSERT_AT(m_textures.GetCount() > 0, "Utilities/DynArray.h", 83);
        device->SetTexture(GetTexture(0), 0);
    }
    device->SetTextureWrap(m_wrap_flags);

    // A device that needs depth sorting takes the workspace path even if the mesh has a vertex
    // buffer, because face centres are computed only there.
    if (m_pVertexBuffer && m_pVertexBuffer->IsSupported(device) && !device->NeedsZSort())
        RenderFromVertexBuffer(clip, material);
    else
        RenderThroughWorkspace(clip, material);

    if (hook)
        hook->AfterMesh(this);
}

// The clip classification goes unused, as nothing on this path clips in software.
void VX3D_Mesh::RenderFromVertexBuffer(int, VX3D_TextureMaterial* material)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = DrawingDevice();
    if (!engine || !device || !m_pVertexBuffer)
        return;
    VX3D_ASSERT_AT(engine->GetMeshVBHook() == nullptr, kSource, 812);
    VX3D_ASSERT_AT(!device->NeedsZSort(), kSource, 813);
    device->SetCullMode(CullingMode(this));
    // The device gets the world matrix alone, unlike the workspace path, which transforms by the
    // combined world-view matrix.
    device->SetWorldTransform(VX3D_Node::m_current_world_matrix);
    m_pVertexBuffer->PrepareRender();
    for (int g = 0; g < m_group_count; ++g)
    {
        // The engine's override replaces the group's material. There is no default here, so
        // RenderGroup can receive null.
        VX3D_LightingMaterial* lighting = engine->m_pLightingMaterialOverride
                                              ? engine->m_pLightingMaterialOverride
                                              : m_groups[g].GetMaterial();
        m_pVertexBuffer->RenderGroup(g, lighting, material, m_textures);
    }
}

// Draws through the shared workspace in a fixed order: reserve room, mark faces and vertices,
// transform, then light and draw. Later steps read what earlier ones left in the workspace.
void VX3D_Mesh::RenderThroughWorkspace(int clip, VX3D_TextureMaterial* material)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = DrawingDevice();
    VX3D_Camera* camera = DrawingCamera();
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!engine || !device || !camera || !ws || m_vertex_count == 0)
        return;

    device->SetCullMode(0); // the workspace culls faces itself
    Matrix44::Multiply(&s_object_to_clip, *camera->GetProjection(), VX3D_Node::m_current_world_view_matrix);
    ws->Reserve(m_face_count, m_vertex_count);
    // A workspace that could not grow (out of memory) draws nothing.
    if (ws->GetFaceCapacity() < m_face_count || ws->GetVertexCapacity() < m_vertex_count)
        return;

    const int mode = CullingMode(this);
    // Has to precede the transforms below, which skip vertices whose reference count is zero;
    // vertices used only by culled faces then cost nothing.
    for (int g = 0; g < m_group_count; ++g)
    {
        if (mode == 1)
            m_groups[g].MarkFrontFaces(m_positions);
        else if (mode == 2)
            m_groups[g].MarkBackFaces(m_positions);
        else
            m_groups[g].CountVertexReferences(m_positions);
    }

    if (clip == VX3D_SPHERE_INSIDE)
    {
        TransformAndProject(camera);
    }
    else
    {
        // Clip codes are computed from the clip-space positions, so the transform comes first.
        // They are needed only when the sphere is not wholly inside the view.
        TransformToClipSpace(camera);
        device->ComputeClipCodes(ws->m_clip_positions, m_vertex_count);
        ProjectVertices();
    }

    // The hook has the mesh's vertex buffer made here, but the current draw still finishes through
    // the workspace.
    if (engine->GetMeshVBHook())
        engine->CreateMeshVB(this);

    VX3D_ASSERT_AT(m_uv_offset.x <= 1.0f, kSource, 880);
    VX3D_ASSERT_AT(m_uv_offset.x >= 0.0f, kSource, 881);
    VX3D_ASSERT_AT(m_uv_offset.y <= 1.0f, kSource, 882);
    VX3D_ASSERT_AT(m_uv_offset.y >= 0.0f, kSource, 883);

    LightAndDrawGroups(clip, material);
}

// Lights and draws the groups one batch at a time. It expects the workspace to hold this mesh's
// transformed vertices already.
void VX3D_Mesh::LightAndDrawGroups(int clip, VX3D_TextureMaterial* material)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = DrawingDevice();
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    const bool sorting = device->NeedsZSort();
    VX3D_BatchPasses passes{material, &m_textures, m_render_flags, ws};
    // The workspace now holds a pointer to a local variable, so the function must not return
    // before the reset at the end. That is why a failed batch leaves the loop with break.
    ws->SetPassFlush(DrawBatchPasses, &passes);
    for (int g = 0; g < m_group_count; ++g)
    {
        VX3D_VertexLighting_Group& group = m_groups[g];
        VX3D_LightingMaterial* lighting = group.GetMaterial();
        if (engine->m_pLightingMaterialOverride)
        {
            // The override is one object used for all groups, so it takes on the team of the
            // group's own material before each use. The group's material must be read first.
            VX3D_LightingMaterial* over = engine->m_pLightingMaterialOverride;
            if (lighting)
                over->m_team = lighting->m_team;
            lighting = over;
        }
        // The order is override, group material, engine default; a group left with none is
        // skipped.
        if (!lighting)
            lighting = engine->GetDefaultLightingMaterial();
        if (!lighting)
            continue;

        group.ComputeClipFlags(ws);
        if (sorting)
            group.TransformFaceCentres(VX3D_Node::m_current_world_view_matrix);
        ws->SetLighting(lighting);
        // A non-zero result ends the loop, so the remaining groups are not drawn either.
        if (ws->BeginBatch(lighting->m_mode == 2) != 0)
            break;
        // Lighting comes before the group's faces are emitted, and the buffers are unlocked before
        // the passes draw from them.
        LightingRoutine(device, lighting->m_mode)(&group, this);
        if (clip == VX3D_SPHERE_CROSSING)
            group.RenderClipped(this);
        group.Render(this);
        ws->UnlockBuffers();
        // When sorting, nothing is drawn at this point; the registered pass callback is what the
        // workspace has for drawing later.
        if (!sorting)
            DrawBatchPasses(&passes);
    }
    ws->SetPassFlush(nullptr, nullptr);
}

// Transforms only referenced vertices. Entries of the others keep whatever an earlier mesh left
// there and must not be read.
void VX3D_Mesh::TransformToClipSpace(VX3D_Camera*)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws)
        return;
    const Matrix44& m = s_object_to_clip;
    const uint32_t* refs = ws->m_reference_counts;
    Vector4* clip = ws->m_clip_positions;
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        if (!refs[i])
            continue;
        TransformPointHomogeneous(&clip[i], m_positions[i], m);
    }
}

void VX3D_Mesh::ProjectVertices()
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    VX3D_Camera* camera = DrawingCamera();
    if (!ws || !camera)
        return;
    const float* vp = camera->GetViewport();
    // Clip x/w and y/w from 0 to 1 span the viewport, reaching its last pixel because of the minus
    // one. With a viewport of 0, 0, 640, 480, the point (2, 1, 3, 4) has rhw 0.25 and becomes
    // (319.5, 119.75, 0.75, 0.25).
    const float sx = vp[2] - 1.0f, sy = vp[3] - 1.0f;
    const uint32_t* refs = ws->m_reference_counts;
    const Vector4* clip = ws->m_clip_positions;
    Vector4* screen = ws->m_screen_positions;
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        if (!refs[i])
            continue;
        const Vector4& c = clip[i];
        // Behind the eye there is no projection; faces using such a vertex are
        // clipped at the near plane (or dropped) and never read this entry.
        if (!(c.w > 0.0f))
        {
            screen[i] = Vector4(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        const float rhw = 1.0f / c.w;
        screen[i] = Vector4(c.x * rhw * sx + vp[0], c.y * rhw * sy + vp[1], c.z * rhw, rhw);
    }
}

void VX3D_Mesh::TransformAndProject(VX3D_Camera* camera)
{
    TransformToClipSpace(camera);
    ProjectVertices();
}

void VX3D_Mesh::TransformFaceCentres()
{
    for (int g = 0; g < m_group_count; ++g)
        m_groups[g].TransformFaceCentres(VX3D_Node::m_current_world_view_matrix);
}

// Derives texture coordinates from the view-space direction of the normals, for vertices whose
// normal has a view z of zero or less; the rest keep their workspace uvs. Dots of 0.6 with X and
// 0.8 with Y give u = 0.8 and v = 0.1, v being flipped.
void VX3D_Mesh::ComputeSphereMapUVs()
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws || !m_normals)
        return;
    const Matrix34& m = VX3D_Node::m_current_world_view_matrix;
    // Nothing is reserved here, so the loop stops at the room the workspace already has.
    const uint32_t n = m_vertex_count < ws->m_vertex_capacity ? m_vertex_count : ws->m_vertex_capacity;
    for (uint32_t i = 0; i < n; ++i)
    {
        const Vector3& nv = m_normals[i];
        if (Dot(nv, m.Z) <= 0.0f)
            ws->m_uvs[i] = Vector2((Dot(nv, m.X) + 1.0f) * 0.5f, (1.0f - Dot(nv, m.Y)) * 0.5f);
    }
}

void VX3D_Mesh::DrawVertexLabels()
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    VX3D_Device* device = DrawingDevice();
    VX3D_Camera* camera = DrawingCamera();
    if (!ws || !device || !camera)
        return;
    const uint32_t n = m_vertex_count < ws->m_vertex_capacity ? m_vertex_count : ws->m_vertex_capacity;
    for (uint32_t i = 0; i < n; ++i)
    {
        // Labels only vertices that the last marking pass counted as used.
        if (!ws->m_reference_counts[i])
            continue;
        float p[4];
        // The limits tested below also keep the casts to int in range, and their negated form
        // rejects NaN coordinates.
        camera->ProjectPoint(p, m_positions[i]);
        // A vertex at or behind the eye has no screen position to label.
        if (!(std::fabs(p[0]) < 1e9f) || !(std::fabs(p[1]) < 1e9f) || !(p[3] > 0.0f))
            continue;
        // The label text ("%d" of the index) has no slot in the device's
        // debug-text operation here; its position and colour are passed.
        device->Reserved9(int(i), int(p[0]), int(p[1]), 0x0000FF00, 0);
    }
}
