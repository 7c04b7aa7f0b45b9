// The seed corpora of the VXM and text-file fuzzers: every seed must read
// cleanly. With VX3D_WRITE_FUZZ_SEEDS set to the repository root the seeds are
// (re)written to fuzz/corpus/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VX3D_LODControlNode.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_TextFileParser.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// Builds small input files, proves that the engine reads them and, on request, stores them as
// fuzzer seeds. Seed assembles a VXM file field by field for a given version, where each count
// must match the records written after it; rich adds materials, further nodes and the records that
// refer to them. One test reads these bytes, another makes its file with the engine's own writer,
// and a third parses short texts through NullParser. WriteSeed receives the same bytes that were
// read, and does nothing unless its environment variable is set.
std::vector<unsigned char> Seed(float version, const char* magic, bool rich)
{
    VxmBuilder b;
    b.Header(version, magic);
    if (version < 1.7f)
        b.U16(0);
    b.U16(rich ? 2 : 0);
    if (rich) {
        b.LightingMaterial(version, "seed_a", version <= 1.4f ? 2 : 1);
        b.LightingMaterial(version, "seed_b", version <= 1.4f ? 3 : 2);
    }
    // Nodes name their parent, and each parent is written before its children: root, hardpoints,
    // gun, arm, hand. A change to this list must also change the count of 5.
    b.U16(rich ? 5 : 1).PlainNode("root", nullptr, 0.0f, 1.0f, 2.0f);
    if (rich) {
        b.PlainNode("hardpoints", "root").PlainNode("gun", "hardpoints").PlainNode("arm", "root", 1.0f, 0.0f, 0.0f);
        b.PlainNode("hand", "arm");
    }
    // Both records name nodes written above, arm and hand.
    b.U16(rich ? 2 : 0);
    if (rich) {
        b.Str("arm").U16(2).F32(2.0f).U8(0).U8(0).Identity().Translation(0.0f, 1.0f, 0.0f);
        b.Str("hand").U16(3).F32(1.0f).U8(5).U8(0).F32(1.0f).F32(2.0f).F32(1.0f);
    }
    // This section exists from 1.6 on, and its trailing float from 1.8 on. The versions 1.4, 1.5,
    // 1.6 and 1.8 used by the test thus cover files without the section, with it, and with the
    // float as well.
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

class NullParser : public VX3D_TextFileParser
{
public:
    // The test writes its text to seeds/input.txt but asks Parse for plain input.txt, so this
    // folder has to match.
    NullParser() { m_folder = "seeds"; }
    VX3D_TextFileParser* Clone() override { return new NullParser; }
    // One token per line is taken and dropped, which is enough to run the tokenizer without giving
    // the text any meaning.
    void ParseLine(char*) override { NextToken(); }
};

void WriteSeed(const char* folder, const std::string& name, const std::vector<unsigned char>& bytes)
{
    const char* root = std::getenv("VX3D_WRITE_FUZZ_SEEDS");
    if (!root)
        return;
    std::filesystem::path dir = std::filesystem::path(root) / "fuzz" / "corpus" / folder;
    std::filesystem::create_directories(dir);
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
    // Six cases take the names seed_0 to seed_5, and the level-of-detail test writes seed_6. A
    // seventh case here would claim that same file name.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        std::vector<unsigned char> bytes = Seed(c.version, c.magic, c.rich);
        VX3D_Database* db = ReadVxm(bytes);
        ASSERT_NE(db, nullptr) << Reports::All();
        delete db;
        // Reached only when the read succeeded, as the ASSERT above leaves the test otherwise; an
        // unreadable seed is never stored.
        WriteSeed("VXMReaderFuzz", "seed_" + std::to_string(n++) + ".vxm", bytes);
    }
}

// A level-of-detail node ("geometry..." with "lod_N" mesh children and one
// other child), written by the engine's writer: reading it runs the LOD
// control node's reader, so the fuzzer starts from a file that reaches it.
TEST_F(FuzzSeeds, LodSeedBuildsALevelOfDetailNode)
{
    VX3D_Database source("lod_seed");
    auto* geometry = new VX3D_LODControlNode(&source, nullptr, "geometry_ship");
    source.SetRoot(geometry);
    // Triangle counts per level, deliberately out of order: sorted by count, lod_1 with 1 comes
    // first, then lod_2 with 2, then lod_0 with 4. Levels kept in file order would fail the check
    // below.
    const int faces[3] = {4, 1, 2};
    for (int level = 0; level < 3; ++level) {
        const std::string name = "lod_" + std::to_string(level);
        auto* mesh = new VX3D_Mesh(&source, geometry, name.c_str());
        const int n = faces[level];
        mesh->Allocate(1, n + 2, n + 2);
        // A strip in which n faces need n + 2 vertices: with 4 faces the last one uses vertices 3,
        // 4 and 5 of 6. The y value alternates between 0 and 1, so no face has its three corners
        // on one line.
        for (int i = 0; i < n + 2; ++i) {
            mesh->GetPositions()[i] = Vector3(static_cast<float>(i), static_cast<float>(i % 2), 0.0f);
            mesh->GetUVs()[i] = Vector2(0.25f * static_cast<float>(i), 0.5f);
        }
        mesh->GetGroup(0)->Allocate(static_cast<uint32_t>(n), m_engine->GetDefaultLightingMaterial());
        for (int f = 0; f < n; ++f)
            mesh->GetGroup(0)->SetFace(static_cast<uint32_t>(f), uint16_t(f), uint16_t(f + 1), uint16_t(f + 2));
        ASSERT_EQ(mesh->Prepare(VX3D_PREPARE_ALL), 0);
    }
    new VX3D_Node(&source, geometry, "turret", true);
    std::vector<unsigned char> bytes = WriteVxm(&source);
    ASSERT_FALSE(bytes.empty());

    // Drops reports from building and writing the source, so that the check for errors covers the
    // reading alone.
    Reports::Clear();
    VX3D_Database* db = ReadVxm(bytes);
    ASSERT_NE(db, nullptr) << Reports::All();
    EXPECT_TRUE(Reports::Errors().empty()) << Reports::All();
    ASSERT_NE(db->GetRoot(), nullptr);
    ASSERT_EQ(db->GetRoot()->GetType(), VX3D_TYPE_LOD_CONTROL_NODE);
    auto* lod = static_cast<VX3D_LODControlNode*>(db->GetRoot());
    ASSERT_EQ(lod->GetEntryCount(), 3);
    // The levels, fewest triangles first; the other child is not one of them.
    const char* order[3] = {"lod_1", "lod_2", "lod_0"};
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(lod->GetEntry(i)->m_pNode->GetName(), order[i]) << i;
    delete db;
    WriteSeed("VXMReaderFuzz", "seed_6.vxm", bytes);

    // The fuzzer's corpus holds such a file: some seed there makes an LOD
    // control node that collects its levels.
    const std::filesystem::path corpus = std::filesystem::path(VX3D_TEST_DATA_DIR).parent_path().parent_path() /
                                         ".." / ".." / "fuzz" / "corpus" / "VXMReaderFuzz";
    // Without the environment variable nothing was written above, so the corpus folder must
    // already hold such a file. Seeds that do not read, or have no root, are simply not counted.
    int reaching = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<unsigned char> seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        VX3D_Database* read = ReadVxm(seed);
        if (read && read->GetRoot() && read->GetRoot()->GetType() == VX3D_TYPE_LOD_CONTROL_NODE &&
            static_cast<VX3D_LODControlNode*>(read->GetRoot())->GetEntryCount() > 0)
            ++reaching;
        delete read;
    }
    EXPECT_GE(reaching, 1);
}

TEST_F(FuzzSeeds, TextSeedsParse)
{
    // The texts mix the line ends CR LF, LF and a lone CR, and include empty lines and a last line
    // without an end. The first names an include file the test never creates, and the third names
    // input.txt, the file being parsed; Parse must still return 0 for each.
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
