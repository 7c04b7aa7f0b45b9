// VX3D_MemoryStream: bounded reads over a caller's buffer.
#include "VX3D_MemoryStream.h"

#include <cstring>

#include "VX3D_Util.h"

int VX3D_MemoryStream::Open(const void* buffer, unsigned size)
{
    m_pStart = static_cast<const u8*>(buffer);
    m_pPosition = m_pStart;
    m_size = buffer ? size : 0;
    return 0;
}

bool VX3D_MemoryStream::Read(void* destination, unsigned count)
{
    size_t left = m_pStart ? static_cast<size_t>(m_pStart + m_size - m_pPosition) : 0;
    if (count > left) {
        VX3D_ASSERT_AT(false, "VX3D_Stream", 1162);
        if (left)
            std::memcpy(destination, m_pPosition, left);
        std::memset(static_cast<u8*>(destination) + left, 0, count - left);
        if (m_pStart)
            m_pPosition = m_pStart + m_size;
        return false;
    }
    std::memcpy(destination, m_pPosition, count);
    m_pPosition += count;
    return true;
}

bool VX3D_MemoryStream::ReadChecked(void* destination, unsigned count)
{
    size_t left = m_pStart ? static_cast<size_t>(m_pStart + m_size - m_pPosition) : 0;
    VX3D_ASSERT_AT(count <= left, "VX3D_Stream", 1167);
    return Read(destination, count);
}

bool VX3D_MemoryStream::HasData() const
{
    return m_pStart && m_pPosition < m_pStart + m_size;
}
