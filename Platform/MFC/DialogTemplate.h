// Dialog templates and icons as the program's resources.
//
// A program describes its dialogs in tables of these records (the stand-in's
// form of a resource script) and registers the tables once, before the
// first dialog runs; CDialog looks its template up by resource id.
#pragma once

#include "Platform/MFC/AfxDefs.h"

#include <cstddef>
#include <cstdint>

// The control classes the stand-in's dialogs can hold.
enum class AfxControlClass
{
    Button,
    ListBox,
    Edit,
    Static,
};

struct AfxDialogItemTemplate
{
    int id;
    AfxControlClass controlClass;
    LPCTSTR text;       // caption; "" for none
    short x, y, cx, cy; // dialog units
    DWORD style;        // WS_CHILD is implied; a control without WS_VISIBLE is hidden
    DWORD exStyle;
};

struct AfxDialogTemplate
{
    UINT resourceId;
    bool extended; // an extended template (DIALOGEX)
    DWORD style;
    DWORD exStyle;
    short x, y, cx, cy; // dialog units
    LPCTSTR title;
    LPCTSTR fontName;
    WORD pointSize;
    const AfxDialogItemTemplate* items;
    size_t itemCount;
};

// An icon: one image of width x height pixels, 0xAARRGGBB, drawn by paint.
struct AfxIconResource
{
    UINT resourceId;
    int width;
    int height;
    int bitsPerPixel;
    void (*paint)(uint32_t* pixels, int width, int height);
};

struct AfxResourceTable
{
    const AfxDialogTemplate* dialogs;
    size_t dialogCount;
    const AfxIconResource* icons;
    size_t iconCount;
};

// Adds a table to the program's resources; later tables are searched first.
void AfxRegisterResources(const AfxResourceTable* table);
void AfxUnregisterResources(const AfxResourceTable* table);
const AfxDialogTemplate* AfxFindDialogTemplate(UINT resourceId);
const AfxIconResource* AfxFindIconResource(UINT resourceId);

// Registers a table for the lifetime of a static object.
class AfxResourceRegistrar
{
public:
    explicit AfxResourceRegistrar(const AfxResourceTable* table) : m_table(table)
    {
        AfxRegisterResources(table);
    }
    ~AfxResourceRegistrar() { AfxUnregisterResources(m_table); }
    AfxResourceRegistrar(const AfxResourceRegistrar&) = delete;
    AfxResourceRegistrar& operator=(const AfxResourceRegistrar&) = delete;

private:
    const AfxResourceTable* m_table;
};
