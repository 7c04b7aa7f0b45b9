// Test helpers for the scene-core tests: an initialised engine with captured
// reports, a VXM byte builder, a scratch folder that becomes the working
// folder, and a plain element and node that record what happens to them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "CapturedReports.h"
#include "EngineSetup.h"
#include "Math/Math3D.h"
#include "Platform/Win32/tests/support/ScratchFolder.h"
#include "VX3D_BinaryFileStream.h"
#include "VX3D_Database.h"
#include "VX3D_DatabaseElement.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"

namespace scenea
{

// The shared capture, with the engine's messages kept as well.
struct Reports : vx3dtest::CapturedReports<Reports>
{
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> v;
        return v;
    }
    static void Clear()
    {
        vx3dtest::CapturedReports<Reports>::Clear();
        Messages().clear();
    }
    static void OnMessage(const char* text) { Messages().push_back(text); }
    // Reports of one kind that contain the text.
    static int Count(const std::vector<std::string>& v, const char* text)
    {
        int n = 0;
        for (const std::string& s : v)
            n += s.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
    static std::string All()
    {
        std::string s;
        for (const std::string& e : Errors())
            s += "E: " + e + "\n";
        for (const std::string& w : Warnings())
            s += "W: " + w + "\n";
        return s;
    }
};

// An engine that has run Initialise, with its reports captured.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Reports::Clear();
        m_engine = vx3dtest::NewEngine("Vexor3D Test", &m_options, Reports::OnError, Reports::OnWarning,
                                       Reports::OnMessage);
        m_engine->Initialise(nullptr, nullptr);
        m_initial_databases = m_engine->GetDatabaseCount();
    }
    void TearDown() override
    {
        delete m_engine;
        g_GraphicsEngine = nullptr;
    }
    VX3D_Database* Global() const { return m_engine->GetGlobalDatabase(); }

    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
    int m_initial_databases = 0; // "Global" and any the chunk manager keeps
};

// A scratch folder that is the working folder while it lives, with readers and writers for its files.
class ScratchFolder : public testsupport::ScratchFolder
{
public:
    ScratchFolder() : testsupport::ScratchFolder("vx3d_scenea") {}

    // Writes bytes to a host path relative to the folder (folders made as needed).
    void Write(const std::string& relative, const std::vector<unsigned char>& bytes) const
    {
        std::filesystem::path p = std::filesystem::path(Path()) / relative;
        std::filesystem::create_directories(p.parent_path());
        FILE* f = std::fopen(p.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    void WriteText(const std::string& relative, const std::string& text) const
    {
        Write(relative, std::vector<unsigned char>(text.begin(), text.end()));
    }
    std::vector<unsigned char> Read(const std::string& relative) const
    {
        std::vector<unsigned char> bytes;
        FILE* f = std::fopen((std::filesystem::path(Path()) / relative).c_str(), "rb");
        if (!f)
            return bytes;
        int c;
        while ((c = std::fgetc(f)) != EOF)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
        return bytes;
    }
};

// Builds VXM files byte by byte.
class VxmBuilder
{
public:
    VxmBuilder& Magic(const char* magic = "Vexor3D_SW")
    {
        m_bytes.insert(m_bytes.end(), magic, magic + 10);
        return *this;
    }
    VxmBuilder& U8(unsigned v)
    {
        m_bytes.push_back(static_cast<unsigned char>(v));
        return *this;
    }
    VxmBuilder& U16(unsigned v)
    {
        U8(v & 0xFF);
        return U8((v >> 8) & 0xFF);
    }
    VxmBuilder& U32(unsigned v)
    {
        U16(v & 0xFFFF);
        return U16(v >> 16);
    }
    VxmBuilder& F32(float f)
    {
        unsigned v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    VxmBuilder& Str(const char* s)
    {
        if (!s)
            return U16(0);
        U16(static_cast<unsigned>(std::strlen(s)));
        m_bytes.insert(m_bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    VxmBuilder& Matrix(const Matrix34& m)
    {
        for (int i = 0; i < 12; ++i)
            F32(m.Data()[i]);
        return *this;
    }
    VxmBuilder& Identity() { return Matrix(IDENTITY_MATRIX); }
    VxmBuilder& Translation(float x, float y, float z)
    {
        Matrix34 m = IDENTITY_MATRIX;
        m.T = Vector3(x, y, z);
        return Matrix(m);
    }
    // Header: magic and version.
    VxmBuilder& Header(float version, const char* magic = "Vexor3D_SW") { return Magic(magic).F32(version); }
    // A plain node record (kind 0) with a translation.
    VxmBuilder& PlainNode(const char* name, const char* parent, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f)
    {
        return U16(0).Str(name).Str(parent).Translation(tx, ty, tz);
    }
    // A lighting-material record of the given file version.
    VxmBuilder& LightingMaterial(float version, const char* name, unsigned modeByte, float shade = 0.5f)
    {
        Str(name);
        for (int i = 0; i < 9; ++i)
            F32(shade);
        F32(2.0f).U8(modeByte);
        if (version >= 1.9f)
            U8(0);
        return *this;
    }
    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    size_t Size() const { return m_bytes.size(); }

private:
    std::vector<unsigned char> m_bytes;
};

// Reads bytes as a VXM file into a new database (null when rejected); writes a
// database (or the subtree at start) to bytes (empty on failure).
inline VX3D_Database* ReadVxm(const std::vector<unsigned char>& bytes, const char* name = "test", float scale = 1.0f)
{
    VX3D_BinaryFileStream stream;
    if (stream.OpenMemory(bytes.data(), static_cast<unsigned>(bytes.size()), "memory.vxm") != 0)
        return nullptr;
    VX3D_Database* db = stream.ReadDatabase(scale, name);
    stream.Close();
    return db;
}

// The bytes that write(stream) puts into a new temporary file made from
// pattern (as mkstemp takes it). Empty when the file cannot be made or opened,
// or when write returns false (the file is then removed).
template <class Writer>
inline std::vector<unsigned char> WrittenBytes(char* pattern, Writer write)
{
    int fd = mkstemp(pattern);
    if (fd < 0)
        return {};
    close(fd);
    std::vector<unsigned char> bytes;
    {
        VX3D_BinaryFileStream stream;
        if (stream.OpenWrite(pattern) != 0)
            return {};
        if (!write(stream)) {
            std::remove(pattern);
            return {};
        }
    }
    FILE* f = std::fopen(pattern, "rb");
    int c;
    while (f && (c = std::fgetc(f)) != EOF)
        bytes.push_back(static_cast<unsigned char>(c));
    if (f)
        std::fclose(f);
    std::remove(pattern);
    return bytes;
}

inline std::vector<unsigned char> WriteVxm(VX3D_Database* database, VX3D_Node* start = nullptr)
{
    char pattern[] = "/tmp/vx3d_scenea_write_XXXXXX";
    return WrittenBytes(pattern, [&](VX3D_BinaryFileStream& stream) {
        int result = stream.WriteDatabase(database, start);
        stream.Close();
        return result == 0 && !stream.HasFailed();
    });
}

// A node that records the order of Render calls.
class RecordingNode : public VX3D_Node
{
public:
    RecordingNode(VX3D_Database* db, VX3D_Node* parent, const char* name, std::vector<std::string>* log)
        : VX3D_Node(db, parent, name, true), m_log(log)
    {
    }
    void Render() override
    {
        if (m_log)
            m_log->push_back(GetName());
        m_rendered_world = m_current_world_matrix;
    }
    void SetDetailLevel(int level) override { m_level = level; }
    std::vector<std::string>* m_log;
    Matrix34 m_rendered_world = IDENTITY_MATRIX;
    int m_level = -99;
};

} // namespace scenea
