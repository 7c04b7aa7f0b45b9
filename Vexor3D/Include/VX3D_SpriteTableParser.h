// VX3D_SpriteTableParser: reads sprite tables (".spr" files in "Sprites") into one
// database: sprites, sprite-node definitions, particle emitter templates and the
// animation channels that drive them.
//
// Every line is one definition or setting; "@animation" and "@emitter" blocks
// read their further lines themselves. Failed lines are reported (warnings that
// begin with the file name) and reading goes on with the next line; what was
// created before a failure stays in the database. An included file is read by a
// fresh reader, so it starts again from the initial settings.
#pragma once

#include "Math/Colour.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_TextFileParser.h"

class VX3D_AnimationChannel;

// Largest key count an animation block may ask for (the VXM key count is a u16).
constexpr int VX3D_SPRITE_TABLE_MAX_KEYS = 65535;
// Texture-material names hold at most this many characters.
constexpr int VX3D_SPRITE_TABLE_NAME_SIZE = 255;

class VX3D_SpriteTableParser : public VX3D_TextFileParser
{
public:
    VX3D_SpriteTableParser();
    explicit VX3D_SpriteTableParser(VX3D_LoadMessageCallback callback);
    ~VX3D_SpriteTableParser() override;

    VX3D_TextFileParser* Clone() override;
    void ParseLine(char* line) override;

    // Line and block readers: 0 on success, 1 after a reported failure.
    int ParseSprite();
    int ParseSpriteNode();
    int ParseEmitter();
    int ParseAnimation();
    int GenerateKeyframes(VX3D_AnimationChannel* channel, int mode, const Vector2& origin,
                          const Vector2& size);
    int ReadKeyframes(VX3D_AnimationChannel* channel, bool vScale);

    // Reader state (read by the tests).
    u8 m_colour_key = 0;
    char m_material_name[VX3D_SPRITE_TABLE_NAME_SIZE];
    VX3D_Colour m_key_colour;
    float m_u_scale = 1.0f / 256.0f;
    float m_v_scale = 1.0f / 256.0f;
    i32 m_reference_width = 256;
    i32 m_reference_height = 256;

private:
    void Initialise();
    void SetReference(bool width, bool height, int n, const char* keyword);
    void ParseMaterial();
    void ParseSkip();
    // Texel offset of device 0 (0 without a device).
    float TexelOffset() const;
};
