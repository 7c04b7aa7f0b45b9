// Dropped files: the URI lists X programs drop, and the HDROP calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Internal.h"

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
    HDROP drop = vexor_win32::MakeDrop({"VXM\\Ship.vxm", "x"}, POINT{3, 4});
    EXPECT_EQ(DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFileA(drop, 0, nullptr, 0), 12u); // the length needed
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

} // namespace
