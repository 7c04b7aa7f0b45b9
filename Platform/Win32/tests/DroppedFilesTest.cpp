// Dropped files: the URI lists X programs drop, and the HDROP calls.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

namespace
{

using Paths = std::vector<std::string>;

TEST(DroppedFiles, UriListsGiveLocalPaths)
{
    struct Case
    {
        std::string text;
        Paths paths;
    } cases[] = {
        {"file:///tmp/ship.vxm\r\n", {"/tmp/ship.vxm"}},
        {"file:///tmp/My%20Ship.VXM", {"/tmp/My Ship.VXM"}},
        {"file://localhost/maps/a.vxm\nfile:///b.vxm\n", {"/maps/a.vxm", "/b.vxm"}},
        {"# comment\r\nhttp://example.org/x.vxm\r\nfile:/plain/c.vxm\r\n", {"/plain/c.vxm"}},
        {"file:///bad%2", {}},      // a cut escape
        {"file:///bad%zz.vxm", {}}, // not hexadecimal
        {"file:///nul%00byte", {}}, // a terminator cannot be part of a name
        {"file://hostonly", {}},    // no path at all
        {std::string("file:///a\0", 10), {"/a"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vexor_win32::ParseUriList(c.text), c.paths) << c.text;
}

TEST(DroppedFiles, QueriesAreBoundedAndReleasedDropsAreGone)
{
    win32test::ScratchFolder scratch;
    unsetenv("VEXOR_DRIVE_C");
    HDROP drop = vexor_win32::MakeDrop({"VXM\\Ship.vxm", "x"}, POINT{3, 4});
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 15u); // the length needed: "C:\VXM\Ship.vxm" 
    char none[1] = {'?'};
    EXPECT_EQ(DragQueryFileA(drop, 0, none, 1), 0u);
    EXPECT_EQ(none[0], '\0');
    EXPECT_EQ(DragQueryFileA(drop, 0, none, 0), 0u); // nothing may be written
    POINT p{};
    EXPECT_TRUE(DragQueryPoint(drop, &p));
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 4);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 0u);
    EXPECT_FALSE(DragQueryPoint(drop, &p));
    DragFinish(drop); // twice is harmless
    EXPECT_EQ(DragQueryFileA(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

// Whatever form a file comes in, the drop names it in full Windows form, and
// the stand-in's mapping of that name is the same file.
TEST(DroppedFiles, DropsNameTheirFilesInFullWindowsForm)
{
    win32test::ScratchFolder scratch;
    unsetenv("VEXOR_DRIVE_C");
    unsetenv("VEXOR_DRIVE_Z");
    win32test::ScratchFolder::MakeFolder("c/VXM");
    win32test::ScratchFolder::MakeFolder("elsewhere");
    win32test::ScratchFolder::WriteFile("c/VXM/ship.vxm", "ship");
    win32test::ScratchFolder::WriteFile("c/bare.vxm", "bare");
    win32test::ScratchFolder::WriteFile("elsewhere/far.vxm", "far");
    ASSERT_EQ(chdir("c"), 0);
    const std::string farName = "Z:" + win32test::Backslashed(scratch.Path() + "/elsewhere/far.vxm");
    struct Case
    {
        std::string dropped;
        std::string name;
        std::string host; // the file, from the scratch folder
    } cases[] = {
        {scratch.Path() + "/c/VXM/ship.vxm", "C:\\VXM\\ship.vxm", "c/VXM/ship.vxm"}, // from a file manager
        {scratch.Path() + "/elsewhere/far.vxm", farName, "elsewhere/far.vxm"},         // on no drive but Z:
        {"VXM/ship.vxm", "C:\\VXM\\ship.vxm", "c/VXM/ship.vxm"},                      // relative slash path
        {"bare.vxm", "C:\\bare.vxm", "c/bare.vxm"},                                   // bare name
        {"c:\\vxm\\SHIP.vxm", "C:\\VXM\\ship.vxm", "c/VXM/ship.vxm"},                // Windows form, any case
        {"VXM/../../elsewhere/far.vxm", farName, "elsewhere/far.vxm"},                 // out of drive C:
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.dropped);
        HDROP drop = vexor_win32::MakeDrop({c.dropped}, POINT{0, 0});
        char name[512] = "";
        EXPECT_EQ(DragQueryFileA(drop, 0, name, sizeof name), c.name.size());
        EXPECT_EQ(std::string(name), c.name);
        DragFinish(drop);
        EXPECT_TRUE(win32test::SameFile(VexorMapPath(name), scratch.Path() + "/" + c.host));
    }
    ASSERT_EQ(chdir(".."), 0);
}

} // namespace
