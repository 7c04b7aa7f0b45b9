// VX3D_Mesh: the scene node that carries triangle geometry.
//
// Positions and normals, texture coordinates (indexed separately from the
// positions), the faces split into material groups, a texture list, one
// texture material, bounds, and render flags that choose a vertex-buffer kind
// or a special material. The VXM reader creates meshes and calls Load; code
// may build one with Allocate, fill the arrays and call Prepare(7). Drawing
// (Render and its two paths) is in VX3D_Mesh_Render.cpp.
#pragma once

#include <cstdint>

#include "Math/Math3D.h"
#include "Utilities/DynArray.h"
#include "VX3D_Node.h"
#include "VX3D_VertexLighting_Group.h"

class VX3D_BinaryFileStream;
class VX3D_Camera;
class VX3D_Database;
class VX3D_Mesh;
class VX3D_MeshVB;
class VX3D_Texture;
class VX3D_TextureMaterial;

// Bits of VX3D_Mesh::Prepare.
enum : uint8_t
{
    VX3D_PREPARE_NORMALS = 1,
    VX3D_PREPARE_BOUNDS = 2,
    VX3D_PREPARE_GROUPS = 4,
    VX3D_PREPARE_ALL = 7,
};

// Render flags of a mesh.
enum : uint32_t
{
    VX3D_MESH_STANDARD_VB = 1,
    VX3D_MESH_DOT3_VB = 2,
    VX3D_MESH_SELF_ILLUMINATING = 4,
};

// Counts that Allocate accepts.
constexpr int VX3D_MESH_MAX_COUNT = 99999;

// The engine's mesh render hook (an object the engine may hold): called before
// and after each mesh that is drawn (not for meshes culled away).
class VX3D_MeshRenderHook
{
public:
    virtual ~VX3D_MeshRenderHook() = default;
    virtual void BeforeMesh(VX3D_Mesh* mesh) = 0;
    virtual void AfterMesh(VX3D_Mesh* mesh) = 0;
};

class VX3D_Mesh : public VX3D_Node
{
public:
    VX3D_Mesh(VX3D_Database* database, VX3D_Node* parent, const char* name);
    ~VX3D_Mesh() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_MESH; }
    int Prepare(int flags) override; // 0 success, 1 a group rejected a face
    void Scale(float x, float y, float z) override;
    void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot) override;
    int Load(VX3D_BinaryFileStream* stream) override;
    void Save(VX3D_BinaryFileStream* stream) override;
    int SetSubtreeDetailLevel(int level) override;
    void Render() override;
    virtual void SetViewDepth(float depth);

    // Scale with the result of its Prepare(7).
    int ScaleMesh(float x, float y, float z);

    // --- textures and material
    VX3D_Texture* GetTexture(int i) const;
    void SetTexture(VX3D_Texture* texture, int i);
    VX3D_Texture* SetTextureByName(const char* name, int i);
    void SetMaterial(const char* name);
    void SetMaterial(VX3D_TextureMaterial* material) { m_pMaterial = material; }
    VX3D_TextureMaterial* GetMaterial() const { return m_pMaterial; }
    DynArray<VX3D_Texture*>& GetTextures() { return m_textures; }
    VX3D_Texture* GetBumpTexture() const { return m_pBumpTexture; }
    void SetBumpTexture(VX3D_Texture* texture) { m_pBumpTexture = texture; }

    // --- geometry
    void Allocate(int groups, int vertices, int uvs);
    // The mesh takes the group as its one group and owns it: it must come
    // from new VX3D_VertexLighting_Group[1].
    void AllocateWithGroup(VX3D_VertexLighting_Group* group, int vertices, int uvs);
    void ReleaseData();
    void ComputeBoundingVolume();
    void RecomputeNormals();
    void ExpandBox(const Matrix34& m, float box[6]) const;
    GroupFace* GetFace(int index, VX3D_VertexLighting_Group** group);
    void SetIndexList(const uint32_t* values, uint16_t count);
    int OffsetGlyph(bool alignX, bool alignZ);
    void WeldVertices(float tolerance);
    void WeldUVs(float tolerance);
    void MergeGroupsByMaterial();

    // --- drawing (VX3D_Mesh_Render.cpp)
    void RenderFromVertexBuffer(int clip, VX3D_TextureMaterial* material);
    void RenderThroughWorkspace(int clip, VX3D_TextureMaterial* material);
    void TransformToClipSpace(VX3D_Camera* camera);
    void ProjectVertices();
    void TransformAndProject(VX3D_Camera* camera);
    void TransformFaceCentres();
    void ComputeSphereMapUVs();
    void DrawVertexLabels();
    // The object-to-clip matrix of the mesh being drawn (ProjectPoint reads it).
    static const Matrix44& GetObjectToClip() { return s_object_to_clip; }

    // --- accessors
    Vector3* GetPositions() const { return m_positions; }
    Vector3* GetNormals() const { return m_normals; }
    Vector2* GetUVs() const { return m_uvs; }
    uint32_t GetVertexCount() const { return m_vertex_count; }
    uint32_t GetUVCount() const { return m_uv_count; }
    uint32_t GetFaceCount() const { return m_face_count; }
    int GetGroupCount() const { return m_group_count; }
    VX3D_VertexLighting_Group* GetGroup(int i) const { return &m_groups[i]; }
    VX3D_VertexLighting_Group* GetGroups() const { return m_groups; }
    const Vector3& GetSphereCentre() const { return m_sphere_centre; }
    float GetSphereRadius() const { return m_sphere_radius; }
    // centre x, y, z then radius, as the lights take it.
    const float* GetSphere() const { return &m_sphere_centre.x; }
    const Vector3& GetBoxMin() const { return m_box_min; }
    const Vector3& GetBoxMax() const { return m_box_max; }
    int GetCullMode() const { return m_cull_mode; }
    void SetCullMode(int mode) { m_cull_mode = mode; }
    uint16_t GetIndexCount() const { return m_index_count; }
    const uint16_t* GetIndices() const { return m_indices; }
    uint32_t GetRenderFlags() const { return m_render_flags; }
    void SetRenderFlags(uint32_t flags) { m_render_flags = flags; }
    Vector2& GetUVOffset() { return m_uv_offset; }
    uint32_t GetWrapFlags() const { return m_wrap_flags; }
    void SetWrapFlags(uint32_t flags) { m_wrap_flags = flags; }
    VX3D_MeshVB* GetVertexBuffer() const { return m_pVertexBuffer; }

protected:
    // A multi-resolution mesh takes its level's uv count from its generator.
    void SetUVCount(uint32_t count) { m_uv_count = count; }

private:
    // Prepare without the virtual call (Load ends with the virtual one).
    int PrepareMesh(int flags);
    void ChooseVertexBuffer();
    void LightAndDrawGroups(int clip, VX3D_TextureMaterial* material);
    // The saved positions of a Scale, renumbered by a vertex weld's map.
    void RenumberSavedPositions(const int* map, int count);

    Vector3* m_positions; // owned
    Vector3* m_normals;   // owned; unit length after Prepare (zero for unused vertices)
    uint32_t m_vertex_count;
    uint32_t m_uv_count;
    uint32_t m_face_count;   // sum of the groups' face counts
    Vector3 m_sphere_centre; // object space
    float m_sphere_radius;   // follows the centre: GetSphere reads both
    Vector3 m_box_min;
    Vector3 m_box_max;
    Vector3* m_saved_positions; // unscaled positions from the first Scale; owned
    int m_group_count;
    VX3D_VertexLighting_Group* m_groups; // one array; owned
    int m_cull_mode;                     // 1 front faces, 2 back faces, else all
    uint16_t m_index_count;
    uint16_t* m_indices;                // owned; stored, written, welded, never drawn
    DynArray<VX3D_Texture*> m_textures; // entries may be null; not owned
    VX3D_TextureMaterial* m_pMaterial;  // null = the engine's "default" when drawing
    Vector2* m_uvs;                     // owned
    VX3D_MeshVB* m_pVertexBuffer;       // owned
    uint32_t m_render_flags;
    Vector2 m_uv_offset; // in 0..1 on each axis; animation target
    uint32_t m_wrap_flags;
    VX3D_Texture* m_pBumpTexture; // not owned

    static Matrix44 s_object_to_clip;
};
