// Colour packing and the named colours.
#include "Math/Colour.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

// Channels are scaled by 255, rounded and then summed in place without a mask. For the orange-like
// row this gives 0x00FF0000 - 0x1A00 = 0x00FEE600.
TEST(ColourTest, ToRGBRoundsToNearestEvenAndCarriesOutOfRangeChannels)
{
    struct Case
    {
        VX3D_Colour colour;
        u32 expected;
    };
    const Case cases[] = {
        {COLOUR_WHITE, 0x00FFFFFFu},
        {COLOUR_GREY, 0x00808080u}, // 127.5 rounds to the even 128
        {COLOUR_NAVY, 0x00000014u},
        {COLOUR_BLACK, 0x00000000u},
        {COLOUR_RED, 0x00FF0000u},
        {VX3D_Colour(1.0f, -0.1f, 0.0f), 0x00FEE600u}, // green -25.5 -> -26 borrows from red
        {VX3D_Colour(1.2f, 0.0f, 0.0f), 306u << 16},   // red 306 carries into the byte above
    };
    for (const Case& c : cases)
    {
        // The rows share one check, so the channels are streamed to tell which colour failed.
        EXPECT_EQ(c.colour.ToRGB(), c.expected) << c.colour.r << " " << c.colour.g << " " << c.colour.b;
    }
}

TEST(ColourTest, ToRGBFollowsTheRoundingMode)
{
    const VX3D_Colour c(0.5f, 0.5f, 0.5f);
    // The rounding mode outlives the test, so the value returned here is kept and handed back
    // below. The checks in between are EXPECT, not ASSERT, so that a failure still reaches the
    // restoring call.
    int previous = SetFPURoundingMode(VX3D_ROUND_DOWN);
    EXPECT_EQ(c.ToRGB(), 0x007F7F7Fu);
    SetFPURoundingMode(VX3D_ROUND_UP);
    EXPECT_EQ(c.ToRGB(), 0x00808080u);
    SetFPURoundingMode(previous);
    // Half of 255 is 127.5, a tie that goes to the even 128 again once the mode is put back.
    EXPECT_EQ(c.ToRGB(), 0x00808080u);
}

TEST(ColourTest, ToPixelTruncatesAndPacksEachFormat)
{
    ReportCapture reports;
    struct Case
    {
        VX3D_Colour colour;
        int format;
        u32 expected;
    };
    const Case cases[] = {
        {COLOUR_GREY, 5, 0x007F7F7Fu},
        {COLOUR_GREY, 8, 0x007F7F7Fu},
        {COLOUR_GREY, 4, 0x007F7F7Fu},
        {COLOUR_GREY, 2, (15u << 11) | (31u << 5) | 15u},
        {COLOUR_WHITE, 2, 0xFFFFu},
        {COLOUR_WHITE, 3, 0x7FFFu},
        {COLOUR_WHITE, 7, 0x7FFFu},
        {COLOUR_WHITE, 6, 0x0FFFu},
        {COLOUR_WHITE, 1, 0xFFu},
        {COLOUR_RED, 1, 0xE0u},
        {COLOUR_GREEN, 1, 0x1Cu},
        {COLOUR_BLUE, 1, 0x03u},
        {COLOUR_RED, 3, 0x7C00u},
        {COLOUR_GREEN, 6, 0x00F0u},
        {VX3D_Colour(0.2f, 0.4f, 0.6f), 5, (51u << 16) | (102u << 8) | 153u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.colour.ToPixel(c.format), c.expected) << "format " << c.format;
    }
    // A format that ToPixel does not know is reported as an error, so an empty list shows that
    // each format in the table was handled.
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(ColourTest, UnknownPixelFormatIsReportedAndGivesZero)
{
    ReportCapture reports;
    // The table above uses 1 to 8; 0 and 9 lie just outside it, -1 and 100 further off.
    for (int format : {0, 9, -1, 100})
    {
        reports.Clear();
        EXPECT_EQ(COLOUR_WHITE.ToPixel(format), 0u);
        // An ASSERT, because the next check indexes the first entry and would read past an empty
        // list.
        ASSERT_EQ(reports.Errors().size(), 1u);
        EXPECT_EQ(reports.Errors()[0], "Unimplemented colour format conversion code");
    }
}

TEST(ColourTest, NamedColoursHaveTheirValues)
{
    EXPECT_EQ(COLOUR_PURPLE, VX3D_Colour(0.314f, 0.0f, 0.188f));
    EXPECT_EQ(COLOUR_OLIVE, VX3D_Colour(0.149f, 0.128f, 0.0f));
    EXPECT_EQ(COLOUR_DARK_BLUE, VX3D_Colour(0.0f, 0.0f, 0.4f));
    // This is 20 / 255, which is why ToRGB gives 0x14 for navy.
    EXPECT_EQ(COLOUR_NAVY.b, 0.078431375f);
    EXPECT_EQ(COLOUR_YELLOW, VX3D_Colour(1, 1, 0));
    EXPECT_EQ(COLOUR_CYAN, VX3D_Colour(0, 1, 1));
    EXPECT_EQ(COLOUR_MAGENTA, VX3D_Colour(1, 0, 1));
    EXPECT_EQ(sizeof(VX3D_Colour), 12u);
}
