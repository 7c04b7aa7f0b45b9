// VX3D_DatabaseElement: the root of every object a VX3D_Database holds (nodes of
// every kind, textures, materials, animation channels, sprites, sprite-node
// definitions, text sequences).
//
// The element does not register itself: the database's typed adders put it
// into one list and fill in the owner and the list position. Element classes
// leave their list in their own destructors through LeaveList().
#pragma once

#include "Utilities/BaseTypes.h"
#include "VX3D_ElementType.h"

class VX3D_Database;
struct VX3D_ListEntry;

class VX3D_DatabaseElement
{
public:
    // The database argument is accepted and not stored: the adder sets the
    // owner. The name is copied; a null name is reported and stored as null.
    VX3D_DatabaseElement(VX3D_Database* database, const char* name);
    virtual ~VX3D_DatabaseElement();

    VX3D_DatabaseElement(const VX3D_DatabaseElement&) = delete;
    VX3D_DatabaseElement& operator=(const VX3D_DatabaseElement&) = delete;

    virtual VX3D_ElementType GetType() const = 0;

    // Equal names ignoring the case of ASCII letters; an unnamed element
    // matches nothing, and so does a null argument (after its report).
    bool IsNamed(const char* name) const;

    const char* GetName() const { return m_name; }
    VX3D_Database* GetDatabase() const { return m_pDatabase; }
    VX3D_ListEntry* GetListPosition() const { return m_pListPosition; }

    // The element after this one in the named list of its database (before it,
    // for GetPrevNode), or null at the end. Null, after a report, for an
    // element that no database holds.
    VX3D_DatabaseElement* GetNextTextureMaterial() const;
    VX3D_DatabaseElement* GetNextLightingMaterial() const;
    VX3D_DatabaseElement* GetNextNode() const;
    VX3D_DatabaseElement* GetNextAnimationChannel() const;
    VX3D_DatabaseElement* GetNextTexture() const;
    VX3D_DatabaseElement* GetPrevNode() const;

protected:
    // For element destructors: unlinks the element from the given list of its
    // database (reports when no database holds it) and forgets the owner.
    void LeaveList(VX3D_DatabaseList list);

private:
    friend class VX3D_Database;

    VX3D_DatabaseElement* Step(VX3D_DatabaseList list, bool forward, int line) const;

    VX3D_Database* m_pDatabase = nullptr;      // set only by a database adder
    char* m_name = nullptr;                    // owned copy (DuplicateString)
    VX3D_ListEntry* m_pListPosition = nullptr; // entry in the owning list
    VX3D_DatabaseList m_list = VX3D_LIST_COUNT; // the list that holds it

protected:
    i32 m_reserved = 0; // nothing reads it
    char m_tag[4];      // "iiii"
};
