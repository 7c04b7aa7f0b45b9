// Loading by name: the "VXM" and "addon" folders, the "DEFAULT" fall-back,
// extensions and paths, and the mip-file names and counts by texture detail.
#include <gtest/gtest.h>

#include <string>

#include "VX3D_Texture.h"
#include "support/SceneATestSupport.h"
#include "support/SceneBTestSupport.h"

using namespace scenea;

namespace
{
// The smallest file that loads: a header, a zero count, one node without a parent, and two more
// zero counts. The root's name is the only difference between files, which lets a test tell which
// file was read.
std::vector<unsigned char> SmallFile(const char* rootName)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(1).PlainNode(rootName, nullptr).U16(0).U16(0);
    return b.Bytes();
}
} // namespace

class GraphicsEngineLoading : public EngineFixture
{
protected:
    ScratchFolder m_folder;
};

// The cases cover a name in other letter case without extension, a name with its own extension, a
// name with a path, which is not looked up under vxm, and the addon folder. Two files are called
// ship.vxm, and the root name shows which folder was used.
TEST_F(GraphicsEngineLoading, NamesFindTheirFiles)
{
    m_folder.Write("vxm/ship.vxm", SmallFile("ship_root"));
    m_folder.Write("vxm/boat.dat", SmallFile("boat_root"));
    m_folder.Write("elsewhere/far.vxm", SmallFile("far_root"));
    m_folder.Write("addon/ship.vxm", SmallFile("addon_root"));
    struct Case
    {
        const char* name;
        bool addon;
        const char* root;
    };
    const Case cases[] = {
        {"Ship", false, "ship_root"},
        {"boat.dat", false, "boat_root"},
        {"elsewhere\\far.vxm", false, "far_root"},
        {"ship", true, "addon_root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VX3D_Database* db = c.addon ? VX3D_GraphicsEngine::LoadAddonDatabase(c.name, 1.0f)
                                    : VX3D_GraphicsEngine::LoadDatabase(c.name, 1.0f);
        ASSERT_NE(db, nullptr) << Reports::All();
        // The database keeps the name exactly as the caller gave it, so "Ship" stays "Ship"
        // although the file is ship.vxm.
        EXPECT_STREQ(db->GetName(), c.name);
        EXPECT_STREQ(db->GetRoot()->GetName(), c.root);
        delete db;
    }
}

// A missing file gives null without an error report. Once DEFAULT.VXM exists the same call
// succeeds, and the database is then called DEFAULT, not by the name asked for.
TEST_F(GraphicsEngineLoading, MissingFilesFallBackToDefaultOnlyForTheMainFolder)
{
    Reports::Clear();
    EXPECT_EQ(VX3D_GraphicsEngine::LoadDatabase("nothing", 1.0f), nullptr);
    EXPECT_EQ(Reports::Errors().size(), 0u);
    m_folder.Write("VXM/DEFAULT.VXM", SmallFile("fallback"));
    VX3D_Database* db = VX3D_GraphicsEngine::LoadDatabase("nothing", 1.0f);
    ASSERT_NE(db, nullptr);
    EXPECT_STREQ(db->GetName(), "DEFAULT");
    delete db;
    // From here on the fall-back file exists, and these calls must still give null: the addon
    // loader does not use it, and null or empty names do not reach it.
    EXPECT_EQ(VX3D_GraphicsEngine::LoadAddonDatabase("nothing", 1.0f), nullptr);
    EXPECT_EQ(VX3D_GraphicsEngine::LoadAddonDatabase("", 1.0f), nullptr);
    EXPECT_EQ(VX3D_GraphicsEngine::LoadDatabase(nullptr, 1.0f), nullptr);
    EXPECT_EQ(VX3D_GraphicsEngine::LoadDatabase("", 1.0f), nullptr);
}

TEST_F(GraphicsEngineLoading, ABrokenFileLeavesNoDatabase)
{
    std::vector<unsigned char> bytes = SmallFile("root");
    // Three bytes take away the last 16-bit count and half of the one before, so reading fails
    // after the node has been read.
    bytes.resize(bytes.size() - 3);
    m_folder.Write("VXM/broken.vxm", bytes);
    Reports::Clear();
    EXPECT_EQ(VX3D_GraphicsEngine::LoadDatabase("broken", 1.0f), nullptr);
    // The database begun during the failed read must be gone from the engine's count as well.
    EXPECT_EQ(m_engine->GetDatabaseCount(), m_initial_databases);
    EXPECT_GE(Reports::Errors().size(), 1u);
    std::string long_name(300, 'x');
    EXPECT_EQ(VX3D_GraphicsEngine::LoadDatabaseFile(long_name.c_str(), "VXM", 1.0f), nullptr);
}

// Level 0 has no suffix and level 9 is the last one allowed. A refused call yields an empty string
// and one assertion. The long base needs 60 + 6 characters and a terminator, 67 in all, for a
// buffer of 64.
TEST_F(GraphicsEngineLoading, MipFileNames)
{
    char out[64];
    EXPECT_STREQ(VX3D_GraphicsEngine::BuildMipFileName(out, sizeof(out), "Textures\\RGB\\stone", 0),
                 "Textures\\RGB\\stone.tga");
    EXPECT_STREQ(VX3D_GraphicsEngine::BuildMipFileName(out, sizeof(out), "stone", 9), "stone_9.tga");
    Reports::Clear();
    EXPECT_STREQ(VX3D_GraphicsEngine::BuildMipFileName(out, sizeof(out), "stone", 10), "");
    std::string long_base(60, 'b');
    EXPECT_STREQ(VX3D_GraphicsEngine::BuildMipFileName(out, sizeof(out), long_base.c_str(), 1), "");
    EXPECT_EQ(Reports::Count(Reports::Errors(), "ASSERTION FAILED"), 2);
}

// The files hold one character each, since the lookup goes by name and not by content. Detail 0
// asks for level 3, which does not exist here, and settles for level 2. The count runs from the
// first level to level 2, so detail 2 gives levels 1 and 2.
TEST_F(GraphicsEngineLoading, FirstMipLevelFollowsTheTextureDetail)
{
    m_folder.WriteText("tex/stone.tga", "0");
    m_folder.WriteText("tex/stone_1.tga", "1");
    m_folder.WriteText("tex/stone_2.tga", "2");
    struct Case
    {
        int detail;
        int first;
        int count;
    };
    for (Case c : {Case{0, 2, 1}, Case{1, 2, 1}, Case{2, 1, 2}, Case{3, 0, 3}, Case{4, 0, 3}}) {
        SCOPED_TRACE(c.detail);
        m_engine->m_texture_detail = c.detail;
        int first = m_engine->FindTextureMipLevel("tex\\stone", 0);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(m_engine->CountMipFiles("tex\\stone", first), c.count);
    }
    m_engine->m_texture_detail = 0;
    // The full-detail flag overrides the setting: even at detail 0 the texture starts at level 0.
    EXPECT_EQ(m_engine->FindTextureMipLevel("tex\\stone", VX3D_TEXTURE_FLAG_FULL_DETAIL), 0);
    EXPECT_EQ(m_engine->GetTextureDetailMipLevel(), 3);
}

// With no file at all the level is 0 and one warning is given, so the result alone does not prove
// that a texture exists; the count of 0 does tell.
TEST_F(GraphicsEngineLoading, MissingTexturesAndFullChains)
{
    Reports::Clear();
    EXPECT_EQ(m_engine->FindTextureMipLevel("tex\\none", 0), 0);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Missing texture tex\\none"), 1);
    EXPECT_EQ(m_engine->CountMipFiles("tex\\none", 0), 0);
    m_folder.WriteText("tex/all.tga", "0");
    for (int i = 1; i <= 9; ++i)
        m_folder.WriteText("tex/all_" + std::to_string(i) + ".tga", "x");
    // Levels 0 to 9 make ten files. Starting at level 4 leaves 10 - 4 = 6, and starting at 10
    // leaves none.
    EXPECT_EQ(m_engine->CountMipFiles("tex\\all", 0), 10);
    EXPECT_EQ(m_engine->CountMipFiles("tex\\all", 4), 6);
    EXPECT_EQ(m_engine->CountMipFiles("tex\\all", 10), 0);
}

// The level files are 8, 4 and 2 texels wide. Detail 2 starts at level 1 and leaves two levels;
// after the change to 4, reloading the headers brings the same texture object to level 0 with
// three.
TEST_F(GraphicsEngineLoading, ReloadingHeadersFollowsANewTextureDetail)
{
    const char* levels[] = {"Textures/RGB/stone.tga", "Textures/RGB/stone_1.tga", "Textures/RGB/stone_2.tga"};
    for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> tga = sceneb::MakeSolidTga(8 >> i, 8 >> i, 24, 0xFF808080u);
        m_folder.Write(levels[i], std::vector<unsigned char>(tga.begin(), tga.end()));
    }
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(nullptr, "stone", 0);
    ASSERT_NE(texture, nullptr);
    m_engine->m_texture_detail = 2;
    ASSERT_EQ(texture->LoadHeader(), 0) << Reports::All();
    EXPECT_EQ(texture->GetFirstLevel(), 1);
    EXPECT_EQ(texture->GetMipCount(), 2);
    m_engine->m_texture_detail = 4;
    VX3D_GraphicsEngine::ReloadTextureHeaders();
    EXPECT_EQ(texture->GetFirstLevel(), 0);
    EXPECT_EQ(texture->GetMipCount(), 3);
}

TEST_F(GraphicsEngineLoading, ScenesReadStraightFromTheFileToo)
{
    VxmBuilder b;
    b.Header(1.93f).U16(0).U16(1).PlainNode("root", nullptr).U16(1);
    b.Str("root").U16(2).F32(1.0f).U8(5).U8(0).F32(1.0f).F32(2.0f).U16(0);
    m_folder.Write("VXM/direct.vxm", b.Bytes());
    VX3D_BinaryFileStream stream;
    // The false argument keeps the stream on the file instead of in memory, as the next check
    // confirms.
    ASSERT_EQ(stream.OpenRead("VXM\\direct.vxm", false), 0);
    EXPECT_FALSE(stream.IsInMemory());
    VX3D_Database* db = stream.ReadDatabase(1.0f, "direct");
    ASSERT_NE(db, nullptr) << Reports::All();
    EXPECT_EQ(db->GetCount(VX3D_LIST_ANIMATION_CHANNELS), 1);
    delete db;
    // Cut short, the file-backed read fails the same way.
    std::vector<unsigned char> cut = b.Bytes();
    // Five bytes remove the closing 16-bit count and three of the four bytes of the last float, so
    // the cut falls inside a key. Opening still succeeds, and the failure shows when the database
    // is read.
    cut.resize(cut.size() - 5);
    m_folder.Write("VXM/cut.vxm", cut);
    VX3D_BinaryFileStream cut_stream;
    ASSERT_EQ(cut_stream.OpenRead("VXM\\cut.vxm", false), 0);
    EXPECT_EQ(cut_stream.ReadDatabase(1.0f, "cut"), nullptr);
    EXPECT_EQ(m_engine->GetDatabaseCount(), m_initial_databases);
}
