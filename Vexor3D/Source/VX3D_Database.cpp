// VX3D_Database: typed element lists, name lookups, bounds and the tree render.
#include "VX3D_Database.h"

#include <cstring>
#include <new>

#include "Misc/CalculateBoundingSphere.h"
#include "VX3D_Camera.h"
#include "VX3D_DatabaseElement.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting_Group.h"

namespace
{
// ASCII letters compared without case over at most length characters.
bool PrefixMatches(const char* name, const char* prefix, int length)
{
    // Reading stops at length, at the first mismatch or at a terminator shared by both strings, so
    // neither string is read past its end. Name "Arm_left" against "arm" matches with length 3,
    // but fails with length 4, where '_' meets the prefix's terminator. A length of zero or less
    // skips the loop and matches everything.
    for (int i = 0; i < length; ++i) {
        char a = name[i];
        char b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
        if (a == '\0')
            return true;
    }
    return true;
}

// The engine-wide instance of RenderOnce; any database's destructor drops it.
VX3D_Instance* g_pRenderOnceInstance = nullptr;

// One level of the render walk.
struct RenderStackEntry
{
    VX3D_Node* m_pNode;    // the node this level belongs to (null for the first)
    VX3D_Node* m_pVisit;   // next node to visit at this level
    Matrix34 m_world;      // current world matrix when pushed
    Matrix34 m_inverse;    // current inverse-scaled world matrix when pushed
};
// One array shared by every database, so a walk must finish before another begins: a nested
// Render() would overwrite the levels the outer one still has to return to. Slot 0 holds the root
// level, which leaves RENDER_STACK_SIZE - 1 slots for levels below it.
RenderStackEntry g_render_stack[VX3D_Database::RENDER_STACK_SIZE];

// Scales the X, Y and Z rows in place and leaves anything else in the matrix as it was.
void ScaleRows(Matrix34* m, float x, float y, float z)
{
    m->X = m->X * x;
    m->Y = m->Y * y;
    m->Z = m->Z * z;
}
} // namespace

// Registers the database at the head of the engine's list and keeps the returned position, which
// the destructor needs to take it out again. The name is copied, so the caller keeps ownership of
// its own string.
VX3D_Database::VX3D_Database(const char* name)
{
    m_name = name ? DuplicateString(name) : nullptr;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_ASSERT_AT(engine != nullptr, "VX3D_Database", 87);
    if (engine)
        m_pEnginePosition = engine->GetDatabaseList().AddHead(this);
}

VX3D_Database::~VX3D_Database()
{
    // Elements go first, while the lists are still alive: their destructors may call back into
    // RemoveElement() on this database.
    DeleteAllElements();
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine && m_pEnginePosition)
        engine->GetDatabaseList().Remove(m_pEnginePosition);
    m_pEnginePosition = nullptr;
    delete[] m_name;
    m_name = nullptr;
    // The shared instance keeps whatever database RenderOnce() last gave it, which may be this
    // one. Dropping it here leaves no stale pointer behind, and the next RenderOnce() on another
    // database makes a new instance.
    delete g_pRenderOnceInstance;
    g_pRenderOnceInstance = nullptr;
}

// Common path of the typed Add functions. It links the element at the head of the list and then
// stores owner, position and list in the element, the three values RemoveElement() and the
// element's own walkers depend on. The line argument is passed on to the assertion.
bool VX3D_Database::Add(VX3D_DatabaseList list, VX3D_DatabaseElement* element, int line)
{
    if (!element)
        return false;
    VX3D_ASSERT_AT(element->m_pDatabase == nullptr, "VX3D_Database", line);
    // An element belongs to one list only.
    if (element->m_pDatabase)
        return false;
    // Adding at the head makes the newest element first, so lookups that scan from the head find
    // the latest of several elements with the same name.
    VX3D_ListEntry* entry = m_lists[list].AddHead(element);
    if (!entry)
        return false;
    element->m_pDatabase = this;
    element->m_pListPosition = entry;
    element->m_list = list;
    return true;
}

bool VX3D_Database::AddSprite(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_SPRITES, e, 71); }
bool VX3D_Database::AddLightingMaterial(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_LIGHTING_MATERIALS, e, 69); }
bool VX3D_Database::AddTextureMaterial(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_TEXTURE_MATERIALS, e, 75); }
bool VX3D_Database::AddAnimationChannel(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_ANIMATION_CHANNELS, e, 68); }
bool VX3D_Database::AddNode(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_NODES, e, 70); }
bool VX3D_Database::AddTexture(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_TEXTURES, e, 74); }
bool VX3D_Database::AddSpriteNodeData(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_SPRITE_NODE_DATA, e, 72); }
bool VX3D_Database::AddTextSequence(VX3D_DatabaseElement* e) { return Add(VX3D_LIST_TEXT_SEQUENCES, e, 73); }

// Unlinks the element without deleting it. The stored position makes this independent of any
// search, and clearing the owner turns a second call into a no-op, since the owner no longer
// equals this database.
void VX3D_Database::RemoveElement(VX3D_DatabaseElement* element)
{
    if (!element || element->m_pDatabase != this || element->m_list >= VX3D_LIST_COUNT)
        return;
    m_lists[element->m_list].Remove(element->m_pListPosition);
    element->m_pListPosition = nullptr;
    element->m_pDatabase = nullptr;
    // VX3D_LIST_COUNT is one past the last valid list and stands for "in no list"; the check at
    // the top rejects it.
    element->m_list = VX3D_LIST_COUNT;
}

// Linear scan from the newest element, comparing without case through IsNamed(). A null name, a
// list out of range or no match gives null.
VX3D_DatabaseElement* VX3D_Database::FindElement(const char* name, VX3D_DatabaseList list) const
{
    if (!name || list < 0 || list >= VX3D_LIST_COUNT)
        return nullptr;
    for (VX3D_ListEntry* e = m_lists[list].GetHeadEntry(); e; e = e->m_pNext) {
        VX3D_DatabaseElement* element = static_cast<VX3D_DatabaseElement*>(e->m_pItem);
        if (element->IsNamed(name))
            return element;
    }
    return nullptr;
}

// Both name and type must agree, so a node of another type with the same name is passed over and
// the scan goes on to older nodes.
VX3D_Node* VX3D_Database::FindNode(const char* name, VX3D_ElementType type) const
{
    if (!name)
        return nullptr;
    for (VX3D_ListEntry* e = m_lists[VX3D_LIST_NODES].GetHeadEntry(); e; e = e->m_pNext) {
        VX3D_DatabaseElement* element = static_cast<VX3D_DatabaseElement*>(e->m_pItem);
        if (element->IsNamed(name) && element->GetType() == type)
            return static_cast<VX3D_Node*>(element);
    }
    return nullptr;
}

VX3D_DatabaseElement* VX3D_Database::FindElementByPrefix(const char* prefix, VX3D_DatabaseList list, int length) const
{
    if (!prefix || list < 0 || list >= VX3D_LIST_COUNT)
        return nullptr;
    for (VX3D_ListEntry* e = m_lists[list].GetHeadEntry(); e; e = e->m_pNext) {
        VX3D_DatabaseElement* element = static_cast<VX3D_DatabaseElement*>(e->m_pItem);
        // Unnamed elements are skipped before the comparison, which reads the name directly. With
        // a length of zero the first named element is returned.
        if (element->GetName() && PrefixMatches(element->GetName(), prefix, length))
            return element;
    }
    return nullptr;
}

void VX3D_Database::SetMeshFlag(bool on)
{
    for (VX3D_ListEntry* e = m_lists[VX3D_LIST_NODES].GetHeadEntry(); e; e = e->m_pNext) {
        VX3D_DatabaseElement* element = static_cast<VX3D_DatabaseElement*>(e->m_pItem);
        if (element->GetType() != VX3D_TYPE_MESH)
            continue;
        VX3D_Mesh* mesh = static_cast<VX3D_Mesh*>(element);
        u32 flags = mesh->GetRenderFlags();
        // Only bit 0 changes: flags 6 become 7 when on, and 7 goes back to 6 when off. Prepare()
        // follows in the same pass, after the new flags are stored.
        mesh->SetRenderFlags(on ? (flags | 1u) : (flags & ~1u));
        mesh->Prepare(0);
    }
}

void VX3D_Database::CalculateBounds()
{
    // Old results are cleared before the root is looked at, so a database that has lost its root
    // reports a zero box and a zero radius at the origin instead of its former bounds.
    m_bounding_box.m_min = Vector3(0.0f, 0.0f, 0.0f);
    m_bounding_box.m_max = Vector3(0.0f, 0.0f, 0.0f);
    m_bounding_centre = Vector3(0.0f, 0.0f, 0.0f);
    m_bounding_radius = 0.0f;
    // Without a root there is nothing to bound.
    if (!m_pRoot)
        return;
    BoundingSphere sphere;
    m_pRoot->ComputeBounds(&sphere, &m_bounding_box);
    m_bounding_centre = sphere.centre;
    m_bounding_radius = sphere.radius;
}

// Empties the lists in enum order, each from its tail, so within a list the oldest element is
// deleted first. Head and tail are read again on every pass because an element's destructor may
// take other elements out of the list as well.
void VX3D_Database::DeleteAllElements()
{
    for (int list = 0; list < VX3D_LIST_COUNT; ++list) {
        while (m_lists[list].GetCount() != 0) {
            VX3D_ListEntry* last = m_lists[list].GetTailEntry();
            VX3D_DatabaseElement* element = static_cast<VX3D_DatabaseElement*>(last->m_pItem);
            // Count and tail are noted before the delete, since the element must not be touched
            // afterwards. If both are unchanged, the entry is still linked and is removed by hand.
            int before = m_lists[list].GetCount();
            delete element;
            // Element classes leave their list in their destructors; one that
            // did not must not make this loop spin forever.
            if (m_lists[list].GetCount() == before && m_lists[list].GetTailEntry() == last)
                m_lists[list].Remove(last);
        }
    }
}

// Gives the most recently added element, or null for an empty list or an index out of range; the
// elements' GetNext functions continue from there towards older ones.
VX3D_DatabaseElement* VX3D_Database::GetFirst(VX3D_DatabaseList list) const
{
    if (list < 0 || list >= VX3D_LIST_COUNT)
        return nullptr;
    return m_lists[list].GetHead();
}

int VX3D_Database::GetCount(VX3D_DatabaseList list) const
{
    if (list < 0 || list >= VX3D_LIST_COUNT)
        return 0;
    return m_lists[list].GetCount();
}

// Walks the node tree without recursion. Each level of the stack holds the next sibling to visit
// and the matrices to restore when the level is exhausted, so children see their parent's world
// matrix and siblings do not see each other's.
void VX3D_Database::Render(const Matrix34& world)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    VX3D_ASSERT_AT(engine->GetCurrentInstance() != nullptr, "VX3D_Database", 246);
    // An override other than -1 wins over the instance's own level. If the instance itself reports
    // -1, that value is handed to the nodes unchanged.
    int level = engine->m_detail_level_override;
    if (level == -1 && engine->GetCurrentInstance())
        level = engine->GetCurrentInstance()->GetDetailLevel();
    // Without an instance or an override the pass draws the cheapest level.
    if (level == -1 && !engine->GetCurrentInstance())
        level = 0;

    Matrix34& current = VX3D_Node::m_current_world_matrix;
    Matrix34& inverse = VX3D_Node::m_current_inverse_scaled_world_matrix;
    current = world;
    // The scale goes into the world rows and its reciprocal into the inverse matrix: a scale of 2
    // gives rows twice as long in one and half as long in the other. Both start from the unscaled
    // world argument. Without the flag the inverse matrix is not updated during the walk.
    if (engine->m_scale_flag) {
        const Vector3& s = engine->m_scale;
        ScaleRows(&current, s.x, s.y, s.z);
        inverse = world;
        ScaleRows(&inverse, 1.0f / s.x, 1.0f / s.y, 1.0f / s.z);
    }
    VX3D_VertexLighting_Group::ResetFaceLimit();
    const Matrix34* view = nullptr;
    if (engine->GetCamera())
        view = engine->GetCamera()->GetViewMatrix();

    int top = 0;
    // A null node marks the first level as having nothing to restore when it ends.
    g_render_stack[0].m_pNode = nullptr;
    g_render_stack[0].m_pVisit = m_pRoot;
    bool reported = false;
    while (top >= 0) {
        RenderStackEntry& entry = g_render_stack[top];
        VX3D_Node* node = entry.m_pVisit;
        if (!node) {
            // The level's siblings are done, so the matrices go back to what they were before its
            // parent node was applied.
            if (entry.m_pNode) {
                current = entry.m_world;
                inverse = entry.m_inverse;
            }
            --top;
            continue;
        }
        // The sibling is stored before the walk goes down, so that this level resumes in the right
        // place once the children are finished.
        entry.m_pVisit = node->GetNextSibling();
        // Past the stack the subtree is not descended into (but the node draws).
        bool descend = (node->GetFlags() & VX3D_NODE_NO_DESCENT) == 0;
        bool pushed = false;
        // The matrices are saved before the node's own transform is applied. A node that bars
        // descent still gets a level, with nothing to visit, because popping that level is what
        // undoes its transform.
        if (top + 1 < RENDER_STACK_SIZE) {
            RenderStackEntry& next = g_render_stack[top + 1];
            next.m_pNode = node;
            next.m_pVisit = descend ? node->GetFirstChild() : nullptr;
            next.m_world = current;
            next.m_inverse = inverse;
            pushed = true;
        } else if (!reported) {
            VX3D_ASSERT_AT(top + 1 < RENDER_STACK_SIZE, "VX3D_Database", 318);
            // One report per walk, however many nodes lie too deep.
            reported = true;
        }
        Matrix34 saved_world = current;
        Matrix34 saved_inverse = inverse;
        Matrix34 product;
        // The product is built in a separate matrix because current is also an operand. The local
        // matrix comes first and the parent's world second, so transforms accumulate down the
        // tree.
        Matrix34::Multiply(&product, *node->GetLocalMatrix(), current);
        current = product;
        if (engine->m_scale_flag) {
            Matrix34::Multiply(&product, *node->GetInverseScaledMatrix(), inverse);
            inverse = product;
        }
        if (view)
            Matrix34::Multiply(&VX3D_Node::m_current_world_view_matrix, current, *view);
        else
            VX3D_Node::m_current_world_view_matrix = current;
        // Hiding affects the node's own drawing alone; its children are still visited with its
        // transform applied.
        if ((node->GetFlags() & VX3D_NODE_HIDDEN) == 0) {
            node->SetDetailLevel(level);
            node->Render();
        }
        if (pushed) {
            ++top;
        } else {
            // No level was pushed, so no later pop will undo this node's transform and it has to
            // be undone here.
            current = saved_world;
            inverse = saved_inverse;
        }
    }
}

void VX3D_Database::RenderOnce(const Matrix34& world)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    // The instance is made on first use and then shared by all databases; each call replaces its
    // database and transform before drawing. If the allocation fails, nothing is drawn and the
    // next call tries again.
    if (!g_pRenderOnceInstance) {
        g_pRenderOnceInstance = new (std::nothrow) VX3D_Instance(0.0f);
        if (!g_pRenderOnceInstance)
            return;
        g_pRenderOnceInstance->SetAnimating(false);
    }
    g_pRenderOnceInstance->SetRenderDatabase(this);
    g_pRenderOnceInstance->SetTransform(world);
    g_pRenderOnceInstance->RenderIfVisible(engine->GetCamera());
}
