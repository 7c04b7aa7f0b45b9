// The mip-file renaming tool: level chains renamed into the engine's naming,
// broken chains and other files moved under their own names, the ".tga" name
// handling and the header reader's failures.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "Platform/Win32/tests/support/ScratchFolder.h"

// Checks a tool that moves TGA files between folders and renames mip levels on the way. The tool's
// source is included directly, so its string helpers, header reader and whole-folder pass can be
// called in-process; the macro must be defined ahead of that include to be seen by it. Folder
// tests write small TGA files into "src", run the pass, then compare the names left in "src" and
// "dst". The last test instead starts the built program as a child process and checks its exit
// status and stderr.
#define VX3D_RENAME_MIPS_NO_ENTRY 1
#include "Vexor3D/Test/RenameMips.cpp"

namespace fs = std::filesystem;

namespace
{
// A scratch folder that is the working folder while the test runs, with the
// folders "src" and "dst".
class RenameMipsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body, so no test runs
        // without its folder.
        ASSERT_TRUE(m_scratch.Made());
        fs::create_directories(m_root / "src");
        fs::create_directories(m_root / "dst");
    }

    // A TGA file: the header and a few bytes of pixels (the tool reads only the header).
    void WriteTga(const std::string& relative, unsigned width, unsigned height, unsigned depth = 32,
                  unsigned type = 2)
    {
        // 18 header bytes plus 16 of filler. Everything not set below stays zero. Sizes are stored
        // low byte first: a width of 300 becomes 44 in byte 12 and 1 in byte 13 (1 * 256 + 44).
        std::vector<unsigned char> bytes(18 + 16, 0);
        bytes[2] = static_cast<unsigned char>(type);
        bytes[12] = static_cast<unsigned char>(width & 0xFF);
        bytes[13] = static_cast<unsigned char>(width >> 8);
        bytes[14] = static_cast<unsigned char>(height & 0xFF);
        bytes[15] = static_cast<unsigned char>(height >> 8);
        bytes[16] = static_cast<unsigned char>(depth);
        WriteBytes(relative, bytes);
    }
    void WriteBytes(const std::string& relative, const std::vector<unsigned char>& bytes)
    {
        FILE* f = std::fopen((m_root / relative).c_str(), "wb");
        // A failed assertion leaves only this helper; the calling test goes on and is still marked
        // as failed.
        ASSERT_NE(f, nullptr);
        // An empty vector's data() may be null, so the write is skipped; the file still exists
        // with zero bytes.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::set<std::string> Files(const char* folder) const
    {
        // A set sorts the names, so the comparisons do not depend on the order in which the
        // directory is read.
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_root / folder))
            names.insert(entry.path().filename().string());
        return names;
    }

    testsupport::ScratchFolder m_scratch{"vx3d_renamemips"};
    // Must stay declared after m_scratch: members are initialised in declaration order, and this
    // one reads the scratch path.
    fs::path m_root = m_scratch.Path();
};
} // namespace

TEST(RenameMipsNames, StartsWithNoCaseComparesTheShorterLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool expected;
    };
    // A string that ends early still matches: ".tg" agrees with ".tga" over three characters, and
    // "" agrees over none. ".tgb" differs within the compared length.
    const Case cases[] = {{".tga", ".tga", true},   {".TGA", ".tga", true},  {".tGa_x", ".tga", true},
                          {".tg", ".tga", true},    {"", ".tga", true},      {".tgb", ".tga", false},
                          {"x.tga", ".tga", false}, {"Brick", "bRICK", true}};
    for (const Case& c : cases)
        EXPECT_EQ(StartsWithNoCase(c.a, c.b), c.expected) << c.a << " / " << c.b;
}

TEST(RenameMipsNames, StripTgaExtensionCutsAtTheFirstTgaOfAnyCase)
{
    struct Case
    {
        const char* in;
        const char* out;
    };
    // The cut is made at the first ".tga", even inside a longer ending: "my.tgafile" gives "my"
    // and "a.tga.tga" gives "a". Without the dot, "tga" stays whole.
    const Case cases[] = {{"brick.tga", "brick"}, {"BRICK.TGA", "BRICK"},
                          {"a.tga.tga", "a"},     {".tga", ""},
                          {"brick", "brick"},     {"tga", "tga"},
                          {"x.tg", "x.tg"},       {"stone1.Tga", "stone1"},
                          {"my.tgafile", "my"},   {"", ""}};
    for (const Case& c : cases)
    {
        // The name is shortened in place, so each literal is first copied into a writable buffer.
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%s", c.in);
        StripTgaExtension(buffer);
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
}

TEST_F(RenameMipsTest, HeaderOfAMissingOrShortFileHasNoDepth)
{
    TGAHeaderRaw header;
    // A nonzero marker, so that the zero checked afterwards must come from the call and not from
    // an untouched header.
    header.m_pixel_depth = 99;
    EXPECT_EQ(ReadTGAHeaderRaw(&header, "src\\missing.tga"), &header);
    EXPECT_EQ(header.m_pixel_depth, 0);

    // Eight bytes reach the image type (byte 2) but not the depth (byte 16).
    WriteBytes("src/short.tga", {0, 0, 2, 0, 0, 0, 0, 0});
    header.m_pixel_depth = 99;
    ReadTGAHeaderRaw(&header, "src\\short.tga");
    EXPECT_EQ(header.m_pixel_depth, 0);

    WriteTga("src/good.tga", 300, 17, 24, 2);
    ReadTGAHeaderRaw(&header, "src\\good.tga");
    EXPECT_EQ(header.Width(), 300u);
    EXPECT_EQ(header.Height(), 17u);
    EXPECT_EQ(header.m_pixel_depth, 24);
    EXPECT_EQ(header.m_image_type, 2);
}

TEST_F(RenameMipsTest, AChainOfLevelsIsRenamedAndMoved)
{
    // Each level halves the one before, 256, 128, 64. The base keeps its name and the later levels
    // gain an underscore before their number.
    WriteTga("src/brick.tga", 256, 256);
    WriteTga("src/brick1.tga", 128, 128);
    WriteTga("src/brick2.tga", 64, 64);
    RenameMips("src\\", "dst\\");
    EXPECT_EQ(Files("dst"), (std::set<std::string>{"brick.tga", "brick_1.tga", "brick_2.tga"}));
    EXPECT_TRUE(Files("src").empty());
}

TEST_F(RenameMipsTest, BrokenChainsMoveTheRestUnderTheirOwnNames)
{
    // Wrong size at level 1.
    WriteTga("src/stone.tga", 64, 64);
    // Level 1 of a 64 x 64 base would have to be 32 x 32.
    WriteTga("src/stone1.tga", 16, 16);
    // Level 2 missing: level 3 keeps its name.
    WriteTga("src/wood.tga", 64, 32);
    WriteTga("src/wood1.tga", 32, 16);
    // 8 x 4 is the right size for level 3 of 64 x 32, so only the gap at level 2 keeps it from
    // being renamed.
    WriteTga("src/wood3.tga", 8, 4);
    // Another pixel depth, another image type.
    WriteTga("src/sky.tga", 32, 32, 32);
    // Half the base size, as a level should be, so the 24-bit depth alone breaks this chain; for
    // sand1 below it is the image type.
    WriteTga("src/sky1.tga", 16, 16, 24);
    WriteTga("src/sand.tga", 32, 32, 32, 2);
    WriteTga("src/sand1.tga", 16, 16, 32, 3);
    RenameMips("src\\", "dst\\");
    EXPECT_EQ(Files("dst"),
              (std::set<std::string>{"stone.tga", "stone1.tga", "wood.tga", "wood_1.tga", "wood3.tga",
                                     "sky.tga", "sky1.tga", "sand.tga", "sand1.tga"}));
    EXPECT_TRUE(Files("src").empty());
}

TEST_F(RenameMipsTest, UpperCaseExtensionsAreHandledAlike)
{
    WriteTga("src/ROCK.TGA", 64, 64);
    WriteTga("src/ROCK1.TGA", 32, 32);
    RenameMips("src\\", "dst\\");
    // The base keeps its upper-case extension, while the renamed level gets a lower-case ".tga".
    EXPECT_EQ(Files("dst"), (std::set<std::string>{"ROCK.TGA", "ROCK_1.tga"}));
    EXPECT_TRUE(Files("src").empty());
}

TEST_F(RenameMipsTest, OtherFilesStayAndAnExistingTargetIsNotOverwritten)
{
    WriteTga("src/metal.tga", 16, 16);
    WriteTga("src/metal1.tga", 8, 8);
    WriteBytes("src/readme.txt", {'x'});
    WriteBytes("dst/metal_1.tga", {'k', 'e', 'e', 'p'});
    RenameMips("src\\", "dst\\");
    // The renamed level could not move over the file that was there; it is then
    // moved under its own name by the final pass.
    EXPECT_EQ(Files("dst"), (std::set<std::string>{"metal.tga", "metal_1.tga", "metal1.tga"}));
    EXPECT_EQ(Files("src"), (std::set<std::string>{"readme.txt"}));
    // Four bytes is the "keep" content; a file from WriteTga would have 34.
    EXPECT_EQ(fs::file_size(m_root / "dst" / "metal_1.tga"), 4u);
}

TEST_F(RenameMipsTest, AnEmptyOrMissingSourceDoesNothing)
{
    RenameMips("src\\", "dst\\");
    RenameMips("nowhere\\", "dst\\");
    EXPECT_TRUE(Files("dst").empty());
}

TEST_F(RenameMipsTest, TheProgramReportsAMissingFolderAndEndsWithAFailure)
{
    WriteTga("src/rock.tga", 64, 64);
    WriteTga("src/rock1.tga", 32, 32);
    WriteBytes("afile", {'x'});
    const std::string program = std::string(VX3D_BINARY_DIR) + "/Vexor3D/rename-mips";
    // Runs the program in the folder; its exit status and what it wrote to stderr.
    auto run = [&](const std::vector<std::string>& arguments, std::string* errors)
    {
        const std::string errorPath = (m_root / "errors.txt").string();
        // Empties the stdio buffers before the fork, so the child does not inherit pending output.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0)
        {
            // The child leaves through _exit, so it never runs the test program's exit handlers.
            // 126 and 127 differ from the statuses expected below, so a failed start cannot pass
            // for a result of the tool.
            if (!std::freopen(errorPath.c_str(), "w", stderr))
                _exit(126);
            std::vector<char*> argv = {const_cast<char*>(program.c_str())};
            for (const std::string& a : arguments)
                argv.push_back(const_cast<char*>(a.c_str()));
            // execv needs a null pointer to mark the end of the arguments.
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        errors->clear();
        if (FILE* f = std::fopen(errorPath.c_str(), "rb"))
        {
            // An int, so that a 0xFF byte is not mistaken for EOF.
            int c;
            while ((c = std::fgetc(f)) != EOF)
                *errors += static_cast<char>(c);
            std::fclose(f);
        }
        fs::remove(errorPath);
        // A child ended by a signal gives -1, which matches no expected status.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    struct Case
    {
        std::vector<std::string> arguments;
        int status;
        const char* report; // on stderr; null: nothing
    } cases[] = {
        {{"src", "missing"}, 1, "rename-mips: the destination folder 'missing' does not exist"},
        {{"src", "afile"}, 1, "rename-mips: the destination folder 'afile' does not exist"},
        {{"nowhere", "dst"}, 1, "rename-mips: the source folder 'nowhere' does not exist"},
        {{"src"}, 1, "usage: rename-mips SOURCE_FOLDER DESTINATION_FOLDER"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.arguments.back());
        std::string errors;
        EXPECT_EQ(run(c.arguments, &errors), c.status);
        // The report may stand among other text; the successful run below must write nothing at
        // all.
        EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
        // Nothing moved.
        EXPECT_EQ(Files("src"), (std::set<std::string>{"rock.tga", "rock1.tga"}));
    }
    // With both folders there it moves and renames, quietly.
    std::string errors;
    // The folders are given here without the trailing separator that the direct RenameMips calls
    // pass.
    EXPECT_EQ(run({"src", "dst"}, &errors), 0);
    EXPECT_EQ(errors, "");
    EXPECT_EQ(Files("dst"), (std::set<std::string>{"rock.tga", "rock_1.tga"}));
    EXPECT_TRUE(Files("src").empty());
}
