// Text sequences: the text-message file format, page timing (fade-in, hold,
// fly-away), the gap between pages, cycling, pausing and skipping.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "VX3D_GraphicsEngine.h"
#include "VX3D_TextPage.h"
#include "VX3D_TextPageInstance.h"
#include "VX3D_TextSequence.h"
#include "VX3D_TextSequence_Parser.h"
#include "support/SceneATestSupport.h"

using scenea::EngineFixture;
using scenea::Reports;
using scenea::ScratchFolder;

namespace
{
// Pages are made without a font here (the 3D font needs a glyph model); they
// are timed the same and draw nothing.
class TextSequenceTest : public EngineFixture
{
protected:
    // The sequence registers with the global database, and the tests do not delete it themselves.
    // Each call with the default name overwrites the previous file.
    VX3D_TextSequence* Load(const std::string& text, const char* name = "message.txt")
    {
        m_folder.WriteText(name, text);
        return new VX3D_TextSequence(Global(), nullptr, name);
    }
    // A missing page and a page without text both give "<null>", which keeps them apart from an
    // empty page, whose text is "".
    std::string PageText(VX3D_TextSequence* s, int i) const
    {
        VX3D_TextPage* page = s->GetPage(i);
        return page && page->m_pText ? page->m_pText : "<null>";
    }
    // Sets the engine clock that Render and SkipToNextPage go by, so it has to come before them.
    void At(float time) { m_engine->BeginFrame(time); }

    ScratchFolder m_folder;
};
} // namespace

TEST_F(TextSequenceTest, LinesJoinAndEmptyLinesBreak)
{
    // "Hello" and "World" join without a space, the blank line becomes one line break, leading
    // spaces are dropped and the comment line leaves no trace.
    VX3D_TextSequence* s = Load("Hello\nWorld\n\n   indented\n# a comment\n");
    EXPECT_EQ(s->GetType(), VX3D_TYPE_TEXT_SEQUENCE);
    EXPECT_STREQ(s->GetName(), "message.txt");
    EXPECT_EQ(s->GetDatabase(), Global());
    ASSERT_EQ(s->GetPageCount(), 1);
    EXPECT_EQ(PageText(s, 0), "HelloWorld\nindented");
    const VX3D_TextPage* page = s->GetPage(0);
    EXPECT_FLOAT_EQ(page->m_hold_time, 2.0f);
    EXPECT_FLOAT_EQ(page->m_colour.r, 1.0f);
    EXPECT_FLOAT_EQ(page->m_scale.y, 1.0f);
}

TEST_F(TextSequenceTest, SettingsInForceWhenAPageEndsAreItsOwn)
{
    // A page takes its settings when "@cls" or the end of the file closes it, so the "@colour"
    // below "first" still applies to that page. "@HOLDING" works as "@hold" because case is
    // ignored and only the keyword's own letters are compared. The percent sign has to come
    // through as plain text.
    VX3D_TextSequence* s = Load("first\n@colour (1,0,0)\n@cls\n@hold 5\n@scale (2,3,4)\nsecond\n@cls\n@cls\n"
                                "@HOLDING 7\nthird 100% literal\n");
    ASSERT_EQ(s->GetPageCount(), 4);
    EXPECT_EQ(PageText(s, 0), "first");
    EXPECT_FLOAT_EQ(s->GetPage(0)->m_colour.g, 0.0f);
    EXPECT_FLOAT_EQ(s->GetPage(0)->m_hold_time, 2.0f);
    EXPECT_EQ(PageText(s, 1), "second");
    EXPECT_FLOAT_EQ(s->GetPage(1)->m_hold_time, 5.0f);
    EXPECT_FLOAT_EQ(s->GetPage(1)->m_scale.z, 4.0f);
    // "@cls" right after a page makes an empty one.
    EXPECT_EQ(PageText(s, 2), "");
    // Keywords match over their own length.
    EXPECT_EQ(PageText(s, 3), "third 100% literal");
    EXPECT_FLOAT_EQ(s->GetPage(3)->m_hold_time, 7.0f);
    EXPECT_FLOAT_EQ(s->GetPage(3)->m_colour.r, 1.0f);
}

TEST_F(TextSequenceTest, PagesHoldAtMost1999Characters)
{
    const std::string a(1500, 'a');
    const std::string b(600, 'b');
    // 1500 + 600 exceeds 1999, so the second line moves whole to a new page. The 4500 characters
    // then fill pages of 1999, 1999 and 502, which makes five.
    VX3D_TextSequence* s = Load(a + "\n" + b + "\n" + std::string(4500, 'c') + "\n");
    ASSERT_EQ(s->GetPageCount(), 5);
    EXPECT_EQ(PageText(s, 0), a);
    EXPECT_EQ(PageText(s, 1), b);
    // A line longer than a page is split over pages.
    EXPECT_EQ(PageText(s, 2), std::string(1999, 'c'));
    EXPECT_EQ(PageText(s, 4), std::string(4500 - 2 * 1999, 'c'));
    // Counting from page 1 leaves out the 1500 a's. The sum of 5100 shows that splitting neither
    // drops nor repeats a character.
    size_t total = 0;
    for (int i = 1; i < 5; ++i)
    {
        EXPECT_LE(PageText(s, i).size(), 1999u);
        total += PageText(s, i).size();
    }
    EXPECT_EQ(total, 600u + 4500u);

    // A long line on an empty page (the file's first, or after "@cls") adds no
    // empty page in front of itself.
    struct Case
    {
        std::string file;
        std::vector<std::string> pages;
    };
    // One character over the limit spills onto a second page, and exactly 1999 stays on one.
    const Case cases[] = {
        {std::string(2000, 'd') + "\n", {std::string(1999, 'd'), "d"}},
        {std::string(1999, 'e') + "\n", {std::string(1999, 'e')}},
        {"x\n@cls\n" + std::string(2500, 'f') + "\n", {"x", std::string(1999, 'f'), std::string(501, 'f')}},
    };
    for (const Case& c : cases)
    {
        VX3D_TextSequence* t = Load(c.file);
        ASSERT_EQ(t->GetPageCount(), static_cast<int>(c.pages.size())) << c.file.size();
        for (size_t i = 0; i < c.pages.size(); ++i)
            EXPECT_EQ(PageText(t, static_cast<int>(i)), c.pages[i]) << c.file.size() << " page " << i;
    }
}

TEST_F(TextSequenceTest, AnInvalidHoldIsRefused)
{
    // NaN compares false with everything, so a plain "less than zero" check would let it through.
    // Both refused values leave the hold in force, here the default 2.
    VX3D_TextSequence* s = Load("@hold nan\nx\n@cls\n@hold -1\ny\n");
    ASSERT_EQ(s->GetPageCount(), 2);
    EXPECT_FLOAT_EQ(s->GetPage(0)->m_hold_time, 2.0f);
    EXPECT_FLOAT_EQ(s->GetPage(1)->m_hold_time, 2.0f);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "invalid hold time"), 2);
}

TEST_F(TextSequenceTest, IncludedFilesStartFromTheDefaults)
{
    m_folder.WriteText("inner.txt", "inner\n");
    // The outer colour and hold do not reach the included page, and they are back in force for
    // "last". The included text also closes its own page, since no "@cls" stands before "last".
    VX3D_TextSequence* s = Load("@colour (0,1,0)\n@hold 9\nouter\n@cls\n@include inner.txt\nlast\n");
    ASSERT_EQ(s->GetPageCount(), 3);
    EXPECT_EQ(PageText(s, 1), "inner");
    EXPECT_FLOAT_EQ(s->GetPage(1)->m_hold_time, 2.0f);
    EXPECT_FLOAT_EQ(s->GetPage(1)->m_colour.r, 1.0f);
    EXPECT_EQ(PageText(s, 2), "last");
    EXPECT_FLOAT_EQ(s->GetPage(2)->m_hold_time, 9.0f);
}

TEST_F(TextSequenceTest, PageFadesHoldsAndFliesAway)
{
    VX3D_TextPage page("x", nullptr, COLOUR_WHITE, Vector3(1.0f, 1.0f, 1.0f), 2.0f);
    Matrix34 placement = IDENTITY_MATRIX;
    placement.T = Vector3(1.0f, 2.0f, 3.0f);
    // The start time is 10, not 0, so Update has to work from the time elapsed since then.
    VX3D_TextPageInstance shown(&page, 10.0f, placement);
    struct Step
    {
        float t;
        bool finished;
        float alpha;
        float z;
    };
    // With a hold of 2 the page fades in for 1 second, stands until 3 and flies until 6. It moves
    // 150 units a second along z from 3: at 5.5 that is 2.5 * 150 = 375 further. The alpha values
    // fit a fade-out over the last second. At exactly 6 the page is not finished yet.
    const Step steps[] = {{0.5f, false, 0.5f, 3.0f},          {1.0f, false, 1.0f, 3.0f},
                          {3.0f, false, 1.0f, 3.0f},          {4.0f, false, 1.0f, 153.0f},
                          {5.5f, false, 0.5f, 3.0f + 375.0f}, {6.0f, false, 0.0f, 453.0f},
                          {6.01f, true, 0.0f, 453.0f}};
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(shown.Update(10.0f + s.t), s.finished);
        // Once finished, the page's alpha and matrix are not checked, so those values in the last
        // row are not used.
        if (!s.finished)
        {
            EXPECT_NEAR(shown.m_alpha, s.alpha, 1e-4f);
            EXPECT_NEAR(shown.m_matrix.T.z, s.z, 1e-2f);
            EXPECT_FLOAT_EQ(shown.m_matrix.T.x, 1.0f);
        }
    }
}

TEST_F(TextSequenceTest, PagesCycleWithThreeSecondGaps)
{
    VX3D_TextSequence* s = Load("one\n@cls\ntwo\n");
    ASSERT_EQ(s->GetPageCount(), 2);
    const Matrix34 placement = IDENTITY_MATRIX;
    At(0.0f);
    // The first render only schedules page 1, at 0 + 3, and shows nothing.
    s->Render(placement);
    EXPECT_TRUE(s->GetShownPages().IsEmpty());
    EXPECT_FLOAT_EQ(s->GetStartTime(), 3.0f);
    EXPECT_EQ(m_engine->m_render_mode, 3);

    // Page 1 starts at 3 and is on screen for 6 seconds (hold 2).
    At(3.0f);
    s->Render(placement);
    ASSERT_EQ(s->GetShownPages().GetCount(), 1);
    EXPECT_EQ(s->GetShownPages().GetHead()->m_pPage, s->GetPage(0));
    // The page ends at 3 + 6 = 9, so the renders at 8.9 and 9.1 lie on either side of it.
    At(8.9f);
    s->Render(placement);
    EXPECT_EQ(s->GetShownPages().GetCount(), 1);
    At(9.1f);
    s->Render(placement);
    EXPECT_TRUE(s->GetShownPages().IsEmpty());
    // -1 means that no start is scheduled. The frame that removes a page does not plan the next,
    // so the gap counts from the following frame: 9.2 + 3 = 12.2.
    EXPECT_FLOAT_EQ(s->GetStartTime(), -1.0f);
    // The next frame schedules page 2 three seconds on.
    At(9.2f);
    s->Render(placement);
    EXPECT_NEAR(s->GetStartTime(), 12.2f, 1e-4f);
    At(12.2f);
    s->Render(placement);
    ASSERT_EQ(s->GetShownPages().GetCount(), 1);
    EXPECT_EQ(s->GetShownPages().GetHead()->m_pPage, s->GetPage(1));
    // After the last page comes the first again.
    EXPECT_EQ(s->GetNextPage(), s->GetPage(0));
}

TEST_F(TextSequenceTest, PauseFreezesAndSkipStartsTheNextPageAtOnce)
{
    VX3D_TextSequence* s = Load("one\n@cls\ntwo\n");
    const Matrix34 placement = IDENTITY_MATRIX;
    At(0.0f);
    s->Render(placement);
    s->SetPaused(true);
    At(100.0f);
    s->Render(placement);
    EXPECT_TRUE(s->GetShownPages().IsEmpty());
    // The clock is far past 3, but a paused render neither starts the page nor moves its start.
    EXPECT_FLOAT_EQ(s->GetStartTime(), 3.0f);

    // This skip drops the start that was pending at 3. The second one finds none and sets the
    // current time, 100, so the render in the same frame shows page 1.
    s->SkipToNextPage();
    s->SetPaused(false);
    EXPECT_FLOAT_EQ(s->GetStartTime(), -1.0f);
    s->SkipToNextPage();
    EXPECT_FLOAT_EQ(s->GetStartTime(), 100.0f);
    s->Render(placement);
    ASSERT_EQ(s->GetShownPages().GetCount(), 1);
    EXPECT_EQ(s->GetShownPages().GetHead()->m_pPage, s->GetPage(0));
    // Paused: a shown page stays however much time passes.
    s->SetPaused(true);
    // The page came up at 100 and lives 6 seconds, so without the pause it would be long gone.
    At(500.0f);
    s->Render(placement);
    EXPECT_EQ(s->GetShownPages().GetCount(), 1);
    // Skipping drops it and starts page 2 at the next render.
    s->SetPaused(false);
    s->SkipToNextPage();
    s->Render(placement);
    ASSERT_EQ(s->GetShownPages().GetCount(), 1);
    EXPECT_EQ(s->GetShownPages().GetHead()->m_pPage, s->GetPage(1));
}

TEST_F(TextSequenceTest, AMissingFileGivesNoPagesAndNeverStartsOne)
{
    VX3D_TextSequence* s = new VX3D_TextSequence(Global(), nullptr, "nowhere.txt");
    EXPECT_EQ(s->GetPageCount(), 0);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "File not found"), 1);
    // Times beyond the three-second gap, when a start would be due if there were a page to show.
    for (float t : {0.0f, 5.0f, 50.0f})
    {
        At(t);
        s->Render(IDENTITY_MATRIX);
        EXPECT_TRUE(s->GetShownPages().IsEmpty());
    }
    // A skip asks for a start at once, and with an empty page list the next render must cope with
    // that too.
    s->SkipToNextPage();
    s->Render(IDENTITY_MATRIX);
    EXPECT_TRUE(s->GetShownPages().IsEmpty());
}
