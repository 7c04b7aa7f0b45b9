// VX3D_DeviceTexture: the per-device object behind a VX3D_Texture.
//
// A texture creates one through its device's CreateTexture for each device
// slot that binds it, locks its levels to fill them and releases it when the
// device resets or the texture detail changes.
#pragma once

#include "Platform/Win32/Win32Types.h"

class VX3D_Texture;
struct IDirect3DSurface8;
struct IDirect3DTexture8;

class VX3D_DeviceTexture
{
public:
    VX3D_DeviceTexture() = default;
    /* 0 */ virtual ~VX3D_DeviceTexture() = default;
    // Pixels of one level (the whole level when rect is null) with the row pitch
    // in bytes; null when the level cannot be locked. owner is not read.
    /* 1 */ virtual void* Lock(VX3D_Texture* owner, int* pitch, const RECT* rect, int level) = 0;
    /* 2 */ virtual void Unlock() = 0;
    // The image surface, or the surface of the level that is locked now.
    /* 3 */ virtual IDirect3DSurface8* GetSurface() = 0;

    // The native texture to bind (null for an image surface).
    virtual IDirect3DTexture8* GetD3DTexture() { return nullptr; }

    VX3D_DeviceTexture(const VX3D_DeviceTexture&) = delete;
    VX3D_DeviceTexture& operator=(const VX3D_DeviceTexture&) = delete;
};
