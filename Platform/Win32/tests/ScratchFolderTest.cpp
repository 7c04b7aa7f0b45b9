// The tests' scratch folder: made, entered and removed; and when none can be
// made, a failed test with nothing entered and nothing removed.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "Platform/Win32/tests/support/ScratchFolder.h"

namespace
{
namespace fs = std::filesystem;
using testsupport::ScratchFolder;

// Sets TMPDIR for the object's lifetime.
class TemporaryFolderSetting
{
public:
    explicit TemporaryFolderSetting(const std::string& value)
    {
        if (const char* old = getenv("TMPDIR"))
            m_old = old;
        setenv("TMPDIR", value.c_str(), 1);
    }
    ~TemporaryFolderSetting()
    {
        if (m_old)
            setenv("TMPDIR", m_old->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    std::optional<std::string> m_old;
};

TEST(ScratchFolder, IsMadeEnteredAndRemovedWithWhatItHolds)
{
    const fs::path before = fs::current_path();
    std::string path;
    {
        ScratchFolder folder("vx3d_scratch");
        ASSERT_TRUE(folder.Made());
        path = folder.Path();
        EXPECT_EQ(fs::path(path).parent_path(), fs::temp_directory_path());
        EXPECT_EQ(fs::path(path).filename().string().rfind("vx3d_scratch_", 0), 0u) << path;
        EXPECT_EQ(fs::current_path(), fs::path(path));
        fs::create_directories("a/b");
        std::ofstream("a/b/c.txt") << "c";
    }
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_FALSE(fs::exists(path));
}

TEST(ScratchFolder, CanStayOutside)
{
    const fs::path before = fs::current_path();
    std::string path;
    {
        ScratchFolder folder("vx3d_scratch", ScratchFolder::Enter::No);
        ASSERT_TRUE(folder.Made());
        path = folder.Path();
        EXPECT_TRUE(fs::is_directory(path));
        EXPECT_EQ(fs::current_path(), before);
    }
    EXPECT_FALSE(fs::exists(path));
}

// A temporary folder where nothing can be made (a full disk, a missing or
// unwritable folder): the test fails, and the folders it would otherwise have
// fallen back on, the working folder and the temporary folder, stay whole.
TEST(ScratchFolder, NoFolderFailsTheTestAndRemovesNothing)
{
    ScratchFolder outer("vx3d_scratch_outer");
    ASSERT_TRUE(outer.Made());
    std::ofstream("keep.txt") << "keep";
    std::ofstream("not-a-folder") << "file";
    const fs::path here = fs::current_path();
    for (const std::string& tmp : {here.string() + "/not-a-folder", here.string() + "/missing"})
    {
        SCOPED_TRACE(tmp);
        for (ScratchFolder::Enter enter : {ScratchFolder::Enter::Yes, ScratchFolder::Enter::No})
        {
            TemporaryFolderSetting setting(tmp);
            ::testing::TestPartResultArray failures;
            {
                ::testing::ScopedFakeTestPartResultReporter reporter(
                    ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
                ScratchFolder folder("vx3d_scratch", enter);
                EXPECT_FALSE(folder.Made());
                EXPECT_TRUE(folder.Path().empty());
                EXPECT_EQ(fs::current_path(), here);
            }
            ASSERT_EQ(failures.size(), 1);
            EXPECT_TRUE(failures.GetTestPartResult(0).nonfatally_failed());
            EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("no scratch folder"),
                      std::string::npos);
            EXPECT_EQ(fs::current_path(), here);
            EXPECT_TRUE(fs::exists("keep.txt"));
            EXPECT_TRUE(fs::exists("not-a-folder"));
        }
    }
}

} // namespace
