// The Direct3D 8 device: creation and release, the swap chain and depth
// buffer, the lost-device protocol and Reset, the scene bracket, Clear,
// Present (with the gamma ramp and the hardware cursor), and device queries.
// State setting is Direct3D8_State.cpp, resources Direct3D8_Resources.cpp,
// drawing Direct3D8_Draw.cpp.
#include <algorithm>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Internal.h"
#include "Platform/Direct3D8/Direct3D8_PixelPipeline.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"

namespace vxd3d8 {

// The mutex is recursive because methods re-enter it: End holds it while unbinding, and a
// default-pool resource freed by that comes back through ResourceDestroyed, which locks again.
typedef std::lock_guard<std::recursive_mutex> Guard;

// Sets up a device with no swap chain yet; Initialise must succeed before there is anything to
// draw on.
Device::Device(Object* object, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour)
    : m_object(object), m_adapter(adapter), m_type(type), m_focus(focus), m_behaviour(behaviour)
{
    // The device keeps its parent object alive; End gives this reference back.
    m_object->AddRef();
    AddLiveObject(1);
    for (int i = 0; i < 256; ++i) {
        // Multiplying by 257 repeats the byte, so 128 becomes 0x8080 and 255 becomes 0xFFFF. The
        // high byte is i again, which BuildFrame recognises as a ramp that changes nothing.
        WORD v = (WORD)(i * 257);
        m_gamma.red[i] = m_gamma.green[i] = m_gamma.blue[i] = v;
    }
    SetDefaultStates();
}

// Teardown happens in End when the last reference goes. The destructor may run much later, once
// the last resource is destroyed, so it only corrects the live count.
Device::~Device() { AddLiveObject(-1); }

void Device::End()
{
    {
        Guard lock(m_mutex);
        // Recorded draws point into surfaces, so they are finished before unbinding or releasing
        // the swap chain can free those surfaces.
        FinishDrawing();
        UnbindAll();
        m_shaders.clear();
        ReleaseSwapChain();
        // The desktop mode is put back only if this device changed it and remembered the old one.
        if (m_fullscreen_mode_set && m_have_saved_mode) {
            VexorDisplayMode mode;
            mode.width = m_saved_mode[0];
            mode.height = m_saved_mode[1];
            mode.bits = m_saved_mode[2];
            mode.refresh = m_saved_mode[3];
            VexorMachineSetCurrentMode((int)m_adapter, mode);
            m_fullscreen_mode_set = false;
        }
    }
    // Done after the lock is released, and cleared so that the reference is not given back twice.
    if (m_object) m_object->Release();
    m_object = nullptr;
}

HRESULT Device::QueryInterface(REFIID riid, void** ppvObj)
{
    if (!ppvObj) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
        // The reference is added only for a known interface; any other gets a null pointer and no
        // reference.
        AddRef();
        *ppvObj = static_cast<IDirect3DDevice8*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG Device::AddRef() { return m_ref.Increment(); }

// At zero references the device shuts down, but its memory lasts while resources still point to
// it. With two textures still held, m_resources goes from 2 to 3 during End and back to 2; the
// second texture destroyed then brings it to zero, and ResourceDestroyed deletes the device.
ULONG Device::Release()
{
    ULONG n = m_ref.Decrement();
    if (n == 0) {
        // Unbinding may free the last resources; hold the memory until End is done.
        ++m_resources;
        End();
        // Set only after End, so a resource freed during the shutdown cannot delete the device
        // under it.
        m_ended = true;
        if (--m_resources == 0) delete this;
    }
    // n is a local copy, so it can be returned after the object has been deleted.
    return n;
}

// True for both Lost and NotReset. The state is shared by the whole process, so it applies to
// every device at once.
bool Device::IsLost() const { return D3D8_GetLostState() != D3D8LostState::Ok; }

void Device::ResourceCreated(D3DPOOL pool)
{
    ++m_resources;
    if (pool == D3DPOOL_DEFAULT) {
        Guard lock(m_mutex);
        // Reset refuses to run while this count is above zero.
        ++m_default_pool_resources;
    }
}

void Device::ResourceDestroyed(D3DPOOL pool)
{
    // The inner block ends the lock before the possible delete below, which would destroy the
    // mutex itself.
    if (pool == D3DPOOL_DEFAULT) {
        Guard lock(m_mutex);
        --m_default_pool_resources;
    }
    if (--m_resources == 0 && m_ended) delete this;
}

// ---------------------------------------------------------------------------
// Swap chain
// ---------------------------------------------------------------------------

HRESULT Device::Initialise(D3DPRESENT_PARAMETERS* params)
{
    Guard lock(m_mutex);
    // CreateSwapChain works on a copy, so a failure leaves the caller's parameters untouched. On
    // success they receive the values actually chosen, such as a size taken from the window.
    HRESULT hr = CreateSwapChain(*params);
    if (FAILED(hr)) return hr;
    *params = m_params;
    return D3D_OK;
}

HRESULT Device::CreateSwapChain(const D3DPRESENT_PARAMETERS& requested)
{
    // Missing values are filled in on this copy, which becomes m_params only when everything has
    // succeeded. The current swap chain must already be released, because the surface pointers are
    // overwritten below.
    D3DPRESENT_PARAMETERS p = requested;
    if (!p.hDeviceWindow) p.hDeviceWindow = m_focus;
    if (!p.hDeviceWindow) return D3DERR_INVALIDCALL;
    if (p.BackBufferCount > 3) return D3DERR_INVALIDCALL;
    // A request for no back buffer means one, as is usual in Direct3D 8.
    if (p.BackBufferCount == 0) p.BackBufferCount = 1;
    if (p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
    if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;

    VexorAdapter adapter;
    if (!VexorMachineGetAdapter((int)m_adapter, &adapter)) return D3DERR_INVALIDCALL;
    const D3DFORMAT desktopFormat = adapter.currentMode.bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;

    if (p.Windowed) {
        if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
            RECT client{};
            if (!GetClientRect(p.hDeviceWindow, &client)) return D3DERR_INVALIDCALL;
            // At least one pixel, so a minimised window with an empty client area still gets a
            // valid surface. Width and height are filled in separately; one given by the caller is
            // kept.
            if (p.BackBufferWidth == 0) p.BackBufferWidth = (UINT)std::max<LONG>(1, client.right - client.left);
            if (p.BackBufferHeight == 0) p.BackBufferHeight = (UINT)std::max<LONG>(1, client.bottom - client.top);
        }
        if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = desktopFormat;
        // Only the pixel size has to match the desktop: X8R8G8B8 and A8R8G8B8 are both four bytes,
        // so either passes on a 32-bit desktop.
        if (BytesPerPixel(p.BackBufferFormat) != BytesPerPixel(desktopFormat)) return D3DERR_INVALIDCALL;
    } else {
        // Full screen: the back buffer size and depth must be one of the adapter's modes.
        const int bits = BytesPerPixel(p.BackBufferFormat) * 8;
        const VexorDisplayMode* found = nullptr;
        // The first mode that fits wins. A refresh rate of 0 accepts any rate.
        for (const VexorDisplayMode& m : adapter.modes)
            if ((UINT)m.width == p.BackBufferWidth && (UINT)m.height == p.BackBufferHeight && m.bits == bits &&
                (p.FullScreen_RefreshRateInHz == 0 || (UINT)m.refresh == p.FullScreen_RefreshRateInHz)) {
                found = &m;
                break;
            }
        if (!found || !IsDisplayFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
        // If the adapter is already in the wanted mode, nothing is switched and End has nothing to
        // restore.
        if (!(adapter.currentMode == *found)) {
            // Saved only the first time. A later Reset to another full-screen mode must not
            // replace the desktop's mode with the device's own earlier one.
            if (!m_have_saved_mode) {
                m_saved_mode[0] = adapter.currentMode.width;
                m_saved_mode[1] = adapter.currentMode.height;
                m_saved_mode[2] = adapter.currentMode.bits;
                m_saved_mode[3] = adapter.currentMode.refresh;
                m_have_saved_mode = true;
            }
            if (!VexorMachineSetCurrentMode((int)m_adapter, *found)) return D3DERR_INVALIDCALL;
            m_fullscreen_mode_set = true;
        }
    }
    if (!IsRenderTargetFormat(p.BackBufferFormat)) return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth > 8192 || p.BackBufferHeight > 8192) return D3DERR_OUTOFVIDEOMEMORY;
    if (p.EnableAutoDepthStencil && p.AutoDepthStencilFormat != D3DFMT_D16 &&
        p.AutoDepthStencilFormat != D3DFMT_D16_LOCKABLE)
        return D3DERR_INVALIDCALL;

    // These surfaces belong to the device, which ends them through DestroyOwned and not by a
    // counted Release.
    m_back_buffer = new Surface(this, Surface::Kind::BackBuffer, p.BackBufferFormat, p.BackBufferWidth,
                                p.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, this);
    if (p.EnableAutoDepthStencil)
        m_depth_buffer = new Surface(this, Surface::Kind::DepthStencil, p.AutoDepthStencilFormat, p.BackBufferWidth,
                                     p.BackBufferHeight, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, this);
    // The device's own surfaces are bound without adding a reference; only other surfaces bound as
    // targets are counted. Each place that unbinds or changes a target compares against
    // m_back_buffer and m_depth_buffer for this reason.
    m_render_target = m_back_buffer;
    m_depth_target = m_depth_buffer;
    m_params = p;
    // Each new swap chain starts from default states, so whatever the application set before a
    // Reset has to be set again.
    SetDefaultStates();
    return D3D_OK;
}

void Device::ReleaseSwapChain()
{
    // The comparison needs the own surfaces' pointers, so foreign targets are released before
    // those are destroyed and cleared. With all four pointers null, a second call does nothing.
    if (m_render_target && m_render_target != m_back_buffer) m_render_target->Release();
    if (m_depth_target && m_depth_target != m_depth_buffer) m_depth_target->Release();
    m_render_target = nullptr;
    m_depth_target = nullptr;
    if (m_back_buffer) m_back_buffer->DestroyOwned();
    if (m_depth_buffer) m_depth_buffer->DestroyOwned();
    m_back_buffer = nullptr;
    m_depth_buffer = nullptr;
}

HRESULT Device::TestCooperativeLevel()
{
    HRESULT injected = CheckCall(D3D8Call::TestCooperativeLevel);
    // An injected failure wins over the real lost state.
    if (FAILED(injected)) return injected;
    switch (D3D8_GetLostState()) {
    case D3D8LostState::Lost:
        return D3DERR_DEVICELOST;
    case D3D8LostState::NotReset:
        return D3DERR_DEVICENOTRESET;
    default:
        return D3D_OK;
    }
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* pPresentationParameters)
{
    // All checks that can refuse the call outright come before anything is torn down, so a refused
    // Reset leaves the swap chain, bindings and states as they were.
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::Reset);
    if (FAILED(injected)) return injected;
    if (!pPresentationParameters) return D3DERR_INVALIDCALL;
    // Lost means it is too early to reset; NotReset passes this test and is turned into Ok at the
    // end.
    if (D3D8_GetLostState() == D3D8LostState::Lost) return D3DERR_DEVICELOST;
    // As the platform: every default-pool resource and every reference on the
    // swap chain must be gone first.
    if (m_default_pool_resources > 0) return D3DERR_INVALIDCALL;
    // An application still holding a back buffer or depth buffer pointer would keep a surface of
    // the old swap chain.
    if ((m_back_buffer && m_back_buffer->ExternalRefs() > 0) || (m_depth_buffer && m_depth_buffer->ExternalRefs() > 0))
        return D3DERR_INVALIDCALL;
    if (m_in_scene) return D3DERR_INVALIDCALL;

    // Pending draws need the old surfaces, so they are finished before the release below.
    FinishDrawing();
    UnbindAll();
    // Copied before the attempt as the fallback. It holds the completed values, so the old size is
    // used even if the window has changed since.
    D3DPRESENT_PARAMETERS old = m_params;
    ReleaseSwapChain();
    HRESULT hr = CreateSwapChain(*pPresentationParameters);
    if (FAILED(hr)) {
        // Keep a usable device: go back to the previous swap chain.
        CreateSwapChain(old);
        return hr;
    }
    *pPresentationParameters = m_params;
    // The cursor is hidden but its image is kept, so ShowCursor alone brings it back.
    m_cursor_visible = false;
    D3D8_SetLostState(D3D8LostState::Ok);
    return D3D_OK;
}

// Drops the references held by bindings. Callers run FinishDrawing first, since recorded draws may
// still use what is released here.
void Device::UnbindAll()
{
    for (IDirect3DBaseTexture8*& t : m_textures) {
        if (t) t->Release();
        t = nullptr;
    }
    if (m_stream) m_stream->Release();
    m_stream = nullptr;
    m_stream_stride = 0;
    if (m_indices) m_indices->Release();
    m_indices = nullptr;
    m_base_vertex = 0;
    if (m_render_target && m_render_target != m_back_buffer) m_render_target->Release();
    if (m_depth_target && m_depth_target != m_depth_buffer) m_depth_target->Release();
    // Back to the device's own surfaces, which carry no counted reference.
    m_render_target = m_back_buffer;
    m_depth_target = m_depth_buffer;
}

// ---------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------

UINT Device::GetAvailableTextureMem() { return D3D8_GetConfig().availableTextureMemory; }

HRESULT Device::ResourceManagerDiscardBytes(DWORD) { return D3D_OK; }

HRESULT Device::GetDirect3D(IDirect3D8** ppD3D8)
{
    if (!ppD3D8) return D3DERR_INVALIDCALL;
    // The caller receives its own reference and must release it.
    m_object->AddRef();
    *ppD3D8 = m_object;
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* pCaps) { return m_object->GetDeviceCaps(m_adapter, m_type, pCaps); }

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* pMode) { return m_object->GetAdapterDisplayMode(m_adapter, pMode); }

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters)
{
    if (!pParameters) return D3DERR_INVALIDCALL;
    pParameters->AdapterOrdinal = m_adapter;
    pParameters->DeviceType = m_type;
    pParameters->hFocusWindow = m_focus;
    pParameters->BehaviorFlags = m_behaviour;
    return D3D_OK;
}

HRESULT Device::GetRasterStatus(D3DRASTER_STATUS* pRasterStatus)
{
    if (!pRasterStatus) return D3DERR_INVALIDCALL;
    // Vertical blank is always reported, so a program that polls for it goes on at once.
    pRasterStatus->InVBlank = TRUE;
    pRasterStatus->ScanLine = 0;
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE, IDirect3DSurface8** ppBackBuffer)
{
    Guard lock(m_mutex);
    if (!ppBackBuffer) return D3DERR_INVALIDCALL;
    *ppBackBuffer = nullptr;
    // There is a single back buffer surface. With a BackBufferCount of 3, indices 0, 1 and 2 all
    // return it, and 3 is refused.
    if (BackBuffer >= m_params.BackBufferCount || !m_back_buffer) return D3DERR_INVALIDCALL;
    m_back_buffer->AddRef();
    *ppBackBuffer = m_back_buffer;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** ppRenderTarget)
{
    Guard lock(m_mutex);
    if (!ppRenderTarget) return D3DERR_INVALIDCALL;
    *ppRenderTarget = nullptr;
    // The output was cleared first, so an injected failure leaves the caller with null and not a
    // stale pointer.
    HRESULT injected = CheckCall(D3D8Call::GetRenderTarget);
    if (FAILED(injected)) return injected;
    if (!m_render_target) return D3DERR_NOTFOUND;
    m_render_target->AddRef();
    *ppRenderTarget = m_render_target;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface)
{
    Guard lock(m_mutex);
    if (!ppZStencilSurface) return D3DERR_INVALIDCALL;
    *ppZStencilSurface = nullptr;
    // Without a depth buffer this is an ordinary answer, distinct from the error for a null
    // argument.
    if (!m_depth_target) return D3DERR_NOTFOUND;
    m_depth_target->AddRef();
    *ppZStencilSurface = m_depth_target;
    return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil)
{
    Guard lock(m_mutex);
    // The two arguments treat null differently: a null target keeps the current one, while a null
    // depth surface unbinds depth.
    Surface* target = pRenderTarget ? AsSurface(pRenderTarget) : static_cast<Surface*>(m_render_target);
    Surface* depth = AsSurface(pNewZStencil);
    if (!target || !IsRenderTargetFormat(target->Format())) return D3DERR_INVALIDCALL;
    if (target->GetKind() != Surface::Kind::BackBuffer && target->GetKind() != Surface::Kind::RenderTarget)
        return D3DERR_INVALIDCALL;
    // The depth surface must cover the whole target, so each target pixel has a depth value. A
    // 640x480 target accepts 800x600 but not 640x400.
    if (pNewZStencil && (!depth || !IsDepthFormat(depth->Format()) || depth->Width() < target->Width() ||
                         depth->Height() < target->Height()))
        return D3DERR_INVALIDCALL;
    // Recorded draws point into the targets they were made for.
    FinishDrawing();
    // Rebinding the current target changes no counts. The own back buffer is skipped on both sides
    // because it is bound uncounted.
    if (target != m_render_target) {
        if (target != m_back_buffer) target->AddRef();
        if (m_render_target && m_render_target != m_back_buffer) m_render_target->Release();
        m_render_target = target;
    }
    if (depth != m_depth_target) {
        if (depth && depth != m_depth_buffer) depth->AddRef();
        if (m_depth_target && m_depth_target != m_depth_buffer) m_depth_target->Release();
        m_depth_target = depth;
    }
    // A change of target always resets the viewport to the whole target, so a viewport set earlier
    // is lost, even when the same target is bound again.
    m_viewport = D3DVIEWPORT8{0, 0, (DWORD)target->Width(), (DWORD)target->Height(), 0.0f, 1.0f};
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Scene bracket, Clear, Present
// ---------------------------------------------------------------------------

HRESULT Device::BeginScene()
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::BeginScene);
    if (FAILED(injected)) return injected;
    // Scenes do not nest; the flag also makes Reset refuse to run until EndScene.
    if (m_in_scene) return D3DERR_INVALIDCALL;
    m_in_scene = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::EndScene);
    if (FAILED(injected)) return injected;
    if (!m_in_scene) return D3DERR_INVALIDCALL;
    m_in_scene = false;
    // Draws and clears recorded so far are carried out here at the latest.
    FinishDrawing();
    return D3D_OK;
}

HRESULT Device::Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD)
{
    // Checks the arguments, cuts the rectangles and records the clear; no pixel is written in this
    // method.
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::Clear);
    if (FAILED(injected)) return injected;
    if ((Count > 0 && !pRects) || (Flags & ~(DWORD)(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)))
        return D3DERR_INVALIDCALL;
    Surface* target = static_cast<Surface*>(m_render_target);
    Surface* depth = static_cast<Surface*>(m_depth_target);
    if ((Flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth) return D3DERR_INVALIDCALL;
    if ((Flags & D3DCLEAR_STENCIL)) return D3DERR_INVALIDCALL; // D16 has no stencil
    // Written as a negated range so that NaN is refused as well.
    if ((Flags & D3DCLEAR_ZBUFFER) && !(Z >= 0.0f && Z <= 1.0f)) return D3DERR_INVALIDCALL;
    // Tested after the arguments, so a wrong call fails even on a lost device, while a correct one
    // succeeds without doing anything.
    if (IsLost() || !target) return D3D_OK;

    // Every rectangle is cut to the viewport.
    const LONG vx0 = (LONG)m_viewport.X, vy0 = (LONG)m_viewport.Y;
    const LONG vx1 = vx0 + (LONG)m_viewport.Width, vy1 = vy0 + (LONG)m_viewport.Height;
    D3DRECT whole = {vx0, vy0, vx1, vy1};
    // With no rectangles given, the viewport itself is the one rectangle.
    const D3DRECT* rects = Count ? pRects : &whole;
    const DWORD n = Count ? Count : 1;

    // The rectangles cut to the viewport and the target; the clear is recorded with the draws, so each
    // band clears its rows on the worker that then draws them.
    std::vector<D3DRECT>& cuts = m_clear_rects;
    // The list is a member so that its memory is reused from one clear to the next.
    cuts.clear();
    RecordedClear clear;
    // Fields of a part that is not to be cleared stay zero, with a null pointer.
    std::memset(&clear, 0, sizeof(clear));
    for (DWORD r = 0; r < n; ++r) {
        // With a viewport from 0 to 640, a rectangle from -10 to 100 becomes 0 to 100.
        LONG x0 = std::max(rects[r].x1, vx0), y0 = std::max(rects[r].y1, vy0);
        LONG x1 = std::min(rects[r].x2, vx1), y1 = std::min(rects[r].y2, vy1);
        // The viewport may reach past the target, so this second cut keeps the clear inside the
        // surface's memory.
        x1 = std::min<LONG>(x1, target->Width());
        y1 = std::min<LONG>(y1, target->Height());
        if (x0 >= x1 || y0 >= y1) continue;
        cuts.push_back(D3DRECT{x0, y0, x1, y1});
        // Ends up as one past the lowest row touched by any of the rectangles.
        clear.rowEnd = std::max(clear.rowEnd, (int)y1);
    }
    if (cuts.empty()) return D3D_OK;
    const bool clearTarget = (Flags & D3DCLEAR_TARGET) != 0, clearDepth = (Flags & D3DCLEAR_ZBUFFER) != 0;
    if (clearTarget) {
        clear.target = target->Bits();
        clear.targetPitch = target->Pitch();
        clear.targetBpp = target->BytesPerPixel();
        EncodePixel(target->Format(), Color, clear.colour);
    }
    if (clearDepth) {
        clear.depth = reinterpret_cast<uint16_t*>(depth->Bits());
        // Halved because the pitch is in bytes, while the pointer above steps in 16-bit values.
        clear.depthPitch = depth->Pitch() / 2;
        clear.depthWidth = depth->Width();
        clear.depthHeight = depth->Height();
        // Depth clears outside 0..1 (or NaN) clamp, so the conversion stays in range.
        const float zclamped = Z >= 0.0f ? (Z <= 1.0f ? Z : 1.0f) : 0.0f;
        // Adding 0.5 rounds to the nearest step: 0.5 becomes 32768 and 1.0 becomes 65535.
        clear.z = (uint16_t)(zclamped * 65535.0f + 0.5f);
    }
    m_tiles.AddClear(clear, cuts.data(), cuts.size());
    // Marked now, although the pixels are written only when the recorded work runs.
    if (clearTarget) target->MarkDirty();
    return D3D_OK;
}

// The finished frame as X8R8G8B8 with the gamma ramp and the hardware cursor applied. Recorded draws
// are drawn first, each band converted by the worker that has just drawn it.
void Device::BuildFrame()
{
    Surface* bb = m_back_buffer;
    const int w = bb->Width(), h = bb->Height();
    m_frame.resize((size_t)w * h);
    uint8_t ramp[3][256];
    bool identity = true;
    for (int i = 0; i < 256; ++i) {
        // Only the high byte of each 16-bit ramp entry matters, since the output has eight bits
        // per channel.
        ramp[0][i] = (uint8_t)(m_gamma.red[i] >> 8);
        ramp[1][i] = (uint8_t)(m_gamma.green[i] >> 8);
        ramp[2][i] = (uint8_t)(m_gamma.blue[i] >> 8);
        identity = identity && ramp[0][i] == i && ramp[1][i] == i && ramp[2][i] == i;
    }
    // Format conversion and the ramp, band by band on the workers.
    auto convertBand = [&](int band) {
        // The last band may be shorter. Each band writes only its own rows of m_frame, so the
        // workers need no lock between them.
        const int y1 = std::min(h, (band + 1) * TILE_ROWS);
        for (int y = band * TILE_ROWS; y < y1; ++y) {
            uint32_t* row = m_frame.data() + (size_t)y * w;
            FastDecodeRow(bb->Format(), bb->Bits() + (size_t)y * bb->Pitch(), row, w);
            if (identity) {
                // The top byte is cleared because X8R8G8B8 has no alpha; the ramp branch leaves it
                // zero as well.
                for (int x = 0; x < w; ++x)
                    row[x] &= 0x00FFFFFFu;
            } else {
                for (int x = 0; x < w; ++x) {
                    const uint32_t c = row[x];
                    row[x] = ((uint32_t)ramp[0][(c >> 16) & 0xFF] << 16) | ((uint32_t)ramp[1][(c >> 8) & 0xFF] << 8) |
                             ramp[2][c & 0xFF];
                }
            }
        }
    };
    // Rounded up, so leftover rows get a band. If TILE_ROWS were 64, 480 rows would give 8 bands,
    // the last with 32 rows.
    const int bands = (h + TILE_ROWS - 1) / TILE_ROWS;
    // The conversion goes along with the pending tile work when there is any, else it runs alone.
    // Frames below 65536 pixels, the size of 256x256, then use one thread.
    if (!m_tiles.Empty())
        m_tiles.Execute(RasterThreadCount(), std::function<void(int)>(std::ref(convertBand)), bands);
    else
        RunOnWorkers((size_t)w * h >= 65536 ? RasterThreadCount() : 1, bands, convertBand);
    // The cursor is blended after every band is converted, so its colours do not pass through the
    // gamma ramp.
    if (!m_cursor_visible || m_cursor_image.empty()) return;
    // The hardware cursor: its image alpha-blended at the cursor position less the hot spot.
    POINT origin = {0, 0};
    // The cursor position is in screen coordinates but the frame starts at the window's client
    // corner. With the cursor at 500, the corner at 100 and a hot spot of 4, the image starts at
    // column 396.
    ClientToScreen(m_params.hDeviceWindow, &origin);
    const int cx = m_cursor_x.load() - origin.x - m_cursor_hot_x;
    const int cy = m_cursor_y.load() - origin.y - m_cursor_hot_y;
    for (int y = 0; y < m_cursor_height; ++y) {
        const int fy = cy + y;
        // Rows and columns outside the frame are skipped, so a cursor partly over the edge is cut
        // off.
        if (fy < 0 || fy >= h) continue;
        for (int x = 0; x < m_cursor_width; ++x) {
            const int fx = cx + x;
            if (fx < 0 || fx >= w) continue;
            const uint32_t s = m_cursor_image[(size_t)y * m_cursor_width + x];
            const uint32_t a = s >> 24;
            if (a == 0) continue;
            uint32_t& d = m_frame[(size_t)fy * w + fx];
            uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
                const uint32_t sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
                // Adding 127 rounds the division by 255. Source 200 with alpha 128 over 100 gives
                // (25600 + 12700 + 127) / 255 = 150.
                out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
            }
            d = out;
        }
    }
}

HRESULT Device::Present(const RECT*, const RECT*, HWND hDestWindowOverride, const void*)
{
    // The source and destination rectangles are ignored and the whole back buffer is shown. The
    // cursor is drawn into m_frame only, so the back buffer's pixels never contain it.
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::Present);
    if (FAILED(injected)) return injected;
    // This is how an application usually learns that the device is lost; it then polls
    // TestCooperativeLevel and calls Reset.
    if (IsLost()) return D3DERR_DEVICELOST;
    if (!m_back_buffer) return D3DERR_INVALIDCALL;
    BuildFrame();
    HWND window = hDestWindowOverride ? hDestWindowOverride : m_params.hDeviceWindow;
    // The width is passed twice because m_frame has no padding: its row length equals its width.
    if (!VexorPresentFrame(window, m_frame.data(), m_back_buffer->Width(), m_back_buffer->Height(),
                           m_back_buffer->Width()))
        return D3DERR_INVALIDCALL;
    return D3D_OK;
}

HRESULT Device::GetFrontBuffer(IDirect3DSurface8* pDestSurface)
{
    Guard lock(m_mutex);
    Surface* dst = AsSurface(pDestSurface);
    if (!dst || dst->Format() != D3DFMT_A8R8G8B8 || !m_back_buffer) return D3DERR_INVALIDCALL;
    // The picture is built from the back buffer as it stands now, with gamma and cursor, and not
    // taken from the last Present.
    BuildFrame();
    // Only the area common to both is copied; the rest of a larger destination keeps its contents.
    const int w = std::min(dst->Width(), m_back_buffer->Width());
    const int h = std::min(dst->Height(), m_back_buffer->Height());
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(dst->Bits() + (size_t)y * dst->Pitch());
        const uint32_t* src = m_frame.data() + (size_t)y * m_back_buffer->Width();
        for (int x = 0; x < w; ++x)
            row[x] = src[x] | 0xFF000000u;
    }
    dst->MarkDirty();
    return D3D_OK;
}

// ---------------------------------------------------------------------------
// Gamma and cursor
// ---------------------------------------------------------------------------

void Device::SetGammaRamp(DWORD, const D3DGAMMARAMP* pRamp)
{
    Guard lock(m_mutex);
    // Takes effect the next time BuildFrame runs; a null pointer leaves the ramp unchanged.
    if (pRamp) m_gamma = *pRamp;
}

void Device::GetGammaRamp(D3DGAMMARAMP* pRamp)
{
    Guard lock(m_mutex);
    if (pRamp) *pRamp = m_gamma;
}

HRESULT Device::SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface8* pCursorBitmap)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::SetCursorProperties);
    if (FAILED(injected)) return injected;
    Surface* s = AsSurface(pCursorBitmap);
    if (!s || s->Format() != D3DFMT_A8R8G8B8 || s->IsLocked()) return D3DERR_INVALIDCALL;
    // The hot spot must be a pixel of the image: for a 32-pixel width, 31 is the largest allowed.
    if (XHotSpot >= (UINT)s->Width() || YHotSpot >= (UINT)s->Height()) return D3DERR_INVALIDCALL;
    // Recorded work may still have to write to this surface, so it is finished before the pixels
    // are read.
    FinishDrawing();
    // The image is copied now: later changes to the surface show at the next call.
    m_cursor_width = s->Width();
    m_cursor_height = s->Height();
    m_cursor_image.resize((size_t)m_cursor_width * m_cursor_height);
    // Copied row by row because the surface's pitch may be larger than the width times four, while
    // the stored image has no gaps.
    for (int y = 0; y < m_cursor_height; ++y)
        std::memcpy(&m_cursor_image[(size_t)y * m_cursor_width], s->Bits() + (size_t)y * s->Pitch(),
                    (size_t)m_cursor_width * 4);
    m_cursor_hot_x = (int)XHotSpot;
    m_cursor_hot_y = (int)YHotSpot;
    return D3D_OK;
}

// No lock is taken, so moving the cursor does not wait for a thread that is drawing or presenting.
// The new position shows at the next BuildFrame.
void Device::SetCursorPosition(int XScreenSpace, int YScreenSpace, DWORD)
{
    // Called from the cursor thread: plain stores, read by Present.
    m_cursor_x.store(XScreenSpace);
    m_cursor_y.store(YScreenSpace);
}

BOOL Device::ShowCursor(BOOL bShow)
{
    Guard lock(m_mutex);
    // The old visibility is returned, as a BOOL. Showing the cursor before an image has been set
    // draws nothing, since BuildFrame also checks for an empty image.
    BOOL previous = m_cursor_visible ? TRUE : FALSE;
    m_cursor_visible = bShow != FALSE;
    return previous;
}

} // namespace vxd3d8
