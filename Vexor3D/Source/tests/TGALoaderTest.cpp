// TGA headers and row conversion into every texture pixel format.
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Texture_Loader.h"

#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using sceneb::MakeTga;
using sceneb::Reports;
using sceneb::TgaSpec;

namespace
{

// Builds small TGA files in memory with MakeTga and checks both halves of loading them: header
// parsing, from a byte array and from a stream, and conversion of the pixel rows into a
// destination format. The header step yields the source format, size, orientation and pixel
// position that the conversion step takes as arguments. Some tests skip the header step and pass
// 18 as the pixel position, which holds only for files with no ID field or colour map. Output
// buffers are filled with a marker value beforehand where a test must show which bytes stayed
// unwritten.
class TGALoaderTest : public sceneb::EngineFixture
{
};

// Packs one source pixel through the row converter (or the copy) into format dest.
uint32_t ConvertOne(int depth, uint32_t argb, VX3D_PixelFormat dest)
{
    TgaSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.depth = depth;
    const std::vector<uint8_t> file = MakeTga(spec, {argb});
    // The marker fills all four bytes, although a destination pixel may take as few as one, so
    // that a converter writing too many bytes is noticed.
    uint8_t out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    // The source format follows from the depth alone, so a depth other than 24 is treated as
    // 32-bit with alpha.
    const VX3D_PixelFormat source = depth == 24 ? VX3D_PIXELFORMAT_R8G8B8 : VX3D_PIXELFORMAT_A8R8G8B8;
    // The pixel data starts at byte 18, straight after the fixed header. With a single row the
    // orientation flag makes no difference to where the pixel lands.
    EXPECT_EQ(VX3D_ConvertTGAImage(file.data() + 18, file.size() - 18, source, dest, 1, 1, 4, out, true), 0);
    // The pixel is put together lowest address first, so the expected values in the table are
    // little-endian numbers: bytes 00 F8 in R5G6B5 become 0xF800.
    uint32_t v = 0;
    for (int i = 0; i < VX3D_BytesPerPixel(dest); ++i)
        v |= static_cast<uint32_t>(out[i]) << (8 * i);
    // Bytes past the pixel stay untouched.
    for (int i = VX3D_BytesPerPixel(dest); i < 4; ++i)
        EXPECT_EQ(out[i], 0xEE);
    return v;
}

// One conversion to try. For 24-bit sources the top byte of argb plays no part, and expected is
// the packed value as ConvertOne assembles it, not a byte sequence.
struct RowCase
{
    int depth;
    uint32_t argb; // source pixel as 0xAARRGGBB
    VX3D_PixelFormat dest;
    uint32_t expected;
};

TEST_F(TGALoaderTest, RowConversionOverDepthPixelAndDestination)
{
    // The black test follows the bit reduction. 0x080408 in A1R5G5B5 becomes red 1, green 0, blue
    // 1 with alpha set, 0x8401, while 0x070707 drops to zero in all channels and turns
    // transparent. The same rule gives 0x0F0F0F as 0 but 0x101010 as 0xF111 in four bits. For
    // 32-bit sources the limit lies between 0x7F and 0x80: red with alpha 0x7F is black in R5G6B5,
    // with 0x80 it is 0xF800. A1R5G5B5 keeps the colour either way and loses just its top bit.
    const RowCase cases[] = {
        // 24-bit sources: the key is black after the reduction to the destination.
        {24, 0x080408, VX3D_PIXELFORMAT_A1R5G5B5, 0x8000 | (1 << 10) | 1},
        {24, 0x070707, VX3D_PIXELFORMAT_A1R5G5B5, 0x0000},
        {24, 0x000001, VX3D_PIXELFORMAT_A8R8G8B8, 0xFF000001},
        {24, 0x000000, VX3D_PIXELFORMAT_A8R8G8B8, 0x00000000},
        {24, 0x0F0F0F, VX3D_PIXELFORMAT_A4R4G4B4, 0x0000},
        {24, 0x101010, VX3D_PIXELFORMAT_A4R4G4B4, 0xF111},
        {24, 0xFFFFFF, VX3D_PIXELFORMAT_R5G6B5, 0xFFFF},
        {24, 0xFFFFFF, VX3D_PIXELFORMAT_R3G3B2, 0xFF},
        {24, 0xFFFFFF, VX3D_PIXELFORMAT_X1R5G5B5, 0x7FFF},
        {24, 0x123456, VX3D_PIXELFORMAT_X8R8G8B8, 0x00123456},
        {24, 0x010203, VX3D_PIXELFORMAT_R8G8B8, 0x010203},
        // 32-bit sources: alpha below 128 is keyed in opaque formats, kept in alpha ones.
        {32, 0x7FFF0000, VX3D_PIXELFORMAT_R5G6B5, 0x0000},
        {32, 0x80FF0000, VX3D_PIXELFORMAT_R5G6B5, 0xF800},
        {32, 0x7FFFFFFF, VX3D_PIXELFORMAT_R3G3B2, 0x00},
        {32, 0x7FFFFFFF, VX3D_PIXELFORMAT_X1R5G5B5, 0x0000},
        {32, 0x7F123456, VX3D_PIXELFORMAT_X8R8G8B8, 0x00000000},
        {32, 0xFF123456, VX3D_PIXELFORMAT_X8R8G8B8, 0x00123456},
        {32, 0xFF010203, VX3D_PIXELFORMAT_R8G8B8, 0x010203},
        {32, 0x7F010203, VX3D_PIXELFORMAT_R8G8B8, 0x000000},
        {32, 0x80FFFFFF, VX3D_PIXELFORMAT_A4R4G4B4, 0x8FFF},
        {32, 0x7FFFFFFF, VX3D_PIXELFORMAT_A4R4G4B4, 0x7FFF},
        {32, 0x80FFFFFF, VX3D_PIXELFORMAT_A1R5G5B5, 0xFFFF},
        {32, 0x7FFFFFFF, VX3D_PIXELFORMAT_A1R5G5B5, 0x7FFF},
        {32, 0x12345678, VX3D_PIXELFORMAT_A8R8G8B8, 0x12345678},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(ConvertOne(c.depth, c.argb, c.dest), c.expected)
            << c.depth << "-bit 0x" << std::hex << c.argb << " -> format " << std::dec << c.dest;
    // All these format pairs are supported, so the conversions must leave no error behind.
    EXPECT_TRUE(Reports::Errors().empty());
}

TEST_F(TGALoaderTest, ThirtyTwoBitIntoR8G8B8StoresBlueGreenRedInMemory)
{
    TgaSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.depth = 32;
    const std::vector<uint8_t> file = MakeTga(spec, {0xFF010203});
    // The buffer holds exactly one three-byte pixel, so a converter that stored four bytes here
    // would write past its end.
    uint8_t out[3] = {};
    ASSERT_EQ(VX3D_ConvertTGAImage(file.data() + 18, file.size() - 18, VX3D_PIXELFORMAT_A8R8G8B8,
                                   VX3D_PIXELFORMAT_R8G8B8, 1, 1, 3, out, false),
              0);
    // Blue takes the lowest address: source 0xFF010203 has red 1, green 2 and blue 3, stored as 3,
    // 2, 1 with the alpha dropped.
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 1);
}

TEST_F(TGALoaderTest, OrientationPutsTheFirstStoredRowAtTheBottomUnlessTopDown)
{
    for (bool topDown : {false, true})
    {
        TgaSpec spec;
        spec.width = 2;
        spec.height = 3;
        spec.depth = 32;
        spec.topDown = topDown;
        // The pixels are numbered in stored order, two to a row, so a value found in the output
        // tells which stored row it came from.
        const std::vector<uint32_t> rows = {0xFF000001, 0xFF000002, 0xFF000003,
                                            0xFF000004, 0xFF000005, 0xFF000006};
        std::vector<uint8_t> file = MakeTga(spec, rows);

        VX3D_BinaryFileStream stream;
        ASSERT_EQ(stream.OpenMemory(file.data(), static_cast<unsigned>(file.size()), "rows.tga"), 0);
        VX3D_PixelFormat format = VX3D_PIXELFORMAT_INVALID;
        int width = 0, height = 0;
        bool bottomUp = false;
        ASSERT_EQ(VX3D_ReadTGAHeader(stream, &format, &width, &height, &bottomUp), 0);
        // A file not marked top-down is reported as bottom-up. This flag is passed on to the
        // conversion, which does the flipping; the header step moves no pixels.
        EXPECT_EQ(bottomUp, !topDown);
        // Reading the header leaves the stream on the first pixel, as there is no ID field or map.
        // What remains is 2 * 3 * 4 = 24 bytes, taken in one piece.
        const void* pixels = stream.ReadInPlace(static_cast<unsigned>(file.size() - 18));
        ASSERT_NE(pixels, nullptr);

        // Pitch wider than a row: the gap must stay untouched.
        const int pitch = 12;
        // A pitch of 12 bytes is three 32-bit words for two pixels, so the buffer has nine words
        // and the third word of each row is the gap.
        std::vector<uint32_t> level(3 * pitch / 4, 0xDEADBEEF);
        ASSERT_EQ(VX3D_ConvertTGAImage(static_cast<const uint8_t*>(pixels), file.size() - 18, format,
                                       VX3D_PIXELFORMAT_A8R8G8B8, 2, 3, pitch, level.data(), bottomUp),
                  0);
        // The first stored row goes to output row 2 when bottom-up, words 6 and 7, and to row 0
        // when top-down. The middle row stays at word 3 in both cases, and the last stored row
        // takes the opposite end, so its second pixel is at word 1 or word 7.
        const uint32_t firstStoredRowAt = topDown ? 0 : 2;
        EXPECT_EQ(level[firstStoredRowAt * 3 + 0], 0xFF000001u) << topDown;
        EXPECT_EQ(level[firstStoredRowAt * 3 + 1], 0xFF000002u) << topDown;
        EXPECT_EQ(level[1 * 3 + 0], 0xFF000003u);
        EXPECT_EQ(level[(2 - firstStoredRowAt) * 3 + 1], 0xFF000006u);
        // Word 2 is the gap after the first output row.
        EXPECT_EQ(level[2], 0xDEADBEEFu);
    }
}

TEST_F(TGALoaderTest, HeaderSkipsTheIdFieldAndColourMapOfAnyEntrySize)
{
    struct Case
    {
        int idLength;
        int mapLength;
        int mapBits;
        size_t pixelOffset;
    };
    // The pixel position is 18 plus the ID length plus the entries times their size in whole
    // bytes. For ID 5 and 256 entries of 24 bits that is 18 + 5 + 256 * 3 = 791; for ID 3 and two
    // entries of 32 bits it is 18 + 3 + 2 * 4 = 29.
    const Case cases[] = {
        {0, 0, 0, 18},      {5, 256, 24, 18 + 5 + 768}, {0, 4, 15, 18 + 8}, // 15-bit entries take two bytes
        {0, 4, 16, 18 + 8}, {3, 2, 32, 18 + 3 + 8},
    };
    for (const Case& c : cases)
    {
        TgaSpec spec;
        spec.idLength = c.idLength;
        spec.colourMapLength = c.mapLength;
        spec.colourMapBits = c.mapBits;
        spec.width = 1;
        spec.height = 1;
        const std::vector<uint8_t> file = MakeTga(spec, {0x00ABCDEF});
        VX3D_TGAInfo info;
        ASSERT_EQ(VX3D_ParseTGAHeader(file.data(), file.size(), &info), 0);
        EXPECT_EQ(info.pixelOffset, c.pixelOffset);
        // Pixels are stored blue first, so the first byte of 0x00ABCDEF is 0xEF. This checks that
        // the computed position points at real pixel data, not merely that the sum agrees.
        EXPECT_EQ(file[info.pixelOffset], 0xEF);

        // The stream form lands on the same first pixel.
        VX3D_BinaryFileStream stream;
        ASSERT_EQ(stream.OpenMemory(file.data(), static_cast<unsigned>(file.size()), "map.tga"), 0);
        VX3D_PixelFormat format;
        int w, h;
        bool bottomUp;
        ASSERT_EQ(VX3D_ReadTGAHeader(stream, &format, &w, &h, &bottomUp), 0);
        EXPECT_EQ(format, VX3D_PIXELFORMAT_R8G8B8);
        // One 24-bit pixel is three bytes. A stream that had skipped too little would have more
        // left, and one that had skipped too much would have less.
        EXPECT_EQ(stream.GetRemaining(), 3u);
    }
}

TEST_F(TGALoaderTest, BadHeadersFailWithTheirReport)
{
    struct Case
    {
        int depth;
        int imageType;
        const char* report;
    };
    // Type 2 is plain true colour and type 1 uses a colour map, but their depths of 16 and 8 are
    // refused. Types 9 and 10 are the run-length forms, refused even though 24 and 32 bits are
    // otherwise accepted.
    const Case cases[] = {
        {16, 2, "Unsupported TGA format."},
        {8, 1, "Unsupported TGA format."},
        {32, 10, "Compressed TGA images are not currently supported."},
        {24, 9, "Compressed TGA images are not currently supported."},
    };
    for (const Case& c : cases)
    {
        // Neighbouring cases expect the same text, so without clearing here a report from the
        // previous case would satisfy the check for this one.
        Reports::Clear();
        TgaSpec spec;
        spec.depth = c.depth;
        spec.imageType = c.imageType;
        // No pixels are supplied, as these headers have to be turned down before pixel data
        // matters.
        const std::vector<uint8_t> file = MakeTga(spec, {});
        VX3D_TGAInfo info;
        EXPECT_EQ(VX3D_ParseTGAHeader(file.data(), file.size(), &info), 1);
        EXPECT_TRUE(Reports::AnyErrorContains(c.report)) << c.depth << " " << c.imageType;
        // Only an unsupported depth promises an invalid format in the result. For the compressed
        // files the depth is usable, and nothing is required of the format field.
        if (c.depth != 24 && c.depth != 32)
        {
            EXPECT_EQ(info.format, VX3D_PIXELFORMAT_INVALID);
        }
    }
}

TEST_F(TGALoaderTest, TruncatedFilesFailCleanly)
{
    TgaSpec spec;
    spec.width = 4;
    spec.height = 4;
    spec.depth = 32;
    spec.idLength = 10;
    spec.colourMapLength = 8;
    spec.colourMapBits = 24;
    const std::vector<uint8_t> file = MakeTga(spec, std::vector<uint32_t>(16, 0xFFFFFFFF));
    // Header 18, ID field 10 and a map of 8 entries at 3 bytes each put the first pixel at byte
    // 52.
    const size_t pixelStart = 18 + 10 + 24;

    // Every cut inside the header, the ID field and the colour map fails the header.
    for (size_t cut = 0; cut < pixelStart; ++cut)
    {
        // The copy has exactly the cut length, so its size is the true end of the data. The loop
        // starts at 0 and therefore covers an empty file too.
        std::vector<uint8_t> shortFile(file.begin(), file.begin() + static_cast<ptrdiff_t>(cut));
        VX3D_TGAInfo info;
        EXPECT_EQ(VX3D_ParseTGAHeader(shortFile.data(), shortFile.size(), &info), 1) << cut;

        VX3D_BinaryFileStream stream;
        // The open result is not checked, since what counts is that reading the header fails for
        // each length, zero included.
        stream.OpenMemory(shortFile.data(), static_cast<unsigned>(shortFile.size()), "short.tga");
        VX3D_PixelFormat format;
        int w, h;
        bool bottomUp;
        EXPECT_EQ(VX3D_ReadTGAHeader(stream, &format, &w, &h, &bottomUp), 1) << cut;
    }
    // A cut inside the pixels fails the image and writes nothing.
    std::vector<uint32_t> level(16, 0x55555555);
    // Clearing the reports of the header loop makes sure that the "truncated" message found below
    // comes from the conversion.
    Reports::Clear();
    // Sixteen 32-bit pixels need 64 bytes and 63 are offered. One missing byte refuses the whole
    // image, so the three rows that are complete are not converted either.
    EXPECT_EQ(VX3D_ConvertTGAImage(file.data() + pixelStart, 16 * 4 - 1, VX3D_PIXELFORMAT_A8R8G8B8,
                                   VX3D_PIXELFORMAT_R5G6B5, 4, 4, 16, level.data(), true),
              1);
    EXPECT_TRUE(Reports::AnyErrorContains("truncated"));
    for (uint32_t v : level)
        EXPECT_EQ(v, 0x55555555u);
}

TEST_F(TGALoaderTest, DestinationWithoutALayoutIsRefused)
{
    // Two rows of two 24-bit pixels make the 12 bytes passed below, so the source is complete and
    // only the destination format can cause the failure.
    const std::vector<uint8_t> file = sceneb::MakeSolidTga(2, 2, 24, 0xFFFFFF);
    uint32_t level[4] = {7, 7, 7, 7};
    // Format 0: reported per row, rows untouched.
    EXPECT_EQ(VX3D_ConvertTGAImage(file.data() + 18, 12, VX3D_PIXELFORMAT_R8G8B8, VX3D_PIXELFORMAT_NONE, 2, 2,
                                   8, level, true),
              1);
    // The image has two rows and the format is refused in each, giving two errors from one call.
    EXPECT_EQ(Reports::Errors().size(), 2u);
    // A device that has not chosen its formats yet (255).
    Reports::Clear();
    EXPECT_EQ(VX3D_ConvertTGAImage(file.data() + 18, 12, VX3D_PIXELFORMAT_R8G8B8, VX3D_PIXELFORMAT_INVALID, 2,
                                   2, 8, level, true),
              1);
    // Here the number of reports is left open; at least one is required, along with the failure
    // result and an untouched buffer.
    EXPECT_FALSE(Reports::Errors().empty());
    for (uint32_t v : level)
        EXPECT_EQ(v, 7u);
}

TEST_F(TGALoaderTest, FileExistsGoesThroughTheWindowsPathMapping)
{
    sceneb::ScratchFolder folder;
    // The file is stored under lower-case folders, while the queries use capitals and backslashes.
    // On a case-sensitive file system the lookup succeeds only if both letter case and separators
    // are mapped.
    ASSERT_TRUE(sceneb::WriteFile(folder.Path() / "textures" / "rgb" / "stone.tga", {1, 2, 3}));
    EXPECT_TRUE(FileExists("Textures\\RGB\\stone.tga"));
    EXPECT_FALSE(FileExists("Textures\\RGB\\missing.tga"));
    // An empty or null name counts as a file that does not exist and must not reach a failing file
    // call.
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(nullptr));
}

// The fuzzer's seed corpus (fuzz/corpus/TGAReaderFuzz) is these files: each depth,
// orientation, ID field and colour-map size, and a truncated one.
TEST_F(TGALoaderTest, SeedCorpusFilesReadBack)
{
    // The seeds are written below the build directory and stay there after the test, unlike files
    // made in a ScratchFolder.
    const std::filesystem::path out = std::filesystem::path(VX3D_BINARY_DIR) / "fuzz-seeds" / "TGAReaderFuzz";
    // A file to write and what to expect of it: complete is false when the end of the pixel data
    // is cut off, which makes the conversion fail.
    struct Seed
    {
        const char* name;
        TgaSpec spec;
        bool complete;
    };
    std::vector<Seed> seeds;
    // Two depths times two orientations give four files. The mapped and the cut one follow, so the
    // names run from seed0.tga to seed5.tga.
    for (int depth : {24, 32})
        for (bool topDown : {false, true})
        {
            TgaSpec spec;
            spec.width = 4;
            spec.height = 2;
            spec.depth = depth;
            spec.topDown = topDown;
            seeds.push_back({nullptr, spec, true});
        }
    // The ID field and three 15-bit entries of two bytes each move the pixels to 18 + 5 + 6 = 29.
    // Fields not set here keep the defaults of TgaSpec.
    TgaSpec mapped;
    mapped.idLength = 5;
    mapped.colourMapLength = 3;
    mapped.colourMapBits = 15;
    seeds.push_back({nullptr, mapped, true});
    TgaSpec cut;
    cut.width = 8;
    seeds.push_back({nullptr, cut, false});
    int index = 0;
    for (const Seed& seed : seeds)
    {
        std::vector<uint32_t> pixels(static_cast<size_t>(seed.spec.width) * seed.spec.height);
        // Neighbouring pixels differ in all channels, 0x40302010 and then 0x80604020. Larger
        // products lose their upper bits in the cast: the fourth pixel becomes 0x00C08040.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint32_t>(0x40302010u * (i + 1));
        std::vector<uint8_t> bytes = MakeTga(seed.spec, pixels);
        // A row of eight pixels is longer than the seven bytes removed, so the cut stays within
        // the pixels. That is why the header must still parse for this seed and only the
        // conversion returns 1.
        if (!seed.complete)
            for (int i = 0; i < 7; ++i)
                bytes.pop_back();
        ASSERT_TRUE(sceneb::WriteFile(out / ("seed" + std::to_string(index++) + ".tga"), bytes));
        VX3D_TGAInfo info;
        ASSERT_EQ(VX3D_ParseTGAHeader(bytes.data(), bytes.size(), &info), 0);
        // The destination has four bytes per pixel and no gap between rows, matching the pitch of
        // width * 4 passed below.
        std::vector<uint8_t> level(static_cast<size_t>(info.width) * info.height * 4);
        EXPECT_EQ(VX3D_ConvertTGAImage(bytes.data() + info.pixelOffset, bytes.size() - info.pixelOffset,
                                       info.format, VX3D_PIXELFORMAT_A8R8G8B8, info.width, info.height,
                                       info.width * 4, level.data(), info.bottomUp),
                  seed.complete ? 0 : 1);
    }
}

} // namespace
