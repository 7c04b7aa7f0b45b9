// VX3D_DeviceDirectX8: the render-state caches, the engine-level state
// operations mapped onto them, the camera and the world transform.
#include "VX3D_DeviceDirectX8.h"

#include "Platform/D3DX8/D3DX8.h"
#include "VX3D_Camera.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_DeviceTexture.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"

#include "VX3D_Texture.h"

namespace
{
// Turns engine state requests into Direct3D calls and drops those that repeat the last value. Most
// setters funnel into SetRenderState, SetTextureStageState or SetTextureCached, which compare
// against m_state_cache, hold back while a reset is pending, and only then call the device. The
// transforms, the viewport and a few fixed states bypass the cache and check FrameDevice first.
// Code that changes a cached state directly on the device must therefore invalidate the cache, or
// later requests may be wrongly skipped.
const char kFile[] = "VX3D_DeviceDirectX8";

// The order must match the VX3D_RS_ index constants, since the index picks both this entry and the
// cache slot. VX3D_RS_ALPHATESTENABLE, for one, has to be 0.
const D3DRENDERSTATETYPE kCachedStates[VX3D_RS_COUNT] = {
    D3DRS_ALPHATESTENABLE, D3DRS_FILLMODE,       D3DRS_SRCBLEND, D3DRS_DESTBLEND, D3DRS_ZWRITEENABLE,
    D3DRS_ZFUNC,           D3DRS_SPECULARENABLE, D3DRS_WRAP0,    D3DRS_CLIPPING,  D3DRS_CULLMODE,
};
}  // namespace

// Translates a cache index to its Direct3D state number: 4 gives D3DRS_ZWRITEENABLE, while -1 or
// VX3D_RS_COUNT gives 0.
uint32_t VX3D_CachedRenderStateType(int index)
{
    return (index >= 0 && index < VX3D_RS_COUNT) ? static_cast<uint32_t>(kCachedStates[index]) : 0u;
}

// Takes a VX3D_RS_ index, not a D3DRS_ number. D3D_OK can mean that nothing was sent, because the
// value was already cached or a reset is pending. VX3D_CACHE_UNKNOWN is reserved for the cache and
// must not be passed as a value.
HRESULT VX3D_DeviceDirectX8::SetRenderState(int index, uint32_t value)
{
    VX3D_ASSERT_AT(value != VX3D_CACHE_UNKNOWN, kFile, 1392);
    VX3D_ASSERT_AT(index >= 0 && index < VX3D_RS_COUNT, kFile, 1393);
    if (index < 0 || index >= VX3D_RS_COUNT)
        return D3DERR_INVALIDCALL;
    if (m_state_cache.m_render_states[index] == value)
        return D3D_OK;
    // Returning before the cache is written matters: a value stored here without being sent would
    // be skipped as a repeat once the device is back.
    if (m_reset_pending)
        return D3D_OK;  // nothing reaches the lost device; the reset resends every state
    HRESULT hr = D3DERR_INVALIDCALL;
    if (m_pD3DDevice)
        hr = CheckD3D(m_pD3DDevice->SetRenderState(kCachedStates[index], value), "m_pD3DDevice->SetRenderState",
                      kFile, 1397);
    m_state_cache.m_render_states[index] = value;
    return hr;
}

// Works like SetRenderState, but state is the D3DTSS_ number itself and doubles as the column in
// the cache, so it has to stay below VX3D_CACHED_STAGE_STATES.
HRESULT VX3D_DeviceDirectX8::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    VX3D_ASSERT_AT(value != VX3D_CACHE_UNKNOWN, kFile, 1378);
    VX3D_ASSERT_AT(stage < VX3D_CACHED_STAGES, kFile, 1379);
    VX3D_ASSERT_AT(state < VX3D_CACHED_STAGE_STATES, kFile, 1380);
    if (stage >= VX3D_CACHED_STAGES || state >= VX3D_CACHED_STAGE_STATES)
        return D3DERR_INVALIDCALL;
    if (m_state_cache.m_stage_states[stage][state] == value)
        return D3D_OK;
    if (m_reset_pending)
        return D3D_OK;
    HRESULT hr = D3DERR_INVALIDCALL;
    if (m_pD3DDevice)
        hr = CheckD3D(m_pD3DDevice->SetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(state), value),
                      "m_pD3DDevice->SetTextureStageState", kFile, 1384);
    m_state_cache.m_stage_states[stage][state] = value;
    return hr;
}

HRESULT VX3D_DeviceDirectX8::SetTextureCached(IDirect3DBaseTexture8* texture, uint32_t stage)
{
    if (stage >= VX3D_CACHED_STAGES)
        return D3DERR_INVALIDCALL;
    // Only the address is kept for comparison; the cache takes no reference of its own. Null gives
    // a key too, so repeated unbinding is also skipped.
    const uintptr_t key = reinterpret_cast<uintptr_t>(texture);
    if (m_state_cache.m_textures[stage] == key)
        return D3D_OK;
    if (m_reset_pending)
        return D3D_OK;
    HRESULT hr = D3DERR_INVALIDCALL;
    if (m_pD3DDevice)
        hr = CheckD3D(m_pD3DDevice->SetTexture(stage, texture), "m_pD3DDevice->SetTexture", kFile, 1313);
    m_state_cache.m_textures[stage] = key;
    return hr;
}

// source and destination are D3DBLEND values passed on unconverted. Without modulateAlpha, stage 0
// takes its second alpha argument, which the defaults set to the vertex colour, so the texture's
// alpha is ignored.
void VX3D_DeviceDirectX8::SetBlendMode(int source, int destination, bool alphaTest, bool modulateAlpha)
{
    SetRenderState(VX3D_RS_SRCBLEND, static_cast<uint32_t>(source));
    SetRenderState(VX3D_RS_DESTBLEND, static_cast<uint32_t>(destination));
    SetRenderState(VX3D_RS_ALPHATESTENABLE, alphaTest ? 1u : 0u);
    SetTextureStageState(0, D3DTSS_ALPHAOP, modulateAlpha ? D3DTOP_MODULATE : D3DTOP_SELECTARG2);
}

void VX3D_DeviceDirectX8::SetTextureFilter(int filter)
{
    const uint32_t f = static_cast<uint32_t>(filter);
    SetTextureStageState(0, D3DTSS_MINFILTER, f);
    SetTextureStageState(0, D3DTSS_MAGFILTER, f);
    SetTextureStageState(1, D3DTSS_MINFILTER, f);
    SetTextureStageState(1, D3DTSS_MAGFILTER, f);
}

// Point filtering between mip levels is replaced by linear, while D3DTEXF_NONE passes through and
// turns mipmapping off. A display device with quirk 3 gets linear whatever was asked for.
void VX3D_DeviceDirectX8::SetMipFilter(int filter)
{
    uint32_t g;
    if (m_pDisplayDevice && m_pDisplayDevice->GetQuirk() == 3)
        g = D3DTEXF_LINEAR;
    else if (filter == D3DTEXF_POINT)
        g = D3DTEXF_LINEAR;
    else
        g = static_cast<uint32_t>(filter);
    SetTextureStageState(0, D3DTSS_MIPFILTER, g);
    SetTextureStageState(1, D3DTSS_MIPFILTER, g);
}

// Also puts stage 0 back to modulating colour and alpha. That undoes SetColourModulate(false) and
// the alpha choice of SetBlendMode, so call those after this one.
void VX3D_DeviceDirectX8::SetFillMode(int mode)
{
    SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetRenderState(VX3D_RS_FILLMODE, static_cast<uint32_t>(mode));
}

void VX3D_DeviceDirectX8::SetSpecular(bool on)
{
    SetRenderState(VX3D_RS_SPECULARENABLE, on ? 1u : 0u);
    // Remembered even when the state itself was held back by a pending reset.
    m_specular = on ? 1 : 0;
}

// When off, stage 0 takes its first colour argument, by default the texture, so vertex colour and
// lighting no longer show.
void VX3D_DeviceDirectX8::SetColourModulate(bool on)
{
    SetTextureStageState(0, D3DTSS_COLOROP, on ? D3DTOP_MODULATE : D3DTOP_SELECTARG1);
}

void VX3D_DeviceDirectX8::SetZWrite(bool on)
{
    SetRenderState(VX3D_RS_ZWRITEENABLE, on ? 1u : 0u);
}

// Engine functions 0 to 7 map to the Direct3D comparisons 1 to 8: 3 becomes 4, D3DCMP_LESSEQUAL.
// Values outside the range, such as -1 or 8, also give D3DCMP_LESSEQUAL.
void VX3D_DeviceDirectX8::SetZFunc(int function)
{
    const uint32_t cmp = (function >= 0 && function <= 7) ? static_cast<uint32_t>(function + 1) : D3DCMP_LESSEQUAL;
    SetRenderState(VX3D_RS_ZFUNC, cmp);
}

void VX3D_DeviceDirectX8::SetTextureWrap(uint32_t flags)
{
    SetRenderState(VX3D_RS_WRAP0, flags);
}

void VX3D_DeviceDirectX8::SetClipping(bool on)
{
    SetRenderState(VX3D_RS_CLIPPING, on ? 1u : 0u);
}

// Modes 1 and 3 both cull clockwise triangles and 2 culls counter-clockwise ones; any other value
// draws both sides.
void VX3D_DeviceDirectX8::SetCullMode(int mode)
{
    uint32_t cull = D3DCULL_NONE;
    if (mode == 1 || mode == 3)
        cull = D3DCULL_CW;
    else if (mode == 2)
        cull = D3DCULL_CCW;
    SetRenderState(VX3D_RS_CULLMODE, cull);
}

// Direct3D multiplies row vectors, so the axes fill the first three rows and the translation the
// fourth. With T at 5,0,0 and unit axes, the point 0,0,0 lands on 5,0,0. The matrix is not cached,
// so each call with a usable device sends it.
void VX3D_DeviceDirectX8::SetWorldTransform(const Matrix34& world)
{
    if (!FrameDevice())
        return;
    D3DMATRIX m;
    m._11 = world.X.x, m._12 = world.X.y, m._13 = world.X.z, m._14 = 0.0f;
    m._21 = world.Y.x, m._22 = world.Y.y, m._23 = world.Y.z, m._24 = 0.0f;
    m._31 = world.Z.x, m._32 = world.Z.y, m._33 = world.Z.z, m._34 = 0.0f;
    m._41 = world.T.x, m._42 = world.T.y, m._43 = world.T.z, m._44 = 1.0f;
    CheckD3D(m_pD3DDevice->SetTransform(D3DTS_WORLD, &m), "m_pD3DDevice->SetTransform", kFile, 1046);
}

// Loads the texture on demand for the engine's current device slot and binds it. The stage 0
// texture is recorded even while a reset is pending. If loading fails, native stays null and the
// stage is unbound, so drawing doesn't pick up the previous texture.
void VX3D_DeviceDirectX8::SetTexture(VX3D_Texture* texture, int stage)
{
    VX3D_ASSERT_AT(stage == 0 || stage == 1, kFile, 1274);
    if (stage != 0 && stage != 1)
        return;
    if (stage == 0)
        m_pStage0Texture = texture;
    // No device texture is made for a frame that cannot draw.
    if (m_reset_pending)
        return;
    IDirect3DBaseTexture8* native = nullptr;
    if (texture)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        const int slot = engine ? engine->GetCurrentDeviceSlot() : m_slot;
        // A texture whose files are missing is reported on its first failed bind only.
        const bool failedBefore = texture->HasLoadFailed();
        if (texture->Realise(slot) == 0)
        {
            if (VX3D_DeviceTexture* deviceTexture = texture->GetDeviceTexture(slot))
                native = deviceTexture->GetD3DTexture();
        }
        else if (!failedBefore)
            VX3D_Error("Couldn't demand load %s", texture->GetName());
        // Addressing modes travel with the texture; a null texture leaves the stage's current ones
        // in place.
        SetTextureStageState(static_cast<uint32_t>(stage), D3DTSS_ADDRESSU, static_cast<uint32_t>(texture->m_address_u));
        SetTextureStageState(static_cast<uint32_t>(stage), D3DTSS_ADDRESSV, static_cast<uint32_t>(texture->m_address_v));
    }
    SetTextureCached(native, static_cast<uint32_t>(stage));
}

void VX3D_DeviceDirectX8::SetDefaultRenderStates()
{
    // Must come first: the device may hold other values than the cache claims, and every default
    // below has to be sent even if it looks unchanged.
    m_state_cache.Invalidate();
    // The base class goes first so that the values below override any it sets for the same states.
    VX3D_Device::SetDefaultRenderStates();
    SetRenderState(VX3D_RS_CLIPPING, 0);
    SetRenderState(VX3D_RS_ZFUNC, D3DCMP_LESSEQUAL);
    SetRenderState(VX3D_RS_ZWRITEENABLE, 1);
    SetRenderState(VX3D_RS_CULLMODE, D3DCULL_NONE);
    SetRenderState(VX3D_RS_ALPHATESTENABLE, 0);
    for (uint32_t stage = 0; stage < 2; ++stage)
    {
        SetTextureStageState(stage, D3DTSS_MINFILTER, D3DTEXF_LINEAR);
        SetTextureStageState(stage, D3DTSS_MAGFILTER, D3DTEXF_LINEAR);
        SetTextureStageState(stage, D3DTSS_MIPFILTER, D3DTEXF_LINEAR);
    }
    SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    SetTextureCached(nullptr, 0);
    // The cached setters above cope with a missing device themselves; the direct calls below do
    // not. Their states are absent from kCachedStates, so they bypass the cache without upsetting
    // it.
    if (!FrameDevice())
        return;
    m_pD3DDevice->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pD3DDevice->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
    m_pD3DDevice->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    m_pD3DDevice->SetRenderState(D3DRS_DITHERENABLE, TRUE);
    m_pD3DDevice->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // With the alpha test on, a pixel with alpha 128 is drawn and one with 127 is dropped.
    m_pD3DDevice->SetRenderState(D3DRS_ALPHAREF, 128);
    m_pD3DDevice->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);
}

// Sets viewport, projection and view from the camera, and does nothing for a null camera or
// without a usable device.
void VX3D_DeviceDirectX8::SetCamera(VX3D_Camera* camera)
{
    if (!camera || !FrameDevice())
        return;
    // Queued 2D drawing belongs to the previous viewport, so it has to go out before that changes.
    m_batch_2d.Flush();
    const float* vp = camera->GetViewport();
    D3DVIEWPORT8 viewport;
    // Going through int drops the fraction: 639.9 becomes 639.
    viewport.X = static_cast<DWORD>(static_cast<int>(vp[0]));
    viewport.Y = static_cast<DWORD>(static_cast<int>(vp[1]));
    viewport.Width = static_cast<DWORD>(static_cast<int>(vp[2]));
    viewport.Height = static_cast<DWORD>(static_cast<int>(vp[3]));
    viewport.MinZ = 0.0f;
    viewport.MaxZ = 1.0f;
    CheckD3D(m_pD3DDevice->SetViewport(&viewport), "m_pD3DDevice->SetViewport", kFile, 1112);

    D3DXMATRIX projection;
    // D3DX expects width over height, so the camera's aspect is height over width: 0.75 becomes
    // about 1.333. It must not be zero.
    D3DXMatrixPerspectiveFovLH(&projection, camera->GetFov(), 1.0f / camera->GetAspect(), camera->GetNearPlane(),
                               camera->GetFarPlane());
    m_pD3DDevice->SetTransform(D3DTS_PROJECTION, &projection);

    const Matrix34* cm = camera->GetCameraMatrix();
    const D3DXVECTOR3 eye(cm->T.x, cm->T.y, cm->T.z);
    // The target is one step along the camera's Z axis: an eye at 0,2,-5 facing 0,0,1 looks at
    // 0,2,-4. Up is fixed to world Y, so the view ignores camera roll, and the Z axis must not be
    // parallel to it, as the look-at matrix would be undefined.
    const D3DXVECTOR3 at(cm->T.x + cm->Z.x, cm->T.y + cm->Z.y, cm->T.z + cm->Z.z);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    m_pD3DDevice->SetTransform(D3DTS_VIEW, &view);
}
