// VX3D_LODControlNode: switches between alternative versions of a model part.
//
// Its children whose names begin with "lod" (any case) are its levels of
// detail. CollectLODs (run once by VX3D_Node::FixupLODNodes after the VXM
// reader has built the tree) hides them all and orders them by their triangle
// count at level 0; each database pass then hands the node a detail level and
// exactly one level is shown. Other children are not managed and always draw.
#pragma once

#include "Math/Vector.h"
#include "VX3D_Node.h"

class VX3D_Database;

// One managed child; owned by its LOD control node.
struct VX3D_LODEntry
{
    VX3D_Node* m_pNode;
    unsigned m_triangle_count; // at detail level 0
};

class VX3D_LODControlNode : public VX3D_Node
{
public:
    VX3D_LODControlNode(VX3D_Database* database, VX3D_Node* parent, const char* name);
    ~VX3D_LODControlNode() override;

    VX3D_LODControlNode(const VX3D_LODControlNode&) = delete;
    VX3D_LODControlNode& operator=(const VX3D_LODControlNode&) = delete;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_LOD_CONTROL_NODE; }
    void SetDetailLevel(int level) override;

    // Gathers the "lod" children the first time it runs; returns 0.
    int CollectLODs();
    // The level for a view-space position by its distance from the eye.
    static int SelectLODByDistance(const Vector3& p);
    static void HideEntry(VX3D_LODEntry* entry);
    static void ShowEntry(VX3D_LODEntry* entry);

    int GetEntryCount() const { return m_entry_count; }
    // Fewest triangles first; null outside 0..count-1.
    const VX3D_LODEntry* GetEntry(int index) const;
    const VX3D_LODEntry* GetShownEntry() const { return m_pShownEntry; }
    const Vector3& GetBoundingCentre() const { return m_bounding_centre; }
    float GetBoundingRadius() const { return m_bounding_radius; }

private:
    VX3D_LODEntry* m_pShownEntry = nullptr; // null until the first selection
    VX3D_LODEntry** m_pEntries = nullptr;   // owned, m_entry_count of them
    int m_entry_count = 0;
    Vector3 m_bounding_centre{0.0f, 0.0f, 0.0f};
    float m_bounding_radius = -1.0f; // set when the levels are collected
};
