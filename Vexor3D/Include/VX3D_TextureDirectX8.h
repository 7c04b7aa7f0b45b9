// VX3D_TextureDirectX8: the Direct3D 8 device texture, either a managed-pool
// texture with mip levels or a single image surface (texture flag 0x04).
#pragma once

#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_DeviceTexture.h"
#include "VX3D_PixelFormat.h"

class VX3D_DeviceDirectX8;

// Texture flags read here.
enum : uint32_t
{
    VX3D_DEVTEX_IMAGE_SURFACE = 0x04,
    VX3D_DEVTEX_POWER_OF_TWO = 0x80,
};

class VX3D_TextureDirectX8 : public VX3D_DeviceTexture
{
public:
    VX3D_TextureDirectX8(VX3D_DeviceDirectX8* device, VX3D_PixelFormat format, int width, int height, int mipLevels,
                         uint32_t flags);
    ~VX3D_TextureDirectX8() override;

    void* Lock(VX3D_Texture* owner, int* pitch, const RECT* rect, int level) override;
    void Unlock() override;
    IDirect3DSurface8* GetSurface() override { return m_pSurface; }
    IDirect3DTexture8* GetD3DTexture() override { return m_pTexture; }

    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }

    // The next power of two >= n (1 for n <= 1).
    static int NextPowerOfTwo(int n);

private:
    IDirect3DTexture8* m_pTexture;  // owned; null for an image surface
    IDirect3DSurface8* m_pSurface;  // owned: the image surface, or the locked level
    int m_width;                    // after the power-of-two rounding
    int m_height;
};
