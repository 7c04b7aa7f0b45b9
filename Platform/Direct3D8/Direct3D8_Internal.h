// Internal classes of the Direct3D 8 stand-in: the object, the device, the
// resources and the hooks into the test configuration. Not for the engine:
// the engine sees only Direct3D8.h.
//
// Ownership: the application owns what it creates through its references.
// The device holds a reference on its Direct3D object and keeps references on
// what is bound to it (textures, stream source, indices, render targets). A
// texture level or an implicit device surface counts its references on its
// owner, as the platform does. Resources keep their device's memory alive
// with an internal count that is not the device's reference count, so that a
// resource still bound when the application lets go of everything is no
// cycle: the device's last Release unbinds all and ends the device; its
// memory goes with its last resource.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8Config.h"
#include "Platform/Direct3D8/Direct3D8_Formats.h"
#include "Platform/Direct3D8/Direct3D8_Clipping.h"
#include "Platform/Direct3D8/Direct3D8_Raster.h"
#include "Platform/Direct3D8/Direct3D8_VertexShader.h"
#include "Platform/Direct3D8/Direct3D8_Tiles.h"

namespace vxd3d8 {

class Device;

// The k-th entry of a 16- or 32-bit index array (unaligned reads).
inline UINT ReadIndex(const uint8_t* indices, bool indices32, UINT k)
{
    if (indices32) {
        DWORD d;
        std::memcpy(&d, indices + (size_t)k * 4, 4);
        return d;
    }
    WORD w;
    std::memcpy(&w, indices + (size_t)k * 2, 2);
    return w;
}
class Texture;

// Test configuration hooks (Direct3D8_Config.cpp).
// Counts the call and returns the injected failure, or D3D_OK.
HRESULT CheckCall(D3D8Call call);
void AddLiveObject(int delta);
const D3D8AdapterCard& CardForAdapter(UINT adapter);
bool IsTextureFormatRefused(UINT adapter, D3DFORMAT format);
bool IsDisplayFormatRefused(UINT adapter, D3DFORMAT format);

// The reference count every object of the stand-in shares.
class RefCount {
public:
    ULONG Increment() { return ++m_count; }
    ULONG Decrement() { return --m_count; }
    ULONG Get() const { return m_count.load(); }

private:
    std::atomic<ULONG> m_count{1};
};

// Pixel memory of one surface in its own format. Texture levels keep an
// A8R8G8B8 copy for the sampler, refreshed when the level is unlocked.
class Surface final : public IDirect3DSurface8 {
public:
    enum class Kind { Image, Level, BackBuffer, DepthStencil, RenderTarget };

    // owner: the texture of a level, the device of an implicit surface; null for a standalone one.
    Surface(Device* device, Kind kind, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
            IUnknown* owner);
    bool IsValid() const { return !m_bytes.empty(); }

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    HRESULT GetContainer(REFIID riid, void** ppContainer) override;
    HRESULT GetDesc(D3DSURFACE_DESC* pDesc) override;
    HRESULT LockRect(D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect() override;

    // Owned surfaces (levels, implicit surfaces) are deleted by their owner.
    void DestroyOwned() { delete this; }
    // References the application holds on an implicit surface.
    ULONG ExternalRefs() const { return m_external; }

    D3DFORMAT Format() const { return m_format; }
    Kind GetKind() const { return m_kind; }
    int Width() const { return (int)m_width; }
    int Height() const { return (int)m_height; }
    int Pitch() const { return m_pitch; }
    int BytesPerPixel() const { return m_bpp; }
    uint8_t* Bits() { return m_bytes.data(); }
    const uint8_t* Bits() const { return m_bytes.data(); }
    bool IsLocked() const { return m_locked; }

    // The sampler's A8R8G8B8 copy of a texture level (tightly packed).
    const uint32_t* Texels();
    bool TexelsDirty() const { return m_texels_dirty; }
    void MarkDirty() { m_texels_dirty = true; }

private:
    ~Surface() override;

    Device* m_device;
    IUnknown* m_owner;
    Kind m_kind;
    D3DFORMAT m_format;
    UINT m_width;
    UINT m_height;
    D3DPOOL m_pool;
    DWORD m_usage;
    int m_bpp;
    int m_pitch;
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_texels;
    bool m_texels_dirty = true;
    bool m_locked = false;
    RefCount m_ref;                   // standalone surfaces only
    std::atomic<ULONG> m_external{0}; // owned surfaces: references held by the application
};

class Texture final : public IDirect3DTexture8 {
public:
    Texture(Device* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    bool IsValid() const { return !m_levels.empty(); }

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
    DWORD SetLOD(DWORD LODNew) override;
    DWORD GetLOD() override { return m_lod; }
    DWORD GetLevelCount() override { return (DWORD)m_levels.size(); }
    HRESULT GetLevelDesc(UINT Level, D3DSURFACE_DESC* pDesc) override;
    HRESULT GetSurfaceLevel(UINT Level, IDirect3DSurface8** ppSurfaceLevel) override;
    HRESULT LockRect(UINT Level, D3DLOCKED_RECT* pLockedRect, const RECT* pRect, DWORD Flags) override;
    HRESULT UnlockRect(UINT Level) override;
    HRESULT AddDirtyRect(const RECT*) override { return D3D_OK; }

    int LevelCount() const { return (int)m_levels.size(); }
    Surface* Level(int i) const { return m_levels[(size_t)i]; }
    D3DPOOL Pool() const { return m_pool; }

private:
    ~Texture() override;

    Device* m_device;
    D3DPOOL m_pool;
    DWORD m_priority = 0;
    DWORD m_lod = 0;
    std::vector<Surface*> m_levels;
    RefCount m_ref;
};

// Vertex and index buffers share one implementation over plain bytes.
template <class Interface, class Desc>
class Buffer final : public Interface {
public:
    Buffer(Device* device, UINT length, DWORD usage, DWORD fvfOrFormat, D3DPOOL pool, D3DRESOURCETYPE type);

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDevice(IDirect3DDevice8** ppDevice) override;
    DWORD SetPriority(DWORD PriorityNew) override;
    DWORD GetPriority() override { return m_priority; }
    void PreLoad() override {}
    D3DRESOURCETYPE GetType() override { return m_type; }
    HRESULT Lock(UINT OffsetToLock, UINT SizeToLock, BYTE** ppbData, DWORD Flags) override;
    HRESULT Unlock() override;
    HRESULT GetDesc(Desc* pDesc) override;

    const uint8_t* Data() const { return m_bytes.data(); }
    UINT Size() const { return (UINT)m_bytes.size(); }
    DWORD FormatOrFVF() const { return m_fvf_or_format; }
    bool IsLocked() const { return m_lock_count > 0; }

private:
    ~Buffer() override;

    Device* m_device;
    DWORD m_usage;
    DWORD m_fvf_or_format;
    D3DPOOL m_pool;
    D3DRESOURCETYPE m_type;
    DWORD m_priority = 0;
    int m_lock_count = 0;
    std::vector<uint8_t> m_bytes;
    RefCount m_ref;
};

typedef Buffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC> VertexBuffer;
typedef Buffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC> IndexBuffer;

class Object final : public IDirect3D8 {
public:
    Object();

    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT RegisterSoftwareDevice(void*) override { return D3DERR_INVALIDCALL; }
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER8* pIdentifier) override;
    UINT GetAdapterModeCount(UINT Adapter) override;
    HRESULT EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode) override;
    HRESULT GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode) override;
    HRESULT CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat, D3DFORMAT BackBufferFormat,
                            BOOL Windowed) override;
    HRESULT CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                              D3DRESOURCETYPE RType, D3DFORMAT CheckFormat) override;
    HRESULT CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT SurfaceFormat, BOOL Windowed,
                                       D3DMULTISAMPLE_TYPE MultiSampleType) override;
    HRESULT CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat,
                                   D3DFORMAT RenderTargetFormat, D3DFORMAT DepthStencilFormat) override;
    HRESULT GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps) override;
    HMONITOR GetAdapterMonitor(UINT Adapter) override;
    HRESULT CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                         D3DPRESENT_PARAMETERS* pPresentationParameters,
                         IDirect3DDevice8** ppReturnedDeviceInterface) override;

private:
    ~Object() override;
    bool ValidDeviceType(D3DDEVTYPE type) const { return type == D3DDEVTYPE_HAL || type == D3DDEVTYPE_REF; }

    RefCount m_ref;
};

// A created vertex shader: its tokens, kept as given, and their decoded form.
struct VertexShaderRecord {
    std::vector<DWORD> declaration;
    std::vector<DWORD> function;
    bool hasFunction = false;
    VertexShaderDeclaration decoded;
    VertexShaderProgram program;
};

// The capabilities a device of this type reports on this adapter's card.
D3DCAPS8 CapsFor(UINT adapter, D3DDEVTYPE type);

enum { MAX_STAGES = 8, MAX_TSS = 29, MAX_RENDER_STATES = 256, MAX_SHADER_CONSTANTS = 96 };

class Device final : public IDirect3DDevice8 {
public:
    Device(Object* object, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD behaviour);
    // Builds the swap chain and depth buffer; fails on bad parameters.
    HRESULT Initialise(D3DPRESENT_PARAMETERS* params);

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppvObj) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Device and swap chain (Direct3D8_Device.cpp)
    HRESULT TestCooperativeLevel() override;
    UINT GetAvailableTextureMem() override;
    HRESULT ResourceManagerDiscardBytes(DWORD Bytes) override;
    HRESULT GetDirect3D(IDirect3D8** ppD3D8) override;
    HRESULT GetDeviceCaps(D3DCAPS8* pCaps) override;
    HRESULT GetDisplayMode(D3DDISPLAYMODE* pMode) override;
    HRESULT GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* pParameters) override;
    HRESULT SetCursorProperties(UINT XHotSpot, UINT YHotSpot, IDirect3DSurface8* pCursorBitmap) override;
    void SetCursorPosition(int XScreenSpace, int YScreenSpace, DWORD Flags) override;
    BOOL ShowCursor(BOOL bShow) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* pPresentationParameters) override;
    HRESULT Present(const RECT* pSourceRect, const RECT* pDestRect, HWND hDestWindowOverride,
                    const void* pDirtyRegion) override;
    HRESULT GetBackBuffer(UINT BackBuffer, D3DBACKBUFFER_TYPE Type, IDirect3DSurface8** ppBackBuffer) override;
    HRESULT GetRasterStatus(D3DRASTER_STATUS* pRasterStatus) override;
    void SetGammaRamp(DWORD Flags, const D3DGAMMARAMP* pRamp) override;
    void GetGammaRamp(D3DGAMMARAMP* pRamp) override;
    HRESULT SetRenderTarget(IDirect3DSurface8* pRenderTarget, IDirect3DSurface8* pNewZStencil) override;
    HRESULT GetRenderTarget(IDirect3DSurface8** ppRenderTarget) override;
    HRESULT GetDepthStencilSurface(IDirect3DSurface8** ppZStencilSurface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD Count, const D3DRECT* pRects, DWORD Flags, D3DCOLOR Color, float Z, DWORD Stencil) override;

    // State (Direct3D8_State.cpp)
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE State, D3DMATRIX* pMatrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE State, const D3DMATRIX* pMatrix) override;
    HRESULT SetViewport(const D3DVIEWPORT8* pViewport) override;
    HRESULT GetViewport(D3DVIEWPORT8* pViewport) override;
    HRESULT SetMaterial(const D3DMATERIAL8* pMaterial) override;
    HRESULT GetMaterial(D3DMATERIAL8* pMaterial) override;
    HRESULT SetLight(DWORD Index, const D3DLIGHT8* pLight) override;
    HRESULT GetLight(DWORD Index, D3DLIGHT8* pLight) override;
    HRESULT LightEnable(DWORD Index, BOOL Enable) override;
    HRESULT GetLightEnable(DWORD Index, BOOL* pEnable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE State, DWORD Value) override;
    HRESULT GetRenderState(D3DRENDERSTATETYPE State, DWORD* pValue) override;
    HRESULT GetTexture(DWORD Stage, IDirect3DBaseTexture8** ppTexture) override;
    HRESULT SetTexture(DWORD Stage, IDirect3DBaseTexture8* pTexture) override;
    HRESULT GetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD* pValue) override;
    HRESULT SetTextureStageState(DWORD Stage, D3DTEXTURESTAGESTATETYPE Type, DWORD Value) override;
    HRESULT ValidateDevice(DWORD* pNumPasses) override;
    HRESULT CreateVertexShader(const DWORD* pDeclaration, const DWORD* pFunction, DWORD* pHandle,
                               DWORD Usage) override;
    HRESULT SetVertexShader(DWORD Handle) override;
    HRESULT GetVertexShader(DWORD* pHandle) override;
    HRESULT DeleteVertexShader(DWORD Handle) override;
    HRESULT SetVertexShaderConstant(DWORD Register, const void* pConstantData, DWORD ConstantCount) override;
    HRESULT GetVertexShaderConstant(DWORD Register, void* pConstantData, DWORD ConstantCount) override;
    HRESULT SetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8* pStreamData, UINT Stride) override;
    HRESULT GetStreamSource(UINT StreamNumber, IDirect3DVertexBuffer8** ppStreamData, UINT* pStride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer8* pIndexData, UINT BaseVertexIndex) override;
    HRESULT GetIndices(IDirect3DIndexBuffer8** ppIndexData, UINT* pBaseVertexIndex) override;

    // Resources (Direct3D8_Resources.cpp)
    HRESULT CreateTexture(UINT Width, UINT Height, UINT Levels, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                          IDirect3DTexture8** ppTexture) override;
    HRESULT CreateVertexBuffer(UINT Length, DWORD Usage, DWORD FVF, D3DPOOL Pool,
                               IDirect3DVertexBuffer8** ppVertexBuffer) override;
    HRESULT CreateIndexBuffer(UINT Length, DWORD Usage, D3DFORMAT Format, D3DPOOL Pool,
                              IDirect3DIndexBuffer8** ppIndexBuffer) override;
    HRESULT CreateRenderTarget(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                               BOOL Lockable, IDirect3DSurface8** ppSurface) override;
    HRESULT CreateDepthStencilSurface(UINT Width, UINT Height, D3DFORMAT Format, D3DMULTISAMPLE_TYPE MultiSample,
                                      IDirect3DSurface8** ppSurface) override;
    HRESULT CreateImageSurface(UINT Width, UINT Height, D3DFORMAT Format, IDirect3DSurface8** ppSurface) override;
    HRESULT CopyRects(IDirect3DSurface8* pSourceSurface, const RECT* pSourceRectsArray, UINT cRects,
                      IDirect3DSurface8* pDestinationSurface, const POINT* pDestPointsArray) override;
    HRESULT UpdateTexture(IDirect3DBaseTexture8* pSourceTexture, IDirect3DBaseTexture8* pDestinationTexture) override;
    HRESULT GetFrontBuffer(IDirect3DSurface8* pDestSurface) override;

    // Drawing (Direct3D8_Draw.cpp)
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT StartVertex, UINT PrimitiveCount) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE PrimitiveType, UINT MinIndex, UINT NumVertices, UINT StartIndex,
                                 UINT PrimitiveCount) override;
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT PrimitiveCount, const void* pVertexStreamZeroData,
                            UINT VertexStreamZeroStride) override;
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE PrimitiveType, UINT MinVertexIndex, UINT NumVertexIndices,
                                   UINT PrimitiveCount, const void* pIndexData, D3DFORMAT IndexDataFormat,
                                   const void* pVertexStreamZeroData, UINT VertexStreamZeroStride) override;

    // Bookkeeping used by the resources: counts default-pool resources and the
    // internal references that keep the device's memory alive.
    void ResourceCreated(D3DPOOL pool);
    void ResourceDestroyed(D3DPOOL pool);
    UINT Adapter() const { return m_adapter; }
    std::recursive_mutex& Mutex() { return m_mutex; }
    // Draws everything recorded so far. Whatever reads or writes a target or
    // a texture on the CPU, or frees memory a draw may point into, calls this first.
    void FinishDrawing();

private:
    friend class Surface;
    ~Device() override;

    bool IsLost() const;
    // The application let go: unbind everything, drop the swap chain, give the desktop back.
    void End();
    void ReleaseSwapChain();
    HRESULT CreateSwapChain(const D3DPRESENT_PARAMETERS& params);
    void SetDefaultStates();
    void UnbindAll();
    // Draw-call helpers (Direct3D8_Draw.cpp).
    HRESULT CheckDrawable(D3DPRIMITIVETYPE type, UINT primitiveCount, UINT* vertexCount);
    bool BuildDrawState(DrawState& state);
    // Decodes `count` vertices of the current FVF from `bytes` (each `stride` apart) into m_raster_vertices.
    HRESULT DecodeVertices(const uint8_t* bytes, size_t available, UINT first, UINT count, UINT stride);
    // Assembles and draws primitives over m_raster_vertices; indices (when given) are relative to slot 0.
    void DrawAssembled(const DrawState& state, D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* indices,
                       bool indices32, UINT indexOffset);
    // The common tail of the four draw calls once their arguments are checked: decode, then assemble and draw.
    HRESULT DecodeAndDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* bytes, size_t available,
                          UINT first, UINT count, UINT stride, const uint8_t* indices, bool indices32,
                          UINT indexOffset);
    // The same for untransformed vertices and vertex shaders (Direct3D8_VertexProcessing.cpp): process,
    // clip, map to the viewport, then assemble and draw.
    HRESULT ProcessAndDraw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* bytes, size_t available,
                           UINT first, UINT count, UINT stride, const uint8_t* indices, bool indices32,
                           UINT indexOffset);
    void BuildFrame();

    Object* m_object;
    UINT m_adapter;
    D3DDEVTYPE m_type;
    HWND m_focus;
    DWORD m_behaviour;
    D3DPRESENT_PARAMETERS m_params{};
    bool m_fullscreen_mode_set = false;
    bool m_have_saved_mode = false;
    int m_saved_mode[4] = {0, 0, 0, 0}; // desktop mode before a full-screen device: width, height, bits, refresh
    RefCount m_ref;
    std::atomic<int> m_resources{0}; // live resources; the memory stays while any exists
    std::atomic<bool> m_ended{false};
    std::recursive_mutex m_mutex;

    Surface* m_back_buffer = nullptr;  // owned
    Surface* m_depth_buffer = nullptr; // owned (auto depth stencil); null without one
    IDirect3DSurface8* m_render_target = nullptr; // current target (the back buffer, or a referenced surface)
    IDirect3DSurface8* m_depth_target = nullptr;  // current depth surface, may be null
    int m_default_pool_resources = 0;
    bool m_in_scene = false;

    // State
    DWORD m_render_states[MAX_RENDER_STATES];
    DWORD m_stage_states[MAX_STAGES][MAX_TSS];
    IDirect3DBaseTexture8* m_textures[MAX_STAGES] = {};
    D3DMATRIX m_view, m_projection, m_texture_transforms[8];
    D3DMATRIX m_world[256];
    D3DVIEWPORT8 m_viewport{};
    D3DMATERIAL8 m_material{};
    struct LightSlot {
        D3DLIGHT8 light;
        BOOL enabled;
    };
    std::map<DWORD, LightSlot> m_lights;
    DWORD m_vertex_shader = 0;
    std::map<DWORD, VertexShaderRecord> m_shaders;
    DWORD m_next_shader = 1;
    float m_shader_constants[MAX_SHADER_CONSTANTS][4] = {};
    IDirect3DVertexBuffer8* m_stream = nullptr;
    UINT m_stream_stride = 0;
    IDirect3DIndexBuffer8* m_indices = nullptr;
    UINT m_base_vertex = 0;
    D3DGAMMARAMP m_gamma{};

    // Hardware cursor: a copy of the image given to SetCursorProperties.
    std::vector<uint32_t> m_cursor_image;
    int m_cursor_width = 0;
    int m_cursor_height = 0;
    int m_cursor_hot_x = 0;
    int m_cursor_hot_y = 0;
    std::atomic<int> m_cursor_x{0}; // screen coordinates; written by the cursor thread
    std::atomic<int> m_cursor_y{0};
    bool m_cursor_visible = false;

    // Reused per frame and per draw call.
    std::vector<uint32_t> m_frame;
    std::vector<RasterVertex> m_raster_vertices;
    std::vector<ClipVertex> m_clip_vertices;
    std::vector<uint8_t> m_clip_codes;
    std::vector<uint32_t> m_clip_indices;
    std::unique_ptr<VertexShaderMachine> m_shader_machine;
    TileFrame m_tiles; // draws recorded since the last FinishDrawing
    std::vector<D3DRECT> m_clear_rects;
};

// The surface behind an interface pointer made by this stand-in (null otherwise).
Surface* AsSurface(IDirect3DSurface8* surface);
Texture* AsTexture(IDirect3DBaseTexture8* texture);

} // namespace vxd3d8
