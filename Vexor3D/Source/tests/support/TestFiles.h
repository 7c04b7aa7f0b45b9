// Files the tests write for the engine to read.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Platform/Win32/tests/support/ScratchFolder.h"

namespace vx3dtest
{

// Writes a file, making its folders.
inline void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// An uncompressed, opaque white 32-bit TGA.
inline void WriteWhiteTGA(const std::string& path, int width, int height)
{
    std::string bytes(18, '\0');
    bytes[2] = 2;
    bytes[12] = char(width & 0xFF);
    bytes[13] = char(width >> 8);
    bytes[14] = char(height & 0xFF);
    bytes[15] = char(height >> 8);
    bytes[16] = 32;
    bytes[17] = 8;
    bytes.append(size_t(width) * size_t(height) * 4, char(0xFF));
    WriteFile(path, bytes);
}

} // namespace vx3dtest
