// Textures: mip-file discovery by detail level, chain checks, level loading into
// device textures, pixel access, copies and the BMP writer (read back by a decoder
// written here).
#include "VX3D_Texture.h"

#include "VX3D_Database.h"
#include "VX3D_DeviceTexture.h"

#include "support/SceneBFakeDevice.h"
#include "support/SceneBTestSupport.h"

#include <gtest/gtest.h>

using sceneb::FakeDevice;
using sceneb::MemoryDeviceTexture;
using sceneb::Reports;

namespace
{

// Runs VX3D_Texture against a fake device that keeps its textures in memory, so tests can read
// back the raw texels. Most tests write small TGA level files into a scratch folder, make a
// texture by name, and let Realise or GetDeviceTexture take it from file headers to a filled
// device texture. Others give the size in the constructor and need no files. Device textures must
// go before the device that made them, so the database is deleted first, then the device.
// Screenshots are decoded again by DecodeBmp rather than by engine code.
class TextureTest : public sceneb::EngineFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because InstallDevice needs its engine.
        sceneb::EngineFixture::SetUp();
        m_folder = new sceneb::ScratchFolder;
        m_device = new FakeDevice(0);
        sceneb::InstallDevice(m_engine, 0, m_device);
        m_db = new VX3D_Database("textures");
    }
    void TearDown() override
    {
        delete m_db; // deletes the textures and their device textures first
        // The slot is emptied before the device is deleted, so the engine holds no dangling
        // pointer while the base fixture shuts down.
        sceneb::InstallDevice(m_engine, 0, nullptr);
        delete m_device;
        sceneb::EngineFixture::TearDown();
        delete m_folder;
    }

    // textures/rgb/<name><suffix>.tga, as the level files are named.
    void WriteLevel(const std::string& name, int level, int width, int height, int depth,
                    uint32_t argb = 0xFF808080)
    {
        // Level 0 has no suffix: "brick" at level 2 is brick_2.tga.
        const std::string suffix = level == 0 ? "" : "_" + std::to_string(level);
        // A failed ASSERT leaves only this helper, so the calling test runs on without its file.
        ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "textures" / "rgb" / (name + suffix + ".tga"),
                                      sceneb::MakeSolidTga(width, height, depth, argb)));
    }

    MemoryDeviceTexture* DeviceTextureOf(VX3D_Texture* t, int slot = 0)
    {
        // The cast is unchecked and relies on FakeDevice having made the texture. The result is
        // null before the texture is realised and stale after a release.
        return static_cast<MemoryDeviceTexture*>(t->m_device_texture[slot]);
    }

    // Plain pointers, because TearDown deletes them in a fixed order with the base teardown in
    // between.
    sceneb::ScratchFolder* m_folder = nullptr;
    FakeDevice* m_device = nullptr;
    VX3D_Database* m_db = nullptr;
};

TEST_F(TextureTest, MipFilesAreFoundByDetailLevel)
{
    WriteLevel("brick", 0, 256, 256, 32);
    WriteLevel("brick", 1, 128, 128, 32);
    WriteLevel("brick", 2, 64, 64, 32);
    struct Case
    {
        int detail;
        u32 flags;
        int first;
        int count;
    };
    // With three files the first level is 3 - detail, kept between 0 and 2: detail 2 starts at
    // level 1 and has 2 levels left. Flag 0x020 ignores the detail setting and loads the full
    // chain.
    const Case cases[] = {
        {0, 0, 2, 1}, {1, 0, 2, 1}, {2, 0, 1, 2}, {3, 0, 0, 3}, {4, 0, 0, 3}, {0, 0x020, 0, 3},
    };
    for (const Case& c : cases)
    {
        m_engine->m_texture_detail = c.detail;
        // -1 for width, height and mip count leaves them to be read from the files. The texture
        // lives on the stack although it is listed in m_db, which works because its destructor
        // takes it off the list.
        VX3D_Texture texture(m_db, "brick", -1, -1, c.flags, -1);
        ASSERT_EQ(texture.Realise(0), 0) << c.detail;
        EXPECT_EQ(texture.GetFirstLevel(), c.first) << c.detail;
        EXPECT_EQ(texture.GetMipCount(), c.count) << c.detail;
        // The size is that of the first level loaded, not of level 0: at detail 2 it is 256 >> 1 =
        // 128.
        EXPECT_EQ(texture.GetWidth(), 256 >> c.first);
        EXPECT_NE(texture.GetFlags() & VX3D_TEXTURE_ALPHA, 0u); // 32-bit files have alpha
        ASSERT_FALSE(m_device->requests.empty());
        const FakeDevice::Created& made = m_device->requests.back();
        EXPECT_EQ(made.width, 256 >> c.first);
        EXPECT_EQ(made.height, 256 >> c.first);
        EXPECT_EQ(made.levels, c.count);
        EXPECT_EQ(made.format, VX3D_PIXELFORMAT_A4R4G4B4); // the device's alpha format
    }
    EXPECT_TRUE(Reports::Warnings().empty());
}

TEST_F(TextureTest, BrokenChainsAreRefusedWithTheirWarning)
{
    // Full detail starts the chain at level 0, so the numbers in the warnings are those of the
    // first files.
    m_engine->m_texture_detail = 4;
    struct Level
    {
        int width, height, depth;
    };
    struct Case
    {
        const char* name;
        std::vector<Level> levels;
        const char* warning;
    };
    // Each level must be half the one before: after 256 comes 128, so 100 is refused. In "many", 8
    // halves to 4, 2 and 1, which allows four levels. The fifth file has size 0, which is what
    // halving 1 gives, so it gets past the size check and trips the level count.
    const Case cases[] = {
        {"w",
         {{256, 256, 32}, {100, 128, 32}},
         "MIPMAP: 'Textures\\RGB\\w_1.tga' - Inconsistent width (this=100,last=256)"},
        {"h", {{256, 256, 32}, {128, 100, 32}}, "Inconsistent height (this=100,last=256)"},
        {"fmt",
         {{64, 64, 24}, {32, 32, 32}},
         "MIPMAP: 'Textures\\RGB\\fmt_1.tga' - Inconsistent texture format"},
        {"many",
         {{8, 8, 24}, {4, 4, 24}, {2, 2, 24}, {1, 1, 24}, {0, 0, 24}},
         "MIPMAP: 'Textures\\RGB\\many.tga' - Too many mipmap levels (width=8,mipmaps=5)"},
    };
    for (const Case& c : cases)
    {
        // Every case has a name of its own, so level files left by one case cannot join the chain
        // of another.
        for (size_t i = 0; i < c.levels.size(); ++i)
            WriteLevel(c.name, static_cast<int>(i), c.levels[i].width, c.levels[i].height, c.levels[i].depth);
        Reports::Clear();
        VX3D_Texture texture(m_db, c.name, -1, -1, 0, -1);
        EXPECT_EQ(texture.LoadHeader(), 1) << c.name;
        EXPECT_TRUE(Reports::AnyWarningContains(c.warning))
            << c.name << ": " << (Reports::Warnings().empty() ? "" : Reports::Warnings()[0]);
        // Nothing half-read survives to be loaded later.
        EXPECT_EQ(texture.GetWidth(), -1) << c.name;
        EXPECT_EQ(texture.GetMipCount(), -1) << c.name;
        // Realise has to fail before it asks the device for anything, so the number of requests
        // must not grow.
        const size_t made = m_device->requests.size();
        EXPECT_EQ(texture.Realise(0), 1) << c.name;
        EXPECT_EQ(m_device->requests.size(), made) << c.name;
    }
}

TEST_F(TextureTest, SizesThatAreNotPowersOfTwo)
{
    m_engine->m_texture_detail = 4;
    WriteLevel("odd", 0, 300, 200, 24);
    // Without the flag an odd size raises an assertion but still loads. VX3D_TEXTURE_ANY_SIZE only
    // silences that, and the width stays 300 instead of being rounded.
    VX3D_Texture plain(m_db, "odd", -1, -1, 0, -1);
    EXPECT_EQ(plain.LoadHeader(), 0);
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));

    Reports::Clear();
    VX3D_Texture anySize(m_db, "odd", -1, -1, VX3D_TEXTURE_ANY_SIZE, -1);
    EXPECT_EQ(anySize.LoadHeader(), 0);
    EXPECT_TRUE(Reports::Errors().empty());
    EXPECT_EQ(anySize.GetWidth(), 300);
}

TEST_F(TextureTest, AMissingTextureIsReportedOnceAndTriedAgainAtEveryRealise)
{
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(m_db, "nothing", 0);
    // GetDeviceTexture can start a load by itself, so each round may try twice. All the rounds
    // together may leave one warning at most.
    for (int bind = 0; bind < 5; ++bind)
    {
        EXPECT_EQ(texture->Realise(0), 1);
        EXPECT_EQ(texture->GetDeviceTexture(0), nullptr);
    }
    EXPECT_LE(Reports::Warnings().size(), 1u);
    EXPECT_TRUE(texture->HasLoadFailed());

    // Once the file is there, the next realise finds it by itself.
    WriteLevel("nothing", 0, 4, 4, 24);
    EXPECT_EQ(texture->Realise(0), 0);
    EXPECT_NE(texture->GetDeviceTexture(0), nullptr);
    EXPECT_EQ(texture->GetWidth(), 4);
    EXPECT_FALSE(texture->HasLoadFailed());

    // A chain that does not halve warns at its first try only, and loads once mended.
    WriteLevel("broken", 0, 8, 8, 24);
    WriteLevel("broken", 1, 4, 4, 24);
    // Level 1 is 4 wide, so this level should be 2 wide. Only the last file of the chain is wrong.
    WriteLevel("broken", 2, 1, 2, 24);
    VX3D_Texture* broken = VX3D_Texture::FindOrCreate(m_db, "broken", 0);
    Reports::Clear();
    for (int bind = 0; bind < 5; ++bind)
        EXPECT_EQ(broken->Realise(0), 1);
    EXPECT_EQ(Reports::Warnings().size(), 1u);
    EXPECT_TRUE(Reports::AnyWarningContains("Inconsistent width (this=1,last=4)"));
    WriteLevel("broken", 2, 2, 2, 24);
    EXPECT_EQ(broken->Realise(0), 0);
    // This test leaves the detail level alone, so it does not assume where loading starts. First
    // level plus count is 3 wherever that is.
    EXPECT_EQ(broken->m_first_level + broken->GetMipCount(), 3);
    EXPECT_EQ(Reports::Warnings().size(), 1u);
}

TEST_F(TextureTest, NamesMustStayInsideTheTextureFolder)
{
    // These two files are what the relative names below would reach, so a refusal cannot be
    // mistaken for a missing file.
    ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "secret.tga", sceneb::MakeSolidTga(4, 4, 24, 0xFFFFFF)));
    ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "textures" / "secret.tga",
                                  sceneb::MakeSolidTga(4, 4, 24, 0xFFFFFF)));
    // Parent steps with either slash, a drive, a leading slash of either kind, and no name at all.
    for (const char* name : {"..\\..\\secret", "../secret", "c:\\secret", "\\secret", "/tmp/secret", ""})
    {
        std::string path = "unchanged";
        Reports::Clear();
        // BuildFileName returns true when it refuses a name, and it clears the path so that no old
        // value can be opened by mistake.
        EXPECT_TRUE(VX3D_Texture::BuildFileName(path, name)) << name;
        EXPECT_TRUE(path.empty()) << name;
        VX3D_Texture texture(m_db, name, -1, -1, 0, -1);
        EXPECT_EQ(texture.LoadHeader(), 1) << name;
    }
    // A subfolder inside the texture folder is fine.
    ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "textures" / "rgb" / "ships" / "hull.tga",
                                  sceneb::MakeSolidTga(4, 4, 24, 0xFFFFFF)));
    std::string path;
    // False means success. The path has no extension yet, since the level suffix has to come
    // before it.
    EXPECT_FALSE(VX3D_Texture::BuildFileName(path, "ships\\hull"));
    EXPECT_EQ(path, "Textures\\RGB\\ships\\hull");
}

TEST_F(TextureTest, NameLengthLimits)
{
    std::string path;
    Reports::Clear();
    // 81 characters pass silently and 82 raise the assertion, which pins the limit from both
    // sides.
    VX3D_Texture::BuildFileName(path, std::string(81, 'a').c_str());
    EXPECT_TRUE(Reports::Errors().empty());
    VX3D_Texture::BuildFileName(path, std::string(82, 'a').c_str());
    EXPECT_TRUE(Reports::AnyErrorContains("ASSERTION FAILED"));

    // 45 characters: the level names would not fit their buffer, so nothing opens,
    // not even a cut-down name that happens to exist.
    const std::string longName(45, 'b');
    // Both files exist, so the failure below comes from the length and not from a missing file.
    // Cutting the name to 44 characters would open the second one.
    WriteLevel(longName, 0, 4, 4, 24);
    WriteLevel(longName.substr(0, 44), 0, 4, 4, 24);
    VX3D_Texture texture(m_db, longName.c_str(), -1, -1, 0, -1);
    EXPECT_EQ(texture.LoadHeader(), 1);
}

TEST_F(TextureTest, FindOrCreateReturnsTheFirstTextureWithItsOwnFlags)
{
    // The lookup ignores case. The second call's 0x100 is dropped, because flags count only when
    // the texture is created.
    VX3D_Texture* a = VX3D_Texture::FindOrCreate(m_db, "Stone", 0x020);
    VX3D_Texture* b = VX3D_Texture::FindOrCreate(m_db, "STONE", 0x100);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->GetFlags(), 0x020u);
    EXPECT_EQ(VX3D_Texture::FindOrCreate(m_db, nullptr, 0), nullptr);
    // A null database stands for the engine's global one. Names are separate per database, so this
    // is a new texture.
    VX3D_Texture* global = VX3D_Texture::FindOrCreate(nullptr, "Stone", 0);
    EXPECT_NE(global, a);
    EXPECT_EQ(global->GetDatabase(), m_engine->GetGlobalDatabase());
    EXPECT_EQ(a->GetType(), VX3D_TYPE_TEXTURE);
}

TEST_F(TextureTest, FormatIsChosenByTheFirstFlagThatIsSet)
{
    struct Case
    {
        u32 flags;
        VX3D_PixelFormat expected;
    };
    // Cases with two flags fix the order of the checks: 0x401 takes the explicit format, so 0x400
    // goes before 0x001. 0x003 shows 0x001 before 0x002, and 0x012 shows 0x010 before 0x002.
    const Case cases[] = {
        {0x000, VX3D_PIXELFORMAT_R5G6B5},   {0x002, VX3D_PIXELFORMAT_A4R4G4B4},
        {0x100, VX3D_PIXELFORMAT_A1R5G5B5}, {0x001, VX3D_PIXELFORMAT_X8R8G8B8},
        {0x012, VX3D_PIXELFORMAT_A8R8G8B8}, {0x200, VX3D_PIXELFORMAT_A8R8G8B8},
        {0x401, VX3D_PIXELFORMAT_X1R5G5B5}, {0x003, VX3D_PIXELFORMAT_X8R8G8B8},
    };
    for (const Case& c : cases)
    {
        VX3D_Texture t(m_db, "f", 4, 4, c.flags, 1);
        // Set directly because SetExplicitFormat would also add flags and so change the case being
        // tested.
        t.m_explicit_format = VX3D_PIXELFORMAT_X1R5G5B5;
        EXPECT_EQ(t.GetFormat(0), c.expected) << std::hex << c.flags;
    }
    VX3D_Texture t(m_db, "f", 4, 4, 0, 1);
    EXPECT_EQ(t.GetFormat(1), VX3D_PIXELFORMAT_INVALID); // no device in slot 1
    ASSERT_EQ(t.Realise(0), 0);
    // The call adds flags 0x404 and drops the device texture, whose texels are still in the old
    // format. The next bind makes a new one.
    t.SetExplicitFormat(VX3D_PIXELFORMAT_R3G3B2);
    EXPECT_EQ(t.GetFlags(), 0x404u);
    EXPECT_EQ(t.m_device_texture[0], nullptr);
    EXPECT_EQ(t.GetFormat(0), VX3D_PIXELFORMAT_R3G3B2);
}

TEST_F(TextureTest, LevelsAreReadTopDownIntoTheDeviceFormat)
{
    m_engine->m_texture_detail = 4;
    // 2 x 2, bottom-up: the first stored row (red, green) is the bottom one.
    sceneb::TgaSpec spec;
    spec.width = 2;
    spec.height = 2;
    // Row 0 of a device texture is the top one, so the loader has to flip the rows: blue and
    // white, stored second, land at y = 0.
    ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "textures" / "rgb" / "quad.tga",
                                  sceneb::MakeTga(spec, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF})));
    spec.width = spec.height = 1;
    ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "textures" / "rgb" / "quad_1.tga",
                                  sceneb::MakeTga(spec, {0x000000})));
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(m_db, "quad", 0);
    // No Realise is needed first, since GetDeviceTexture loads a texture that is not on the device
    // yet.
    ASSERT_NE(texture->GetDeviceTexture(0), nullptr);
    MemoryDeviceTexture* dt = DeviceTextureOf(texture);
    EXPECT_EQ(dt->m_format, VX3D_PIXELFORMAT_R5G6B5);
    EXPECT_EQ(dt->Pixel(0, 0, 0), 0x001Fu); // blue, top left
    EXPECT_EQ(dt->Pixel(0, 1, 0), 0xFFFFu);
    EXPECT_EQ(dt->Pixel(0, 0, 1), 0xF800u); // red, bottom left
    EXPECT_EQ(dt->Pixel(0, 1, 1), 0x07E0u);
    EXPECT_EQ(dt->Pixel(1, 0, 0), 0x0000u);
    // Loading must leave the texture unlocked, or the Lock below could not be relied on.
    EXPECT_FALSE(dt->m_locked);

    // Pixel access through the texture.
    ASSERT_NE(texture->Lock(0, nullptr, 0, 0), nullptr);
    VX3D_Colour c(0, 0, 0);
    texture->GetPixel(0, 0, 1, &c);
    // Red has five bits here: 31 widens to 31 << 3 = 248 with the low bits left at zero, so full
    // red reads back slightly below 1.
    EXPECT_NEAR(c.r, 248.0f / 255.0f, 1e-6f);
    EXPECT_EQ(c.g, 0.0f);
    texture->SetPixel(0, 1, 1, VX3D_Colour(0.0f, 0.0f, 1.0f));
    texture->SetPixel(0, 5, 5, VX3D_Colour(1.0f, 1.0f, 1.0f)); // outside: ignored
    texture->GetPixel(0, -1, 0, &c);                           // outside: ignored
    texture->Unlock(0);
    EXPECT_EQ(dt->Pixel(0, 1, 1), 0x001Fu);

    // Released device textures load again at the next bind.
    texture->ReleaseDeviceTexture(0);
    EXPECT_EQ(m_device->live_textures, 0);
    ASSERT_NE(texture->GetDeviceTexture(0), nullptr);
    // dt still points at the released texture, so the new one has to be looked up again.
    EXPECT_EQ(DeviceTextureOf(texture)->Pixel(0, 0, 1), 0xF800u);
}

TEST_F(TextureTest, LevelFilesThatChangedOrAreShortAreNotReadPastTheirData)
{
    m_engine->m_texture_detail = 4;
    WriteLevel("moved", 0, 8, 8, 24, 0xFFFFFF);
    WriteLevel("moved", 1, 4, 4, 24, 0xFFFFFF);
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(m_db, "moved", 0);
    // Reading the headers now fixes level 1 at 4 x 4, before its file is replaced by a smaller
    // one.
    ASSERT_EQ(texture->LoadHeader(), 0);
    // The file shrinks after its header was read: its level is not filled from it.
    WriteLevel("moved", 1, 2, 2, 24, 0x000000);
    // A level that no longer fits its header costs a warning, not the texture: Realise succeeds
    // and level 0 keeps its white texels.
    EXPECT_EQ(texture->Realise(0), 0);
    EXPECT_TRUE(Reports::AnyWarningContains("moved_1.tga"));
    EXPECT_EQ(DeviceTextureOf(texture)->Pixel(0, 0, 0), 0xFFFFu);

    // A level file cut short inside its pixels.
    std::vector<uint8_t> file = sceneb::MakeSolidTga(8, 8, 32, 0xFFFFFFFF);
    // A pixel takes four bytes, so removing five leaves the data ending in the middle of a pixel.
    for (int i = 0; i < 5; ++i)
        file.pop_back();
    ASSERT_TRUE(sceneb::WriteFile(m_folder->Path() / "textures" / "rgb" / "cut.tga", file));
    Reports::Clear();
    VX3D_Texture* cut = VX3D_Texture::FindOrCreate(m_db, "cut", 0);
    // A short file is reported as an error, but the texture is still made.
    EXPECT_EQ(cut->Realise(0), 0);
    EXPECT_TRUE(Reports::AnyErrorContains("truncated"));
}

TEST_F(TextureTest, NormalMapTexturesTurnHeightsIntoNormals)
{
    m_engine->m_texture_detail = 4;
    // One height everywhere means no slope, so each normal points straight along z. A component of
    // 0 is stored as 127 and 1 as 255.
    WriteLevel("bumps", 0, 4, 4, 24, 0x404040);
    VX3D_Texture* texture = VX3D_Texture::FindOrCreate(m_db, "bumps", VX3D_TEXTURE_NORMAL_MAP);
    ASSERT_NE(texture->GetDeviceTexture(0), nullptr);
    MemoryDeviceTexture* dt = DeviceTextureOf(texture);
    // The texture asked for no format, so the normal map flag alone selects 32-bit texels.
    EXPECT_EQ(dt->m_format, VX3D_PIXELFORMAT_A8R8G8B8);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dt->Pixel(0, x, y), 0xFF7F7FFFu); // flat: (127, 127, 255)
}

TEST_F(TextureTest, NormalMapsAreNeverWrittenIntoNarrowerTexels)
{
    m_engine->m_texture_detail = 4;
    WriteLevel("narrow", 0, 4, 4, 24, 0x404040);
    VX3D_Texture* texture =
        VX3D_Texture::FindOrCreate(m_db, "narrow", VX3D_TEXTURE_NORMAL_MAP | VX3D_TEXTURE_EXPLICIT_FORMAT);
    // The format has to be in place before the first GetDeviceTexture, which creates the texture
    // from it. A stored normal needs four bytes and an R5G6B5 texel has two, so filling the level
    // would run over its rows.
    texture->m_explicit_format = VX3D_PIXELFORMAT_R5G6B5;
    ASSERT_NE(texture->GetDeviceTexture(0), nullptr);
    EXPECT_TRUE(Reports::AnyErrorContains("Normal map 'narrow'"));
    // The level, pitch gaps included, is as the device made it.
    for (uint8_t byte : DeviceTextureOf(texture)->m_levels[0])
        EXPECT_EQ(byte, 0xAB);
}

TEST_F(TextureTest, CopyFromConvertsAndStaysInsideBothTextures)
{
    VX3D_Texture big(m_db, "big", 4, 4, VX3D_TEXTURE_EXPLICIT_FORMAT, 1);
    big.m_explicit_format = VX3D_PIXELFORMAT_A8R8G8B8;
    // Smaller in both directions and in texel size, so a copy that used the source's width, height
    // or pitch would write outside it.
    VX3D_Texture small(m_db, "small", 2, 3, 0, 1); // R5G6B5
    ASSERT_EQ(big.Realise(0), 0);
    ASSERT_EQ(small.Realise(0), 0);
    MemoryDeviceTexture* src = DeviceTextureOf(&big);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            src->SetPixelValue(0, x, y, 0xFFFFFFFF);
    // The target has no alpha, so a texel with low alpha such as 0x10 arrives as black although
    // its colour is white.
    src->SetPixelValue(0, 1, 0, 0x10FFFFFF); // transparent: keyed to black
    MemoryDeviceTexture* dst = DeviceTextureOf(&small);
    // A copy of the level from before, to compare the pitch gap. A row is 2 texels of 2 bytes, so
    // byte 4 is the first one after it.
    const std::vector<uint8_t> guard = dst->m_levels[0];

    EXPECT_EQ(small.CopyFrom(big, 0, 0), 0);
    EXPECT_EQ(dst->Pixel(0, 0, 0), 0xFFFFu);
    EXPECT_EQ(dst->Pixel(0, 1, 0), 0x0000u);
    EXPECT_EQ(dst->Pixel(0, 1, 2), 0xFFFFu);
    // Bytes past each row (the pitch gap) stay as they were.
    EXPECT_EQ(dst->m_levels[0][4], guard[4]);

    // The other way round only copies what the smaller one holds.
    EXPECT_EQ(big.CopyFrom(small, 0, 0), 0);
    // Texel (3, 3) lies outside the 2 x 3 area that is copied, so it keeps its old value.
    EXPECT_EQ(src->Pixel(0, 3, 3), 0xFFFFFFFFu);

    // A level that cannot be locked fails and leaves both unlocked.
    dst->m_refuse_lock = true;
    EXPECT_EQ(big.CopyFrom(small, 0, 0), 1);
    // A lock already taken on the source must be given back when the other lock fails, or the
    // texture would stay locked.
    EXPECT_FALSE(src->m_locked);
    // Copying a texture onto itself is refused as well.
    EXPECT_EQ(big.CopyFrom(big, 0, 0), 1);
}

// An independent reader of the BMP files the screenshot writes.
struct DecodedBmp
{
    // Set only at the very end of DecodeBmp, so an early return leaves it false with the fields
    // read so far.
    bool ok = false;
    uint32_t fileSize = 0, offset = 0, infoSize = 0, compression = 0;
    int32_t width = 0, height = 0;
    int planes = 0, bits = 0;
    std::vector<std::vector<uint32_t>> rows; // rows[y] top-down, 0x00RRGGBB
};

// Gives up on a wrong signature, a length that does not match the header, or padding that is not
// zero. Rows are turned top-down and texels widened to eight bits per channel, so one set of
// checks serves 16, 24 and 32 bits.
DecodedBmp DecodeBmp(const std::vector<uint8_t>& b)
{
    DecodedBmp d;
    // BMP fields are little-endian and are put together byte by byte, so the host's byte order
    // does not matter. The unsigned result lets the next lambda shift by 16 without overflowing an
    // int.
    auto u16 = [&](size_t o) { return static_cast<uint32_t>(b[o] | (b[o + 1] << 8)); };
    auto u32 = [&](size_t o) { return u16(o) | (u16(o + 2) << 16); };
    // 54 bytes are the 14-byte file header and the 40-byte info header. The fields below all lie
    // inside them, so this check has to come first.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return d;
    d.fileSize = u32(2);
    d.offset = u32(10);
    d.infoSize = u32(14);
    d.width = static_cast<int32_t>(u32(18));
    d.height = static_cast<int32_t>(u32(22));
    d.planes = static_cast<int>(u16(26));
    d.bits = static_cast<int>(u16(28));
    d.compression = u32(30);
    const size_t bytesPerPixel = static_cast<size_t>(d.bits / 8);
    // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes are 15, so the stride is
    // 16.
    const size_t stride = (d.width * bytesPerPixel + 3) / 4 * 4;
    // The length must match exactly. This also keeps the row loop inside the buffer.
    if (b.size() != d.offset + stride * d.height)
        return d;
    d.rows.assign(static_cast<size_t>(d.height), std::vector<uint32_t>(static_cast<size_t>(d.width)));
    for (int row = 0; row < d.height; ++row)
    {
        const size_t base = d.offset + stride * static_cast<size_t>(row);
        // The first row in the file is the bottom of the image, so it goes to the last entry.
        std::vector<uint32_t>& out = d.rows[static_cast<size_t>(d.height - 1 - row)];
        for (int x = 0; x < d.width; ++x)
        {
            const size_t p = base + x * bytesPerPixel;
            if (d.bits == 16)
            {
                const uint32_t v = u16(p);
                // Each five-bit channel moves to the top of its byte, so a full 31 becomes 0xF8
                // and not 0xFF.
                out[x] = (((v >> 10) & 31) << 19) | (((v >> 5) & 31) << 11) | ((v & 31) << 3);
            }
            else
                out[x] = (static_cast<uint32_t>(b[p + 2]) << 16) | (b[p + 1] << 8) | b[p];
        }
        for (size_t pad = base + d.width * bytesPerPixel; pad < base + stride; ++pad)
            if (b[pad] != 0)
                return d;
    }
    d.ok = true;
    return d;
}

TEST_F(TextureTest, ScreenshotBmpReadsBackWithAnIndependentDecoder)
{
    struct Case
    {
        u32 flags;
        VX3D_PixelFormat explicitFormat;
        int bits;
    };
    // The odd width of 5 forces row padding at 16 and 24 bits, while 32-bit rows need none.
    const Case cases[] = {
        {0x005, VX3D_PIXELFORMAT_INVALID, 32},  // back-buffer format X8R8G8B8
        {0x000, VX3D_PIXELFORMAT_INVALID, 24},  // R5G6B5 written as R8G8B8
        {0x404, VX3D_PIXELFORMAT_X1R5G5B5, 16}, // written as it is
        {0x404, VX3D_PIXELFORMAT_R8G8B8, 24},
    };
    for (const Case& c : cases)
    {
        VX3D_Texture save(m_db, "save", 5, 3, c.flags, 0);
        save.m_explicit_format = c.explicitFormat;
        // Lock creates the device texture on demand, so no Realise is needed, and SetPixel needs
        // the level locked.
        ASSERT_NE(save.Lock(0, nullptr, 0, 0), nullptr);
        // One colour per row shows a vertical flip or swapped channels. The white last column
        // shows rows that are shifted or cut.
        const VX3D_Colour colours[3] = {VX3D_Colour(1, 0, 0), VX3D_Colour(0, 1, 0), VX3D_Colour(0, 0, 1)};
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                save.SetPixel(0, x, y, x == 4 ? VX3D_Colour(1, 1, 1) : colours[y]);
        save.Unlock(0);

        ASSERT_EQ(save.SaveBMP("c:\\screenshot.bmp"), 0) << c.bits;
        // The drive in the name given to SaveBMP is dropped, and the file lands in the scratch
        // folder.
        const std::vector<uint8_t> bytes = sceneb::ReadFile(m_folder->Path() / "screenshot.bmp");
        const DecodedBmp bmp = DecodeBmp(bytes);
        ASSERT_TRUE(bmp.ok) << c.bits;
        // 20 bytes at 32 bits, 15 padded to 16 at 24 bits, and 10 padded to 12 at 16 bits.
        const uint32_t stride = (5 * c.bits / 8 + 3) / 4 * 4;
        EXPECT_EQ(bmp.fileSize, 54 + stride * 3);
        EXPECT_EQ(bmp.offset, 54u);
        EXPECT_EQ(bmp.infoSize, 40u);
        EXPECT_EQ(bmp.width, 5);
        EXPECT_EQ(bmp.height, 3);
        EXPECT_EQ(bmp.planes, 1);
        EXPECT_EQ(bmp.bits, c.bits);
        EXPECT_EQ(bmp.compression, 0u);
        // The texture's top row (red) is the image's top row.
        const uint32_t top = bmp.rows[0][0];
        // Channels of five bits reach only 0xF8, so the checks ask for at least that and not for
        // 0xFF.
        EXPECT_GE(top >> 16, 0xF8u) << c.bits;
        EXPECT_EQ(top & 0xFFFF, 0u) << c.bits;
        EXPECT_EQ(bmp.rows[2][0] & 0xFFFF00, 0u) << c.bits; // blue bottom row
        EXPECT_GE(bmp.rows[2][0] & 0xFF, 0xF8u) << c.bits;
        EXPECT_GE(bmp.rows[1][4] & 0xFF, 0xF8u) << c.bits; // white column
    }
}

TEST_F(TextureTest, ScreenshotFileSizesAtScreenResolutions)
{
    struct Case
    {
        int width;
        u32 flags;
        uintmax_t size;
        int bits;
    };
    // 800 * 4 * 600 bytes plus 54 of headers give 1920054. For 801 pixels a row is 2403 bytes,
    // padded to 2404.
    const Case cases[] = {
        {800, 0x005, 1920054u, 32},           // back-buffer X8R8G8B8
        {801, 0x000, 54u + 2404u * 600u, 24}, // R5G6B5 written as R8G8B8, rows padded
    };
    for (const Case& c : cases)
    {
        VX3D_Texture save(m_db, "save", c.width, 600, c.flags, 0);
        // Nothing was locked or realised before, so SaveBMP has to bring the texture onto the
        // device itself.
        ASSERT_EQ(save.SaveBMP("c:\\screenshot.bmp"), 0);
        const std::filesystem::path file = m_folder->Path() / "screenshot.bmp";
        EXPECT_EQ(std::filesystem::file_size(file), c.size) << c.width;
        const DecodedBmp bmp = DecodeBmp(sceneb::ReadFile(file));
        EXPECT_TRUE(bmp.ok) << c.width;
        EXPECT_EQ(bmp.bits, c.bits) << c.width;
    }
}

TEST_F(TextureTest, ScreenshotRefusals)
{
    // Alpha textures are not written at all.
    VX3D_Texture alpha(m_db, "a", 4, 4, VX3D_TEXTURE_ALPHA, 0);
    EXPECT_EQ(alpha.SaveBMP("alpha.bmp"), 1);
    EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / "alpha.bmp"));

    // An unwritable path is a reported failure.
    VX3D_Texture save(m_db, "save", 4, 4, 0x005, 0);
    Reports::Clear();
    EXPECT_EQ(save.SaveBMP("no_such_folder\\deeper\\shot.bmp"), 1);
    EXPECT_FALSE(Reports::Errors().empty());

    // A level that cannot be locked writes nothing.
    ASSERT_EQ(save.Realise(0), 0);
    // The flag sits on the device texture, which exists only because of the Realise above.
    DeviceTextureOf(&save)->m_refuse_lock = true;
    EXPECT_EQ(save.SaveBMP("locked.bmp"), 1);
    // The failed lock must not leave an empty or partial file behind.
    EXPECT_FALSE(std::filesystem::exists(m_folder->Path() / "locked.bmp"));
}

TEST_F(TextureTest, ScreenshotOfAFullDiskIsAFailure)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    VX3D_Texture save(m_db, "save", 64, 64, 0x005, 0);
    Reports::Clear();
    // Opening this device works and writing to it fails, so SaveBMP has to check its writes and
    // not just the open.
    EXPECT_EQ(save.SaveBMP("/dev/full"), 1);
    EXPECT_TRUE(Reports::AnyErrorContains("Cannot write"));
}

TEST_F(TextureTest, HeaderReloadLeavesTexturesMadeInCodeAlone)
{
    // The engine reloads every texture's headers after a detail change.
    VX3D_Texture save(m_db, "save", 800, 600, 0x005, 0);
    // There is no file to read, so the call returns 1, but this does not count as a failed load.
    // The size given to the constructor must survive, because the Realise below creates the device
    // texture from it.
    EXPECT_EQ(save.LoadHeader(), 1);
    EXPECT_EQ(save.GetWidth(), 800);
    EXPECT_EQ(save.GetHeight(), 600);
    EXPECT_EQ(save.GetMipCount(), 0);
    EXPECT_FALSE(save.HasLoadFailed());
    EXPECT_EQ(save.Realise(0), 0);
    EXPECT_EQ(m_device->requests.back().width, 800);
}

TEST_F(TextureTest, DestructionReleasesDeviceTexturesAndLeavesTheList)
{
    auto* texture = new VX3D_Texture(m_db, "gone", 4, 4, 0, 1);
    ASSERT_EQ(texture->Realise(0), 0);
    EXPECT_EQ(m_device->live_textures, 1);
    // The constructor puts the texture on the database's list by itself.
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_TEXTURES), 1);
    // Leaving the list matters as much as freeing the device texture: the database deletes what is
    // still listed, so a stale entry would be deleted twice.
    delete texture;
    EXPECT_EQ(m_device->live_textures, 0);
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_TEXTURES), 0);
}

} // namespace
