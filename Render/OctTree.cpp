// Octree of sprite items; subdivided once at construction.
#include "Render/OctTree.h"

#include "VX3D_Sprite3D.h"
#include "VX3D_Util.h"

namespace
{
// An item's matrix rows are the four corners of its oriented quad.
void DrawItemOriented(VX3D_Sprite* sprite, VX3D_Camera* camera, const Matrix34& matrix)
{
    const Vector3 corners[4] = {matrix.X, matrix.Y, matrix.Z, matrix.T};
    VX3D_Sprite3D::DrawOriented3D(sprite, camera, corners);
}

// One drawer serves every tree in the process. It starts out set, so Render works without an
// installation step; a null drawer turns drawing off.
OctTreeNode::SpriteDrawer g_sprite_drawer = DrawItemOriented;
} // namespace

void OctTreeNode::SetSpriteDrawer(SpriteDrawer drawer)
{
    g_sprite_drawer = drawer;
}

OctTreeNode::SpriteDrawer OctTreeNode::GetSpriteDrawer()
{
    return g_sprite_drawer;
}

// Builds the whole subtree at once, each level multiplying the nodes by eight. Starting at a
// greater depth gives a smaller tree.
OctTreeNode::OctTreeNode(const float box[6], int depth)
{
    for (int i = 0; i < 6; ++i)
    {
        m_box[i] = box[i];
    }
    if (depth + 1 >= kMaxDepth)
    {
        return;
    }
    const float centre[3] = {(box[0] + box[3]) * 0.5f, (box[1] + box[4]) * 0.5f, (box[2] + box[5]) * 0.5f};
    m_children.reserve(8);
    // Octant bit 0 picks the upper x half, bit 1 y, bit 2 z: octant 0 is the
    // three minimum halves.
    for (int octant = 0; octant < 8; ++octant)
    {
        float child[6];
        for (int axis = 0; axis < 3; ++axis)
        {
            // Octant 5 is binary 101: upper x, lower y, upper z. For a box from 0 to 16 that child
            // spans (8, 0, 8) to (16, 8, 16). Neighbours share the same centre value, so no gap
            // opens between them.
            const bool upper = (octant >> axis) & 1;
            child[axis] = upper ? centre[axis] : box[axis];
            child[axis + 3] = upper ? box[axis + 3] : centre[axis];
        }
        m_children.push_back(ChildEntry{new OctTreeNode(child, depth + 1), true});
    }
}

OctTreeNode::~OctTreeNode()
{
    for (ChildEntry& entry : m_children)
    {
        if (entry.owned)
        {
            delete entry.node;
        }
    }
    for (ItemEntry& entry : m_items)
    {
        if (entry.owned)
        {
            delete entry.item;
        }
    }
}

bool OctTreeNode::Contains(const float box[6], const Vector3& p)
{
    return box[0] <= p.x && p.x < box[3] && box[1] <= p.y && p.y < box[4] && box[2] <= p.z && p.z < box[5];
}

bool OctTreeNode::Insert(const Vector3& p, OctTreeItem* item)
{
    // Fails before anything is stored, so the caller still owns the item.
    if (!Contains(m_box, p))
    {
        return false;
    }
    if (!m_children.empty())
    {
        for (ChildEntry& entry : m_children)
        {
            if (entry.node->Insert(p, item))
            {
                return true;
            }
        }
        // Reached when the point is in this box but the child for its octant was pruned. A node
        // that lost all its children counts as a leaf again and takes items itself.
        return false;
    }
    // A null item is stored and counted, but marked as not owned.
    m_items.push_back(ItemEntry{item, item != nullptr});
    return true;
}

int OctTreeNode::CountItems() const
{
    int count = static_cast<int>(m_items.size());
    for (const ChildEntry& entry : m_children)
    {
        count += entry.node->CountItems();
    }
    return count;
}

int OctTreeNode::CountNodes() const
{
    int count = 1;
    for (const ChildEntry& entry : m_children)
    {
        count += entry.node->CountNodes();
    }
    return count;
}

void OctTreeNode::Prune()
{
    // Packs the surviving children to the front in their old order. kept never passes i, so no
    // unread entry is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < m_children.size(); ++i)
    {
        ChildEntry entry = m_children[i];
        // The count covers the whole subtree, so a child is deleted only when nothing is stored
        // anywhere below it.
        if (entry.node->CountItems() != 0)
        {
            entry.node->Prune();
            m_children[kept++] = entry;
        }
        else if (entry.owned)
        {
            delete entry.node;
        }
    }
    m_children.resize(kept);
}

void OctTreeNode::Render(VX3D_Camera* camera, int flag)
{
    for (ItemEntry& entry : m_items)
    {
        OctTreeItem* item = entry.item;
        const bool has_sprite = item != nullptr && item->sprite != nullptr;
        // The missing sprite is reported whether or not a drawer is installed. The test looks for
        // this file name and number.
        VX3D_ASSERT_AT(has_sprite, "Render/OctTree.cpp", 104);
        if (has_sprite && g_sprite_drawer != nullptr)
        {
            g_sprite_drawer(item->sprite, camera, item->matrix);
        }
    }
    for (ChildEntry& entry : m_children)
    {
        entry.node->Render(camera, flag);
    }
}
