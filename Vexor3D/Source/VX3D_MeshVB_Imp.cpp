// Builds a mesh's per-group device buffers: one pass over the group's faces
// maps every (vertex, uv) corner pair to a device vertex through a 256-bucket
// hash on the low byte of the vertex index, with chain nodes from a memory
// chunk, so a group builds without a heap allocation per node.
#include "VX3D_MeshVB_Imp.h"

#include <cstring>
#include <new>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Utilities/DynArray.h"
#include "Utilities/MemoryChunk.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting_Group.h"

namespace
{
const char* const kSource = "VX3D_MeshVB_Imp";

constexpr int kBuckets = 256;
constexpr int kChunkBytes = 1600;
constexpr int kInitialPairs = 100;

// One distinct (vertex, uv) pair of the group being built.
struct PairNode
{
    u32 vertex;
    u32 uv;
    u32 new_index;
    PairNode* next; // in its bucket
};
} // namespace

VX3D_MeshVB_Imp::VX3D_MeshVB_Imp() : m_group_count(0), m_groups(nullptr), m_pMesh(nullptr) {}

IDirect3DDevice8* VX3D_MeshVB_Imp::NativeDevice(VX3D_Device* device)
{
    void* native = nullptr;
    if (!device || device->GetNativeHandle(VX3D_NATIVE_DEVICE, &native) != VX3D_NATIVE_FOUND)
        return nullptr;
    return static_cast<IDirect3DDevice8*>(native);
}

void VX3D_MeshVB_Imp::BindGroup(IDirect3DDevice8* d3d, VX3D_GraphicsEngine* engine, const GroupBuffers* group,
                                u32 stride, u32 shader, const char* source, int line)
{
    auto* vb = static_cast<IDirect3DVertexBuffer8*>(engine->GetDeviceVertexBuffer(group->vertex_buffer));
    auto* ib = static_cast<IDirect3DIndexBuffer8*>(engine->GetDeviceIndexBuffer(group->index_buffer));
    CheckD3D(d3d->SetStreamSource(0, vb, stride), "pD3DDevice->SetStreamSource", source, line);
    CheckD3D(d3d->SetIndices(ib, 0), "pD3DDevice->SetIndices", source, line + 1);
    CheckD3D(d3d->SetVertexShader(shader), "pD3DDevice->SetVertexShader", source, line + 2);
}

VX3D_MeshVB_Imp::~VX3D_MeshVB_Imp()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (m_groups && engine)
    {
        for (int g = 0; g < m_group_count; ++g)
        {
            if (m_groups[g].index_buffer != VX3D_MESHVB_NO_HANDLE)
                engine->UnregisterIndexBuffer(m_groups[g].index_buffer);
            if (m_groups[g].vertex_buffer != VX3D_MESHVB_NO_HANDLE)
                engine->UnregisterVertexBuffer(m_groups[g].vertex_buffer);
        }
    }
    delete[] m_groups;
    m_groups = nullptr;
    m_group_count = 0;
}

bool VX3D_MeshVB_Imp::Create(VX3D_Mesh* mesh)
{
    m_pMesh = mesh;
    m_group_count = mesh ? mesh->GetGroupCount() : 0;
    if (m_group_count <= 0)
    {
        m_group_count = 0;
        return mesh != nullptr;
    }
    m_groups = new (std::nothrow) GroupBuffers[size_t(m_group_count)];
    if (!m_groups)
    {
        VX3D_Error("VX3D_MeshVB_Imp::Create(): out of memory for %d groups.\n", m_group_count);
        m_group_count = 0;
        return false;
    }
    // Every record starts without buffers, so that the destructor can run after
    // a build that stopped part-way.
    for (int g = 0; g < m_group_count; ++g)
        m_groups[g] = GroupBuffers{VX3D_MESHVB_NO_HANDLE, nullptr, VX3D_MESHVB_NO_HANDLE, nullptr, 0, 0};
    bool ok = true;
    for (int g = 0; g < m_group_count; ++g)
        ok = BuildGroup(g) && ok;
    return ok;
}

bool VX3D_MeshVB_Imp::BuildGroupBuffers(int group, u32 stride, u32 format)
{
    if (!m_pMesh || !m_groups || group < 0 || group >= m_group_count || stride < sizeof(VX3D_MeshVBVertex))
        return false;
    GroupBuffers& record = m_groups[group];
    const VX3D_VertexLighting_Group* source = m_pMesh->GetGroup(group);
    const GroupFace* faces = source->GetFaces();
    const u32 faceCount = faces ? source->GetFaceCount() : 0;
    VX3D_ASSERT_AT(faceCount > 0, kSource, 203);
    record.face_count = faceCount;

    record.index_buffer = VX3D_GraphicsEngine::RegisterIndexBuffer(faceCount * 6, &record.index_copy);
    if (record.index_buffer == VX3D_MESHVB_NO_HANDLE || !record.index_copy)
    {
        record.face_count = 0;
        return false;
    }
    u16* indices = static_cast<u16*>(record.index_copy);

    PairNode* buckets[kBuckets] = {};
    MemoryChunk chunk(kChunkBytes);
    DynArray<PairNode*> pairs(kInitialPairs);
    bool ok = true;
    for (u32 f = 0; f < faceCount && ok; ++f)
    {
        for (int c = 0; c < 3; ++c)
        {
            const u32 vertex = faces[f].vertex[c];
            const u32 uv = faces[f].uv[c];
            PairNode* node = buckets[vertex & 255u];
            while (node && (node->vertex != vertex || node->uv != uv))
                node = node->next;
            if (!node)
            {
                const u32 made = u32(pairs.GetCount());
                if (made >= VX3D_MESHVB_MAX_VERTICES)
                {
                    // u16 indices cannot address another vertex: the group (and with it
                    // the mesh's vertex buffers) is refused rather than drawn wrongly.
                    VX3D_Warning("VX3D_MeshVB_Imp: group %d of mesh '%s' needs more than %u vertices.\n", group,
                                 m_pMesh->GetName() ? m_pMesh->GetName() : "", VX3D_MESHVB_MAX_VERTICES);
                    ok = false;
                    break;
                }
                node = static_cast<PairNode*>(chunk.Alloc(int(sizeof(PairNode))));
                if (node)
                    pairs.Add(node);
                if (!node || u32(pairs.GetCount()) != made + 1)
                {
                    VX3D_Error("VX3D_MeshVB_Imp: out of memory building group %d.\n", group);
                    ok = false;
                    break;
                }
                node->vertex = vertex;
                node->uv = uv;
                node->new_index = made;
                node->next = buckets[vertex & 255u];
                buckets[vertex & 255u] = node;
            }
            indices[f * 3 + u32(c)] = u16(node->new_index);
        }
    }
    if (!ok)
    {
        chunk.FreeAll();
        return false;
    }

    const u32 vertexCount = u32(pairs.GetCount());
    VX3D_ASSERT_AT(vertexCount > 0, kSource, 220);
    record.vertex_count = vertexCount;
    record.vertex_buffer = VX3D_GraphicsEngine::RegisterVertexBuffer(vertexCount * stride, format, &record.vertex_copy);
    if (record.vertex_buffer == VX3D_MESHVB_NO_HANDLE || !record.vertex_copy)
    {
        record.vertex_count = 0;
        chunk.FreeAll();
        return false;
    }
    // The part of the stride past the common layout is the form's to fill; it
    // starts zeroed so that no undefined bytes reach the device.
    std::memset(record.vertex_copy, 0, size_t(vertexCount) * stride);

    const Vector3* positions = m_pMesh->GetPositions();
    const Vector3* normals = m_pMesh->GetNormals();
    const Vector2* uvs = m_pMesh->GetUVs();
    const u32 meshVertices = m_pMesh->GetVertexCount();
    const u32 meshUVs = m_pMesh->GetUVCount();
    u8* out = static_cast<u8*>(record.vertex_copy);
    for (int i = 0; i < pairs.GetCount(); ++i)
    {
        const PairNode* node = pairs[i];
        VX3D_ASSERT_AT(node->new_index == u32(i), kSource, 80);
        VX3D_MeshVBVertex v{};
        // Faces are checked against the mesh when its groups prepare; an index
        // past the arrays (groups not prepared) gives a zero vertex, never a read
        // outside them.
        if (node->vertex < meshVertices && positions && normals)
        {
            v.position = positions[node->vertex];
            v.normal = normals[node->vertex];
        }
        if (node->uv < meshUVs && uvs)
        {
            v.u = uvs[node->uv].x;
            v.v = uvs[node->uv].y;
        }
        std::memcpy(out + size_t(i) * stride, &v, sizeof(v));
    }
    chunk.FreeAll();
    return true;
}
