// VX3D_DeviceDirectX8: the Direct3D 8 implementation of VX3D_Device.
//
// Split by topic: _Startup.cpp (construction, opening, window, display mode,
// frame bracket, reset, release), _State.cpp (state caches and state
// operations, camera and world transform), _Draw.cpp (clears, fans, lines,
// 2D rectangles and sprites, particles, texture formats, buffers, shaders,
// gamma), _Cursor.cpp (cursor and the 2D fan batch).
//
// Device kind 2 is the same device on Direct3D's reference rasteriser.
#pragma once

#include <atomic>
#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_Batch2D.h"
#include "VX3D_Device.h"
#include "VX3D_RenderStateCache.h"

// 0 flush render buffers only for a flagged bad driver, 1 always, 2 never.
extern int cfgVX3D_ALWAYS_FLUSH_BUFFERS;

class VX3D_DeviceDirectX8 : public VX3D_Device
{
public:
    explicit VX3D_DeviceDirectX8(int slot, int deviceType = 1);
    ~VX3D_DeviceDirectX8() override;

    // --- start-up, window, display mode and reset
    int Startup() override;
    int InitialiseRenderState() override;
    int SetDisplayMode(const VX3D_DisplayMode* mode) override;
    bool IsOpen() override { return m_pD3DDevice != nullptr; }
    void BeginScene(VX3D_Camera* camera) override;
    void EndScene() override;
    void Present() override;
    void FlipToGDISurface() override;
    void ReleaseDevice() override;
    HWND GetWindowHandle() override { return m_window; }
    int GetDeviceType() override { return m_device_type; }
    void Shutdown() override;

    // --- render states
    void SetTexture(VX3D_Texture* texture, int stage) override;
    void SetBlendMode(int source, int destination, bool alphaTest, bool modulateAlpha) override;
    void SetTextureFilter(int filter) override;
    void SetMipFilter(int filter) override;
    void SetFillMode(int mode) override;
    void SetSpecular(bool on) override;
    void SetColourModulate(bool on) override;
    void SetZWrite(bool on) override;
    void SetZFunc(int function) override;
    void SetTextureWrap(uint32_t flags) override;
    void SetClipping(bool on) override;
    void SetCullMode(int mode) override;
    void SetWorldTransform(const Matrix34& world) override;
    void SetCamera(VX3D_Camera* camera) override;
    void SetDefaultRenderStates() override;

    // --- drawing, texture formats, buffers and gamma
    void CopyRenderTargetToTexture(VX3D_Texture* texture, const VX3D_Rect* rect) override;
    void CopyTextureToOffscreen(void* a, void* b) override;
    void FillRect2D(const VX3D_Rect* rect, float depth, const VX3D_Colour* colour,
                    VX3D_TextureMaterial* material) override;
    void Clear(const VX3D_Rect* rect, const VX3D_Colour* colour) override;
    void Reserved9(int, int, int, int, int) override {}
    bool ChooseTextureFormats() override;
    void ClearZBuffer(const VX3D_Rect* rect) override;
    void ReleaseTextures(int kind, bool release) override;
    void* CreateVertexBuffer(uint32_t bytes, uint32_t vertexFormat, const void* data) override;
    void* CreateIndexBuffer(uint32_t bytes, const void* data) override;
    uint32_t CreateVertexShader(const uint32_t* function, const uint32_t* declaration) override;
    void ReleaseVertexBuffer(void* buffer) override;
    void ReleaseIndexBuffer(void* buffer) override;
    void DeleteVertexShader(uint32_t handle) override;
    void SetGamma(float gamma) override;
    bool NeedsZSort() override;
    bool Reserved29() override { return true; }
    bool Reserved30() override { return true; }
    void DrawTriangleFan(const ScreenVertex* v, uint32_t count) override;
    void DrawTriangleFanSpecular(const ScreenVertexSpecular* v, uint32_t count) override;
    uint32_t PackColour(const VX3D_Colour* colour) override;
    void DrawLineStrip(const Vector4* points, const VX3D_Colour* colour, uint32_t count) override;
    int GetNativeHandle(int kind, void** out) override;
    void DrawSprite2D(VX3D_Sprite* sprite, const Vector3* position, const Vector2* size, float u, float v, float du,
                      float dv) override;
    void DrawParticle(VX3D_Particle* particle) override;
    double GetFreeTextureMemory() override;
    void Reserved57() override { Reserved60(); }
    VX3D_DeviceTexture* CreateTexture(VX3D_Device* device, int pixelFormat, int width, int height, int mipLevels,
                                      uint32_t flags) override;

    // --- cursor
    VX3D_Sprite* SetCursor(VX3D_Sprite* sprite, bool force) override;
    int DrawCursor() override { return 0; }
    void SetCursorPosition(int x, int y) override;
    void SetSoftwareCursor(bool on) override;

    /* 60 */ virtual void Reserved60() {}

    // --- cached setters (also used by the dot3 paths)
    HRESULT SetRenderState(int index, uint32_t value);
    HRESULT SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value);
    HRESULT SetTextureCached(IDirect3DBaseTexture8* texture, uint32_t stage);

    IDirect3DDevice8* GetD3DDevice() const { return m_pD3DDevice; }
    // True from a failed Reset until one succeeds: the frames in between make
    // no native call at all (they draw nothing, and nothing is reported).
    bool IsResetPending() const { return m_reset_pending; }
    const VX3D_RenderStateCache& GetStateCache() const { return m_state_cache; }
    VX3D_RenderStateCache& GetStateCache() { return m_state_cache; }
    VX3D_Batch2D& GetBatch2D() { return m_batch_2d; }
    uint32_t GetFramesPresented() const { return m_frames_presented; }
    bool IsSoftwareCursor() const { return m_software_cursor; }
    void GetCursorPosition(float* x, float* y) const;
    const D3DPRESENT_PARAMETERS& GetPresentParameters() const { return m_present_parameters; }
    uint32_t GetAdapter() const { return m_adapter; }
    D3DDEVTYPE GetD3DDeviceType() const { return m_d3d_device_type; }
    VX3D_Texture* GetCursorTexture() const { return m_pCursorTexture; }
    IDirect3DSurface8* GetCursorSurface() const { return m_pCursorSurface; }

    // Copies level 0 of source into target scaled to the target's size
    // (nearest texel); both hold 32-bit texels.
    static void CopyTextureScaled(VX3D_Texture* source, VX3D_Texture* target, int slot);
    void UpdateHardwareCursor();

    // Builds the 256-entry gamma ramp SetGamma loads.
    static void BuildGammaRamp(float gamma, uint16_t ramp[256]);
    // round(c x 255) per channel, each channel clamped to 0..255.
    static uint32_t PackChannel(float c);

private:
    int CreateDevice(const VX3D_DisplayMode* mode);
    void PlaceWindow(const VX3D_DisplayMode* mode);
    void ReleaseDirect3DDevice();
    void ResetDevice();
    // The native device for a frame's calls: null while a Reset is pending.
    IDirect3DDevice8* FrameDevice() const { return m_reset_pending ? nullptr : m_pD3DDevice; }
    void UnbindResources();
    // The cursor sprite's animation and the software cursor, just before a present.
    void PresentCursor();
    void DeleteCursorTexture();

    uint32_t m_adapter;                      // Direct3D adapter ordinal
    IDirect3DDevice8* m_pD3DDevice;          // owned; null when not open
    IDirect3DSurface8* m_pCursorSurface;     // owned hardware cursor image
    VX3D_Texture* m_pCursorTexture;          // owned
    float m_cursor_x;                        // software cursor, reference units
    float m_cursor_y;
    uint32_t m_frames_presented;             // since the native device was created
    HWND m_window;                           // owned
    D3DPRESENT_PARAMETERS m_present_parameters;
    std::atomic<bool> m_software_cursor;     // read by the cursor thread
    VX3D_Batch2D m_batch_2d;
    VX3D_RenderStateCache m_state_cache;
    int m_device_type;                       // 1 or 2 (reference rasteriser)
    D3DDEVTYPE m_d3d_device_type;            // what the native device was created as
    bool m_reset_pending;                    // a Reset failed; try again next frame
};

// Creates the device window, or moves and sizes an existing one.
void CreateDeviceWindow(HWND* window, int width, int height, bool popup, uint32_t adapter);
