// VX3D_Stream and VX3D_FileStream: the engine's byte streams for its own formats.
//
// Every VXM payload reader and writer (meshes, lights, vertex groups, sprite
// nodes, emitters, animation keys) talks to the stream through this interface
// and reads GetVersion() to decide which fields are present.
//
// Reading never goes past the data that is there: a read that would pass the
// end delivers zero bytes for what is missing, is reported once, and leaves the
// stream failed (HasFailed). Payload readers check HasFailed() after reading a
// count or a record and fail cleanly. Write failures set the same flag.
#pragma once

#include <cstddef>
#include <cstdio>

#include "Utilities/BaseTypes.h"

class VX3D_Database;
class VX3D_FileWriter;

class VX3D_Stream
{
public:
    VX3D_Stream() = default;
    virtual ~VX3D_Stream() = default;
    VX3D_Stream(const VX3D_Stream&) = delete;
    VX3D_Stream& operator=(const VX3D_Stream&) = delete;

    virtual void Write(const void* bytes, unsigned count) = 0;
    virtual void WriteBlock(const void* bytes, unsigned count) = 0;
    // False when fewer than count bytes were there (the rest are zeroed).
    virtual bool Read(void* destination, unsigned count) = 0;
    // A pointer to count bytes of the memory copy, advancing past them; null
    // when they are not all there.
    virtual const void* ReadInPlace(unsigned count) = 0;
    virtual bool ReadChecked(void* destination, unsigned count) = 0;
    virtual void Close() = 0;
    virtual bool IsAtEnd() = 0;
    virtual const char* GetFileName() = 0;

    VX3D_Database* GetDatabase() const { return m_pDatabase; }
    void SetDatabase(VX3D_Database* database) { m_pDatabase = database; }
    float GetVersion() const { return m_version; }
    void SetVersion(float version) { m_version = version; }

    // A read passed the end of the data, or a write failed.
    bool HasFailed() const { return m_failed; }
    void SetFailed() { m_failed = true; }
    void ClearFailed() { m_failed = false; }

    // Bytes left to read in a memory copy (0 for a stream without one).
    virtual unsigned GetRemaining() const { return 0; }

protected:
    VX3D_Database* m_pDatabase = nullptr; // being read or written
    float m_version = 0.0f;               // from the VXM header or chosen for writing
    const char* m_file_name = nullptr;    // the caller's text, not copied
    bool m_failed = false;
};

// What the binary and text file streams share: the open file or the memory
// copy of it, opening, writing and closing. Written files go through a
// VX3D_FileWriter: Close replaces the file only after a complete write, and a
// failed stream leaves the earlier file as it was.
class VX3D_FileStream : public VX3D_Stream
{
public:
    ~VX3D_FileStream() override;

    const char* GetFileName() override { return m_file_name; }

    // A missing file or a failed write marks the stream failed.
    void Write(const void* bytes, unsigned count) override;
    void WriteBlock(const void* bytes, unsigned count) override;
    bool Read(void* destination, unsigned count) override { return ReadChecked(destination, count); }
    // Frees the memory copy, or closes the file (a failed close fails the
    // stream); a written file replaces the earlier one here unless the stream
    // has failed (a failed replacement fails it).
    void Close() override;

protected:
    // Closes what was open and starts on name, not failed.
    void BeginOpen(const char* name);
    // Copies the whole of file into a new buffer with spare bytes past the data
    // and closes file; *size is the bytes read. Null when the length cannot be
    // told or passes maxLength, or memory runs out (reported against name).
    static u8* LoadWholeFile(FILE* file, const char* name, size_t spare, unsigned long maxLength, int assertLine,
                             size_t* size);
    // A new copy of size bytes with spare bytes past them; null without memory.
    static u8* CopyBuffer(const void* bytes, unsigned size, size_t spare);
    // Starts writing name through a new writer; false when it cannot be created.
    bool BeginWrite(const char* name);

    FILE* m_pFile = nullptr;       // a file being read; null when closed or copied to memory
    u8* m_pMemory = nullptr;       // the memory copy, owned
    u8* m_pEnd = nullptr;          // one past the last byte of the data
    u8* m_pPosition = nullptr;
    VX3D_FileWriter* m_pWriter = nullptr; // owned while a file is written
};
