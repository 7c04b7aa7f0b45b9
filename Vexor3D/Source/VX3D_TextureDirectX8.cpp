// The Direct3D 8 device texture: creation, level locks and release.
#include "VX3D_TextureDirectX8.h"

#include "VX3D_D3DUtil.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_Util.h"

// Wraps one Direct3D 8 object: a managed-pool texture or a plain image surface, chosen by a flag
// in the constructor. Lock and Unlock both work through m_pSurface. For a texture that is one
// level's surface, fetched for the length of a lock; for an image surface it is the storage itself
// and lives until the destructor. So with m_pTexture set, a non-null m_pSurface means a level is
// still held.
int VX3D_TextureDirectX8::NextPowerOfTwo(int n)
{
    int p = 1;
    // Stopping at 1 << 30 keeps the shift from overflowing an int. 300 gives 512, 256 stays 256,
    // and zero or a negative size gives 1.
    while (p < n && p < (1 << 30))
        p <<= 1;
    return p;
}

VX3D_TextureDirectX8::VX3D_TextureDirectX8(VX3D_DeviceDirectX8* device, VX3D_PixelFormat format, int width,
                                           int height, int mipLevels, uint32_t flags)
    : m_pTexture(nullptr), m_pSurface(nullptr), m_width(width), m_height(height)
{
    if (format == VX3D_PIXELFORMAT_INVALID)
        return;  // an empty device texture
    if (flags & VX3D_DEVTEX_POWER_OF_TWO)
    {
        // From here on the members hold the rounded size, which can be larger than the image that
        // was asked for.
        m_width = NextPowerOfTwo(width);
        m_height = NextPowerOfTwo(height);
    }
    IDirect3DDevice8* d3d = device ? device->GetD3DDevice() : nullptr;
    if (!d3d || m_width <= 0 || m_height <= 0)
    {
        VX3D_ASSERT_AT(false, "VX3D_TextureDirectX8", 93);
        return;
    }
    const D3DFORMAT d3dFormat = D3DFormatFromPixelFormat(format);
    if (flags & VX3D_DEVTEX_IMAGE_SURFACE)
    {
        // CreateImageSurface takes no level count, so a request for a mip chain cannot be met on
        // this path.
        VX3D_ASSERT_AT(mipLevels <= 1, "VX3D_TextureDirectX8", 68);
        CheckD3D(d3d->CreateImageSurface(static_cast<UINT>(m_width), static_cast<UINT>(m_height), d3dFormat,
                                         &m_pSurface),
                 "CreateSurface", "VX3D_TextureDirectX8", 73);
    }
    else
    {
        // A negative mipLevels becomes 0, which asks Direct3D for the full chain down to 1x1.
        CheckD3D(d3d->CreateTexture(static_cast<UINT>(m_width), static_cast<UINT>(m_height),
                                    static_cast<UINT>(mipLevels < 0 ? 0 : mipLevels), 0, d3dFormat, D3DPOOL_MANAGED,
                                    &m_pTexture),
                 "CreateTexture", "VX3D_TextureDirectX8", 89);
    }
    VX3D_ASSERT_AT(m_pTexture != nullptr || m_pSurface != nullptr, "VX3D_TextureDirectX8", 93);
}

VX3D_TextureDirectX8::~VX3D_TextureDirectX8()
{
    if (m_pSurface)
        m_pSurface->Release();
    if (m_pTexture)
        m_pTexture->Release();
}

void* VX3D_TextureDirectX8::Lock(VX3D_Texture* /*owner*/, int* pitch, const RECT* rect, int level)
{
    if (m_pTexture)
    {
        if (m_pSurface)
        {
            // A level is still locked: let it go before taking another.
            m_pSurface->UnlockRect();
            m_pSurface->Release();
            m_pSurface = nullptr;
        }
        // GetSurfaceLevel adds a reference to the surface it returns, so each success has to be
        // paired with a Release in Unlock, in the next Lock or in the destructor.
        HRESULT hr = m_pTexture->GetSurfaceLevel(static_cast<UINT>(level < 0 ? 0 : level), &m_pSurface);
        if (FAILED(hr))
        {
            ReportD3DError("GetSurfaceLevel", hr, "VX3D_TextureDirectX8", 123);
            m_pSurface = nullptr;
            return nullptr;
        }
    }
    if (!m_pSurface)
        return nullptr;
    D3DLOCKED_RECT locked;
    // A null rect locks the whole level.
    HRESULT hr = m_pSurface->LockRect(&locked, rect, 0);
    if (FAILED(hr))
    {
        ReportD3DError("Lock", hr, "VX3D_TextureDirectX8", 136);
        // Only a level surface is dropped after a failed lock. An image surface is the sole
        // storage and must stay for the next attempt.
        if (m_pTexture)
        {
            m_pSurface->Release();
            m_pSurface = nullptr;
        }
        return nullptr;
    }
    // The pitch is in bytes and may exceed width times pixel size, so callers must step rows by
    // it.
    if (pitch)
        *pitch = static_cast<int>(locked.Pitch);
    return locked.pBits;
}

void VX3D_TextureDirectX8::Unlock()
{
    VX3D_ASSERT_AT(m_pSurface != nullptr, "VX3D_TextureDirectX8", 148);
    if (!m_pSurface)
        return;
    HRESULT hr = m_pSurface->UnlockRect();
    if (FAILED(hr))
    {
        ReportD3DError("UnlockRect", hr, "VX3D_TextureDirectX8", 154);
        // The surface is kept here, so the next Lock or the destructor still releases it.
        return;
    }
    if (m_pTexture)
    {
        m_pSurface->Release();
        m_pSurface = nullptr;
    }
}
