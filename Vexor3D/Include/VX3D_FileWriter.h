// VX3D_FileWriter: writes a whole file so that the file of that name is either
// the earlier one or the complete new one, never a part of either.
//
// The bytes go to a new temporary file in the target's folder; Commit writes
// out the buffer, flushes the file to the disk, closes it and only then renames
// it over the target. A failed write (full disk, file-size limit), flush, close
// or rename removes the temporary file, leaves the target as it was and is
// reported as an error. A device (a pipe, /dev/null) cannot be replaced: it is
// written in place. The file streams (VXM scene files, text files) and the BMP
// writer write through it.
#pragma once

#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Utilities/BaseTypes.h"

class VX3D_FileWriter
{
public:
    VX3D_FileWriter() = default;
    // An uncommitted file is abandoned.
    ~VX3D_FileWriter();
    VX3D_FileWriter(const VX3D_FileWriter&) = delete;
    VX3D_FileWriter& operator=(const VX3D_FileWriter&) = delete;

    // Starts a new file for name (Windows form). False when the temporary
    // file cannot be created (nothing is reported: the caller says why it
    // wanted the file); GetError then tells why.
    bool Open(const char* name);
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

    // Buffers the bytes, writing out whole buffers; false once a write has failed.
    bool Write(const void* bytes, size_t count);
    // Writes out the buffer now; false once a write has failed.
    bool Flush();

    // Replaces the target with what was written. False (reported) when any
    // step failed, also an earlier write; the target is then as it was.
    bool Commit();
    // Drops what was written; the target stays as it was. Nothing is reported.
    void Abandon();

    bool HasFailed() const { return m_error != 0; }
    // The Win32 error of the first failure, 0 when there was none.
    DWORD GetError() const { return m_error; }
    // A short text for a Win32 error of a file write ("the disk is full").
    static const char* DescribeError(DWORD error, char* buffer, size_t size);

private:
    void Fail(DWORD error);
    void Report() const;

    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::string m_target;     // as given, Windows form
    std::string m_temporary;  // in the target's folder; empty when written in place
    std::vector<u8> m_buffer; // bytes not yet written out
    DWORD m_error = 0;
};
