// libFuzzer target: any bytes as a text definition file, parsed by a parser
// that takes every line apart with each token reader. "@include" lines name
// files of a scratch folder that do not exist (or the input itself, a cycle),
// so includes fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Math/Colour.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextFileParser.h"
#include "fuzz/FuzzInputFile.h"

namespace
{
// The scratch folder of the run, absolute: libFuzzer keeps relative corpus
// paths, so the working folder must not change.
std::string g_folder;

class EveryReaderParser : public VX3D_TextFileParser
{
public:
    EveryReaderParser() { m_folder = g_folder.c_str(); }
    VX3D_TextFileParser* Clone() override { return new EveryReaderParser; }
    void ParseLine(char* line) override
    {
        // Each reader in turn until the line runs out.
        for (int i = 0; i < 64 && *NextToken(); ++i) {
            RewindToken();
            switch (i % 7) {
            case 0: ReadInt(); break;
            case 1: ReadHex(); break;
            case 2: ReadFloat(); break;
            case 3: { Vector2 v; ReadVector2(&v); break; }
            case 4: { Vector3 v; ReadVector3(&v); break; }
            case 5: { VX3D_Colour c; ReadColour(&c); break; }
            default: NextToken(); RewindToken(); NextToken(); break;
            }
        }
        (void)line;
    }
};

void Setup()
{
    g_folder = fuzzinput::ScratchFolder("/tmp/vx3d_text_fuzz_XXXXXX");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (g_folder.empty())
        return 0;
    if (!fuzzinput::WriteInput(g_folder + "/input.txt", data, size))
        return 0;
    EveryReaderParser parser;
    parser.Parse(nullptr, "input.txt");
    return 0;
}
