// The C-runtime names of the Windows compiler that the stand-in provides.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

namespace
{

// Checks the string, file-length, formatting and process-start calls against the results that
// Win32 callers depend on. Sign reduces a comparison to -1, 0 or 1, since only the sign of the
// _stricmp result is meant to count. Tests that need files create a ScratchFolder first and then
// use bare names, so that object has to stay alive until the last such call.
int Sign(int v)
{
    return (v > 0) - (v < 0);
}

TEST(CRuntime, CaseBlindComparison)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"/FULL", "/full", 0}, {"abc", "ABD", -1}, {"b", "A", 1},
        {"", "", 0},           {"ab", "abc", -1},  {"VXM", "vxm", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Sign(_stricmp(c.a, c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(_strnicmp("MBGstars.vxm", "mbg", 3), 0);
    EXPECT_NE(_strnicmp("mbx", "mbg", 3), 0);
    EXPECT_EQ(_strnicmp("ab", "ab\0zz", 5), 0); // stops at the terminator
    // A count of zero compares no characters, so unlike strings come out equal.
    EXPECT_EQ(_strnicmp("anything", "else", 0), 0);
}

TEST(CRuntime, DuplicateAndLength)
{
    char* copy = _strdup("testmodel.vxm");
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, "testmodel.vxm");
    std::free(copy);
    EXPECT_EQ(_strdup(nullptr), nullptr);

    win32test::ScratchFolder scratch;
    win32test::ScratchFolder::WriteFile("Seven.bin", "1234567");
    FILE* f = VexorFOpen("SEVEN.BIN", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(_filelength(_fileno(f)), 7);
    std::fclose(f);
    EXPECT_EQ(_filelength(-1), -1);
}

TEST(CRuntime, SnprintfReportsTruncation)
{
    char buffer[6];
    EXPECT_EQ(_snprintf(buffer, sizeof buffer, "%d", 1234), 4);
    EXPECT_STREQ(buffer, "1234");
    // Eight characters do not fit in six bytes: the result is -1, not the length needed (8) that
    // standard snprintf returns.
    EXPECT_EQ(_snprintf(buffer, sizeof buffer, "%s", "too long"), -1);
    EXPECT_EQ(buffer[5], '\0'); // still terminated
}

TEST(CRuntime, SpawnWaitsAndReturnsTheExitCode)
{
    win32test::ScratchFolder scratch;
    // A program in the working folder, started by its bare name.
    win32test::ScratchFolder::WriteFile(
        "Game.sh", "#!/bin/sh\n[ \"$1\" = /edit ] && [ \"$2\" = map.vmf ] && exit 7\nexit 1\n");
    ASSERT_EQ(std::system("chmod +x Game.sh"), 0);
    // The second "Game.sh" is the program's own argv[0]. The script exits with 7 only if "/edit"
    // and "map.vmf" arrive as its first and second arguments, so 7 proves both the order and the
    // wait.
    EXPECT_EQ(_spawnl(_P_WAIT, "Game.sh", "Game.sh", "/edit", "map.vmf", nullptr), 7);
    EXPECT_EQ(_spawnl(_P_WAIT, "game.SH", "Game.sh", "/other", nullptr), 1); // found ignoring case
    // Missing programs fail at once; no search path is used.
    EXPECT_EQ(_spawnl(_P_WAIT, "Tavrin2.exe", "Tavrin2.exe", "/edit", "x", nullptr), -1);
    EXPECT_EQ(_spawnl(_P_WAIT, "sh", "sh", "-c", "exit 0", nullptr), -1);
}

} // namespace
