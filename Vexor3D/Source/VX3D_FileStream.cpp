// VX3D_FileStream: opening, writing and closing shared by the file streams.
#include "VX3D_Stream.h"

#include <cstring>
#include <new>

#include "VX3D_FileWriter.h"
#include "VX3D_Util.h"

// Holds the opening, writing and closing steps that the file streams share. Input can be loaded
// whole into a heap buffer, while output goes through a VX3D_FileWriter that replaces its target
// only when committed. BeginOpen() closes whatever was open, BeginWrite() attaches the writer, and
// Close() commits or abandons it according to the failure flag. Destroying a stream closes it too,
// so pending output is committed then.
VX3D_FileStream::~VX3D_FileStream()
{
    Close();
}

void VX3D_FileStream::BeginOpen(const char* name)
{
    Close();
    m_file_name = name;
    // Reset after Close(), which may itself set the flag for the previous file. Until the next
    // open, the flag still tells how that file ended.
    m_failed = false;
}

// Takes over the file handle and closes it on every path. The spare bytes past the data are left
// uninitialised, and an empty file gives a valid buffer with size 0, not null.
u8* VX3D_FileStream::LoadWholeFile(FILE* file, const char* name, size_t spare, unsigned long maxLength,
                                   int assertLine, size_t* size)
{
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
        if (std::fseek(file, 0, SEEK_SET) != 0)
            length = -1;
    }
    if (length < 0 || static_cast<unsigned long>(length) > maxLength) {
        std::fclose(file);
        return nullptr;
    }
    u8* buffer = new (std::nothrow) u8[static_cast<size_t>(length) + spare];
    if (!buffer) {
        std::fclose(file);
        VX3D_Error("Out of memory reading '%s'", name);
        return nullptr;
    }
    size_t got = std::fread(buffer, 1, static_cast<size_t>(length), file);
    VX3D_ASSERT_AT(got == static_cast<size_t>(length), "VX3D_Stream", assertLine);
    std::fclose(file);
    *size = got;
    return buffer;
}

u8* VX3D_FileStream::CopyBuffer(const void* bytes, unsigned size, size_t spare)
{
    u8* buffer = new (std::nothrow) u8[static_cast<size_t>(size) + spare];
    if (buffer && size)
        std::memcpy(buffer, bytes, size);
    return buffer;
}

// Expects no writer to be attached, which the Close() in BeginOpen() ensures.
bool VX3D_FileStream::BeginWrite(const char* name)
{
    m_pWriter = new (std::nothrow) VX3D_FileWriter;
    if (m_pWriter && m_pWriter->Open(name))
        return true;
    delete m_pWriter;
    m_pWriter = nullptr;
    return false;
}

void VX3D_FileStream::Write(const void* bytes, unsigned count)
{
    if (m_pWriter) {
        if (!m_pWriter->Write(bytes, count))
            m_failed = true;
        return;
    }
    // Files are written through the writer only: an open file is one being
    // read, which takes no bytes.
    if (!m_pFile || count > 0)
        m_failed = true;
}

// An empty block succeeds even without a writer, whereas an empty Write() fails when neither a
// writer nor a file is open.
void VX3D_FileStream::WriteBlock(const void* bytes, unsigned count)
{
    if (count == 0)
        return;
    if (!m_pWriter || !m_pWriter->Write(bytes, count))
        m_failed = true;
}

void VX3D_FileStream::Close()
{
    if (m_pWriter) {
        // A stream that failed replaces nothing; a failed write to the file is
        // reported by the writer.
        if (m_failed && !m_pWriter->HasFailed())
            m_pWriter->Abandon();
        else if (!m_pWriter->Commit())
            m_failed = true;
        delete m_pWriter;
        m_pWriter = nullptr;
    }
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
