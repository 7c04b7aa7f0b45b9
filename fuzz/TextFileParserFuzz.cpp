// libFuzzer target: any bytes as a text definition file, parsed by a parser
// that takes every line apart with each token reader. "@include" lines name
// files of a scratch folder that do not exist, so includes fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Math/Colour.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TextFileParser.h"

namespace
{
void Quiet(const char*) {}

class EveryReaderParser : public VX3D_TextFileParser
{
public:
    EveryReaderParser() { m_folder = "fuzz_text"; }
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
    static bool done = false;
    if (done)
        return;
    done = true;
    static VX3D_StartupOptions options;
    auto* e = new VX3D_GraphicsEngine("fuzz", &options);
    g_GraphicsEngine = e;
    e->m_error_handler = Quiet;
    e->m_warning_handler = Quiet;
    e->m_message_handler = Quiet;
    e->Initialise(nullptr, nullptr);
    char pattern[] = "/tmp/vx3d_text_fuzz_XXXXXX";
    if (char* dir = mkdtemp(pattern)) {
        if (chdir(dir) == 0)
            mkdir("fuzz_text", 0700);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    FILE* f = std::fopen("fuzz_text/input.txt", "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    EveryReaderParser parser;
    parser.Parse(nullptr, "input.txt");
    return 0;
}
