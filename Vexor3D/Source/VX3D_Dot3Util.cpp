// Bitmap access and the normal-map builder.
#include "VX3D_Dot3Util.h"

#include "VX3D_Util.h"

#include <cmath>
#include <cstddef>
#include <cstring>

// Turns a height image into a normal map through 32-bit bitmap views that address pixels in the
// memory passed to them. For each pixel the builder reads the intensity of four neighbours, forms
// a slope from them and packs the resulting normal as a colour. The pixel accessors do no range
// check, so coordinates have to go through WrapCoordinates first.
static const char* const kDot3UtilFile = "VX3D_Dot3Util.cpp";

void VX3D_Bitmap::WrapCoordinates(int* x, int* y) const
{
    // The remainder of a negative number is negative in C++, hence the second step: with width
    // 256, -1 becomes 255 and 256 becomes 0. A zero size skips the division.
    if (m_width > 0)
        *x = ((*x % m_width) + m_width) % m_width;
    if (m_height > 0)
        *y = ((*y % m_height) + m_height) % m_height;
    VX3D_ASSERT_AT(*x >= 0 && *x < m_width, kDot3UtilFile, 70);
    VX3D_ASSERT_AT(*y >= 0 && *y < m_height, kDot3UtilFile, 71);
}

VX3D_Bitmap_32Bit::VX3D_Bitmap_32Bit(void* data, int width, int height, int pitch)
    : VX3D_Bitmap(data, width, height), m_pitch(pitch)
{
    VX3D_ASSERT_AT(pitch >= width * 4, kDot3UtilFile, 90);
}

void VX3D_Bitmap_32Bit::SetPixel(int x, int y, u32 pixel)
{
    // The pitch counts bytes, not pixels: with pitch 64, pixel (2, 1) lies at byte 72. The row is
    // widened before multiplying so that large images do not overflow an int.
    memcpy(static_cast<u8*>(m_data) + static_cast<ptrdiff_t>(y) * m_pitch + x * 4, &pixel, 4);
}

void VX3D_Bitmap_32Bit::GetPixel(int x, int y, u32* pixel)
{
    memcpy(pixel, static_cast<const u8*>(m_data) + static_cast<ptrdiff_t>(y) * m_pitch + x * 4, 4);
}

void VX3D_Bitmap_ARGB::GetColour(int x, int y, float* r, float* g, float* b, float* a)
{
    u32 p = 0;
    GetPixel(x, y, &p);
    const float scale = 0.00392157f;
    *r = ((p >> 16) & 0xFF) * scale;
    *g = ((p >> 8) & 0xFF) * scale;
    *b = (p & 0xFF) * scale;
    *a = (p >> 24) * scale;
}

void VX3D_Bitmap_ARGB::GetIntensity(int x, int y, float* intensity)
{
    float r, g, b, a;
    GetColour(x, y, &r, &g, &b, &a);
    *intensity = 0.3f * r + 0.59f * g + 0.11f * b;
}

void VX3D_Bitmap_ARGB::SetNormal(int x, int y, const Vector3* n)
{
    // Maps -1..1 to 0..255 and truncates, so 0 is stored as 127 and GetNormal reads it back as
    // about -0.004. Components must already lie within -1..1.
    const u32 r = static_cast<u32>(static_cast<int>((n->x + 1.0f) * 127.5f)) & 0xFF;
    const u32 g = static_cast<u32>(static_cast<int>((n->y + 1.0f) * 127.5f)) & 0xFF;
    const u32 b = static_cast<u32>(static_cast<int>((n->z + 1.0f) * 127.5f)) & 0xFF;
    SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
}

void VX3D_Bitmap_ARGB::GetNormal(int x, int y, Vector3* n)
{
    u32 p = 0;
    GetPixel(x, y, &p);
    const float scale = 0.00784314f;
    n->x = ((p >> 16) & 0xFF) * scale - 1.0f;
    n->y = ((p >> 8) & 0xFF) * scale - 1.0f;
    n->z = (p & 0xFF) * scale - 1.0f;
}

void CreateNormalMapFromHeightMap(const u32* source, int width, int height, u32* destination,
                                  int destinationPitch)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0)
        return;
    // The source rows must be tightly packed, while the destination has its own pitch. The cast
    // only satisfies the constructor; heights is never written.
    VX3D_Bitmap_ARGB heights(const_cast<u32*>(source), width, height, width * 4);
    VX3D_Bitmap_ARGB normals(destination, width, height, destinationPitch);
    for (int x = 0; x < width; ++x)
    {
        for (int y = 0; y < height; ++y)
        {
            int xl = x - 1, yl = y, xr = x + 1, yr = y;
            heights.WrapCoordinates(&xl, &yl);
            heights.WrapCoordinates(&xr, &yr);
            float left, right, up, down;
            heights.GetIntensity(xl, yl, &left);
            heights.GetIntensity(xr, yr, &right);
            int xu = x, yu = y - 1, xd = x, yd = y + 1;
            heights.WrapCoordinates(&xu, &yu);
            heights.WrapCoordinates(&xd, &yd);
            heights.GetIntensity(xu, yu, &up);
            heights.GetIntensity(xd, yd, &down);
            const float dx = right - left;
            const float dy = down - up;
            // The constant 1 keeps the length from being zero on flat ground. With left 0.2, right
            // 0.6 and dy 0, the length is about 1.077 and the normal about (-0.371, 0, 0.928).
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            Vector3 n;
            n.x = -dx / length;
            n.y = -dy / length;
            n.z = 1.0f / length;
            int wx = x, wy = y;
            normals.WrapCoordinates(&wx, &wy);
            normals.SetNormal(wx, wy, &n);
        }
    }
}
