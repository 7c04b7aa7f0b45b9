// VX3D_Device: the one interface through which the engine draws.
//
// Meshes, materials, sprites, fonts, particles and the viewer call these sixty
// virtual operations and never a graphics API. The graphics engine owns up to
// two devices (slots 0 and 1) and marks one current. The base class keeps what
// every device has (slot, display mode, render size, texture formats, the
// depth sorter and the render workspace) and implements the operations that do
// not depend on the graphics API. The virtual operations are declared in slot
// order; keep it that way.
#pragma once

#include <cstdint>

#include "Math/Math3D.h"
#include "Platform/Win32/Win32Types.h"

struct VX3D_Colour;
struct VX3D_Rect;
class VX3D_Camera;
class VX3D_DeviceTexture;
class VX3D_DisplayDevice;
class VX3D_DisplayMode;
class VX3D_Mesh;
class VX3D_Particle;
class VX3D_Sprite;
class VX3D_Texture;
class VX3D_TextureMaterial;
class VX3D_VertexLighting_Group;
class VX3D_Workspace;
class VX3D_ZSort;

// A pre-transformed vertex as the 2D fans, sprites, clipper, workspace and
// depth sorter hand it to the device (FVF XYZRHW | DIFFUSE | TEX1).
struct ScreenVertex
{
    float x, y;         // pixels of the render target
    float z;            // depth 0..1
    float rhw;          // 1/w, never 0
    uint32_t diffuse;   // 0xAARRGGBB
    float u, v;
};
static_assert(sizeof(ScreenVertex) == 28, "ScreenVertex must match its vertex format");

// The same with a specular colour (FVF XYZRHW | DIFFUSE | SPECULAR | TEX1).
struct ScreenVertexSpecular
{
    float x, y;
    float z;
    float rhw;
    uint32_t diffuse;   // 0xAARRGGBB
    uint32_t specular;  // 0x00RRGGBB
    float u, v;
};
static_assert(sizeof(ScreenVertexSpecular) == 32, "ScreenVertexSpecular must match its vertex format");

// Vertex formats of the two screen vertices.
enum : uint32_t
{
    VX3D_FVF_SCREENVERTEX = 0x144,
    VX3D_FVF_SCREENVERTEX_SPECULAR = 0x1C4,
};

// Clip codes in the engine's clip space, where (x, y, z, w) is inside when
// 0 <= x, y, z <= w. Bit set = outside that plane; 0 = inside all six.
enum : uint32_t
{
    VX3D_CLIP_X_LOW = 0x01,   // x < 0
    VX3D_CLIP_X_HIGH = 0x02,  // w - x < 0
    VX3D_CLIP_Y_LOW = 0x04,   // y < 0
    VX3D_CLIP_Y_HIGH = 0x08,  // w - y < 0
    VX3D_CLIP_Z_LOW = 0x10,   // z < 0
    VX3D_CLIP_Z_HIGH = 0x20,  // w - z < 0
    VX3D_CLIP_ALL = 0x3F,
};

// The clip code of one clip-space point. A NaN coordinate counts as outside.
inline uint32_t VX3D_ClipCode(const Vector4& p)
{
    uint32_t code = 0;
    if (!(p.x >= 0.0f)) code |= VX3D_CLIP_X_LOW;
    if (!(p.w - p.x >= 0.0f)) code |= VX3D_CLIP_X_HIGH;
    if (!(p.y >= 0.0f)) code |= VX3D_CLIP_Y_LOW;
    if (!(p.w - p.y >= 0.0f)) code |= VX3D_CLIP_Y_HIGH;
    if (!(p.z >= 0.0f)) code |= VX3D_CLIP_Z_LOW;
    if (!(p.w - p.z >= 0.0f)) code |= VX3D_CLIP_Z_HIGH;
    return code;
}

// Clip codes of count points into codes[0..count).
void VX3D_ComputeClipCodes(const Vector4* points, uint32_t count, uint32_t* codes);

// One of the three vertex-lighting routines (lighting-material modes 0, 1, 2).
typedef void (*VX3D_LightVerticesFunction)(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh);

// Result codes of GetNativeHandle.
enum
{
    VX3D_NATIVE_FOUND = 0,
    VX3D_NATIVE_UNKNOWN_KIND = 1,
    VX3D_NATIVE_NOT_AVAILABLE = 2,
};

// Kinds for GetNativeHandle.
enum
{
    VX3D_NATIVE_RENDER_TARGET = 1,
    VX3D_NATIVE_DEVICE = 3,
};

// Texture flags that pick a device format (first match wins; see PickTextureFormat).
enum : uint32_t
{
    VX3D_TEXFMT_BACKBUFFER = 0x001,
    VX3D_TEXFMT_ALPHA = 0x002,
    VX3D_TEXFMT_FULL_ALPHA = 0x010,
    VX3D_TEXFMT_ONE_BIT = 0x100,
    VX3D_TEXFMT_A8R8G8B8 = 0x200,
    VX3D_TEXFMT_EXPLICIT = 0x400,
};

class VX3D_Device
{
public:
    explicit VX3D_Device(int slot);

    // --- the sixty virtual operations, in slot order
    /* 0 */ virtual ~VX3D_Device();
    /* 1 */ virtual int Startup() = 0;  // 1 on failure
    /* 2 */ virtual int InitialiseRenderState() = 0;
    /* 3 */ virtual int SetDisplayMode(const VX3D_DisplayMode* mode);  // null = the current mode
    /* 4 */ virtual bool IsOpen() = 0;
    /* 5 */ virtual void CopyRenderTargetToTexture(VX3D_Texture* texture, const VX3D_Rect* rect) = 0;
    /* 6 */ virtual void CopyTextureToOffscreen(void* a, void* b) = 0;
    /* 7 */ virtual void FillRect2D(const VX3D_Rect* rect, float depth, const VX3D_Colour* colour,
                                    VX3D_TextureMaterial* material) = 0;
    /* 8 */ virtual void Clear(const VX3D_Rect* rect, const VX3D_Colour* colour) = 0;
    /* 9 */ virtual void Reserved9(int a, int b, int c, int d, int e) = 0;
    /* 10 */ virtual bool ChooseTextureFormats() = 0;
    /* 11 */ virtual void ClearZBuffer(const VX3D_Rect* rect) = 0;
    /* 12 */ virtual void BeginScene(VX3D_Camera* camera);
    /* 13 */ virtual void EndScene();
    /* 14 */ virtual void ReleaseTextures(int kind, bool release) = 0;
    /* 15 */ virtual void* CreateVertexBuffer(uint32_t bytes, uint32_t vertexFormat, const void* data) = 0;
    /* 16 */ virtual void* CreateIndexBuffer(uint32_t bytes, const void* data) = 0;
    // Sets m_vertex_shader_failed when no shader could be made (handle 0 is valid).
    /* 17 */ virtual uint32_t CreateVertexShader(const uint32_t* function, const uint32_t* declaration) = 0;
    /* 18 */ virtual void ReleaseVertexBuffer(void* buffer) = 0;
    /* 19 */ virtual void ReleaseIndexBuffer(void* buffer) = 0;
    /* 20 */ virtual void DeleteVertexShader(uint32_t handle) = 0;
    /* 21 */ virtual VX3D_Sprite* SetCursor(VX3D_Sprite* sprite, bool force) = 0;  // returns the previous sprite
    /* 22 */ virtual int DrawCursor() = 0;
    /* 23 */ virtual void SetGamma(float gamma) = 0;
    /* 24 */ virtual void SetTexture(VX3D_Texture* texture, int stage) = 0;
    /* 25 */ virtual void Present() = 0;
    /* 26 */ virtual void FlipToGDISurface() = 0;
    /* 27 */ virtual void ReleaseDevice() = 0;
    /* 28 */ virtual bool NeedsZSort() = 0;
    /* 29 */ virtual bool Reserved29() = 0;
    /* 30 */ virtual bool Reserved30() = 0;
    /* 31 */ virtual void DrawTriangleFan(const ScreenVertex* v, uint32_t count) = 0;  // 3..16 vertices
    /* 32 */ virtual void DrawTriangleFanSpecular(const ScreenVertexSpecular* v, uint32_t count) = 0;
    /* 33 */ virtual uint32_t PackColour(const VX3D_Colour* colour) = 0;  // 0x00RRGGBB
    /* 34 */ virtual void DrawLineStrip(const Vector4* points, const VX3D_Colour* colour, uint32_t count) = 0;  // 2..9 points
    /* 35 */ virtual void SetBlendMode(int source, int destination, bool alphaTest, bool modulateAlpha) = 0;
    /* 36 */ virtual void SetTextureFilter(int filter) = 0;
    /* 37 */ virtual void SetMipFilter(int filter) = 0;
    /* 38 */ virtual void SetFillMode(int mode) = 0;
    /* 39 */ virtual void SetSpecular(bool on) = 0;
    /* 40 */ virtual void SetColourModulate(bool on) = 0;
    /* 41 */ virtual void SetZWrite(bool on) = 0;
    /* 42 */ virtual void SetZFunc(int function) = 0;
    /* 43 */ virtual void SetTextureWrap(uint32_t flags) = 0;
    /* 44 */ virtual void SetClipping(bool on) = 0;
    /* 45 */ virtual void SetCullMode(int mode) = 0;
    /* 46 */ virtual void SetWorldTransform(const Matrix34& world) = 0;
    /* 47 */ virtual int GetNativeHandle(int kind, void** out) = 0;
    /* 48 */ virtual void DrawSprite2D(VX3D_Sprite* sprite, const Vector3* position, const Vector2* size, float u,
                                       float v, float du, float dv) = 0;
    /* 49 */ virtual void DrawParticle(VX3D_Particle* particle) = 0;
    /* 50 */ virtual void SetCamera(VX3D_Camera* camera) = 0;
    /* 51 */ virtual HWND GetWindowHandle() = 0;
    /* 52 */ virtual void SetCursorPosition(int x, int y) = 0;
    /* 53 */ virtual void SetSoftwareCursor(bool on) = 0;
    /* 54 */ virtual int GetDeviceType() = 0;
    /* 55 */ virtual double GetFreeTextureMemory() = 0;
    /* 56 */ virtual void SetDefaultRenderStates();
    /* 57 */ virtual void Reserved57() = 0;
    /* 58 */ virtual VX3D_DeviceTexture* CreateTexture(VX3D_Device* device, int pixelFormat, int width, int height,
                                                       int mipLevels, uint32_t flags) = 0;
    /* 59 */ virtual void Shutdown();

    // --- non-virtual operations of the base
    // 0 when the device opened, 1 when a step failed.
    int Open(VX3D_DisplayDevice* displayDevice, int request, bool fullscreen, const VX3D_DisplayMode* mode);
    // Re-open in another mode, keeping the desktop's stored display settings.
    int ChangeDisplayMode(const VX3D_DisplayMode* mode);

    VX3D_DisplayDevice* GetDisplayDevice() const { return m_pDisplayDevice; }
    const VX3D_DisplayMode* GetDisplayMode() const { return m_pDisplayMode; }
    bool IsFullscreen() const { return m_fullscreen; }
    int GetPolygonCount() const { return m_polygon_count; }
    int AddPolygonCount(int n)
    {
        m_polygon_count += n;
        return n;
    }
    uint32_t GetDisplayDeviceFlags() const;
    bool HasHardwareVertexProcessing() const;  // bit 3 of the display device's flags
    int GetSlot() const { return m_slot; }
    int GetOpenRequest() const { return m_open_request; }
    VX3D_ZSort* GetZSort() const { return m_pZSort; }
    VX3D_Workspace* GetWorkspace() const { return m_pWorkspace; }
    const Vector2& GetScreenScale() const { return m_screen_scale; }
    const Vector2& GetReferenceSize() const { return m_reference_size; }
    float GetRenderWidth() const { return m_render_width; }
    float GetRenderHeight() const { return m_render_height; }
    VX3D_Sprite* GetCursorSprite() const { return m_pCursorSprite; }

    VX3D_TextureMaterial* GetCurrentMaterial() const { return m_pCurrentMaterial; }
    void SetCurrentMaterial(VX3D_TextureMaterial* material) { m_pCurrentMaterial = material; }
    float GetCurrentOpacity() const { return m_current_opacity; }
    void SetCurrentOpacity(float opacity) { m_current_opacity = opacity; }
    VX3D_Texture* GetStage0Texture() const { return m_pStage0Texture; }
    VX3D_LightVerticesFunction GetLightVertices(int mode) const
    {
        return (mode >= 0 && mode < 3) ? m_light_vertices[mode] : nullptr;
    }

    // The device format a texture with these flags uses (explicitFormat for 0x400).
    int PickTextureFormat(uint32_t textureFlags, int explicitFormat) const;

    void DrawRect2D(float x, float y, float width, float height, float depth, const VX3D_Colour* colour,
                    float opacity);
    void DrawRectOutline2D(float x, float y, float width, float height, float depth, const VX3D_Colour* colour);
    void DrawLine2D(float x1, float y1, float x2, float y2, const VX3D_Colour* colour);
    void FlushTranslucent(bool clearLights);
    // Into the workspace's clip-code array.
    void ComputeClipCodes(const Vector4* points, uint32_t count);

    // Name of a DISP_CHANGE_ result for the display-settings warnings.
    static const char* DisplayChangeResultName(long result);

public:
    // Members are open to the engine units that share the device's state
    // (materials write the current material and opacity, the lighting modes read them).
    VX3D_ZSort* m_pZSort;                  // owned, created by the constructor
    int m_polygon_count;                   // polygons drawn this frame
    Vector2 m_cursor_anim_offset;          // sprite animation offset of the hardware cursor image
    Vector2 m_screen_scale;                // render size / (800, 600)
    const VX3D_DisplayMode* m_pDisplayMode;  // not owned
    bool m_fullscreen;
    VX3D_Workspace* m_pWorkspace;          // owned, created by Startup, deleted by Shutdown
    int m_open_request;                    // 1 until opened; then the display request of Open
    Vector2 m_reference_size;              // 800 x 600 layout size of 2D callers
    VX3D_Texture* m_pStage0Texture;        // not owned
    VX3D_TextureMaterial* m_pCurrentMaterial;  // not owned
    float m_current_opacity;
    int m_specular;
    VX3D_LightVerticesFunction m_light_vertices[3];
    int m_slot;                            // engine device slot 0 or 1
    VX3D_Sprite* m_pCursorSprite;          // not owned
    int m_opaque_format;                   // VX3D_PixelFormat values; 255 until chosen
    int m_alpha_format;
    int m_onebit_format;
    int m_fullalpha_format;
    int m_backbuffer_format;
    VX3D_DisplayDevice* m_pDisplayDevice;  // not owned
    bool m_reference_device;               // the native device is the reference rasteriser
    float m_render_width;
    float m_render_height;
    bool m_vertex_shader_failed;           // the last CreateVertexShader made nothing

private:
    VX3D_Device(const VX3D_Device&) = delete;
    VX3D_Device& operator=(const VX3D_Device&) = delete;
};
