// VX3D_ChunkMeshData: copying a mesh for debris, subdividing long faces and
// growing chunks of nearby faces.
#include "VX3D_ChunkMeshData.h"

#include "Utilities/SRandom.h"
#include "VX3D_Mesh.h"

// Holds a private copy of a mesh's geometry and hands out its faces in groups that lie close
// together. CopyFromMesh has to run first: it fills the arrays, sets the reference count and, when
// s_subdivide is nonzero, splits faces with long edges. GrowChunk then moves face numbers from a
// caller's pool to a chunk's list without changing the geometry. The object deletes itself when
// Release drops the last reference.
int VX3D_ChunkMeshData::s_subdivide = 0;

namespace
{
// Vertex and uv indices of faces are 16-bit.
constexpr int MAX_INDEX = 0xFFFF;
} // namespace

// Sets the count to 1 for the caller even when mesh is null, so Release is always the way to let
// go. Call it before the object is shared, as it would wipe out other references. The result can
// exceed faceLimit, because subdivision adds faces after the limit was applied.
int VX3D_ChunkMeshData::CopyFromMesh(VX3D_Mesh* mesh, int faceLimit, float edgeLimit)
{
    m_reference_count = 1;
    if (!mesh)
        return 0;
    const int vertices = static_cast<int>(mesh->GetVertexCount());
    const int uvs = static_cast<int>(mesh->GetUVCount());
    if (vertices > 0 && mesh->GetPositions() && mesh->GetNormals() && m_positions.SetSize(vertices) &&
        m_normals.SetSize(vertices))
    {
        for (int i = 0; i < vertices; ++i)
        {
            m_positions[i] = mesh->GetPositions()[i];
            m_normals[i] = mesh->GetNormals()[i];
        }
    }
    if (uvs > 0 && mesh->GetUVs() && m_uvs.SetSize(uvs))
    {
        for (int i = 0; i < uvs; ++i)
            m_uvs[i] = mesh->GetUVs()[i];
    }

    const VX3D_VertexLighting_Group* groups = mesh->GetGroups();
    for (int g = 0; groups && g < mesh->GetGroupCount(); ++g)
    {
        const VX3D_VertexLighting_Group& group = groups[g];
        const GroupFace* faces = group.GetFaces();
        for (u32 i = 0; faces && i < group.GetFaceCount() && m_faces.GetCount() < faceLimit; ++i)
        {
            const GroupFace& f = faces[i];
            // Faces that index past the copied arrays are left out.
            bool valid = true;
            // If positions, normals or uvs could not be copied, the matching count is 0 and every
            // face is rejected here.
            for (int k = 0; k < 3; ++k)
                valid = valid && f.vertex[k] < m_positions.GetCount() && f.uv[k] < m_uvs.GetCount();
            if (!valid)
                continue;
            m_faces.Add(ChunkFace{f, static_cast<u32>(g)});
        }
        // Added for each visited group, even one that gave no faces, so that the group number
        // stored in a face stays a valid index here.
        m_group_materials.Add(group.GetMaterial());
        if (m_faces.GetCount() >= faceLimit)
            break;
    }

    m_pTextureMaterial = mesh->GetMaterial();
    for (VX3D_Texture* texture : mesh->GetTextures())
        m_textures.Add(texture);
    m_render_flags = mesh->GetRenderFlags();
    m_uv_offset = mesh->GetUVOffset();

    if (s_subdivide != 0)
    {
        const float limit = edgeLimit * edgeLimit;
        // The count is read anew on each pass, so corner faces appended by a split get their own
        // turn later.
        for (int i = 0; i < m_faces.GetCount(); ++i)
            SubdivideFace(i, limit);
    }
    return m_faces.GetCount();
}

// Keeps splitting face f, which becomes the middle triangle with edges half as long. For a limit
// of 3, an edge of 8 goes to 4 and then 2: squared, 64 and 16 exceed 9, but 4 does not.
void VX3D_ChunkMeshData::SubdivideFace(int f, float limitSquared)
{
    static const int pairs[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    // Each split shrinks the face; the index limits end the descent at worst.
    for (int step = 0; step < 64; ++step)
    {
        bool split = false;
        for (const auto& pair : pairs)
        {
            const GroupFace& face = m_faces[f].face;
            const Vector3 d = m_positions[face.vertex[pair[0]]] - m_positions[face.vertex[pair[1]]];
            if (Vector3::LengthSquared(d) > limitSquared)
            {
                if (!SplitFace(f))
                    return;
                split = true;
                break;
            }
        }
        if (!split)
            return;
    }
}

bool VX3D_ChunkMeshData::SplitFace(int f)
{
    const int b = m_positions.GetCount();
    const int u = m_uvs.GetCount();
    // New indices must fit 16 bits: with 65533 vertices the last new one is 65535 and the split
    // goes ahead, with 65534 it is refused. Faces are held to the same bound because pools store
    // their numbers as u16.
    if (b + 3 > MAX_INDEX + 1 || u + 3 > MAX_INDEX + 1 || m_faces.GetCount() + 3 > MAX_INDEX + 1)
        return false;
    // A copy, since adding faces below may move the array's storage.
    const ChunkFace original = m_faces[f];
    const GroupFace& c = original.face;
    // Edge k joins corner k and corner k-1 (mod 3).
    for (int k = 0; k < 3; ++k)
    {
        const int j = (k + 2) % 3;
        const Vector3 p = (m_positions[c.vertex[k]] + m_positions[c.vertex[j]]) * 0.5f;
        const Vector3 sum = m_normals[c.vertex[k]] + m_normals[c.vertex[j]];
        // Opposite normals add up to zero, which has no direction to normalise, so the zero vector
        // is kept.
        const Vector3 n = Vector3::LengthSquared(sum) > 0.0f ? Normalise(sum) : sum;
        const Vector2 t((m_uvs[c.uv[k]].x + m_uvs[c.uv[j]].x) * 0.5f,
                        (m_uvs[c.uv[k]].y + m_uvs[c.uv[j]].y) * 0.5f);
        m_positions.Add(p);
        m_normals.Add(n);
        m_uvs.Add(t);
    }
    static const int corners[3][2] = {{2, 0}, {0, 1}, {1, 2}};
    // Each corner p is joined to the midpoints of its two edges, p and q. Corner, midpoint order
    // and the middle face all follow the original winding, and the group number comes along with
    // the copy.
    for (const auto& pq : corners)
    {
        const int p = pq[0];
        const int q = pq[1];
        ChunkFace face = original;
        face.face.vertex[0] = static_cast<u16>(b + p);
        face.face.vertex[1] = c.vertex[p];
        face.face.vertex[2] = static_cast<u16>(b + q);
        face.face.uv[0] = static_cast<u16>(u + p);
        face.face.uv[1] = c.uv[p];
        face.face.uv[2] = static_cast<u16>(u + q);
        m_faces.Add(face);
    }
    GroupFace& middle = m_faces[f].face;
    for (int k = 0; k < 3; ++k)
    {
        middle.vertex[k] = static_cast<u16>(b + k);
        middle.uv[k] = static_cast<u16>(u + k);
    }
    return true;
}

// Measures from the first vertex of a random seed face; that centre stays fixed, so a chunk does
// not creep outward from face to face. One vertex strictly inside the radius is enough to join.
// The list is appended to, not cleared.
void VX3D_ChunkMeshData::GrowChunk(DynArray<u16>* list, DynArray<u16>* pool, float radius)
{
    if (!list || !pool || pool->GetCount() == 0)
        return;
    const int s = static_cast<int>(SRandom::Random(pool->GetCount()));
    const u16 seed = (*pool)[s];
    list->Add(seed);
    pool->RemoveFast(s);
    const Vector3 centre = m_positions[m_faces[seed].face.vertex[0]];
    const float r2 = radius * radius;
    int i = 0;
    while (i < pool->GetCount())
    {
        const GroupFace& face = m_faces[(*pool)[i]].face;
        bool near = false;
        for (int k = 0; k < 3 && !near; ++k)
            near = Vector3::LengthSquared(m_positions[face.vertex[k]] - centre) < r2;
        if (near)
        {
            list->Add((*pool)[i]);
            pool->RemoveFast(i); // the entry moved in is examined next
        }
        else
        {
            ++i;
        }
    }
}

void VX3D_ChunkMeshData::Release()
{
    if (--m_reference_count <= 0)
        delete this;
}
