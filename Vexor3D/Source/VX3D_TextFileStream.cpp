// VX3D_TextFileStream: a whole text file in memory, cut into lines in place.
#include "VX3D_TextFileStream.h"

#include <cstring>
#include <new>

#include "Platform/Win32/Win32.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Util.h"

// Keeps a text in one buffer and hands it out as lines or raw bytes. OpenRead and OpenMemory get a
// buffer with three spare bytes and pass it to TakeBuffer, which ends the text and sets the
// position. The read methods share that position and stop at m_pEnd, which leaves out the spare
// bytes. Lines and in-place reads point into the buffer, so they must not be used after it is
// gone.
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
    BeginOpen(name);
    if (!name)
        return 1;
    FILE* file = VexorFOpen(name, "rb");
    if (!file)
        return 1;
    size_t got = 0;
    // The 3 is the spare room that TakeBuffer fills; with less it would write past the buffer.
    u8* buffer = LoadWholeFile(file, name, 3, 0x7FFFFFF0ul, 987, &got);
    if (!buffer)
        return 1;
    return TakeBuffer(buffer, static_cast<unsigned>(got));
}

int VX3D_TextFileStream::OpenMemory(const void* bytes, unsigned size, const char* name)
{
    BeginOpen(name);
    u8* buffer = CopyBuffer(bytes, size, 3);
    if (!buffer)
        return 1;
    return TakeBuffer(buffer, size);
}

int VX3D_TextFileStream::OpenWrite(const char* name)
{
    BeginOpen(name);
    // The same version choice as the binary writer.
    VX3D_BinaryFileStream chooser;
    chooser.SetWriteVersion();
    m_version = chooser.GetVersion();
    if (!name)
        return 1;
    return BeginWrite(name) ? 0 : 1;
}

// Accepts CR, LF or CR LF as one line end. A blank line gives an empty string; only the end of the
// data gives null.
char* VX3D_TextFileStream::ReadLine()
{
    if (!m_pMemory || m_pPosition >= m_pEnd)
        return nullptr;
    char* line = reinterpret_cast<char*>(m_pPosition);
    u8* p = m_pPosition;
    // The LF written past the data stops this scan.
    while (*p != '\r' && *p != '\n')
        ++p;
    // Saved before the terminator overwrites it, since the CR LF test needs it.
    u8 end = *p;
    *p = '\0';
    ++p;
    if (end == '\r' && p < m_pEnd && *p == '\n')
        ++p;
    // After a last line without an ending this lies one past m_pEnd, so end tests must use >= and
    // not ==.
    m_pPosition = p;
    return line;
}

bool VX3D_TextFileStream::ReadChecked(void* destination, unsigned count)
{
    if (!destination)
        return false;
    size_t left = m_pMemory && m_pPosition < m_pEnd ? static_cast<size_t>(m_pEnd - m_pPosition) : 0;
    // A short read still fills the destination: 8 bytes wanted with 3 left gives 3 bytes and 5
    // zeros.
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
        // Unlike ReadChecked, a short read leaves the position where it was.
        return nullptr;
    }
    const void* p = m_pPosition;
    m_pPosition += count;
    return p;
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
