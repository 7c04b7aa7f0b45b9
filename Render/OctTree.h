// OctTreeNode: a spatial tree of sprite items. The box is split eagerly into
// eight children per level down to depth 4; items live in the leaf whose
// half-open box holds their position. Nodes own their children and items.
#pragma once

#include "Math/Matrix34.h"
#include "Math/Vector.h"

#include <cstddef>
#include <vector>

class VX3D_Sprite;
class VX3D_Camera;

struct OctTreeItem
{
    VX3D_Sprite* sprite; // drawn by Render; a null sprite is reported and skipped
    Matrix34 matrix;     // frame the sprite is drawn under
};

class OctTreeNode
{
public:
    static constexpr int kMaxDepth = 5; // depths 0..4

    // box: minimum corner x, y, z, then maximum corner x, y, z.
    OctTreeNode(const float box[6], int depth);
    ~OctTreeNode();

    OctTreeNode(const OctTreeNode&) = delete;
    OctTreeNode& operator=(const OctTreeNode&) = delete;

    // min <= p < max on every axis.
    static bool Contains(const float box[6], const Vector3& p);

    // Returns true when a leaf took the item (and ownership of it); otherwise
    // the item stays the caller's.
    bool Insert(const Vector3& p, OctTreeItem* item);
    int CountItems() const;
    // Deletes the subtrees that hold no item.
    void Prune();
    // Draws every item through the installed sprite drawer, then the children.
    void Render(VX3D_Camera* camera, int flag);

    // The sprite unit installs its oriented 3D drawing here
    // (VX3D_Sprite::DrawOriented3D with the camera and the item's matrix); the
    // foundation does not depend on the sprite class itself.
    typedef void (*SpriteDrawer)(VX3D_Sprite* sprite, VX3D_Camera* camera, const Matrix34& matrix);
    static void SetSpriteDrawer(SpriteDrawer drawer);
    static SpriteDrawer GetSpriteDrawer();

    const float* GetBox() const { return m_box; }
    int GetChildCount() const { return static_cast<int>(m_children.size()); }
    OctTreeNode* GetChild(int i) const { return m_children[static_cast<std::size_t>(i)].node; }
    int GetOwnItemCount() const { return static_cast<int>(m_items.size()); }
    // Nodes in this subtree, this one included.
    int CountNodes() const;

private:
    struct ItemEntry
    {
        OctTreeItem* item;
        bool owned;
    };
    struct ChildEntry
    {
        OctTreeNode* node;
        bool owned;
    };

    float m_box[6];
    std::vector<ItemEntry> m_items;
    std::vector<ChildEntry> m_children;
};
