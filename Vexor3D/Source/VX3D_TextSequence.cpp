// VX3D_TextSequence: page scheduling and the shown pages.
#include "VX3D_TextSequence.h"

#include <new>

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_TextPage.h"
#include "VX3D_TextPageInstance.h"
#include "VX3D_TextSequence_Parser.h"
#include "VX3D_Util.h"

// Shows the pages of a text file one after another, starting over after the last. The constructor
// parses the file, which fills the page list through AddPage; Render then starts pages, updates
// the shown ones, deletes those that have finished and draws the rest. m_start_time drives the
// schedule: -1 means no start is planned, otherwise it is the engine time at which m_pNextPage may
// appear. The sequence owns its pages and the shown instances.
VX3D_TextSequence::VX3D_TextSequence(VX3D_Database* database, VX3D_Font3D* font, const char* fileName)
    : VX3D_DatabaseElement(database, fileName), m_pFont(font)
{
    VX3D_ASSERT_AT(font != nullptr, "VX3D_TextSequence", 51);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Database* owner = database ? database : (engine ? engine->GetGlobalDatabase() : nullptr);
    if (owner)
        owner->AddTextSequence(this);
    else
        VX3D_Error("VX3D_TextSequence '%s': no database to join", fileName ? fileName : "");
    VX3D_TextSequence_Parser parser(this);
    parser.Parse(owner, fileName);
    m_pNextPage = m_pages.GetHeadEntry();
    m_start_time = -1.0f;
}

VX3D_TextSequence::~VX3D_TextSequence()
{
    // Shown instances point at the pages, so they are deleted first.
    DeleteShownPages();
    while (VX3D_ListEntry* e = m_pages.GetHeadEntry())
    {
        VX3D_TextPage* page = VX3D_List<VX3D_TextPage>::GetItem(e);
        m_pages.Remove(e);
        delete page;
    }
    m_pNextPage = nullptr;
    if (GetDatabase())
        LeaveList(VX3D_LIST_TEXT_SEQUENCES);
}

// Takes ownership of the page: one that cannot be linked is deleted here.
void VX3D_TextSequence::AddPage(VX3D_TextPage* page)
{
    if (!page)
        return;
    if (!m_pages.AddTail(page))
    {
        delete page;
        return;
    }
    if (!m_pNextPage)
        m_pNextPage = m_pages.GetHeadEntry();
}

VX3D_TextPage* VX3D_TextSequence::GetPage(int index) const
{
    int i = 0;
    for (VX3D_ListEntry* e = m_pages.GetHeadEntry(); e; e = e->m_pNext, ++i)
    {
        if (i == index)
            return VX3D_List<VX3D_TextPage>::GetItem(e);
    }
    return nullptr;
}

VX3D_TextPage* VX3D_TextSequence::GetNextPage() const
{
    return VX3D_List<VX3D_TextPage>::GetItem(m_pNextPage);
}

void VX3D_TextSequence::DeleteShownPages()
{
    while (VX3D_ListEntry* e = m_shown.GetHeadEntry())
    {
        VX3D_TextPageInstance* shown = VX3D_List<VX3D_TextPageInstance>::GetItem(e);
        m_shown.Remove(e);
        delete shown;
    }
}

// While paused, Render still draws the shown pages but neither updates them nor starts new ones.
// Resuming drops them and clears the schedule, so the next page comes after a full gap.
void VX3D_TextSequence::SetPaused(bool paused)
{
    m_paused = paused ? 1 : 0;
    if (!paused)
    {
        DeleteShownPages();
        m_start_time = -1.0f;
    }
}

void VX3D_TextSequence::SkipToNextPage()
{
    DeleteShownPages();
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // A start time of now passes the test in the next unpaused Render, without the usual gap.
    m_start_time = engine ? engine->GetTime() : 0.0f;
}

void VX3D_TextSequence::Render(const Matrix34& placement)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    const float now = engine->GetTime();
    engine->m_render_mode = 0;

    // A file without pages never starts one.
    if (!m_paused && m_pNextPage)
    {
        if (m_shown.IsEmpty() && m_start_time == -1.0f)
            m_start_time = now + VX3D_TEXT_PAGE_GAP;
        if (m_start_time >= 0.0f && now >= m_start_time)
        {
            // Back to -1, so nothing more is scheduled until this page has gone and the shown list
            // is empty.
            m_start_time = -1.0f;
            VX3D_TextPage* page = VX3D_List<VX3D_TextPage>::GetItem(m_pNextPage);
            VX3D_TextPageInstance* shown = new (std::nothrow) VX3D_TextPageInstance(page, now, placement);
            if (shown && !m_shown.AddTail(shown))
                delete shown;
            m_pNextPage = m_pNextPage->m_pNext ? m_pNextPage->m_pNext : m_pages.GetHeadEntry();
        }
    }

    VX3D_ListEntry* e = m_shown.GetHeadEntry();
    while (e)
    {
        // Read before the entry can be removed from the list.
        VX3D_ListEntry* next = e->m_pNext;
        VX3D_TextPageInstance* shown = VX3D_List<VX3D_TextPageInstance>::GetItem(e);
        if (!m_paused && shown->Update(now))
        {
            m_shown.Remove(e);
            delete shown;
        }
        else
        {
            shown->Draw();
        }
        e = next;
    }
    engine->m_render_mode = 3;
}
