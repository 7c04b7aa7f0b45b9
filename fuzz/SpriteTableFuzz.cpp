// libFuzzer target: any bytes after the "sprite_table" header line, read as a
// sprite table into a fresh database that is deleted again. "@include" lines
// name files of a scratch folder that do not exist (or the input itself, a
// cycle), so includes fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_SpriteTableParser.h"
#include "VX3D_StartupOptions.h"
#include "fuzz/FuzzInputFile.h"

namespace
{
// Absolute: libFuzzer keeps relative corpus paths, so the working folder stays.
std::string g_folder;

class FuzzSpriteTableParser : public VX3D_SpriteTableParser
{
public:
    FuzzSpriteTableParser() { m_folder = g_folder.c_str(); }
    VX3D_TextFileParser* Clone() override { return new FuzzSpriteTableParser; }
};

void Setup()
{
    g_folder = fuzzinput::ScratchFolder("/tmp/vx3d_fuzz_spr_XXXXXX");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (g_folder.empty())
        return 0;
    const std::string path = g_folder + "/input.spr";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fputs("sprite_table\n", f);
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    auto* database = new VX3D_Database("fuzz");
    FuzzSpriteTableParser parser;
    parser.Parse(database, "input.spr");
    delete database;
    return 0;
}
