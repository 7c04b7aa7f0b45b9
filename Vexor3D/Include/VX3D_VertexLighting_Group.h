// VX3D_VertexLighting_Group: one material group of a mesh, the unit of work of
// the software mesh path.
//
// Every face of a group shares one lighting material. Each frame the group
// marks the faces that face the eye (by the face-culling mode), marks the
// vertices they use in the workspace, classifies its faces against the view
// volume and hands the lit faces to the workspace batch, or one by one to the
// device's depth sorter. It also reads and writes its record of the VXM mesh
// payload. The mesh creates its groups as one array and deletes them with it;
// per-frame state lives in the workspace.
#pragma once

#include <cstdint>

#include "Math/Math3D.h"

class VX3D_BinaryFileStream;
class VX3D_LightingMaterial;
class VX3D_Mesh;
class VX3D_Workspace;

// One triangle of a group.
struct GroupFace
{
    uint16_t vertex[3]; // into the mesh's positions and normals
    uint16_t uv[3];     // into the mesh's uvs
    Vector3 centre;     // object space
    Plane plane;        // unit normal and d, n.p + d = 0 on the face
};

class VX3D_VertexLighting_Group
{
public:
    VX3D_VertexLighting_Group();
    virtual ~VX3D_VertexLighting_Group();

    // A new face array of count faces (contents unset); for a group without faces.
    // A null material means the engine's default lighting material.
    void Allocate(uint32_t count);
    void Allocate(uint32_t count, VX3D_LightingMaterial* material);
    // Vertex indices (a, b, c), the same values as uv indices.
    void SetFace(uint32_t index, uint16_t a, uint16_t b, uint16_t c);
    // Material and faces of another group (not its vertex-use flags).
    void CopyFrom(const VX3D_VertexLighting_Group& other);
    // Frees the faces and the flags; the group is empty again.
    void Release();

    void ComputeFacePlanes(const Vector3* positions);
    void AddFaceNormals(Vector3* normals) const;
    // true at the first face whose centre is not a number ("Found invalid face.").
    bool ComputeFaceCentres(const Vector3* positions);
    void MarkUsedVertices(const VX3D_Mesh* mesh);
    // 0 on success; 1 when an index is out of range or a face is invalid.
    int Prepare(const VX3D_Mesh* mesh);

    // Face marking, one of three per frame (by the face-culling mode).
    void CountVertexReferences(const Vector3* positions);
    void MarkFrontFaces(const Vector3* positions);
    void MarkBackFaces(const Vector3* positions);

    void ComputeClipFlags(VX3D_Workspace* workspace);
    void TransformFaceCentres(const Matrix34& matrix);
    void RenderClipped(VX3D_Mesh* mesh);
    void Render(VX3D_Mesh* mesh);

    void Write(VX3D_BinaryFileStream* stream, const VX3D_Mesh* mesh) const;
    // 0 on success; 1 when the stream ends early.
    int Read(VX3D_BinaryFileStream* stream, VX3D_Mesh* mesh);

    // The running face counters of the face limit; the database render resets them.
    static void ResetFaceLimit();

    uint8_t* GetVertexUseFlags() const { return m_vertex_use; }
    GroupFace* GetFaces() const { return m_faces; }
    uint32_t GetFaceCount() const { return m_face_count; }
    uint32_t GetFirstFaceSlot() const { return m_first_face; }
    void SetFirstFaceSlot(uint32_t slot) { m_first_face = slot; }
    VX3D_LightingMaterial* GetMaterial() const { return m_pMaterial; }
    void SetMaterial(VX3D_LightingMaterial* material) { m_pMaterial = material; }

    // Moves the faces of groups into this one (MergeGroupsByMaterial).
    void AdoptFaces(GroupFace* faces, uint32_t count);

private:
    void MarkFaces(const Vector3* positions, int sign);
    void RenderDirect(VX3D_Mesh* mesh);
    void RenderDirectSpecular(VX3D_Mesh* mesh);
    void RenderSorted(VX3D_Mesh* mesh, bool specular);

    VX3D_VertexLighting_Group(const VX3D_VertexLighting_Group&) = delete;
    VX3D_VertexLighting_Group& operator=(const VX3D_VertexLighting_Group&) = delete;

    uint8_t* m_vertex_use;       // one byte per mesh vertex; owned
    uint32_t m_vertex_use_count; // bytes in m_vertex_use
    GroupFace* m_faces;          // owned
    uint32_t m_face_count;
    uint32_t m_first_face;              // first slot in the workspace's per-face arrays
    VX3D_LightingMaterial* m_pMaterial; // not owned

    static int s_clipped_face_counter;
    static int s_face_counter;
};
