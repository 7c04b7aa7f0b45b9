// MemoryChunk: a bump allocator that hands out pieces of fixed-size blocks and
// frees them all at once (the vertex-buffer builder keeps its hash-chain nodes
// here). Pieces are 8-byte aligned and never cross the end of a block; the
// owner calls FreeAll on every exit path.
#pragma once

#include "Utilities/BaseTypes.h"

class MemoryChunk
{
public:
    explicit MemoryChunk(int chunk_size);
    ~MemoryChunk();

    MemoryChunk(const MemoryChunk&) = delete;
    MemoryChunk& operator=(const MemoryChunk&) = delete;

    // A piece of n bytes. n >= chunk size is reported and gets a block of its
    // own; n <= 0 is refused with a report and gives null.
    void* Alloc(int n);

    // Frees every block; the allocator can be used again.
    void FreeAll();

    int GetChunkSize() const { return m_chunk_size; }
    int GetRemaining() const { return m_remaining; }
    int GetBlockCount() const;

    static constexpr int kAlignment = 8;

private:
    struct Block
    {
        u8* data;
        Block* next;
    };

    Block* m_head;    // newest block, or null
    int m_chunk_size; // bytes per block, fixed at construction
    int m_remaining;  // bytes not yet handed out in the head block; 0 without a block
};
