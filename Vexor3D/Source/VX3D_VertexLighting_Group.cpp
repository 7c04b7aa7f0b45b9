// VX3D_VertexLighting_Group: per-face geometry, face culling, clip
// classification, batch and sorter output, and the VXM vertex-group record.
#include "VX3D_VertexLighting_Group.h"

#include <cmath>
#include <cstring>
#include <new>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_DrawingState.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Light.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"
#include "VX3D_ZSort.h"

// Holds the faces of one material group of a mesh and takes them from loading to output. Read, or
// Allocate with SetFace, fills the face array, and Prepare checks the indices and derives planes,
// centres and vertex use. For drawing, a marking method raises visibility and reference counts in
// the target workspace, ComputeClipFlags classifies the marked faces, RenderClipped takes those
// that cross a clip plane, and Render outputs what is left. The order matters because the later
// steps read what the earlier ones wrote to the workspace. Sorted drawing also needs
// TransformFaceCentres before either render call.
int VX3D_VertexLighting_Group::s_clipped_face_counter = 0;
// Both counters run on from group to group, so a face limit spans everything drawn since
// ResetFaceLimit. This one belongs to Render, the other to RenderClipped.
int VX3D_VertexLighting_Group::s_face_counter = 0;

namespace
{

const char* const kSource = "VX3D_Vertex_Group";
// Marks a mesh vertex that has no vertex in the current batch yet. BeginBatch produces this value
// by filling m_batch_indices with 0xFF bytes, so the two must change together.
constexpr uint16_t kNotWritten = 0xFFFF;

VX3D_LightingMaterial* DefaultLightingMaterial()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // Null without an engine, so a group can end up with a null m_pMaterial; Write tests for that.
    return engine ? engine->GetDefaultLightingMaterial() : nullptr;
}

// The face limit of the current instance: >= 1 stops a form after that many faces.
int FaceLimit()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Instance* instance = engine ? engine->GetCurrentInstance() : nullptr;
    // Without an instance the result is -1, which fails the limit >= 1 tests and so means no
    // limit.
    return instance ? instance->GetFrame() : -1;
}

// Centre of a triangle as the intersection of two medians; M + 0.5 D when the
// medians do not meet (degenerate triangles).
Vector3 ComputeFaceCentre(const Vector3& p0, const Vector3& p1, const Vector3& p2)
{
    // For p0 = (3,0,0), p1 = (0,3,0), p2 = (0,0,0): M = (0,1.5,0), D = (3,-1.5,0), E = (-1.5,3,0)
    // and H = (1.5,-1.5,0). Then C.z = 6.75, Cross(H, E).z = 2.25, t = 1/3 and the centre is
    // (1,1,0).
    const Vector3 M = (p1 + p2) * 0.5f;
    const Vector3 D = p0 - M;
    const Vector3 N = (p0 + p2) * 0.5f;
    const Vector3 E = p1 - N;
    const Vector3 H = (p0 - p1) * 0.5f;
    const Vector3 C = Cross(D, E);
    float t = Dot(Cross(H, E), C) / Dot(C, C);
    // Collinear points make C zero and t 0/0, a NaN, which is the one value unequal to itself. The
    // range test also replaces an infinite quotient.
    if (t != t || t < 0.0f || t > 1.0f)
        t = 0.5f;
    return M + D * t;
}

} // namespace

VX3D_VertexLighting_Group::VX3D_VertexLighting_Group()
    : m_vertex_use(nullptr), m_vertex_use_count(0), m_faces(nullptr), m_face_count(0), m_first_face(0),
      m_pMaterial(nullptr)
{
}

VX3D_VertexLighting_Group::~VX3D_VertexLighting_Group()
{
    Release();
}

// Frees both arrays and zeroes their counts, so it can be called again and the destructor can
// follow it. The material is not owned here: its pointer is left as it is and never deleted.
void VX3D_VertexLighting_Group::Release()
{
    delete[] m_faces;
    m_faces = nullptr;
    m_face_count = 0;
    delete[] m_vertex_use;
    m_vertex_use = nullptr;
    m_vertex_use_count = 0;
}

void VX3D_VertexLighting_Group::ResetFaceLimit()
{
    s_clipped_face_counter = 0;
    s_face_counter = 0;
}

void VX3D_VertexLighting_Group::Allocate(uint32_t count)
{
    Allocate(count, nullptr);
}

// Replaces the face array without keeping old faces. When memory runs out the group becomes empty,
// with count 0 and a null array, so that loops over m_face_count stay valid. The vertex-use array
// keeps its old content until Prepare or MarkUsedVertices runs again.
void VX3D_VertexLighting_Group::Allocate(uint32_t count, VX3D_LightingMaterial* material)
{
    delete[] m_faces;
    m_faces = count ? new (std::nothrow) GroupFace[count] : nullptr;
    if (count && !m_faces)
    {
        VX3D_Error("VX3D_VertexLighting_Group: out of memory for %u faces", count);
        count = 0;
    }
    m_face_count = count;
    m_pMaterial = material ? material : DefaultLightingMaterial();
}

// Gives each corner the same index for position and uv, which suits meshes whose two arrays run in
// parallel. Plane and centre are not updated, so Prepare has to follow.
void VX3D_VertexLighting_Group::SetFace(uint32_t index, uint16_t a, uint16_t b, uint16_t c)
{
    VX3D_ASSERT(index < m_face_count);
    if (index >= m_face_count)
        return;
    GroupFace& f = m_faces[index];
    f.vertex[0] = f.uv[0] = a;
    f.vertex[1] = f.uv[1] = b;
    f.vertex[2] = f.uv[2] = c;
}

void VX3D_VertexLighting_Group::CopyFrom(const VX3D_VertexLighting_Group& other)
{
    // Copying a group onto itself would free the faces before they are read.
    if (&other == this)
        return;
    // The material pointer is shared, not cloned. Faces are copied as raw bytes, planes and
    // centres included, so GroupFace has to stay trivially copyable. Vertex use and m_first_face
    // are not taken over.
    m_pMaterial = other.m_pMaterial;
    delete[] m_faces;
    m_faces = other.m_face_count ? new (std::nothrow) GroupFace[other.m_face_count] : nullptr;
    m_face_count = m_faces ? other.m_face_count : 0;
    if (m_faces)
        std::memcpy(m_faces, other.m_faces, m_face_count * sizeof(GroupFace));
}

// Takes ownership of the array, which is later released with delete[] and so must come from new[].
// It must not be the array the group already holds, since that one is freed first. A null array
// gives an empty group whatever the count says.
void VX3D_VertexLighting_Group::AdoptFaces(GroupFace* faces, uint32_t count)
{
    delete[] m_faces;
    m_faces = faces;
    m_face_count = faces ? count : 0;
}

// Reads positions through the face indices without a range check, so Prepare calls it after
// checking them. AddFaceNormals and MarkFaces depend on its result and need it again when
// positions change.
void VX3D_VertexLighting_Group::ComputeFacePlanes(const Vector3* positions)
{
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        GroupFace& f = m_faces[i];
        f.plane = PlaneFromTriangle(positions[f.vertex[0]], positions[f.vertex[1]], positions[f.vertex[2]]);
        // A degenerate face has no direction: a zero plane, so that it never
        // adds to a vertex normal and no culling mode marks it.
        if (!std::isfinite(f.plane.normal.x) || !std::isfinite(f.plane.normal.y) ||
            !std::isfinite(f.plane.normal.z) || !std::isfinite(f.plane.d))
        {
            f.plane = Plane(Vector3(0.0f, 0.0f, 0.0f), 0.0f);
        }
    }
}

// Adds to what the array already holds and does not normalise, so several groups can sum into one
// array. The caller clears it beforehand and scales the sums afterwards.
void VX3D_VertexLighting_Group::AddFaceNormals(Vector3* normals) const
{
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        const GroupFace& f = m_faces[i];
        normals[f.vertex[0]] += f.plane.normal;
        normals[f.vertex[1]] += f.plane.normal;
        normals[f.vertex[2]] += f.plane.normal;
    }
}

// Returns true on failure, unlike most bool results: a NaN in the positions carries through to the
// centre. It stops at the first such face, leaving later centres as they were.
bool VX3D_VertexLighting_Group::ComputeFaceCentres(const Vector3* positions)
{
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        GroupFace& f = m_faces[i];
        f.centre = ComputeFaceCentre(positions[f.vertex[0]], positions[f.vertex[1]], positions[f.vertex[2]]);
        if (f.centre.x != f.centre.x)
        {
            VX3D_Warning("Found invalid face.");
            return true;
        }
    }
    return false;
}

// Sets one byte per mesh vertex to 1 if a face of this group uses it, else to 0. The array is kept
// while the vertex count is unchanged. If it cannot be allocated, the count is 0 and nothing is
// marked.
void VX3D_VertexLighting_Group::MarkUsedVertices(const VX3D_Mesh* mesh)
{
    const uint32_t n = mesh->GetVertexCount();
    if (!m_vertex_use || m_vertex_use_count != n)
    {
        delete[] m_vertex_use;
        m_vertex_use = n ? new (std::nothrow) uint8_t[n] : nullptr;
        m_vertex_use_count = m_vertex_use ? n : 0;
    }
    if (!m_vertex_use)
        return;
    std::memset(m_vertex_use, 0, n);
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        const GroupFace& f = m_faces[i];
        for (int c = 0; c < 3; ++c)
        {
            if (f.vertex[c] < n)
                m_vertex_use[f.vertex[c]] = 1;
        }
    }
}

// Returns 0 on success and 1 on failure. The index check has to come first because the plane and
// centre steps use the indices to read positions. It runs before anything is changed, so a group
// with a bad index keeps its earlier derived data.
int VX3D_VertexLighting_Group::Prepare(const VX3D_Mesh* mesh)
{
    // Every index must name a vertex and a uv of the mesh: the drawing code
    // reads the arrays with them unchecked.
    const uint32_t vertices = mesh->GetVertexCount();
    const uint32_t uvs = mesh->GetUVCount();
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        const GroupFace& f = m_faces[i];
        for (int c = 0; c < 3; ++c)
        {
            if (f.vertex[c] >= vertices || f.uv[c] >= uvs)
            {
                VX3D_Error("Face %u of a group of mesh '%s' names vertex %u and uv %u of %u and %u.", i,
                           mesh->GetName() ? mesh->GetName() : "", unsigned(f.vertex[c]), unsigned(f.uv[c]),
                           vertices, uvs);
                return 1;
            }
        }
    }
    // MarkUsedVertices below finds the array already at this size and only clears and refills it.
    if (!m_vertex_use || m_vertex_use_count != vertices)
    {
        delete[] m_vertex_use;
        m_vertex_use = vertices ? new (std::nothrow) uint8_t[vertices] : nullptr;
        m_vertex_use_count = m_vertex_use ? vertices : 0;
        if (m_vertex_use)
            std::memset(m_vertex_use, 0, vertices);
    }
    const Vector3* positions = mesh->GetPositions();
    ComputeFacePlanes(positions);
    if (ComputeFaceCentres(positions))
        return 1;
    MarkUsedVertices(mesh);
    return 0;
}

// --- face marking

void VX3D_VertexLighting_Group::CountVertexReferences(const Vector3*)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws)
        return;
    // Visibility is indexed by face across the whole mesh, so m_first_face selects this group's
    // part. Reference counts are per mesh vertex and shared by the groups, which is why they take
    // no offset.
    uint32_t* visibility = ws->m_visibility + m_first_face;
    uint32_t* refs = ws->m_reference_counts;
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        const GroupFace& f = m_faces[i];
        // Marks without culling. The value is a count, and later steps only test it for nonzero.
        ++visibility[i];
        ++refs[f.vertex[0]];
        ++refs[f.vertex[1]];
        ++refs[f.vertex[2]];
    }
}

// A sign above 0 marks faces with a positive distance s, any other sign those with a negative one.
// The inverse matrix and the eye are stored in globals, so they are overwritten by each call; the
// current node's matrix must be set beforehand.
void VX3D_VertexLighting_Group::MarkFaces(const Vector3* positions, int sign)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws)
        return;
    // The eye in object space: the exact inverse of the object-to-view matrix,
    // which also holds for models scaled by their nodes, their instance or the
    // engine (the rigid inverse is the same when nothing is scaled).
    InverseAffine(&g_ObjectSpaceCamera, VX3D_Node::m_current_world_view_matrix);
    // The view-space origin maps to the translation of the inverse, which is therefore the eye
    // position.
    g_ObjectSpaceEye = g_ObjectSpaceCamera.T;
    const Vector3 eye = g_ObjectSpaceEye;
    uint32_t* visibility = ws->m_visibility + m_first_face;
    uint32_t* refs = ws->m_reference_counts;
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        const GroupFace& f = m_faces[i];
        // One corner is enough, as the three lie in the same plane. With normal (0,0,1), a corner
        // at z = 5 and the eye at z = 0, s is 5: MarkFrontFaces marks the face and MarkBackFaces
        // does not.
        const float s = Dot(positions[f.vertex[0]] - eye, f.plane.normal);
        // Written as a negated comparison so that a NaN skips the face too. Edge-on faces and zero
        // planes give s = 0 and stay unmarked in either mode.
        if (sign > 0 ? !(s > 0.0f) : !(s < 0.0f))
            continue;
        ++visibility[i];
        ++refs[f.vertex[0]];
        ++refs[f.vertex[1]];
        ++refs[f.vertex[2]];
    }
}

void VX3D_VertexLighting_Group::MarkFrontFaces(const Vector3* positions)
{
    MarkFaces(positions, 1);
}

void VX3D_VertexLighting_Group::MarkBackFaces(const Vector3* positions)
{
    MarkFaces(positions, -1);
}

// Needs the vertex clip codes and the face marks to be in place. Unmarked faces keep old values in
// both arrays, so readers have to test visibility first.
void VX3D_VertexLighting_Group::ComputeClipFlags(VX3D_Workspace* ws)
{
    if (!ws)
        return;
    const uint32_t* codes = ws->m_clip_codes;
    const uint32_t* visibility = ws->m_visibility + m_first_face;
    uint32_t* unions = ws->m_clip_unions + m_first_face;
    uint32_t* masks = ws->m_inside_masks + m_first_face;
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        if (!visibility[i])
            continue;
        const GroupFace& f = m_faces[i];
        const uint32_t c0 = codes[f.vertex[0]], c1 = codes[f.vertex[1]], c2 = codes[f.vertex[2]];
        // A zero union means that no corner is outside a plane, and the face is left to Render.
        unions[i] = c0 | c1 | c2;
        // A bit stays set if at least one corner is inside that plane. Codes 1, 0, 2 give union 3
        // and mask 63, so the face may be partly visible; codes 1, 1, 3 give union 3 and mask 62,
        // because all three corners are outside the plane of bit 0.
        masks[i] = (~c0 | ~c1 | ~c2) & 63u;
    }
}

void VX3D_VertexLighting_Group::TransformFaceCentres(const Matrix34& matrix)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws)
        return;
    const uint32_t* visibility = ws->m_visibility + m_first_face;
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        if (!visibility[i])
            continue;
        const Vector3 c = TransformPoint(m_faces[i].centre, matrix);
        VX3D_ASSERT_AT(c.z == c.z, kSource, 248);
        // Stored by the face's index within the group, without m_first_face, and read back the
        // same way. The centres therefore belong to the group transformed last and must be used
        // before the next group's are computed.
        ws->m_face_centres[i] = c;
    }
}

// --- drawing

void VX3D_VertexLighting_Group::RenderClipped(VX3D_Mesh* mesh)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws)
        return;
    VX3D_Device* device = DrawingDevice();
    const bool sorted = device && device->NeedsZSort();
    const bool specular = ws->IsBatchSpecular();
    const int limit = FaceLimit();
    uint32_t* visibility = ws->m_visibility + m_first_face;
    const uint32_t* unions = ws->m_clip_unions + m_first_face;
    const uint32_t* masks = ws->m_inside_masks + m_first_face;
    const Vector2* uvOffset = &mesh->GetUVOffset();
    const Vector2* uvs = mesh->GetUVs();
    bool stopped = false;
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        // Unmarked and unclipped faces count as well, so the limit refers to a position in the
        // face sequence and not to a number of faces drawn. Counting ends once the limit is hit.
        if (!stopped)
            ++s_clipped_face_counter;
        // Faces with a zero union keep their mark, which hands them on to Render.
        if (!visibility[i] || !unions[i])
            continue;
        // A mask other than 63 means the whole face lies outside one plane: it is not output, but
        // its mark is still cleared below.
        if (!stopped && masks[i] == 63u)
        {
            // The counter was raised before this test, so the limit is exclusive: with a limit of
            // 3, counts 1 and 2 can draw and the face at count 3 stops the output.
            if (limit >= 1 && s_clipped_face_counter >= limit)
            {
                stopped = true;
            }
            else
            {
                // The clipper receives no face index, so the depth for its sorter record is passed
                // through the workspace.
                if (sorted)
                    ws->m_sort_depth = ws->m_face_centres[i].z;
                if (specular)
                    ws->AddClippedTriangleSpecular(&m_faces[i], unions[i], uvOffset, uvs);
                else
                    ws->AddClippedTriangle(&m_faces[i], unions[i], uvOffset, uvs);
            }
        }
        // Settled here, drawn or not: faces the limit stopped are skipped too,
        // never drawn unclipped.
        visibility[i] = 0;
    }
}

// Chooses the output form: sorter records if the device asks for sorting, otherwise the locked
// batch in the vertex layout BeginBatch was given.
void VX3D_VertexLighting_Group::Render(VX3D_Mesh* mesh)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws)
        return;
    VX3D_Device* device = DrawingDevice();
    const bool sorted = device && device->NeedsZSort();
    const bool specular = ws->IsBatchSpecular();
    if (sorted)
        RenderSorted(mesh, specular);
    else if (specular)
        RenderDirectSpecular(mesh);
    else
        RenderDirect(mesh);
}

namespace
{

// Copies a vertex that is already projected: w of the screen position is written as rhw. The size
// comparison picks the layout at compile time, so the specular member is only touched where it
// exists.
template <class ScreenV>
inline void WriteCorner(ScreenV* out, const VX3D_Workspace* ws, uint32_t k, float u, float v)
{
    const Vector4& p = ws->m_screen_positions[k];
    out->x = p.x;
    out->y = p.y;
    out->z = p.z;
    out->rhw = p.w;
    out->diffuse = ws->m_packed_diffuse[k];
    if constexpr (sizeof(ScreenV) == sizeof(ScreenVertexSpecular))
        out->specular = ws->m_packed_specular[k];
    out->u = u;
    out->v = v;
}

// Unclipped faces into the batch, sharing a batch vertex between faces that
// use a mesh vertex with the same uv.
template <class ScreenV>
void RenderDirectT(VX3D_Workspace* ws, const GroupFace* faces, uint32_t faceCount, uint32_t firstFace,
                   VX3D_Mesh* mesh, int* counter)
{
    const int limit = FaceLimit();
    const uint32_t* visibility = ws->m_visibility + firstFace;
    const Vector2 offset = mesh->GetUVOffset();
    const Vector2* uvs = mesh->GetUVs();
    for (uint32_t i = 0; i < faceCount; ++i)
    {
        ++*counter;
        if (!visibility[i])
            continue;
        // The same exclusive limit as in RenderClipped, tested after culling. Returning leaves the
        // group's remaining faces uncounted.
        if (limit >= 1 && *counter >= limit)
            return;
        // A face needs at most three new vertices and three indices.
        if (!ws->HasRoom(3, 3))
        {
            // The restart draws the batch and resets m_batch_indices, so later faces share no
            // vertices with earlier ones. The second HasRoom test catches a new batch that is
            // still too small for one face.
            if (!ws->RestartBatch() || !ws->HasRoom(3, 3))
            {
                VX3D_Error("Workspace overflow.");
                return;
            }
        }
        const GroupFace& f = faces[i];
        for (int c = 0; c < 3; ++c)
        {
            const uint32_t k = f.vertex[c];
            const Vector2& t = uvs[f.uv[c]];
            const float u = t.x + offset.x;
            const float v = t.y + offset.y;
            uint16_t index = ws->m_batch_indices[k];
            if (index != kNotWritten)
            {
                // The uv is compared with the vertex already written to the locked buffer, so that
                // memory is read back here and not just written.
                const ScreenV* existing = reinterpret_cast<const ScreenV*>(ws->m_vertex_base) + index;
                if (existing->u == u && existing->v == v)
                {
                    *ws->m_index_write++ = index;
                    continue;
                }
            }
            ScreenV* out = reinterpret_cast<ScreenV*>(ws->m_vertex_write);
            WriteCorner(out, ws, k, u, v);
            index = uint16_t(ws->m_batch_vertex_counter);
            // Only the latest copy is remembered. A mesh vertex met with uv A, then B, then A
            // again is written three times.
            ws->m_batch_indices[k] = index;
            ++ws->m_batch_vertex_counter;
            ws->m_vertex_write += sizeof(ScreenV);
            *ws->m_index_write++ = index;
        }
    }
}

} // namespace

void VX3D_VertexLighting_Group::RenderDirect(VX3D_Mesh* mesh)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    // The base pointers are null after Reserve and after a lock that failed, so a group drawn
    // without an open batch is skipped.
    if (!ws || !ws->m_vertex_base || !ws->m_index_base)
        return;
    RenderDirectT<ScreenVertex>(ws, m_faces, m_face_count, m_first_face, mesh, &s_face_counter);
}

void VX3D_VertexLighting_Group::RenderDirectSpecular(VX3D_Mesh* mesh)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    if (!ws || !ws->m_vertex_base || !ws->m_index_base)
        return;
    RenderDirectT<ScreenVertexSpecular>(ws, m_faces, m_face_count, m_first_face, mesh, &s_face_counter);
}

// Gives each face its own record with three full vertices, so nothing is shared and no open batch
// is needed. Depth is the z of the centre from TransformFaceCentres.
void VX3D_VertexLighting_Group::RenderSorted(VX3D_Mesh* mesh, bool specular)
{
    VX3D_Workspace* ws = VX3D_Light::GetTargetWorkspace();
    VX3D_Device* device = DrawingDevice();
    VX3D_ZSort* sorter = device ? device->GetZSort() : nullptr;
    if (!ws || !sorter)
        return;
    const int limit = FaceLimit();
    const uint32_t* visibility = ws->m_visibility + m_first_face;
    const Vector2 offset = mesh->GetUVOffset();
    const Vector2* uvs = mesh->GetUVs();
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        ++s_face_counter;
        if (!visibility[i])
            continue;
        if (limit >= 1 && s_face_counter >= limit)
            return;
        const GroupFace& f = m_faces[i];
        VX3D_ZSortPolygon* record = sorter->AllocPolygon(ws->m_face_centres[i].z, specular);
        // Without a record the rest of the group is dropped, while faces already added stay in the
        // sorter.
        if (!record)
            return;
        for (int c = 0; c < 3; ++c)
        {
            const Vector2& t = uvs[f.uv[c]];
            if (specular)
                WriteCorner(&record->GetSpecularVertices()[c], ws, f.vertex[c], t.x + offset.x,
                            t.y + offset.y);
            else
                WriteCorner(&record->GetVertices()[c], ws, f.vertex[c], t.x + offset.x, t.y + offset.y);
        }
        // The record is handed over only after its three corners are filled in.
        sorter->AddPolygon(record);
    }
}

// --- the VXM vertex-group record

void VX3D_VertexLighting_Group::Write(VX3D_BinaryFileStream* stream, const VX3D_Mesh* mesh) const
{
    if (!stream->WriteCount(m_face_count, "faces of a vertex group"))
        return;
    const bool named = m_pMaterial && m_pMaterial != DefaultLightingMaterial();
    // The default material is written as a null name; Read falls back to the default when it has
    // no name to look up.
    stream->WriteString(named ? m_pMaterial->GetName() : nullptr);
    for (uint32_t i = 0; i < m_face_count; ++i)
    {
        const GroupFace& f = m_faces[i];
        for (int c = 0; c < 3; ++c)
        {
            stream->WriteU16(f.vertex[c]);
            stream->WriteU16(f.uv[c]);
            VX3D_ASSERT_AT(f.vertex[c] < mesh->GetVertexCount(), kSource, 817);
            VX3D_ASSERT_AT(f.uv[c] < mesh->GetUVCount(), kSource, 822);
        }
    }
}

// Returns 0 on success and 1 on failure. The mesh must already have its vertex and uv counts, as
// the indices are checked against them. Planes and centres are not in the record, so Prepare has
// to follow.
int VX3D_VertexLighting_Group::Read(VX3D_BinaryFileStream* stream, VX3D_Mesh* mesh)
{
    const uint16_t count = stream->ReadU16();
    if (stream->HasFailed())
        return 1;
    Allocate(count);
    if (count && !m_faces)
        return 1;
    char* name = stream->ReadString();

    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // The engine's global database takes precedence over the stream's own when it is switched on.
    VX3D_Database* database = (engine && engine->UseGlobalDatabase()) ? engine->GetGlobalDatabase() : nullptr;
    if (!database)
        database = stream->GetDatabase();
    const char* fileName = stream->GetFileName();
    VX3D_LightingMaterial* material = nullptr;
    if (database)
    {
        // For a file with this text in its name, the stored material name is ignored in favour of
        // a fixed one.
        if (fileName && std::strstr(fileName, "vexlogo"))
        {
            material = static_cast<VX3D_LightingMaterial*>(
                database->FindElement("teamlogo", VX3D_LIST_LIGHTING_MATERIALS));
        }
        else if (name)
        {
            material = static_cast<VX3D_LightingMaterial*>(
                database->FindElement(name, VX3D_LIST_LIGHTING_MATERIALS));
        }
    }
    // A name that is not found does not fail the load; the group gets the default material.
    m_pMaterial = material ? material : DefaultLightingMaterial();
    // The string belongs to this method and is freed only after the lookup has used it.
    delete[] name;

    const uint32_t vertices = mesh->GetVertexCount();
    const uint32_t uvs = mesh->GetUVCount();
    bool bad = false;
    for (uint32_t i = 0; i < count; ++i)
    {
        GroupFace& f = m_faces[i];
        for (int c = 0; c < 3; ++c)
        {
            f.vertex[c] = stream->ReadU16();
            f.uv[c] = stream->ReadU16();
            VX3D_ASSERT_AT(f.vertex[c] < vertices, kSource, 863);
            VX3D_ASSERT_AT(f.uv[c] < uvs, kSource, 867);
            // Only noted here, so the loop still reads the record to its end; the load is failed
            // once, after the loop.
            if (f.vertex[c] >= vertices || f.uv[c] >= uvs)
                bad = true;
        }
        if (stream->HasFailed())
            return 1;
    }
    // An index past the mesh's arrays would be read unchecked when drawing:
    // the record fails the load.
    if (bad)
    {
        VX3D_Error(".VXM '%s': a vertex group names a vertex or uv the mesh does not have.",
                   fileName ? fileName : "");
        return 1;
    }
    return 0;
}
