// VX3D_BinaryFileStream: reads VXM scene databases and TGA levels, writes VXM.
//
// Opened for reading either on the file itself or with the whole file copied
// into memory (scene files and texture levels); every read is bounded by the
// bytes that arrived. The VXM reader and writer (VX3D_BinaryFileStream_VXM.cpp)
// are members so that payload readers share the stream's version and database.
// Files are named in Windows form and mapped to the host by the stand-in.
#pragma once

#include <cstdio>

#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_Stream.h"

class VX3D_Node;
class VX3D_LightingMaterial;
class VX3D_AnimationChannel;
struct VX3D_VXMReadState;

// VXM format versions, compared as 32-bit floats.
constexpr float VX3D_VXM_VERSION_1_4 = 1.4f;
constexpr float VX3D_VXM_VERSION_1_6 = 1.6f;
constexpr float VX3D_VXM_VERSION_1_7 = 1.7f;
constexpr float VX3D_VXM_VERSION_1_8 = 1.8f;
constexpr float VX3D_VXM_VERSION_1_9 = 1.9f;
constexpr float VX3D_VXM_VERSION_1_93 = 1.93f;

// The largest count or string length a VXM u16 field can hold.
constexpr unsigned VX3D_VXM_MAX_COUNT = 65535;

class VX3D_BinaryFileStream : public VX3D_FileStream
{
public:
    VX3D_BinaryFileStream() = default;

    // 0 on success, 1 when the file does not open (or cannot be read whole).
    int OpenRead(const char* name, bool wholeFile);
    // Chooses the write version; 0 on success, 1 when the file does not open.
    int OpenWrite(const char* name);
    // Reads from a copy of a caller's buffer, as OpenRead with wholeFile does
    // from a file (fuzzers, tests and tools); 0 on success.
    int OpenMemory(const void* bytes, unsigned size, const char* name);
    // 1.93, or 1.8 when the engine's old-format writer flag is set.
    void SetWriteVersion();

    const void* ReadInPlace(unsigned count) override;
    bool ReadChecked(void* destination, unsigned count) override;
    bool IsAtEnd() override;
    unsigned GetRemaining() const override;

    // Moves the read position forward; false (and failed) past the end.
    bool Skip(unsigned count);

    // u16 length then the bytes; null for length 0 or a failed read. The
    // caller owns the result (delete[]).
    char* ReadString();
    // Null and "" write length 0. A text longer than 65535 bytes is refused:
    // reported, written as length 0 and the stream marked failed.
    void WriteString(const char* text);
    void ReadBool(bool* out);
    // The X, Y, Z rows are normalised (with a warning) when not of unit length.
    void ReadMatrix(Matrix34* out);
    void WriteMatrix(const Matrix34& m);

    // Little-endian scalars; on a failed read the value is 0.
    u8 ReadU8();
    u16 ReadU16();
    u32 ReadU32();
    float ReadFloat();
    void WriteU8(u8 value);
    void WriteU16(u16 value);
    void WriteU32(u32 value);
    void WriteFloat(float value);
    // Writes a count as u16; a count past 65535 is refused (reported, 0 written,
    // stream failed) and false returned.
    bool WriteCount(unsigned count, const char* what);

    // VXM scene databases. ReadDatabase returns the new database, or null when
    // the file is rejected; a database whose reading failed is deleted.
    VX3D_Database* ReadDatabase(float loadScale, const char* databaseName);
    // 1 for a null database or a failed write, else 0.
    int WriteDatabase(VX3D_Database* database, VX3D_Node* start);

    // Sections of the format, each at the stream's position.
    bool ReadHeader();
    void WriteHeader();
    bool ReadTextureMaterial();
    bool ReadLightingMaterial();
    void WriteLightingMaterials();
    void WriteLightingMaterial(VX3D_LightingMaterial* material);
    bool ReadNodes(float loadScale);
    bool ReadNode(float loadScale);
    VX3D_Node* ReadEmitterNode(VX3D_Node* parent, const char* name);
    bool ReadAnimation();
    void WriteAnimations();
    bool ReadAnimRef();
    void WriteAnimRefs();

    FILE* GetFile() const { return m_pFile; }
    // The stream reads from a memory copy (GetRemaining is then exact).
    bool IsInMemory() const { return m_pMemory != nullptr; }

private:
    // Report a read past the end once per stream.
    void ReadOverrun(int line);

    VX3D_VXMReadState* m_pReadState = nullptr; // while ReadDatabase runs
};
