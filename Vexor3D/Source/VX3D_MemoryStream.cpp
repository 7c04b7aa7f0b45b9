// VX3D_MemoryStream: bounded reads over a caller's buffer.
#include "VX3D_MemoryStream.h"

#include <cstring>

#include "VX3D_Util.h"

// Serves sequential reads from a buffer that is borrowed, not copied, so the caller must keep it
// alive while reading. Both read methods share one bounded copy, which advances the position and
// returns false on a short read. Opening again rewinds the stream and allows one new report.
int VX3D_MemoryStream::Open(const void* buffer, unsigned size)
{
    m_pStart = static_cast<const u8*>(buffer);
    m_pPosition = m_pStart;
    m_size = buffer ? size : 0;
    m_reported = false;
    return 0;
}

namespace
{
// Copies what is there of count bytes and zeroes the rest.
bool CopyBounded(void* destination, unsigned count, const u8*& position, const u8* end, bool& reported, int line)
{
    size_t left = position && end > position ? static_cast<size_t>(end - position) : 0;
    // With 3 bytes left and 8 asked for, 3 are copied, 5 are zeroed and the position moves to the
    // end.
    if (count > left) {
        if (!reported)
            VX3D_ASSERT_AT(false, "VX3D_Stream", line);
        reported = true;
        if (left)
            std::memcpy(destination, position, left);
        std::memset(static_cast<u8*>(destination) + left, 0, count - left);
        if (position)
            position = end;
        return false;
    }
    std::memcpy(destination, position, count);
    position += count;
    return true;
}
} // namespace

bool VX3D_MemoryStream::Read(void* destination, unsigned count)
{
    return CopyBounded(destination, count, m_pPosition, m_pStart ? m_pStart + m_size : nullptr, m_reported, 1162);
}

bool VX3D_MemoryStream::ReadChecked(void* destination, unsigned count)
{
    return CopyBounded(destination, count, m_pPosition, m_pStart ? m_pStart + m_size : nullptr, m_reported, 1167);
}

bool VX3D_MemoryStream::HasData() const
{
    return m_pStart && m_pPosition < m_pStart + m_size;
}
