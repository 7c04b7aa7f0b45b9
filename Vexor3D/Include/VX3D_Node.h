// VX3D_Node: the base of everything in a scene tree (plain grouping nodes,
// meshes, multi-resolution meshes, LOD control nodes, cameras, lights, sprite
// nodes, particle emitters).
//
// A node lives in its database's node list and, independently of it, in a tree
// linked through parent, first child and next sibling. It holds a local matrix
// into its parent's frame and a uniform scale, and twelve virtual operations
// (in slot order below) through which the database render, the VXM reader and
// writer, the detail-level pass and the bounds computation treat every kind
// alike. The three process-wide render matrices describe the node being drawn;
// VX3D_Database::Render and RenderWithMatrix set them.
#pragma once

#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_BoundingBox.h"
#include "VX3D_DatabaseElement.h"

class VX3D_BinaryFileStream;
class VX3D_Database;
struct BoundingSphere;
template <class T>
class DynArray;

// Node flag bits.
enum : u32
{
    VX3D_NODE_HIDDEN = 1,         // the database render does not draw it (children still draw)
    VX3D_NODE_NO_DESCENT = 2,     // nothing below it is drawn, given a level or walked
    VX3D_NODE_IDENTITY = 4,       // the local matrix is the identity
    VX3D_NODE_HAS_CACHE = 8,      // the world cache exists
    VX3D_NODE_CACHE_VALID = 16,   // the world cache holds a matrix
    VX3D_NODE_CACHE_IDENTITY = 32 // the cached matrix is the identity
};

class VX3D_Node : public VX3D_DatabaseElement
{
public:
    // Joins the node list of database ("Global" when null) and, with a parent,
    // becomes the parent's first child.
    VX3D_Node(VX3D_Database* database, VX3D_Node* parent, const char* name, bool worldCache);

    // Slot 0: frees the cache and leaves the database's node list. Does not
    // unlink the tree; the database deletes whole trees.
    ~VX3D_Node() override;
    // Slot 1.
    VX3D_ElementType GetType() const override { return VX3D_TYPE_NODE; }
    // Slot 2: non-zero means failure.
    virtual int Prepare(int flags);
    // Slot 3.
    virtual int Reserved3();
    // Slot 4.
    virtual void SetDetailLevel(int level);
    // Slot 5: clears the identity flag and copies the matrix.
    virtual void SetMatrix(const Matrix34& m);
    // Slot 6: meshes scale their geometry.
    virtual void Scale(float x, float y, float z);
    // Slot 7: appends the node's points, transformed by toRoot.
    virtual void GetBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot);
    // Slot 8: reads the node's VXM payload; non-zero means failure.
    virtual int Load(VX3D_BinaryFileStream* stream);
    // Slot 9: writes the node's VXM payload.
    virtual void Save(VX3D_BinaryFileStream* stream);
    // Slot 10: sets the level on the subtree; returns the triangles drawn.
    virtual int SetSubtreeDetailLevel(int level);
    // Slot 11.
    virtual void Render();

    // Tree.
    void AddChild(VX3D_Node* child);
    void Detach();
    VX3D_Node* FindChild(const char* name) const;
    VX3D_Node* FindDescendant(const char* name);
    bool IsDescendantOf(const VX3D_Node* node) const;
    bool IsMesh() const;
    void ScaleMeshes(float x, float y, float z);
    int FixupLODNodes();
    void RotateSubtree(float a, float b, float c);
    // Writes this node's VXM record and those of its subtree. 0 on success.
    int WriteNode(VX3D_BinaryFileStream* stream);
    // Number of records WriteNode writes for this subtree.
    int CountSubtree() const;

    VX3D_Node* GetParent() const { return m_pParent; }
    VX3D_Node* GetFirstChild() const { return m_pFirstChild; }
    VX3D_Node* GetNextSibling() const { return m_pNextSibling; }

    // Matrices.
    void SetLocalMatrix(const Matrix34& m);
    Matrix34* GetMatrixForWrite();
    const Matrix34& GetUnscaledMatrix() const { return m_local_matrix; }
    const Matrix34* GetLocalMatrix();
    const Matrix34* GetInverseScaledMatrix();
    float GetScale() const { return m_scale; }
    void SetScale(float scale) { m_scale = scale; }
    void CreateWorldCache();
    Matrix34* GetWorldMatrix(Matrix34* out);
    Vector3* GetWorldPosition(Vector3* out);

    // Draws this node alone with world as its complete transform.
    void RenderWithMatrix(const Matrix34& world);
    float GetProjectedScale(float radius);
    static void DrawAxes(const Matrix34& m);
    // Either output may be null.
    void ComputeBounds(BoundingSphere* outSphere, VX3D_BoundingBox* outBox);

    u32 GetFlags() const { return m_flags; }
    void SetFlags(u32 bits) { m_flags |= bits; }
    void ClearFlags(u32 bits) { m_flags &= ~bits; }

    // The fields that animation channels drive (bound as target, field 0).
    // Writing through them bypasses the identity flag; binders clear it.
    Matrix34* GetLocalMatrixField() { return &m_local_matrix; }
    float* GetScaleField() { return &m_scale; }

    // The node being drawn (process-wide, main thread only).
    static Matrix34 m_current_world_matrix;
    static Matrix34 m_current_inverse_scaled_world_matrix; // read only while the engine's scale flag is on
    static Matrix34 m_current_world_view_matrix;

protected:
    VX3D_Node* m_pParent = nullptr;
    VX3D_Node* m_pFirstChild = nullptr;
    VX3D_Node* m_pNextSibling = nullptr;
    Matrix34 m_local_matrix;         // into the parent's frame, without the scale
    float m_scale = 1.0f;            // uniform; applies to the axis rows only
    Matrix34 m_scaled_matrix;        // scratch of GetLocalMatrix
    Matrix34 m_inverse_scaled_matrix; // scratch of GetInverseScaledMatrix
    Matrix34* m_pWorldCache = nullptr; // present when flag 8 is set
    u32 m_flags = VX3D_NODE_IDENTITY;

private:
    void CollectBoundingPoints(DynArray<Vector3>& points, const Matrix34& toRoot);
};
