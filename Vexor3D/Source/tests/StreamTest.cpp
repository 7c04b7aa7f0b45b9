// Streams: bounded binary reads, strings and matrices, writes that refuse what
// the format cannot hold, and text lines with every kind of line end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VX3D_BinaryFileStream.h"
#include "VX3D_MemoryStream.h"
#include "VX3D_TextFileStream.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

// Drives the stream classes through their public calls and compares values, return codes and the
// engine's reports. Binary input is built as bytes, opened with OpenMemory and read back in the
// order it was written, since the reader has to know the layout. A failed binary stream stays
// failed, so HasFailed can be asked once after a run of calls, even after Close. Reports gathers
// messages across calls, which is why tests clear it just before the step they count. Written
// files are looked at only after Close.
class Streams : public EngineFixture
{
};

TEST_F(Streams, ScalarsAndStringsReadBackAndNullStringsAreEmpty)
{
    VxmBuilder b;
    b.U8(7).U16(0xBEEF).U32(0x12345678).F32(1.5f).Str("name").Str(nullptr).U8(2);
    VX3D_BinaryFileStream s;
    ASSERT_EQ(s.OpenMemory(b.Bytes().data(), static_cast<unsigned>(b.Size()), "mem"), 0);
    EXPECT_EQ(s.ReadU8(), 7);
    EXPECT_EQ(s.ReadU16(), 0xBEEF);
    EXPECT_EQ(s.ReadU32(), 0x12345678u);
    EXPECT_EQ(s.ReadFloat(), 1.5f);
    // ReadString gives a new array that the caller frees with delete[]. A stored empty string
    // comes back as null instead, so there is nothing to free for it.
    char* name = s.ReadString();
    EXPECT_STREQ(name, "name");
    delete[] name;
    EXPECT_EQ(s.ReadString(), nullptr);
    // The last byte is 2, which shows that a nonzero byte other than 1 also reads as true.
    bool flag = false;
    s.ReadBool(&flag);
    EXPECT_TRUE(flag);
    EXPECT_TRUE(s.IsAtEnd());
    EXPECT_FALSE(s.HasFailed());
}

TEST_F(Streams, ReadsPastTheEndFailCleanlyAndOnce)
{
    struct Case
    {
        std::vector<unsigned char> bytes;
        const char* what;
    };
    // 0x10, 0x00 is a little-endian length of 16 with only two characters behind it.
    const Case cases[] = {
        {{0x05}, "u16 with one byte"},
        {{0x10, 0x00, 'a', 'b'}, "string longer than the data"},
        {{}, "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reports::Clear();
        VX3D_BinaryFileStream s;
        ASSERT_EQ(s.OpenMemory(c.bytes.data(), static_cast<unsigned>(c.bytes.size()), "mem"), 0);
        // Only the string case has four bytes, so the size picks the read to try. The other two
        // hold one byte and none, too few for a u16.
        if (c.bytes.size() == 4) {
            EXPECT_EQ(s.ReadString(), nullptr);
        } else {
            EXPECT_EQ(s.ReadU16(), 0);
        }
        EXPECT_TRUE(s.HasFailed());
        // After the first failure, reads give zero or null and Skip gives false, without a second
        // assertion.
        EXPECT_EQ(s.ReadU32(), 0u);
        EXPECT_EQ(s.ReadInPlace(1), nullptr);
        EXPECT_FALSE(s.Skip(1));
        EXPECT_EQ(Reports::Count(Reports::Errors(), "ASSERTION FAILED"), 1);
    }
}

TEST_F(Streams, ReadInPlaceHandsOutTheMemoryCopy)
{
    const unsigned char bytes[] = {1, 2, 3, 4};
    VX3D_BinaryFileStream s;
    ASSERT_EQ(s.OpenMemory(bytes, 4, "mem"), 0);
    const auto* p = static_cast<const unsigned char*>(s.ReadInPlace(3));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[2], 3);
    // ReadInPlace moves the position like any read: 3 of 4 bytes are gone, so a request for 2 is
    // refused whole.
    EXPECT_EQ(s.GetRemaining(), 1u);
    EXPECT_EQ(s.ReadInPlace(2), nullptr);
}

TEST_F(Streams, EmptyStreamIsAtEnd)
{
    VX3D_BinaryFileStream s;
    EXPECT_TRUE(s.IsAtEnd());
    s.Close();
    s.Close();
    EXPECT_EQ(s.OpenRead("no_such_file.vxm", true), 1);
    EXPECT_TRUE(s.IsAtEnd());
}

TEST_F(Streams, NonUnitMatrixRowsAreNormalisedWithAWarning)
{
    Matrix34 m = IDENTITY_MATRIX;
    // Both rows lie along an axis, with lengths 2 and 3, so normalising gives exact unit vectors
    // that can be compared with ==.
    m.X = Vector3(2.0f, 0.0f, 0.0f);
    m.Y = Vector3(0.0f, 0.0f, 3.0f);
    m.T = Vector3(4.0f, 5.0f, 6.0f);
    VxmBuilder b;
    b.Matrix(m).Identity();
    VX3D_BinaryFileStream s;
    ASSERT_EQ(s.OpenMemory(b.Bytes().data(), static_cast<unsigned>(b.Size()), "mem"), 0);
    Reports::Clear();
    Matrix34 read;
    s.ReadMatrix(&read);
    EXPECT_EQ(read.X, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(read.Y, Vector3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(read.T, m.T);
    // Two rows are off unit length, yet the matrix is reported once.
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "non-orthogonal matrix"), 1);
    Reports::Clear();
    // The identity matrix arrives intact only if the first read consumed exactly its own bytes.
    s.ReadMatrix(&read);
    EXPECT_EQ(Reports::Warnings().size(), 0u);
    EXPECT_EQ(read.Z, Vector3(0.0f, 0.0f, 1.0f));
}

TEST_F(Streams, WriterRefusesStringsItCannotStore)
{
    ScratchFolder folder;
    const std::vector<unsigned char> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    folder.Write("out.bin", earlier);
    VX3D_BinaryFileStream s;
    ASSERT_EQ(s.OpenWrite("out.bin"), 0);
    EXPECT_FLOAT_EQ(s.GetVersion(), 1.93f);
    s.WriteString("");
    s.WriteString(nullptr);
    s.WriteString("ab");
    EXPECT_FALSE(s.HasFailed());
    // A string's length is stored in two bytes, so 65535 characters are the most it can have.
    std::string big(70000, 'x');
    Reports::Clear();
    s.WriteString(big.c_str());
    EXPECT_TRUE(s.HasFailed());
    EXPECT_EQ(Reports::Count(Reports::Errors(), "70000"), 1);
    s.Close();
    // A stream that failed replaces nothing: the earlier file stays.
    EXPECT_EQ(folder.Read("out.bin"), earlier);
    EXPECT_TRUE(folder.Read("out.bin~0.tmp").empty());

    // The same strings without the refused one replace it.
    VX3D_BinaryFileStream good;
    ASSERT_EQ(good.OpenWrite("out.bin"), 0);
    good.WriteString("");
    good.WriteString(nullptr);
    good.WriteString("ab");
    good.Close();
    EXPECT_FALSE(good.HasFailed());
    // The empty and the null string both become a zero length of two bytes. "ab" is its length 2
    // and two characters, with no terminator.
    EXPECT_EQ(folder.Read("out.bin"), (std::vector<unsigned char>{0, 0, 0, 0, 2, 0, 'a', 'b'}));
}

TEST_F(Streams, OldFormatFlagChoosesVersionOnePointEight)
{
    ScratchFolder folder;
    // The flag has to be set before OpenWrite, after which the version is already chosen.
    m_engine->m_old_format_writer = 1;
    VX3D_BinaryFileStream s;
    ASSERT_EQ(s.OpenWrite("old.bin"), 0);
    EXPECT_EQ(s.GetVersion(), 1.8f);
}

TEST_F(Streams, WritesToAFullDiskAreFailures)
{
    VX3D_BinaryFileStream s;
    if (s.OpenWrite("/dev/full") != 0)
        GTEST_SKIP() << "no /dev/full";
    std::vector<char> block(1 << 16, 'z');
    s.WriteBlock(block.data(), static_cast<unsigned>(block.size()));
    s.WriteBlock(block.data(), static_cast<unsigned>(block.size()));
    // Buffered data may reach the device only when it is flushed, so the failure is asked for
    // after Close.
    s.Close();
    EXPECT_TRUE(s.HasFailed());
}

TEST_F(Streams, TextLinesEndAtCrLfLfAndLoneCr)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> lines;
    };
    // A CR LF pair ends one line, while two lone CRs end two, giving the empty line between "b"
    // and "c". A single "\n" is one empty line, but empty text has no lines.
    const Case cases[] = {
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"one\ntwo\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},
        {"one\r\n\r\nthree", {"one", "", "three"}},
        {"a\n\nb\r\rc\r\n", {"a", "", "b", "", "c"}},
        {"last line without end", {"last line without end"}},
        {"", {}},
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        VX3D_TextFileStream s;
        ASSERT_EQ(s.OpenMemory(c.text.data(), static_cast<unsigned>(c.text.size()), "mem"), 0);
        std::vector<std::string> got;
        // An empty line is a non-null pointer to "", so only the end of the data stops the loop.
        while (char* line = s.ReadLine())
            got.push_back(line);
        EXPECT_EQ(got, c.lines);
    }
}

TEST_F(Streams, TextFileReadsWholeFromDisk)
{
    ScratchFolder folder;
    folder.WriteText("Sprites/table.txt", "first\r\nsecond");
    VX3D_TextFileStream s;
    // The file was written with a forward slash, so OpenRead has to accept a backslash as
    // separator too.
    ASSERT_EQ(s.OpenRead("Sprites\\table.txt"), 0);
    EXPECT_STREQ(s.ReadLine(), "first");
    EXPECT_STREQ(s.ReadLine(), "second");
    EXPECT_EQ(s.ReadLine(), nullptr);
    EXPECT_TRUE(s.IsAtEnd());
    EXPECT_EQ(s.OpenRead("Sprites\\missing.txt"), 1);
}

TEST_F(Streams, MemoryStreamStaysInsideItsBuffer)
{
    const unsigned char bytes[] = {9, 8, 7};
    VX3D_MemoryStream s;
    s.Open(bytes, 3);
    // Filled with ones so that the zero found in out[1] later must have been written by Read.
    unsigned char out[4] = {1, 1, 1, 1};
    EXPECT_TRUE(s.Read(out, 2));
    EXPECT_TRUE(s.HasData());
    Reports::Clear();
    // One byte is left: it is delivered, the rest is cleared and the call still returns false.
    EXPECT_FALSE(s.Read(out, 4));
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(out[1], 0);
    EXPECT_FALSE(s.HasData());
    EXPECT_FALSE(s.ReadChecked(out, 1));
    EXPECT_EQ(Reports::Errors().size(), 1u);
}
