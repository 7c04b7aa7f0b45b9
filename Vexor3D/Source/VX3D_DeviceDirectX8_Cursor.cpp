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

#include "Platform/Win32/Win32.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_DeviceTexture.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Texture.h"

int cfgVX3D_BATCH_2D_FANS = 0;

namespace
{
const char kBatchFile[] = "VX3D_Batch2D";
}  // namespace

// --- cursor

void VX3D_DeviceDirectX8::SetCursorPosition(int x, int y)
{
    if (m_software_cursor)
    {
        const float sx = m_screen_scale.x != 0.0f ? m_screen_scale.x : 1.0f;
        const float sy = m_screen_scale.y != 0.0f ? m_screen_scale.y : 1.0f;
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        if (engine)
        {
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
    if (!m_fullscreen)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        VX3D_Device* main = engine ? engine->GetDevice(0) : nullptr;
        if (HWND window = main ? main->GetWindowHandle() : nullptr)
            ClientToScreen(window, &p);
    }
    m_pD3DDevice->SetCursorPosition(p.x, p.y, D3DCURSOR_IMMEDIATE_UPDATE);
}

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
    m_software_cursor = on;
    if (m_pD3DDevice)
        SetCursor(m_pCursorSprite, true);
}

void VX3D_DeviceDirectX8::DeleteCursorTexture()
{
    delete m_pCursorTexture;
    m_pCursorTexture = nullptr;
}

VX3D_Sprite* VX3D_DeviceDirectX8::SetCursor(VX3D_Sprite* sprite, bool force)
{
    VX3D_Sprite* previous = m_pCursorSprite;
    if (!force && sprite == m_pCursorSprite)
        return previous;
    m_pCursorSprite = sprite;
    if (m_pCursorSurface)
    {
        m_pCursorSurface->Release();
        m_pCursorSurface = nullptr;
    }
    DeleteCursorTexture();
    if (!sprite)
    {
        if (m_pD3DDevice)
            m_pD3DDevice->ShowCursor(FALSE);
        return previous;
    }
    // FIXME: building the cursor image needs the sprite module (its texture,
    // uv rectangle, origin and animations); until it exists the cursor shows nothing.
    VX3D_Error("SetCursor(): cursor sprites need the sprite module, which is not part of this build.\n");
    if (m_pD3DDevice)
        m_pD3DDevice->ShowCursor(FALSE);
    return previous;
}

void VX3D_DeviceDirectX8::UpdateHardwareCursor()
{
    if (m_software_cursor)
    {
        if (m_pD3DDevice)
            m_pD3DDevice->ShowCursor(FALSE);
        return;
    }
    // FIXME: the animated cursor frame needs the sprite module (see SetCursor).
}

void VX3D_DeviceDirectX8::PresentCursor()
{
    // FIXME: the cursor sprite's animation and the software cursor quad need the
    // sprite module (see SetCursor); nothing is drawn until it exists.
}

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
        from->Unlock();
        return;
    }
    const uint32_t xStep = (static_cast<uint32_t>(sw) << 16) / static_cast<uint32_t>(tw);
    const uint32_t yStep = (static_cast<uint32_t>(sh) << 16) / static_cast<uint32_t>(th);
    for (int y = 0; y < th; ++y)
    {
        const uint32_t sy = (static_cast<uint32_t>(y) * yStep) >> 16;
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

ScreenVertex* VX3D_Batch2D::AddFan(uint32_t count)
{
    if (!m_pDevice || count < 3 || count > 16 || count > m_capacity)
        return nullptr;
    if (static_cast<uint32_t>(m_vertices.GetCount()) + count > m_capacity)
        Flush();
    RecordStateChanges();
    const int first = m_vertices.AddN(static_cast<int>(count));
    if (first + static_cast<int>(count) > m_vertices.GetCount())
        return nullptr;
    m_fan_sizes.Add(static_cast<uint8_t>(count));
    return m_vertices.GetData() + first;
}

void VX3D_Batch2D::RecordStateChanges()
{
    if (!m_pDevice)
        return;
    const VX3D_RenderStateCache& cache = m_pDevice->GetStateCache();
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
                m_commands.Add(stage * 256u + state);
                m_commands.Add(cache.m_stage_states[stage][state]);
                m_shadow.m_stage_states[stage][state] = cache.m_stage_states[stage][state];
                ++stagePairs;
            }
        }
    }
    word |= (renderPairs & 0xFFu) << 8;
    word |= stagePairs & 0xFFu;
    if (header < m_commands.GetCount())
        m_commands[header] = word;
}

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

void VX3D_Batch2D::Flush()
{
    const uint32_t queued = static_cast<uint32_t>(m_vertices.GetCount());
    if (queued == 0)
        return;
    IDirect3DDevice8* d3d = m_pDevice ? m_pDevice->GetD3DDevice() : nullptr;
    if (d3d && m_pVertexBuffer)
    {
        BYTE* p = nullptr;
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
                command = ReplayStateChanges(command);
                CheckD3D(d3d->DrawPrimitive(D3DPT_TRIANGLEFAN, first, size - 2), "pD3DDevice->DrawPrimitive",
                         kBatchFile, 103);
                first += size;
            }
        }
    }
    m_vertices.Clear();
    m_fan_sizes.Clear();
    m_commands.Clear();
    m_shadow.Invalidate();
}
