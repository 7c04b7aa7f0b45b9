// CCmdTarget and message-map dispatch: see CCmdTarget.h.
#include "Platform/MFC/CCmdTarget.h"

// Looks up and calls message handlers through chained static tables. FindHandler starts at the map
// the virtual GetMessageMap returns and follows base links to this root map, whose null base ends
// the walk. OnCmdMsg feeds a found command entry to CallHandler, which picks the union member by
// the entry's signature.
const AfxMessageMap* CCmdTarget::GetThisMessageMap()
{
    static const AfxMessageMapEntry entries[] = {{0, 0, 0, AfxSig::End, {}}};
    static const AfxMessageMap map = {nullptr, entries};
    return &map;
}

const AfxMessageMap* CCmdTarget::GetMessageMap() const
{
    return GetThisMessageMap();
}

const AfxMessageMapEntry* CCmdTarget::FindHandler(UINT message, UINT code, UINT id) const
{
    for (const AfxMessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr)
    {
        // Derived tables come first and the first match wins, so a derived entry hides a base one.
        // Each table needs its End entry to stop this loop.
        for (const AfxMessageMapEntry* entry = map->entries; entry->sig != AfxSig::End; ++entry)
        {
            if (entry->message != message)
                continue;
            // Code and id count for WM_COMMAND alone; other messages match by number.
            if (message == WM_COMMAND && (entry->code != code || entry->id != id))
                continue;
            return entry;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, UINT code)
{
    const AfxMessageMapEntry* entry = FindHandler(WM_COMMAND, code, id);
    if (!entry)
        return FALSE;
    CallHandler(*entry, 0, 0);
    return TRUE;
}

LRESULT CCmdTarget::CallHandler(const AfxMessageMapEntry& entry, WPARAM wParam, LPARAM lParam)
{
    switch (entry.sig)
    {
    case AfxSig::Void:
        (this->*entry.handler.onVoid)();
        return 0;
    case AfxSig::Message:
        return (this->*entry.handler.onMessage)(wParam, lParam);
    case AfxSig::Icon:
        return reinterpret_cast<LRESULT>((this->*entry.handler.onIcon)());
    case AfxSig::End:
        break;
    }
    return 0;
}
