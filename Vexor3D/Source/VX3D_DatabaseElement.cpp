// VX3D_DatabaseElement: names, case-blind name tests and the list walkers that
// every element shares.
#include "VX3D_DatabaseElement.h"

#include "VX3D_Database.h"
#include "VX3D_List.h"
#include "VX3D_Util.h"

// Gives each element its own copy of a name, compares names without case, and moves from an
// element to its neighbours in the database list that holds it. Owner, position and list are set
// by VX3D_Database::Add() and cleared by RemoveElement(), so stepping works only between those two
// calls. New elements join at the head, so "next" leads to older elements and "previous" to newer
// ones.
VX3D_DatabaseElement::VX3D_DatabaseElement(VX3D_Database* /*database: the adder sets the owner*/, const char* name)
{
    VX3D_ASSERT_AT(name != nullptr, "VX3D_DatabaseElement", 43);
    m_name = name ? DuplicateString(name) : nullptr;
    m_reserved = 0;
    m_tag[0] = m_tag[1] = m_tag[2] = m_tag[3] = 'i';
}

// Frees the name but does not unlink the element.
VX3D_DatabaseElement::~VX3D_DatabaseElement()
{
    delete[] m_name;
    m_name = nullptr;
}

bool VX3D_DatabaseElement::IsNamed(const char* name) const
{
    VX3D_ASSERT_AT(name != nullptr, "VX3D_DatabaseElement", 69);
    // An unnamed element matches nothing, not even another missing name.
    if (!name || !m_name)
        return false;
    // ASCII letters only, whatever the C library's locale.
    for (const char *a = m_name, *b = name;; ++a, ++b) {
        char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b - 'A' + 'a') : *b;
        if (x != y)
            return false;
        if (x == '\0')
            return true;
    }
}

void VX3D_DatabaseElement::LeaveList(VX3D_DatabaseList list)
{
    VX3D_ASSERT(m_pDatabase != nullptr);
    if (!m_pDatabase)
        return;
    // A mismatch is only asserted: RemoveElement() goes by the stored m_list, not by this
    // argument.
    VX3D_ASSERT(m_list == list);
    m_pDatabase->RemoveElement(this);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::Step(VX3D_DatabaseList list, bool forward, int line) const
{
    VX3D_ASSERT_AT(m_pDatabase != nullptr, "VX3D_DatabaseElement", line);
    // An element outside the named list has no neighbours there.
    if (!m_pDatabase || m_list != list)
        return nullptr;
    // Null at either end of the list ends a caller's loop.
    return forward ? VX3D_List<VX3D_DatabaseElement>::GetNextItem(m_pListPosition)
                   : VX3D_List<VX3D_DatabaseElement>::GetPrevItem(m_pListPosition);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::GetNextTextureMaterial() const
{
    return Step(VX3D_LIST_TEXTURE_MATERIALS, true, 113);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::GetNextLightingMaterial() const
{
    return Step(VX3D_LIST_LIGHTING_MATERIALS, true, 114);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::GetNextNode() const
{
    return Step(VX3D_LIST_NODES, true, 115);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::GetNextAnimationChannel() const
{
    return Step(VX3D_LIST_ANIMATION_CHANNELS, true, 117);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::GetNextTexture() const
{
    return Step(VX3D_LIST_TEXTURES, true, 118);
}

VX3D_DatabaseElement* VX3D_DatabaseElement::GetPrevNode() const
{
    return Step(VX3D_LIST_NODES, false, 120);
}
