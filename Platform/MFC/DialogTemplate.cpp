// The program's resource tables: see DialogTemplate.h.
#include "Platform/MFC/DialogTemplate.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace
{
struct ResourceList
{
    std::mutex mutex;
    std::vector<const AfxResourceTable*> tables;
};

// Never destroyed: static registrars of other units may run after ours.
ResourceList& Resources()
{
    static ResourceList* list = new ResourceList;
    return *list;
}
} // namespace

// Only the pointer is kept, so the table must stay alive until it is unregistered. A null table is
// ignored.
void AfxRegisterResources(const AfxResourceTable* table)
{
    if (!table)
        return;
    ResourceList& list = Resources();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.tables.push_back(table);
}

void AfxUnregisterResources(const AfxResourceTable* table)
{
    ResourceList& list = Resources();
    std::lock_guard<std::mutex> lock(list.mutex);
    // Searches from the back, so a table registered twice loses its newest entry. A reverse
    // iterator's base() lies one element behind it, hence the std::next: with A, B, A the search
    // stops at index 2, std::next(at).base() is index 2 again, and A, B remain.
    auto at = std::find(list.tables.rbegin(), list.tables.rend(), table);
    if (at != list.tables.rend())
        list.tables.erase(std::next(at).base());
}

namespace
{
// The newest table's record of that id, from the table's array and count members.
template <class Record>
const Record* FindRecord(UINT resourceId, const Record* AfxResourceTable::*records,
                           size_t AfxResourceTable::*count)
{
    // Pointers to members let one search serve dialogs and icons. The result points into the
    // registered table itself, not into the list, so it stays valid after the lock is released for
    // as long as the table exists.
    ResourceList& list = Resources();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (auto table = list.tables.rbegin(); table != list.tables.rend(); ++table)
        for (size_t i = 0; i < (*table)->*count; ++i)
            if (((*table)->*records)[i].resourceId == resourceId)
                return &((*table)->*records)[i];
    return nullptr;
}
} // namespace

const AfxDialogTemplate* AfxFindDialogTemplate(UINT resourceId)
{
    return FindRecord(resourceId, &AfxResourceTable::dialogs, &AfxResourceTable::dialogCount);
}

const AfxIconResource* AfxFindIconResource(UINT resourceId)
{
    return FindRecord(resourceId, &AfxResourceTable::icons, &AfxResourceTable::iconCount);
}
