// VX3D_DeviceDirectX8: the cursor (software or hardware) and the 2D fan batch.
//
// SetCursorPosition and DrawCursor are the only operations the viewer's
// cursor thread calls. The software cursor position is written under the
// engine's cursor-draw lock, which Present holds while it reads it; the
// engine holds its device lock around every device change, so the cursor
// thread never reaches a device that is being destroyed or re-created.
#include "VX3D_DeviceDirectX8.h"

#include <cstring>
#include <mutex>
#include <new>

#include "Math/Colour.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_Database.h"
#include "VX3D_DeviceTexture.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Sprite.h"
#include "VX3D_Texture.h"

// Keeps a sprite as the mouse cursor, either as a Direct3D hardware cursor or as a sprite drawn
// over the frame, and collects small 2D fans so that they share one vertex buffer upload.
// SetCursor() builds the cursor image, UpdateHardwareCursor() hands the current animation frame to
// Direct3D, and PresentCursor() runs both again when needed before drawing the software version.
// The batch goes from Create() through AddFan() to Flush(), which replays the render states
// recorded with each fan before drawing it.
int cfgVX3D_BATCH_2D_FANS = 0;

namespace
{
const char kBatchFile[] = "VX3D_Batch2D";
const char kCursorFile[] = "VX3D_DeviceDirectX8";
}  // namespace

// --- cursor

void VX3D_DeviceDirectX8::SetCursorPosition(int x, int y)
{
    // The software position is kept in 800 by 600 reference units: with a scale of 2, pixel 800 is
    // stored as 400. A scale of zero, as before a mode has been set, is replaced by 1 to avoid
    // dividing by zero.
    if (m_software_cursor)
    {
        const float sx = m_screen_scale.x != 0.0f ? m_screen_scale.x : 1.0f;
        const float sy = m_screen_scale.y != 0.0f ? m_screen_scale.y : 1.0f;
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        if (engine)
        {
            // Both coordinates change under one lock, so a reader cannot get the new x together
            // with the old y.
            std::lock_guard<std::mutex> guard(engine->GetCursorDrawLock());
            m_cursor_x = static_cast<float>(x) / sx;
            m_cursor_y = static_cast<float>(y) / sy;
        }
        else
        {
            m_cursor_x = static_cast<float>(x) / sx;
            m_cursor_y = static_cast<float>(y) / sy;
        }
        return;
    }
    if (!m_pD3DDevice)
        return;
    POINT p = {x, y};
    // In a window the coordinates are relative to the client area of device 0's window, while
    // Direct3D expects screen coordinates. Fullscreen needs no conversion.
    if (!m_fullscreen)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        VX3D_Device* main = engine ? engine->GetDevice(0) : nullptr;
        if (HWND window = main ? main->GetWindowHandle() : nullptr)
            ClientToScreen(window, &p);
    }
    m_pD3DDevice->SetCursorPosition(p.x, p.y, D3DCURSOR_IMMEDIATE_UPDATE);
}

// Copies both values under the same lock that SetCursorPosition() takes. Without an engine there
// is no lock, and they are read directly.
void VX3D_DeviceDirectX8::GetCursorPosition(float* x, float* y) const
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine)
    {
        std::lock_guard<std::mutex> guard(engine->GetCursorDrawLock());
        *x = m_cursor_x;
        *y = m_cursor_y;
        return;
    }
    *x = m_cursor_x;
    *y = m_cursor_y;
}

void VX3D_DeviceDirectX8::SetSoftwareCursor(bool on)
{
    if (m_software_cursor == on)
        return;
    // The flag must change before SetCursor() runs, because that function chooses the kind of
    // image by it. Forcing is needed since the sprite is the same one and the call would otherwise
    // return at once.
    m_software_cursor = on;
    if (m_pD3DDevice)
        SetCursor(m_pCursorSprite, true);
}

namespace
{
// The cursor texture is made by the device, not loaded; it joins "Global" as
// every texture does, and must not be deleted a second time once "Global"
// (which deletes its textures) has gone at engine shut-down.
bool GlobalHoldsTexture(const VX3D_Texture* texture)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Database* global = engine ? engine->GetGlobalDatabase() : nullptr;
    if (!global || !texture)
        return false;
    // Only addresses are compared and nothing is read through texture, so a pointer to a texture
    // that has already been deleted can be passed in.
    for (const VX3D_DatabaseElement* t = global->GetFirstTexture(); t; t = t->GetNextTexture())
        if (t == texture)
            return true;
    return false;
}
}  // namespace

// Deletes the texture if "Global" still lists it and otherwise just forgets the pointer. Either
// way the member ends up null.
void VX3D_DeviceDirectX8::DeleteCursorTexture()
{
    if (GlobalHoldsTexture(m_pCursorTexture))
        delete m_pCursorTexture;
    m_pCursorTexture = nullptr;
}

// Replaces the cursor sprite and rebuilds its image, returning the previous sprite so that the
// caller can put it back later. The sprite is not owned here, but its material, colour and
// alignment flags are changed.
VX3D_Sprite* VX3D_DeviceDirectX8::SetCursor(VX3D_Sprite* sprite, bool force)
{
    VX3D_Sprite* previous = m_pCursorSprite;
    if (!force && sprite == m_pCursorSprite)
        return previous;
    // Stored before anything can fail, because UpdateHardwareCursor() reads it and because a
    // sprite without a usable image still counts as the current one.
    m_pCursorSprite = sprite;
    VX3D_Texture* source = sprite ? sprite->GetTexture() : nullptr;
    // The texture has to be realised first; the size and device texture tested below depend on it.
    if (source)
        source->Realise(m_slot);
    if (m_pCursorSurface)
    {
        m_pCursorSurface->Release();
        m_pCursorSurface = nullptr;
    }
    DeleteCursorTexture();
    // A texture that could not be read has no size: nothing to show.
    if (source && (source->GetWidth() < 1 || source->GetHeight() < 1 || !source->GetDeviceTexture(m_slot)))
        source = nullptr;
    if (!source)
    {
        // The old surface and texture are already gone at this point, so hiding the pointer
        // completes the change to no cursor.
        if (m_pD3DDevice)
            m_pD3DDevice->ShowCursor(FALSE);
        return previous;
    }

    sprite->SetMaterial("alphathreshold");
    sprite->SetColour(COLOUR_WHITE);
    sprite->m_flags &= ~static_cast<u32>(VX3D_SPRITE_ALIGN_MASK);

    // The software cursor is copied at its own size, since the screen scale is applied when the
    // sprite is drawn. The hardware cursor gets no such scaling, so its image is enlarged here.
    if (m_software_cursor)
    {
        m_pCursorTexture = new (std::nothrow)
            VX3D_Texture(nullptr, "cursor_sprite_texture", source->GetWidth(), source->GetHeight(), 0x180u, 1);
        if (m_pCursorTexture)
        {
            m_pCursorTexture->CreateDeviceTexture(m_slot);
            m_pCursorTexture->CopyFrom(*source, 0, m_slot);
        }
    }
    else
    {
        // A 32-texel-wide source on a 1600-pixel-wide screen, where the scale is 2, becomes 64
        // texels wide.
        const int w = static_cast<int>(static_cast<float>(source->GetWidth()) * m_screen_scale.x);
        const int h = static_cast<int>(static_cast<float>(source->GetHeight()) * m_screen_scale.y);
        m_pCursorTexture = new (std::nothrow) VX3D_Texture(nullptr, "cursor_texture", w, h, 0x14u, 1);
        if (m_pCursorTexture)
        {
            m_pCursorTexture->CreateDeviceTexture(m_slot);
            CopyTextureScaled(source, m_pCursorTexture, m_slot);
            // The surface holds a single animation frame, not the whole sheet: a scaled width of
            // 128 with an extent of 0.25 needs 32 texels.
            const int cw = static_cast<int>(static_cast<float>(m_pCursorTexture->GetWidth()) * sprite->m_uv_extent.x);
            const int ch = static_cast<int>(static_cast<float>(m_pCursorTexture->GetHeight()) * sprite->m_uv_extent.y);
            // Direct3D wants cursor sizes that are powers of two, so each side is rounded up: 48
            // becomes 64, and 32 stays 32. The limit ends the doubling for absurd sizes.
            UINT pw = 1, ph = 1;
            while (static_cast<int>(pw) < cw && pw < (1u << 16))
                pw <<= 1;
            while (static_cast<int>(ph) < ch && ph < (1u << 16))
                ph <<= 1;
            if (m_pD3DDevice)
            {
                HRESULT hr = m_pD3DDevice->CreateImageSurface(
                    pw, ph, D3DFormatFromPixelFormat(m_fullalpha_format), &m_pCursorSurface);
                if (FAILED(hr))
                {
                    ReportD3DError("m_pD3DDevice->CreateImageSurface", hr, kCursorFile, 1858);
                    m_pCursorSurface = nullptr;
                }
                else
                {
                    D3DLOCKED_RECT locked;
                    hr = m_pCursorSurface->LockRect(&locked, nullptr, 0);
                    if (FAILED(hr))
                        ReportD3DError("m_pCursorSurface->LockRect", hr, kCursorFile, 1862);
                    else
                    {
                        // When the frame is smaller than the rounded surface, the copy leaves a
                        // margin on the right and at the bottom. Clearing makes that margin
                        // transparent instead of leaving undefined texels.
                        if (locked.pBits && locked.Pitch > 0)
                            std::memset(locked.pBits, 0, static_cast<size_t>(locked.Pitch) * ph);
                        CheckD3D(m_pCursorSurface->UnlockRect(), "m_pCursorSurface->UnlockRect", kCursorFile, 1864);
                    }
                }
            }
        }
    }
    // The animated offset is shared by all sprites, so this sprite's animations must be applied
    // just before the offset is read in UpdateHardwareCursor().
    sprite->ApplyAnimations();
    UpdateHardwareCursor();
    return previous;
}

void VX3D_DeviceDirectX8::UpdateHardwareCursor()
{
    if (m_software_cursor)
    {
        // The system pointer is hidden, or it would show along with the drawn sprite.
        if (m_pD3DDevice)
            m_pD3DDevice->ShowCursor(FALSE);
        return;
    }
    const Vector2 offset = VX3D_Sprite::GetAnimatedOffset();
    // Stored before the checks below, so a missing surface does not make PresentCursor() call this
    // again on every frame for the same offset.
    m_cursor_anim_offset = offset;
    VX3D_Sprite* sprite = m_pCursorSprite;
    VX3D_Texture* source = sprite ? sprite->GetTexture() : nullptr;
    if (!m_pD3DDevice || !sprite || !source || !m_pCursorTexture || !m_pCursorSurface)
        return;
    const float W = static_cast<float>(m_pCursorTexture->GetWidth());
    const float H = static_cast<float>(m_pCursorTexture->GetHeight());
    // Texture coordinates become texels of the scaled sheet: with a width of 128, an offset of
    // 0.25, an origin of 0 and an extent of 0.25, the frame covers texels 32 up to 64.
    const LONG left = static_cast<LONG>(W * (offset.x + sprite->m_uv_origin.x));
    const LONG top = static_cast<LONG>(H * (offset.y + sprite->m_uv_origin.y));
    const LONG width = static_cast<LONG>(W * sprite->m_uv_extent.x);
    const LONG height = static_cast<LONG>(H * sprite->m_uv_extent.y);
    if (IDirect3DSurface8* image = m_pCursorTexture->GetDeviceSurface(m_slot))
    {
        // Only the frame's rectangle is copied, to the surface's top left corner, so the hot spot
        // can be given relative to that corner.
        const RECT rect = {left, top, left + width, top + height};
        const POINT at = {0, 0};
        CheckD3D(m_pD3DDevice->CopyRects(image, &rect, 1, m_pCursorSurface, &at), "m_pD3DDevice->CopyRects",
                 kCursorFile, 1751);
    }
    const float sw = static_cast<float>(source->GetWidth());
    const float sh = static_cast<float>(source->GetHeight());
    // The sprite's origin is in source texels and has to follow the scaling: 8 in a 32-texel
    // source becomes 16 in a 64-texel image. An empty source gives a hot spot of 0 instead of a
    // division by zero.
    const UINT hotX = sw > 0.0f ? static_cast<UINT>(sprite->m_origin.x / sw * W) : 0u;
    const UINT hotY = sh > 0.0f ? static_cast<UINT>(sprite->m_origin.y / sh * H) : 0u;
    CheckD3D(m_pD3DDevice->SetCursorProperties(hotX, hotY, m_pCursorSurface), "m_pD3DDevice->SetCursorProperties",
             kCursorFile, 1760);
    // The image is set before the pointer is shown, so the new frame is in place when it becomes
    // visible.
    m_pD3DDevice->ShowCursor(TRUE);
}

// Brings the cursor up to date for the frame. A hardware cursor needs no more than a new image
// when its animation has moved; a software cursor is drawn here in a scene of its own.
void VX3D_DeviceDirectX8::PresentCursor()
{
    VX3D_Sprite* sprite = m_pCursorSprite;
    if (!sprite || !m_pD3DDevice)
        return;
    // Releasing every device texture (a texture-detail change) takes the
    // cursor image with it: build it again from the sprite.
    if (m_pCursorTexture && m_slot >= 0 && m_slot < VX3D_TEXTURE_DEVICE_SLOTS &&
        !m_pCursorTexture->m_device_texture[m_slot])
        SetCursor(sprite, true);
    sprite->ApplyAnimations();
    // A changed offset means another animation frame is due. Comparing first avoids a surface copy
    // on every present.
    const Vector2& offset = VX3D_Sprite::GetAnimatedOffset();
    if (offset.x != m_cursor_anim_offset.x || offset.y != m_cursor_anim_offset.y)
        UpdateHardwareCursor();
    if (!m_software_cursor || !m_pCursorTexture)
        return;

    // If the scene cannot begin, nothing has been changed yet, so there is no device or texture to
    // restore.
    if (FAILED(m_pD3DDevice->BeginScene()))
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // The sprite draws through the engine's current device: make it this one.
    const int previousSlot = engine ? engine->GetCurrentDeviceSlot() : m_slot;
    if (engine)
        engine->SetCurrentDevice(m_slot);
    // Scale and offset are static to VX3D_Sprite and may still hold another device's values, so
    // they are set before drawing.
    VX3D_Sprite::SetScreenScale(m_screen_scale);
    VX3D_Sprite::SetScreenOffset(Vector2(0.0f, 0.0f));
    float x = 0.0f, y = 0.0f;
    GetCursorPosition(&x, &y);
    VX3D_Texture* own = sprite->GetTexture();
    // The sprite borrows the cursor's copy of its texture for one draw and gets its own back
    // below. Leaving the copy in place would make the next SetCursor() use it as the source.
    sprite->SetTexture(m_pCursorTexture);
    const float w = static_cast<float>(m_pCursorTexture->GetWidth()) * sprite->m_uv_extent.x;
    const float h = static_cast<float>(m_pCursorTexture->GetHeight()) * sprite->m_uv_extent.y;
    // The origin is subtracted so that the hot spot, not the image's top left corner, lies on the
    // cursor position.
    sprite->Draw2D(Vector3(x - sprite->m_origin.x, y - sprite->m_origin.y, 0.0f), w, h);
    sprite->SetTexture(own);
    // Any queued fans must be drawn before EndScene(), and before the engine's current device is
    // switched back.
    m_batch_2d.Flush();
    if (engine)
        engine->SetCurrentDevice(previousSlot);
    m_pD3DDevice->EndScene();
}

// Nearest-texel scaling without filtering. Both textures are locked for the whole copy, and
// nothing is copied unless sizes, device textures and formats all pass the checks.
void VX3D_DeviceDirectX8::CopyTextureScaled(VX3D_Texture* source, VX3D_Texture* target, int slot)
{
    if (!source || !target)
        return;
    const int sw = source->GetWidth(), sh = source->GetHeight();
    const int tw = target->GetWidth(), th = target->GetHeight();
    // Zero or negative sizes would divide by zero or read nothing sensible.
    if (th < 1 || tw < 1 || sw < 1 || sh < 1)
        return;
    VX3D_DeviceTexture* from = source->GetDeviceTexture(slot);
    VX3D_DeviceTexture* to = target->GetDeviceTexture(slot);
    if (!from || !to)
        return;
    // Both must hold 32-bit texels: anything else would be read past its rows.
    if (VX3D_BytesPerPixel(source->GetFormat(slot)) != 4 || VX3D_BytesPerPixel(target->GetFormat(slot)) != 4)
    {
        VX3D_Error("CopyTextureScaled(): '%s' and '%s' must both hold 32-bit texels.\n", source->GetName(),
                   target->GetName());
        return;
    }
    int sourcePitch = 0, targetPitch = 0;
    uint8_t* s = static_cast<uint8_t*>(from->Lock(source, &sourcePitch, nullptr, 0));
    if (!s)
        return;
    uint8_t* t = static_cast<uint8_t*>(to->Lock(target, &targetPitch, nullptr, 0));
    if (!t)
    {
        // The source is already locked, so it has to be released when the target cannot be locked.
        from->Unlock();
        return;
    }
    // Steps are 16.16 fixed point. From 32 to 64 texels the step is 32768, half a texel, so target
    // column 3 reads source column 98304 >> 16 = 1. The division rounds down, which keeps the last
    // index below the source size. Sizes must stay under 65536 to fit the shift.
    const uint32_t xStep = (static_cast<uint32_t>(sw) << 16) / static_cast<uint32_t>(tw);
    const uint32_t yStep = (static_cast<uint32_t>(sh) << 16) / static_cast<uint32_t>(th);
    for (int y = 0; y < th; ++y)
    {
        const uint32_t sy = (static_cast<uint32_t>(y) * yStep) >> 16;
        // The pitch is in bytes and may exceed width * 4, so rows are found through byte pointers
        // and only then read as 32-bit texels.
        const uint32_t* srcRow = reinterpret_cast<const uint32_t*>(s + sy * static_cast<uint32_t>(sourcePitch));
        uint32_t* dstRow = reinterpret_cast<uint32_t*>(t + static_cast<uint32_t>(y) * static_cast<uint32_t>(targetPitch));
        for (int x = 0; x < tw; ++x)
            dstRow[x] = srcRow[(static_cast<uint32_t>(x) * xStep) >> 16];
    }
    to->Unlock();
    from->Unlock();
}

// --- the 2D fan batch

VX3D_Batch2D::VX3D_Batch2D() : m_pVertexBuffer(nullptr), m_pDevice(nullptr), m_capacity(0)
{
    m_shadow.Invalidate();
}

VX3D_Batch2D::~VX3D_Batch2D()
{
    ReleaseBuffer();
}

// Attaches the batch to a device and sets its capacity. A buffer that already exists is kept. The
// buffer lives in D3DPOOL_DEFAULT, so ReleaseBuffer() has to run before the device is reset and
// Create() again afterwards.
void VX3D_Batch2D::Create(VX3D_DeviceDirectX8* device, uint32_t vertices)
{
    m_pDevice = device;
    IDirect3DDevice8* d3d = device ? device->GetD3DDevice() : nullptr;
    if (d3d && !m_pVertexBuffer)
    {
        HRESULT hr = d3d->CreateVertexBuffer(vertices * sizeof(ScreenVertex),
                                             D3DUSAGE_DYNAMIC | D3DUSAGE_DONOTCLIP | D3DUSAGE_WRITEONLY,
                                             VX3D_FVF_SCREENVERTEX, D3DPOOL_DEFAULT, &m_pVertexBuffer);
        if (FAILED(hr))
        {
            ReportD3DError("pD3DDevice->CreateVertexBuffer", hr, kBatchFile, 216);
            m_pVertexBuffer = nullptr;
        }
    }
    // The capacity is set even when the buffer could not be made: fans are still accepted, and
    // Flush() then discards them without drawing.
    m_capacity = vertices;
    if (m_vertices.GetCount() > static_cast<int>(vertices))
        m_vertices.SetSize(static_cast<int>(vertices));
    m_vertices.SetCapacity(static_cast<int>(vertices));
    m_shadow.Invalidate();
}

void VX3D_Batch2D::ReleaseBuffer()
{
    if (m_pVertexBuffer)
    {
        m_pVertexBuffer->Release();
        m_pVertexBuffer = nullptr;
    }
}

// Reserves count vertices and returns where the caller must write them. The device states are
// recorded in this call, so they have to be set beforehand. The vertices must be filled in before
// the next flush, which a later AddFan() can trigger itself.
ScreenVertex* VX3D_Batch2D::AddFan(uint32_t count)
{
    // A fan needs three vertices to make a triangle. The upper limits keep its size within one
    // byte and make sure that it fits an empty batch.
    if (!m_pDevice || count < 3 || count > 16 || count > m_capacity)
        return nullptr;
    // With room for 1000 vertices and 998 queued, a fan of 4 flushes first. This must come before
    // the states are recorded, because flushing clears the commands and invalidates the shadow.
    if (static_cast<uint32_t>(m_vertices.GetCount()) + count > m_capacity)
        Flush();
    RecordStateChanges();
    const int first = m_vertices.AddN(static_cast<int>(count));
    if (first + static_cast<int>(count) > m_vertices.GetCount())
        return nullptr;
    m_fan_sizes.Add(static_cast<uint8_t>(count));
    return m_vertices.GetData() + first;
}

// Appends one block per fan holding what differs between the device's state cache and the shadow,
// then brings the shadow up to date. A fan with unchanged states costs a single zero word.
void VX3D_Batch2D::RecordStateChanges()
{
    if (!m_pDevice)
        return;
    const VX3D_RenderStateCache& cache = m_pDevice->GetStateCache();
    // The header's place is taken first and filled in last, once the counts are known. It is kept
    // as an index because adding commands may move the array.
    const int header = m_commands.AddN(1);
    uint32_t word = 0;
    if (cache.m_textures[0] != m_shadow.m_textures[0])
    {
        // The texture pointer takes two words so that it fits on 64-bit hosts.
        const uint64_t texture = cache.m_textures[0];
        m_commands.Add(static_cast<uint32_t>(texture));
        m_commands.Add(static_cast<uint32_t>(texture >> 32));
        m_shadow.m_textures[0] = cache.m_textures[0];
        word |= 1u << 16;
    }
    uint32_t renderPairs = 0;
    for (int i = 0; i < VX3D_RS_COUNT; ++i)
    {
        if (cache.m_render_states[i] != m_shadow.m_render_states[i])
        {
            m_commands.Add(static_cast<uint32_t>(i));
            m_commands.Add(cache.m_render_states[i]);
            m_shadow.m_render_states[i] = cache.m_render_states[i];
            ++renderPairs;
        }
    }
    uint32_t stagePairs = 0;
    for (uint32_t stage = 0; stage < VX3D_CACHED_STAGES; ++stage)
    {
        for (uint32_t state = 0; state < VX3D_CACHED_STAGE_STATES; ++state)
        {
            if (cache.m_stage_states[stage][state] != m_shadow.m_stage_states[stage][state])
            {
                // Stage and state share one word: stage 1, state 5 is stored as 261, and the
                // replay gets them back as 261 >> 8 = 1 and 261 & 0xFF = 5.
                m_commands.Add(stage * 256u + state);
                m_commands.Add(cache.m_stage_states[stage][state]);
                m_shadow.m_stage_states[stage][state] = cache.m_stage_states[stage][state];
                ++stagePairs;
            }
        }
    }
    // Bit 16 marks a texture, bits 8 to 15 count render states and bits 0 to 7 count stage states.
    // A new texture, two render states and one stage state give 0x10201, followed by 2 + 4 + 2
    // words.
    word |= (renderPairs & 0xFFu) << 8;
    word |= stagePairs & 0xFFu;
    if (header < m_commands.GetCount())
        m_commands[header] = word;
}

// Applies the block that starts at index and returns the index of the next one. It must read in
// the order RecordStateChanges() writes: texture, render states, stage states. Each read is
// checked against the end of the list.
uint32_t VX3D_Batch2D::ReplayStateChanges(uint32_t index)
{
    const uint32_t size = static_cast<uint32_t>(m_commands.GetCount());
    if (!m_pDevice || index >= size)
        return size;
    const uint32_t word = m_commands[static_cast<int>(index++)];
    if ((word & (1u << 16)) && index + 2 <= size)
    {
        const uint64_t texture = static_cast<uint64_t>(m_commands[static_cast<int>(index)]) |
                                 (static_cast<uint64_t>(m_commands[static_cast<int>(index + 1)]) << 32);
        index += 2;
        m_pDevice->SetTextureCached(reinterpret_cast<IDirect3DBaseTexture8*>(static_cast<uintptr_t>(texture)), 0);
    }
    const uint32_t renderPairs = (word >> 8) & 0xFFu;
    for (uint32_t i = 0; i < renderPairs && index + 2 <= size; ++i, index += 2)
    {
        const uint32_t value = m_commands[static_cast<int>(index + 1)];
        // An unknown entry means the cache had no value when the fan was recorded, so there is
        // nothing to set; its two words are still skipped.
        if (value != VX3D_CACHE_UNKNOWN)
            m_pDevice->SetRenderState(static_cast<int>(m_commands[static_cast<int>(index)]), value);
    }
    const uint32_t stagePairs = word & 0xFFu;
    for (uint32_t i = 0; i < stagePairs && index + 2 <= size; ++i, index += 2)
    {
        const uint32_t key = m_commands[static_cast<int>(index)];
        const uint32_t value = m_commands[static_cast<int>(index + 1)];
        if (value != VX3D_CACHE_UNKNOWN)
            m_pDevice->SetTextureStageState(key >> 8, key & 0xFFu, value);
    }
    return index;
}

// Uploads all queued vertices at once, then draws the fans in the order they were added, so later
// ones lie on top of earlier ones.
void VX3D_Batch2D::Flush()
{
    const uint32_t queued = static_cast<uint32_t>(m_vertices.GetCount());
    if (queued == 0)
        return;
    IDirect3DDevice8* d3d = m_pDevice ? m_pDevice->GetD3DDevice() : nullptr;
    if (d3d && m_pVertexBuffer)
    {
        BYTE* p = nullptr;
        // D3DLOCK_DISCARD lets the driver hand out fresh memory, so the upload need not wait for
        // draws that still use the previous contents.
        if (SUCCEEDED(m_pVertexBuffer->Lock(0, queued * sizeof(ScreenVertex), &p, D3DLOCK_DISCARD)) && p)
        {
            std::memcpy(p, m_vertices.GetData(), queued * sizeof(ScreenVertex));
            m_pVertexBuffer->Unlock();
            CheckD3D(d3d->SetStreamSource(0, m_pVertexBuffer, sizeof(ScreenVertex)), "pD3DDevice->SetStreamSource",
                     kBatchFile, 96);
            CheckD3D(d3d->SetVertexShader(VX3D_FVF_SCREENVERTEX), "pD3DDevice->SetVertexShader", kBatchFile, 97);
            uint32_t command = 0;
            uint32_t first = 0;
            for (int fan = 0; fan < m_fan_sizes.GetCount(); ++fan)
            {
                const uint32_t size = m_fan_sizes[fan];
                // There is one command block per fan, so the command position and the fan index
                // advance together; skipping a block would give later fans the wrong states.
                command = ReplayStateChanges(command);
                // A fan of n vertices has n - 2 triangles, so a rectangle of 4 draws 2.
                CheckD3D(d3d->DrawPrimitive(D3DPT_TRIANGLEFAN, first, size - 2), "pD3DDevice->DrawPrimitive",
                         kBatchFile, 103);
                first += size;
            }
        }
    }
    // The queue is emptied even if the lock failed or there is no buffer, so a failed flush loses
    // its fans but cannot block later ones.
    m_vertices.Clear();
    m_fan_sizes.Clear();
    m_commands.Clear();
    // The next fan must not be compared with states from this batch, because other code may change
    // the device before the next flush.
    m_shadow.Invalidate();
}
