// CString: the operations the launcher's name handling relies on.
#include "Platform/MFC/CString.h"

#include <gtest/gtest.h>

// Checks CString's slicing, trimming, searching, joining and formatting against literal results,
// with most attention to edge input: counts past the end, negative positions, empty text and null
// pointers. Each test builds its own strings, so order does not matter, and the table-driven ones
// print the input so that a failing row can be told apart.
TEST(CStringTest, RightTakesTheLastCharactersAndCopesWithShortStrings)
{
    struct Case
    {
        const char* text;
        int count;
        const char* expected;
    };
    const Case cases[] = {
        {"castle.zmx", 4, ".zmx"}, {"zmx", 4, "zmx"}, {"", 4, ""}, {"abc", 0, ""},
        {"abc", -2, ""},           {"abc", 3, "abc"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CString(c.text).Right(c.count), c.expected) << c.text << " " << c.count;
}

TEST(CStringTest, LeftAndMidStayInsideTheString)
{
    CString text("abcdef");
    EXPECT_STREQ(text.Left(2), "ab");
    EXPECT_STREQ(text.Left(10), "abcdef");
    EXPECT_STREQ(text.Mid(4), "ef");
    EXPECT_STREQ(text.Mid(2, 2), "cd");
    EXPECT_STREQ(text.Mid(10), "");
    // A negative start is taken as 0 while the count stays 2.
    EXPECT_STREQ(text.Mid(-3, 2), "ab");
    // Positions just past the end and before the start both read as 0.
    EXPECT_EQ(text.GetAt(6), 0);
    EXPECT_EQ(text.GetAt(-1), 0);
}

TEST(CStringTest, RemoveTrimAndLowerCaseCleanAName)
{
    struct Case
    {
        const char* text;
        const char* expected; // spaces removed, trailing blanks trimmed, lower case
        int removed;
    };
    // Remove takes out spaces alone, inner ones included, so "  Tower  " loses 4, while the tabs
    // after "Name" count as 0 and are left for TrimRight.
    const Case cases[] = {
        {"Big Map", "bigmap", 1}, {"  Tower  ", "tower", 4}, {"Name\t\t", "name", 0},
        {"   ", "", 3},           {"A.ZMX", "a.zmx", 0},
    };
    for (const Case& c : cases)
    {
        CString name(c.text);
        EXPECT_EQ(name.Remove(' '), c.removed) << c.text;
        name.TrimRight();
        name.MakeLower();
        EXPECT_STREQ(name, c.expected) << c.text;
    }
}

TEST(CStringTest, TrimLeftKeepsTheRest)
{
    CString text(" \t a b ");
    text.TrimLeft();
    EXPECT_STREQ(text, "a b ");
    text.Trim();
    EXPECT_STREQ(text, "a b");
}

TEST(CStringTest, FindComparesAndConcatenates)
{
    CString name("level..1");
    // The match position is zero-based: "level" fills 0 to 4.
    EXPECT_EQ(name.Find(".."), 5);
    EXPECT_EQ(name.Find('x'), -1);
    EXPECT_EQ(name.Find(static_cast<LPCTSTR>(nullptr)), -1);
    EXPECT_EQ(CString("ABC").CompareNoCase("abc"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    CString joined = CString("map") + ".zmx";
    joined += '!';
    EXPECT_TRUE(joined == "map.zmx!");
    EXPECT_TRUE(joined != CString("map"));
}

TEST(CStringTest, NullTextIsEmpty)
{
    // The cast picks the string overload, since a bare nullptr names no particular one.
    CString text(static_cast<LPCTSTR>(nullptr));
    EXPECT_TRUE(text.IsEmpty());
    text = static_cast<LPCTSTR>(nullptr);
    EXPECT_EQ(text.GetLength(), 0);
    text += static_cast<LPCTSTR>(nullptr);
    EXPECT_STREQ(text, "");
}

TEST(CStringTest, FormatHandlesLongOutput)
{
    CString text;
    std::string longWord(1000, 'x');
    text.Format("%s-%d", longWord.c_str(), 42);
    // 1000 letters, the dash and two digits make 1003, so nothing was cut off.
    EXPECT_EQ(text.GetLength(), 1003);
    EXPECT_STREQ(text.Right(3), "-42");
}
