// VX3D_List<T>: the engine's doubly linked list of pointers.
//
// The engine keeps its databases, instances, display devices, frame lights,
// particles and debug lines in these lists, and every database keeps its eight
// element lists in them. An entry's position stays valid until that entry is
// removed, so an object may keep its entry and unlink itself in O(1).
//
// Construction rules: a list starts empty and owns only its entries, never the
// items they point to. Removed entries are kept on a free chain and reused by
// later insertions, so a list that is filled and emptied every frame stops
// allocating once it has reached its largest size. Not copyable.
#pragma once

#include <new>

struct VX3D_ListEntry
{
    void* m_pItem;           // the listed object, not owned
    VX3D_ListEntry* m_pPrev; // null at the head
    VX3D_ListEntry* m_pNext; // null at the tail
};

template <class T>
class VX3D_List
{
public:
    VX3D_List() = default;
    ~VX3D_List() { FreeEntries(); }
    VX3D_List(const VX3D_List&) = delete;
    VX3D_List& operator=(const VX3D_List&) = delete;

    // Insert at the front or the back; null when no entry could be allocated.
    VX3D_ListEntry* AddHead(T* item)
    {
        VX3D_ListEntry* entry = NewEntry(item);
        if (!entry)
            return nullptr;
        entry->m_pNext = m_pHead;
        if (m_pHead)
            m_pHead->m_pPrev = entry;
        else
            m_pTail = entry;
        m_pHead = entry;
        ++m_count;
        return entry;
    }

    VX3D_ListEntry* AddTail(T* item)
    {
        VX3D_ListEntry* entry = NewEntry(item);
        if (!entry)
            return nullptr;
        entry->m_pPrev = m_pTail;
        if (m_pTail)
            m_pTail->m_pNext = entry;
        else
            m_pHead = entry;
        m_pTail = entry;
        ++m_count;
        return entry;
    }

    // Unlinks an entry of this list; the entry must not be used afterwards.
    void Remove(VX3D_ListEntry* entry)
    {
        if (!entry)
            return;
        if (entry->m_pPrev)
            entry->m_pPrev->m_pNext = entry->m_pNext;
        else
            m_pHead = entry->m_pNext;
        if (entry->m_pNext)
            entry->m_pNext->m_pPrev = entry->m_pPrev;
        else
            m_pTail = entry->m_pPrev;
        --m_count;
        entry->m_pItem = nullptr;
        entry->m_pPrev = nullptr;
        entry->m_pNext = m_pFree;
        m_pFree = entry;
    }

    // Unlinks every entry (the items are not touched).
    void RemoveAll()
    {
        while (m_pHead)
            Remove(m_pHead);
    }

    int GetCount() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }

    VX3D_ListEntry* GetHeadEntry() const { return m_pHead; }
    VX3D_ListEntry* GetTailEntry() const { return m_pTail; }
    T* GetHead() const { return m_pHead ? static_cast<T*>(m_pHead->m_pItem) : nullptr; }
    T* GetTail() const { return m_pTail ? static_cast<T*>(m_pTail->m_pItem) : nullptr; }

    static T* GetItem(const VX3D_ListEntry* entry) { return entry ? static_cast<T*>(entry->m_pItem) : nullptr; }
    static T* GetNextItem(const VX3D_ListEntry* entry)
    {
        return (entry && entry->m_pNext) ? static_cast<T*>(entry->m_pNext->m_pItem) : nullptr;
    }
    static T* GetPrevItem(const VX3D_ListEntry* entry)
    {
        return (entry && entry->m_pPrev) ? static_cast<T*>(entry->m_pPrev->m_pItem) : nullptr;
    }

private:
    VX3D_ListEntry* NewEntry(T* item)
    {
        VX3D_ListEntry* entry = m_pFree;
        if (entry)
            m_pFree = entry->m_pNext;
        else
            entry = new (std::nothrow) VX3D_ListEntry;
        if (!entry)
            return nullptr;
        entry->m_pItem = item;
        entry->m_pPrev = nullptr;
        entry->m_pNext = nullptr;
        return entry;
    }

    void FreeEntries()
    {
        RemoveAll();
        while (m_pFree) {
            VX3D_ListEntry* next = m_pFree->m_pNext;
            delete m_pFree;
            m_pFree = next;
        }
    }

    VX3D_ListEntry* m_pHead = nullptr;
    VX3D_ListEntry* m_pTail = nullptr;
    VX3D_ListEntry* m_pFree = nullptr; // recycled entries
    int m_count = 0;
};
