// VX3D_Sprite3D: billboards, oriented quads and beams of sprites, clipped in
// the engine's clip space and drawn at once or handed to the depth sorter.
#include "VX3D_Sprite3D.h"

#include <cmath>
#include <cstring>

#include "Math/Matrix44.h"
#include "VX3D_Camera.h"
#include "VX3D_Clip.h"
#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Sprite.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_ZSort.h"

// Turns four corners into a textured quad, clips it in homogeneous space and either draws it or
// queues it for sorting. The public draw methods only build corners and choose a matrix;
// ClipAndRender3D does the rest for all of them. Corner order matters throughout: U runs from
// corner 0 to corner 1, and V from corner 1 to corner 2. The matrix must match the space of the
// corners, which is view space for billboards and world space for oriented quads and beams.
static_assert(sizeof(ClipVertex) == sizeof(ScreenVertex), "projected clip vertices are screen vertices");

namespace
{
// Outcode of a clip-space point: bit per violated plane of 0 <= x, y, z <= w.
uint32_t ClipCodes(const ClipVertex& v)
{
    uint32_t code = 0;
    if (v.x < 0.0f)
        code |= CLIP_PLANE_X_LOW;
    if (v.w - v.x < 0.0f)
        code |= CLIP_PLANE_X_HIGH;
    if (v.y < 0.0f)
        code |= CLIP_PLANE_Y_LOW;
    if (v.w - v.y < 0.0f)
        code |= CLIP_PLANE_Y_HIGH;
    if (v.z < 0.0f)
        code |= CLIP_PLANE_Z_LOW;
    if (v.w - v.z < 0.0f)
        code |= CLIP_PLANE_Z_HIGH;
    return code;
}

// The negated comparison also catches NaN and turns it into alpha 0, since converting NaN to an
// integer is undefined.
uint32_t PackAlpha(float opacity)
{
    float a = std::nearbyint(opacity * 255.0f);
    // The device opacity is 0..1; keep a stray value out of the colour bits.
    if (!(a >= 0.0f))
        a = 0.0f;
    if (a > 255.0f)
        a = 255.0f;
    return static_cast<uint32_t>(a) << 24;
}
} // namespace

void VX3D_Sprite3D::DrawBillboard3D(VX3D_Sprite* sprite, VX3D_Camera* camera, const Vector3& position,
                                    const Vector2& size)
{
    if (!sprite || !camera)
        return;
    const Vector3 p = TransformPoint(position, *camera->GetViewMatrix());
    float sx = size.x;
    float sy = size.y;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Instance* instance = engine ? engine->GetCurrentInstance() : nullptr;
    if (instance && instance->GetScale().x != 1.0f)
    {
        sx *= instance->GetScale().x;
        sy *= instance->GetScale().x;
    }
    // Corners are laid out in view space, where the X and Y axes are those of the screen, so the
    // quad faces the camera without any rotation. size is added on both sides of the centre: a
    // size of 5 gives a quad 10 units wide.
    const Vector3 corners[4] = {Vector3(p.x - sx, p.y - sy, p.z), Vector3(p.x + sx, p.y - sy, p.z),
                                Vector3(p.x + sx, p.y + sy, p.z), Vector3(p.x - sx, p.y + sy, p.z)};
    ClipAndRender3D(sprite, *camera->GetProjection(), corners, p.z);
}

void VX3D_Sprite3D::DrawBillboard3D(VX3D_Sprite* sprite, VX3D_Camera* camera, const Vector3& position,
                                    float size)
{
    DrawBillboard3D(sprite, camera, position, Vector2(size, size));
}

void VX3D_Sprite3D::DrawOriented3D(VX3D_Sprite* sprite, VX3D_Camera* camera, const Vector3* corners)
{
    if (!sprite || !camera || !corners)
        return;
    // One depth stands for the whole quad, taken from its first corner in view space.
    const float depth = TransformPoint(corners[0], *camera->GetViewMatrix()).z;
    ClipAndRender3D(sprite, *camera->GetViewProjection(), corners, depth);
}

void VX3D_Sprite3D::DrawBeam3D(VX3D_Sprite* sprite, const Vector3& start, const Vector3& end,
                               float startWidth, float endWidth)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    if (!sprite || !camera)
        return;
    const Vector3& eye = *camera->GetPosition();
    // The cross product is perpendicular to the plane through the eye and both ends, so widening
    // along it turns the beam's flat side to the viewer. With the eye at the origin, start
    // (0,0,10) and end (10,0,10) give (0,100,0), and a start width of 2 puts the first corners 1
    // unit above and below start.
    const Vector3 cross = Cross(start - eye, end - eye);
    // A beam seen end-on (or of no length) has no width direction.
    if (Vector3::LengthSquared(cross) <= 0.0f)
        return;
    const Vector3 n = Normalise(cross);
    const float h0 = startWidth * 0.5f;
    const float h1 = endWidth * 0.5f;
    const Vector3 corners[4] = {start + n * h0, end + n * h1, end - n * h1, start - n * h0};
    ClipAndRender3D(sprite, *camera->GetViewProjection(), corners, 0.0f);
}

// Returns the number of vertices drawn or queued, and 0 when nothing was. A quad rejected by the
// outcodes returns before its animations are evaluated.
int VX3D_Sprite3D::ClipAndRender3D(VX3D_Sprite* sprite, const Matrix44& transform, const Vector3* corners,
                                   float depth)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    if (!sprite || !corners || !device || !camera)
        return 0;

    // Clipping a convex polygon against a plane can add one vertex, so four corners against six
    // planes can grow to ten. Both buffers must have room for that.
    ClipVertex buffer_a[CLIP_BUFFER_VERTICES];
    ClipVertex buffer_b[CLIP_BUFFER_VERTICES];
    uint32_t and_codes = CLIP_PLANES_ALL;
    uint32_t or_codes = 0;
    for (int i = 0; i < 4; ++i)
    {
        Vector4 h;
        TransformPointHomogeneous(&h, corners[i], transform);
        ClipVertex& v = buffer_a[i];
        v.x = h.x;
        v.y = h.y;
        v.z = h.z;
        v.w = h.w;
        const uint32_t code = ClipCodes(v);
        and_codes &= code;
        or_codes |= code;
    }
    // Wholly outside one plane: nothing drawn, no state touched.
    if (and_codes != 0)
        return 0;

    sprite->ApplyAnimations();

    VX3D_Colour colour = sprite->GetColour();
    colour.r *= engine->m_colour_scale;
    colour.g *= engine->m_colour_scale;
    colour.b *= engine->m_colour_scale;
    // The opacity left by the material applied before this sprite's own.
    const uint32_t diffuse = device->PackColour(&colour) + PackAlpha(device->GetCurrentOpacity());

    const Vector2& offset = VX3D_Sprite::GetAnimatedOffset();
    const float u0 = offset.x + sprite->m_uv_origin.x;
    const float v0 = offset.y + sprite->m_uv_origin.y;
    float u1 = u0 + sprite->m_uv_extent.x;
    const float v1 = v0 + sprite->m_uv_extent.y;
    // With tiling on, the U extent is the length covered by one repeat: an edge of 100 units and
    // an extent of 25 give 4 repeats. The zero test guards the division.
    if ((sprite->m_flags & VX3D_SPRITE_TILE_U) && sprite->m_uv_extent.x != 0.0f)
        u1 = u0 + Length(corners[0] - corners[1]) / sprite->m_uv_extent.x;

    VX3D_Texture* texture = sprite->GetTexture();
    VX3D_TextureMaterial* material = sprite->GetMaterial();
    device->SetTexture(texture, 0);
    if (material)
        material->Activate();
    device->SetSpecular(false);
    device->SetColourModulate(true);
    // Asked after the material is activated; asked earlier, the answer would concern the state
    // left by the previous draw.
    const bool sorted = device->NeedsZSort();

    const float us[4] = {u0, u1, u1, u0};
    const float vs[4] = {v0, v0, v1, v1};
    for (int i = 0; i < 4; ++i)
    {
        buffer_a[i].diffuse = diffuse;
        buffer_a[i].u = us[i];
        buffer_a[i].v = vs[i];
    }
    ClipVertex* result = buffer_a;
    ClipVertex* scratch = buffer_b;
    int count = 4;
    // or_codes holds the planes that at least one corner violates. When it is zero the quad lies
    // wholly inside and clipping is skipped.
    if (or_codes != 0)
        count = ClipPolygon(result, scratch, or_codes, 4);
    if (count < 3)
        return 0;

    // Perspective divide and viewport mapping; the w slot becomes rhw.
    const float* viewport = camera->GetViewport();
    // Clipping comes first because a point with 0 <= x <= w cannot have a negative w. In a
    // viewport 640 wide starting at 0, x equal to w maps to 639 and x of half w to 319.5.
    for (int i = 0; i < count; ++i)
    {
        ClipVertex& v = result[i];
        const float rhw = 1.0f / v.w;
        v.x = v.x * rhw * (viewport[2] - 1.0f) + viewport[0];
        v.y = v.y * rhw * (viewport[3] - 1.0f) + viewport[1];
        v.z = v.z * rhw;
        v.w = rhw;
    }
    ScreenVertex* screen = reinterpret_cast<ScreenVertex*>(result);

    if (sorted)
    {
        VX3D_ZSort* zsort = device->GetZSort();
        if (!zsort)
            return 0;
        VX3D_ZSortPolygon* record = zsort->AllocPolygon(depth, static_cast<uint32_t>(count), false);
        if (!record)
            return 0;
        // The vertices must be copied, since the buffers are local to this call and the queued
        // polygon outlives it.
        std::memcpy(record->GetVertices(), screen, sizeof(ScreenVertex) * static_cast<size_t>(count));
        zsort->AddPolygon(record);
        return count;
    }

    if (!material)
    {
        device->DrawTriangleFan(screen, static_cast<uint32_t>(count));
        return count;
    }
    VX3D_TextureList textures;
    textures.Add(texture);
    const int passes = material->GetPassCount(textures, 0);
    // The same fan is drawn once per pass, with only the render state changing in between.
    // Immediate drawing alone gets here; queued polygons have already returned.
    for (int pass = 0; pass < passes; ++pass)
    {
        material->SetPassRenderState(pass, textures);
        device->DrawTriangleFan(screen, static_cast<uint32_t>(count));
    }
    material->EndPasses();
    return count;
}
