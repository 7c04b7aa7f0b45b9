// A device that records the state calls materials make and hands out device
// textures backed by plain memory, installed into an engine slot for the tests
// (the other operations are the shared double's).
#pragma once

#include "VX3D_Device.h"
#include "VX3D_DeviceTexture.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_PixelFormat.h"
#include "DeviceDouble.h"
#include "EngineSetup.h"

#include <string>
#include <vector>

namespace sceneb
{

using vx3dtest::InstallDevice;

// Levels of width >> level by height >> level pixels, each level its own buffer.
class MemoryDeviceTexture : public VX3D_DeviceTexture
{
public:
    // Zero or negative levels still give one level. liveCount may be null; otherwise the counter
    // must outlive this texture, because the destructor decrements it.
    MemoryDeviceTexture(int format, int width, int height, int levels, int* liveCount)
        : m_format(format), m_width(width), m_height(height), m_live(liveCount)
    {
        // Only values 1 to 8 are passed on as a pixel format; any other counts as 4 bytes per
        // pixel.
        const int bpp =
            (format >= 1 && format <= 8) ? VX3D_BytesPerPixel(static_cast<VX3D_PixelFormat>(format)) : 4;
        m_bpp = bpp;
        int count = levels > 0 ? levels : 1;
        for (int l = 0; l < count; ++l)
        {
            // A side that shifts down to 0 is held at 1, so 8 x 2 with four levels gives 8 x 2, 4
            // x 1, 2 x 1 and 1 x 1.
            const int w = std::max(1, width >> l);
            const int h = std::max(1, height >> l);
            m_pitches.push_back(w * bpp + 4); // a pitch wider than the row, as devices have
            // The 0xAB fill makes bytes that nobody wrote, row padding included, stand out from
            // zeroed ones.
            m_levels.emplace_back(static_cast<size_t>(m_pitches.back()) * h, 0xAB);
        }
        if (m_live)
            ++*m_live;
    }
    ~MemoryDeviceTexture() override
    {
        if (m_live)
            --*m_live;
    }

    // The rectangle is ignored: the pointer is to the start of the level. On failure the result is
    // null and *pitch is left unset.
    void* Lock(VX3D_Texture*, int* pitch, const RECT*, int level) override
    {
        if (m_refuse_lock || level < 0 || level >= static_cast<int>(m_levels.size()))
            return nullptr;
        *pitch = m_pitches[level];
        // One flag serves all levels, and a second Lock is not rejected.
        m_locked = true;
        return m_levels[level].data();
    }
    void Unlock() override { m_locked = false; }
    IDirect3DSurface8* GetSurface() override { return nullptr; }

    // Rows are found through the level's pitch, not its width, and the bytes are joined lowest
    // first: 0x34, 0x12 reads as 0x1234. Level and coordinates are not checked.
    uint32_t Pixel(int level, int x, int y) const
    {
        const uint8_t* p = m_levels[level].data() + static_cast<size_t>(y) * m_pitches[level] + x * m_bpp;
        uint32_t v = 0;
        for (int i = 0; i < m_bpp; ++i)
            v |= static_cast<uint32_t>(p[i]) << (8 * i);
        return v;
    }
    // The inverse of Pixel(). Bits above the pixel size are dropped, so 0x12345678 in a 2-byte
    // format reads back as 0x5678.
    void SetPixelValue(int level, int x, int y, uint32_t v)
    {
        uint8_t* p = m_levels[level].data() + static_cast<size_t>(y) * m_pitches[level] + x * m_bpp;
        for (int i = 0; i < m_bpp; ++i)
            p[i] = static_cast<uint8_t>(v >> (8 * i));
    }

    int m_format;
    int m_width;
    int m_height;
    int m_bpp;
    bool m_locked = false;
    bool m_refuse_lock = false;
    std::vector<std::vector<uint8_t>> m_levels;
    std::vector<int> m_pitches;
    int* m_live;
};

class FakeDevice : public vx3dtest::DeviceDouble
{
public:
    explicit FakeDevice(int slot) : vx3dtest::DeviceDouble(slot)
    {
        // The five formats all differ, so the format in a recorded request can show which field it
        // was taken from.
        m_opaque_format = VX3D_PIXELFORMAT_R5G6B5;
        m_alpha_format = VX3D_PIXELFORMAT_A4R4G4B4;
        m_onebit_format = VX3D_PIXELFORMAT_A1R5G5B5;
        m_fullalpha_format = VX3D_PIXELFORMAT_A8R8G8B8;
        m_backbuffer_format = VX3D_PIXELFORMAT_X8R8G8B8;
    }

    std::vector<std::string> calls;
    bool needs_zsort = false;
    int live_textures = 0;
    // Entries stay after a texture is destroyed, so follow one only while its texture is known to
    // live.
    std::vector<MemoryDeviceTexture*> created; // not owned: the textures own them
    struct Created
    {
        int format, width, height, levels;
        uint32_t flags;
    };
    // Filled together with created, so the same index in both describes the same texture.
    std::vector<Created> requests;

    void Log(const std::string& s) { calls.push_back(s); }

    void SetTexture(VX3D_Texture* texture, int stage) override
    {
        Log("SetTexture(" + std::string(texture ? "tex" : "null") + "," + std::to_string(stage) + ")");
    }
    bool NeedsZSort() override { return needs_zsort; }
    void SetBlendMode(int s, int d, bool alphaTest, bool modulate) override
    {
        // Flags are logged as 1 or 0, for example "SetBlendMode(5,6,1,0)".
        Log("SetBlendMode(" + std::to_string(s) + "," + std::to_string(d) + "," + std::to_string(alphaTest) +
            "," + std::to_string(modulate) + ")");
    }
    void SetTextureFilter(int f) override { Log("SetTextureFilter(" + std::to_string(f) + ")"); }
    void SetMipFilter(int f) override { Log("SetMipFilter(" + std::to_string(f) + ")"); }
    void SetFillMode(int m) override { Log("SetFillMode(" + std::to_string(m) + ")"); }
    void SetSpecular(bool on) override { Log("SetSpecular(" + std::to_string(on) + ")"); }
    void SetColourModulate(bool on) override { Log("SetColourModulate(" + std::to_string(on) + ")"); }
    int GetDeviceType() override { return 0; } // not a Direct3D 8 device
    VX3D_DeviceTexture* CreateTexture(VX3D_Device*, int pixelFormat, int width, int height, int mipLevels,
                                      uint32_t flags) override
    {
        // The level count is stored as asked for, before the texture raises 0 to 1.
        requests.push_back({pixelFormat, width, height, mipLevels, flags});
        auto* t = new MemoryDeviceTexture(pixelFormat, width, height, mipLevels, &live_textures);
        created.push_back(t);
        return t;
    }
};

} // namespace sceneb
