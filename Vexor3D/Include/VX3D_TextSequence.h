// VX3D_TextSequence: shows the pages of a text-message file one after another
// as 3D text in front of an instance, which draws it with its own matrix each
// frame. Three seconds after the last shown page has gone the next starts;
// after the last page the first comes again. A database element (list 7).
#pragma once

#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_DatabaseElement.h"
#include "VX3D_List.h"

class VX3D_Database;
class VX3D_Font3D;
class VX3D_TextPage;
class VX3D_TextPageInstance;

constexpr float VX3D_TEXT_PAGE_GAP = 3.0f; // seconds between a page leaving and the next starting

class VX3D_TextSequence : public VX3D_DatabaseElement
{
public:
    // Named after the file; joins list 7 of database ("Global" when null) and
    // reads the file. A file that does not read leaves the sequence without
    // pages, and it never shows anything.
    VX3D_TextSequence(VX3D_Database* database, VX3D_Font3D* font, const char* fileName);
    ~VX3D_TextSequence() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_TEXT_SEQUENCE; }

    // Schedules, advances and draws the pages at the engine's time.
    void Render(const Matrix34& placement);
    // Clearing the flag also drops the shown pages; the next page then starts
    // three seconds after the next Render.
    void SetPaused(bool paused);
    bool IsPaused() const { return m_paused != 0; }
    // Drops the shown pages so that the next Render starts the next page.
    void SkipToNextPage();

    // Used by the parser: appends a page (owned from now on).
    void AddPage(VX3D_TextPage* page);

    VX3D_Font3D* GetFont() const { return m_pFont; }
    int GetPageCount() const { return m_pages.GetCount(); }
    VX3D_TextPage* GetPage(int index) const;
    VX3D_List<VX3D_TextPage>& GetPages() { return m_pages; }
    VX3D_List<VX3D_TextPageInstance>& GetShownPages() { return m_shown; }
    VX3D_TextPage* GetNextPage() const;
    float GetStartTime() const { return m_start_time; }

private:
    void DeleteShownPages();

    u8 m_paused = 0;
    VX3D_Font3D* m_pFont;                     // not owned
    VX3D_List<VX3D_TextPageInstance> m_shown; // owned, in start order
    VX3D_List<VX3D_TextPage> m_pages;         // owned, in file order
    VX3D_ListEntry* m_pNextPage = nullptr;    // entry of m_pages
    float m_start_time = -1.0f;               // engine seconds; -1 = not scheduled
};
