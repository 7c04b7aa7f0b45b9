// CCmdTarget: the base of every object that handles messages through a
// message map, and the message-map records and macros.
//
// A class declares DECLARE_MESSAGE_MAP() and lists its handlers between
// BEGIN_MESSAGE_MAP(Class, Base) and END_MESSAGE_MAP(); dispatch searches the
// class's table, then its base's, up to CCmdTarget. Handlers are stored as
// member pointers of CCmdTarget and cast back to their own signature (kept
// in the entry) when called.
#pragma once

#include "Platform/MFC/AfxDefs.h"

class CCmdTarget;

// The signature of a handler.
enum class AfxSig
{
    End,     // end of a table
    Void,    // void handler(): commands, notifications, WM_PAINT, WM_CLOSE
    Message, // LRESULT handler(WPARAM, LPARAM): ON_MESSAGE
    Icon,    // HCURSOR handler(): WM_QUERYDRAGICON
};

// A handler, as the member of its signature.
union AfxHandler
{
    void (CCmdTarget::*onVoid)();
    LRESULT (CCmdTarget::*onMessage)(WPARAM, LPARAM);
    HCURSOR (CCmdTarget::*onIcon)();
};

struct AfxMessageMapEntry
{
    UINT message; // WM_COMMAND for commands and notifications
    UINT code;    // notification code of WM_COMMAND (BN_CLICKED, LBN_DBLCLK)
    UINT id;      // control or command id of WM_COMMAND
    AfxSig sig;
    AfxHandler handler;
};

struct AfxMessageMap
{
    const AfxMessageMap* (*base)(); // null at CCmdTarget
    const AfxMessageMapEntry* entries;
};

// Entries by the handler's signature; the conversion to the base class's
// member checks at compile time that the handler belongs to a message target.
template <class T> AfxMessageMapEntry AfxEntry(UINT message, UINT code, UINT id, void (T::*handler)())
{
    AfxMessageMapEntry entry{message, code, id, AfxSig::Void, {}};
    entry.handler.onVoid = static_cast<void (CCmdTarget::*)()>(handler);
    return entry;
}
template <class T>
AfxMessageMapEntry AfxEntry(UINT message, UINT code, UINT id, LRESULT (T::*handler)(WPARAM, LPARAM))
{
    AfxMessageMapEntry entry{message, code, id, AfxSig::Message, {}};
    entry.handler.onMessage = static_cast<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(handler);
    return entry;
}
template <class T> AfxMessageMapEntry AfxEntry(UINT message, UINT code, UINT id, HCURSOR (T::*handler)())
{
    AfxMessageMapEntry entry{message, code, id, AfxSig::Icon, {}};
    entry.handler.onIcon = static_cast<HCURSOR (CCmdTarget::*)()>(handler);
    return entry;
}

class CCmdTarget
{
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // Finds the handler of a message in this object's maps; null when none.
    const AfxMessageMapEntry* FindHandler(UINT message, UINT code, UINT id) const;
    // Calls the handler of a command (WM_COMMAND code and id); FALSE when none.
    virtual BOOL OnCmdMsg(UINT id, UINT code);
    // Calls an entry's handler with the message's parameters.
    LRESULT CallHandler(const AfxMessageMapEntry& entry, WPARAM wParam, LPARAM lParam);

protected:
    static const AfxMessageMap* GetThisMessageMap();
    virtual const AfxMessageMap* GetMessageMap() const;
};

#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AfxMessageMap* GetThisMessageMap();                                                         \
    const AfxMessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AfxMessageMap* theClass::GetMessageMap() const                                                     \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }                                                                                                        \
    const AfxMessageMap* theClass::GetThisMessageMap()                                                       \
    {                                                                                                        \
        using ThisClass [[maybe_unused]] = theClass;                                                         \
        using TheBaseClass = baseClass;                                                                      \
        static const AfxMessageMapEntry entries[] = {

#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, AfxSig::End, {}                                                                             \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AfxMessageMap map = {&TheBaseClass::GetThisMessageMap, entries};                            \
    return &map;                                                                                             \
    }

#define ON_COMMAND(id, handler) AfxEntry(WM_COMMAND, 0, static_cast<UINT>(id), &handler),
#define ON_BN_CLICKED(id, handler)                                                                           \
    AfxEntry(WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &ThisClass::handler),
#define ON_LBN_DBLCLK(id, handler)                                                                           \
    AfxEntry(WM_COMMAND, LBN_DBLCLK, static_cast<UINT>(id), &ThisClass::handler),
#define ON_LBN_SELCHANGE(id, handler)                                                                        \
    AfxEntry(WM_COMMAND, LBN_SELCHANGE, static_cast<UINT>(id), &ThisClass::handler),
#define ON_MESSAGE(message, handler) AfxEntry(static_cast<UINT>(message), 0, 0, &ThisClass::handler),
#define ON_WM_PAINT() AfxEntry(WM_PAINT, 0, 0, &ThisClass::OnPaint),
#define ON_WM_CLOSE() AfxEntry(WM_CLOSE, 0, 0, &ThisClass::OnClose),
#define ON_WM_QUERYDRAGICON() AfxEntry(WM_QUERYDRAGICON, 0, 0, &ThisClass::OnQueryDragIcon),
