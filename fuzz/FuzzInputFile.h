// What the fuzz targets that read their input from a file share: the program's
// engine, a scratch folder made once, and the input written into it.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "Vexor3D/Source/tests/support/EngineSetup.h"

namespace fuzzinput
{

// Makes the program's engine and then a folder from pattern (as mkdtemp
// takes it), once; the folder's absolute path, empty when it could not be made.
inline const std::string& ScratchFolder(const char* pattern)
{
    static const std::string folder = [pattern] {
        vx3dtest::ProgramEngine("fuzz");
        std::string made_pattern = pattern;
        char* dir = mkdtemp(made_pattern.data());
        return dir ? std::string(dir) : std::string();
    }();
    return folder;
}

// Writes the input as the file at path; false when it cannot be opened.
inline bool WriteInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}

} // namespace fuzzinput
