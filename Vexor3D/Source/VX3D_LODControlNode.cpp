// VX3D_LODControlNode: level collection and the per-pass choice of the one
// child to show.
#include "VX3D_LODControlNode.h"

#include <algorithm>
#include <new>

#include "Misc/CalculateBoundingSphere.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_Util.h"

namespace
{
// Ignores case, so "LOD2" and "lod_far" both match. A name shorter than three letters fails at its
// terminator, so nothing beyond it is read.
bool NameStartsWithLod(const char* name)
{
    if (!name)
        return false;
    const char lod[3] = {'l', 'o', 'd'};
    for (int i = 0; i < 3; ++i)
    {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lod[i])
            return false;
    }
    return true;
}
} // namespace

VX3D_LODControlNode::VX3D_LODControlNode(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Node(database, parent, name, true)
{
}

// Deletes the entries and their array only; the nodes they point to are not deleted here.
VX3D_LODControlNode::~VX3D_LODControlNode()
{
    for (int i = 0; i < m_entry_count; ++i)
        delete m_pEntries[i];
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_entry_count = 0;
    m_pShownEntry = nullptr;
}

const VX3D_LODEntry* VX3D_LODControlNode::GetEntry(int index) const
{
    if (index < 0 || index >= m_entry_count)
        return nullptr;
    return m_pEntries[index];
}

// Builds the entry list from the children whose names start with "lod" and leaves them all hidden.
// SetDetailLevel does nothing until this has found some. The return value is 0 on each path, so it
// does not tell success from failure.
int VX3D_LODControlNode::CollectLODs()
{
    // A second call must not replace the array, which would lose the existing entries.
    if (m_entry_count > 0)
        return 0;

    int count = 0;
    for (VX3D_Node* child = m_pFirstChild; child; child = child->GetNextSibling())
        count += NameStartsWithLod(child->GetName()) ? 1 : 0;

    if (count > 0)
    {
        m_pEntries = new (std::nothrow) VX3D_LODEntry*[count];
        if (!m_pEntries)
        {
            VX3D_Error("VX3D_LODControlNode::CollectLODs: out of memory for '%s'",
                       GetName() ? GetName() : "");
            return 0;
        }
        // Entries go in at the front, so the list runs against the child order.
        int index = count;
        for (VX3D_Node* child = m_pFirstChild; child; child = child->GetNextSibling())
        {
            if (!NameStartsWithLod(child->GetName()))
                continue;
            VX3D_LODEntry* entry = new (std::nothrow) VX3D_LODEntry;
            if (!entry)
                continue;
            entry->m_pNode = child;
            // Counted at level 0, before the entry is hidden; this number decides its place in the
            // list.
            entry->m_triangle_count = static_cast<unsigned>(child->SetSubtreeDetailLevel(0));
            m_pEntries[--index] = entry;
            HideEntry(entry);
        }
        // Entries that could not be made leave a gap at the front; close it.
        if (index > 0)
        {
            // With four matches and one failed allocation, index ends at 1: slots 1 to 3 move to 0
            // to 2 and the count becomes 3.
            std::copy(m_pEntries + index, m_pEntries + count, m_pEntries);
            count -= index;
        }
        m_entry_count = count;
        // After this a higher index means at least as many triangles, which SetDetailLevel relies
        // on. Equal counts keep the order they had.
        std::stable_sort(m_pEntries, m_pEntries + m_entry_count,
                         [](const VX3D_LODEntry* a, const VX3D_LODEntry* b)
                         { return a->m_triangle_count < b->m_triangle_count; });
    }

    BoundingSphere sphere;
    ComputeBounds(&sphere, nullptr);
    m_bounding_centre = sphere.centre;
    m_bounding_radius = sphere.radius;
    return 0;
}

// Nearer gives a higher level. The thresholds are expected to fall from d[0] to d[3]: with 100,
// 50, 25 and 10, a distance of 30 gives level 2, and exactly 100 gives 0. Without startup options
// the level is 0.
int VX3D_LODControlNode::SelectLODByDistance(const Vector3& p)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
    if (!options)
        return 0;
    const float* d = options->m_lod_distances;
    float distance = Length(p);
    if (distance < d[3])
        return 4;
    if (distance < d[2])
        return 3;
    if (distance < d[1])
        return 2;
    if (distance < d[0])
        return 1;
    return 0;
}

// Both flags are needed: one hides the node itself, the other keeps a tree walk such as
// FindMeshByFace out of its children.
void VX3D_LODControlNode::HideEntry(VX3D_LODEntry* entry)
{
    if (entry && entry->m_pNode)
        entry->m_pNode->SetFlags(VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT);
}

void VX3D_LODControlNode::ShowEntry(VX3D_LODEntry* entry)
{
    if (entry && entry->m_pNode)
        entry->m_pNode->ClearFlags(VX3D_NODE_HIDDEN | VX3D_NODE_NO_DESCENT);
}

// Shows one entry and hides the one shown before. With MRM enabled the entry with the most
// triangles is used whatever the level; otherwise -1 asks for a choice by distance and another
// value is used as an index.
void VX3D_LODControlNode::SetDetailLevel(int level)
{
    if (m_entry_count == 0)
        return;

    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    int index;
    if (engine && engine->IsMRMEnabled())
    {
        index = m_entry_count - 1;
    }
    else
    {
        if (level == -1)
        {
            const Vector3 p = m_current_world_view_matrix.T + m_bounding_centre;
            level = SelectLODByDistance(p);
            const VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
            // The texture detail option caps the distance choice only: with the option at 2, a
            // level of 4 becomes 2. A level passed in by the caller is not capped.
            if (options && level > options->m_texture_detail)
                level = options->m_texture_detail;
        }
        // There may be fewer entries than levels: with three entries, level 4 gives index 2, the
        // most detailed one.
        if (level < 0)
            index = 0;
        else if (level >= m_entry_count)
            index = m_entry_count - 1;
        else
            index = level;
    }

    VX3D_LODEntry* chosen = m_pEntries[index];
    // CollectLODs hid every entry, so hiding the last shown one is enough to keep a single entry
    // visible, and an unchanged choice needs no work.
    if (chosen == m_pShownEntry)
        return;
    if (m_pShownEntry)
        HideEntry(m_pShownEntry);
    ShowEntry(chosen);
    m_pShownEntry = chosen;
}
