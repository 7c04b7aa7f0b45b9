// Bitmap access over caller-owned pixels and the height-map to normal-map routine
// that the texture loader runs for normal-map textures.
#pragma once

#include "Math/Vector.h"
#include "Utilities/BaseTypes.h"

class VX3D_Bitmap
{
public:
    VX3D_Bitmap(void* data, int width, int height) : m_data(data), m_width(width), m_height(height) {}

    virtual void SetPixel(int x, int y, u32 pixel) = 0;
    virtual void GetPixel(int x, int y, u32* pixel) = 0;
    virtual void SetNormal(int x, int y, const Vector3* n) = 0;
    virtual void GetColour(int x, int y, float* r, float* g, float* b, float* a) = 0;
    virtual void GetIntensity(int x, int y, float* intensity) = 0;
    virtual void GetNormal(int x, int y, Vector3* n) = 0;

    // x mod width and y mod height as non-negative remainders.
    void WrapCoordinates(int* x, int* y) const;

    void* m_data;
    int m_width;
    int m_height;

protected:
    ~VX3D_Bitmap() = default;
};

// 32-bit pixels at byte offset y * pitch + x * 4.
class VX3D_Bitmap_32Bit : public VX3D_Bitmap
{
public:
    VX3D_Bitmap_32Bit(void* data, int width, int height, int pitch);

    void SetPixel(int x, int y, u32 pixel) override;
    void GetPixel(int x, int y, u32* pixel) override;

    int m_pitch;

protected:
    ~VX3D_Bitmap_32Bit() = default;
};

// A8R8G8B8 pixels.
class VX3D_Bitmap_ARGB final : public VX3D_Bitmap_32Bit
{
public:
    using VX3D_Bitmap_32Bit::VX3D_Bitmap_32Bit;

    void SetNormal(int x, int y, const Vector3* n) override;
    void GetColour(int x, int y, float* r, float* g, float* b, float* a) override;
    void GetIntensity(int x, int y, float* intensity) override;
    void GetNormal(int x, int y, Vector3* n) override;
};

// destination (A8R8G8B8, rows destinationPitch bytes apart) := the normal map of the
// tightly packed A8R8G8B8 height (intensity) image source, edges wrapping.
void CreateNormalMapFromHeightMap(const u32* source, int width, int height, u32* destination,
                                  int destinationPitch);
