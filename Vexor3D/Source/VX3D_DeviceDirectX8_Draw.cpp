// VX3D_DeviceDirectX8: clears, pre-transformed fans and line strips, 2D
// rectangles, colour packing, the sorting decision, texture formats and
// device textures, render-target copies, buffers, shaders and gamma.
#include "VX3D_DeviceDirectX8.h"

#include <cmath>
#include <cstring>

#include "Math/Colour.h"
#include "Math/Rect.h"
#include "VX3D_AnimationChannel.h"
#include "VX3D_Camera.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_Database.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Particle.h"
#include "VX3D_ParticleEmitter.h"
#include "VX3D_Sprite.h"
#include "VX3D_Sprite3D.h"
#include "VX3D_SpriteNodeData.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_Texture.h"
#include "VX3D_TextureDirectX8.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_ZSort.h"

namespace
{
// Implements the drawing and resource calls of the device on Direct3D 8. Rectangles and sprites
// are turned into four screen-space vertices and end in DrawTriangleFan, which either draws at
// once or copies them into the 2D batch; line strips and specular fans go straight to the device.
// Most calls first ask FrameDevice and do nothing when it gives null, as it does while a Reset is
// pending. Texture formats are chosen against the back buffer's format, and device textures are
// kept per device slot.
const char kFile[] = "VX3D_DeviceDirectX8";

// 20-byte vertex of the line strips (XYZRHW | DIFFUSE).
struct LineVertex
{
    // The order of the fields must follow kLineFVF: position with rhw first, then the colour.
    // XYZRHW marks the vertices as already in screen space, so Direct3D does not transform them.
    float x, y, z, rhw;
    uint32_t diffuse;
};
static_assert(sizeof(LineVertex) == 20, "line vertices are 20 bytes");
constexpr DWORD kLineFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

constexpr uint32_t kMaxFanVertices = 16;
// Also the size of the stack array in DrawLineStrip, so the count check there is what keeps the
// copy within bounds.
constexpr uint32_t kMaxLinePoints = 9;

// Leaves the top byte at 0 for callers to add an alpha. A colour of 1, 0.5, 0 packs as 0xFF8000,
// and a null colour as black.
uint32_t PackRGB(const VX3D_Colour* colour)
{
    if (!colour)
        return 0;
    return (VX3D_DeviceDirectX8::PackChannel(colour->r) << 16) | (VX3D_DeviceDirectX8::PackChannel(colour->g) << 8) |
           VX3D_DeviceDirectX8::PackChannel(colour->b);
}
}  // namespace

uint32_t VX3D_DeviceDirectX8::PackChannel(float c)
{
    // Clamped so that a channel never carries into its neighbour; NaN packs as 0.
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    // Ties go to the even number in the default rounding mode: 0.5 gives 127.5 and packs as 128.
    return static_cast<uint32_t>(std::nearbyint(c * 255.0f));
}

uint32_t VX3D_DeviceDirectX8::PackColour(const VX3D_Colour* colour)
{
    return PackRGB(colour);
}

void VX3D_DeviceDirectX8::Clear(const VX3D_Rect* rect, const VX3D_Colour* colour)
{
    if (!FrameDevice() || !rect)
        return;
    D3DRECT r;
    // The corners are truncated here, whereas ClearZBuffer rounds them: an edge at 10.6 becomes 10
    // here and 11 there.
    r.x1 = static_cast<LONG>(rect->x);
    r.y1 = static_cast<LONG>(rect->y);
    r.x2 = static_cast<LONG>(rect->x + rect->width);
    r.y2 = static_cast<LONG>(rect->y + rect->height);
    CheckD3D(m_pD3DDevice->Clear(1, &r, D3DCLEAR_TARGET, PackRGB(colour), 0.0f, 0), "m_pD3DDevice->Clear", kFile,
             902);
}

void VX3D_DeviceDirectX8::ClearZBuffer(const VX3D_Rect* rect)
{
    if (!FrameDevice() || !rect)
        return;
    D3DRECT r;
    r.x1 = static_cast<LONG>(std::lround(rect->x));
    r.y1 = static_cast<LONG>(std::lround(rect->y));
    // The far edge is rounded from the sum, not from a rounded width, so rectangles that share an
    // edge also share the pixel boundary. With x 10.4 and width 20.4 the edge is at 30.8 and
    // becomes 31.
    r.x2 = static_cast<LONG>(std::lround(rect->x + rect->width));
    r.y2 = static_cast<LONG>(std::lround(rect->y + rect->height));
    // Depth is cleared to 1.0, the far end of the range; the colour target is left alone.
    m_pD3DDevice->Clear(1, &r, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void VX3D_DeviceDirectX8::CopyTextureToOffscreen(void*, void*)
{
    VX3D_Warning("CopyTextureToOffscreen(): unsupported under DX8.\n");
}

void VX3D_DeviceDirectX8::DrawTriangleFan(const ScreenVertex* v, uint32_t count)
{
    if (!v || count < 3 || count > kMaxFanVertices)
    {
        // A wrapped primitive count or a read past the caller's vertices would follow.
        VX3D_ASSERT_AT(count <= kMaxFanVertices, kFile, 1223);
        VX3D_Error("DrawTriangleFan(): %u vertices refused (3 to 16 allowed).\n", count);
        return;
    }
    VX3D_ASSERT_AT(v[0].rhw != 0.0f, kFile, 1222);
    SetClipping(false);
    SetCullMode(0);
    SetSpecular(false);
    SetColourModulate(true);
    // With batching off the fan is drawn immediately. A fan of n vertices holds n - 2 triangles,
    // so a quad of 4 makes 2.
    if (cfgVX3D_BATCH_2D_FANS == 0)
    {
        if (!FrameDevice())
            return;
        CheckD3D(m_pD3DDevice->SetVertexShader(VX3D_FVF_SCREENVERTEX), "m_pD3DDevice->SetVertexShader", kFile, 1237);
        CheckD3D(m_pD3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, count - 2, v, sizeof(ScreenVertex)),
                 "m_pD3DDevice->DrawPrimitiveUP", kFile, 1238);
        return;
    }
    // The vertices are copied, so the caller may reuse its array on return. If the batch gives no
    // room, this fan is not drawn.
    if (ScreenVertex* out = m_batch_2d.AddFan(count))
        std::memcpy(out, v, count * sizeof(ScreenVertex));
}

void VX3D_DeviceDirectX8::DrawTriangleFanSpecular(const ScreenVertexSpecular* v, uint32_t count)
{
    if (!v || count < 3 || count > kMaxFanVertices)
    {
        VX3D_Error("DrawTriangleFanSpecular(): %u vertices refused (3 to 16 allowed).\n", count);
        return;
    }
    VX3D_ASSERT_AT(v[0].rhw != 0.0f, kFile, 1202);
    SetClipping(false);
    SetCullMode(0);
    SetSpecular(true);
    SetColourModulate(true);
    // Specular fans are drawn directly whatever the batching setting, because the batch hands out
    // ScreenVertex slots and this vertex type differs.
    if (!FrameDevice())
        return;
    CheckD3D(m_pD3DDevice->SetVertexShader(VX3D_FVF_SCREENVERTEX_SPECULAR), "m_pD3DDevice->SetVertexShader", kFile,
             1209);
    CheckD3D(m_pD3DDevice->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, count - 2, v, sizeof(ScreenVertexSpecular)),
             "m_pD3DDevice->DrawPrimitiveUP", kFile, 1210);
}

void VX3D_DeviceDirectX8::DrawLineStrip(const Vector4* points, const VX3D_Colour* colour, uint32_t count)
{
    if (!points || count < 2 || count > kMaxLinePoints)
    {
        VX3D_ASSERT_AT(count < 10, kFile, 1247);
        VX3D_Error("DrawLineStrip(): %u points refused (2 to 9 allowed).\n", count);
        return;
    }
    const uint32_t diffuse = PackRGB(colour);
    LineVertex vertices[kMaxLinePoints];
    for (uint32_t i = 0; i < count; ++i)
    {
        VX3D_ASSERT_AT(points[i].w != 0.0f, kFile, 1255);
        // The w of each point is used unchanged as rhw, so callers pass 1 for plain 2D lines. One
        // colour applies to the whole strip.
        vertices[i] = {points[i].x, points[i].y, points[i].z, points[i].w, diffuse};
    }
    SetClipping(false);
    SetCullMode(0);
    if (!FrameDevice())
        return;
    CheckD3D(m_pD3DDevice->SetVertexShader(kLineFVF), "m_pD3DDevice->SetVertexShader", kFile, 1264);
    // A strip of n points has n - 1 lines: 9 points give 8.
    CheckD3D(m_pD3DDevice->DrawPrimitiveUP(D3DPT_LINESTRIP, count - 1, vertices, sizeof(LineVertex)),
             "m_pD3DDevice->DrawPrimitiveUP", kFile, 1265);
}

void VX3D_DeviceDirectX8::FillRect2D(const VX3D_Rect* rect, float depth, const VX3D_Colour* colour,
                                     VX3D_TextureMaterial* material)
{
    if (!rect)
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // A null material means the engine's default one. Without an engine the quad is still drawn,
    // fully opaque and with the current states.
    if (!material && engine)
        material = engine->GetDefaultTextureMaterial();
    float opacity = 1.0f;
    if (material)
    {
        material->ActivateWithBlend();
        opacity = material->m_opacity;
    }
    SetTexture(nullptr, 0);
    // The material's opacity travels in the vertex alpha. White at opacity 0.5 becomes 0x80FFFFFF,
    // so a later change to the material does not affect a quad already batched.
    const uint32_t diffuse = (PackChannel(opacity) << 24) | PackRGB(colour);
    const float x0 = rect->x, y0 = rect->y;
    const float x1 = rect->x + rect->width, y1 = rect->y + rect->height;
    const ScreenVertex quad[4] = {
        {x0, y0, depth, 1.0f, diffuse, 0.0f, 0.0f},
        {x1, y0, depth, 1.0f, diffuse, 0.0f, 0.0f},
        {x1, y1, depth, 1.0f, diffuse, 0.0f, 0.0f},
        {x0, y1, depth, 1.0f, diffuse, 0.0f, 0.0f},
    };
    DrawTriangleFan(quad, 4);
}

bool VX3D_DeviceDirectX8::NeedsZSort()
{
    if (!m_pCurrentMaterial)
        return false;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Instance* instance = engine ? engine->GetCurrentInstance() : nullptr;
    const bool faded = instance && instance->IsFaded();
    const bool hook = engine && engine->GetMeshVBHook() != nullptr;
    // A destination blend of zero means that the material covers what lies behind it and needs no
    // sorting. A faded instance or a mesh buffer hook overrides this, so even an opaque material
    // is then sorted if the sorter is enabled.
    if (m_pCurrentMaterial->m_destination_blend == D3DBLEND_ZERO && !faded && !hook)
        return false;
    return m_pZSort && m_pZSort->IsEnabled();
}

bool VX3D_DeviceDirectX8::ChooseTextureFormats()
{
    // Kept for the comparison at the end, which tells the caller whether the opaque or alpha
    // choice has changed.
    const int previousOpaque = m_opaque_format;
    const int previousAlpha = m_alpha_format;
    m_opaque_format = m_alpha_format = m_onebit_format = 255;
    m_fullalpha_format = VX3D_PIXELFORMAT_A8R8G8B8;

    // Each list is in order of preference, and the first format the adapter accepts is taken.
    // Reordering entries changes which format is used, not merely which ones are tried.
    static const int kLowOpaque[] = {1, 2, 3, 4, 5}, kLowAlpha[] = {6, 7, 8}, kLowOneBit[] = {7, 8};
    static const int kHighOpaque[] = {4, 5, 2, 3}, kHighAlpha[] = {8, 6, 7}, kHighOneBit[] = {8, 7};
    static const int kMidOpaque[] = {2, 3, 4, 5, 1}, kMidAlpha[] = {6, 8, 7}, kMidOneBit[] = {7, 8};
    struct List
    {
        const int* formats;
        int count;
    };
    VX3D_StartupOptions* options = GetGraphicsEngine() ? GetGraphicsEngine()->GetStartupOptions() : nullptr;
    const int detail = options ? options->m_texture_detail : 2;
    // The middle lists serve as the default, for details 2 and 3 as well as for missing options.
    List opaque{kMidOpaque, 5}, alpha{kMidAlpha, 3}, oneBit{kMidOneBit, 2};
    if (detail == 0 || detail == 1)
        opaque = {kLowOpaque, 5}, alpha = {kLowAlpha, 3}, oneBit = {kLowOneBit, 2};
    else if (detail == 4)
        opaque = {kHighOpaque, 4}, alpha = {kHighAlpha, 3}, oneBit = {kHighOneBit, 2};

    IDirect3D8* d3d = GetDirect3D();
    // The back buffer format must be settled before this point, because support for a texture
    // format is asked relative to it.
    const D3DFORMAT adapterFormat = D3DFormatFromPixelFormat(m_backbuffer_format);
    auto pick = [&](const List& list) {
        if (!d3d)
            return 255;
        for (int i = 0; i < list.count; ++i)
            if (SUCCEEDED(d3d->CheckDeviceFormat(m_adapter, D3DDEVTYPE_HAL, adapterFormat, 0, D3DRTYPE_TEXTURE,
                                                 D3DFormatFromPixelFormat(list.formats[i]))))
                return list.formats[i];
        return 255;
    };
    m_opaque_format = pick(opaque);
    m_alpha_format = pick(alpha);
    m_onebit_format = pick(oneBit);
    if (m_opaque_format == 255)
        VX3D_Error("Couldn't find viable opaque texture format.");
    if (m_alpha_format == 255)
    {
        VX3D_Warning("Graphics card does not support alpha channels\nVisual quality will be affected.");
        // Alpha falls back to opaque before one-bit falls back to alpha, so the replacement
        // carries through. If only format 4 was found for opaque, all three end up as 4; in the
        // reverse order one-bit would stay at 255.
        m_alpha_format = m_opaque_format;
    }
    if (m_onebit_format == 255)
        m_onebit_format = m_alpha_format;
    return m_opaque_format != previousOpaque || m_alpha_format != previousAlpha;
}

VX3D_DeviceTexture* VX3D_DeviceDirectX8::CreateTexture(VX3D_Device* device, int pixelFormat, int width, int height,
                                                      int mipLevels, uint32_t flags)
{
    // A null device means this one. The cast is unchecked, so any device passed in has to be a
    // DirectX 8 device. The result is null when memory runs out.
    VX3D_DeviceDirectX8* owner = static_cast<VX3D_DeviceDirectX8*>(device ? device : this);
    return new (std::nothrow) VX3D_TextureDirectX8(owner, static_cast<VX3D_PixelFormat>(pixelFormat), width, height,
                                                   mipLevels, flags);
}

void VX3D_DeviceDirectX8::ReleaseTextures(int /*kind*/, bool release)
{
    if (!release)
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return;
    // Visits the textures of every database the engine lists but releases only this slot's device
    // texture. The VX3D_Texture objects stay, so their device textures can be created again.
    for (VX3D_Database* db = engine->GetFirstDatabase(); db; db = engine->GetNextDatabase(db))
        for (VX3D_DatabaseElement* e = db->GetFirstTexture(); e; e = e->GetNextTexture())
            static_cast<VX3D_Texture*>(e)->ReleaseDeviceTexture(m_slot);
}

void VX3D_DeviceDirectX8::CopyRenderTargetToTexture(VX3D_Texture* texture, const VX3D_Rect* rect)
{
    if (!FrameDevice() || !texture)
        return;
    RECT source;
    // A given rectangle lands in the texture's top left corner, whatever its place on the target.
    // A null rectangle copies the entire target.
    POINT destination = {0, 0};
    if (rect)
        rect->RectFromFloats(&source);
    IDirect3DSurface8* target = nullptr;
    // GetRenderTarget adds a reference to the surface, which the Release at the end gives back; a
    // new early return in between would have to do the same.
    if (FAILED(CheckD3D(m_pD3DDevice->GetRenderTarget(&target), "m_pD3DDevice->GetRenderTarget", kFile, 2097)) ||
        !target)
        return;
    // The device texture is made on demand. Creation can fail, hence the null checks that follow.
    if (!texture->GetDeviceTexture(m_slot))
        texture->CreateDeviceTexture(m_slot);
    VX3D_DeviceTexture* deviceTexture = texture->GetDeviceTexture(m_slot);
    if (IDirect3DSurface8* surface = deviceTexture ? deviceTexture->GetSurface() : nullptr)
        CheckD3D(m_pD3DDevice->CopyRects(target, rect ? &source : nullptr, rect ? 1 : 0, surface,
                                         rect ? &destination : nullptr),
                 "m_pD3DDevice->CopyRects", kFile, 2107);
    target->Release();
}

void* VX3D_DeviceDirectX8::CreateVertexBuffer(uint32_t bytes, uint32_t vertexFormat, const void* data)
{
    VX3D_ASSERT_AT(m_pD3DDevice != nullptr, kFile, 347);
    if (!FrameDevice())
        return nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    // A buffer in the default pool does not survive a Reset: it has to be released before one and
    // created anew after it. Write-only means that its contents should not be read back through a
    // lock.
    if (FAILED(CheckD3D(m_pD3DDevice->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, vertexFormat, D3DPOOL_DEFAULT,
                                                         &buffer),
                        "m_pD3DDevice->CreateVertexBuffer", kFile, 350)))
        return nullptr;
    BYTE* p = nullptr;
    if (SUCCEEDED(CheckD3D(buffer->Lock(0, bytes, &p, 0), "vertex_buffer->Lock", kFile, 356)))
    {
        // Null data is allowed and leaves the buffer's contents undefined until the caller fills
        // it.
        if (p && data)
            std::memcpy(p, data, bytes);
        CheckD3D(buffer->Unlock(), "vertex_buffer->Unlock", kFile, 358);
    }
    // The caller owns the reference and gives it back through ReleaseVertexBuffer.
    return buffer;
}

void* VX3D_DeviceDirectX8::CreateIndexBuffer(uint32_t bytes, const void* data)
{
    VX3D_ASSERT_AT(m_pD3DDevice != nullptr, kFile, 330);
    if (!FrameDevice())
        return nullptr;
    IDirect3DIndexBuffer8* buffer = nullptr;
    // Indices are 16-bit and the size is in bytes, so 300 indices need 600. The pool and its rules
    // are the same as for vertex buffers.
    if (FAILED(CheckD3D(m_pD3DDevice->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT,
                                                        &buffer),
                        "m_pD3DDevice->CreateIndexBuffer", kFile, 333)))
        return nullptr;
    BYTE* p = nullptr;
    if (SUCCEEDED(CheckD3D(buffer->Lock(0, bytes, &p, 0), "index_buffer->Lock", kFile, 339)))
    {
        if (p && data)
            std::memcpy(p, data, bytes);
        CheckD3D(buffer->Unlock(), "index_buffer->Unlock", kFile, 341);
    }
    return buffer;
}

void VX3D_DeviceDirectX8::ReleaseVertexBuffer(void* buffer)
{
    // The pointer is cast unchecked, so it must come from CreateVertexBuffer and not from the
    // index buffer call. Null is ignored.
    if (buffer)
        static_cast<IDirect3DVertexBuffer8*>(buffer)->Release();
}

void VX3D_DeviceDirectX8::ReleaseIndexBuffer(void* buffer)
{
    if (buffer)
        static_cast<IDirect3DIndexBuffer8*>(buffer)->Release();
}

uint32_t VX3D_DeviceDirectX8::CreateVertexShader(const uint32_t* function, const uint32_t* declaration)
{
    // Set before anything can fail, so that both early returns leave it set; only a successful
    // creation clears it.
    m_vertex_shader_failed = true;
    if (!FrameDevice())
        return 0;
    DWORD handle = 0;
    // Direct3D takes the declaration before the function, the reverse of this method's parameters.
    // A returned handle of 0 stands for failure.
    if (FAILED(CheckD3D(m_pD3DDevice->CreateVertexShader(declaration, function, &handle, 0),
                        "m_pD3DDevice->CreateVertexShader", kFile, 366)))
        return 0;
    m_vertex_shader_failed = false;
    return handle;
}

void VX3D_DeviceDirectX8::DeleteVertexShader(uint32_t handle)
{
    // Tests the device pointer itself and not FrameDevice, so a shader can still be deleted while
    // a Reset is pending.
    if (m_pD3DDevice)
        m_pD3DDevice->DeleteVertexShader(handle);
}

int VX3D_DeviceDirectX8::GetNativeHandle(int kind, void** out)
{
    switch (kind)
    {
    case VX3D_NATIVE_RENDER_TARGET:
    {
        if (!FrameDevice() || !out)
            return VX3D_NATIVE_NOT_AVAILABLE;
        IDirect3DSurface8* surface = nullptr;
        // The surface comes with a reference that passes to the caller, who must release it. The
        // device returned by the next case gets no added reference here.
        CheckD3D(m_pD3DDevice->GetRenderTarget(&surface), "m_pD3DDevice->GetRenderTarget", kFile, 1450);
        *out = surface;
        return VX3D_NATIVE_FOUND;
    }
    case VX3D_NATIVE_DEVICE:
        // None while a Reset is pending: the buffer paths then draw nothing.
        if (out)
            *out = FrameDevice();
        // Found is reported even when the pointer stored is null, so callers have to test the
        // pointer as well as the result.
        return VX3D_NATIVE_FOUND;
    // These kinds are recognised but have nothing to return, which callers can tell apart from an
    // unknown kind.
    case 0:
    case 2:
    case 4:
        return VX3D_NATIVE_NOT_AVAILABLE;
    default:
        return VX3D_NATIVE_UNKNOWN_KIND;
    }
}

double VX3D_DeviceDirectX8::GetFreeTextureMemory()
{
    // The result is 0 when the mode does not count as a hardware mode or there is no device. The
    // unsigned cast keeps sizes of 2 GB and more positive.
    if (VX3D_DisplayMode::IsHardwareMode(m_pDisplayMode) && m_pD3DDevice)
        return static_cast<double>(static_cast<unsigned>(m_pD3DDevice->GetAvailableTextureMem()));
    return 0.0;
}

void VX3D_DeviceDirectX8::BuildGammaRamp(float gamma, uint16_t ramp[256])
{
    // A higher gamma lowers the exponent and so brightens the middle tones. At 0.4 the ramp is
    // practically linear and entry 51, one fifth of the way, is about 13107; at 0.9 the exponent
    // is 0.5 and the same entry is about 29308.
    const float e = 1.4f - gamma;
    for (int i = 0; i < 256; ++i)
    {
        const double v = 65535.0 * std::pow(static_cast<double>(static_cast<float>(i) * (1.0f / 255.0f)),
                                            static_cast<double>(e));
        // Clamped: an exponent below zero would overflow the 16-bit entry.
        if (!(v > 0.0))
            ramp[i] = 0;
        else if (v >= 65535.0)
            ramp[i] = 65535;
        else
            ramp[i] = static_cast<uint16_t>(v);
    }
}

void VX3D_DeviceDirectX8::SetGamma(float gamma)
{
    if (!m_pD3DDevice)
        return;
    D3DGAMMARAMP ramp;
    uint16_t values[256];
    BuildGammaRamp(gamma, values);
    // The three channels share one curve, so the setting changes brightness without tinting the
    // picture.
    for (int i = 0; i < 256; ++i)
        ramp.red[i] = ramp.green[i] = ramp.blue[i] = values[i];
    m_pD3DDevice->SetGammaRamp(D3DSGR_NO_CALIBRATION, &ramp);
}

namespace
{
// Texture coordinates of a texture whose size is not a power of two are scaled
// to the part of the power-of-two device texture that holds the image.
float PowerOfTwoShare(int size)
{
    if (size <= 0)
        return 1.0f;
    int p = 1;
    // The bound on p stops the shift before it would overflow an int. A size of 640 gives 1024 and
    // a share of 0.625; 256 is already a power of two and gives 1.
    while (p < size && p < (1 << 30))
        p <<= 1;
    return p == size ? 1.0f : static_cast<float>(size) / static_cast<float>(p);
}
}  // namespace

void VX3D_DeviceDirectX8::DrawSprite2D(VX3D_Sprite* sprite, const Vector3* position, const Vector2* size, float u,
                                       float v, float du, float dv)
{
    // The sprite's texture is not bound here and its material is not activated, so the caller must
    // have done both.
    if (!sprite || !position || !size)
        return;
    const float opacity = sprite->GetMaterial() ? sprite->GetMaterial()->m_opacity : 1.0f;
    // PackColour leaves the top byte at 0, so adding the shifted opacity cannot carry. A sprite
    // without a material is opaque.
    const uint32_t diffuse = PackColour(&sprite->GetColour()) + (PackChannel(opacity) << 24);
    if (VX3D_Texture* texture = sprite->GetTexture())
    {
        const float su = PowerOfTwoShare(texture->GetWidth());
        const float sv = PowerOfTwoShare(texture->GetHeight());
        // Both the start and the extent are scaled. For a texture 640 wide, u 0 and du 1 become 0
        // and 0.625, which ends at the image's edge and not in the padding.
        u *= su;
        du *= su;
        v *= sv;
        dv *= sv;
    }
    // The sprites' shared scratch quad; a local one only if no sprite made it.
    ScreenVertex local[4];
    // Sharing one buffer between sprites works because DrawTriangleFan draws or copies the
    // vertices before it returns. The same holds for the local array.
    ScreenVertex* quad = VX3D_Sprite::GetScratchCapacity() >= 4 && VX3D_Sprite::GetScratchBuffer()
                             ? VX3D_Sprite::GetScratchBuffer()
                             : local;
    const float x = position->x, y = position->y, z = position->z;
    const float sx = size->x, sy = size->y;
    quad[0] = {x, y, z, 1.0f, diffuse, u, v};
    quad[1] = {x + sx, y, z, 1.0f, diffuse, u + du, v};
    quad[2] = {x + sx, y + sy, z, 1.0f, diffuse, u + du, v + dv};
    quad[3] = {x, y + sy, z, 1.0f, diffuse, u, v + dv};
    SetSpecular(false);
    SetColourModulate(true);
    DrawTriangleFan(quad, 4);
}

void VX3D_DeviceDirectX8::DrawParticle(VX3D_Particle* particle)
{
    VX3D_ParticleEmitter* source = particle ? particle->GetTemplate() : nullptr;
    VX3D_SpriteNodeData* definition = source ? source->GetDefinition() : nullptr;
    if (!definition)
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const float now = engine ? engine->GetTime() : 0.0f;
    const float age = particle->GetAge();
    // The particle's animation runs from its own birth; the clock is put back after.
    const float saved = VX3D_AnimationChannel::SetTime(now - age);
    // Growth is linear and equal on both axes: at a rate of 2, age 1.5 adds 3 to the width and the
    // height. A negative rate shrinks the particle, and once either side reaches 0 it is no longer
    // drawn.
    const float growth = source->GetExpansionRate() * age;
    const Vector2 size(growth + definition->GetSize().x, growth + definition->GetSize().y);
    VX3D_Sprite* sprite = definition->GetSprite();
    if (size.x > 0.0f && size.y > 0.0f && sprite)
    {
        // The update must follow the clock change and precede the reading of the colour, so that
        // the sprite gets the colour for this particle's age.
        definition->Update();
        sprite->SetColour(definition->GetColour());
        VX3D_ASSERT_AT(definition->IsBillboard(), kFile, 2146);
        if (VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr)
            VX3D_Sprite3D::DrawBillboard3D(sprite, camera, particle->GetPosition(), size);
    }
    VX3D_AnimationChannel::SetTime(saved);
}
