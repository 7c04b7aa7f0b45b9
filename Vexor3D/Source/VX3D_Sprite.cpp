// Sprites: the element, its class-wide drawing state and the 2D drawing operations.
#include "VX3D_Sprite.h"

#include "Utilities/CpuTimer.h"
#include "Utilities/FrameProfiler.h"
#include "VX3D_AnimationChannel.h"
#include "VX3D_Camera.h"
#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"
#include "VX3D_ZSort.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>

// Draws textured rectangles and triangle fans in screen space, and holds the texture, material,
// colour and UV window that the 3D sprite code also reads. The Draw2D overloads run the animations
// and then go through ClipAndRender2D, which aligns, scales, clips to the camera viewport and
// hands the rest to the device. DrawTriangleFan2D builds its own vertices in a shared scratch
// buffer and does no viewport clipping. Scale, offsets and scratch buffer are class-wide, so a
// change to them affects the next draw of whichever sprite comes along.
Vector2 VX3D_Sprite::s_screen_scale(1.0f, 1.0f);
Vector2 VX3D_Sprite::s_screen_offset(0.0f, 0.0f);
// UV shift of the sprite whose animations ran last. It is valid only between ApplyAnimations and
// the draw that follows, before another sprite overwrites it.
Vector2 VX3D_Sprite::s_animated_offset(0.0f, 0.0f);
ScreenVertex* VX3D_Sprite::s_pScratch = nullptr;
// Counted in vertices, not bytes, and 0 whenever s_pScratch is null.
int VX3D_Sprite::s_scratch_capacity = 0;

namespace
{
// Profiler timers, registered once on first use.
struct SpriteTimers
{
    int fan, clip2D, renderState, renderClipped, clip3D;
    SpriteTimers()
    {
        fan = FrameProfiler::RegisterTimer("SpriteDrawTriangleFan2D");
        clip2D = FrameProfiler::RegisterTimer("SpriteClipAndRender2D");
        renderState = FrameProfiler::RegisterTimer("SpriteSetRenderState");
        renderClipped = FrameProfiler::RegisterTimer("RenderClippedSprite");
        clip3D = FrameProfiler::RegisterTimer("SpriteClipAndRender3D");
    }
};

SpriteTimers& Timers()
{
    // A function-local static is built on the first call, so the profiler is not touched during
    // static initialisation. The constructor of VX3D_Sprite makes that call, which keeps
    // registration out of the first draw.
    static SpriteTimers timers;
    return timers;
}

VX3D_Database* GlobalDatabase()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetGlobalDatabase() : nullptr;
}
} // namespace

VX3D_Sprite::VX3D_Sprite(VX3D_Database* database, const char* name)
    : VX3D_DatabaseElement(database, name), m_colour(COLOUR_WHITE), m_origin(0.0f, 0.0f),
      m_uv_origin(0.0f, 0.0f), m_uv_extent(1.0f, 1.0f)
{
    // The global database must already hold a material named "default" when a sprite is built, or
    // the assertion in SetMaterial fires.
    SetMaterial("default");
    if (!s_pScratch)
        EnsureScratch(4);
    (void)Timers();
    VX3D_Database* owner = database ? database : GlobalDatabase();
    if (owner)
        owner->AddSprite(this);
    else
        VX3D_Error("VX3D_Sprite '%s': no database to join", name ? name : "");
}

VX3D_Sprite::~VX3D_Sprite()
{
    VX3D_ASSERT(GetDatabase() != nullptr);
    if (GetDatabase())
        LeaveList(VX3D_LIST_SPRITES);
}

int VX3D_Sprite::GetReferenceWidth()
{
    // A negative size means not known yet. The texture header is loaded only when the texture has
    // no width either; if that fails, the negative value is returned and the next call tries
    // again. Once a width is cached, the texture is no longer asked.
    if (m_reference_width < 0 && m_pTexture)
    {
        if (m_pTexture->GetWidth() < 0)
            m_pTexture->LoadHeader();
        if (m_pTexture->GetWidth() >= 0)
            m_reference_width = m_pTexture->GetWidth();
    }
    return m_reference_width;
}

int VX3D_Sprite::GetReferenceHeight()
{
    if (m_reference_height < 0 && m_pTexture)
    {
        if (m_pTexture->GetHeight() < 0)
            m_pTexture->LoadHeader();
        if (m_pTexture->GetHeight() >= 0)
            m_reference_height = m_pTexture->GetHeight();
    }
    return m_reference_height;
}

void VX3D_Sprite::SetTexture(const char* name, u32 loadFlags)
{
    // Textures are looked up in the global database, even for a sprite that belongs to another
    // one.
    m_pTexture = VX3D_Texture::FindOrCreate(GlobalDatabase(), name, loadFlags);
}

void VX3D_Sprite::SetMaterial(const char* name)
{
    VX3D_Database* global = GlobalDatabase();
    VX3D_DatabaseElement* element = global ? global->FindElement(name, VX3D_LIST_TEXTURE_MATERIALS) : nullptr;
    VX3D_ASSERT(element != nullptr);
    // The cast is unchecked and relies on the list searched above holding only texture materials.
    // For an unknown name the pointer becomes null, which the drawing methods test for.
    m_pMaterial = static_cast<VX3D_TextureMaterial*>(element);
}

void VX3D_Sprite::AddAnimation(VX3D_AnimationChannel* channel)
{
    if (channel)
        m_animations.push_back(channel);
}

VX3D_AnimationChannel* VX3D_Sprite::GetFirstAnimation() const
{
    return m_animations.empty() ? nullptr : m_animations.front();
}

VX3D_AnimationChannel* VX3D_Sprite::GetAnimation(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_animations.size()))
        return nullptr;
    return m_animations[static_cast<size_t>(i)];
}

// Channels are judged one by one: with channels of 4 and 10 keys, key 5 moves only the second and
// leaves the first where it was. The new key is applied to the sprite at once, without waiting for
// a draw.
void VX3D_Sprite::SetAnimationKey(int key)
{
    for (VX3D_AnimationChannel* channel : m_animations)
    {
        // A key outside the channel would read past its key array.
        if (key < 0 || key >= channel->m_num_keys)
            continue;
        channel->m_current_key = key;
        channel->ApplyCurrentKey(this);
    }
}

void VX3D_Sprite::SetAnimationDuration(float duration)
{
    for (VX3D_AnimationChannel* channel : m_animations)
        channel->m_duration = duration;
}

void VX3D_Sprite::ApplyAnimations()
{
    if (m_flags & VX3D_SPRITE_SKIP_ANIMATIONS)
        return;
    // Cleared before the channels run, because the offset is shared and the last sprite's scroll
    // would otherwise carry over into this one.
    s_animated_offset = Vector2(0.0f, 0.0f);
    for (VX3D_AnimationChannel* channel : m_animations)
        channel->Evaluate(this);
}

void VX3D_Sprite::Draw2D(int x, int y, float z)
{
    ApplyAnimations();
    // ClipAndRender2D multiplies sizes by the screen scale, so dividing here cancels it: at scale
    // 2, 64 pixels go in as 32 and come out as 64. Only the position is scaled.
    ClipAndRender2D(Vector3(static_cast<float>(x), static_cast<float>(y), z),
                    GetPixelWidth() / s_screen_scale.x, GetPixelHeight() / s_screen_scale.y, m_uv_origin.x,
                    m_uv_origin.y, m_uv_extent.x, m_uv_extent.y);
}

// fu and fv are fractions of the UV window: 0.5 shows its first half stretched over the full w or
// h.
void VX3D_Sprite::Draw2D(float x, float y, float w, float h, float fu, float fv, float z)
{
    ApplyAnimations();
    ClipAndRender2D(Vector3(x, y, z), w, h, m_uv_origin.x, m_uv_origin.y, m_uv_extent.x * fu,
                    m_uv_extent.y * fv);
}

void VX3D_Sprite::Draw2D(const Vector3& position, float w, float h)
{
    ApplyAnimations();
    ClipAndRender2D(position, w, h, m_uv_origin.x, m_uv_origin.y, m_uv_extent.x, m_uv_extent.y);
}

void VX3D_Sprite::ClipAndRender2D(Vector3 position, float w, float h, float u, float v, float du, float dv)
{
    CpuTimer timer;
    float x = position.x;
    float y = position.y;
    const float z = position.z;

    if (m_pTexture)
    {
        u += s_animated_offset.x;
        v += s_animated_offset.y;
    }

    // Alignment works in unscaled units and so must come before the scaling below. With x 100 and
    // w 64, centring gives 100 - 31 = 69 and right alignment 100 - 63 = 37.
    if (m_flags & VX3D_SPRITE_CENTRE_X)
        x -= w * 0.5f - 1.0f;
    else if (m_flags & VX3D_SPRITE_RIGHT)
        x -= w - 1.0f;
    if (m_flags & VX3D_SPRITE_CENTRE_Y)
        y -= h * 0.5f - 1.0f;
    else if (m_flags & VX3D_SPRITE_BOTTOM)
        y -= h - 1.0f;

    x = x * s_screen_scale.x + s_screen_offset.x;
    y = y * s_screen_scale.y + s_screen_offset.y;
    if (m_flags & VX3D_SPRITE_SNAP_TO_PIXEL)
    {
        x = std::floor(x) + 0.25f;
        y = std::floor(y) + 0.25f;
    }
    w *= s_screen_scale.x;
    h *= s_screen_scale.y;

    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones. Sizes must be positive because the clipping divides by them.
    if (!camera || !device || !(w > 0.0f) || !(h > 0.0f))
        return;

    const float* viewport = camera->GetViewport();
    const float right = viewport[0] + viewport[2];
    const float bottom = viewport[1] + viewport[3];
    if (y >= bottom || x >= right)
        return;
    // t is the share of the width that lies off the left edge. With x -16, w 64 and the edge at 0,
    // t is 0.25: u moves on by a quarter of du, and w shrinks to 48. u has to move before du is
    // reduced, or the texture would slide at the edge.
    if (x < viewport[0])
    {
        const float t = (viewport[0] - x) / w;
        if (t > 1.0f)
            return;
        u += du * t;
        x = viewport[0];
        w *= 1.0f - t;
        du *= 1.0f - t;
    }
    if (x + w >= right)
    {
        const float t = (x + w - right) / w;
        if (t > 1.0f)
            return;
        w *= 1.0f - t;
        du *= 1.0f - t;
    }
    if (y < viewport[1])
    {
        const float t = (viewport[1] - y) / h;
        if (t > 1.0f)
            return;
        v += dv * t;
        y = viewport[1];
        h *= 1.0f - t;
        dv *= 1.0f - t;
    }
    const float below = y + h - bottom;
    if (below > 0.0f)
    {
        const float t = below / h;
        h *= 1.0f - t;
        dv *= 1.0f - t;
    }

    VX3D_ZSort* sorter = device->GetZSort();
    // Sorting is switched off for this draw and the returned setting is put back afterwards. The
    // early exits all come before this point, so none of them can leave the sorter disabled.
    const bool sorting = sorter ? sorter->SetEnabled(false) : false;

    {
        CpuTimer stateTimer;
        device->SetTexture(m_pTexture, 0);
        if (m_pMaterial)
            m_pMaterial->ActivateWithBlend();
        device->SetSpecular(false);
        device->SetColourModulate(true);
        FrameProfiler::AddTime(Timers().renderState, stateTimer.Elapsed(false));
    }
    {
        CpuTimer drawTimer;
        const Vector3 at(x, y, z);
        const Vector2 size(w, h);
        device->DrawSprite2D(this, &at, &size, u, v, du, dv);
        FrameProfiler::AddTime(Timers().renderClipped, drawTimer.Elapsed(false));
    }

    if (sorter)
        sorter->SetEnabled(sorting);
    FrameProfiler::AddTime(Timers().clip2D, timer.Elapsed(false));
}

// Points are fractions of the rectangle and serve for both position and UV: at scale 1 and offset
// 0, with x 10 and w 100, a point at 0.5 lands on 60 and samples the middle of the UV window.
void VX3D_Sprite::DrawTriangleFan2D(int x, int y, int w, int h, int n, const Vector2* points, float z)
{
    CpuTimer timer;
    ApplyAnimations();
    if (!points || n < 3 || n > VX3D_SPRITE_MAX_FAN_POINTS)
    {
        VX3D_Error("VX3D_Sprite::DrawTriangleFan2D(): %d points (3 to %d allowed)", n,
                   VX3D_SPRITE_MAX_FAN_POINTS);
        return;
    }
    EnsureScratch(n);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (!device || !s_pScratch)
        return;

    const float sx = static_cast<float>(x) * s_screen_scale.x + s_screen_offset.x;
    const float sy = static_cast<float>(y) * s_screen_scale.y + s_screen_offset.y;
    const float W = static_cast<float>(w) * s_screen_scale.x;
    const float H = static_cast<float>(h) * s_screen_scale.y;
    const float opacity = m_pMaterial ? m_pMaterial->m_opacity : 1.0f;
    // Opacity 0.5 gives 127.5, which lround takes to 128. The mask keeps the value within the
    // eight bits that are shifted to the top of the colour.
    const u32 alpha = static_cast<u32>(std::lround(opacity * 255.0f)) & 0xFFu;
    const u32 colour = device->PackColour(&m_colour) + (alpha << 24);

    for (int i = 0; i < n; ++i)
    {
        ScreenVertex& out = s_pScratch[i];
        out.x = W * points[i].x + sx;
        out.y = H * points[i].y + sy;
        out.z = z;
        out.rhw = 1.0f;
        out.diffuse = colour;
        out.u = m_uv_extent.x * points[i].x + m_uv_origin.x;
        out.v = m_uv_extent.y * points[i].y + m_uv_origin.y;
    }
    device->SetTexture(m_pTexture, 0);
    if (m_pMaterial)
        m_pMaterial->ActivateWithBlend();
    device->SetSpecular(false);
    device->SetColourModulate(true);
    device->DrawTriangleFan(s_pScratch, static_cast<uint32_t>(n));
    FrameProfiler::AddTime(Timers().fan, timer.Elapsed(false));
}

// Growing frees the old block and allocates a zeroed one, so earlier contents are lost and
// pointers kept from before become invalid. On failure both the pointer and the capacity are
// reset, and callers must test s_pScratch before writing.
void VX3D_Sprite::EnsureScratch(int count)
{
    if (s_pScratch && count <= s_scratch_capacity)
        return;
    std::free(s_pScratch);
    s_pScratch = static_cast<ScreenVertex*>(std::calloc(static_cast<size_t>(count), sizeof(ScreenVertex)));
    s_scratch_capacity = s_pScratch ? count : 0;
}

void VX3D_Sprite::ReleaseScratchBuffer()
{
    std::free(s_pScratch);
    s_pScratch = nullptr;
    s_scratch_capacity = 0;
}

// Gives a byte offset rather than an address, so one value serves for the U extent of any sprite
// object.
int VX3D_Sprite::GetUExtentFieldOffset()
{
    // Single inheritance without virtual bases: the member sits at a fixed offset.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#endif
    return static_cast<int>(offsetof(VX3D_Sprite, m_uv_extent) + offsetof(Vector2, x));
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
}
