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
    auto at = std::find(list.tables.rbegin(), list.tables.rend(), table);
    if (at != list.tables.rend())
        list.tables.erase(std::next(at).base());
}

const AfxDialogTemplate* AfxFindDialogTemplate(UINT resourceId)
{
    ResourceList& list = Resources();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (auto table = list.tables.rbegin(); table != list.tables.rend(); ++table)
        for (size_t i = 0; i < (*table)->dialogCount; ++i)
            if ((*table)->dialogs[i].resourceId == resourceId)
                return &(*table)->dialogs[i];
    return nullptr;
}

const AfxIconResource* AfxFindIconResource(UINT resourceId)
{
    ResourceList& list = Resources();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (auto table = list.tables.rbegin(); table != list.tables.rend(); ++table)
        for (size_t i = 0; i < (*table)->iconCount; ++i)
            if ((*table)->icons[i].resourceId == resourceId)
                return &(*table)->icons[i];
    return nullptr;
}
