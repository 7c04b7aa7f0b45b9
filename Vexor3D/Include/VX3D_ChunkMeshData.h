// VX3D_ChunkMeshData: the shared, reference-counted copy of one mesh that a
// model's debris chunks are cut from (positions, normals, uvs, faces with
// their group, group materials, texture state). Made once per mesh broken up;
// each chunk keeps a reference, so the data lives as long as any of them.
#pragma once

#include <cstdint>

#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "Utilities/DynArray.h"
#include "VX3D_VertexLighting_Group.h"

class VX3D_LightingMaterial;
class VX3D_Mesh;
class VX3D_Texture;
class VX3D_TextureMaterial;

// A face of the copied mesh and the group it came from.
struct ChunkFace
{
    GroupFace face;
    u32 group;
};

class VX3D_ChunkMeshData
{
public:
    VX3D_ChunkMeshData() = default;
    VX3D_ChunkMeshData(const VX3D_ChunkMeshData&) = delete;
    VX3D_ChunkMeshData& operator=(const VX3D_ChunkMeshData&) = delete;

    // Copies the mesh (at most faceLimit faces, in group order); with the
    // subdivision switch on, faces with an edge longer than edgeLimit are
    // split. Sets the reference count to 1. Returns the face count.
    int CopyFromMesh(VX3D_Mesh* mesh, int faceLimit, float edgeLimit);
    // Splits face f while one of its edges is longer than sqrt(limitSquared).
    void SubdivideFace(int f, float limitSquared);
    // Face f becomes the middle of four triangles; three are appended.
    // false when the 16-bit vertex or uv indices would overflow.
    bool SplitFace(int f);
    // Moves a random seed face of the pool, and every pooled face with a
    // corner strictly within radius of the seed's corner 0, into list.
    void GrowChunk(DynArray<u16>* list, DynArray<u16>* pool, float radius);

    void AddRef() { ++m_reference_count; }
    // Deletes the data when the last reference goes.
    void Release();

    DynArray<Vector3> m_positions;
    DynArray<Vector3> m_normals; // parallel to the positions
    DynArray<Vector2> m_uvs;
    DynArray<ChunkFace> m_faces;
    DynArray<VX3D_LightingMaterial*> m_group_materials; // per mesh group
    VX3D_TextureMaterial* m_pTextureMaterial = nullptr; // may be null
    // A copy of the mesh's texture list, so that flying chunks never read a
    // deleted mesh.
    DynArray<VX3D_Texture*> m_textures;
    u32 m_render_flags = 0;
    Vector2 m_uv_offset{0.0f, 0.0f};
    int m_reference_count = 0;

    // Process-wide switch: while not 0, CopyFromMesh subdivides long edges.
    static int s_subdivide;

private:
    ~VX3D_ChunkMeshData() = default;
};
