// VX3D_Sprite: a named rectangle cut from a texture, drawn with a texture material
// and a colour, optionally animated by animation channels. Sprites sit in list 0 of
// a database (usually "Global", filled by the sprite tables) and are used by the
// fonts, the particles and sprite nodes, the cursor and the viewer's overlay.
//
// 2D positions are given on a virtual 1600 x 1200 screen: the class-wide screen
// scale and offset (set by the camera from its viewport) map them to pixels.
// 2D quads are clipped here against the current camera's viewport, so the device
// only ever receives whole quads. Main thread only.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_DatabaseElement.h"

#include <vector>

class VX3D_AnimationChannel;
class VX3D_Database;
class VX3D_Texture;
class VX3D_TextureMaterial;
struct ScreenVertex;

// Sprite flag bits.
enum : u32
{
    VX3D_SPRITE_CENTRE_X = 0x01,
    VX3D_SPRITE_CENTRE_Y = 0x02,
    VX3D_SPRITE_RIGHT = 0x04,  // only when CENTRE_X is clear
    VX3D_SPRITE_BOTTOM = 0x08, // only when CENTRE_Y is clear
    VX3D_SPRITE_SKIP_ANIMATIONS = 0x10,
    VX3D_SPRITE_TILE_U = 0x20,
    VX3D_SPRITE_TILE_V = 0x40,
    VX3D_SPRITE_SNAP_TO_PIXEL = 0x80,
    VX3D_SPRITE_ALIGN_MASK = 0x0F,
};

// Most points DrawTriangleFan2D draws (the device's fan limit).
constexpr int VX3D_SPRITE_MAX_FAN_POINTS = 16;

class VX3D_Sprite : public VX3D_DatabaseElement
{
public:
    // Joins list 0 of database, or of "Global" when null. Material "default".
    VX3D_Sprite(VX3D_Database* database, const char* name);
    ~VX3D_Sprite() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_SPRITE; }

    // Negative stored sizes mean the texture's own size, read (loading the
    // texture header when needed) on first use.
    void SetReferenceWidth(int width) { m_reference_width = width; }
    void SetReferenceHeight(int height) { m_reference_height = height; }
    int GetReferenceWidth();
    int GetReferenceHeight();
    float GetPixelWidth() { return static_cast<float>(GetReferenceWidth()) * m_uv_extent.x; }
    float GetPixelHeight() { return static_cast<float>(GetReferenceHeight()) * m_uv_extent.y; }

    // The "Global" texture of that name, or a new unloaded one with these flags.
    void SetTexture(const char* name, u32 loadFlags);
    void SetTexture(VX3D_Texture* texture) { m_pTexture = texture; }
    VX3D_Texture* GetTexture() const { return m_pTexture; }
    // A "Global" texture material; a missing one is asserted and leaves null.
    void SetMaterial(const char* name);
    void SetMaterial(VX3D_TextureMaterial* material) { m_pMaterial = material; }
    VX3D_TextureMaterial* GetMaterial() const { return m_pMaterial; }
    void SetColour(const VX3D_Colour& colour) { m_colour = colour; }
    const VX3D_Colour& GetColour() const { return m_colour; }

    // Channels are not owned: they belong to their database's channel list.
    void AddAnimation(VX3D_AnimationChannel* channel);
    VX3D_AnimationChannel* GetFirstAnimation() const;
    int GetAnimationCount() const { return static_cast<int>(m_animations.size()); }
    VX3D_AnimationChannel* GetAnimation(int i) const;
    // Every channel applies key `key` to this sprite (fonts pick glyphs so).
    void SetAnimationKey(int key);
    void SetAnimationDuration(float duration);
    // Resets the animated offset and evaluates every channel onto this sprite at
    // the current animation clock; nothing with VX3D_SPRITE_SKIP_ANIMATIONS.
    void ApplyAnimations();

    // --- 2D drawing (virtual-screen units; each applies the animations first)
    // The whole sprite at exactly its pixel size, whatever the screen scale.
    void Draw2D(int x, int y, float z);
    // A part (fu, fv of the uv extent) of the sprite in a w x h box.
    void Draw2D(float x, float y, float w, float h, float fu, float fv, float z);
    void Draw2D(const Vector3& position, float w, float h);
    void ClipAndRender2D(Vector3 position, float w, float h, float u, float v, float du, float dv);
    // A fan of n (3..16) points in unit coordinates of the box x, y, w, h; unclipped.
    void DrawTriangleFan2D(int x, int y, int w, int h, int n, const Vector2* points, float z);

    // --- class-wide state
    static void SetScreenScale(const Vector2& scale) { s_screen_scale = scale; }
    static void SetScreenOffset(const Vector2& offset) { s_screen_offset = offset; }
    static const Vector2& GetScreenScale() { return s_screen_scale; }
    static const Vector2& GetScreenOffset() { return s_screen_offset; }
    // Written by "offset", "u_offset" and "v_offset" channels; added to the uv
    // origin of textured sprites when drawn.
    static Vector2& GetAnimatedOffset() { return s_animated_offset; }
    // The device's sprite quad and the fans write here (4 vertices at first).
    static ScreenVertex* GetScratchBuffer() { return s_pScratch; }
    static int GetScratchCapacity() { return s_scratch_capacity; }
    static void ReleaseScratchBuffer();
    // Byte offset of the u extent inside a sprite ("width" channels write there).
    static int GetUExtentFieldOffset();

    // Fields in their documented order; public for the device, the sprite-table
    // reader and the animation channels that write into them.
    std::vector<VX3D_AnimationChannel*> m_animations; // not owned
    VX3D_Colour m_colour;
    Vector2 m_origin;    // pixel hot spot (the cursor's)
    Vector2 m_uv_origin; // u, v of the top-left corner
    Vector2 m_uv_extent; // du, dv; a tiled axis holds the world length of a repeat
    i32 m_reference_width = -1;
    i32 m_reference_height = -1;
    u32 m_flags = 0;
    VX3D_TextureMaterial* m_pMaterial = nullptr; // not owned
    VX3D_Texture* m_pTexture = nullptr;          // not owned

private:
    static void EnsureScratch(int count);

    static Vector2 s_screen_scale;
    static Vector2 s_screen_offset;
    static Vector2 s_animated_offset;
    static ScreenVertex* s_pScratch;
    static int s_scratch_capacity;
};
