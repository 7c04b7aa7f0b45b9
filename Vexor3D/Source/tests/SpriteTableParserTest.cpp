// Sprite tables: what each kind of line defines, the settings lines and the
// lines that are refused with a report.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "VX3D_AnimationChannel.h"
#include "VX3D_Database.h"
#include "VX3D_ParticleEmitter.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_SpriteTableParser.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "support/SpriteTestSupport.h"

namespace
{
// Runs the sprite table parser on small tables written to disk, then checks the database it fills,
// the settings left in the parser and the reports it raises. Parse() makes a new database and a
// new parser on each call, so settings never carry over from one table to the next within a test.
// Reports are not cleared by Parse(), so a test that expects the same report in a loop clears them
// itself. Reference sizes start at 256 by 256, so a pixel position n becomes n / 256 unless a
// table changes that.
class SpriteTableTest : public spritetest::SpriteFixture
{
protected:
    // Parses "sprite_table" + lines from Sprites\<file> into a fresh database.
    VX3D_Database* Parse(const std::string& lines, const char* file = "test.spr")
    {
        // The file is written below Sprites/ but the parser is given the bare name, since it finds
        // the directory itself. The header line is added here, so callers pass only the lines
        // after it.
        spritetest::WriteFile(std::string("Sprites/") + file, "sprite_table\n" + lines);
        m_db = new VX3D_Database("table");
        // The parser is kept as a member so that tests can read its settings after the parse.
        m_parser = std::make_unique<VX3D_SpriteTableParser>();
        m_result = m_parser->Parse(m_db, file);
        return m_db;
    }
    // Looks in the database of the latest Parse() only, and gives null for a sprite that was not
    // defined.
    VX3D_Sprite* Sprite(const char* name) const
    {
        return static_cast<VX3D_Sprite*>(m_db->FindElement(name, VX3D_LIST_SPRITES));
    }
    // The cast is unchecked, so T must match what the animation drives: Vector2 for offset, float
    // for u_offset and v_offset, bool for draw.
    template <class T> AnimationChannel<T>* Channel(const char* name) const
    {
        return static_cast<AnimationChannel<T>*>(m_db->FindElement(name, VX3D_LIST_ANIMATION_CHANNELS));
    }

    std::unique_ptr<VX3D_SpriteTableParser> m_parser;
    VX3D_Database* m_db = nullptr;
    // Starts at -1, which is neither the 0 of a parsed table nor the 1 of a refused one.
    int m_result = -1;
};

// One table and the sprite "s" it must define. The label in "what" is shown when a check fails.
struct SpriteLineCase
{
    const char* what;
    const char* lines;
    // Origin and extent of the rectangle, as fractions of the reference size, except that a tiled
    // axis keeps its extent in pixels.
    float u, v, du, dv;
    u32 flags;
    int referenceWidth;
};

// A line reads name, texture, x, y, width, height. With reference width 128, a width of 64 gives
// 64 / 128 = 0.5, while the height still gives 64 / 256 = 0.25. With @tile_u the width of 40 stays
// 40 and the height gives 32 / 256 = 0.125. A refused reference size leaves 256 in force, so 64
// gives 0.25.
const SpriteLineCase kSpriteLines[] = {
    {"plain", "s tex 32 64 16 128\n", 32 / 256.0f, 64 / 256.0f, 16 / 256.0f, 0.5f, 0, 256},
    {"reference width 128", "@referenceWidth 128\ns tex 0 0 64 64\n", 0, 0, 0.5f, 0.25f, 0, 128},
    {"reference height 64", "@referenceHeight 64\ns tex 0 32 64 32\n", 0, 0.5f, 0.25f, 0.5f, 0, 256},
    {"reference both", "@reference 512\ns tex 256 0 128 512\n", 0.5f, 0, 0.25f, 1.0f, 0, 512},
    {"tiled u keeps pixels", "s tex 0 0 40 32 @tile_u\n", 0, 0, 40.0f, 0.125f, VX3D_SPRITE_TILE_U, 256},
    {"tiled v keeps pixels", "s tex 0 0 32 48 @tile_v\n", 0, 0, 0.125f, 48.0f, VX3D_SPRITE_TILE_V, 256},
    {"snap", "s tex 0 0 32 32 @snap_to_pixel\n", 0, 0, 0.125f, 0.125f, VX3D_SPRITE_SNAP_TO_PIXEL, 256},
    {"unknown option still defines", "s tex 0 0 32 32 @sparkle\n", 0, 0, 0.125f, 0.125f, 0, 256},
    {"reference 0 refused", "@reference 0\ns tex 0 0 64 64\n", 0, 0, 0.25f, 0.25f, 0, 256},
    {"negative width refused", "@referenceWidth -8\ns tex 0 0 64 64\n", 0, 0, 0.25f, 0.25f, 0, 256},
};
} // namespace

TEST_F(SpriteTableTest, SpriteLinesDefineTheTextureRectangleInTheReferenceSpace)
{
    for (const SpriteLineCase& c : kSpriteLines)
    {
        SCOPED_TRACE(c.what);
        Parse(c.lines);
        // The result is 0 even for rows with a refused setting or an unknown option: such a line
        // is reported and the rest of the table is still read.
        EXPECT_EQ(m_result, 0);
        VX3D_Sprite* s = Sprite("s");
        ASSERT_NE(s, nullptr);
        EXPECT_FLOAT_EQ(s->m_uv_origin.x, c.u);
        EXPECT_FLOAT_EQ(s->m_uv_origin.y, c.v);
        EXPECT_FLOAT_EQ(s->m_uv_extent.x, c.du);
        EXPECT_FLOAT_EQ(s->m_uv_extent.y, c.dv);
        EXPECT_EQ(s->m_flags, c.flags);
        EXPECT_EQ(s->m_reference_width, c.referenceWidth);
        ASSERT_NE(s->GetTexture(), nullptr);
        EXPECT_STREQ(s->GetTexture()->GetName(), "tex");
    }
}

TEST_F(SpriteTableTest, BadReferenceSizesAreReportedAndKeepTheSettings)
{
    for (const char* line : {"@reference 0\n", "@referenceWidth 0\n", "@referenceHeight -3\n"})
    {
        SCOPED_TRACE(line);
        // Clears the reports of the previous round, which would otherwise satisfy the check below.
        drawing::DrawReports::Clear();
        Parse(line);
        EXPECT_TRUE(WarnedAbout("refused"));
        // Both axes are checked for each line, since a refused @reference must not leave just one
        // of them changed.
        EXPECT_FLOAT_EQ(m_parser->m_u_scale, 1.0f / 256.0f);
        EXPECT_FLOAT_EQ(m_parser->m_v_scale, 1.0f / 256.0f);
        EXPECT_EQ(m_parser->m_reference_width, 256);
        EXPECT_EQ(m_parser->m_reference_height, 256);
    }
}

TEST_F(SpriteTableTest, MaterialAndColourKeySettingsApplyToTheSpritesThatFollow)
{
    // The keyword is recognised by how it begins: "@tmatewhatever" selects a material just as
    // "@tmaterial" does elsewhere in these tests.
    Parse("s0 tex 0 0 8 8\n"
          "@tmatewhatever additive\n"
          "s1 tex 0 0 8 8\n"
          "@skip (1,0,1)\n"
          "@skip off\n");
    // The sprite s0 stands before the setting and so keeps the default material; only later lines
    // pick up the new one.
    EXPECT_STREQ(Sprite("s0")->GetMaterial()->GetName(), "default");
    ASSERT_NE(Sprite("s1")->GetMaterial(), nullptr);
    EXPECT_STREQ(Sprite("s1")->GetMaterial()->GetName(), "additive");
    // The colour line had switched the key on and "off" switched it back, so the last setting
    // wins.
    EXPECT_EQ(m_parser->m_colour_key, 0);

    Parse("@skip (1,0,1)\n");
    EXPECT_EQ(m_parser->m_colour_key, 1);
    EXPECT_EQ(m_parser->m_key_colour, COLOUR_MAGENTA);
}

// A @skip without a colour is reported, yet it still switches the key on, with white as its
// colour. "@SKIP" shows that case does not matter.
TEST_F(SpriteTableTest, SkipAtTheEndOfALineIsAnInvalidColour)
{
    for (const char* line : {"@skip\n", "@skip \n", "@SKIP\n"})
    {
        SCOPED_TRACE(line);
        drawing::DrawReports::Clear();
        // Green is set first, so that white afterwards can only come from the incomplete line.
        Parse(std::string("@skip off\n@skip (0,1,0)\n") + line);
        EXPECT_TRUE(WarnedAbout("Invalid colour"));
        EXPECT_EQ(m_parser->m_colour_key, 1);
        EXPECT_EQ(m_parser->m_key_colour, VX3D_Colour(1.0f, 1.0f, 1.0f));
    }
}

TEST_F(SpriteTableTest, AnimationsAttachToSpritesAndUnknownOnesAreReported)
{
    // The 2 after "offset" is the number of keys, and so of the lines read after @keyframes. The
    // sprite line follows as an ordinary line.
    Parse("@animation frames\n"
          "offset 2 0 step\n"
          "@keyframes\n"
          "0 0\n"
          "32 64\n"
          "s tex 0 0 32 32 @anim frames @anim missing\n");
    VX3D_Sprite* s = Sprite("s");
    ASSERT_NE(s, nullptr);
    // The missing animation is left out and reported, while the sprite and its other animation are
    // kept.
    ASSERT_EQ(s->GetAnimationCount(), 1);
    auto* frames = Channel<Vector2>("frames");
    ASSERT_NE(frames, nullptr);
    // The sprite refers to the channel in the database itself, not to a copy of it.
    EXPECT_EQ(s->GetFirstAnimation(), frames);
    // Offset keys are written in pixels and scaled like sprite positions: 32 / 256 = 0.125 and 64
    // / 256 = 0.25.
    EXPECT_FLOAT_EQ(frames->GetKey(1).x, 32.0f / 256.0f);
    EXPECT_FLOAT_EQ(frames->GetKey(1).y, 64.0f / 256.0f);
    EXPECT_TRUE(WarnedAbout("could not find animation 'missing'"));
    // Selecting key 1 writes the sprites' shared offset.
    s->SetAnimationKey(1);
    EXPECT_FLOAT_EQ(VX3D_Sprite::GetAnimatedOffset().y, 0.25f);
}

// Refusing the header of an animation does not skip a block. Reading resumes at the very next
// line, which is why "after" becomes a sprite.
TEST_F(SpriteTableTest, AnimationWithOneKeyIsRefusedAndItsLinesAreReadAsSprites)
{
    Parse("@animation single\n"
          "offset 1 0 step\n"
          "after tex 0 0 8 8\n");
    EXPECT_EQ(Channel<Vector2>("single"), nullptr);
    EXPECT_TRUE(WarnedAbout("must have at least two keyframes"));
    EXPECT_NE(Sprite("after"), nullptr);
}

// Two thousand million keys of two floats each would need about 16 GB, so the count has an upper
// limit.
TEST_F(SpriteTableTest, AnimationWithAnUnboundedKeyCountIsRefused)
{
    Parse("@animation huge\n"
          "offset 2000000000 0 step\n"
          "@keyframes\n");
    EXPECT_EQ(Channel<Vector2>("huge"), nullptr);
    EXPECT_TRUE(WarnedAbout("at most"));
}

// Of the 10 keys, 3 x 3 = 9 form the largest square that fits. Keys run along a row first: key 5
// is column 2, row 1, which gives (2/3, 1/3). No key lines follow @keyframes, as the values are
// generated.
TEST_F(SpriteTableTest, AutoSquareFillsTheLargestSquareGrid)
{
    Parse("@animation grid\n"
          "offset 10 0 step\n"
          "@auto square\n"
          "@keyframes\n");
    auto* grid = Channel<Vector2>("grid");
    ASSERT_NE(grid, nullptr);
    for (int k = 0; k < 9; ++k)
    {
        SCOPED_TRACE(k);
        EXPECT_NEAR(grid->GetKey(k).x, float(k % 3) / 3.0f, 1e-6f);
        EXPECT_NEAR(grid->GetKey(k).y, float(k / 3) / 3.0f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(grid->GetKey(9).x, 0.0f); // not generated
}

// The table asks for 4 keys and the channel holds 5. Each key goes down by 1/4, and the extra one
// ends at -1.0, a whole tile away from the first, so the motion can run through to the point where
// the pattern repeats.
TEST_F(SpriteTableTest, AutoScalarWithTiledLinearGeneratesOneMoreKey)
{
    Parse("@animation scroll\n"
          "u_offset 4 2 tiled_linear\n"
          "@auto scalar\n"
          "@keyframes\n");
    auto* scroll = Channel<float>("scroll");
    ASSERT_NE(scroll, nullptr);
    ASSERT_EQ(scroll->GetKeyArraySize(), 5);
    const float expected[5] = {0.0f, -0.25f, -0.5f, -0.75f, -1.0f};
    for (int k = 0; k < 5; ++k)
        EXPECT_FLOAT_EQ(scroll->GetKey(k), expected[k]);
}

// An offset key has two components, whereas the scalar mode generates a single number for each
// key.
TEST_F(SpriteTableTest, AutoModesThatDoNotSuitTheChannelAreRefused)
{
    Parse("@animation wrong\n"
          "offset 4 0 step\n"
          "@auto scalar\n"
          "@keyframes\n");
    EXPECT_TRUE(WarnedAbout("needs a float destination"));
}

// The same pixel value gives different results by axis: 32 / 64 = 0.5 for u_offset and 32 / 128 =
// 0.25 for v_offset.
TEST_F(SpriteTableTest, OffsetKeysUseTheScaleOfTheirAxis)
{
    Parse("@referenceWidth 64\n"
          "@referenceHeight 128\n"
          "@animation across\n"
          "u_offset 2 0 step\n"
          "@keyframes\n"
          "16\n"
          "32\n"
          "@animation down\n"
          "v_offset 2 0 step\n"
          "@keyframes\n"
          "16\n"
          "32\n");
    ASSERT_NE(Channel<float>("across"), nullptr);
    ASSERT_NE(Channel<float>("down"), nullptr);
    EXPECT_FLOAT_EQ(Channel<float>("across")->GetKey(1), 0.5f);
    EXPECT_FLOAT_EQ(Channel<float>("down")->GetKey(1), 0.25f);
}

// In this block each key line is a time and then a value. The "+0.5" is added to the previous
// key's time, 0 + 0.5 = 0.5, while 1.5 has no sign and is taken as it stands, not as 0.5 + 1.5 =
// 2.
TEST_F(SpriteTableTest, TimedKeysMayCountFromThePreviousKey)
{
    Parse("@animation blink\n"
          "draw 3 2 step\n"
          "@keyframes\n"
          "0 1\n"
          "+0.5 0\n"
          "1.5 1\n");
    auto* blink = Channel<bool>("blink");
    ASSERT_NE(blink, nullptr);
    ASSERT_EQ(blink->m_key_times.size(), 3u);
    EXPECT_FLOAT_EQ(blink->m_key_times[1], 0.5f);
    EXPECT_FLOAT_EQ(blink->m_key_times[2], 1.5f);
    // A draw channel holds booleans, so the 0 in the second key line reads as false.
    EXPECT_FALSE(blink->GetKey(1));
}

TEST_F(SpriteTableTest, BlockThatReachesTheEndOfTheFileStopsThere)
{
    // The header promises 5 keys but the file has a single key line; the report gives both
    // numbers.
    Parse("@animation cut\n"
          "offset 5 0 step\n"
          "@keyframes\n"
          "0 0\n");
    EXPECT_TRUE(WarnedAbout("ends after 1 of 5 keys"));
    Parse("@emitter open\n"
          "type spray\n");
    EXPECT_TRUE(WarnedAbout("has no @end_emitter"));
}

TEST_F(SpriteTableTest, SpriteNodesAndEmittersAreDefined)
{
    // A @sprite_node line gives its name, the sprite, an animation, the size, the colour and an
    // optional "billboard". An emitter block can then name that node in its "sprite" line.
    Parse("spark tex 0 0 16 16\n"
          "@sprite_node glow spark const (4,6) (1,0.5,0) billboard\n"
          "@sprite_node flat spark nothing (2,2) (1,1,1)\n"
          "@emitter plasma\n"
          "type cloud\n"
          "sprite glow\n"
          "particle_count 12\n"
          "pixel (0,1,0)\n"
          "wobble 3\n"
          "@end_emitter\n"
          "@emitter empty\n"
          "velocity 3\n"
          "@end_emitter\n");
    auto* glow = static_cast<VX3D_SpriteNodeData*>(m_db->FindElement("glow", VX3D_LIST_SPRITE_NODE_DATA));
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->GetSprite(), Sprite("spark"));
    EXPECT_TRUE(glow->IsBillboard());
    EXPECT_FLOAT_EQ(glow->GetSize().y, 6.0f);
    EXPECT_FLOAT_EQ(glow->GetColour().g, 0.5f);
    auto* flat = static_cast<VX3D_SpriteNodeData*>(m_db->FindElement("flat", VX3D_LIST_SPRITE_NODE_DATA));
    // An animation that cannot be found is reported, but the node is still defined.
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(flat->IsBillboard());
    EXPECT_TRUE(WarnedAbout("Could not find animation 'nothing'"));
    EXPECT_TRUE(WarnedAbout("Unknown particle emitter parameter 'wobble'"));

    // The unknown "wobble" line does not spoil the block: the emitter is still made, with the
    // colour from its "pixel" line.
    VX3D_Node* plasma = m_db->FindNode("plasma", VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE);
    ASSERT_NE(plasma, nullptr);
    EXPECT_EQ(static_cast<VX3D_ParticleEmitter*>(plasma)->GetColour(), VX3D_Colour(0.0f, 1.0f, 0.0f));
    // An emitter without a "sprite" line makes nothing and says nothing about it.
    EXPECT_EQ(m_db->FindElement("empty", VX3D_LIST_NODES), nullptr);
    // This matches the text of any report, so a new message that happens to contain the word
    // "empty" would fail here too.
    EXPECT_FALSE(WarnedAbout("empty"));
}

// The end marker ignores case but must match as a whole, so "@end_emitterX" is read as one more
// parameter and the block goes on.
TEST_F(SpriteTableTest, OnlyTheWholeEndMarkerEndsAnEmitterBlock)
{
    Parse("spark tex 0 0 16 16\n"
          "@sprite_node glow spark const (4,4) (1,1,1) billboard\n"
          "@emitter jet\n"
          "sprite glow\n"
          "@end_emitterX\n"
          "velocity 7\n"
          "@END_EMITTER\n"
          "after tex 0 0 8 8\n");
    EXPECT_TRUE(WarnedAbout("Unknown particle emitter parameter '@end_emitterX'"));
    auto* jet = static_cast<VX3D_ParticleEmitter*>(m_db->FindNode("jet", VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE));
    ASSERT_NE(jet, nullptr);
    // The velocity line stands after the false marker, so the value 7 shows that the block was
    // still open there.
    EXPECT_FLOAT_EQ(jet->GetVelocity(), 7.0f);
    EXPECT_NE(Sprite("after"), nullptr);
    // Had the block ended early, "velocity 7" would have been read as an ordinary table line.
    EXPECT_EQ(Sprite("velocity"), nullptr);
}

// The whole emitter is dropped, not just the bad line. A cloud's count is unsigned, and -5 taken
// as a 32-bit unsigned number would be 4294967291 particles.
TEST_F(SpriteTableTest, NegativeParticleCountIsRefused)
{
    Parse("spark tex 0 0 16 16\n"
          "@sprite_node glow spark const (4,4) (1,1,1) billboard\n"
          "@emitter bad\n"
          "type cloud\n"
          "sprite glow\n"
          "particle_count -5\n"
          "@end_emitter\n");
    EXPECT_TRUE(WarnedAbout("particle_count -5 refused"));
    EXPECT_EQ(m_db->FindNode("bad", VX3D_TYPE_PARTICLE_EMITTER_TEMPLATE), nullptr);
}

// An included file neither inherits the settings of the table that includes it nor changes them
// for the lines after the include.
TEST_F(SpriteTableTest, IncludedFileStartsFromTheInitialSettings)
{
    spritetest::WriteFile("Sprites/inner.spr", "sprite_table\ninner tex 0 0 64 64\n");
    Parse("@referenceWidth 64\n"
          "@tmaterial additive\n"
          "@skip (0,1,0)\n"
          "@include inner.spr\n"
          "outer tex 0 0 64 64\n");
    ASSERT_NE(Sprite("inner"), nullptr);
    ASSERT_NE(Sprite("outer"), nullptr);
    // The inner sprite uses the initial width, 64 / 256 = 0.25. The outer one is back at the
    // table's own width of 64, so 64 / 64 = 1.0.
    EXPECT_FLOAT_EQ(Sprite("inner")->m_uv_extent.x, 0.25f);
    EXPECT_STREQ(Sprite("inner")->GetMaterial()->GetName(), "default");
    EXPECT_FLOAT_EQ(Sprite("outer")->m_uv_extent.x, 1.0f);
    EXPECT_STREQ(Sprite("outer")->GetMaterial()->GetName(), "additive");
}

// Writes its file directly because the fixture's Parse() would add the header. The second line
// would be a good sprite line, but the refusal comes before it is read, so the database stays
// without sprites.
TEST_F(SpriteTableTest, FileWithoutTheHeaderIsRefused)
{
    spritetest::WriteFile("Sprites/bad.spr", "not a table\ns tex 0 0 8 8\n");
    m_db = new VX3D_Database("bad");
    VX3D_SpriteTableParser parser;
    EXPECT_EQ(parser.Parse(m_db, "bad.spr"), 1);
    EXPECT_EQ(m_db->GetCount(VX3D_LIST_SPRITES), 0);
}
