// The list box control: sorted insertion, selection and text retrieval,
// through CListBox on a dialog's control.
#include "Platform/MFC/CListBox.h"
#include "Platform/MFC/WindowManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Exercises CListBox through two list controls on one dialog: 10 has LBS_SORT and 11 does not.
// SetUp creates the window and attaches a CListBox to each control's handle, the tests add,
// select, delete and read entries, and TearDown destroys the window. An index is only a position
// at the time of the call, so adding or deleting in front of the selected entry changes the index
// that GetCurSel reports.
const AfxDialogItemTemplate kItems[] = {
    {10, AfxControlClass::ListBox, "", 0, 0, 100, 100, LBS_SORT | LBS_NOTIFY | WS_TABSTOP | WS_VISIBLE, 0},
    {11, AfxControlClass::ListBox, "", 0, 0, 100, 100, WS_TABSTOP | WS_VISIBLE, 0},
};
// The closing 2 matches the number of entries in kItems and has to change with it.
const AfxDialogTemplate kDialog = {900, false,   WS_POPUP,        0, 0,      0, 200,
                                   200, "Lists", "MS Sans Serif", 8, kItems, 2};

class ListBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = afx::WindowManager::Get().CreateDialogWindow(kDialog, nullptr, nullptr);
        ASSERT_TRUE(m_sorted.Attach(m_window->FindChild(10)->handle));
        ASSERT_TRUE(m_plain.Attach(m_window->FindChild(11)->handle));
    }
    void TearDown() override { afx::WindowManager::Get().Destroy(m_window); }

    // Reads the entries back by index, so the result shows the order the control holds them in.
    std::vector<std::string> Entries(CListBox& list)
    {
        std::vector<std::string> entries;
        for (int i = 0; i < list.GetCount(); ++i)
        {
            CString text;
            list.GetText(i, text);
            entries.push_back(text.Str());
        }
        return entries;
    }

    afx::Window* m_window = nullptr;
    CListBox m_sorted;
    CListBox m_plain;
};

TEST_F(ListBoxTest, SortedListOrdersEntriesIgnoringCase)
{
    // "Beach.zmx" and "beach.zmx" are equal when case is ignored; the one added first is expected
    // to stay in front.
    for (const char* name : {"mountain.zmx", "Beach.zmx", "cave.zmx", "Abyss.zmx", "beach.zmx"})
        m_sorted.AddString(name);
    EXPECT_EQ(Entries(m_sorted),
              (std::vector<std::string>{"Abyss.zmx", "Beach.zmx", "beach.zmx", "cave.zmx", "mountain.zmx"}));
}

TEST_F(ListBoxTest, UnsortedListKeepsTheOrderEntriesCameIn)
{
    for (const char* name : {"b", "a", "c"})
        m_plain.AddString(name);
    EXPECT_EQ(Entries(m_plain), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(ListBoxTest, AddStringReturnsWhereTheEntryWentAndKeepsTheSelectionOnItsEntry)
{
    EXPECT_EQ(m_sorted.AddString("m"), 0);
    EXPECT_EQ(m_sorted.AddString("z"), 1);
    EXPECT_EQ(m_sorted.SetCurSel(1), 1);
    // "a" goes in front of "m" and "z", so the selected "z" moves from index 1 to 2.
    EXPECT_EQ(m_sorted.AddString("a"), 0);
    EXPECT_EQ(m_sorted.GetCurSel(), 2);
    CString text;
    m_sorted.GetText(m_sorted.GetCurSel(), text);
    EXPECT_STREQ(text, "z");
}

TEST_F(ListBoxTest, SelectionOutsideTheListIsAnErrorAndClearsIt)
{
    m_sorted.AddString("one");
    EXPECT_EQ(m_sorted.GetCurSel(), LB_ERR);
    EXPECT_EQ(m_sorted.SetCurSel(0), 0);
    EXPECT_EQ(m_sorted.SetCurSel(5), LB_ERR);
    EXPECT_EQ(m_sorted.GetCurSel(), LB_ERR);
    m_sorted.SetCurSel(0);
    // Index -1 asks for no selection and returns 0, while the out-of-range 5 above returns LB_ERR;
    // both leave nothing selected.
    EXPECT_EQ(m_sorted.SetCurSel(-1), 0);
    EXPECT_EQ(m_sorted.GetCurSel(), LB_ERR);
}

TEST_F(ListBoxTest, GetTextOfAMissingEntryFailsWithAnEmptyString)
{
    m_sorted.AddString("only");
    // The old content shows that a failing GetText empties the string rather than leaving it
    // alone.
    CString text("stale");
    EXPECT_EQ(m_sorted.GetText(3, text), LB_ERR);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(m_sorted.GetText(-1, text), LB_ERR);
    // Success returns the length of the text, 4 for "only".
    EXPECT_EQ(m_sorted.GetText(0, text), 4);
    EXPECT_STREQ(text, "only");
}

TEST_F(ListBoxTest, ResetContentEmptiesTheListAndItsSelection)
{
    m_sorted.AddString("a");
    m_sorted.AddString("b");
    m_sorted.SetCurSel(1);
    m_sorted.ResetContent();
    EXPECT_EQ(m_sorted.GetCount(), 0);
    EXPECT_EQ(m_sorted.GetCurSel(), LB_ERR);
}

TEST_F(ListBoxTest, DeleteAndFindEntries)
{
    for (const char* name : {"alpha", "beta", "gamma"})
        m_sorted.AddString(name);
    EXPECT_EQ(m_sorted.FindStringExact(-1, "BETA"), 1);
    EXPECT_EQ(m_sorted.FindStringExact(-1, "delta"), LB_ERR);
    m_sorted.SetCurSel(2);
    // The result is the number of entries left, 3 - 1 = 2, and the selected "gamma" slides from
    // index 2 to 1.
    EXPECT_EQ(m_sorted.DeleteString(0), 2);
    EXPECT_EQ(m_sorted.GetCurSel(), 1);
    EXPECT_EQ(m_sorted.DeleteString(7), LB_ERR);
}

TEST_F(ListBoxTest, ObjectsLoseTheirHandleWhenTheDialogGoes)
{
    afx::WindowManager::Get().Destroy(m_window);
    // Cleared so that TearDown does not hand the destroyed window to Destroy again.
    m_window = nullptr;
    EXPECT_EQ(m_sorted.m_hWnd, nullptr);
    // Without a handle these calls are expected to give 0, not LB_ERR.
    EXPECT_EQ(m_sorted.GetCount(), 0);
    EXPECT_EQ(m_sorted.AddString("late"), 0);
}
} // namespace
