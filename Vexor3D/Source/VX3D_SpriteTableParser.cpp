// Sprite tables: the line dispatcher, sprite lines, sprite-node lines, emitter
// blocks and animation blocks.
#include "VX3D_SpriteTableParser.h"

#include "VX3D_AnimationChannel.h"
#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_ParticleEmitter_Beam.h"
#include "VX3D_ParticleEmitter_Cloud.h"
#include "VX3D_ParticleEmitter_Spray.h"
#include "VX3D_Sprite.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_Texture.h"
#include "VX3D_Util.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace
{
// How an animation block gets its keys. AUTO_NONE, the starting mode, means they are read from the
// lines after "@keyframes"; the other modes make GenerateKeyframes compute them.
enum AutoMode
{
    AUTO_NONE = 0,
    AUTO_SQUARE,
    AUTO_ROW,
    AUTO_COLUMN,
    AUTO_SCALAR,
};

// Compares only the first length characters, ignoring case, so longer tokens match too: "@anim"
// with 5 also accepts "@animation". The length must be that of the keyword; a shorter token fails
// at its terminator.
bool Keyword(const char* token, const char* keyword, size_t length)
{
    return strncasecmp(token, keyword, length) == 0;
}

// Compares the whole token, ignoring case, for words where a longer token must not pass.
bool Word(const char* token, const char* word)
{
    return strcasecmp(token, word) == 0;
}

// Returns 0 for an unknown name, which ParseAnimation takes as an error, so no interpolation
// constant may have the value 0.
int InterpolationFromName(const char* name)
{
    if (Word(name, "step"))
        return VX3D_INTERP_STEP;
    if (Word(name, "linear"))
        return VX3D_INTERP_LINEAR;
    if (Word(name, "tiled_linear"))
        return VX3D_INTERP_TILED_LINEAR;
    return 0;
}
} // namespace

VX3D_SpriteTableParser::VX3D_SpriteTableParser()
{
    Initialise();
}

VX3D_SpriteTableParser::VX3D_SpriteTableParser(VX3D_LoadMessageCallback callback)
    : VX3D_TextFileParser(callback)
{
    Initialise();
}

VX3D_SpriteTableParser::~VX3D_SpriteTableParser() = default;

// Sets the state that later lines build on: material, colour key and reference size stay in force
// from line to line until a keyword changes them. Both constructors call this, so a parser starts
// with the same settings either way.
void VX3D_SpriteTableParser::Initialise()
{
    m_folder = "Sprites";
    m_header_tag = "sprite_table";
    m_colour_key = 0;
    std::snprintf(m_material_name, sizeof(m_material_name), "%s", "default");
    m_key_colour = COLOUR_MAGENTA;
    m_reference_width = 256;
    m_reference_height = 256;
    // Each scale is kept as 1 / reference size and turns pixels into texture coordinates: with
    // 256, pixel 64 becomes 0.25. Size and scale must change together, as SetReference does.
    m_u_scale = 1.0f / 256.0f;
    m_v_scale = 1.0f / 256.0f;
}

// Passes on only the message callback. The new parser starts from the defaults of Initialise, not
// from the material, colour key or reference size this one has reached.
VX3D_TextFileParser* VX3D_SpriteTableParser::Clone()
{
    return m_load_message ? new VX3D_SpriteTableParser(m_load_message) : new VX3D_SpriteTableParser();
}

// Handles one line by its first word. The line itself is only tested for null; the words come from
// NextToken, which shares its position with the handlers, so each handler goes on right after the
// keyword. Emitter and animation blocks fetch their further lines themselves, and so the next call
// begins after the block. The handlers' results are not used here; problems are reported as
// warnings.
void VX3D_SpriteTableParser::ParseLine(char* line)
{
    if (!line)
        return;
    const char* token = NextToken();
    if (token[0] == '\0')
        return;
    // Since Keyword matches prefixes, the order of these tests matters: "@referenceWidth" and
    // "@referenceHeight" must come before "@reference", which would otherwise accept both and set
    // the two sizes at once.
    if (Keyword(token, "@animation", 10))
        ParseAnimation();
    else if (Keyword(token, "@sprite_node", 12))
        ParseSpriteNode();
    else if (Keyword(token, "@emitter", 8))
        ParseEmitter();
    else if (Keyword(token, "@referenceWidth", 15))
        SetReference(true, false, ReadInt(), "@referenceWidth");
    else if (Keyword(token, "@referenceHeight", 16))
        SetReference(false, true, ReadInt(), "@referenceHeight");
    else if (Keyword(token, "@reference", 10))
        SetReference(true, true, ReadInt(), "@reference");
    else if (Keyword(token, "@tmate", 6))
        ParseMaterial();
    else if (Keyword(token, "@skip", 5))
        ParseSkip();
    else
    {
        // The word just read is no keyword but the sprite's name, so it is handed back for
        // ParseSprite to read first.
        RewindToken();
        ParseSprite();
    }
}

// The two flags choose which axis changes, and "@reference" sets both. Sprites and keys are scaled
// while their lines are read, so a new size affects later lines only: after "@reference 512", a
// width of 128 gives an extent of 0.25.
void VX3D_SpriteTableParser::SetReference(bool width, bool height, int n, const char* keyword)
{
    // A size of 0 or less would give an infinite or negative scale for every
    // sprite that follows: the line is refused and the settings stay.
    if (n <= 0)
    {
        VX3D_Warning("%s: %s %d refused: the reference size must be at least 1", m_path, keyword, n);
        return;
    }
    if (width)
    {
        m_reference_width = n;
        m_u_scale = 1.0f / static_cast<float>(n);
    }
    if (height)
    {
        m_reference_height = n;
        m_v_scale = 1.0f / static_cast<float>(n);
    }
}

void VX3D_SpriteTableParser::ParseMaterial()
{
    const char* name = NextToken();
    // The comparison is >= because the terminator needs a byte too. A name that does not fit is
    // refused whole, and the previous material stays in force rather than a cut-off name.
    if (std::strlen(name) >= sizeof(m_material_name))
    {
        VX3D_Warning("%s: texture-material name too long", m_path);
        return;
    }
    std::snprintf(m_material_name, sizeof(m_material_name), "%s", name);
}

// Switches the colour key for the sprite lines that follow. It reads the rest of the line through
// the cursor rather than by NextToken, so that a colour is still unread when ReadColour needs it.
void VX3D_SpriteTableParser::ParseSkip()
{
    // The text after "@skip" and its one delimiter. A line that ends at the
    // keyword has none (nothing past its end is read): that is not "off", so
    // it is read as a colour, which fails as one (the colour warning, white).
    const char* rest = m_pCursor ? m_pCursor : "";
    if (strncasecmp(rest, "off", 3) == 0)
    {
        // Only the switch is cleared. The colour keeps its value, but it is not used until another
        // "@skip" line replaces it.
        m_colour_key = 0;
        return;
    }
    ReadColour(&m_key_colour);
    m_colour_key = 1;
}

// The shift is in pixels; ParseSprite and ReadKeyframes multiply it by the scales and subtract it.
// Both must use the same value, or animated offsets would no longer line up with sprite origins.
float VX3D_SpriteTableParser::TexelOffset() const
{
    // The devices here address texels at their centres: no half-texel shift.
    return 0.0f;
}

// Reads name, texture and the pixel rectangle x, y, w, h in that fixed order, then options in any
// order up to the end of the line. The texture is set last because the options decide its load
// flags. Returns 0 on success and 1 when the sprite ends up without its texture.
int VX3D_SpriteTableParser::ParseSprite()
{
    char name[VX3D_TEXT_TOKEN_SIZE];
    char textureName[VX3D_TEXT_TOKEN_SIZE];
    // Both names are copied out because many more tokens are read before they are used in
    // SetTexture and the warnings.
    std::snprintf(name, sizeof(name), "%s", NextToken());
    std::snprintf(textureName, sizeof(textureName), "%s", NextToken());
    const int x = ReadInt();
    const int y = ReadInt();
    const int w = ReadInt();
    const int h = ReadInt();

    VX3D_Sprite* sprite = new VX3D_Sprite(m_pDatabase, name);
    sprite->SetReferenceWidth(m_reference_width);
    sprite->SetReferenceHeight(m_reference_height);
    // With a reference size of 256, a rectangle at x 64 with width 32 gets the u origin 0.25 and
    // the u extent 0.125.
    sprite->m_uv_origin = Vector2(static_cast<float>(x) * m_u_scale, static_cast<float>(y) * m_v_scale);
    sprite->m_uv_extent = Vector2(static_cast<float>(w) * m_u_scale, static_cast<float>(h) * m_v_scale);
    // The rectangle may not be larger than the reference size. This is checked before the options,
    // since tiling replaces the extents with values that may well exceed 1.
    VX3D_ASSERT_AT(sprite->m_uv_extent.x <= 1.0f, "VX3D_SpriteTableParser", 331);
    VX3D_ASSERT_AT(sprite->m_uv_extent.y <= 1.0f, "VX3D_SpriteTableParser", 332);
    sprite->SetMaterial(m_material_name);

    u32 loadFlags = 0;
    bool cursor = false;
    // An empty token marks the end of the line. An option that matches no test below is passed
    // over without a warning.
    for (;;)
    {
        const char* option = NextToken();
        if (option[0] == '\0')
            break;
        if (Word(option, "@cursor"))
        {
            loadFlags |= VX3D_TEXTURE_IMAGE_SURFACE | VX3D_TEXTURE_ANY_SIZE;
            // A cursor needs a colour key, so "@skip" with a colour has to come before the
            // cursor's line in the table.
            VX3D_ASSERT_AT(m_colour_key != 0, "VX3D_SpriteTableParser", 356);
            cursor = true;
        }
        else if (Keyword(option, "@anim", 5))
        {
            const char* channelName = NextToken();
            // The search is limited to the animation channel list, which is what makes the cast
            // below valid. The channel must already be in the database, so its block has to come
            // before this line.
            VX3D_DatabaseElement* element =
                m_pDatabase ? m_pDatabase->FindElement(channelName, VX3D_LIST_ANIMATION_CHANNELS) : nullptr;
            VX3D_AnimationChannel* channel = static_cast<VX3D_AnimationChannel*>(element);
            if (!channel)
                VX3D_Warning("%s: Sprite '%s' could not find animation '%s'", m_path, name, channelName);
            else if (channel->GetValueType() != VX3D_ANIM_VECTOR2 &&
                     channel->GetValueType() != VX3D_ANIM_FLOAT)
                // "draw" and "colour" channels write fields that sprites do not have.
                VX3D_Warning("%s: Sprite '%s' cannot use animation '%s' of that kind", m_path, name,
                             channelName);
            else
                sprite->AddAnimation(channel);
        }
        else if (Keyword(option, "@origin", 7))
            ReadVector2(&sprite->m_origin);
        else if (Word(option, "@chromakey"))
            loadFlags |= VX3D_TEXTURE_ONE_BIT;
        else if (Word(option, "@tile_u"))
        {
            // For a tiled axis w is a number of repeats, not of pixels, so it is stored unscaled:
            // a width of 4 gives an extent of 4.0, four times across the texture.
            sprite->m_flags |= VX3D_SPRITE_TILE_U;
            sprite->m_uv_extent.x = static_cast<float>(w);
        }
        else if (Word(option, "@tile_v"))
        {
            sprite->m_flags |= VX3D_SPRITE_TILE_V;
            sprite->m_uv_extent.y = static_cast<float>(h);
        }
        else if (Word(option, "@snap_to_pixel"))
            sprite->m_flags |= VX3D_SPRITE_SNAP_TO_PIXEL;
    }

    if (cursor && sprite->m_uv_extent.x * m_u_scale > 0.01f)
    {
        VX3D_Warning("%s: '%s' : Cursor textures be the same size in index8 & rgb directories", m_path, name);
        return 1;
    }

    sprite->SetTexture(textureName, loadFlags);
    if (!sprite->GetTexture())
    {
        VX3D_Warning("%s: Sprite '%s' missing texture '%s'", m_path, name, textureName);
        return 1;
    }
    // The key in force at this line is used. It can only be set once the texture exists, hence
    // after the check above.
    if (m_colour_key)
        sprite->GetTexture()->SetColourKey(m_key_colour);
    const float o = TexelOffset();
    sprite->m_uv_origin.x -= o * m_u_scale;
    sprite->m_uv_origin.y -= o * m_v_scale;
    return 0;
}

// Reads name, sprite, animation, size, colour and the optional word "billboard", in that order.
// Sprite and animation are looked up by name, so their lines must come earlier in the table or
// already be in the database.
int VX3D_SpriteTableParser::ParseSpriteNode()
{
    char name[VX3D_TEXT_TOKEN_SIZE];
    std::snprintf(name, sizeof(name), "%s", NextToken());
    VX3D_SpriteNodeData* data = new VX3D_SpriteNodeData(m_pDatabase, name);
    const char* spriteName = NextToken();
    data->SetSprite(m_pDatabase
                        ? static_cast<VX3D_Sprite*>(m_pDatabase->FindElement(spriteName, VX3D_LIST_SPRITES))
                        : nullptr);
    int result = 0;
    const char* animation = NextToken();
    // The word "const" stands for no animation, so a channel of that name could not be reached
    // from here.
    if (!Word(animation, "const"))
    {
        VX3D_DatabaseElement* element =
            m_pDatabase ? m_pDatabase->FindElement(animation, VX3D_LIST_ANIMATION_CHANNELS) : nullptr;
        auto* channel = static_cast<VX3D_AnimationChannel*>(element);
        if (!channel)
        {
            VX3D_Warning("%s: Could not find animation '%s'", m_path, animation);
            // The line is still read to its end: the definition gets its size and colour and stays
            // usable without the animation, while the result reports the problem.
            result = 1;
        }
        else if (!channel->m_target && channel->m_target_field != 0)
            // A "width" channel writes a sprite's field, which a definition does not have.
            VX3D_Warning("%s: sprite node '%s' cannot use animation '%s' of that kind", m_path, name,
                         animation);
        else
            data->SetAnimation(channel);
    }
    Vector2 size(0.0f, 0.0f);
    ReadVector2(&size);
    VX3D_Colour colour;
    ReadColour(&colour);
    // Read after the colour, as the last word of the line. Another word, or none, means no
    // billboard.
    const bool billboard = Word(NextToken(), "billboard");
    data->SetSize(size, billboard);
    data->SetColour(colour);
    return result;
}

// Reads the block's lines up to "@end_emitter", collecting the parameters in locals, and builds
// the emitter only afterwards. The parameters may therefore come in any order, "type" included,
// and a repeated one replaces the earlier value. Those that the chosen type does not take, such as
// a beam's lifespan, are read and dropped.
int VX3D_SpriteTableParser::ParseEmitter()
{
    char name[VX3D_TEXT_TOKEN_SIZE];
    std::snprintf(name, sizeof(name), "%s", NextToken());
    enum
    {
        SPRAY,
        CLOUD,
        BEAM
    } type = SPRAY;
    VX3D_SpriteNodeData* definition = nullptr;
    VX3D_Colour pixel = COLOUR_WHITE;
    float expansion = 0.0f, period = 0.0f, velocity = 0.0f, lifespan = 0.0f, radius = 0.0f, spread = 0.0f;
    int count = 0;
    // An error is noted and the loop goes on, so that the rest of the block is consumed. Returning
    // at once would leave its lines to ParseLine, which would take them for sprites.
    bool failed = false;
    for (;;)
    {
        if (!ReadLine())
        {
            VX3D_Warning("%s: emitter '%s' has no @end_emitter", m_path, name);
            return 1;
        }
        const char* token = NextToken();
        if (token[0] == '\0')
            continue;
        // The end marker is a whole token: "@end_emitterX" is a parameter.
        if (Word(token, "@end_emitter"))
            break;
        // An unknown type word changes nothing, so the type stays what it was, which is spray
        // unless an earlier line set it.
        if (Word(token, "type"))
        {
            const char* word = NextToken();
            if (Word(word, "spray"))
                type = SPRAY;
            else if (Word(word, "cloud"))
                type = CLOUD;
            else if (Word(word, "beam"))
                type = BEAM;
        }
        else if (Word(token, "sprite"))
        {
            const char* wanted = NextToken();
            // Particles are drawn from a sprite node definition, not directly from a sprite, so
            // the name must be that of an "@sprite_node" line.
            definition = m_pDatabase ? static_cast<VX3D_SpriteNodeData*>(
                                           m_pDatabase->FindElement(wanted, VX3D_LIST_SPRITE_NODE_DATA))
                                     : nullptr;
            if (!definition)
            {
                VX3D_Warning("%s: Couldn't find particle sprite node definition '%s'", m_path, wanted);
                failed = true;
            }
        }
        else if (Word(token, "pixel"))
            ReadColour(&pixel);
        else if (Word(token, "expansion_rate"))
            expansion = ReadFloat();
        else if (Word(token, "firing_period"))
            period = ReadFloat();
        else if (Word(token, "velocity"))
            velocity = ReadFloat();
        else if (Word(token, "lifespan"))
            lifespan = ReadFloat();
        else if (Word(token, "cloud_radius"))
            radius = ReadFloat();
        else if (Word(token, "particle_count"))
        {
            count = ReadInt();
            // A negative count would become a huge unsigned particle budget.
            if (count < 0)
            {
                VX3D_Warning("%s: emitter '%s': particle_count %d refused", m_path, name, count);
                failed = true;
            }
        }
        else if (Word(token, "spread_angle"))
            spread = ReadFloat();
        else
            VX3D_Warning("%s: Unknown particle emitter parameter '%s'", m_path, token);
    }
    if (failed)
        return 1;
    // Reached without a definition only when the block had no "sprite" line. No emitter is made
    // then, and this does not count as an error.
    if (!definition)
        return 0;
    // Degrees to radians: the first factor is 1 / 360 and the rest is 2 pi, so 90 becomes a
    // quarter turn, about 1.5708.
    const float radians = spread * 0.0027777778f * 3.1415927f * 2.0f;
    VX3D_ParticleEmitter* emitter = nullptr;
    // The constructors take their floats in different orders: the cloud wants velocity before
    // expansion, the spray expansion, period, velocity. A swapped pair would still compile, so
    // check the order when changing a call.
    switch (type)
    {
    case SPRAY:
        // These emitters have no parent. They serve as originals:
        // VX3D_ParticleEmitter_Beam::Clone, for one, makes a copy under a given parent and sets
        // the copy's m_pTemplate to the original, where particles then find their settings.
        emitter = new VX3D_ParticleEmitter_Spray(m_pDatabase, nullptr, name, definition, radians, expansion,
                                                 period, velocity, lifespan);
        break;
    case CLOUD:
        // The cast to unsigned is sound because a negative count has set failed and returned
        // above.
        emitter = new VX3D_ParticleEmitter_Cloud(m_pDatabase, nullptr, name, definition, radians, velocity,
                                                 expansion, lifespan, static_cast<u32>(count), radius);
        break;
    case BEAM:
        emitter = new VX3D_ParticleEmitter_Beam(m_pDatabase, nullptr, name, definition, radians, expansion,
                                                period, velocity);
        break;
    }
    emitter->SetColour(pixel);
    return 0;
}

// Reads a block in three parts: a header line with destination, key count, duration and
// interpolation; parameter lines up to "@keyframes"; then the keys, unless "@auto" computes them.
// The destination fixes the type of the channel's values and where they are written. Returns 1
// with a warning at the first error.
int VX3D_SpriteTableParser::ParseAnimation()
{
    char name[VX3D_TEXT_TOKEN_SIZE];
    std::snprintf(name, sizeof(name), "%s", NextToken());
    if (!ReadLine())
    {
        VX3D_Warning("%s: Invalid animation '%s' - the file ends in its header.", m_path, name);
        return 1;
    }
    char destination[VX3D_TEXT_TOKEN_SIZE];
    std::snprintf(destination, sizeof(destination), "%s", NextToken());
    const int count = ReadInt();
    const float duration = ReadFloat();
    char interpolation[VX3D_TEXT_TOKEN_SIZE];
    std::snprintf(interpolation, sizeof(interpolation), "%s", NextToken());

    // The count is checked on both sides before a channel exists, because it comes straight from
    // the file and sets the number of keys the channel is made for.
    if (count < 2)
    {
        VX3D_Warning("%s: Invalid animation '%s' - must have at least two keyframes.", m_path, name);
        return 1;
    }
    if (count > VX3D_SPRITE_TABLE_MAX_KEYS)
    {
        VX3D_Warning("%s: Invalid animation '%s' - %d keyframes, at most %d allowed.", m_path, name, count,
                     VX3D_SPRITE_TABLE_MAX_KEYS);
        return 1;
    }

    VX3D_AnimationChannel* channel = nullptr;
    bool vScale = false;
    // A reference to one offset shared by the sprite class. "offset", "u_offset" and "v_offset"
    // channels are bound to its address, so they all write to the same place, either the whole
    // vector or one component.
    Vector2& offset = VX3D_Sprite::GetAnimatedOffset();
    // The type chosen here must agree with the casts in ReadKeyframes and GenerateKeyframes, which
    // go by GetValueType. "draw" and "colour" channels stay unbound here, and ParseSprite refuses
    // them.
    if (Word(destination, "draw"))
        channel = new AnimationChannel<bool>(m_pDatabase, name, count);
    else if (Word(destination, "colour"))
        channel = new AnimationChannel<VX3D_Colour>(m_pDatabase, name, count);
    else if (Word(destination, "offset"))
    {
        channel = new AnimationChannel<Vector2>(m_pDatabase, name, count);
        channel->Bind(&offset);
    }
    else if (Word(destination, "u_offset"))
    {
        channel = new AnimationChannel<float>(m_pDatabase, name, count);
        channel->Bind(&offset.x);
    }
    else if (Word(destination, "v_offset"))
    {
        channel = new AnimationChannel<float>(m_pDatabase, name, count);
        channel->Bind(&offset.y);
        // Keys for v are pixels down the texture, so ReadKeyframes must scale them by the
        // reference height. The other float destinations lie along u.
        vScale = true;
    }
    else if (Word(destination, "width"))
    {
        // Unbound: writes the u extent of the sprite it is evaluated onto.
        channel = new AnimationChannel<float>(m_pDatabase, name, count);
        channel->Bind(nullptr, VX3D_Sprite::GetUExtentFieldOffset());
    }
    if (!channel)
    {
        VX3D_Warning("%s: Invalid animation destination.", m_path);
        return 1;
    }

    const int kind = InterpolationFromName(interpolation);
    if (kind == 0)
    {
        VX3D_Warning("%s: Invalid animation interpolation method.", m_path);
        return 1;
    }
    channel->SetInterpolation(kind);
    channel->m_duration = duration;

    int mode = AUTO_NONE;
    // Used by the "@auto" modes only, and in texture coordinates: unlike keys read from lines,
    // these values are not divided by the reference size. A size of 0 asks for an even default
    // step.
    Vector2 origin(0.0f, 0.0f);
    Vector2 size(0.0f, 0.0f);
    for (;;)
    {
        if (!ReadLine())
        {
            VX3D_Warning("%s: animation '%s' has no @keyframes.", m_path, name);
            return 1;
        }
        const char* token = NextToken();
        // Only this line ends the loop, so a block with "@auto" needs "@keyframes" as well, though
        // no key lines follow it. Blank and unknown lines before it are skipped.
        if (Keyword(token, "@keyframes", 10))
            break;
        if (Word(token, "@auto"))
        {
            const char* word = NextToken();
            if (Word(word, "square"))
                mode = AUTO_SQUARE;
            else if (Word(word, "row"))
                mode = AUTO_ROW;
            else if (Word(word, "column"))
                mode = AUTO_COLUMN;
            else if (Word(word, "scalar"))
                mode = AUTO_SCALAR;
            else
            {
                VX3D_Warning("%s: Unknown animation parameter.", m_path);
                return 1;
            }
        }
        else if (Word(token, "@origin"))
            ReadVector2(&origin);
        else if (Word(token, "@size"))
            ReadVector2(&size);
    }

    // GenerateKeyframes reads nothing from the file, whereas ReadKeyframes takes one line for each
    // key.
    const int result =
        mode != AUTO_NONE ? GenerateKeyframes(channel, mode, origin, size) : ReadKeyframes(channel, vScale);
    channel->MakeUniformIfEven();
    return result;
}

// Fills the channel with evenly spaced keys from the origin. A size component of 0 is replaced by
// an even share of the texture. The value type is tested before each cast, so a mode that does not
// suit the destination ends in a warning and 1.
int VX3D_SpriteTableParser::GenerateKeyframes(VX3D_AnimationChannel* channel, int mode, const Vector2& origin,
                                              const Vector2& size)
{
    const int n = channel->GetKeyCount();
    if (mode == AUTO_SCALAR)
    {
        if (channel->GetValueType() != VX3D_ANIM_FLOAT)
        {
            VX3D_Warning("%s: animation '%s': @auto scalar needs a float destination.", m_path,
                         channel->GetName());
            return 1;
        }
        auto* floats = static_cast<AnimationChannel<float>*>(channel);
        // The keys run downwards from the origin: 4 keys from 0 get the step 0.25 and become 0,
        // -0.25, -0.5 and -0.75.
        const float step = size.x == 0.0f ? 1.0f / static_cast<float>(n) : size.x;
        // Tiled interpolation needs one more key to close the cycle, -1.0 in the example above.
        // The loop also stops at the size of the key array, so the extra key is written only where
        // there is room for it.
        const int keys = floats->GetInterpolation() == VX3D_INTERP_TILED_LINEAR ? n + 1 : n;
        for (int k = 0; k < keys && k < floats->GetKeyArraySize(); ++k)
            floats->SetKey(k, origin.x - static_cast<float>(k) * step);
        return 0;
    }
    if (channel->GetValueType() != VX3D_ANIM_VECTOR2)
    {
        VX3D_Warning("%s: animation '%s': @auto grids need an offset destination.", m_path,
                     channel->GetName());
        return 1;
    }
    auto* points = static_cast<AnimationChannel<Vector2>*>(channel);
    if (mode == AUTO_SQUARE)
    {
        // The frames form a square grid, s to a side, so 16 keys give s = 4 and a default step of
        // 0.25.
        const int s = static_cast<int>(std::sqrt(static_cast<double>(n)));
        const float sx = size.x == 0.0f ? 1.0f / static_cast<float>(s) : size.x;
        const float sy = size.y == 0.0f ? 1.0f / static_cast<float>(s) : size.y;
        for (int r = 0; r < s; ++r)
            for (int c = 0; c < s; ++c)
            {
                // Keys go along a row before moving down: with s = 4, key 6 is column 2 of row 1,
                // which lies at (0.5, 0.25) from the origin.
                const int k = r * s + c;
                if (k < n)
                    points->SetKey(k, Vector2(origin.x + static_cast<float>(c) * sx,
                                              origin.y + static_cast<float>(r) * sy));
            }
        return 0;
    }
    if (mode == AUTO_ROW)
    {
        // The n frames lie side by side, so only u moves: 8 keys step by 0.125 while v stays at
        // the origin.
        const float sx = size.x == 0.0f ? 1.0f / static_cast<float>(n) : size.x;
        for (int k = 0; k < n; ++k)
            points->SetKey(k, Vector2(origin.x + static_cast<float>(k) * sx, origin.y));
        return 0;
    }
    // Only the column mode is left here: u stays at the origin and v moves down by 1 / n or the
    // given size.
    const float sy = size.y == 0.0f ? 1.0f / static_cast<float>(n) : size.y;
    for (int k = 0; k < n; ++k)
        points->SetKey(k, Vector2(origin.x, origin.y + static_cast<float>(k) * sy));
    return 0;
}

// Takes one line per key and converts pixels with the scales in force now, so "@reference" lines
// must come before the block. If the file ends early, the keys read so far stay in the channel and
// 1 is returned.
int VX3D_SpriteTableParser::ReadKeyframes(VX3D_AnimationChannel* channel, bool vScale)
{
    const float o = TexelOffset();
    const int n = channel->GetKeyCount();
    float previous = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        if (!ReadLine())
        {
            VX3D_Warning("%s: animation '%s' ends after %d of %d keys.", m_path, channel->GetName(), i, n);
            return 1;
        }
        float time = 0.0f;
        // Lines start with a time only when the duration is above 0. Otherwise the first word is
        // already the value, and reading a time would swallow it.
        if (channel->m_duration > 0.0f)
        {
            // "+T" is T seconds after the previous key.
            const char* token = NextToken();
            if (token[0] == '+')
                time = previous + static_cast<float>(std::atof(token + 1));
            else
                time = static_cast<float>(std::atof(token));
            // Absolute times are remembered too, so a relative one may follow: "2.0" and then
            // "+0.5" gives 2.5.
            previous = time;
        }
        switch (channel->GetValueType())
        {
        case VX3D_ANIM_BOOL:
            static_cast<AnimationChannel<bool>*>(channel)->SetKey(i, time, ReadInt() != 0);
            break;
        case VX3D_ANIM_COLOUR:
        {
            VX3D_Colour colour;
            ReadColour(&colour);
            static_cast<AnimationChannel<VX3D_Colour>*>(channel)->SetKey(i, time, colour);
            break;
        }
        case VX3D_ANIM_VECTOR2:
        {
            const float x = static_cast<float>(ReadInt());
            const float y = static_cast<float>(ReadInt());
            // With a 256 by 256 reference, the key "64 128" becomes (0.25, 0.5).
            static_cast<AnimationChannel<Vector2>*>(channel)->SetKey(
                i, Vector2(x * m_u_scale - o * m_u_scale, y * m_v_scale - o * m_v_scale));
            break;
        }
        case VX3D_ANIM_FLOAT:
        {
            const float x = static_cast<float>(ReadInt());
            // vScale is true only for "v_offset": with a reference height of 512, a key of 128
            // becomes 0.25 there.
            static_cast<AnimationChannel<float>*>(channel)->SetKey(i, x * (vScale ? m_v_scale : m_u_scale));
            break;
        }
        default:
            break;
        }
    }
    return 0;
}
