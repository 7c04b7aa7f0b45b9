// Sprites: 2D clipping against the viewport, alignment, snapping, pixel-exact
// sizes, the scratch fan buffer, reference sizes from the texture and keys.
#include <gtest/gtest.h>

#include <cmath>

#include "VX3D_AnimationChannel.h"
#include "VX3D_Sprite.h"
#include "VX3D_Texture.h"
#include "support/SpriteTestSupport.h"

using spritetest::DrawnSprite;
using spritetest::SpriteFixture;

namespace
{
// Each test makes sprites with MakeSprite, draws them through ClipAndRender2D, Draw2D or
// DrawTriangleFan2D, and then reads what the recording device stored: rectangles in m_sprites, in
// draw order, and a running total in m_fan_vertices. Positions and sizes go in as units of a 1600
// x 1200 virtual screen and come out in pixels of the current viewport. Some state belongs to the
// VX3D_Sprite class rather than to one sprite, namely the scratch fan buffer and the animated
// offset.
class SpriteTest : public SpriteFixture
{
protected:
    // The flags are written straight into the field after construction, so the default 0 leaves a
    // sprite with no alignment, snapping or animation flag set.
    VX3D_Sprite* MakeSprite(u32 flags = 0)
    {
        auto* sprite = new VX3D_Sprite(nullptr, "test sprite");
        sprite->m_flags = flags;
        return sprite;
    }
};

struct ClipCase
{
    // Names the row in failure messages through SCOPED_TRACE.
    const char* what;
    float x, y, w, h; // virtual units (viewport 800 x 600: half a pixel each)
    bool drawn;
    // u and v are where the texture rectangle starts, du and dv its size, not its far corner. Rows
    // with drawn == false leave all of these zero, and the loop never compares them.
    float px, py, pw, ph, u, v, du, dv; // what the device receives, in pixels
};

// Worked example for "half outside on the left": x -100 and width 200 scale to pixels -50 to 50.
// The 50 pixels left of the viewport are cut, so px is 0, pw is 50, and u and du are both 50 / 100
// = 0.5. A cut on the right shortens du but leaves u at 0. A sprite that starts exactly on the
// right or bottom edge has nothing visible and counts as outside.
const ClipCase kClipCases[] = {
    {"inside", 100, 100, 200, 100, true, 50, 50, 100, 50, 0, 0, 1, 1},
    {"left by more than its width", -300, 100, 200, 100, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {"exactly at the right edge", 1600, 100, 200, 100, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {"exactly at the bottom edge", 100, 1200, 200, 100, false, 0, 0, 0, 0, 0, 0, 0, 0},
    {"half outside on the left", -100, 100, 200, 100, true, 0, 50, 50, 50, 0.5f, 0, 0.5f, 1},
    {"half outside on the right", 1500, 100, 200, 100, true, 750, 50, 50, 50, 0, 0, 0.5f, 1},
    {"half outside at the top", 100, -100, 200, 200, true, 50, 0, 100, 50, 0, 0.5f, 1, 0.5f},
    {"half outside at the bottom", 100, 1100, 200, 200, true, 50, 550, 100, 50, 0, 0, 1, 0.5f},
};
} // namespace

TEST_F(SpriteTest, ClipsAgainstTheViewportAndCutsTheTextureRectangleInProportion)
{
    for (const ClipCase& c : kClipCases)
    {
        SCOPED_TRACE(c.what);
        // The device appends every sprite it is given, so without this the size check and index 0
        // would refer to earlier rows.
        m_device->m_sprites.clear();
        VX3D_Sprite* sprite = MakeSprite();
        // The full texture rectangle 0, 0, 1, 1 is passed in, so the expected u, v, du and dv read
        // directly as fractions of the sprite.
        sprite->ClipAndRender2D(Vector3(c.x, c.y, 0.5f), c.w, c.h, 0.0f, 0.0f, 1.0f, 1.0f);
        if (!c.drawn)
        {
            EXPECT_TRUE(m_device->m_sprites.empty());
            continue;
        }
        ASSERT_EQ(m_device->m_sprites.size(), 1u);
        const DrawnSprite& d = m_device->m_sprites[0];
        EXPECT_EQ(d.sprite, sprite);
        EXPECT_FLOAT_EQ(d.x, c.px);
        EXPECT_FLOAT_EQ(d.y, c.py);
        EXPECT_FLOAT_EQ(d.w, c.pw);
        EXPECT_FLOAT_EQ(d.h, c.ph);
        EXPECT_FLOAT_EQ(d.u, c.u);
        EXPECT_FLOAT_EQ(d.v, c.v);
        EXPECT_FLOAT_EQ(d.du, c.du);
        EXPECT_FLOAT_EQ(d.dv, c.dv);
        EXPECT_FLOAT_EQ(d.z, 0.5f);
    }
}

// The clipped draw has to come first, while stage 0 is still empty. The second, visible draw shows
// that the same sprite does bind its texture, so the null seen before it comes from clipping.
TEST_F(SpriteTest, ASpriteClippedAwayChangesNoDeviceState)
{
    VX3D_Sprite* sprite = MakeSprite();
    auto* texture = new VX3D_Texture(nullptr, "clipped", 16, 16, 0, 1);
    sprite->SetTexture(texture);
    sprite->ClipAndRender2D(Vector3(-5000.0f, 0.0f, 0.0f), 100.0f, 100.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(m_device->m_sprites.empty());
    EXPECT_EQ(m_device->GetStage0Texture(), nullptr);
    sprite->ClipAndRender2D(Vector3(0.0f, 0.0f, 0.0f), 100.0f, 100.0f, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(m_device->GetStage0Texture(), texture);
}

// Centring moves the box back by half its size less one, right and bottom alignment by the full
// size less one. For the 40 x 20 box at 100, 100 that gives x = 81 when centred and 61 when
// right-aligned, and y = 91 and 81 for the vertical flags.
TEST_F(SpriteTest, AlignmentFlagsMoveTheBoxBeforeScaling)
{
    SetViewport(0.0f, 0.0f, 1600.0f, 1200.0f); // one virtual unit per pixel
    struct Case
    {
        u32 flags;
        float x, y;
    } cases[] = {
        {0, 100, 100},
        {VX3D_SPRITE_CENTRE_X, 100 - (20 - 1), 100},
        {VX3D_SPRITE_RIGHT, 100 - (40 - 1), 100},
        {VX3D_SPRITE_CENTRE_X | VX3D_SPRITE_RIGHT, 100 - (20 - 1), 100}, // centring wins
        {VX3D_SPRITE_CENTRE_Y, 100, 100 - (10 - 1)},
        {VX3D_SPRITE_BOTTOM, 100, 100 - (20 - 1)},
        {VX3D_SPRITE_RIGHT | VX3D_SPRITE_BOTTOM, 100 - 39, 100 - 19},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        m_device->m_sprites.clear();
        MakeSprite(c.flags)->ClipAndRender2D(Vector3(100.0f, 100.0f, 0.0f), 40.0f, 20.0f, 0, 0, 1, 1);
        ASSERT_EQ(m_device->m_sprites.size(), 1u);
        EXPECT_FLOAT_EQ(m_device->m_sprites[0].x, c.x);
        EXPECT_FLOAT_EQ(m_device->m_sprites[0].y, c.y);
    }
}

// The fraction is dropped, not rounded, before the quarter is added: 10.7 becomes 10.25, where
// rounding would give 11.25. The second sprite has no flag and keeps 10.7.
TEST_F(SpriteTest, SnapToPixelPutsTheCornerAQuarterPixelIntoItsPixel)
{
    SetViewport(0.0f, 0.0f, 1600.0f, 1200.0f);
    MakeSprite(VX3D_SPRITE_SNAP_TO_PIXEL)->ClipAndRender2D(Vector3(10.7f, 20.2f, 0.0f), 8, 8, 0, 0, 1, 1);
    MakeSprite()->ClipAndRender2D(Vector3(10.7f, 20.2f, 0.0f), 8, 8, 0, 0, 1, 1);
    ASSERT_EQ(m_device->m_sprites.size(), 2u);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].x, 10.25f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].y, 20.25f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[1].x, 10.7f);
}

TEST_F(SpriteTest, WholeSpriteDrawsAtItsPixelSizeWhateverTheScale)
{
    for (float width : {800.0f, 1600.0f, 400.0f})
    {
        SCOPED_TRACE(width);
        // The height keeps the 4:3 shape of the virtual screen, so both axes scale by the same
        // factor.
        SetViewport(0.0f, 0.0f, width, width * 0.75f);
        m_device->m_sprites.clear();
        VX3D_Sprite* sprite = MakeSprite();
        sprite->SetReferenceWidth(256);
        sprite->SetReferenceHeight(256);
        // The extent is the share of the reference size that is shown: 256 * 32 / 256 = 32 pixels.
        // That size must hold at each viewport width, while x = 200 moves to 100, 200 and 50
        // pixels.
        sprite->m_uv_extent = Vector2(32.0f / 256.0f, 32.0f / 256.0f);
        sprite->Draw2D(200, 100, 0.0f);
        ASSERT_EQ(m_device->m_sprites.size(), 1u);
        const DrawnSprite& d = m_device->m_sprites[0];
        EXPECT_FLOAT_EQ(d.w, 32.0f);
        EXPECT_FLOAT_EQ(d.h, 32.0f);
        // The position follows the 1600 x 1200 virtual screen.
        EXPECT_FLOAT_EQ(d.x, 200.0f * width / 1600.0f);
    }
}

// Virtual 0, 0 is the corner of the viewport, not of the screen, so the offset is added after
// scaling.
TEST_F(SpriteTest, ViewportOffsetMovesSpritesWithIt)
{
    SetViewport(100.0f, 50.0f, 800.0f, 600.0f);
    MakeSprite()->ClipAndRender2D(Vector3(0.0f, 0.0f, 0.0f), 200, 200, 0, 0, 1, 1);
    ASSERT_EQ(m_device->m_sprites.size(), 1u);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].x, 100.0f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].y, 50.0f);
}

// The capacity is static and never shrinks here: the fan of 10 sets it to 10 and the fan of 6
// reuses it. The device total is therefore 10 + 6 = 16.
TEST_F(SpriteTest, FanOfMorePointsThanEverGrowsTheScratchBufferToExactlyThatMany)
{
    VX3D_Sprite* sprite = MakeSprite();
    Vector2 points[16];
    // The points are fractions of the box, on a circle that fills the unit square. Point 0 is at x
    // = 1, so in a box 100 units wide it lands on pixel 50. Both fans start with it, so vertex 0
    // is the same whichever fan was written last.
    for (int i = 0; i < 16; ++i)
        points[i] = Vector2(0.5f + 0.5f * std::cos(float(i)), 0.5f + 0.5f * std::sin(float(i)));
    EXPECT_GE(VX3D_Sprite::GetScratchCapacity(), 4);
    sprite->DrawTriangleFan2D(0, 0, 100, 100, 10, points, 0.0f);
    EXPECT_EQ(VX3D_Sprite::GetScratchCapacity(), 10);
    sprite->DrawTriangleFan2D(0, 0, 100, 100, 6, points, 0.0f);
    EXPECT_EQ(VX3D_Sprite::GetScratchCapacity(), 10);
    EXPECT_EQ(m_device->m_fan_vertices, 16);
    // Vertex 0 lands in the box scaled to pixels (viewport 800 x 600).
    const ScreenVertex* v = VX3D_Sprite::GetScratchBuffer();
    EXPECT_FLOAT_EQ(v[0].x, 50.0f * points[0].x);
    EXPECT_FLOAT_EQ(v[0].rhw, 1.0f);
    EXPECT_EQ(v[0].diffuse >> 24, 255u); // the default material is opaque
}

// The fan is turned down as a whole, not cut to a permitted length: no vertex reaches the device
// and one error names the method.
TEST_F(SpriteTest, FanWithTooManyPointsIsRefused)
{
    Vector2 points[17] = {};
    MakeSprite()->DrawTriangleFan2D(0, 0, 10, 10, 17, points, 0.0f);
    EXPECT_EQ(m_device->m_fan_vertices, 0);
    EXPECT_EQ(drawing::DrawReports::Count(Errors(), "DrawTriangleFan2D"), 1);
}

TEST_F(SpriteTest, NegativeReferenceSizeTakesTheTextureSize)
{
    VX3D_Sprite* made = MakeSprite();
    made->SetTexture(new VX3D_Texture(nullptr, "made", 64, 32, 0, 1));
    EXPECT_EQ(made->GetReferenceWidth(), 64);
    EXPECT_EQ(made->GetReferenceHeight(), 32);
    EXPECT_FLOAT_EQ(made->GetPixelWidth(), 64.0f);

    // A texture from files: its header is read on first use.
    spritetest::WriteTGA("Textures/RGB/header.tga", 128, 64);
    VX3D_Sprite* loaded = MakeSprite();
    loaded->SetTexture("header", 0);
    ASSERT_NE(loaded->GetTexture(), nullptr);
    EXPECT_EQ(loaded->GetReferenceWidth(), 128);
    EXPECT_EQ(loaded->GetReferenceHeight(), 64);

    // Without a texture the stored value stays.
    EXPECT_EQ(MakeSprite()->GetReferenceWidth(), -1);
}

TEST_F(SpriteTest, AnimationKeysSelectOffsetsAndWidthsAndIgnoreKeysOutsideTheChannel)
{
    VX3D_Sprite* sprite = MakeSprite();
    auto* offset = new AnimationChannel<Vector2>(nullptr, "offsets", 3);
    // Bound to a fixed address, this channel writes the one offset shared by the class.
    offset->Bind(&VX3D_Sprite::GetAnimatedOffset());
    offset->SetKey(0, Vector2(0.0f, 0.0f));
    offset->SetKey(1, Vector2(0.25f, 0.0f));
    offset->SetKey(2, Vector2(0.5f, 0.5f));
    auto* width = new AnimationChannel<float>(nullptr, "widths", 3);
    // With a null base and a field offset, the channel writes into whichever sprite the key is set
    // on, here its m_uv_extent.x.
    width->Bind(nullptr, VX3D_Sprite::GetUExtentFieldOffset());
    width->SetKey(0, 0.1f);
    width->SetKey(1, 0.2f);
    width->SetKey(2, 0.3f);
    sprite->AddAnimation(offset);
    sprite->AddAnimation(width);
    EXPECT_EQ(sprite->GetFirstAnimation(), offset);

    sprite->SetAnimationKey(2);
    EXPECT_FLOAT_EQ(VX3D_Sprite::GetAnimatedOffset().x, 0.5f);
    EXPECT_FLOAT_EQ(VX3D_Sprite::GetAnimatedOffset().y, 0.5f);
    EXPECT_FLOAT_EQ(sprite->m_uv_extent.x, 0.3f);
    // The channels hold keys 0 to 2, so key 7 must leave the values of key 2 in place.
    sprite->SetAnimationKey(7);
    EXPECT_FLOAT_EQ(sprite->m_uv_extent.x, 0.3f);

    // The animated offset moves the texture rectangle of a textured sprite.
    sprite->SetTexture(new VX3D_Texture(nullptr, "offset tex", 16, 16, 0, 1));
    // The draw below has to use the offset left by key 2, which is 0.5, 0.5: u becomes 0.1 + 0.5 =
    // 0.6 and v becomes 0 + 0.5.
    sprite->m_flags |= VX3D_SPRITE_SKIP_ANIMATIONS;
    sprite->ClipAndRender2D(Vector3(0, 0, 0), 100, 100, 0.1f, 0.0f, 0.2f, 0.2f);
    ASSERT_EQ(m_device->m_sprites.size(), 1u);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].u, 0.6f);
    EXPECT_FLOAT_EQ(m_device->m_sprites[0].v, 0.5f);
}

// An unknown name does not keep the previous material: the sprite ends with none. Errors are
// compared with an earlier count because only the increase matters.
TEST_F(SpriteTest, MissingMaterialIsAssertedAndLeavesNone)
{
    VX3D_Sprite* sprite = MakeSprite();
    EXPECT_NE(sprite->GetMaterial(), nullptr); // "default"
    const size_t before = Errors().size();
    sprite->SetMaterial("no such material");
    EXPECT_EQ(sprite->GetMaterial(), nullptr);
    EXPECT_GT(Errors().size(), before);
}
