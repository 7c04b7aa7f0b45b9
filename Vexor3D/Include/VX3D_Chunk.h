// VX3D_Chunk: one piece of debris: a few nearby faces of a mesh with their own
// vertices (relative to the chunk's centre), flying off with a velocity and a
// spin until its lifetime runs out. Owned by the VX3D_ChunkManager; the faces'
// uvs and texture state stay in the shared VX3D_ChunkMeshData.
#pragma once

#include <vector>

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Utilities/DynArray.h"
#include "VX3D_VertexLighting_Group.h"

class VX3D_ChunkMeshData;
class VX3D_LightingMaterial;
class VX3D_ParticleEmitter;

// The faces of one mesh group within a chunk.
struct VX3D_ChunkGroup
{
    u32 m_group;                        // mesh group index
    std::vector<GroupFace> m_faces;     // chunk-local vertex indices; uvs index the shared array
    VX3D_LightingMaterial* m_pMaterial; // the group's; not owned
};

class VX3D_Chunk
{
public:
    // Takes a reference on data; faces are indices into data's faces.
    VX3D_Chunk(const VX3D_Colour& teamColour, VX3D_ChunkMeshData* data, const Matrix34& world,
               const DynArray<u16>& faces);
    ~VX3D_Chunk();

    VX3D_Chunk(const VX3D_Chunk&) = delete;
    VX3D_Chunk& operator=(const VX3D_Chunk&) = delete;

    // Draws on the current device through its workspace. false when nothing
    // was drawn (outside the view, no workspace, a failed batch).
    bool Render();

    int GetFaceCount() const;
    int GetVertexCount() const { return static_cast<int>(m_positions.size()); }

    std::vector<VX3D_ChunkGroup> m_groups;
    VX3D_Colour m_team_colour;
    std::vector<Vector3> m_positions; // relative to the chunk's centre
    std::vector<Vector3> m_normals;
    VX3D_ChunkMeshData* m_pData;                // one reference held
    Vector3 m_velocity;                         // units per second
    Vector3 m_spin;                             // radians per second about x, y, z
    float m_lifetime;                           // seconds left
    VX3D_ParticleEmitter* m_pEmitter = nullptr; // owned, may be null
    Matrix34 m_matrix;                          // world; T is the chunk's world position
};

// Lights every chunk vertex with the frame's lights into the target workspace
// (modes 1 and 2 of the mesh lighting with two-sided lights).
void LightChunkVertices(VX3D_Chunk* chunk);
void LightChunkVerticesSpecular(VX3D_Chunk* chunk);
// Frees the process-wide work arrays of chunk drawing (the manager's destructor).
void ReleaseChunkWorkArrays();
