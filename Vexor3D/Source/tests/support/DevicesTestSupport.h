// Test helpers of the device units: a device double that records the calls it
// gets, an engine fixture that resets the stand-in platform (and one that also
// opens a Direct3D 8 device), and a reader of the stand-in's render target.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Math/Colour.h"
#include "Math/Rect.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "DeviceDouble.h"
#include "EngineSetup.h"

namespace devtest
{
// Every report the engine makes while a fixture runs.
struct Reports
{
    std::vector<std::string> errors, warnings, messages;
    void Clear()
    {
        errors.clear();
        warnings.clear();
        messages.clear();
    }
};
// The engine's report callbacks take only the text and no context, so the store has to be
// reachable from a free function. Being a static of an inline function, it is one object for the
// whole program.
inline Reports& GetReports()
{
    static Reports reports;
    return reports;
}
// The text is copied into a string, so the caller's buffer need not outlive the call.
inline void OnError(const char* text) { GetReports().errors.push_back(text); }
inline void OnWarning(const char* text) { GetReports().warnings.push_back(text); }
inline void OnMessage(const char* text) { GetReports().messages.push_back(text); }

// Matches a part of a text, whereas RecordingDevice::Called needs the whole of it.
inline bool AnyContains(const std::vector<std::string>& texts, const char* part)
{
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos)
            return true;
    return false;
}

// A device that records its calls ("SetZWrite(1)") and draws nothing (the
// calls it does not record are the shared double's).
class RecordingDevice : public vx3dtest::DeviceDouble
{
public:
    explicit RecordingDevice(int slot = 0) : vx3dtest::DeviceDouble(slot) {}

    std::vector<std::string> calls;
    int startup_result = 0;
    // A non-zero value makes SetDisplayMode return it before the base class runs, so the base's
    // handling of the mode is skipped.
    int mode_result = 0;
    bool open = true;
    std::vector<std::vector<ScreenVertex>> fans;
    std::vector<std::vector<ScreenVertexSpecular>> specular_fans;
    // Runs parallel to fans, entry for entry; specular fans add nothing here.
    std::vector<VX3D_Texture*> fan_textures;  // stage-0 texture at each fan
    // Vertex and index buffers share this count and the released one, so equal totals mean that
    // each buffer made was given back.
    int buffers_made = 0;
    int buffers_released = 0;
    int shaders_made = 0;
    int shaders_deleted = 0;
    bool fail_shaders = false;

    // Formats like printf into 256 bytes; a longer entry is cut off, not overrun.
    void Log(const char* format, ...)
    {
        char text[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.push_back(text);
    }
    // Compares whole entries, arguments included: "SetTexture(tex,0)" matches, "SetTexture" alone
    // does not.
    bool Called(const char* text) const
    {
        for (const std::string& c : calls)
            if (c == text)
                return true;
        return false;
    }

    int Startup() override
    {
        Log("Startup");
        return startup_result;
    }
    int InitialiseRenderState() override
    {
        Log("InitialiseRenderState");
        return 0;
    }
    int SetDisplayMode(const VX3D_DisplayMode* mode) override
    {
        Log("SetDisplayMode");
        if (mode_result != 0)
            return mode_result;
        return VX3D_Device::SetDisplayMode(mode);
    }
    bool IsOpen() override { return open; }
    void FillRect2D(const VX3D_Rect* r, float, const VX3D_Colour*, VX3D_TextureMaterial*) override
    {
        Log("FillRect2D(%g,%g,%g,%g)", r->x, r->y, r->width, r->height);
    }
    void Clear(const VX3D_Rect*, const VX3D_Colour*) override { Log("Clear"); }
    void ReleaseTextures(int kind, bool release) override { Log("ReleaseTextures(%d,%d)", kind, release ? 1 : 0); }
    void* CreateVertexBuffer(uint32_t, uint32_t, const void*) override
    {
        ++buffers_made;
        // The handle is a heap int, so it is non-null and distinct among live buffers. It must
        // come back through one of the release calls, which delete it as an int.
        return new int(buffers_made);
    }
    void* CreateIndexBuffer(uint32_t, const void*) override
    {
        ++buffers_made;
        return new int(buffers_made);
    }
    uint32_t CreateVertexShader(const uint32_t*, const uint32_t*) override
    {
        ++shaders_made;
        // Rewritten on each call, so a later success clears an earlier failure.
        m_vertex_shader_failed = fail_shaders;
        // Handles start at 101, since the count is raised first. A failed attempt returns 0 but
        // still counts as made.
        return fail_shaders ? 0u : static_cast<uint32_t>(100 + shaders_made);
    }
    void ReleaseVertexBuffer(void* b) override
    {
        // A null handle is ignored and not counted as released.
        if (b)
        {
            ++buffers_released;
            delete static_cast<int*>(b);
        }
    }
    void ReleaseIndexBuffer(void* b) override { ReleaseVertexBuffer(b); }
    void DeleteVertexShader(uint32_t h) override
    {
        ++shaders_deleted;
        Log("DeleteVertexShader(%u)", h);
    }
    // Swaps the sprite in and returns the one it replaced, null if there was none.
    VX3D_Sprite* SetCursor(VX3D_Sprite* s, bool) override
    {
        VX3D_Sprite* previous = m_pCursorSprite;
        m_pCursorSprite = s;
        return previous;
    }
    void SetTexture(VX3D_Texture* t, int stage) override
    {
        // Remembered because DrawTriangleFan stores it with each fan; the log tells only a texture
        // from null, not which texture it was.
        if (stage == 0)
            m_pStage0Texture = t;
        Log("SetTexture(%s,%d)", t ? "tex" : "null", stage);
    }
    void Present() override { Log("Present"); }
    void ReleaseDevice() override { Log("ReleaseDevice"); }
    void DrawTriangleFan(const ScreenVertex* v, uint32_t count) override
    {
        Log("DrawTriangleFan(%u)", count);
        // The vertices are copied, so the record stays valid after the caller reuses or frees its
        // buffer.
        fans.emplace_back(v, v + count);
        fan_textures.push_back(m_pStage0Texture);
    }
    void DrawTriangleFanSpecular(const ScreenVertexSpecular* v, uint32_t count) override
    {
        Log("DrawTriangleFanSpecular(%u)", count);
        specular_fans.emplace_back(v, v + count);
    }
    void DrawLineStrip(const Vector4* p, const VX3D_Colour*, uint32_t count) override
    {
        // A single segment is logged with both ends, so (1,2) to (3,4) gives
        // "DrawLineStrip(1,2-3,4)"; other lengths log only the point count.
        if (count == 2)
            Log("DrawLineStrip(%g,%g-%g,%g)", p[0].x, p[0].y, p[1].x, p[1].y);
        else
            Log("DrawLineStrip(%u)", count);
    }
    void SetBlendMode(int s, int d, bool a, bool m) override
    {
        Log("SetBlendMode(%d,%d,%d,%d)", s, d, a ? 1 : 0, m ? 1 : 0);
    }
    void SetTextureFilter(int f) override { Log("SetTextureFilter(%d)", f); }
    void SetMipFilter(int f) override { Log("SetMipFilter(%d)", f); }
    void SetFillMode(int m) override { Log("SetFillMode(%d)", m); }
    void SetSpecular(bool on) override
    {
        // The base class's state is kept up to date as well as logged, so code reading the member
        // sees the current setting.
        m_specular = on ? 1 : 0;
        Log("SetSpecular(%d)", on ? 1 : 0);
    }
    void SetColourModulate(bool on) override { Log("SetColourModulate(%d)", on ? 1 : 0); }
    void SetZWrite(bool on) override { Log("SetZWrite(%d)", on ? 1 : 0); }
    void SetTextureWrap(uint32_t f) override { Log("SetTextureWrap(%u)", f); }
    void DrawParticle(VX3D_Particle*) override { Log("DrawParticle"); }
    void SetCamera(VX3D_Camera*) override { Log("SetCamera"); }
    void SetCursorPosition(int x, int y) override { Log("SetCursorPosition(%d,%d)", x, y); }
};

// Resets the stand-in, makes an engine with its own options and catches reports.
class EngineFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        VexorMachineReset();
        D3D8_ResetAll();
        // Cleared before the engine is made, so reports from its construction are kept for the
        // test.
        GetReports().Clear();
        cfgVX3D_ALWAYS_FLUSH_BUFFERS = 0;
        engine = vx3dtest::NewEngine("Vexor3D Viewer", &options, OnError, OnWarning, OnMessage);
    }
    void TearDown() override
    {
        // The engine goes first, while the platform state it may still use is intact; the resets
        // follow.
        delete engine;
        // Cleared so that no pointer to the deleted engine is left for the next test.
        g_GraphicsEngine = nullptr;
        D3D8_ResetAll();
        VexorMachineReset();
    }
    // The full start: built-in content and the display devices.
    void Initialise() { ASSERT_EQ(0, engine->Initialise(nullptr, nullptr)); }

    // The engine is given this object's address. As a fixture member it outlives the engine, which
    // TearDown deletes.
    VX3D_StartupOptions options;
    VX3D_GraphicsEngine* engine = nullptr;
};

// The window class the devices create their windows with (the shell registers
// it in the program).
inline void RegisterTestWindowClass(const char* name = "Vexor3D Viewer")
{
    vx3dtest::RegisterViewerWindowClass(name);
}

// The started engine with a Direct3D 8 device open in slot 0 at 800 x 600 x 16.
class OpenDeviceFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Registered before CreateDevice, because the device creates its window with this class.
        RegisterTestWindowClass();
        Initialise();
        VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
        // Stops before FindMode is called on a null display. A fatal failure in SetUp also makes
        // the framework skip the test body.
        ASSERT_NE(primary, nullptr);
        // The cast is unchecked and relies on the arguments 1 and 2 selecting the Direct3D 8
        // device. SetUp does not call SetCurrentDevice, so a test needing a current device should
        // do so itself.
        device = static_cast<VX3D_DeviceDirectX8*>(
            engine->CreateDevice(0, 1, 2, primary, primary->FindMode(800, 600, 16), false));
        ASSERT_NE(device, nullptr);
    }

    VX3D_DeviceDirectX8* device = nullptr;
};
}  // namespace devtest
