// VX3D_FileWriter: a whole file replaces its target only after a complete
// write; failures (full disk, size limit, unwritable folder, a folder of that
// name) leave the earlier file byte for byte and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/Win32/tests/support/Win32TestSupport.h"
#include "VX3D_FileWriter.h"
#include "VX3D_TextFileStream.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// Saves files through VX3D_FileWriter, directly and by way of a text stream, and checks what is on
// disk before and after the save completes. Most tests put these bytes under the target name
// first, so that an untouched file can be told from a replaced, cut short or emptied one. The
// writer opens bare names that the test reads back through its ScratchFolder, so the folder is
// made before the writer. The order under test is Open, Write, Commit; the directory listing then
// shows whether a temporary file was left.
const std::vector<unsigned char> kEarlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};

// Names in the folder, sorted.
std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, so sorting is what lets callers compare the result
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<unsigned char> Pattern(size_t size)
{
    std::vector<unsigned char> bytes(size);
    // i * 7 alone repeats every 256 bytes; the i / 251 term breaks that period. Byte 0 is 0, while
    // byte 256 is 1792 + 1 = 1793, which is 1 after the cast. A block written twice or at the
    // wrong offset therefore shows up in the comparison.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7 + i / 251);
    return bytes;
}

class FileWriterTest : public EngineFixture
{
};
} // namespace

TEST_F(FileWriterTest, ACommittedFileReplacesTheEarlierOneWholeAndLeavesNothingElse)
{
    ScratchFolder folder;
    folder.Write("model.vxm", kEarlier);
    // Larger than one buffer, so it is written in several parts.
    const std::vector<unsigned char> bytes = Pattern(200000);
    VX3D_FileWriter writer;
    // The name is given in capitals although the file on disk is in small letters. The listing
    // below must still show only model.vxm, so the writer has to replace that file and not create
    // a second one beside it.
    ASSERT_TRUE(writer.Open("MODEL.VXM"));
    // Until the commit the earlier file is all there is under that name.
    ASSERT_TRUE(writer.Write(bytes.data(), 100000));
    EXPECT_EQ(folder.Read("model.vxm"), kEarlier);
    ASSERT_TRUE(writer.Write(bytes.data() + 100000, bytes.size() - 100000));
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(folder.Read("model.vxm"), bytes);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"model.vxm"});
    EXPECT_EQ(Reports::Errors().size(), 0u) << Reports::All();

    // A new name is created; an abandoned file replaces nothing.
    VX3D_FileWriter fresh;
    ASSERT_TRUE(fresh.Open("fresh.vxm"));
    fresh.Write("x", 1);
    EXPECT_TRUE(fresh.Commit());
    EXPECT_EQ(folder.Read("fresh.vxm"), (std::vector<unsigned char>{'x'}));
    {
        // The inner scope destroys the writer without a Commit. Its destructor has to discard the
        // two bytes and remove the temporary file, which the following read and listing check.
        VX3D_FileWriter dropped;
        ASSERT_TRUE(dropped.Open("fresh.vxm"));
        dropped.Write("yy", 2);
    }
    EXPECT_EQ(folder.Read("fresh.vxm"), (std::vector<unsigned char>{'x'}));
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"fresh.vxm", "model.vxm"}));
}

TEST_F(FileWriterTest, ATemporaryFileLeftByAnEarlierSaveIsPassedOver)
{
    ScratchFolder folder;
    folder.Write("model.vxm", kEarlier);
    // A save cut off before its rename leaves its temporary file behind.
    folder.Write("model.vxm~0.tmp", std::vector<unsigned char>{'o', 'l', 'd'});
    VX3D_FileWriter writer;
    ASSERT_TRUE(writer.Open("model.vxm"));
    // Finding a temporary name already taken must not count as a failure, or the later writes and
    // the commit would be refused.
    EXPECT_FALSE(writer.HasFailed());
    EXPECT_TRUE(writer.Write("new", 3));
    EXPECT_TRUE(writer.Commit());
    EXPECT_EQ(folder.Read("model.vxm"), (std::vector<unsigned char>{'n', 'e', 'w'}));
    // The leftover is not this save's to remove.
    EXPECT_EQ(folder.Read("model.vxm~0.tmp"), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_EQ(Names(folder.Path()), (std::vector<std::string>{"model.vxm", "model.vxm~0.tmp"}));
    EXPECT_EQ(Reports::Errors().size(), 0u) << Reports::All();
}

TEST_F(FileWriterTest, AFullDeviceFailsTheWriteAndIsReported)
{
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full here";
    VX3D_FileWriter writer;
    ASSERT_TRUE(writer.Open("/dev/full"));
    // The result is not checked, since three bytes may only reach a buffer here. The error has to
    // surface by the time of Commit, and be reported exactly once.
    writer.Write("abc", 3);
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(writer.GetError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(Reports::Count(Reports::Errors(), "Cannot write '/dev/full' (the disk is full)"), 1)
        << Reports::All();
    // Written in place: the device is still there.
    struct stat st;
    // Had the writer renamed a temporary file over the target, a regular file would now stand
    // where the character device was.
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST_F(FileWriterTest, ASizeLimitFailsTheWriteAndKeepsTheEarlierFile)
{
    ScratchFolder folder;
    folder.Write("model.vxm", kEarlier);
    // In a child, where the limit stays. 128 + 25: SIGXFSZ ended it.
    const int status =
        win32test::UnderFileSizeLimit(8192,
                                      []
                                      {
                                          // 100000 bytes are far beyond the limit of 8192. The
                                          // child reports through its exit code, as failed checks
                                          // there would not reach the parent's test results: 11
                                          // means Open failed, 12 that Commit wrongly succeeded,
                                          // 13 that the error was a different one, and 0 that all
                                          // went as expected.
                                          const std::vector<unsigned char> bytes = Pattern(100000);
                                          VX3D_FileWriter writer;
                                          if (!writer.Open("model.vxm"))
                                              return 11;
                                          writer.Write(bytes.data(), bytes.size());
                                          if (writer.Commit())
                                              return 12;
                                          return writer.GetError() == ERROR_FILE_TOO_LARGE ? 0 : 13;
                                      });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(folder.Read("model.vxm"), kEarlier);
    EXPECT_EQ(Names(folder.Path()), std::vector<std::string>{"model.vxm"});
}

TEST_F(FileWriterTest, NothingIsCreatedInAnUnwritableFolderOrOverAFolder)
{
    ScratchFolder folder;
    std::filesystem::create_directory(std::filesystem::path(folder.Path()) / "locked");
    folder.Write("locked/model.vxm", kEarlier);
    std::filesystem::create_directory(std::filesystem::path(folder.Path()) / "model.vxm.d");
    VX3D_FileWriter overFolder;
    EXPECT_FALSE(overFolder.Open("model.vxm.d"));
    EXPECT_EQ(overFolder.GetError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder.Path()) / "model.vxm.d"));

    VX3D_FileWriter missing;
    // The parent folder does not exist, and Open must fail rather than create it.
    EXPECT_FALSE(missing.Open("nowhere\\model.vxm"));

    std::filesystem::permissions(std::filesystem::path(folder.Path()) / "locked", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    // Some users, root for one, may write despite the permission bits, and then the refusal cannot
    // be provoked. The permission is given back first because GTEST_SKIP returns from the test.
    if (access((std::filesystem::path(folder.Path()) / "locked").c_str(), W_OK) == 0)
    {
        std::filesystem::permissions(std::filesystem::path(folder.Path()) / "locked", std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        GTEST_SKIP() << "running with rights that ignore an unwritable folder";
    }
    VX3D_FileWriter writer;
    // The result is kept and checked only after the permission is restored, so the folder is
    // writable again however the checks turn out.
    const bool opened = writer.Open("locked\\model.vxm");
    std::filesystem::permissions(std::filesystem::path(folder.Path()) / "locked", std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_FALSE(opened);
    EXPECT_EQ(writer.GetError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(folder.Read("locked/model.vxm"), kEarlier);
}

TEST_F(FileWriterTest, TextStreamsWriteThroughTheWriterToo)
{
    ScratchFolder folder;
    folder.Write("notes.txt", kEarlier);
    VX3D_TextFileStream stream;
    ASSERT_EQ(stream.OpenWrite("notes.txt"), 0);
    stream.WriteBlock("new text", 8);
    // Still the earlier file until the stream is closed.
    EXPECT_EQ(folder.Read("notes.txt"), kEarlier);
    stream.Close();
    // The state is read after Close because that is when the new text replaces the earlier file,
    // so a failure of that last step would be seen too.
    EXPECT_FALSE(stream.HasFailed());
    const std::string text = "new text";
    EXPECT_EQ(folder.Read("notes.txt"), std::vector<unsigned char>(text.begin(), text.end()));
}
