// Bump allocator over fixed-size blocks.
#include "Utilities/MemoryChunk.h"

#include "VX3D_Util.h"

#include <cstddef>
#include <new>

// Hands out memory by moving an offset through the newest block, the head of a linked list, and
// releases it only as a whole. Construction allocates nothing: zero bytes remaining without a
// block makes the first Alloc create one. Alloc works out its position from the chunk size and the
// bytes remaining, so those two and the head must change together. FreeAll, which the destructor
// also runs, invalidates every piece handed out.
MemoryChunk::MemoryChunk(int chunk_size) : m_head(nullptr), m_chunk_size(chunk_size), m_remaining(0) {}

MemoryChunk::~MemoryChunk()
{
    FreeAll();
}

void* MemoryChunk::Alloc(int n)
{
    if (n <= 0)
    {
        VX3D_Error("MemoryChunk: refused allocation of %d bytes", n);
        return nullptr;
    }
    VX3D_ASSERT_AT(n < m_chunk_size, "Utilities/MemoryChunk.cpp", 67);
    if (n >= m_chunk_size)
    {
        // An oversized request gets a block of its own behind the head, so the
        // head keeps handing out what it has left.
        Block* block = new (std::nothrow) Block{nullptr, nullptr};
        if (block == nullptr)
        {
            return nullptr;
        }
        block->data = new (std::nothrow) u8[static_cast<size_t>(n)];
        if (block->data == nullptr)
        {
            delete block;
            return nullptr;
        }
        if (m_head != nullptr)
        {
            block->next = m_head->next;
            m_head->next = block;
        }
        else
        {
            // With no head to hide behind, the large block becomes the head. Zero remaining marks
            // it full, so the next small request opens a normal block.
            m_head = block;
            m_remaining = 0;
        }
        return block->data;
    }
    int offset = m_chunk_size - m_remaining;
    // Rounds up to a multiple of 8: after a 5-byte piece in a 64-byte block the offset 5 becomes
    // 8, and an 8-byte request then leaves 48.
    int aligned = (offset + (kAlignment - 1)) & ~(kAlignment - 1);
    if (m_head == nullptr || aligned > m_chunk_size - n)
    {
        Block* block = new (std::nothrow) Block{nullptr, m_head};
        if (block == nullptr)
        {
            return nullptr;
        }
        block->data = new (std::nothrow) u8[static_cast<size_t>(m_chunk_size)];
        if (block->data == nullptr)
        {
            delete block;
            return nullptr;
        }
        m_head = block;
        m_remaining = m_chunk_size;
        aligned = 0;
    }
    void* piece = m_head->data + aligned;
    m_remaining = m_chunk_size - aligned - n;
    return piece;
}

void MemoryChunk::FreeAll()
{
    while (m_head != nullptr)
    {
        Block* next = m_head->next;
        delete[] m_head->data;
        delete m_head;
        m_head = next;
    }
    m_remaining = 0;
}

int MemoryChunk::GetBlockCount() const
{
    int count = 0;
    for (const Block* b = m_head; b != nullptr; b = b->next)
    {
        ++count;
    }
    return count;
}
