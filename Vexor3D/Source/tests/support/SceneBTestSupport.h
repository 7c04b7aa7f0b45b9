// Test helpers for the material, texture, TGA and animation tests: an engine with
// "Global", captured reports, a TGA file builder and a scratch folder.
#pragma once

#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "CapturedReports.h"
#include "EngineSetup.h"
#include "Platform/Win32/tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace sceneb
{

// Every report the engine passed on since the last Clear().
struct Reports : vx3dtest::CapturedReports<Reports>
{
    static bool AnyErrorContains(const std::string& part)
    {
        for (const std::string& e : Errors())
            if (e.find(part) != std::string::npos)
                return true;
        return false;
    }
    static bool AnyWarningContains(const std::string& part)
    {
        for (const std::string& w : Warnings())
            if (w.find(part) != std::string::npos)
                return true;
        return false;
    }
};

// An initialised engine ("Global" and the built-in materials) whose reports are
// captured.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_engine = vx3dtest::NewEngine("SceneB test", &m_options, Reports::OnError, Reports::OnWarning,
                                       Reports::OnMessage);
        m_engine->Initialise(nullptr, nullptr);
        Reports::Clear();
    }

    void TearDown() override
    {
        delete m_engine;
        g_GraphicsEngine = nullptr;
    }

    VX3D_StartupOptions m_options;
    VX3D_GraphicsEngine* m_engine = nullptr;
};

// Bytes of an uncompressed TGA file.
struct TgaSpec
{
    int width = 2;
    int height = 2;
    int depth = 24; // pixel depth in bits
    int imageType = 2;
    bool topDown = false; // descriptor bit 5
    int idLength = 0;
    int colourMapLength = 0;
    int colourMapBits = 0;
};

// pixels: width * height entries of 0xAARRGGBB in file order (first stored row first).
inline std::vector<uint8_t> MakeTga(const TgaSpec& spec, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> b(18, 0);
    b[0] = static_cast<uint8_t>(spec.idLength);
    b[1] = spec.colourMapLength ? 1 : 0;
    b[2] = static_cast<uint8_t>(spec.imageType);
    b[5] = static_cast<uint8_t>(spec.colourMapLength);
    b[6] = static_cast<uint8_t>(spec.colourMapLength >> 8);
    b[7] = static_cast<uint8_t>(spec.colourMapBits);
    b[12] = static_cast<uint8_t>(spec.width);
    b[13] = static_cast<uint8_t>(spec.width >> 8);
    b[14] = static_cast<uint8_t>(spec.height);
    b[15] = static_cast<uint8_t>(spec.height >> 8);
    b[16] = static_cast<uint8_t>(spec.depth);
    b[17] = spec.topDown ? 0x20 : 0x00;
    for (int i = 0; i < spec.idLength; ++i)
        b.push_back(static_cast<uint8_t>('I'));
    const int entryBytes = (spec.colourMapBits + 7) / 8;
    for (int i = 0; i < spec.colourMapLength * entryBytes; ++i)
        b.push_back(0xCC);
    for (uint32_t p : pixels)
    {
        b.push_back(static_cast<uint8_t>(p));       // blue
        b.push_back(static_cast<uint8_t>(p >> 8));  // green
        b.push_back(static_cast<uint8_t>(p >> 16)); // red
        if (spec.depth == 32)
            b.push_back(static_cast<uint8_t>(p >> 24));
    }
    return b;
}

// A solid image of one colour.
inline std::vector<uint8_t> MakeSolidTga(int width, int height, int depth, uint32_t argb)
{
    TgaSpec spec;
    spec.width = width;
    spec.height = height;
    spec.depth = depth;
    return MakeTga(spec, std::vector<uint32_t>(static_cast<size_t>(width) * height, argb));
}

inline bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    FILE* f = fopen(path.string().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = bytes.empty() || fwrite(bytes.data(), bytes.size(), 1, f) == 1;
    fclose(f);
    return ok;
}

inline std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    FILE* f = fopen(path.string().c_str(), "rb");
    if (!f)
        return bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    return bytes;
}

// Runs the test in a fresh scratch folder (relative Windows paths resolve there).
class ScratchFolder : public testsupport::ScratchFolder
{
public:
    ScratchFolder() : testsupport::ScratchFolder("vx3d_sceneb") {}
    std::filesystem::path Path() const { return testsupport::ScratchFolder::Path(); }
};

} // namespace sceneb
