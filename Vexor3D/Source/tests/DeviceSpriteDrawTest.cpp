// The Direct3D 8 device's sprite quads and particle billboards, drawn through
// the stand-in and checked by the pixels of the presented frame and by the
// sprite module's scratch quad.
#include <gtest/gtest.h>

#include "VX3D_AnimationChannel.h"
#include "VX3D_Particle.h"
#include "VX3D_ParticleEmitter_Spray.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "support/WiringTestSupport.h"

namespace
{
// A particle that stays where it is put.
class StillParticle : public VX3D_Particle
{
public:
    // The base gets no emitter, and the fields that drawing reads are then set directly. This lets
    // a test choose any age and also pass a null source.
    StillParticle(VX3D_ParticleEmitter* source, const Vector3& at, float age) : VX3D_Particle(nullptr)
    {
        m_pTemplate = source;
        SetPosition(at);
        m_age = age;
    }
    // Leaves position and age alone, so a particle keeps the values given to its constructor.
    bool Update(float) override { return true; }
};

// Adds the engine clock and a sprite maker to the pixel fixture. Particle tests call StartClock
// before their first BeginFrame. Tests that just draw sprites don't need it.
class DeviceSpriteDrawTest : public wiring::DevicePixelFixture
{
protected:
    // Particles move the animation clock relative to the frame time.
    void StartClock(float time)
    {
        m_engine->OnActivate(true, false);
        // This is the engine's own BeginFrame, which takes the time. The fixture's BeginFrame
        // without arguments, called later by the tests, starts the drawing.
        m_engine->BeginFrame(time);
    }
    // No texture is set, so the sprite draws as a plain area of the given colour and its pixels
    // can be compared directly.
    VX3D_Sprite* MakeSprite(const VX3D_Colour& colour)
    {
        VX3D_Sprite* sprite = new VX3D_Sprite(nullptr, "wiring sprite");
        sprite->SetColour(colour);
        return sprite;
    }
};
} // namespace

TEST_F(DeviceSpriteDrawTest, ASpriteIsDrawnWhereItsRectangleSays)
{
    VX3D_Sprite* sprite = MakeSprite(COLOUR_RED);
    BeginFrame();
    // Virtual 1600 x 1200 units: (200, 100) 400 x 200 is pixels 100..299 x 50..149.
    sprite->Draw2D(Vector3(200.0f, 100.0f, 0.0f), 400.0f, 200.0f);
    EndFrame();
    EXPECT_TRUE(IsRed(Pixel(200, 100)));
    // The first and last covered pixels are lit and their outer neighbours below are dark, so an
    // offset of a single pixel in either direction fails.
    EXPECT_TRUE(IsRed(Pixel(100, 50)));
    EXPECT_TRUE(IsRed(Pixel(299, 149)));
    EXPECT_EQ(Pixel(99, 100), 0u);
    EXPECT_EQ(Pixel(300, 100), 0u);
    EXPECT_EQ(Pixel(200, 49), 0u);
    EXPECT_EQ(Pixel(200, 150), 0u);
    // The exact count also catches a gap or stray pixels along the diagonal where the two
    // triangles of the quad meet.
    EXPECT_EQ(CountLit(), 200 * 100);
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();
}

TEST_F(DeviceSpriteDrawTest, TheQuadCarriesColourOpacityAndTheTextureShare)
{
    struct Case
    {
        int texture_size; // 0: no texture
        float u, du;      // what the quad gets for u 0.25, du 0.5
    };
    // A 48 texel texture fills 48 / 64 = 0.75 of the next power of two, so the coordinates shrink
    // by that share: 0.25 becomes 0.1875 and 0.5 becomes 0.375. A size of 64, or no texture,
    // leaves them as they are.
    const Case cases[] = {{0, 0.25f, 0.5f}, {64, 0.25f, 0.5f}, {48, 0.1875f, 0.375f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texture_size);
        VX3D_Sprite* sprite = MakeSprite(VX3D_Colour(1.0f, 0.5f, 0.0f));
        VX3D_TextureMaterial* material = sprite->GetMaterial();
        ASSERT_NE(material, nullptr);
        material->m_opacity = 0.5f;
        if (c.texture_size)
            sprite->SetTexture(new VX3D_Texture(nullptr, "quad texture", c.texture_size, c.texture_size, 0, 1));
        const Vector3 at(10.0f, 20.0f, 0.5f);
        const Vector2 size(30.0f, 40.0f);
        BeginFrame();
        m_device->DrawSprite2D(sprite, &at, &size, 0.25f, 0.25f, 0.5f, 0.5f);
        // Ends the scene without presenting, since this test reads the vertices and not the
        // pixels.
        m_device->EndScene();
        material->m_opacity = 1.0f;

        // One static buffer serves the sprites, so it has to be read before anything else is
        // drawn.
        const ScreenVertex* q = VX3D_Sprite::GetScratchBuffer();
        ASSERT_NE(q, nullptr);
        // The corners run around the quad from the top left: position (10, 20) and size 30 x 40
        // give x 10 and 40, y 20 and 60. u and v below follow the same order.
        const float x[4] = {10, 40, 40, 10}, y[4] = {20, 20, 60, 60};
        const float u[4] = {c.u, c.u + c.du, c.u + c.du, c.u}, v[4] = {c.u, c.u, c.u + c.du, c.u + c.du};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_FLOAT_EQ(q[i].x, x[i]) << i;
            EXPECT_FLOAT_EQ(q[i].y, y[i]) << i;
            EXPECT_FLOAT_EQ(q[i].z, 0.5f);
            // An rhw of 1 marks screen coordinates without perspective.
            EXPECT_FLOAT_EQ(q[i].rhw, 1.0f);
            // 0.5 x 255 = 127.5 rounds to the even 128.
            EXPECT_EQ(q[i].diffuse, 0x80FF8000u);
            EXPECT_FLOAT_EQ(q[i].u, u[i]) << i;
            EXPECT_FLOAT_EQ(q[i].v, v[i]) << i;
        }
    }
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();
}

TEST_F(DeviceSpriteDrawTest, AParticleIsABillboardOfItsDefinitionAndTheClockIsKept)
{
    VX3D_Sprite* sprite = MakeSprite(COLOUR_RED);
    VX3D_SpriteNodeData* definition = new VX3D_SpriteNodeData(nullptr, "wiring billboard");
    definition->SetSize(Vector2(0.5f, 0.5f), true);
    // Differs from the red sprite on purpose: the green pixel below shows that the definition's
    // colour replaces the sprite's own.
    definition->SetColour(COLOUR_GREEN);
    definition->SetSprite(sprite);
    // Grows by 0.25 per second of age: 1.0 half size at age 2.
    VX3D_ParticleEmitter_Spray* source = new VX3D_ParticleEmitter_Spray(
        m_engine->GetGlobalDatabase(), nullptr, "wiring spray", definition, 0.0f, 0.25f, 1.0f, 1.0f, 10.0f);
    StillParticle young(source, Vector3(0.0f, 0.0f, 10.0f), 0.0f);
    StillParticle old(source, Vector3(0.0f, 0.0f, 10.0f), 2.0f);

    StartClock(10.0f);
    // Drawing a particle may move this shared clock for its own use but has to put it back. The
    // odd value 3 makes a clock left elsewhere visible.
    VX3D_AnimationChannel::SetTime(3.0f);
    BeginFrame();
    m_device->DrawParticle(&young);
    EndFrame();
    // SetTime returns the time that was set before. Passing 3 again reads the clock without
    // changing it for the second particle.
    EXPECT_FLOAT_EQ(VX3D_AnimationChannel::SetTime(3.0f), 3.0f);
    const int youngPixels = CountLit();
    // Fatal, because the count is the divisor of the ratio below.
    ASSERT_GT(youngPixels, 0);
    EXPECT_TRUE(IsGreen(Pixel(kWidth / 2, kHeight / 2))) << std::hex << Pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(Pixel(5, 5), 0u);

    BeginFrame();
    m_device->DrawParticle(&old);
    EndFrame();
    // Twice the half size covers four times the pixels.
    EXPECT_NEAR(double(CountLit()) / double(youngPixels), 4.0, 0.2);
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();
}

TEST_F(DeviceSpriteDrawTest, AParticleOfNoSizeOrWithoutADefinitionDrawsNothing)
{
    VX3D_Sprite* sprite = MakeSprite(COLOUR_RED);
    VX3D_SpriteNodeData* definition = new VX3D_SpriteNodeData(nullptr, "wiring shrinking");
    definition->SetSize(Vector2(0.5f, 0.5f), true);
    definition->SetSprite(sprite);
    // Shrinks by 1 per second: no size from half a second on.
    VX3D_ParticleEmitter_Spray* shrinking = new VX3D_ParticleEmitter_Spray(
        m_engine->GetGlobalDatabase(), nullptr, "wiring shrink", definition, 0.0f, -1.0f, 1.0f, 1.0f, 10.0f);
    VX3D_ParticleEmitter_Spray* bare = new VX3D_ParticleEmitter_Spray(
        m_engine->GetGlobalDatabase(), nullptr, "wiring bare", nullptr, 0.0f, 0.0f, 1.0f, 1.0f, 10.0f);
    // 0.5 - 1 x 0.5 is exactly 0, the limit itself, which already counts as no size.
    StillParticle gone(shrinking, Vector3(0.0f, 0.0f, 10.0f), 0.5f);
    // Has an emitter but no definition, while the next one has no emitter at all. Each is a
    // different null on the way to the sprite.
    StillParticle plain(bare, Vector3(0.0f, 0.0f, 10.0f), 0.0f);
    StillParticle orphan(nullptr, Vector3(0.0f, 0.0f, 10.0f), 0.0f);

    StartClock(10.0f);
    VX3D_AnimationChannel::SetTime(7.0f);
    BeginFrame();
    // The cases share one frame, so a single lit pixel from any of them fails the count below.
    m_device->DrawParticle(&gone);
    m_device->DrawParticle(&plain);
    m_device->DrawParticle(&orphan);
    m_device->DrawParticle(nullptr);
    EndFrame();
    EXPECT_EQ(CountLit(), 0);
    // The ways out without drawing must keep the clock as well, so it still reads 7. The call then
    // leaves it at 0.
    EXPECT_FLOAT_EQ(VX3D_AnimationChannel::SetTime(0.0f), 7.0f);
    EXPECT_TRUE(wiring::Errors().empty()) << wiring::AllErrors();
}
