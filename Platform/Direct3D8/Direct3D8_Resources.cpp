// Resources of the Direct3D 8 stand-in: surfaces, textures with mip levels,
// vertex and index buffers, their creation on the device, CopyRects and
// UpdateTexture. Every lock checks its range against what the resource has.
#include <algorithm>
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Internal.h"

namespace vxd3d8 {

// Implements the resource objects of the device and the calls that create them and copy between
// them. The Device create methods check size, usage, pool and format, then build a Surface,
// Texture or Buffer whose pixels or bytes sit in an ordinary vector, and a lock hands out a
// pointer into that vector. A Texture is a list of Surfaces, one per mip level, which pass their
// reference counting on to it. Writes through UnlockRect, CopyRects or UpdateTexture mark a
// surface dirty, and Texels() decodes its rows again at the next request. Locking and copying of
// surfaces first call FinishDrawing, because recorded draws may still use the same memory.
// Creation, copying and the lock calls run under the device mutex.
typedef std::lock_guard<std::recursive_mutex> Guard;

// The dynamic_cast gives null for an object that is not one of this library's own surfaces, so
// CopyRects can refuse null and foreign pointers with one test.
Surface* AsSurface(IDirect3DSurface8* surface) { return surface ? dynamic_cast<Surface*>(surface) : nullptr; }

// Works like AsSurface, and UpdateTexture relies on it in the same way.
Texture* AsTexture(IDirect3DBaseTexture8* texture) { return texture ? dynamic_cast<Texture*>(texture) : nullptr; }

// ---------------------------------------------------------------------------
// Surface
// ---------------------------------------------------------------------------

Surface::Surface(Device* device, Kind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
                 IUnknown* owner)
    : m_device(device), m_owner(owner), m_kind(kind), m_format(format), m_width(width), m_height(height),
      m_pool(pool), m_usage(usage)
{
    // A format with no bytes per pixel leaves m_bytes empty, and LockRect takes that as its sign
    // to refuse.
    m_bpp = vxd3d8::BytesPerPixel(format);
    // Rows are padded to 4 bytes, as display memory usually is.
    m_pitch = (int)(((size_t)width * (size_t)m_bpp + 3) & ~(size_t)3);
    // The storage starts zeroed and counts the padding. Five pixels of 3 bytes make 15 bytes,
    // rounded up to a pitch of 16, so 4 such rows take 64 bytes.
    if (m_bpp > 0 && width > 0 && height > 0) m_bytes.assign((size_t)m_pitch * height, 0);
    AddLiveObject(1);
    // Only a surface without an owner reports itself to the device. The levels of a texture are
    // covered by the one report their Texture makes, and the destructor mirrors this test so that
    // the two calls balance.
    if (!m_owner) {
        m_device->ResourceCreated(m_pool);
    }
}

// Has to finish the recorded drawing before the members go, since m_bytes and m_texels are freed
// right after this body.
Surface::~Surface()
{
    // Recorded draws may point into this surface (a target, a depth buffer, a texture level).
    m_device->FinishDrawing();
    AddLiveObject(-1);
    if (!m_owner) {
        m_device->ResourceDestroyed(m_pool);
    }
}

HRESULT Surface::QueryInterface(REFIID riid, void** ppvObj)
{
    if (!ppvObj) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
        AddRef();
        *ppvObj = static_cast<IDirect3DSurface8*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

// A texture level has no lifetime of its own: its references are added to the texture, so holding
// a level keeps the whole texture alive. m_external counts how many of the texture's references
// came in through this level.
ULONG Surface::AddRef()
{
    if (m_owner) {
        ++m_external;
        return m_owner->AddRef();
    }
    return m_ref.Increment();
}

ULONG Surface::Release()
{
    if (m_owner) {
        if (m_external.load() == 0) return 0; // more releases than references: ignore
        // The count must drop before the owner is released. That release can delete the texture
        // and this surface with it, so no member may be touched afterwards.
        --m_external;
        return m_owner->Release();
    }
    // Only surfaces without an owner get here, and they delete themselves when the last reference
    // goes.
    ULONG n = m_ref.Decrement();
    if (n == 0) delete this;
    return n;
}

HRESULT Surface::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice) return D3DERR_INVALIDCALL;
    // The caller receives a counted reference to the device and has to release it.
    m_device->AddRef();
    *ppDevice = m_device;
    return D3D_OK;
}

HRESULT Surface::GetContainer(REFIID riid, void** ppContainer)
{
    if (!ppContainer) return D3DERR_INVALIDCALL;
    // A texture level answers with its texture, a surface that stands alone with the device. The
    // QueryInterface called here adds the reference for the caller.
    if (m_owner) return m_owner->QueryInterface(riid, ppContainer);
    return m_device->QueryInterface(riid, ppContainer);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* pDesc)
{
    if (!pDesc) return D3DERR_INVALIDCALL;
    pDesc->Format = m_format;
    pDesc->Type = D3DRTYPE_SURFACE;
    pDesc->Usage = m_usage;
    pDesc->Pool = m_pool;
    // The size is that of the stored bytes, row padding included, so it can exceed width * height
    // * bytes per pixel.
    pDesc->Size = (UINT)m_bytes.size();
    pDesc->MultiSampleType = D3DMULTISAMPLE_NONE;
    pDesc->Width = m_width;
    pDesc->Height = m_height;
    return D3D_OK;
}

// Gives direct access to the stored rows, either from the top left or from the corner of pRect.
// The rectangle must be non-empty and lie wholly inside the surface; it moves the start pointer
// only, and the pitch stays that of the full surface.
HRESULT Surface::LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD)
{
    Guard lock(m_device->Mutex());
    // A failure from CheckCall goes back before the arguments are looked at, so the caller's
    // structure is left untouched in that case.
    HRESULT injected = CheckCall(D3D8Call::LockRect);
    if (FAILED(injected)) return injected;
    if (!pLockedRect) return D3DERR_INVALIDCALL;
    // Cleared ahead of the remaining checks, so that a refused lock leaves a null pointer and not
    // an old one.
    pLockedRect->pBits = nullptr;
    pLockedRect->Pitch = 0;
    if (m_bytes.empty()) return D3DERR_INVALIDCALL;
    // Of the depth formats, only the lockable one gives out its memory.
    if (m_kind == Kind::DepthStencil && m_format != D3DFMT_D16_LOCKABLE) return D3DERR_INVALIDCALL;
    // The back buffer can be locked only if the device's present parameters asked for it with this
    // flag.
    if (m_kind == Kind::BackBuffer && !(m_device->m_params.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER))
        return D3DERR_INVALIDCALL;
    // Recorded draws may still read or write these bytes, so they have to be done before the
    // caller gets the pointer.
    m_device->FinishDrawing();
    LONG left = 0, top = 0;
    if (pRect) {
        if (pRect->left < 0 || pRect->top < 0 || pRect->left >= pRect->right || pRect->top >= pRect->bottom ||
            pRect->right > (LONG)m_width || pRect->bottom > (LONG)m_height)
            return D3DERR_INVALIDCALL;
        left = pRect->left;
        top = pRect->top;
    }
    // A second lock before the unlock hands out the same memory again.
    m_locked = true;
    pLockedRect->Pitch = m_pitch;
    // With a pitch of 128 and 2 bytes per pixel, a rectangle starting at left 4, top 2 begins at
    // byte 2 * 128 + 4 * 2 = 264.
    pLockedRect->pBits = m_bytes.data() + (size_t)top * m_pitch + (size_t)left * m_bpp;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    Guard lock(m_device->Mutex());
    HRESULT injected = CheckCall(D3D8Call::UnlockRect);
    if (FAILED(injected)) return injected;
    // The lock state is a flag and not a count: after two locks the first unlock succeeds and a
    // second one fails. Buffers count their locks instead.
    if (!m_locked) return D3DERR_INVALIDCALL;
    m_locked = false;
    // The flags of the lock are not kept, so every successful unlock makes Texels() decode the
    // surface again.
    m_texels_dirty = true;
    return D3D_OK;
}

// Returns the pixels decoded to one 32-bit value each, from a cache that is rebuilt only when
// dirty. The stored rows are m_pitch bytes apart, while the decoded rows are packed m_width values
// apart without padding, so the two offsets must not be mixed.
const uint32_t* Surface::Texels()
{
    if (m_texels_dirty) {
        m_texels.resize((size_t)m_width * m_height);
        for (UINT y = 0; y < m_height; ++y)
            DecodeRow(m_format, m_bytes.data() + (size_t)y * m_pitch, m_texels.data() + (size_t)y * m_width,
                      (int)m_width);
        m_texels_dirty = false;
    }
    return m_texels.data();
}

// ---------------------------------------------------------------------------
// Texture
// ---------------------------------------------------------------------------

Texture::Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : m_device(device), m_pool(pool)
{
    for (UINT i = 0; i < levels; ++i) {
        // Each level halves both sides, and a side never falls below 1. For a 64x16 texture, level
        // 5 is 2x1, because 16 >> 5 would give 0.
        UINT w = std::max<UINT>(1, width >> i), h = std::max<UINT>(1, height >> i);
        // Passing this as the owner sends the references of the level to the texture and keeps the
        // level from reporting itself to the device.
        m_levels.push_back(new Surface(device, Surface::Kind::Level, format, w, h, pool, usage, this));
    }
    device->ResourceCreated(pool);
    AddLiveObject(1);
}

Texture::~Texture()
{
    // Releasing a level never deletes it, as it has an owner, so the texture must end its levels
    // here. Their destructors still call the device, which is why the texture signs off from it
    // only afterwards.
    for (Surface* s : m_levels)
        s->DestroyOwned();
    AddLiveObject(-1);
    m_device->ResourceDestroyed(m_pool);
}

HRESULT Texture::QueryInterface(REFIID riid, void** ppvObj)
{
    if (!ppvObj) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DBaseTexture8 ||
        riid == IID_IDirect3DTexture8) {
        AddRef();
        *ppvObj = static_cast<IDirect3DTexture8*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

// Also reached through the levels, so this count covers the references to the texture and those to
// its surfaces together.
ULONG Texture::AddRef() { return m_ref.Increment(); }

ULONG Texture::Release()
{
    ULONG n = m_ref.Decrement();
    if (n == 0) delete this;
    return n;
}

HRESULT Texture::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *ppDevice = m_device;
    return D3D_OK;
}

DWORD Texture::SetPriority(DWORD PriorityNew)
{
    DWORD old = m_priority;
    m_priority = PriorityNew;
    return old;
}

DWORD Texture::SetLOD(DWORD LODNew)
{
    DWORD old = m_lod;
    // The level of detail can be set only in the managed pool; elsewhere the call changes nothing
    // and returns the current value. The value is held to the last level, so 9 on a texture with 4
    // levels becomes 3.
    if (m_pool == D3DPOOL_MANAGED) m_lod = std::min<DWORD>(LODNew, (DWORD)m_levels.size() - 1);
    return old;
}

HRESULT Texture::GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc)
{
    if (Level >= m_levels.size() || !pDesc) return D3DERR_INVALIDCALL;
    return m_levels[Level]->GetDesc(pDesc);
}

HRESULT Texture::GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel)
{
    if (!ppSurfaceLevel) return D3DERR_INVALIDCALL;
    *ppSurfaceLevel = nullptr;
    HRESULT injected = CheckCall(D3D8Call::GetSurfaceLevel);
    if (FAILED(injected)) return injected;
    if (Level >= m_levels.size()) return D3DERR_INVALIDCALL;
    // This reference lands on the texture. A caller may therefore release the texture first and go
    // on using the level until it releases that too.
    m_levels[Level]->AddRef();
    *ppSurfaceLevel = m_levels[Level];
    return D3D_OK;
}

// Checks the level number only. The mutex, the range check and the dirty mark are left to the
// Surface methods it calls, so locking through the texture or through GetSurfaceLevel has the same
// effect.
HRESULT Texture::LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags)
{
    if (Level >= m_levels.size()) {
        if (pLockedRect) pLockedRect->pBits = nullptr;
        return D3DERR_INVALIDCALL;
    }
    return m_levels[Level]->LockRect(pLockedRect, pRect, Flags);
}

HRESULT Texture::UnlockRect(UINT Level)
{
    if (Level >= m_levels.size()) return D3DERR_INVALIDCALL;
    return m_levels[Level]->UnlockRect();
}

// ---------------------------------------------------------------------------
// Vertex and index buffers
// ---------------------------------------------------------------------------

template <class I, class D>
Buffer<I, D>::Buffer(Device* device, UINT length, DWORD usage, DWORD fvfOrFormat, D3DPOOL pool, D3DRESOURCETYPE type)
    : m_device(device), m_usage(usage), m_fvf_or_format(fvfOrFormat), m_pool(pool), m_type(type),
      m_bytes(length, 0)
{
    // Buffers have no owner, so each one is reported to the device under its pool, and the
    // destructor takes that back.
    device->ResourceCreated(pool);
    AddLiveObject(1);
}

template <class I, class D>
Buffer<I, D>::~Buffer()
{
    AddLiveObject(-1);
    m_device->ResourceDestroyed(m_pool);
}

template <class I, class D>
HRESULT Buffer<I, D>::QueryInterface(REFIID riid, void** ppvObj)
{
    if (!ppvObj) return E_POINTER;
    // One template serves both kinds of buffer, so m_type decides which interface it answers to; a
    // vertex buffer refuses the index buffer's id and the other way round.
    const IID& own = m_type == D3DRTYPE_VERTEXBUFFER ? IID_IDirect3DVertexBuffer8 : IID_IDirect3DIndexBuffer8;
    if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == own) {
        AddRef();
        *ppvObj = static_cast<I*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

template <class I, class D>
ULONG Buffer<I, D>::AddRef()
{
    return m_ref.Increment();
}

template <class I, class D>
ULONG Buffer<I, D>::Release()
{
    ULONG n = m_ref.Decrement();
    if (n == 0) delete this;
    return n;
}

template <class I, class D>
HRESULT Buffer<I, D>::GetDevice(IDirect3DDevice8** ppDevice)
{
    if (!ppDevice) return D3DERR_INVALIDCALL;
    m_device->AddRef();
    *ppDevice = m_device;
    return D3D_OK;
}

template <class I, class D>
DWORD Buffer<I, D>::SetPriority(DWORD PriorityNew)
{
    DWORD old = m_priority;
    m_priority = PriorityNew;
    return old;
}

template <class I, class D>
HRESULT Buffer<I, D>::Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags)
{
    Guard lock(m_device->Mutex());
    if (ppbData) *ppbData = nullptr;
    HRESULT injected = CheckCall(D3D8Call::LockBuffer);
    if (FAILED(injected)) return injected;
    if (!ppbData) return D3DERR_INVALIDCALL;
    const size_t size = m_bytes.size();
    // This test must come first: it keeps size - OffsetToLock below from wrapping round, as both
    // are unsigned.
    if (OffsetToLock > size) return D3DERR_INVALIDCALL;
    // A size of 0 means the rest of the buffer. With 100 bytes and an offset of 40 that is 60
    // bytes, while an offset of 90 with a size of 20 is refused, since only 10 remain.
    const size_t length = SizeToLock == 0 ? size - OffsetToLock : SizeToLock;
    if (length > size - OffsetToLock) return D3DERR_INVALIDCALL;
    // Discard and no-overwrite only mean something on dynamic buffers.
    if ((Flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE)) && !(m_usage & D3DUSAGE_DYNAMIC)) return D3DERR_INVALIDCALL;
    // Locks are counted, so each one needs its own Unlock. The pointer leads into the same storage
    // every time, and a discard does not move or clear it.
    ++m_lock_count;
    *ppbData = m_bytes.data() + OffsetToLock;
    return D3D_OK;
}

template <class I, class D>
HRESULT Buffer<I, D>::Unlock()
{
    Guard lock(m_device->Mutex());
    HRESULT injected = CheckCall(D3D8Call::UnlockBuffer);
    if (FAILED(injected)) return injected;
    if (m_lock_count == 0) return D3DERR_INVALIDCALL;
    --m_lock_count;
    return D3D_OK;
}

template <>
HRESULT Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>::GetDesc(D3DVERTEXBUFFER_DESC* pDesc)
{
    if (!pDesc) return D3DERR_INVALIDCALL;
    pDesc->Format = D3DFMT_VERTEXDATA;
    pDesc->Type = D3DRTYPE_VERTEXBUFFER;
    pDesc->Usage = m_usage;
    pDesc->Pool = m_pool;
    pDesc->Size = (UINT)m_bytes.size();
    // m_fvf_or_format holds the vertex format code here and the D3DFORMAT of the indices in the
    // other specialisation, as set by the matching create call.
    pDesc->FVF = m_fvf_or_format;
    return D3D_OK;
}

template <>
HRESULT Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>::GetDesc(D3DINDEXBUFFER_DESC* pDesc)
{
    if (!pDesc) return D3DERR_INVALIDCALL;
    pDesc->Format = (D3DFORMAT)m_fvf_or_format;
    pDesc->Type = D3DRTYPE_INDEXBUFFER;
    pDesc->Usage = m_usage;
    pDesc->Pool = m_pool;
    pDesc->Size = (UINT)m_bytes.size();
    return D3D_OK;
}

// These lines emit the template's members for the two buffer types, so other sources can use them
// without seeing the definitions. They have to stay below the GetDesc specialisations, which must
// be declared before the class is instantiated.
template class Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>;
template class Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>;

// ---------------------------------------------------------------------------
// Creation on the device
// ---------------------------------------------------------------------------

namespace {

bool ValidPool(D3DPOOL pool) { return pool <= D3DPOOL_SCRATCH; }

// Creation of textures and buffers fails if any usage bit outside this mask is set.
const DWORD KNOWN_USAGE = D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL | D3DUSAGE_WRITEONLY |
                          D3DUSAGE_SOFTWAREPROCESSING | D3DUSAGE_DONOTCLIP | D3DUSAGE_POINTS |
                          D3DUSAGE_RTPATCHES | D3DUSAGE_NPATCHES | D3DUSAGE_DYNAMIC;

// Counts the levels down to 1x1, with the longer side deciding. For 64x16 the chain is 64x16,
// 32x8, 16x4, 8x2, 4x1, 2x1, 1x1, which makes 7 levels.
UINT FullChain(UINT w, UINT h)
{
    UINT levels = 1;
    while (w > 1 || h > 1) {
        w = std::max<UINT>(1, w / 2);
        h = std::max<UINT>(1, h / 2);
        ++levels;
    }
    return levels;
}

} // namespace

HRESULT Device::CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DTexture8** ppTexture)
{
    Guard lock(m_mutex);
    if (!ppTexture) return D3DERR_INVALIDCALL;
    *ppTexture = nullptr;
    HRESULT injected = CheckCall(D3D8Call::CreateTexture);
    if (FAILED(injected)) return injected;
    // The size limits and the refused formats depend on the adapter the device was created for.
    const D3DCAPS8& caps = CardForAdapter(m_adapter).caps;
    if (Width == 0 || Height == 0 || !ValidPool(Pool) || (Usage & ~KNOWN_USAGE)) return D3DERR_INVALIDCALL;
    if (Width > caps.MaxTextureWidth || Height > caps.MaxTextureHeight) return D3DERR_INVALIDCALL;
    // Both bits are in KNOWN_USAGE, yet textures cannot be render targets or depth buffers here;
    // those come only from the surface calls further down.
    if (Usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
    // Dynamic usage and the managed pool exclude each other, for textures and for both kinds of
    // buffer.
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (!IsColourFormat(Format) || IsTextureFormatRefused(m_adapter, Format)) return D3DERR_INVALIDCALL;
    const UINT chain = FullChain(Width, Height);
    // Zero asks for the full chain. A larger count than the chain is refused, so a 64x16 texture
    // accepts 0 to 7.
    if (Levels == 0) Levels = chain;
    if (Levels > chain) return D3DERR_INVALIDCALL;
    *ppTexture = new Texture(this, Width, Height, Levels, Usage, Format, Pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                                   IDirect3DVertexBuffer8** ppVertexBuffer)
{
    Guard lock(m_mutex);
    if (!ppVertexBuffer) return D3DERR_INVALIDCALL;
    *ppVertexBuffer = nullptr;
    HRESULT injected = CheckCall(D3D8Call::CreateVertexBuffer);
    if (FAILED(injected)) return injected;
    if (Length == 0 || !ValidPool(Pool) || (Usage & ~KNOWN_USAGE)) return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    // The limit is 268435456 bytes, and a buffer of exactly that size still passes. Anything
    // longer is reported as lack of memory and not as a bad call.
    if (Length > (256u << 20)) return D3DERR_OUTOFVIDEOMEMORY;
    *ppVertexBuffer = new VertexBuffer(this, Length, Usage, FVF, Pool, D3DRTYPE_VERTEXBUFFER);
    return D3D_OK;
}

HRESULT Device::CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                                  IDirect3DIndexBuffer8** ppIndexBuffer)
{
    Guard lock(m_mutex);
    if (!ppIndexBuffer) return D3DERR_INVALIDCALL;
    *ppIndexBuffer = nullptr;
    HRESULT injected = CheckCall(D3D8Call::CreateIndexBuffer);
    if (FAILED(injected)) return injected;
    if (Length == 0 || !ValidPool(Pool) || (Usage & ~KNOWN_USAGE)) return D3DERR_INVALIDCALL;
    // The format is stored in the buffer and comes back from GetDesc, so only the two index
    // formats may get in.
    if (Format != D3DFMT_INDEX16 && Format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
    if ((Usage & D3DUSAGE_DYNAMIC) && Pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
    if (Length > (256u << 20)) return D3DERR_OUTOFVIDEOMEMORY;
    *ppIndexBuffer = new IndexBuffer(this, Length, Usage, Format, Pool, D3DRTYPE_INDEXBUFFER);
    return D3D_OK;
}

HRESULT Device::CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                   BOOL, IDirect3DSurface8** ppSurface)
{
    Guard lock(m_mutex);
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    // The side limit is a fixed 8192 here, unlike CreateTexture, which asks the adapter's caps.
    // Multisampling is refused.
    if (Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || MultiSample != D3DMULTISAMPLE_NONE ||
        !IsRenderTargetFormat(Format))
        return D3DERR_INVALIDCALL;
    *ppSurface = new Surface(this, Surface::Kind::RenderTarget, Format, Width, Height, D3DPOOL_DEFAULT,
                             D3DUSAGE_RENDERTARGET, nullptr);
    return D3D_OK;
}

HRESULT Device::CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                          IDirect3DSurface8** ppSurface)
{
    Guard lock(m_mutex);
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    // Only the two 16-bit depth formats are accepted, and LockRect later lets just the lockable
    // one through.
    if (Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || MultiSample != D3DMULTISAMPLE_NONE ||
        (Format != D3DFMT_D16 && Format != D3DFMT_D16_LOCKABLE))
        return D3DERR_INVALIDCALL;
    *ppSurface = new Surface(this, Surface::Kind::DepthStencil, Format, Width, Height, D3DPOOL_DEFAULT,
                             D3DUSAGE_DEPTHSTENCIL, nullptr);
    return D3D_OK;
}

HRESULT Device::CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface)
{
    Guard lock(m_mutex);
    if (!ppSurface) return D3DERR_INVALIDCALL;
    *ppSurface = nullptr;
    HRESULT injected = CheckCall(D3D8Call::CreateImageSurface);
    if (FAILED(injected)) return injected;
    if (Width == 0 || Height == 0 || Width > 8192 || Height > 8192 || !IsColourFormat(Format))
        return D3DERR_INVALIDCALL;
    // Image surfaces live in system memory: they do not hold up a Reset.
    *ppSurface = new Surface(this, Surface::Kind::Image, Format, Width, Height, D3DPOOL_SYSTEMMEM, 0, nullptr);
    return D3D_OK;
}

// Copies rectangles between two different surfaces of the same format, without scaling or
// conversion. With no source array the whole source is copied once; with no point array each
// rectangle lands at its own source position.
HRESULT Device::CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                          IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray)
{
    Guard lock(m_mutex);
    HRESULT injected = CheckCall(D3D8Call::CopyRects);
    if (FAILED(injected)) return injected;
    Surface* src = AsSurface(pSourceSurface);
    Surface* dst = AsSurface(pDestinationSurface);
    // Since the surfaces differ, their storage cannot overlap, which the memcpy below depends on.
    if (!src || !dst || src == dst || src->Format() != dst->Format()) return D3DERR_INVALIDCALL;
    if (src->IsLocked() || dst->IsLocked() || IsDepthFormat(src->Format())) return D3DERR_INVALIDCALL;
    FinishDrawing();
    const RECT whole = {0, 0, src->Width(), src->Height()};
    // cRects is ignored without a source array, but a point array is then still read for its first
    // entry.
    const UINT count = pSourceRectsArray ? cRects : 1;
    // Check every rectangle before copying any, so that a bad call changes nothing.
    for (int pass = 0; pass < 2; ++pass) {
        for (UINT i = 0; i < count; ++i) {
            const RECT& r = pSourceRectsArray ? pSourceRectsArray[i] : whole;
            const LONG dx = pDestPointsArray ? pDestPointsArray[i].x : r.left;
            const LONG dy = pDestPointsArray ? pDestPointsArray[i].y : r.top;
            const LONG w = r.right - r.left, h = r.bottom - r.top;
            if (pass == 0) {
                // w and h must be positive, so an empty or inverted rectangle fails the whole
                // call.
                if (r.left < 0 || r.top < 0 || w <= 0 || h <= 0 || r.right > src->Width() || r.bottom > src->Height())
                    return D3DERR_INVALIDCALL;
                // The sum is taken in 64 bits: a dx near the top of LONG plus w would overflow 32
                // bits and could seem to fit.
                if (dx < 0 || dy < 0 || (int64_t)dx + w > dst->Width() || (int64_t)dy + h > dst->Height())
                    return D3DERR_INVALIDCALL;
                continue;
            }
            // One value serves both sides because the formats are equal. The pitches can differ,
            // so the copy goes row by row.
            const int bpp = src->BytesPerPixel();
            for (LONG y = 0; y < h; ++y)
                std::memcpy(dst->Bits() + (size_t)(dy + y) * dst->Pitch() + (size_t)dx * bpp,
                            src->Bits() + (size_t)(r.top + y) * src->Pitch() + (size_t)r.left * bpp,
                            (size_t)w * bpp);
        }
    }
    // The bytes were written without a lock, so the decoded texels have to be marked out of date
    // by hand.
    dst->MarkDirty();
    return D3D_OK;
}

// Copies a system memory texture into one in the default pool, level by level. The source may have
// larger levels on top, which are skipped: from a 256x256 source with its full 9 levels to a 64x64
// destination with 3, first becomes 2 and source levels 2, 3 and 4 are copied.
HRESULT Device::UpdateTexture(IDirect3DBaseTexture8* pSourceTexture, IDirect3DBaseTexture8* pDestinationTexture)
{
    Guard lock(m_mutex);
    Texture* src = AsTexture(pSourceTexture);
    Texture* dst = AsTexture(pDestinationTexture);
    if (!src || !dst || src == dst || src->Pool() != D3DPOOL_SYSTEMMEM || dst->Pool() != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (src->LevelCount() < dst->LevelCount() || src->Level(0)->Format() != dst->Level(0)->Format())
        return D3DERR_INVALIDCALL;
    // Levels pair up from the top of the source chain whose size matches the destination.
    int first = -1;
    for (int i = 0; i < src->LevelCount(); ++i)
        if (src->Level(i)->Width() == dst->Level(0)->Width() && src->Level(i)->Height() == dst->Level(0)->Height()) {
            first = i;
            break;
        }
    // Enough source levels must remain from first onwards to fill the whole destination chain.
    if (first < 0 || src->LevelCount() - first < dst->LevelCount()) return D3DERR_INVALIDCALL;
    FinishDrawing();
    for (int i = 0; i < dst->LevelCount(); ++i) {
        Surface* s = src->Level(first + i);
        Surface* d = dst->Level(i);
        // One block copy per level is enough: both chains halve in the same way from a matching
        // size, so paired levels agree in width, height and format, and therefore in pitch.
        std::memcpy(d->Bits(), s->Bits(), (size_t)s->Pitch() * s->Height());
        d->MarkDirty();
    }
    return D3D_OK;
}

} // namespace vxd3d8
