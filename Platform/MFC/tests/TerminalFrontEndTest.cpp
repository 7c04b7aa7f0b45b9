// The terminal front end's drawing and the dialog keyboard interface it
// shares with scripts: what a terminal user sees and which letters press what.
#include "Platform/MFC/DialogInput.h"
#include "Platform/MFC/TerminalFrontEnd.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Creates a dialog and checks the text rows drawn for it and its answers to keys. The tests set
// items, selection, focus and style straight on the afx::Window objects, then call
// RenderDialogText, AcceleratorOf, TypeCharacter or PressKey. The two key functions return whether
// the key had an effect, which then shows in the list's selection or in the window's focus.
const AfxDialogItemTemplate kItems[] = {
    {1000, AfxControlClass::ListBox, "", 7, 7, 161, 164, LBS_SORT | LBS_NOTIFY | WS_TABSTOP | WS_VISIBLE, 0},
    {1001, AfxControlClass::Button, "Edit Map", 7, 178, 50, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {1002, AfxControlClass::Button, "New Map", 63, 178, 50, 14, WS_TABSTOP | WS_VISIBLE, 0},
    {IDOK, AfxControlClass::Button, "Exit", 118, 178, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE, 0},
    {IDCANCEL, AfxControlClass::Button, "Cancel", 161, 185, 7, 7, WS_DISABLED, 0},
};
// The closing 5 matches the number of entries in kItems.
const AfxDialogTemplate kDialog = {
    920, true, WS_POPUP | WS_CAPTION, 0, 0, 0, 175, 206, "Veldrin Map Editor", "MS Sans Serif", 8, kItems, 5};

class TerminalFrontEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_window = afx::WindowManager::Get().CreateDialogWindow(kDialog, nullptr, nullptr);
    }
    void TearDown() override { afx::WindowManager::Get().Destroy(m_window); }

    // Joins the rows with line ends, so a search can look through the whole screen but does not
    // match text split over two rows.
    std::string Screen(int rows)
    {
        std::string all;
        for (const std::string& row : afx::RenderDialogText(m_window, rows))
            all += row + "\n";
        return all;
    }
    afx::Window* m_window = nullptr;
};

TEST_F(TerminalFrontEndTest, AcceleratorsAreFirstFreeLetters)
{
    EXPECT_EQ(afx::AcceleratorOf(m_window, m_window->FindChild(1001)), 'E');
    EXPECT_EQ(afx::AcceleratorOf(m_window, m_window->FindChild(1002)), 'N');
    // "Edit Map" has already taken E, so "Exit" moves on to its second letter. The list box below
    // has no caption and gets 0.
    EXPECT_EQ(afx::AcceleratorOf(m_window, m_window->FindChild(IDOK)), 'X');
    EXPECT_EQ(afx::AcceleratorOf(m_window, m_window->FindChild(1000)), 0);
}

TEST_F(TerminalFrontEndTest, DrawsTitleEntriesAndVisibleButtonsOnly)
{
    afx::Window* list = m_window->FindChild(1000);
    list->items = {"castle.zmx", "forest.zmx"};
    std::string screen = Screen(40);
    EXPECT_NE(screen.find("Veldrin Map Editor"), std::string::npos);
    EXPECT_NE(screen.find("castle.zmx"), std::string::npos);
    EXPECT_NE(screen.find("forest.zmx"), std::string::npos);
    EXPECT_NE(screen.find("[Edit Map]"), std::string::npos);
    EXPECT_NE(screen.find("[New Map]"), std::string::npos);
    // The default button is drawn in angle brackets and the others in square ones.
    EXPECT_NE(screen.find("<Exit>"), std::string::npos);
    // Cancel lacks WS_VISIBLE, so its caption must not appear.
    EXPECT_EQ(screen.find("Cancel"), std::string::npos);
}

TEST_F(TerminalFrontEndTest, FitsASmallTerminalAndKeepsTheSelectionInView)
{
    afx::Window* list = m_window->FindChild(1000);
    // The entries run from map100.zmx to map139.zmx, so selection 39 is the last one.
    for (int i = 0; i < 40; ++i)
        list->items.push_back("map" + std::to_string(100 + i) + ".zmx");
    list->selection = 39;
    std::vector<std::string> rows = afx::RenderDialogText(m_window, 24);
    // At most 23 of the 24 terminal rows may be used.
    EXPECT_LE(rows.size(), 23u);
    std::string screen = Screen(24);
    EXPECT_NE(screen.find("map139.zmx"), std::string::npos);
    // The first entry must have scrolled away to make room for the selected one.
    EXPECT_EQ(screen.find("map100.zmx"), std::string::npos);
    EXPECT_NE(screen.find("[Edit Map]"), std::string::npos);
}

TEST_F(TerminalFrontEndTest, LettersOnAListJumpToEntries)
{
    afx::Window* list = m_window->FindChild(1000);
    list->items = {"alpha.zmx", "bravo.zmx", "beta.zmx"};
    m_window->focus = list;
    EXPECT_TRUE(afx::TypeCharacter(m_window, 'b'));
    EXPECT_EQ(list->selection, 1);
    // Case is ignored and the search goes on after the current selection, so a second B moves from
    // "bravo.zmx" at 1 to "beta.zmx" at 2.
    EXPECT_TRUE(afx::TypeCharacter(m_window, 'B'));
    EXPECT_EQ(list->selection, 2);
    EXPECT_FALSE(afx::TypeCharacter(m_window, 'z'));
}

TEST_F(TerminalFrontEndTest, ArrowsMoveAmongNeighbouringButtonsSkippingDisabledOnes)
{
    m_window->focus = m_window->FindChild(1001);
    EXPECT_TRUE(afx::PressKey(m_window, VK_RIGHT));
    EXPECT_EQ(m_window->focus->id, 1002);
    // The buttons after New Map are now both disabled, so Right finds no target, returns false and
    // leaves the focus where it is.
    m_window->FindChild(IDOK)->style |= WS_DISABLED;
    EXPECT_FALSE(afx::PressKey(m_window, VK_RIGHT));
    EXPECT_EQ(m_window->focus->id, 1002);
    EXPECT_TRUE(afx::PressKey(m_window, VK_LEFT));
    EXPECT_EQ(m_window->focus->id, 1001);
    // Edit Map is the first button; Left does not move on to the list box in front of it.
    EXPECT_FALSE(afx::PressKey(m_window, VK_LEFT));
}
} // namespace
