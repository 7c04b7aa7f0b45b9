// MemoryChunk: blocks, alignment, oversized and refused requests.
#include "Utilities/MemoryChunk.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Carves pieces from blocks of a fixed size and checks where they lie, how many blocks exist and
// how much of the current one is left. A block is taken only when a request needs it, so a new
// chunk has none. The tests cover an exact fill, mixed sizes, requests too large for a block and
// requests of no size.
TEST(MemoryChunkTest, HundredSixteenBytePiecesFillOneBlock)
{
    ReportCapture reports;
    MemoryChunk chunk(1600);
    EXPECT_EQ(chunk.GetBlockCount(), 0);
    EXPECT_EQ(chunk.GetRemaining(), 0);
    u8* first = static_cast<u8*>(chunk.Alloc(16));
    for (int i = 1; i < 100; ++i)
    {
        u8* piece = static_cast<u8*>(chunk.Alloc(16));
        // 100 pieces of 16 bytes fill 1600 exactly, so piece i lies 16 * i bytes after the first
        // and no padding or header comes between them.
        EXPECT_EQ(piece, first + 16 * i); // back to back
    }
    EXPECT_EQ(chunk.GetBlockCount(), 1);
    EXPECT_EQ(chunk.GetRemaining(), 0);
    void* second_block = chunk.Alloc(16);
    EXPECT_EQ(chunk.GetBlockCount(), 2);
    EXPECT_EQ(chunk.GetRemaining(), 1600 - 16);
    EXPECT_NE(second_block, first + 1600);
    // This gives back every block, which ends the life of all pieces handed out, but keeps the
    // block size for later requests.
    chunk.FreeAll();
    EXPECT_EQ(chunk.GetBlockCount(), 0);
    EXPECT_EQ(chunk.GetRemaining(), 0);
    EXPECT_EQ(chunk.GetChunkSize(), 1600);
    EXPECT_NE(chunk.Alloc(8), nullptr); // usable again
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(MemoryChunkTest, PiecesAreAlignedAndStayInsideTheirBlock)
{
    MemoryChunk chunk(100);
    // The sizes sum to 176 bytes, so a block of 100 has to be followed by another. Most are odd or
    // uneven to force padding.
    const int sizes[] = {3, 12, 1, 7, 20, 5, 9, 30, 2, 11, 13, 17, 40, 6};
    for (int n : sizes)
    {
        u8* piece = static_cast<u8*>(chunk.Alloc(n));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % MemoryChunk::kAlignment, 0u) << n;
        // Padding counts against the block too; a remainder below zero would mean that a piece ran
        // past the end.
        EXPECT_GE(chunk.GetRemaining(), 0);
        // Writing the whole piece must stay inside the block (ASan checks this).
        std::memset(piece, 0xAB, static_cast<size_t>(n));
    }
}

TEST(MemoryChunkTest, OversizedRequestIsReportedAndGetsABlockOfItsOwn)
{
    ReportCapture reports;
    MemoryChunk chunk(64);
    u8* small = static_cast<u8*>(chunk.Alloc(8));
    const int remaining = chunk.GetRemaining();
    // A request equal to the block size already counts as oversized, so both 64 and 200 are
    // reported, and both still get memory.
    for (int n : {64, 200})
    {
        u8* big = static_cast<u8*>(chunk.Alloc(n));
        ASSERT_NE(big, nullptr);
        std::memset(big, 0xCD, static_cast<size_t>(n));
    }
    EXPECT_EQ(reports.CountAssertions("Utilities/MemoryChunk.cpp", 67), 2);
    // The current block keeps handing out what it has left.
    EXPECT_EQ(chunk.GetRemaining(), remaining);
    EXPECT_EQ(static_cast<u8*>(chunk.Alloc(8)), small + 8);
    // One shared block for the small pieces and one for each of the two big requests.
    EXPECT_EQ(chunk.GetBlockCount(), 3);
}

TEST(MemoryChunkTest, NonPositiveRequestsAreRefused)
{
    ReportCapture reports;
    MemoryChunk chunk(64);
    EXPECT_EQ(chunk.Alloc(0), nullptr);
    EXPECT_EQ(chunk.Alloc(-16), nullptr);
    EXPECT_EQ(reports.Errors().size(), 2u);
    // The refusal comes before any block is taken, so the chunk stays empty.
    EXPECT_EQ(chunk.GetBlockCount(), 0);
}
