// The Windows-to-host file-name mapping and the file calls built on it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

using win32test::ScratchFolder;

namespace
{

// Checks how names written the Windows way are resolved to host files, and how the file calls
// behave on top of that. A test starts with a scratch folder as the working folder, holding two
// small files that the tests then name in other spellings. Most expected results are relative to
// that folder, because drive C: falls back to the working folder while its variable is unset. The
// tests start with the plain mapping and its reverse, then go on to opening, finding, moving and
// deleting. The working folder and the VEXOR_DRIVE variables belong to the whole process, so a
// test that changes them has to put them back.
class FileMapping : public ::testing::Test
{
protected:
    // A failed ASSERT here keeps googletest from running the test body, so no test works outside
    // its scratch folder.
    void SetUp() override
    {
        ASSERT_TRUE(m_scratch.Made());
        // A drive setting inherited from the environment would send "c:\\vxm" somewhere other than
        // the working folder, and the relative results expected below would no longer hold.
        unsetenv("VEXOR_DRIVE_C");
        unsetenv("VEXOR_DRIVE_D");
        ScratchFolder::MakeFolder("vxm");
        // The folder and its file mix upper and lower case, so that a match ignoring case has to
        // give back the stored spelling and cannot just lower the name.
        ScratchFolder::MakeFolder("Textures/RGB");
        ScratchFolder::WriteFile("vxm/ship.vxm", "SHIP");
        ScratchFolder::WriteFile("Textures/RGB/Stone.tga", "TGA1");
    }
    // Built with the fixture, before SetUp runs, so the relative names given to MakeFolder and
    // WriteFile land inside it.
    ScratchFolder m_scratch;
};

TEST_F(FileMapping, FindsExistingNamesWhateverTheirCase)
{
    // Each part of a name is looked up on disk: "textures\\rgb\\stone.TGA" gives Textures, then
    // RGB, then Stone.tga. Doubled separators count as one, "." parts vanish, and "C:vxm" without
    // a backslash after the colon is taken from the same folder as "C:\\vxm".
    struct Case
    {
        const char* windows;
        const char* host;
    } cases[] = {
        {"VXM\\Ship.VXM", "vxm/ship.vxm"},
        {"vxm/ship.vxm", "vxm/ship.vxm"},
        {".\\VXM\\.\\SHIP.vxm", "vxm/ship.vxm"},
        {"textures\\rgb\\stone.TGA", "Textures/RGB/Stone.tga"},
        {"Textures\\\\RGB//Stone.tga", "Textures/RGB/Stone.tga"},
        {"c:\\vxm\\SHIP.VXM", "vxm/ship.vxm"},
        {"C:vxm\\ship.vxm", "vxm/ship.vxm"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VexorMapPath(c.windows), c.host) << c.windows;
}

TEST_F(FileMapping, NewNamesKeepTheCaseTheyWereGiven)
{
    // The existing folder is found; the missing parts stay as written.
    EXPECT_EQ(VexorMapPath("VXM\\NewModel.VXM"), "vxm/NewModel.VXM");
    // With the first part missing there is nothing below it to match, so just the separators
    // change.
    EXPECT_EQ(VexorMapPath("Missing\\Deeper\\File.txt"), "Missing/Deeper/File.txt");
    EXPECT_EQ(VexorMapPath("c:\\screenshot.bmp"), "screenshot.bmp");

    // Opening for writing creates the file under the spelling of the caller, inside the folder
    // that was found as "vxm".
    FILE* f = VexorFOpen("VXM\\Written.Vxm", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    struct stat st;
    // The host's own stat bypasses the mapping, so it confirms the exact name on disk.
    EXPECT_EQ(stat("vxm/Written.Vxm", &st), 0);
    // And it is found again under any case.
    EXPECT_EQ(VexorMapPath("vxm\\WRITTEN.VXM"), "vxm/Written.Vxm");
}

TEST_F(FileMapping, HostPathsAndParentFoldersAreNotRefused)
{
    // A leading slash marks a host path. Its folder part stays as it is, but the lookup ignoring
    // case still applies to the rest.
    std::string absolute = m_scratch.Path() + "/VXM/SHIP.VXM";
    EXPECT_EQ(VexorMapPath(absolute.c_str()), m_scratch.Path() + "/vxm/ship.vxm");
    ScratchFolder::MakeFolder("sub");
    // The step into "sub" must be undone below, since relative names depend on the working folder.
    ASSERT_EQ(chdir("sub"), 0);
    // The ".." stays in the result and is not folded away: the mapped name is relative to "sub".
    EXPECT_EQ(VexorMapPath("..\\VXM\\Ship.vxm"), "../vxm/ship.vxm");
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(FileMapping, DriveLettersFollowTheirSettings)
{
    ScratchFolder::MakeFolder("drive_c/Data");
    ScratchFolder::WriteFile("drive_c/Data/a.txt", "A");
    // The variable changes while the process runs and the next call already follows it. The result
    // now starts with the folder that was set and is no longer relative.
    setenv("VEXOR_DRIVE_C", (m_scratch.Path() + "/drive_c").c_str(), 1);
    EXPECT_EQ(VexorMapPath("C:\\DATA\\A.TXT"), m_scratch.Path() + "/drive_c/Data/a.txt");
    unsetenv("VEXOR_DRIVE_C");
    // Other drives default to a folder named after the letter, but for Z:,
    // the host's root.
    ScratchFolder::MakeFolder("d");
    // The file does not exist, so "x.bin" keeps its spelling below the default folder "d".
    EXPECT_EQ(VexorMapPath("D:\\x.bin"), "d/x.bin");
    // SetUp clears C: and D: but not Z:, so the tests that depend on the default of Z: clear it
    // themselves.
    unsetenv("VEXOR_DRIVE_Z");
    EXPECT_EQ(VexorMapPath("Z:\\"), "/");
    // Host slashes and backslashes are mixed in one name here, and both separate parts.
    EXPECT_EQ(VexorMapPath(("Z:" + m_scratch.Path() + "\\VXM\\SHIP.vxm").c_str()),
              m_scratch.Path() + "/vxm/ship.vxm");
}

// Host paths become full Windows names, and the mapping takes each back to
// the same host file.
TEST_F(FileMapping, WindowsNamesOfHostPathsMapBackToTheirFiles)
{
    unsetenv("VEXOR_DRIVE_Z");
    ScratchFolder::MakeFolder("drive_c/Data");
    ScratchFolder::MakeFolder("drive_d/Maps");
    ScratchFolder::MakeFolder("other");
    ScratchFolder::WriteFile("drive_c/Data/a.txt", "A");
    ScratchFolder::WriteFile("drive_d/Maps/m.txt", "M");
    ScratchFolder::WriteFile("other/o.txt", "O");
    const std::string root = m_scratch.Path();
    // Files on no closer drive are named through Z:, so their expected names contain the whole
    // scratch path with backslashes.
    std::string backslashed = root;
    for (char& c : backslashed)
        if (c == '/')
            c = '\\';
    // One file can lie below several drive folders. With C: at "drive_d/Maps" and D: at "drive_d",
    // the file drive_d/Maps/m.txt lies in both; the deeper folder is C:, so the name is
    // "C:\\m.txt" and not "D:\\Maps\\m.txt".
    struct Case
    {
        const char* driveC; // VEXOR_DRIVE_C; null: the working folder
        const char* driveD;
        const char* driveZ;
        std::string host;
        std::string windows;
    } cases[] = {
        {nullptr, nullptr, nullptr, root + "/vxm/ship.vxm", "C:\\vxm\\ship.vxm"},
        {nullptr, nullptr, nullptr, "vxm/ship.vxm", "C:\\vxm\\ship.vxm"},       // relative: the working folder
        {nullptr, nullptr, nullptr, "./vxm//ship.vxm", "C:\\vxm\\ship.vxm"},
        {nullptr, nullptr, nullptr, root, "C:\\"},
        {nullptr, nullptr, nullptr, "Textures/../vxm/ship.vxm", "C:\\vxm\\ship.vxm"},
        {"drive_c", nullptr, nullptr, root + "/drive_c/Data/a.txt", "C:\\Data\\a.txt"},
        {"drive_c", nullptr, nullptr, root + "/other/o.txt", "Z:" + backslashed + "\\other\\o.txt"},
        {"drive_c", "drive_d", nullptr, root + "/drive_d/Maps/m.txt", "D:\\Maps\\m.txt"},
        // The closest drive wins: drive C: inside drive D:'s folder.
        {"drive_d/Maps", "drive_d", nullptr, root + "/drive_d/Maps/m.txt", "C:\\m.txt"},
        // No drive for the host's root: a rooted name, which maps to it too.
        {"drive_c", nullptr, "other", root + "/vxm/ship.vxm", backslashed + "\\vxm\\ship.vxm"},
        {"drive_c", nullptr, "other", root + "/other/o.txt", "Z:\\o.txt"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.host);
        // Null has to remove the variable: a value left from the row before would choose the drive
        // for this one.
        auto set = [](const char* variable, const char* value) {
            if (value)
                setenv(variable, value, 1);
            else
                unsetenv(variable);
        };
        set("VEXOR_DRIVE_C", c.driveC);
        set("VEXOR_DRIVE_D", c.driveD);
        set("VEXOR_DRIVE_Z", c.driveZ);
        const std::string windows = VexorWindowsPath(c.host.c_str());
        EXPECT_EQ(windows, c.windows);
        // The mapped name may be relative where the host path is absolute, or the other way round,
        // so the two are compared as files and not as strings.
        EXPECT_TRUE(win32test::SameFile(VexorMapPath(windows.c_str()), c.host));
    }
    unsetenv("VEXOR_DRIVE_C");
    unsetenv("VEXOR_DRIVE_D");
    unsetenv("VEXOR_DRIVE_Z");
}

TEST_F(FileMapping, FOpenReadsThroughTheMappingAndFailsForMissingFiles)
{
    FILE* f = VexorFOpen("VXM\\SHIP.VXM", "rt");
    ASSERT_NE(f, nullptr);
    char text[8] = {0};
    // Four bytes go into a zeroed array of eight, which leaves the text terminated for the
    // comparison.
    EXPECT_EQ(std::fread(text, 1, 4, f), 4u);
    EXPECT_STREQ(text, "SHIP");
    std::fclose(f);
    EXPECT_EQ(VexorFOpen("VXM\\Nothing.vxm", "rb"), nullptr);
    EXPECT_EQ(VexorFOpen(nullptr, "rb"), nullptr);
    // An empty name and a folder open nothing, for reading or writing.
    EXPECT_EQ(VexorFOpen("", "rb"), nullptr);
    EXPECT_EQ(VexorFOpen("", "wb"), nullptr);
    // On Linux a plain fopen of a folder for reading succeeds and just the later read fails, so
    // the refusal has to come from VexorFOpen itself.
    EXPECT_EQ(VexorFOpen("VXM", "rb"), nullptr);
    EXPECT_EQ(VexorFOpen("c:\\", "rb"), nullptr);
}

TEST_F(FileMapping, CreateFileReadsWholeFilesAndReportsMissingOnes)
{
    HANDLE h = CreateFileA("Vxm\\Ship.Vxm", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetFileSize(h, nullptr), 4u);
    char buffer[16] = {0};
    // Starts at a value no read here can give, so the call must store the count itself.
    DWORD read = 99;
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 4u); // end of file: success with fewer bytes
    EXPECT_STREQ(buffer, "SHIP");
    // The end of the file is not an error: the call succeeds with a count of zero, which is how a
    // read loop knows to stop.
    ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(read, 0u);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h)); // a handle closes once
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(h, buffer, 1, &read, nullptr));

    // Clears the code left by the failed calls above, so the next one checked must come from
    // CreateFileA.
    SetLastError(0);
    EXPECT_EQ(CreateFileA("vxm\\missing.vxm", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // A folder exists under this name, yet it cannot be opened as a file.
    EXPECT_EQ(CreateFileA("vxm", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(FileMapping, CreateFileDispositions)
{
    HANDLE h = CreateFileA("New.bin", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, "abc", 3, &written, nullptr));
    EXPECT_EQ(written, 3u);
    CloseHandle(h);
    // "NEW.BIN" must be recognised as the "New.bin" made above. On a host that tells case apart,
    // an unmapped name would create a second file.
    EXPECT_EQ(CreateFileA("NEW.BIN", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
    h = CreateFileA("new.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The call succeeded although the last error is set: CREATE_ALWAYS reports this way that a
    // file was there before. Success is judged by the handle, not by this code.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileSize(h, nullptr), 0u); // truncated
    CloseHandle(h);
}

TEST_F(FileMapping, FindFilesMatchesPatternsIgnoringCase)
{
    ScratchFolder::WriteFile("Textures/RGB/stone_1.TGA", "");
    ScratchFolder::WriteFile("Textures/RGB/grass.tga", "");
    ScratchFolder::WriteFile("Textures/RGB/notes.txt", "");
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA("textures\\rgb\\*.tga", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    // FindFirstFileA already delivers the first match, so it is stored before the loop asks for
    // more.
    std::vector<std::string> names{data.cFileName};
    while (FindNextFileA(find, &data))
        names.push_back(data.cFileName);
    // Read directly after the loop, because a later call could change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(find));
    // The order ignores case: "grass" comes before "Stone", where plain byte order would put the
    // capital S first. "Stone.tga" precedes "stone_1.TGA" because '.' sorts before '_'.
    EXPECT_EQ(names, (std::vector<std::string>{"grass.tga", "Stone.tga", "stone_1.TGA"}));

    EXPECT_EQ(FindFirstFileA("Textures\\RGB\\*.bmp", &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(FindFirstFileA("NoFolder\\*.tga", &data), INVALID_HANDLE_VALUE);

    // A pattern without wildcards finds the one file and reports its stored spelling, not the one
    // asked for.
    find = FindFirstFileA("vxm\\SHIP.VXM", &data);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(data.cFileName, "ship.vxm");
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
    FindClose(find);
}

TEST_F(FileMapping, WildcardTable)
{
    // A '?' stands for exactly one character, so "st?ne" does not match "stne". A '*' may cover
    // several: in "aXXbYYc" the two stars of "a*b*c" take "XX" and "YY", while "aXXbYY" lacks the
    // final c. As on Windows, "*.*" also accepts a name without a dot.
    struct Case
    {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.tga", "stone.TGA", true},
        {"*.tga", "stone.tga.bak", false},
        {"*", "anything", true},
        {"*.*", "noextension", true},
        {"st?ne.tga", "STONE.tga", true},
        {"st?ne.tga", "stne.tga", false},
        {"*_1.tga", "stone_1.tga", true},
        {"*_1.tga", "stone_2.tga", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"", "", true},
        {"", "x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VexorWildcardMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(FileMapping, MoveFileRefusesAnExistingTarget)
{
    ScratchFolder::MakeFolder("dest");
    ScratchFolder::WriteFile("Textures/RGB/a.tga", "A");
    ScratchFolder::WriteFile("dest/B.tga", "B");
    // "DEST\\b.TGA" resolves to dest/B.tga. The host's rename would replace that file silently, so
    // the check must come from MoveFileA.
    EXPECT_FALSE(MoveFileA("Textures\\RGB\\a.tga", "DEST\\b.TGA"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    struct stat st;
    EXPECT_EQ(stat("Textures/RGB/a.tga", &st), 0); // untouched

    EXPECT_TRUE(MoveFileA("Textures\\RGB\\a.tga", "DEST\\a_1.tga"));
    EXPECT_EQ(stat("dest/a_1.tga", &st), 0);
    EXPECT_NE(stat("Textures/RGB/a.tga", &st), 0);

    EXPECT_FALSE(MoveFileA("nothing.tga", "dest\\x.tga"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Changing only the case is a rename, as on Windows.
    EXPECT_TRUE(MoveFileA("dest\\a_1.tga", "dest\\A_1.TGA"));
    // "A_1.TGA" also resolves to the existing a_1.tga, which is the source itself. The refusal of
    // existing targets must leave this case out, and the new spelling must reach the disk.
    EXPECT_EQ(stat("dest/A_1.TGA", &st), 0);
}

TEST_F(FileMapping, AttributesDirectoriesAndDeletion)
{
    EXPECT_NE(GetFileAttributesA("VXM") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(GetFileAttributesA("vxm\\SHIP.vxm") & FILE_ATTRIBUTE_DIRECTORY, 0u);
    // The failure value has all bits set, so callers must compare with it before they test a
    // single attribute bit.
    EXPECT_EQ(GetFileAttributesA("nothing"), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(CreateDirectoryA("Made", nullptr));
    // "made" and "Made" name one folder, so the second creation fails instead of adding a sibling.
    EXPECT_FALSE(CreateDirectoryA("made", nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(DeleteFileA("VXM\\SHIP.VXM"));
    EXPECT_FALSE(DeleteFileA("VXM\\SHIP.VXM"));
    // Mode 0 asks just whether the file exists.
    EXPECT_EQ(_access("vxm\\ship.vxm", 0), -1);
}

} // namespace
