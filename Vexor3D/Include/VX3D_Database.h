// VX3D_Database: a named container of scene elements in eight typed lists.
//
// One VXM file, the engine's shared "Global", or a database that code builds
// ("Common", a font's, the debris chunks'). Every database sits in the engine's
// database list for its whole life and owns every element in its lists; the
// engine deletes those still listed when it shuts down. Lists take new elements
// at the front, so they run newest first and a lookup by name returns the most
// recently added match; all name lookups ignore letter case.
#pragma once

#include "Math/Math3D.h"
#include "VX3D_BoundingBox.h"
#include "VX3D_ElementType.h"
#include "VX3D_List.h"

class VX3D_DatabaseElement;
class VX3D_Node;

class VX3D_Database
{
public:
    // Registers with the engine (which must exist: reported otherwise, and the
    // database then stays outside any engine list).
    explicit VX3D_Database(const char* name);
    virtual ~VX3D_Database();

    VX3D_Database(const VX3D_Database&) = delete;
    VX3D_Database& operator=(const VX3D_Database&) = delete;

    // Draws the node tree under world (the instance render calls it).
    virtual void Render(const Matrix34& world);

    // Draws this database once through the engine-wide shared instance.
    void RenderOnce(const Matrix34& world);

    // Typed adders: each puts an element that has no database yet at the front
    // of its list. An element that already belongs to a database is reported
    // and left where it is (false).
    bool AddSprite(VX3D_DatabaseElement* element);
    bool AddLightingMaterial(VX3D_DatabaseElement* element);
    bool AddTextureMaterial(VX3D_DatabaseElement* element);
    bool AddAnimationChannel(VX3D_DatabaseElement* element);
    bool AddNode(VX3D_DatabaseElement* element);
    bool AddTexture(VX3D_DatabaseElement* element);
    bool AddSpriteNodeData(VX3D_DatabaseElement* element);
    bool AddTextSequence(VX3D_DatabaseElement* element);

    // Unlinks an element from the list that holds it (element destructors).
    void RemoveElement(VX3D_DatabaseElement* element);

    // First element of a name in a list (null name: null).
    VX3D_DatabaseElement* FindElement(const char* name, VX3D_DatabaseList list) const;
    // First node of list 4 with that name and that type.
    VX3D_Node* FindNode(const char* name, VX3D_ElementType type) const;
    // First element whose first length characters equal prefix's, ignoring case.
    VX3D_DatabaseElement* FindElementByPrefix(const char* prefix, VX3D_DatabaseList list, int length) const;

    // Sets or clears render flag bit 0 of every plain mesh and re-prepares it.
    void SetMeshFlag(bool on);
    // Bounds of the tree in the root's own frame (zero without a root).
    void CalculateBounds();
    // Deletes every element, list 0 to 7, oldest first within a list.
    void DeleteAllElements();

    // List access: the first (newest) element and the count of a list.
    VX3D_DatabaseElement* GetFirst(VX3D_DatabaseList list) const;
    int GetCount(VX3D_DatabaseList list) const;
    VX3D_DatabaseElement* GetFirstNode() const { return GetFirst(VX3D_LIST_NODES); }
    VX3D_DatabaseElement* GetFirstLightingMaterial() const { return GetFirst(VX3D_LIST_LIGHTING_MATERIALS); }
    VX3D_DatabaseElement* GetFirstTextureMaterial() const { return GetFirst(VX3D_LIST_TEXTURE_MATERIALS); }
    VX3D_DatabaseElement* GetFirstAnimationChannel() const { return GetFirst(VX3D_LIST_ANIMATION_CHANNELS); }
    VX3D_DatabaseElement* GetFirstTexture() const { return GetFirst(VX3D_LIST_TEXTURES); }
    VX3D_DatabaseElement* GetFirstSprite() const { return GetFirst(VX3D_LIST_SPRITES); }
    VX3D_DatabaseElement* GetFirstSpriteNodeData() const { return GetFirst(VX3D_LIST_SPRITE_NODE_DATA); }

    const char* GetName() const { return m_name; }
    VX3D_Node* GetRoot() const { return m_pRoot; }
    void SetRoot(VX3D_Node* root) { m_pRoot = root; }
    VX3D_Node* GetHardpointsNode() const { return m_pHardpoints; }
    void SetHardpointsNode(VX3D_Node* node) { m_pHardpoints = node; }
    VX3D_Node* GetDamageNode() const { return m_pDamage; }
    void SetDamageNode(VX3D_Node* node) { m_pDamage = node; }
    VX3D_Node* GetLightsNode() const { return m_pLights; }
    void SetLightsNode(VX3D_Node* node) { m_pLights = node; }
    VX3D_ListEntry* GetEnginePosition() const { return m_pEnginePosition; }

    // Filled by CalculateBounds.
    VX3D_BoundingBox m_bounding_box;
    Vector3 m_bounding_centre;
    float m_bounding_radius;

    // The deepest tree the render walk draws (entries of its fixed stack).
    static constexpr int RENDER_STACK_SIZE = 100;

private:
    bool Add(VX3D_DatabaseList list, VX3D_DatabaseElement* element, int line);

    VX3D_Node* m_pHardpoints = nullptr;
    VX3D_Node* m_pDamage = nullptr;
    VX3D_Node* m_pLights = nullptr;
    char* m_name = nullptr;
    VX3D_Node* m_pRoot = nullptr;
    VX3D_ListEntry* m_pEnginePosition = nullptr; // entry in the engine's database list
    VX3D_List<VX3D_DatabaseElement> m_lists[VX3D_LIST_COUNT];
};
