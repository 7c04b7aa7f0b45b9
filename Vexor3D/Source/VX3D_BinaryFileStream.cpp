// VX3D_BinaryFileStream: opening, bounded reads, writes, strings and matrices.
// The VXM reader and writer are in VX3D_BinaryFileStream_VXM.cpp.
#include "VX3D_BinaryFileStream.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Platform/Win32/Win32.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Util.h"

// Presents a memory buffer or an open file as one byte stream. In memory mode m_pPosition moves
// from m_pMemory towards m_pEnd; otherwise reads go to m_pFile. A short read sets m_failed, which
// later reads leave set, and the integer readers then return zero, so a caller can read a run of
// fields and test for failure once. The open methods call BeginOpen first and return 0 on success,
// 1 on failure.
int VX3D_BinaryFileStream::OpenRead(const char* name, bool wholeFile)
{
    BeginOpen(name);
    if (!name)
        return 1;
    m_pFile = VexorFOpen(name, "rb");
    if (!m_pFile)
        return 1;
    if (!wholeFile)
        return 0;
    // One spare byte so that an empty file still has a buffer.
    size_t got = 0;
    m_pMemory = LoadWholeFile(m_pFile, name, 1, 0x7FFFFFFFul, 853, &got);
    // Cleared before the result is tested, so a failed load leaves neither buffer nor file, and
    // IsAtEnd then returns true.
    m_pFile = nullptr;
    if (!m_pMemory)
        return 1;
    m_pPosition = m_pMemory;
    m_pEnd = m_pMemory + got;
    return 0;
}

int VX3D_BinaryFileStream::OpenMemory(const void* bytes, unsigned size, const char* name)
{
    BeginOpen(name);
    m_pMemory = CopyBuffer(bytes, size, 1);
    if (!m_pMemory)
        return 1;
    m_pPosition = m_pMemory;
    m_pEnd = m_pMemory + size;
    return 0;
}

int VX3D_BinaryFileStream::OpenWrite(const char* name)
{
    BeginOpen(name);
    // Chosen before anything is written, because the header and the version gates of the VXM
    // writer all use m_version.
    SetWriteVersion();
    if (!name)
        return 1;
    return BeginWrite(name) ? 0 : 1;
}

void VX3D_BinaryFileStream::SetWriteVersion()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    m_version = (engine && engine->m_old_format_writer) ? VX3D_VXM_VERSION_1_8 : VX3D_VXM_VERSION_1_93;
}

void VX3D_BinaryFileStream::ReadOverrun(int line)
{
    // One report per stream: a truncated file would otherwise flood the log.
    if (!m_failed)
        VX3D_ASSERT_AT(false, "VX3D_Stream", line);
    m_failed = true;
}

bool VX3D_BinaryFileStream::ReadChecked(void* destination, unsigned count)
{
    VX3D_ASSERT_AT(destination != nullptr, "VX3D_Stream", 900);
    if (!destination)
        return false;
    if (m_pMemory) {
        size_t left = static_cast<size_t>(m_pEnd - m_pPosition);
        if (count > left) {
            // With 4 bytes asked for and 1 left, that byte is copied, the other 3 become zero and
            // the position moves to the end, so the destination is filled even on failure.
            ReadOverrun(903);
            std::memcpy(destination, m_pPosition, left);
            std::memset(static_cast<u8*>(destination) + left, 0, count - left);
            m_pPosition = m_pEnd;
            return false;
        }
        std::memcpy(destination, m_pPosition, count);
        m_pPosition += count;
        return true;
    }
    VX3D_ASSERT_AT(m_pFile != nullptr, "VX3D_Stream", 909);
    size_t got = m_pFile ? std::fread(destination, 1, count, m_pFile) : 0;
    if (got < count) {
        std::memset(static_cast<u8*>(destination) + got, 0, count - got);
        m_failed = true;
        return false;
    }
    return true;
}

// The result points into the stream's own buffer, so it is good only while that buffer lives.
// Unlike ReadChecked it gives no partial data: a short buffer yields null. It works in memory mode
// only.
const void* VX3D_BinaryFileStream::ReadInPlace(unsigned count)
{
    VX3D_ASSERT_AT(m_pMemory != nullptr, "VX3D_Stream", 916);
    if (!m_pMemory) {
        m_failed = true;
        return nullptr;
    }
    // The count is compared with the bytes left, not added to the position first, so a huge count
    // never forms a pointer beyond the buffer.
    if (count > static_cast<size_t>(m_pEnd - m_pPosition)) {
        ReadOverrun(919);
        m_pPosition = m_pEnd;
        return nullptr;
    }
    const void* p = m_pPosition;
    m_pPosition += count;
    return p;
}

bool VX3D_BinaryFileStream::Skip(unsigned count)
{
    if (m_pMemory) {
        if (count > static_cast<size_t>(m_pEnd - m_pPosition)) {
            ReadOverrun(919);
            m_pPosition = m_pEnd;
            return false;
        }
        m_pPosition += count;
        return true;
    }
    if (m_pFile && std::fseek(m_pFile, static_cast<long>(count), SEEK_CUR) == 0)
        return true;
    m_failed = true;
    return false;
}

// The two modes differ: memory mode reports the end as soon as the last byte is consumed, file
// mode only after a read has run into it.
bool VX3D_BinaryFileStream::IsAtEnd()
{
    if (m_pMemory)
        return m_pPosition >= m_pEnd;
    if (m_pFile)
        return std::feof(m_pFile) != 0;
    return true;
}

// File mode also gives 0, so a caller must check that the stream is in memory before taking 0 to
// mean no data.
unsigned VX3D_BinaryFileStream::GetRemaining() const
{
    return m_pMemory ? static_cast<unsigned>(m_pEnd - m_pPosition) : 0u;
}

// The caller owns the result and frees it with delete[]. Null stands for an empty string as well
// as for a failure; only the failed flag tells them apart.
char* VX3D_BinaryFileStream::ReadString()
{
    u16 length = ReadU16();
    if (length == 0 || m_failed)
        return nullptr;
    char* text = new (std::nothrow) char[static_cast<size_t>(length) + 1];
    if (!text) {
        // The characters are passed over so that the next field is still read from its right
        // place.
        Skip(length);
        return nullptr;
    }
    if (!Read(text, length)) {
        delete[] text;
        return nullptr;
    }
    text[length] = '\0';
    return text;
}

void VX3D_BinaryFileStream::WriteString(const char* text)
{
    size_t length = text ? std::strlen(text) : 0;
    if (length > VX3D_VXM_MAX_COUNT) {
        VX3D_Error("Cannot write a string of %u bytes to '%s' (at most 65535)", static_cast<unsigned>(length),
                   m_file_name ? m_file_name : "");
        m_failed = true;
        // An empty string is written instead, which keeps the record's layout while the failed
        // flag marks the output as bad.
        length = 0;
    }
    WriteU16(static_cast<u16>(length));
    if (length)
        WriteBlock(text, static_cast<unsigned>(length));
}

// On false a count of 0 has already been written, so the caller must leave out the records.
bool VX3D_BinaryFileStream::WriteCount(unsigned count, const char* what)
{
    if (count > VX3D_VXM_MAX_COUNT) {
        VX3D_Error("Cannot write %u %s to '%s' (at most 65535)", count, what, m_file_name ? m_file_name : "");
        m_failed = true;
        WriteU16(0);
        return false;
    }
    WriteU16(static_cast<u16>(count));
    return true;
}

void VX3D_BinaryFileStream::ReadBool(bool* out)
{
    *out = ReadU8() != 0;
}

void VX3D_BinaryFileStream::WriteMatrix(const Matrix34& m)
{
    const float* f = m.Data();
    for (int i = 0; i < 12; ++i)
        Write(&f[i], 4);
}

void VX3D_BinaryFileStream::ReadMatrix(Matrix34* out)
{
    Matrix34 m;
    float* f = m.Data();
    for (int row = 0; row < 4; ++row)
        Read(f + row * 3, 12);
    // The zeros of a read that ran out, or values that are not numbers, are
    // no matrix to warn about: the caller reports the real error.
    bool finite = true;
    for (int i = 0; i < 12; ++i)
        finite = finite && std::isfinite(f[i]);
    if (!m_failed && finite && !Matrix34::IsOrthonormal(m)) {
        VX3D_Warning("vxm contains non-orthogonal matrix - transform will be normalized.");
        Vector3* rows[3] = {&m.X, &m.Y, &m.Z};
        for (Vector3* r : rows) {
            // A row (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). Only the lengths of the
            // three axes change: the angles between them and the translation stay as read.
            float length = std::sqrt(r->x * r->x + r->y * r->y + r->z * r->z);
            // A zero row (or one whose length overflows) stays as read.
            if (length > 0.0f && std::isfinite(length))
                *r = *r * (1.0f / length);
        }
    }
    *out = m;
}

u8 VX3D_BinaryFileStream::ReadU8()
{
    u8 v = 0;
    return Read(&v, 1) ? v : 0;
}

u16 VX3D_BinaryFileStream::ReadU16()
{
    u8 b[2] = {0, 0};
    if (!Read(b, 2))
        return 0;
    // The low byte comes first whatever the host's order: bytes 0x34, 0x12 give 0x1234.
    return static_cast<u16>(b[0] | (b[1] << 8));
}

u32 VX3D_BinaryFileStream::ReadU32()
{
    u8 b[4] = {0, 0, 0, 0};
    if (!Read(b, 4))
        return 0;
    return static_cast<u32>(b[0]) | (static_cast<u32>(b[1]) << 8) | (static_cast<u32>(b[2]) << 16) |
           (static_cast<u32>(b[3]) << 24);
}

float VX3D_BinaryFileStream::ReadFloat()
{
    u32 bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

void VX3D_BinaryFileStream::WriteU8(u8 value)
{
    Write(&value, 1);
}

void VX3D_BinaryFileStream::WriteU16(u16 value)
{
    u8 b[2] = {static_cast<u8>(value), static_cast<u8>(value >> 8)};
    Write(b, 2);
}

void VX3D_BinaryFileStream::WriteU32(u32 value)
{
    u8 b[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
               static_cast<u8>(value >> 24)};
    Write(b, 4);
}

void VX3D_BinaryFileStream::WriteFloat(float value)
{
    u32 bits;
    std::memcpy(&bits, &value, 4);
    WriteU32(bits);
}
