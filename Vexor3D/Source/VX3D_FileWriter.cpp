// VX3D_FileWriter: a whole file written beside its target, then renamed over it.
#include "VX3D_FileWriter.h"

#include <cstdio>
#include <cstring>

#include "VX3D_Util.h"

namespace
{
// Bytes gathered before one WriteFile call.
constexpr size_t kBufferSize = 64 * 1024;
// Temporary names tried before giving up ("name~0.tmp" .. "name~99.tmp").
constexpr int kTemporaryNames = 100;
} // namespace

// Writes a file so that its target is either replaced whole or left alone. Open() creates a
// temporary file beside the target, Write() gathers bytes and passes them on through Flush(), and
// Commit() flushes, closes and renames. The first error sticks and stops later writes, and
// Commit() then deletes the temporary file and reports. Without a Commit(), destruction or a new
// Open() discards the output. A device is written directly, which an empty temporary name marks.
VX3D_FileWriter::~VX3D_FileWriter()
{
    Abandon();
}

bool VX3D_FileWriter::Open(const char* name)
{
    Abandon();
    m_error = 0;
    if (!name || !*name)
    {
        m_error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    // A folder of that name is not replaced by a file.
    const DWORD attributes = GetFileAttributesA(name);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        m_error = ERROR_ACCESS_DENIED;
        return false;
    }
    m_target = name;
    m_buffer.clear();
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DEVICE))
    {
        m_file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (m_file != INVALID_HANDLE_VALUE)
            return true;
        m_error = GetLastError();
        m_target.clear();
        return false;
    }
    // A name left taken (a save cut off earlier) is passed over, not held against this save.
    for (int i = 0; i < kTemporaryNames; ++i)
    {
        char suffix[16];
        // "save.dat" is written as "save.dat~0.tmp". Being in the same folder keeps it on the same
        // volume, which the rename needs because copying is not allowed there.
        std::snprintf(suffix, sizeof(suffix), "~%d.tmp", i);
        m_temporary = m_target + suffix;
        m_file = CreateFileA(m_temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
        if (m_file != INVALID_HANDLE_VALUE)
        {
            // Names already taken have left an error here; kept, it would make Fail() ignore the
            // first real one.
            m_error = 0;
            m_buffer.reserve(kBufferSize);
            return true;
        }
        m_error = GetLastError();
        // Any other error, such as a missing folder, would meet every name alike, so the search
        // ends.
        if (m_error != ERROR_FILE_EXISTS && m_error != ERROR_ALREADY_EXISTS)
            break;
    }
    m_temporary.clear();
    m_target.clear();
    return false;
}

// Keeps the first error, since later ones are often its consequences. A code of 0 is replaced so
// that a failure cannot pass for success.
void VX3D_FileWriter::Fail(DWORD error)
{
    if (m_error == 0)
        m_error = error != 0 ? error : ERROR_INVALID_FUNCTION;
}

bool VX3D_FileWriter::Flush()
{
    if (m_buffer.empty())
        return !HasFailed();
    if (!IsOpen())
        Fail(ERROR_INVALID_HANDLE);
    if (!HasFailed())
    {
        DWORD written = 0;
        if (!WriteFile(m_file, m_buffer.data(), static_cast<DWORD>(m_buffer.size()), &written, nullptr) ||
            written != m_buffer.size())
            Fail(GetLastError());
    }
    // Emptied even after a failure, so Write() always finds room in the buffer.
    m_buffer.clear();
    return !HasFailed();
}

bool VX3D_FileWriter::Write(const void* bytes, size_t count)
{
    if (!IsOpen())
    {
        Fail(ERROR_INVALID_HANDLE);
        return false;
    }
    if (HasFailed())
        return false;
    const u8* p = static_cast<const u8*>(bytes);
    // Writing 100000 bytes to an empty buffer copies 65536, flushes, then leaves 34464 waiting for
    // the next flush.
    while (count > 0)
    {
        const size_t room = kBufferSize - m_buffer.size();
        const size_t n = count < room ? count : room;
        m_buffer.insert(m_buffer.end(), p, p + n);
        p += n;
        count -= n;
        if (m_buffer.size() == kBufferSize && !Flush())
            return false;
    }
    return true;
}

bool VX3D_FileWriter::Commit()
{
    if (!IsOpen())
        return false;
    const bool inPlace = m_temporary.empty();
    Flush();
    // A device need not keep what it is sent: only a file is flushed to the disk.
    if (!HasFailed() && !inPlace && !FlushFileBuffers(m_file))
        Fail(GetLastError());
    if (!CloseHandle(m_file) && !HasFailed())
        Fail(GetLastError());
    // The handle was opened without sharing, so it must be closed before the file can be renamed
    // or deleted.
    m_file = INVALID_HANDLE_VALUE;
    if (!HasFailed() && !inPlace &&
        !MoveFileExA(m_temporary.c_str(), m_target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(GetLastError());
    if (HasFailed())
    {
        if (!inPlace)
            DeleteFileA(m_temporary.c_str());
        // Reported before the names are cleared, because the message quotes the target.
        Report();
    }
    m_temporary.clear();
    m_target.clear();
    m_buffer.clear();
    return !HasFailed();
}

void VX3D_FileWriter::Report() const
{
    char reason[64];
    VX3D_Error("Cannot write '%.200s' (%s): the file is left as it was", m_target.c_str(),
               DescribeError(m_error, reason, sizeof(reason)));
}

// Leaves the error code untouched and does nothing harmful when no file is open, so it can be
// called repeatedly.
void VX3D_FileWriter::Abandon()
{
    if (IsOpen())
    {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
        if (!m_temporary.empty())
            DeleteFileA(m_temporary.c_str());
    }
    m_temporary.clear();
    m_target.clear();
    m_buffer.clear();
}

// Returns either a literal or the caller's buffer, so the buffer must live as long as the text is
// used.
const char* VX3D_FileWriter::DescribeError(DWORD error, char* buffer, size_t size)
{
    switch (error)
    {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_FILE_TOO_LARGE:
        return "the file is too large";
    case ERROR_ACCESS_DENIED:
        return "access is denied";
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return "the folder does not exist";
    default:
        std::snprintf(buffer, size, "error %lu", static_cast<unsigned long>(error));
        return buffer;
    }
}
