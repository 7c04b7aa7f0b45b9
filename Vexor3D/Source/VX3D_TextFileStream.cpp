// VX3D_TextFileStream: a whole text file in memory, cut into lines in place.
#include "VX3D_TextFileStream.h"

#include <cstring>
#include <new>

#include "Platform/Win32/Win32.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Util.h"

VX3D_TextFileStream::~VX3D_TextFileStream()
{
    Close();
}

int VX3D_TextFileStream::TakeBuffer(u8* buffer, unsigned size)
{
    // Three bytes past the data guarantee that the last line ends.
    buffer[size] = '\n';
    buffer[size + 1] = '\r';
    buffer[size + 2] = '\0';
    m_pMemory = buffer;
    m_pPosition = buffer;
    m_pEnd = buffer + size;
    return 0;
}

int VX3D_TextFileStream::OpenRead(const char* name)
{
    Close();
    m_file_name = name;
    m_failed = false;
    if (!name)
        return 1;
    FILE* file = VexorFOpen(name, "rb");
    if (!file)
        return 1;
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
        if (std::fseek(file, 0, SEEK_SET) != 0)
            length = -1;
    }
    if (length < 0 || length > 0x7FFFFFF0L) {
        std::fclose(file);
        return 1;
    }
    u8* buffer = new (std::nothrow) u8[static_cast<size_t>(length) + 3];
    if (!buffer) {
        std::fclose(file);
        VX3D_Error("Out of memory reading '%s'", name);
        return 1;
    }
    size_t got = std::fread(buffer, 1, static_cast<size_t>(length), file);
    VX3D_ASSERT_AT(got == static_cast<size_t>(length), "VX3D_Stream", 987);
    std::fclose(file);
    return TakeBuffer(buffer, static_cast<unsigned>(got));
}

int VX3D_TextFileStream::OpenMemory(const void* bytes, unsigned size, const char* name)
{
    Close();
    m_file_name = name;
    m_failed = false;
    u8* buffer = new (std::nothrow) u8[static_cast<size_t>(size) + 3];
    if (!buffer)
        return 1;
    if (size)
        std::memcpy(buffer, bytes, size);
    return TakeBuffer(buffer, size);
}

int VX3D_TextFileStream::OpenWrite(const char* name)
{
    Close();
    m_file_name = name;
    m_failed = false;
    // The same version choice as the binary writer.
    VX3D_BinaryFileStream chooser;
    chooser.SetWriteVersion();
    m_version = chooser.GetVersion();
    if (!name)
        return 1;
    m_pFile = VexorFOpen(name, "wt");
    return m_pFile ? 0 : 1;
}

char* VX3D_TextFileStream::ReadLine()
{
    if (!m_pMemory || m_pPosition >= m_pEnd)
        return nullptr;
    char* line = reinterpret_cast<char*>(m_pPosition);
    u8* p = m_pPosition;
    // The LF written past the data stops this scan.
    while (*p != '\r' && *p != '\n')
        ++p;
    u8 end = *p;
    *p = '\0';
    ++p;
    if (end == '\r' && p < m_pEnd && *p == '\n')
        ++p;
    m_pPosition = p;
    return line;
}

void VX3D_TextFileStream::Write(const void* bytes, unsigned count)
{
    if (!m_pFile) {
        m_failed = true;
        return;
    }
    const u8* p = static_cast<const u8*>(bytes);
    for (unsigned i = 0; i < count; ++i) {
        if (std::fputc(p[i], m_pFile) == EOF) {
            m_failed = true;
            return;
        }
    }
}

void VX3D_TextFileStream::WriteBlock(const void* bytes, unsigned count)
{
    if (count == 0)
        return;
    if (!m_pFile || std::fwrite(bytes, count, 1, m_pFile) != 1)
        m_failed = true;
}

bool VX3D_TextFileStream::Read(void* destination, unsigned count)
{
    return ReadChecked(destination, count);
}

bool VX3D_TextFileStream::ReadChecked(void* destination, unsigned count)
{
    if (!destination)
        return false;
    size_t left = m_pMemory && m_pPosition < m_pEnd ? static_cast<size_t>(m_pEnd - m_pPosition) : 0;
    if (count > left) {
        if (!m_failed)
            VX3D_ASSERT_AT(false, "VX3D_Stream", 1033);
        m_failed = true;
        if (left)
            std::memcpy(destination, m_pPosition, left);
        std::memset(static_cast<u8*>(destination) + left, 0, count - left);
        if (m_pMemory)
            m_pPosition = m_pEnd;
        return false;
    }
    std::memcpy(destination, m_pPosition, count);
    m_pPosition += count;
    return true;
}

const void* VX3D_TextFileStream::ReadInPlace(unsigned count)
{
    size_t left = m_pMemory && m_pPosition < m_pEnd ? static_cast<size_t>(m_pEnd - m_pPosition) : 0;
    if (count > left) {
        if (!m_failed)
            VX3D_ASSERT_AT(false, "VX3D_Stream", 1044);
        m_failed = true;
        return nullptr;
    }
    const void* p = m_pPosition;
    m_pPosition += count;
    return p;
}

void VX3D_TextFileStream::Close()
{
    if (m_pMemory) {
        delete[] m_pMemory;
        m_pMemory = nullptr;
        m_pPosition = nullptr;
        m_pEnd = nullptr;
    } else if (m_pFile) {
        if (std::fclose(m_pFile) != 0)
            m_failed = true;
    }
    m_pFile = nullptr;
}

bool VX3D_TextFileStream::IsAtEnd()
{
    VX3D_ASSERT_AT(m_pMemory != nullptr, "VX3D_Stream", 954);
    return !m_pMemory || m_pPosition >= m_pEnd;
}

unsigned VX3D_TextFileStream::GetRemaining() const
{
    return m_pMemory && m_pPosition < m_pEnd ? static_cast<unsigned>(m_pEnd - m_pPosition) : 0u;
}
