// CFileFind: the search protocol the launcher's map list relies on.
#include "Platform/MFC/CFileFind.h"
#include "support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Drives CFileFind against real files and checks the names it yields. FindAll runs a whole search:
// FindFile starts it, and each FindNextFile loads one match and tells whether more follow, so the
// entry is read even after a call that returned false. The tests create their ScratchFolder first,
// because the patterns and file names are relative to the working folder.
std::vector<std::string> FindAll(const char* pattern, bool skipFolders = true)
{
    std::vector<std::string> names;
    CFileFind finder;
    BOOL working = finder.FindFile(pattern);
    while (working)
    {
        working = finder.FindNextFile();
        if (skipFolders && finder.IsDirectory())
            continue;
        names.push_back(finder.GetFileName().Str());
    }
    // Sorting makes the result independent of the order in which the search delivers its matches.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileFindTest, FindsEveryMatchIncludingTheLast)
{
    afxtest::ScratchFolder folder;
    for (const char* name : {"zmx/one.zmx", "zmx/two.zmx", "zmx/three.zmx", "zmx/notes.txt"})
        afxtest::WriteFile(name, "x");
    EXPECT_EQ(FindAll("zmx\\*.zmx"), (std::vector<std::string>{"one.zmx", "three.zmx", "two.zmx"}));
}

TEST(FileFindTest, TheLastMatchIsValidAfterFindNextFileSaysNoMore)
{
    afxtest::ScratchFolder folder;
    afxtest::WriteFile("zmx/only.zmx", "x");
    CFileFind finder;
    ASSERT_TRUE(finder.FindFile("zmx\\*.zmx"));
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_STREQ(finder.GetFileName(), "only.zmx");
    EXPECT_STREQ(finder.GetFilePath(), "zmx\\only.zmx");
    EXPECT_FALSE(finder.IsDirectory());
    // This call steps past the only match, so the name read next is empty.
    EXPECT_FALSE(finder.FindNextFile());
    EXPECT_STREQ(finder.GetFileName(), "");
}

TEST(FileFindTest, MissingAndEmptyFoldersFindNothing)
{
    afxtest::ScratchFolder folder;
    EXPECT_TRUE(FindAll("zmx\\*.zmx").empty());
    std::filesystem::create_directory("zmx");
    EXPECT_TRUE(FindAll("zmx\\*.zmx").empty());
    CFileFind finder;
    EXPECT_FALSE(finder.FindFile("zmx\\*.zmx"));
    EXPECT_FALSE(finder.FindNextFile());
}

TEST(FileFindTest, FoldersAreReportedAsFolders)
{
    afxtest::ScratchFolder folder;
    // The folder's name fits the pattern too, so only the IsDirectory test in FindAll can leave it
    // out.
    std::filesystem::create_directories("zmx/folder.zmx");
    afxtest::WriteFile("zmx/map.zmx", "x");
    EXPECT_EQ(FindAll("zmx\\*.zmx"), (std::vector<std::string>{"map.zmx"}));
    EXPECT_EQ(FindAll("zmx\\*.zmx", false), (std::vector<std::string>{"folder.zmx", "map.zmx"}));
}
} // namespace
