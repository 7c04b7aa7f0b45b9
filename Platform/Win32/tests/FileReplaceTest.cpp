// Replacing files and failing writes: MoveFileExA with MOVEFILE_REPLACE_EXISTING,
// devices among the attributes, full disks and file-size limits as write errors.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

using win32test::ScratchFolder;

namespace
{
// Checks moves onto an existing target and writes that the host cannot complete, together with the
// Win32 error each one leaves. The failures come from real host objects: a folder, a named pipe,
// /dev/full, and a file-size limit set in a child process. Contents reads a file by its exact host
// name, past the mapping, so a test can tell whose bytes ended up where; a file that cannot be
// opened reads as empty text.
std::string Contents(const char* path)
{
    std::string text;
    if (FILE* f = std::fopen(path, "rb"))
    {
        // An int, because fgetc returns EOF outside the range of a byte; in a char, a 0xFF byte
        // could pass for the end.
        int c;
        while ((c = std::fgetc(f)) != EOF)
            text += static_cast<char>(c);
        std::fclose(f);
    }
    return text;
}

class FileReplace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.Made());
        // With C: unset, the relative names below stay in the scratch folder.
        unsetenv("VEXOR_DRIVE_C");
    }
    ScratchFolder m_scratch;
};
} // namespace

TEST_F(FileReplace, ReplacingMovesOverAFileAndNeverOverAFolderOrDevice)
{
    ScratchFolder::WriteFile("new.vxm", "NEW");
    ScratchFolder::WriteFile("old.vxm", "OLD");
    // Without the flag an existing target stays.
    EXPECT_FALSE(MoveFileExA("new.vxm", "old.vxm", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The target is spelled in another case, so the move must land on the existing old.vxm and not
    // beside it.
    EXPECT_TRUE(MoveFileExA("new.vxm", "OLD.VXM", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    EXPECT_EQ(Contents("old.vxm"), "NEW");
    EXPECT_EQ(GetFileAttributesA("new.vxm"), INVALID_FILE_ATTRIBUTES);
    // A new name is simply taken.
    EXPECT_TRUE(MoveFileExA("old.vxm", "moved.vxm", MOVEFILE_REPLACE_EXISTING));
    EXPECT_EQ(Contents("moved.vxm"), "NEW");

    ScratchFolder::MakeFolder("folder");
    // The host's rename would put a file in place of a pipe without complaint, so this refusal has
    // to be made before it is called.
    ASSERT_EQ(mkfifo("pipe", 0600), 0);
    for (const char* target : {"folder", "pipe"})
    {
        SCOPED_TRACE(target);
        EXPECT_FALSE(MoveFileExA("moved.vxm", target, MOVEFILE_REPLACE_EXISTING));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        // A refused move leaves the source where it was, with its bytes.
        EXPECT_EQ(Contents("moved.vxm"), "NEW");
    }
    struct stat st;
    ASSERT_EQ(stat("pipe", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_TRUE(GetFileAttributesA("pipe") & FILE_ATTRIBUTE_DEVICE);
    EXPECT_FALSE(GetFileAttributesA("moved.vxm") & FILE_ATTRIBUTE_DEVICE);
    EXPECT_TRUE(GetFileAttributesA("folder") & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileReplace, AFullDiskIsAWriteErrorOfItsOwn)
{
    HANDLE file = CreateFileA("/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no /dev/full here";
    EXPECT_TRUE(GetFileAttributesA("/dev/full") & FILE_ATTRIBUTE_DEVICE);
    // Starts at 1, so the zero expected below must have been stored by the failing call.
    DWORD written = 1;
    EXPECT_FALSE(WriteFile(file, "abc", 3, &written, nullptr));
    // /dev/full opens normally and fails each write for lack of space, which makes this error
    // repeatable without filling a disk.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(CloseHandle(file));
}

TEST_F(FileReplace, AFileSizeLimitFailsTheWriteAndDoesNotEndTheProcess)
{
    // In a child: the limit and the ignored signal stay there. 128 + 25: SIGXFSZ ended it.
    const int status = win32test::UnderFileSizeLimit(
        4096,
        []
        {
            HANDLE file = CreateFileA("big.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE)
                return 11;
            // Static storage is zeroed and keeps the 10000 bytes off the stack.
            static char block[10000];
            DWORD written = 0;
            const BOOL ok = WriteFile(file, block, sizeof(block), &written, nullptr);
            // Taken before CloseHandle, which may set the last error itself.
            const DWORD error = GetLastError();
            CloseHandle(file);
            // The bytes up to the limit are written, then the call fails.
            if (ok || error != ERROR_FILE_TOO_LARGE)
                return 12;
            // Of the 10000 bytes asked for, 4096 fit under the limit and 5904 do not; the count
            // must report the part that was stored.
            if (written != 4096)
                return 13;
            // The same through the C runtime.
            FILE* f = VexorFOpen("big2.bin", "wb");
            if (!f)
                return 14;
            // The C runtime buffers, so the failure may not show until fclose flushes. Both
            // results are kept, and just a claim that both succeeded counts as wrong.
            const bool all = std::fwrite(block, 1, sizeof(block), f) == sizeof(block);
            const bool closed = std::fclose(f) == 0;
            return all && closed ? 15 : 0;
        });
    // The numbers 11 to 15 returned above tell which step in the child went wrong.
    EXPECT_EQ(status, 0);
}
