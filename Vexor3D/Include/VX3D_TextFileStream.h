// VX3D_TextFileStream: a whole text definition file held in memory, handed out
// line by line to the text-file parser. CR LF, LF and a lone CR each end a
// line; lines live in the memory copy (their line end overwritten with NUL).
#pragma once

#include <cstdio>

#include "Utilities/BaseTypes.h"
#include "VX3D_Stream.h"

class VX3D_TextFileStream : public VX3D_FileStream
{
public:
    VX3D_TextFileStream() = default;

    // Reads the whole file; 0 on success, 1 when it does not open or read.
    int OpenRead(const char* name);
    // A copy of a caller's buffer as the file (tests, fuzzers); 0 on success.
    int OpenMemory(const void* bytes, unsigned size, const char* name);
    int OpenWrite(const char* name);

    // The next line, or null at the end of the data.
    char* ReadLine();

    const void* ReadInPlace(unsigned count) override;
    bool ReadChecked(void* destination, unsigned count) override;
    bool IsAtEnd() override;
    unsigned GetRemaining() const override;

private:
    // The memory copy holds the file's bytes plus LF, CR, NUL.
    int TakeBuffer(u8* buffer, unsigned size);
};
