// VX3D_Mesh: geometry, preparation, editing and the VXM mesh payload.
// Drawing is in VX3D_Mesh_Render.cpp.
#include "VX3D_Mesh.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_Dot3_MeshVB.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_MeshVB.h"
#include "VX3D_Standard_MeshVB.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"

namespace
{

// Holds a mesh's geometry arrays and face groups and carries them through loading, preparation,
// editing and saving. Geometry comes in through Load or one of the Allocate calls, and PrepareMesh
// then derives bounds, face slots, normals and the vertex buffer from it. Scaling and OffsetGlyph
// end in Prepare themselves, while welding and merging only change the arrays and leave that
// derived data as it was until the next Prepare. Faces, the index list and the saved positions all
// refer to vertices by number, so an edit that renumbers vertices has to update all three.
const char* const kSource = "VX3D_Mesh";
// A texture list longer than this in a file is taken as corrupt.
constexpr uint32_t kMaxTextureEntries = 4096;

template <class T> T* NewArray(uint32_t n)
{
    // A count of zero gives null just as a failed allocation does, so a caller that accepts zero
    // has to test the count along with the pointer, as Allocate does.
    return n ? new (std::nothrow) T[n] : nullptr;
}

VX3D_TextureMaterial* FindTextureMaterial(VX3D_Database* database, const char* name)
{
    if (!database || !name)
        return nullptr;
    // The cast is unchecked: it relies on this list of the database holding nothing but texture
    // materials.
    return static_cast<VX3D_TextureMaterial*>(database->FindElement(name, VX3D_LIST_TEXTURE_MATERIALS));
}

VX3D_Database* GlobalDatabase()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetGlobalDatabase() : nullptr;
}

uint32_t EngineTextureLoadFlags()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->m_texture_load_flags : 0;
}

// Folds only the letters A to Z, whatever the locale. Neither pointer may be null.
bool EqualsIgnoringCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char ca = *a, cb = *b;
        if (ca >= 'A' && ca <= 'Z')
            ca = char(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = char(cb - 'A' + 'a');
        // Testing for a difference before testing for the end keeps the loop inside both strings:
        // "ab" against "abc" stops at the third character, where the terminator differs from 'c'.
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

float Distance(const Vector3& a, const Vector3& b)
{
    const Vector3 d = a - b;
    const float s = Dot(d, d);
    return s > 0.0f ? std::sqrt(s) : 0.0f;
}

float Distance(const Vector2& a, const Vector2& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y;
    const float s = dx * dx + dy * dy;
    return s > 0.0f ? std::sqrt(s) : 0.0f;
}

// Index of the first entry within tolerance of p, or -1.
template <class V> int FindWithin(const V& p, const V* list, int count, float tolerance)
{
    for (int i = 0; i < count; ++i)
    {
        // The limit is inclusive, so a tolerance of 0 still matches equal entries. The scan runs
        // over the whole kept list for each entry, which makes a weld quadratic in the number of
        // distinct entries.
        if (Distance(p, list[i]) <= tolerance)
            return i;
    }
    return -1;
}

// Folds each entry of list within tolerance of an earlier kept one into it and
// points the face corners (the member corners of every group's faces) at the
// kept entries. remapMore(map, kept) sees the old-to-new map before the list is
// replaced. Out of memory changes nothing.
template <class V, class Remap>
void WeldList(V*& list, uint32_t& listCount, float tolerance, VX3D_VertexLighting_Group* groups,
              int groupCount, uint16_t (GroupFace::*corners)[3], Remap remapMore)
{
    if (!list || listCount == 0)
        return;
    V* unique = NewArray<V>(listCount);
    int* map = NewArray<int>(listCount);
    if (!unique || !map)
    {
        delete[] unique;
        delete[] map;
        return;
    }
    int count = 0;
    for (uint32_t i = 0; i < listCount; ++i)
    {
        // Entries are compared with kept entries only, so closeness does not chain. With tolerance
        // 0.1 and points at x = 0, 0.05 and 0.12, the second folds into the first, but the third
        // is 0.12 away from the kept point and becomes entry 1. The map is then 0, 0, 1.
        int j = FindWithin(list[i], unique, count, tolerance);
        if (j < 0)
        {
            unique[count] = list[i];
            j = count++;
        }
        map[i] = j;
    }
    for (int g = 0; g < groupCount; ++g)
    {
        GroupFace* faces = groups[g].GetFaces();
        for (uint32_t f = 0; f < groups[g].GetFaceCount(); ++f)
        {
            uint16_t* corner = faces[f].*corners;
            for (int c = 0; c < 3; ++c)
            {
                // A corner that is already out of range has no map entry and keeps its value. The
                // narrowing is lossless, because a new number is never larger than the old one.
                if (corner[c] < listCount)
                    corner[c] = uint16_t(map[corner[c]]);
            }
        }
    }
    // The callback has to run before the swap: listCount is a reference to the mesh's own count,
    // and the callbacks use it as the old count that bounds the map.
    remapMore(map, count);
    delete[] list;
    list = unique;
    listCount = uint32_t(count);
    delete[] map;
}

// The index list becomes the mapped values of its entries below vertexCount,
// distinct and ascending. Out of memory leaves it as it is.
void KeepMappedIndices(uint16_t* indices, uint16_t* indexCount, uint32_t vertexCount, const int* map,
                       int count)
{
    if (!indices || !*indexCount)
        return;
    bool* seen = NewArray<bool>(uint32_t(count));
    if (!seen)
        return;
    std::memset(seen, 0, size_t(count));
    for (uint32_t i = 0; i < *indexCount; ++i)
    {
        // With the map 0, 0, 1, 0, 2 and the indices 4, 1, 0, the marked values are 2, 0 and 0,
        // and the list becomes 0, 2. Writing in place is possible because there are never more
        // distinct marks than there were indices.
        if (indices[i] < vertexCount)
            seen[map[indices[i]]] = true;
    }
    uint16_t n = 0;
    for (int v = 0; v < count; ++v)
    {
        if (seen[v])
            indices[n++] = uint16_t(v);
    }
    *indexCount = n;
    delete[] seen;
}

} // namespace

VX3D_Mesh::VX3D_Mesh(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Node(database, parent, name, true), m_positions(nullptr), m_normals(nullptr), m_vertex_count(0),
      m_uv_count(0), m_face_count(0), m_sphere_centre(0.0f, 0.0f, 0.0f), m_sphere_radius(0.0f),
      m_box_min(0.0f, 0.0f, 0.0f), m_box_max(0.0f, 0.0f, 0.0f), m_saved_positions(nullptr), m_group_count(0),
      m_groups(nullptr), m_cull_mode(1), m_index_count(0), m_indices(nullptr), m_textures(4),
      m_pMaterial(nullptr), m_uvs(nullptr), m_pVertexBuffer(nullptr), m_render_flags(0),
      m_uv_offset(0.0f, 0.0f), m_wrap_flags(0), m_pBumpTexture(nullptr)
{
    SetMaterial("default");
}

VX3D_Mesh::~VX3D_Mesh()
{
    ReleaseData();
}

// Frees the geometry and what was built from it, and resets each pointer and count so that a
// second call does nothing. Textures, materials, render flags and bounds are left alone; Load
// depends on this, since it fills the texture slots before Allocate calls this method.
void VX3D_Mesh::ReleaseData()
{
    delete m_pVertexBuffer;
    m_pVertexBuffer = nullptr;
    delete[] m_groups;
    m_groups = nullptr;
    m_group_count = 0;
    m_face_count = 0;
    delete[] m_positions;
    m_positions = nullptr;
    m_vertex_count = 0;
    delete[] m_normals;
    m_normals = nullptr;
    delete[] m_uvs;
    m_uvs = nullptr;
    m_uv_count = 0;
    delete[] m_saved_positions;
    m_saved_positions = nullptr;
    delete[] m_indices;
    m_indices = nullptr;
    m_index_count = 0;
}

// Discards the old geometry before making the new. There is no return value: if the vertex or uv
// arrays cannot be made, everything is released and the counts are zero, and if only the groups
// fail, the group count alone is zero. Callers find out by comparing the counts.
void VX3D_Mesh::Allocate(int groups, int vertices, int uvs)
{
    VX3D_ASSERT_AT(groups >= 1 && groups <= VX3D_MESH_MAX_COUNT, kSource, 60);
    VX3D_ASSERT_AT(vertices >= 1 && vertices <= VX3D_MESH_MAX_COUNT, kSource, 61);
    VX3D_ASSERT_AT(uvs >= 1 && uvs <= VX3D_MESH_MAX_COUNT, kSource, 62);
    ReleaseData();
    // Negative counts (after their reports) allocate nothing.
    const uint32_t v = vertices > 0 ? uint32_t(vertices) : 0;
    const uint32_t t = uvs > 0 ? uint32_t(uvs) : 0;
    m_positions = NewArray<Vector3>(v);
    m_normals = NewArray<Vector3>(v);
    m_uvs = NewArray<Vector2>(t);
    if ((v && (!m_positions || !m_normals)) || (t && !m_uvs))
    {
        VX3D_Error("VX3D_Mesh: out of memory for %u vertices and %u uvs", v, t);
        ReleaseData();
        return;
    }
    m_vertex_count = v;
    m_uv_count = t;
    if (groups >= 1)
    {
        m_groups = new (std::nothrow) VX3D_VertexLighting_Group[uint32_t(groups)];
        m_group_count = m_groups ? groups : 0;
    }
}

// Takes ownership of group, which must come from new[], even for one element, because ReleaseData
// frees it with delete[]. It must not be the mesh's present group array either, as Allocate
// releases that first.
void VX3D_Mesh::AllocateWithGroup(VX3D_VertexLighting_Group* group, int vertices, int uvs)
{
    Allocate(0, vertices, uvs);
    m_groups = group;
    m_group_count = group ? 1 : 0;
}

// An unknown name leaves the mesh with a null material after the report. The choice may not last:
// ChooseVertexBuffer, run by each successful Prepare, replaces the material for some render flags.
void VX3D_Mesh::SetMaterial(const char* name)
{
    m_pMaterial = FindTextureMaterial(GlobalDatabase(), name);
    VX3D_ASSERT_AT(m_pMaterial != nullptr, kSource, 112);
}

VX3D_Texture* VX3D_Mesh::GetTexture(int i) const
{
    if (i < 0)
    {
        VX3D_ASSERT_AT(i >= 0, "Utilities/DynArray.h", 83);
        return nullptr;
    }
    // A slot past the end reads as empty, so callers may ask for slot 0 without checking the
    // count.
    return i < m_textures.GetCount() ? m_textures[i] : nullptr;
}

void VX3D_Mesh::SetTexture(VX3D_Texture* texture, int i)
{
    if (i < 0)
    {
        VX3D_ASSERT_AT(i >= 0, "Utilities/DynArray.h", 90);
        return;
    }
    const int old = m_textures.GetCount();
    if (i >= old)
    {
        if (!m_textures.SetSize(i + 1))
            return;
        // New slots are cleared before use so that gaps read as empty: with one slot present,
        // setting slot 3 leaves slots 1 and 2 null. If the list cannot grow, the call changes
        // nothing.
        for (int k = old; k < i + 1; ++k)
            m_textures[k] = nullptr;
    }
    m_textures[i] = texture;
}

// Returns the texture even when SetTexture could not store it, so a non-null result does not prove
// that the slot was filled.
VX3D_Texture* VX3D_Mesh::SetTextureByName(const char* name, int i)
{
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(nullptr, name, 0);
    SetTexture(texture, i);
    return texture;
}

// --- preparation

void VX3D_Mesh::ComputeBoundingVolume()
{
    if (m_vertex_count == 0 || !m_positions)
    {
        m_box_min = m_box_max = m_sphere_centre = Vector3(0.0f, 0.0f, 0.0f);
        m_sphere_radius = 0.0f;
        return;
    }
    // Starting from a real vertex rather than from zero keeps the origin out of the box when the
    // mesh lies away from it.
    m_box_min = m_box_max = m_positions[0];
    for (uint32_t i = 1; i < m_vertex_count; ++i)
    {
        const Vector3& p = m_positions[i];
        if (p.x < m_box_min.x)
            m_box_min.x = p.x;
        if (p.y < m_box_min.y)
            m_box_min.y = p.y;
        if (p.z < m_box_min.z)
            m_box_min.z = p.z;
        if (p.x > m_box_max.x)
            m_box_max.x = p.x;
        if (p.y > m_box_max.y)
            m_box_max.y = p.y;
        if (p.z > m_box_max.z)
            m_box_max.z = p.z;
    }
    // The sphere goes round the box, not tightly round the vertices. For a box from (0,0,0) to
    // (2,4,4) the centre is (1,2,2) and the radius is the length of (1,2,2), which is 3.
    m_sphere_centre = (m_box_min + m_box_max) * 0.5f;
    const Vector3 d = m_sphere_centre - m_box_min;
    m_sphere_radius = std::sqrt(Dot(d, d));
}

void VX3D_Mesh::RecomputeNormals()
{
    if (!m_normals)
        return;
    // The groups add onto what is in the array, so it has to start at zero. A vertex shared by
    // several faces, or by several groups, collects a sum, and the last loop scales that sum to
    // length 1.
    for (uint32_t i = 0; i < m_vertex_count; ++i)
        m_normals[i] = Vector3(0.0f, 0.0f, 0.0f);
    for (int g = 0; g < m_group_count; ++g)
        m_groups[g].AddFaceNormals(m_normals);
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        const float len = std::sqrt(Dot(m_normals[i], m_normals[i]));
        // Unused vertices and vertices of degenerate faces only keep a zero normal.
        if (len > 0.0f)
            m_normals[i] = m_normals[i] / len;
        else
            m_normals[i] = Vector3(0.0f, 0.0f, 0.0f);
    }
}

int VX3D_Mesh::Prepare(int flags)
{
    return PrepareMesh(flags);
}

// Runs the steps picked by flags in a fixed order and returns 0, or 1 as soon as a group fails.
// After a failure m_face_count covers only the groups done so far, and normals and vertex buffer
// are still the earlier ones.
int VX3D_Mesh::PrepareMesh(int flags)
{
    if (flags & VX3D_PREPARE_BOUNDS)
        ComputeBoundingVolume();
    if (flags & VX3D_PREPARE_GROUPS)
    {
        m_face_count = 0;
        for (int g = 0; g < m_group_count; ++g)
        {
            if (m_groups[g].Prepare(this) != 0)
                return 1;
            // Each group gets the number of faces before it as its first slot: groups of 10, 4 and
            // 6 faces start at 0, 10 and 14, and m_face_count ends at 20.
            m_groups[g].SetFirstFaceSlot(m_face_count);
            m_face_count += m_groups[g].GetFaceCount();
        }
    }
    if (flags & VX3D_PREPARE_NORMALS)
        RecomputeNormals();
    // Comes last and regardless of flags, so that the buffer is built from the bounds, groups and
    // normals just computed.
    ChooseVertexBuffer();
    return 0;
}

// The flags are tried in order of precedence: dot3, then standard, then self-illuminating. A mesh
// with a vertex buffer flag therefore never gets the "self_illuminating" material here. The dot3
// material is set even when its buffer could not be built.
void VX3D_Mesh::ChooseVertexBuffer()
{
    delete m_pVertexBuffer;
    m_pVertexBuffer = nullptr;
    // A form that cannot be built gives null: the mesh then draws through the
    // workspace.
    if (m_render_flags & VX3D_MESH_DOT3_VB)
    {
        m_pVertexBuffer = VX3D_Dot3_MeshVB::Create(this);
        m_pMaterial = FindTextureMaterial(GlobalDatabase(), "dot3_bump");
    }
    else if (m_render_flags & VX3D_MESH_STANDARD_VB)
    {
        m_pVertexBuffer = VX3D_Standard_MeshVB::Create(this);
    }
    else if (m_render_flags & VX3D_MESH_SELF_ILLUMINATING)
    {
        m_pMaterial = FindTextureMaterial(GlobalDatabase(), "self_illuminating");
    }
}

void VX3D_Mesh::Scale(float x, float y, float z)
{
    ScaleMesh(x, y, z);
}

// The factors apply to the shape saved at the first call, not to the current one: scaling by 2 and
// then by 3 gives 3 times the original size, not 6. The saved copy must keep the same length and
// numbering as m_positions. If it cannot be allocated, the positions stay unscaled and the mesh is
// still prepared.
int VX3D_Mesh::ScaleMesh(float x, float y, float z)
{
    if (!m_positions)
        return Prepare(VX3D_PREPARE_ALL);
    if (!m_saved_positions)
    {
        m_saved_positions = NewArray<Vector3>(m_vertex_count);
        if (!m_saved_positions)
            return Prepare(VX3D_PREPARE_ALL);
        std::memcpy(m_saved_positions, m_positions, m_vertex_count * sizeof(Vector3));
    }
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        const Vector3& s = m_saved_positions[i];
        m_positions[i] = Vector3(x * s.x, y * s.y, z * s.z);
    }
    return Prepare(VX3D_PREPARE_ALL);
}

void VX3D_Mesh::GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot)
{
    // Points are appended after whatever the caller already has in the array, so one array can
    // gather several meshes.
    for (uint32_t i = 0; i < m_vertex_count; ++i)
        points.Add(TransformPoint(m_positions[i], toRoot));
}

int VX3D_Mesh::SetSubtreeDetailLevel(int level)
{
    VX3D_ASSERT_AT(level >= 0, kSource, 402);
    SetDetailLevel(level);
    // Being hidden removes only this mesh's own faces from the total; its children are still
    // visited and counted. Only the no-descent flag stops the walk. The face count is the one from
    // the last Prepare with the groups flag.
    int count = (GetFlags() & VX3D_NODE_HIDDEN) ? 0 : int(m_face_count);
    if (!(GetFlags() & VX3D_NODE_NO_DESCENT))
    {
        for (VX3D_Node* child = GetFirstChild(); child; child = child->GetNextSibling())
        {
            count += child->SetSubtreeDetailLevel(level);
        }
    }
    return count;
}

void VX3D_Mesh::SetViewDepth(float) {}

// The box holds minimum x, y, z and then maximum x, y, z. It is only ever widened, so the caller
// has to set it up first. The tests are independent, so a box that starts inverted takes all six
// values from the first vertex.
void VX3D_Mesh::ExpandBox(const Matrix34& m, float box[6]) const
{
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        const Vector3 q = TransformPoint(m_positions[i], m);
        if (q.x < box[0])
            box[0] = q.x;
        if (q.y < box[1])
            box[1] = q.y;
        if (q.z < box[2])
            box[2] = q.z;
        if (q.x > box[3])
            box[3] = q.x;
        if (q.y > box[4])
            box[4] = q.y;
        if (q.z > box[5])
            box[5] = q.z;
    }
}

// Finds a face by its number across all groups, in the same order as the face slots given out by
// PrepareMesh. With groups of 10 and 4 faces, index 12 skips the first group and gives face 2 of
// the second. A negative index or one past the end returns null, with *group null too.
GroupFace* VX3D_Mesh::GetFace(int index, VX3D_VertexLighting_Group** group)
{
    if (group)
        *group = nullptr;
    if (index < 0)
        return nullptr;
    uint32_t k = uint32_t(index);
    for (int g = 0; g < m_group_count; ++g)
    {
        const uint32_t n = m_groups[g].GetFaceCount();
        if (k < n)
        {
            if (group)
                *group = &m_groups[g];
            return &m_groups[g].GetFaces()[k];
        }
        k -= n;
    }
    return nullptr;
}

void VX3D_Mesh::SetIndexList(const uint32_t* values, uint16_t count)
{
    VX3D_ASSERT_AT(count != 0, kSource, 470);
    delete[] m_indices;
    m_indices = NewArray<uint16_t>(count);
    m_index_count = m_indices ? count : 0;
    // Only the low 16 bits are kept, so 65537 is stored as 1. If the allocation failed the count
    // is already 0 and the loop does nothing.
    for (uint32_t i = 0; i < m_index_count; ++i)
        m_indices[i] = uint16_t(values[i] & 0xFFFFu);
}

// Needs m_box_min from an earlier Prepare with bounds. The box stays unchanged during the loop, so
// all vertices move by the same amount. A repeated call with alignX finds a minimum x of about 0
// and hardly moves the mesh in x, but lowers it by another 70 in y.
int VX3D_Mesh::OffsetGlyph(bool alignX, bool alignZ)
{
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        if (alignX)
            m_positions[i].x -= m_box_min.x;
        m_positions[i].y -= 70.0f;
        if (alignZ)
            m_positions[i].z -= m_box_min.z;
    }
    return Prepare(VX3D_PREPARE_ALL);
}

// Renumbers faces, index list and saved positions together. Normals, bounds and vertex buffer
// still belong to the old vertices afterwards, so call Prepare before relying on them.
void VX3D_Mesh::WeldVertices(float tolerance)
{
    WeldList(m_positions, m_vertex_count, tolerance, m_groups, m_group_count, &GroupFace::vertex,
             [this](const int* map, int count)
             {
                 KeepMappedIndices(m_indices, &m_index_count, m_vertex_count, map, count);
                 RenumberSavedPositions(map, count);
             });
}

void VX3D_Mesh::RenumberSavedPositions(const int* map, int count)
{
    // Scale rebuilds the positions from these: they follow the welded numbering,
    // each kept vertex taking the saved position of its first source vertex
    // (the weld numbers kept vertices in the order it first meets them).
    if (!m_saved_positions || count <= 0)
        return;
    Vector3* kept = NewArray<Vector3>(uint32_t(count));
    if (kept)
    {
        int next = 0;
        for (uint32_t i = 0; i < m_vertex_count && next < count; ++i)
        {
            // For the map 0, 0, 1, 0, 2 this copies the saved positions 0, 2 and 4. It reads up to
            // m_vertex_count entries, which is still the count from before the weld at this point.
            if (map[i] == next)
                kept[next++] = m_saved_positions[i];
        }
    }
    // Without room the old copy would no longer match: the next Scale saves anew.
    delete[] m_saved_positions;
    m_saved_positions = kept;
}

void VX3D_Mesh::WeldUVs(float tolerance)
{
    WeldList(m_uvs, m_uv_count, tolerance, m_groups, m_group_count, &GroupFace::uv, [](const int*, int) {});
}

// Rebuilds the groups so that each material has one. Groups A (10 faces), B (4) and A (6) become A
// (16) and B (4), with A's faces in their former group order. Face numbers as used by GetFace
// change, and the new groups have no face slots until Prepare runs.
void VX3D_Mesh::MergeGroupsByMaterial()
{
    if (m_group_count <= 1)
        return;
    // Distinct materials in order of first appearance.
    VX3D_LightingMaterial** materials = NewArray<VX3D_LightingMaterial*>(uint32_t(m_group_count));
    if (!materials)
        return;
    int distinct = 0;
    for (int g = 0; g < m_group_count; ++g)
    {
        VX3D_LightingMaterial* m = m_groups[g].GetMaterial();
        bool known = false;
        // Materials are compared by pointer, so two separate materials with equal settings stay
        // apart, and groups without a material are merged as a set of their own.
        for (int k = 0; k < distinct; ++k)
            known = known || materials[k] == m;
        if (!known)
            materials[distinct++] = m;
    }
    VX3D_VertexLighting_Group* merged = new (std::nothrow) VX3D_VertexLighting_Group[uint32_t(distinct)];
    if (!merged)
    {
        delete[] materials;
        return;
    }
    for (int k = 0; k < distinct; ++k)
    {
        uint32_t total = 0;
        for (int g = 0; g < m_group_count; ++g)
        {
            if (m_groups[g].GetMaterial() == materials[k])
                total += m_groups[g].GetFaceCount();
        }
        GroupFace* faces = NewArray<GroupFace>(total);
        uint32_t at = 0;
        for (int g = 0; g < m_group_count && faces; ++g)
        {
            if (m_groups[g].GetMaterial() != materials[k])
                continue;
            std::memcpy(faces + at, m_groups[g].GetFaces(), m_groups[g].GetFaceCount() * sizeof(GroupFace));
            at += m_groups[g].GetFaceCount();
        }
        // The face array passes to the merged group here and is not freed in this method.
        merged[k].AdoptFaces(faces, total);
        merged[k].SetMaterial(materials[k]);
    }
    delete[] m_groups;
    m_groups = merged;
    m_group_count = distinct;
    delete[] materials;
}

// --- the VXM mesh payload

int VX3D_Mesh::Load(VX3D_BinaryFileStream* stream)
{
    const float v = stream->GetVersion();
    const bool v17 = v >= VX3D_VXM_VERSION_1_7;
    const bool v193 = v >= VX3D_VXM_VERSION_1_93;
    const char* fileName = stream->GetFileName() ? stream->GetFileName() : "";

    // 1: the texture material.
    char* materialName = stream->ReadString();
    VX3D_TextureMaterial* material = nullptr;
    if (!materialName)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        material = engine ? engine->GetDefaultTextureMaterial() : nullptr;
    }
    else
    {
        // From 1.7 on, material names refer to the global database; before that, to the database
        // the stream is loading into.
        material = FindTextureMaterial(v17 ? GlobalDatabase() : stream->GetDatabase(), materialName);
    }
    // 2, 3: render flags and the texture count.
    if (v193)
        m_render_flags = stream->ReadU32();
    uint32_t textureCount = v193 ? stream->ReadU32() : 1;
    // The count comes straight from the file, so it is checked before it sizes the list.
    if (stream->HasFailed() || textureCount > kMaxTextureEntries)
    {
        VX3D_Error(".VXM '%s': mesh '%s' has a bad texture list (%u entries).", fileName,
                   GetName() ? GetName() : "", textureCount);
        delete[] materialName;
        return 1;
    }
    m_textures.Clear();
    // Setting the last slot grows the list in one step with all slots null: a count of 3 sets slot
    // 2 and creates slots 0 to 2.
    if (textureCount)
        SetTexture(nullptr, int(textureCount) - 1);
    // 4: the texture entries.
    uint32_t lastFlags = 0;
    for (uint32_t i = 0; i < textureCount; ++i)
    {
        char* ownName = v17 ? stream->ReadString() : nullptr;
        // Before 1.7 there is no texture name in the file, and the material's name serves for the
        // single texture too.
        const char* name = v17 ? ownName : materialName;
        const uint32_t flags = v193 ? stream->ReadU32() : 0;
        lastFlags = flags;
        if (stream->HasFailed())
        {
            delete[] ownName;
            delete[] materialName;
            return 1;
        }
        m_textures[int(i)] =
            name ? VX3D_Texture::FindOrCreate(nullptr, name, EngineTextureLoadFlags() | flags) : nullptr;
        delete[] ownName;
    }
    // 5: the bump texture, by its own name or slot 0's name + "_b".
    char* bumpName = v >= 1.92f ? stream->ReadString() : nullptr;
    std::string bump;
    if (bumpName)
        bump = bumpName;
    else if (GetTexture(0) && GetTexture(0)->GetName())
        bump = std::string(GetTexture(0)->GetName()) + "_b";
    delete[] bumpName;
    m_pBumpTexture = nullptr;
    if (!bump.empty())
    {
        std::string path;
        // With slot 0 named "brick" and no name in the file, the name tried is "brick_b". The
        // texture is made only if BuildFileName returns 0; otherwise the mesh has no bump texture.
        // It takes the load flags of the last texture entry.
        if (!VX3D_Texture::BuildFileName(path, bump.c_str()))
        {
            m_pBumpTexture =
                VX3D_Texture::FindOrCreate(nullptr, bump.c_str(), EngineTextureLoadFlags() | lastFlags);
        }
    }
    // "default" with a texture that has alpha becomes "alphathreshold".
    if (v17 && materialName && EqualsIgnoringCase(materialName, "default") && GetTexture(0))
    {
        VX3D_Texture* texture = GetTexture(0);
        texture->LoadHeader();
        if (texture->GetFlags() & VX3D_TEXTURE_ALPHA)
        {
            VX3D_GraphicsEngine* engine = GetGraphicsEngine();
            if (engine)
                material = engine->GetAlphaThresholdMaterial();
        }
    }
    // Both strings from the stream are freed by now, so the returns below have none to release,
    // unlike those above.
    delete[] materialName;
    // 6: wrap flags.
    if (v >= 1.91f)
        m_wrap_flags = stream->ReadU16();
    // 7 to 9: counts.
    const uint16_t vertexCount = stream->ReadU16();
    if (stream->HasFailed() || vertexCount == 0)
        return 1;
    const uint16_t uvCount = stream->ReadU16();
    if (stream->HasFailed() || uvCount == 0)
        return 1;
    const uint16_t groupCount = stream->ReadU16();
    if (stream->HasFailed())
        return 1;
    Allocate(groupCount, vertexCount, uvCount);
    m_pMaterial = material;
    // Allocate reports failure only through the counts, so a mismatch here means memory ran out.
    if (m_vertex_count != vertexCount || m_uv_count != uvCount || m_group_count != int(groupCount))
        return 1;
    // 10, 11: positions and uvs.
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        m_positions[i].x = stream->ReadFloat();
        m_positions[i].y = stream->ReadFloat();
        m_positions[i].z = stream->ReadFloat();
    }
    for (uint32_t i = 0; i < m_uv_count; ++i)
    {
        m_uvs[i].x = stream->ReadFloat();
        m_uvs[i].y = stream->ReadFloat();
    }
    if (stream->HasFailed())
        return 1;
    // 12: the groups.
    for (int g = 0; g < m_group_count; ++g)
    {
        if (m_groups[g].Read(stream, this) != 0)
            return 1;
        const VX3D_LightingMaterial* lighting = m_groups[g].GetMaterial();
        // The flag takes effect in the Prepare at the end, where ChooseVertexBuffer may switch the
        // material because of it.
        if (lighting && lighting->m_self_illuminating)
            m_render_flags |= VX3D_MESH_SELF_ILLUMINATING;
    }
    // 13 to 15: culling mode and the index list.
    m_cull_mode = stream->ReadU8();
    const uint16_t indexCount = stream->ReadU16();
    if (stream->HasFailed())
        return 1;
    // Allocate has already cleared the index list, so a count of zero leaves the mesh without one.
    if (indexCount)
    {
        m_indices = NewArray<uint16_t>(indexCount);
        if (!m_indices)
            return 1;
        m_index_count = indexCount;
        for (uint32_t i = 0; i < indexCount; ++i)
            m_indices[i] = stream->ReadU16();
        if (stream->HasFailed())
            return 1;
    }
    // Normals, bounds and face slots are not in the file and are derived here; a group that cannot
    // be prepared makes the whole load fail.
    return Prepare(VX3D_PREPARE_ALL);
}

// Writes the layout of the stream's version, so a change here needs the same change in Load.
// Positions go out as they are now: a scaled mesh is stored scaled, and the saved unscaled copy is
// not written.
void VX3D_Mesh::Save(VX3D_BinaryFileStream* stream)
{
    const float v = stream->GetVersion();
    const bool v193 = v >= VX3D_VXM_VERSION_1_93;
    stream->WriteString(m_pMaterial ? m_pMaterial->GetName() : nullptr);
    if (v193)
    {
        stream->WriteU32(m_render_flags);
        stream->WriteU32(uint32_t(m_textures.GetCount()));
        for (int i = 0; i < m_textures.GetCount(); ++i)
        {
            VX3D_Texture* t = m_textures[i];
            stream->WriteString(t ? t->GetName() : nullptr);
            stream->WriteU32(t ? t->GetFlags() : 0);
        }
    }
    else
    {
        VX3D_ASSERT_AT(m_textures.GetCount() == 1, kSource, 711);
        // Below 1.7 the material's name stands for the texture: no entry is written.
        VX3D_Texture* t = GetTexture(0);
        if (v >= VX3D_VXM_VERSION_1_7)
            stream->WriteString(t ? t->GetName() : nullptr);
    }
    if (v >= 1.92f)
        stream->WriteString(m_pBumpTexture ? m_pBumpTexture->GetName() : nullptr);
    if (v >= 1.91f)
        stream->WriteU16(uint16_t(m_wrap_flags & 0xFFFFu));
    // Counts past the file's 16-bit fields are refused (reported, stream failed).
    if (!stream->WriteCount(m_vertex_count, "mesh vertices") || !stream->WriteCount(m_uv_count, "mesh uvs") ||
        !stream->WriteCount(uint32_t(m_group_count), "mesh groups"))
    {
        return;
    }
    for (uint32_t i = 0; i < m_vertex_count; ++i)
    {
        stream->WriteFloat(m_positions[i].x);
        stream->WriteFloat(m_positions[i].y);
        stream->WriteFloat(m_positions[i].z);
    }
    for (uint32_t i = 0; i < m_uv_count; ++i)
    {
        stream->WriteFloat(m_uvs[i].x);
        stream->WriteFloat(m_uvs[i].y);
    }
    for (int g = 0; g < m_group_count; ++g)
        m_groups[g].Write(stream, this);
    stream->WriteU8(uint8_t(m_cull_mode));
    // No range check is needed here, since m_index_count is itself 16 bits wide.
    stream->WriteU16(m_index_count);
    for (uint32_t i = 0; i < m_index_count; ++i)
        stream->WriteU16(m_indices[i]);
}
