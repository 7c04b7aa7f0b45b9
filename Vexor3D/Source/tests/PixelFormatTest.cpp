// Pixel packing, unpacking and keyed conversion between the engine's formats.
#include "VX3D_PixelFormat.h"

#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

using sceneb::Reports;

namespace
{

// Adds nothing of its own; it gives these tests the engine fixture and a suite name.
class PixelFormatTest : public sceneb::EngineFixture
{
};

struct UnpackCase
{
    VX3D_PixelFormat format;
    uint32_t pixel;
    // The channels are in the order alpha, red, green, blue.
    PixelARGB expected;
};

TEST_F(PixelFormatTest, UnpacksEveryFormatWithChannelsAtTheTopOfTheirByte)
{
    // Each channel is shifted to the top of its byte and the low bits stay zero, so a full
    // five-bit channel gives 0xF8 and not 0xFF. For example, 0x25 in R3G3B2 is 001 001 01, which
    // gives 0x20, 0x20, 0x40. Formats without alpha unpack to alpha 0, and the single alpha bit
    // becomes 0 or 0xFF.
    const UnpackCase cases[] = {
        {VX3D_PIXELFORMAT_R3G3B2, 0xFF, {0, 0xE0, 0xE0, 0xC0}},
        {VX3D_PIXELFORMAT_R3G3B2, 0x25, {0, 0x20, 0x20, 0x40}},
        {VX3D_PIXELFORMAT_R5G6B5, 0xFFFF, {0, 0xF8, 0xFC, 0xF8}},
        {VX3D_PIXELFORMAT_R5G6B5, 0x0821, {0, 0x08, 0x04, 0x08}},
        {VX3D_PIXELFORMAT_X1R5G5B5, 0x001F, {0, 0, 0, 0xF8}},
        {VX3D_PIXELFORMAT_X1R5G5B5, 0x7C00, {0, 0xF8, 0, 0}},
        {VX3D_PIXELFORMAT_X1R5G5B5, 0x8000, {0, 0, 0, 0}},
        {VX3D_PIXELFORMAT_R8G8B8, 0x123456, {0, 0x12, 0x34, 0x56}},
        {VX3D_PIXELFORMAT_X8R8G8B8, 0xAB123456, {0, 0x12, 0x34, 0x56}},
        {VX3D_PIXELFORMAT_A4R4G4B4, 0xF123, {0xF0, 0x10, 0x20, 0x30}},
        {VX3D_PIXELFORMAT_A1R5G5B5, 0x8000 | 0x7C00, {0xFF, 0xF8, 0, 0}},
        {VX3D_PIXELFORMAT_A1R5G5B5, 0x03E0, {0x00, 0, 0xF8, 0}},
        {VX3D_PIXELFORMAT_A8R8G8B8, 0x80FF0102, {0x80, 0xFF, 0x01, 0x02}},
    };
    for (const UnpackCase& c : cases)
    {
        const PixelARGB got(c.pixel, c.format);
        EXPECT_EQ(got.a, c.expected.a) << "format " << c.format << " pixel " << std::hex << c.pixel;
        EXPECT_EQ(got.r, c.expected.r) << "format " << c.format << " pixel " << std::hex << c.pixel;
        EXPECT_EQ(got.g, c.expected.g) << "format " << c.format << " pixel " << std::hex << c.pixel;
        EXPECT_EQ(got.b, c.expected.b) << "format " << c.format << " pixel " << std::hex << c.pixel;
    }
    EXPECT_TRUE(Reports::Errors().empty());
}

struct PackCase
{
    VX3D_PixelFormat format;
    PixelARGB colour;
    uint32_t expected;
};

TEST_F(PixelFormatTest, PacksEveryFormat)
{
    // Packing keeps the top bits of each channel and drops the rest. The one-bit alpha is set from
    // 0x80 upwards, so 0x80 gives 0xFC00 and 0x7F gives 0x7C00. In the X formats the unused bits
    // stay zero whatever the alpha.
    const PackCase cases[] = {
        {VX3D_PIXELFORMAT_R3G3B2, {0, 0xFF, 0xFF, 0xFF}, 0xFF},
        {VX3D_PIXELFORMAT_R5G6B5, {0, 0xF8, 0xFC, 0xF8}, 0xFFFF},
        {VX3D_PIXELFORMAT_R5G6B5, {0, 0xFF, 0, 0}, 0xF800},
        {VX3D_PIXELFORMAT_X1R5G5B5, {0xFF, 0xFF, 0xFF, 0xFF}, 0x7FFF},
        {VX3D_PIXELFORMAT_R8G8B8, {0x77, 1, 2, 3}, 0x010203},
        {VX3D_PIXELFORMAT_X8R8G8B8, {0x77, 1, 2, 3}, 0x010203},
        {VX3D_PIXELFORMAT_A4R4G4B4, {0xF0, 0x10, 0x20, 0x30}, 0xF123},
        {VX3D_PIXELFORMAT_A1R5G5B5, {0x80, 0xF8, 0, 0}, 0xFC00},
        {VX3D_PIXELFORMAT_A1R5G5B5, {0x7F, 0xF8, 0, 0}, 0x7C00},
        {VX3D_PIXELFORMAT_A8R8G8B8, {0x80, 0xFF, 0x01, 0x02}, 0x80FF0102},
    };
    for (const PackCase& c : cases)
        EXPECT_EQ(VX3D_ColourToPixel(c.colour, c.format), c.expected) << "format " << c.format;
}

TEST_F(PixelFormatTest, OpaqueA1R5G5B5SurvivesACopyIntoAnOpaqueFormat)
{
    // Unpacked alpha must be above 128 for opaque texels, at most 128 for clear ones.
    EXPECT_EQ(VX3D_ConvertPixel(0xFFFF, VX3D_PIXELFORMAT_A1R5G5B5, VX3D_PIXELFORMAT_R5G6B5), 0xFFDFu);
    // A clear texel turns into 0, losing its white colour. The opaque one above gives 0xFFDF
    // because five-bit green 31 unpacks to 0xF8 and packs into six bits as 62, not 63.
    EXPECT_EQ(VX3D_ConvertPixel(0x7FFF, VX3D_PIXELFORMAT_A1R5G5B5, VX3D_PIXELFORMAT_R5G6B5), 0u);
    EXPECT_EQ(VX3D_ConvertPixel(0xFFFF, VX3D_PIXELFORMAT_A1R5G5B5, VX3D_PIXELFORMAT_A1R5G5B5), 0xFFFFu);
}

struct ConvertCase
{
    uint32_t pixel;
    VX3D_PixelFormat from;
    VX3D_PixelFormat to;
    uint32_t expected;
};

TEST_F(PixelFormatTest, ConversionKeysOnlyFromAlphaIntoOpaqueFormats)
{
    // Keying replaces the pixel with 0 when the source has alpha, the target has none and the
    // alpha is 128 or less. This limit is one higher than in packing, where 128 already counts as
    // opaque. A source without alpha is not keyed even though it unpacks to alpha 0.
    const ConvertCase cases[] = {
        {0x80FFFFFF, VX3D_PIXELFORMAT_A8R8G8B8, VX3D_PIXELFORMAT_R5G6B5, 0x0000}, // alpha 128: keyed
        {0x81FFFFFF, VX3D_PIXELFORMAT_A8R8G8B8, VX3D_PIXELFORMAT_R5G6B5, 0xFFFF}, // alpha 129: kept
        {0x00FFFFFF, VX3D_PIXELFORMAT_A8R8G8B8, VX3D_PIXELFORMAT_A4R4G4B4,
         0x0FFF},                                                              // alpha into alpha: no key
        {0x00123456, VX3D_PIXELFORMAT_A8R8G8B8, VX3D_PIXELFORMAT_X8R8G8B8, 0}, // keyed to black
        {0xFF123456, VX3D_PIXELFORMAT_X8R8G8B8, VX3D_PIXELFORMAT_R8G8B8, 0x123456}, // opaque source: no key
        {0x00123456, VX3D_PIXELFORMAT_X8R8G8B8, VX3D_PIXELFORMAT_A8R8G8B8, 0x00123456},
        {0xFFFF, VX3D_PIXELFORMAT_R5G6B5, VX3D_PIXELFORMAT_X8R8G8B8, 0xF8FCF8},
    };
    for (const ConvertCase& c : cases)
        EXPECT_EQ(VX3D_ConvertPixel(c.pixel, c.from, c.to), c.expected)
            << std::hex << c.pixel << " " << std::dec << c.from << " -> " << c.to;
}

TEST_F(PixelFormatTest, BytesPerPixelTableAndOutOfRangeFormats)
{
    // The index is the numeric value of the format, so the order of the table has to follow the
    // enum.
    const int expected[9] = {1, 1, 2, 2, 3, 4, 2, 2, 4};
    for (int f = 0; f < 9; ++f)
        EXPECT_EQ(VX3D_BytesPerPixel(static_cast<VX3D_PixelFormat>(f)), expected[f]) << f;
    EXPECT_TRUE(Reports::Errors().empty());

    // An invalid format gives 0 bytes and reports an assertion. The error list was checked to be
    // empty just before, so the report must come from this call.
    EXPECT_EQ(VX3D_BytesPerPixel(VX3D_PIXELFORMAT_INVALID), 0);
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));
}

TEST_F(PixelFormatTest, UnknownFormatsAreReportedAndChangeNothing)
{
    // The four different values make it visible if a failed conversion writes to its output.
    PixelARGB out(1, 2, 3, 4);
    VX3D_PixelToColour(&out, 0xFFFFFFFF, VX3D_PIXELFORMAT_INVALID);
    EXPECT_EQ(out.a, 1);
    EXPECT_EQ(out.b, 4);
    EXPECT_TRUE(Reports::AnyErrorContains("Unimplemented pixel format translation"));

    // Cleared so that the next check sees only what the packing call reports.
    Reports::Clear();
    // White packs to a non-zero pixel in the formats tested above, so a 0 here shows that nothing
    // was packed.
    EXPECT_EQ(VX3D_ColourToPixel(PixelARGB(255, 255, 255, 255), VX3D_PIXELFORMAT_NONE), 0u);
    EXPECT_TRUE(Reports::AnyErrorContains("Unimplemented pixel format destination translation"));
}

} // namespace
