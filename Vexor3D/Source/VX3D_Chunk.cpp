// VX3D_Chunk: making a chunk from a list of faces, its lighting and drawing it
// through the workspace's clipped-triangle path.
#include "VX3D_Chunk.h"

#include <cmath>
#include <vector>

#include "Math/Matrix44.h"
#include "Utilities/SRandom.h"
#include "VX3D_BatchPasses.h"
#include "VX3D_Camera.h"
#include "VX3D_ChunkManager.h"
#include "VX3D_ChunkMeshData.h"
#include "VX3D_Clip.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_ParticleEmitter.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"

namespace
{
constexpr float PI = 3.14159265358979f;

// Process-wide work arrays of the chunk drawing; they only grow.
DynArray<u32> g_face_unions;
// One entry per face of the group being drawn. Render refills both face arrays for each group, so
// their contents mean nothing once the next group starts.
DynArray<u32> g_face_masks;
DynArray<u8> g_vertex_use;

// Asks for a resize only when the array is too short, so a small chunk after a large one leaves
// the size alone. False means the resize failed and the array must not be indexed up to n.
bool Grow(DynArray<u32>& a, int n)
{
    return a.GetCount() >= n || a.SetSize(n);
}

// Every chunk vertex is used: the flags only ever hold 1.
const u8* VertexUseFlags(int n)
{
    const int had = g_vertex_use.GetCount();
    // Only the new tail is written, since earlier entries already hold 1: growing from 8 to 12
    // fills entries 8 to 11.
    if (had < n)
    {
        if (!g_vertex_use.SetSize(n))
            return nullptr;
        for (int i = had; i < n; ++i)
            g_vertex_use[i] = 1;
    }
    return g_vertex_use.GetData();
}

// Writes one packed diffuse colour per chunk vertex into the target workspace, plus a specular one
// if asked. It gives up without reporting anything, so Render makes sure of the workspace, vertex
// count and capacity before calling it.
void LightChunk(VX3D_Chunk* chunk, bool specular)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!chunk || !ws)
        return;
    const int n = chunk->GetVertexCount();
    if (n <= 0 || static_cast<u32>(n) > ws->GetVertexCapacity())
        return;
    const u8* use = VertexUseFlags(n);
    if (!use)
        return;
    for (int i = 0; i < n; ++i)
        ws->m_reference_counts[i] = 1;

    // A chunk of a scaled mesh node carries the scale in its matrix: the rigid
    // inverse serves only a rigid matrix.
    Matrix34 inverse;
    const Matrix34& m = chunk->m_matrix;
    // Compares the squared length of each axis with 1. An axis scaled by 2 gives 4, far outside
    // the tolerance, so the affine inverse is taken.
    const bool rigid = std::fabs(Dot(m.X, m.X) - 1.0f) <= 1e-5f && std::fabs(Dot(m.Y, m.Y) - 1.0f) <= 1e-5f &&
                       std::fabs(Dot(m.Z, m.Z) - 1.0f) <= 1e-5f;
    if (rigid)
        Matrix34::InverseRigid(&inverse, m);
    else
        InverseAffine(&inverse, m);
    const VX3D_Colour base = AmbientBase(*ws, engine);
    for (int i = 0; i < n; ++i)
    {
        // The sums persist in the workspace between calls, so they must be reset to the ambient
        // base, and specular to black, before the lights are added.
        ws->m_diffuse_sums[i] = base;
        if (specular)
            ws->m_specular_sums[i] = VX3D_Colour(0.0f, 0.0f, 0.0f);
    }
    // Positions and normals are stored in chunk space, which is why the chunk's matrix and its
    // inverse are both passed along.
    AddFrameLights(
        engine, chunk->m_matrix, inverse, &chunk->m_matrix.T, nullptr,
        VX3D_LitVertices{chunk->m_positions.data(), chunk->m_normals.data(), n, use, true, specular});
    const uint32_t alpha = OpacityToAlpha(device ? device->GetCurrentOpacity() : 1.0f);
    for (int i = 0; i < n; ++i)
    {
        ClampColour(&ws->m_diffuse_sums[i]);
        // The top byte is cleared before the opacity is merged in, so colour bits cannot leak into
        // alpha. Without a device the opacity counts as 1.
        ws->m_packed_diffuse[i] = (ws->m_diffuse_sums[i].ToRGB() & 0x00FFFFFFu) | alpha;
        if (specular)
        {
            ClampColour(&ws->m_specular_sums[i]);
            ws->m_packed_specular[i] = ws->m_specular_sums[i].ToRGB() & 0x00FFFFFFu;
        }
    }
}

} // namespace

void LightChunkVertices(VX3D_Chunk* chunk)
{
    LightChunk(chunk, false);
}

void LightChunkVerticesSpecular(VX3D_Chunk* chunk)
{
    LightChunk(chunk, true);
}

// Copies just the vertices that the listed faces use, recentres them on their average and gives
// the piece a random motion. The mesh data stays shared and is held by a reference until the
// destructor.
VX3D_Chunk::VX3D_Chunk(const VX3D_Colour& teamColour, VX3D_ChunkMeshData* data, const Matrix34& world,
                       const DynArray<u16>& faces)
    : m_team_colour(teamColour), m_pData(data), m_velocity(0.0f, 0.0f, 0.0f), m_spin(0.0f, 0.0f, 0.0f),
      m_lifetime(0.0f), m_matrix(world)
{
    VX3D_ASSERT_AT(data != nullptr, "VX3D_ChunkManager", 562);
    if (data)
    {
        data->AddRef();
        // Mesh vertex -> chunk vertex, made as the faces meet them.
        std::vector<int> local(static_cast<size_t>(data->m_positions.GetCount()), -1);
        for (u16 index : faces)
        {
            // An index past the mesh's face list is skipped. A repeated index adds its face again,
            // but its vertices are still stored once.
            if (index >= data->m_faces.GetCount())
                continue;
            const ChunkFace& source = data->m_faces[index];
            VX3D_ChunkGroup* group = nullptr;
            for (VX3D_ChunkGroup& g : m_groups)
            {
                if (g.m_group == source.group)
                {
                    group = &g;
                    break;
                }
            }
            if (!group)
            {
                // A group number without a material entry leaves null here, and Render then falls
                // back to the engine's default lighting material.
                VX3D_LightingMaterial* material =
                    static_cast<int>(source.group) < data->m_group_materials.GetCount()
                        ? data->m_group_materials[static_cast<int>(source.group)]
                        : nullptr;
                m_groups.push_back(VX3D_ChunkGroup{source.group, {}, material});
                group = &m_groups.back();
            }
            GroupFace face = source.face;
            for (int k = 0; k < 3; ++k)
            {
                // Mesh faces (10, 11, 12) and (12, 11, 13) become (0, 1, 2) and (2, 1, 3), with
                // four vertices stored. Positions and normals are pushed together so that one
                // index serves both.
                int& slot = local[face.vertex[k]];
                if (slot < 0)
                {
                    slot = static_cast<int>(m_positions.size());
                    m_positions.push_back(data->m_positions[face.vertex[k]]);
                    m_normals.push_back(data->m_normals[face.vertex[k]]);
                }
                face.vertex[k] = static_cast<u16>(slot);
            }
            group->m_faces.push_back(face);
        }
    }

    Vector3 centroid(0.0f, 0.0f, 0.0f);
    for (const Vector3& p : m_positions)
        centroid += p;
    // With no vertices the centroid stays at zero, which avoids a division by zero and leaves the
    // matrix equal to world.
    if (!m_positions.empty())
        centroid = centroid * (1.0f / static_cast<float>(m_positions.size()));
    for (Vector3& p : m_positions)
        p -= centroid;
    // The centroid taken out of the vertices is put back through the matrix, so the piece starts
    // exactly where it was in the mesh, while its origin now lies at its own centre.
    Matrix34 offset = IDENTITY_MATRIX;
    offset.T = centroid;
    Matrix34::Multiply(&m_matrix, offset, world);

    // Draw order: lifetime, height, angle, speed, spin z, y, x.
    m_lifetime = SRandom::RandomSigned() * g_ChunkTuning.m_lifetime_spread + g_ChunkTuning.m_lifetime;
    const float h = SRandom::RandomSigned();
    // Height and radius give a unit vector: h = 0.6 gives r = 0.8, and with a = 0 the direction is
    // (0, 0.6, 0.8). The clamp keeps rounding from passing a negative value to the square root.
    const float r = std::sqrt(std::fmax(0.0f, 1.0f - h * h));
    const float a = SRandom::RandomSigned() * PI;
    const Vector3 direction(r * std::sin(a), h, r * std::cos(a));
    m_velocity = direction * SRandom::RandomScaled(g_ChunkTuning.m_speed);
    m_spin.z = SRandom::RandomSigned() * g_ChunkTuning.m_spin;
    m_spin.y = SRandom::RandomSigned() * g_ChunkTuning.m_spin;
    m_spin.x = SRandom::RandomSigned() * g_ChunkTuning.m_spin;
}

VX3D_Chunk::~VX3D_Chunk()
{
    // The chunk owns its emitter, and deleting a null one is harmless.
    delete m_pEmitter;
    m_pEmitter = nullptr;
    if (m_pData)
        m_pData->Release();
    m_pData = nullptr;
}

int VX3D_Chunk::GetFaceCount() const
{
    size_t n = 0;
    for (const VX3D_ChunkGroup& g : m_groups)
        n += g.m_faces.size();
    return static_cast<int>(n);
}

// Returns true once the group loop has run to its end and the emitter, if there is one, has been
// drawn. False can also follow a failure part way, when earlier groups have already been
// submitted.
bool VX3D_Chunk::Render()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!device || !camera || !ws || !m_pData)
        return false;
    const int faces = GetFaceCount();
    const int n = GetVertexCount();
    if (faces == 0 || n == 0)
        return false;
    ws->Reserve(static_cast<u32>(faces), static_cast<u32>(n));
    // The lighting step returns silently when the vertices do not fit, so a failed reserve has to
    // be caught here.
    if (ws->GetVertexCapacity() < static_cast<u32>(n))
        return false;

    Matrix34::Multiply(&VX3D_Node::m_current_world_view_matrix, m_matrix, *camera->GetViewMatrix());
    VX3D_Node::m_current_world_matrix = m_matrix;
    Matrix44 combined;
    Matrix44::Multiply(&combined, *camera->GetProjection(), VX3D_Node::m_current_world_view_matrix);
    for (int i = 0; i < n; ++i)
        TransformPointHomogeneous(&ws->m_clip_positions[i], m_positions[static_cast<size_t>(i)], combined);
    VX3D_ComputeClipCodes(ws->m_clip_positions, static_cast<u32>(n), ws->m_clip_codes);
    // A plane's bit survives only if every vertex lies beyond that plane. Two vertices beyond
    // different planes leave 0, and the chunk goes on to the per-face test.
    u32 outside_all = CLIP_PLANES_ALL;
    for (int i = 0; i < n; ++i)
        outside_all &= ws->m_clip_codes[i];
    // Wholly beyond one plane: nothing, not even the emitter.
    if (outside_all != 0)
        return false;

    VX3D_TextureMaterial* material =
        m_pData->m_pTextureMaterial ? m_pData->m_pTextureMaterial : engine->GetDefaultTextureMaterial();
    if (material)
        material->Activate();
    const bool sorting = device->NeedsZSort();
    // The sorter takes one depth per polygon; chunks are small, so the
    // chunk's own view depth serves for all its faces.
    ws->m_sort_depth = VX3D_Node::m_current_world_view_matrix.T.z;

    // A batch that fills up in the middle of a group is drawn with the
    // group's passes before the next one starts.
    VX3D_BatchPasses passes{material, &m_pData->m_textures, m_pData->m_render_flags, ws};
    // When the device sorts, no flush is registered and the passes are not drawn here either.
    if (!sorting)
        ws->SetPassFlush(DrawBatchPasses, &passes);
    bool drawn = true;
    for (VX3D_ChunkGroup& group : m_groups)
    {
        const int count = static_cast<int>(group.m_faces.size());
        if (!Grow(g_face_unions, count) || !Grow(g_face_masks, count))
        {
            drawn = false;
            break;
        }
        for (int i = 0; i < count; ++i)
        {
            const GroupFace& f = group.m_faces[static_cast<size_t>(i)];
            const u32 c0 = ws->m_clip_codes[f.vertex[0]];
            const u32 c1 = ws->m_clip_codes[f.vertex[1]];
            const u32 c2 = ws->m_clip_codes[f.vertex[2]];
            g_face_unions[i] = c0 | c1 | c2;
            // A bit is set when at least one corner is inside that plane. Codes 1, 0, 2 give union
            // 3 and mask 63, so the face is clipped; codes 1, 1, 1 give mask 62, so it is dropped.
            g_face_masks[i] = (~c0 | ~c1 | ~c2) & 63u;
        }
        VX3D_LightingMaterial* lighting =
            group.m_pMaterial ? group.m_pMaterial : engine->GetDefaultLightingMaterial();
        if (!lighting)
            continue;
        // The engine has a single team colour, so a chunk with a team material must store its own
        // before the group is lit.
        if (lighting->m_team)
            engine->m_team_colour = m_team_colour;
        ws->SetLighting(lighting);
        const bool specular = lighting->m_mode == 2;
        if (ws->BeginBatch(specular) != 0)
        {
            drawn = false;
            break;
        }
        // The whole chunk is lit again for each group, because the lighting material, and with it
        // the specular mode, can differ between groups.
        if (specular)
            LightChunkVerticesSpecular(this);
        else
            LightChunkVertices(this);
        device->SetSpecular(specular);
        device->SetColourModulate(true);
        const Vector2* uvs = m_pData->m_uvs.GetData();
        for (int i = 0; i < count; ++i)
        {
            if (g_face_masks[i] != 63u)
                continue;
            const GroupFace* f = &group.m_faces[static_cast<size_t>(i)];
            if (specular)
                ws->AddClippedTriangleSpecular(f, g_face_unions[i], &m_pData->m_uv_offset, uvs);
            else
                ws->AddClippedTriangle(f, g_face_unions[i], &m_pData->m_uv_offset, uvs);
        }
        ws->UnlockBuffers();
        // Draws what is left in the batch after the group's last face, once the buffers are
        // unlocked.
        if (!sorting)
            DrawBatchPasses(&passes);
    }
    ws->SetPassFlush(nullptr, nullptr);
    if (!drawn)
        return false;
    if (m_pEmitter)
        m_pEmitter->RenderWithMatrix(m_matrix);
    return true;
}

// Replaces the work arrays with empty ones. A later Render can still follow: the arrays grow again
// on demand, and the use flags are refilled with 1 from the start.
void ReleaseChunkWorkArrays()
{
    g_face_unions = DynArray<u32>();
    g_face_masks = DynArray<u32>();
    g_vertex_use = DynArray<u8>();
}
