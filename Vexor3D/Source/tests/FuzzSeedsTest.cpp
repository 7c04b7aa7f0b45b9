// The seed corpora of the VXM and text-file fuzzers: every seed must read
// cleanly. With VX3D_WRITE_FUZZ_SEEDS set to the repository root the seeds are
// (re)written to fuzz/corpus/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "VX3D_TextFileParser.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// Appends the sections in the order the reader takes them, so no call can be moved. Each section
// starts with a 16-bit count that must match the entries written after it; without rich, the file
// holds one root node and zero counts.
std::vector<unsigned char> Seed(float version, const char* magic, bool rich)
{
    VxmBuilder b;
    b.Header(version, magic);
    // The limits are float literals like the versions passed in, which keeps the boundary cases
    // exact. Against a double 1.8, the float 1.8f would compare as smaller.
    if (version < 1.7f)
        b.U16(0);
    b.U16(rich ? 2 : 0);
    if (rich) {
        b.LightingMaterial(version, "seed_a", version <= 1.4f ? 2 : 1);
        b.LightingMaterial(version, "seed_b", version <= 1.4f ? 3 : 2);
    }
    // Parents are written before the nodes that name them.
    b.U16(rich ? 5 : 1).PlainNode("root", nullptr, 0.0f, 1.0f, 2.0f);
    if (rich) {
        b.PlainNode("hardpoints", "root").PlainNode("gun", "hardpoints").PlainNode("arm", "root", 1.0f, 0.0f, 0.0f);
        b.PlainNode("hand", "arm");
    }
    b.U16(rich ? 2 : 0);
    // The 16-bit number after the name matches the keys that follow: two matrices for arm, three
    // floats for hand.
    if (rich) {
        b.Str("arm").U16(2).F32(2.0f).U8(0).U8(0).Identity().Translation(0.0f, 1.0f, 0.0f);
        b.Str("hand").U16(3).F32(1.0f).U8(5).U8(0).F32(1.0f).F32(2.0f).F32(1.0f);
    }
    // Version 1.5 lacks this section, 1.6 has it without the closing float, and 1.8 adds the float
    // to each entry.
    if (version >= 1.6f) {
        b.U16(rich ? 1 : 0);
        if (rich) {
            b.U8(0).Str("arm").Str("uv");
            if (version >= 1.8f)
                b.F32(0.5f);
        }
    }
    return b.Bytes();
}

// Takes one token from each line and ignores the rest, so the test exercises the base class's
// reading of lines. The folder must match the one TextSeedsParse writes to.
class NullParser : public VX3D_TextFileParser
{
public:
    NullParser() { m_folder = "seeds"; }
    VX3D_TextFileParser* Clone() override { return new NullParser; }
    void ParseLine(char*) override { NextToken(); }
};

void WriteSeed(const char* folder, const std::string& name, const std::vector<unsigned char>& bytes)
{
    const char* root = std::getenv("VX3D_WRITE_FUZZ_SEEDS");
    if (!root)
        return;
    std::filesystem::path dir = std::filesystem::path(root) / "fuzz" / "corpus" / folder;
    std::filesystem::create_directories(dir);
    // Binary mode keeps the bytes exact; text mode on Windows would turn each \n into \r\n and
    // alter the seeds.
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
} // namespace

class FuzzSeeds : public EngineFixture
{
};

TEST_F(FuzzSeeds, VxmSeedsRead)
{
    struct Case
    {
        float version;
        const char* magic;
        bool rich;
    };
    const Case cases[] = {{1.4f, "ZentrovaDB", true}, {1.5f, "Vexor3D_SW", true}, {1.6f, "Vexor3D_SW", true},
                          {1.8f, "Vexor3D_SW", true}, {1.93f, "Vexor3D_SW", true}, {1.93f, "Vexor3D_SW", false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<unsigned char> bytes = Seed(c.version, c.magic, c.rich);
        VX3D_Database* db = ReadVxm(bytes);
        // A failed read ends the test here, before WriteSeed, so a seed that does not load never
        // reaches the corpus.
        ASSERT_NE(db, nullptr) << Reports::All();
        delete db;
        WriteSeed("VXMReaderFuzz", "seed_" + std::to_string(n++) + ".vxm", bytes);
    }
}

TEST_F(FuzzSeeds, TextSeedsParse)
{
    // The seeds mix \r\n, \n and a lone \r as line ends, and two of them stop without a final line
    // end.
    const std::string seeds[] = {
        "# comment\r\nsprite name=ship size=(32,32) colour=(1,0.5,0)\r\n@include other.txt\r\n",
        "key = value\nnumber 12 ff 2.5\n  # indented comment\nvector (1,2,3)\n",
        "@INCLUDE\tinput.txt\rlast line",
        "\n\n\nx=(0.5,0.25,1) y=(2,2,2)",
    };
    ScratchFolder folder;
    int n = 0;
    for (const std::string& text : seeds) {
        folder.WriteText("seeds/input.txt", text);
        NullParser parser;
        EXPECT_EQ(parser.Parse(nullptr, "input.txt"), 0);
        WriteSeed("TextFileParserFuzz", "seed_" + std::to_string(n++) + ".txt",
                  std::vector<unsigned char>(text.begin(), text.end()));
    }
}
