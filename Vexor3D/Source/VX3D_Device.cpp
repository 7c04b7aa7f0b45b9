// The base device: what every device has and the operations that do not
// depend on the graphics API (opening in three steps, the display-mode change
// that protects the desktop's stored settings, 2D rectangles, the translucent
// flush, clip codes).
#include "VX3D_Device.h"

#include <cstring>

#include "Math/Colour.h"
#include "Math/Rect.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_Camera.h"
#include "VX3D_Clip.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Workspace.h"
#include "VX3D_ZSort.h"

#include "VX3D_ChunkManager.h"

// Carries the part of a device that is independent of the graphics API and leaves the drawing
// itself to calls such as FillRect2D and DrawLineStrip. Opening runs Startup, SetDisplayMode and
// InitialiseRenderState in that order, with 0 as success. A scene starts from default states and
// adds its polygon count to the engine's total when it ends. The 2D rectangles are clipped to the
// camera's viewport before they are passed on, and FlushTranslucent draws the sorted polygons
// last, with depth writes off.
void VX3D_ComputeClipCodes(const Vector4* points, uint32_t count, uint32_t* codes)
{
    for (uint32_t i = 0; i < count; ++i)
        codes[i] = VX3D_ClipCode(points[i]);
}

// The value 255 in the format fields means that no format has been chosen. The open request starts
// at 1, the value for which Open skips its initial Shutdown.
VX3D_Device::VX3D_Device(int slot)
    : m_pZSort(new VX3D_ZSort()),
      m_polygon_count(0),
      m_cursor_anim_offset(0.0f, 0.0f),
      m_screen_scale(1.0f, 1.0f),
      m_pDisplayMode(nullptr),
      m_fullscreen(false),
      m_pWorkspace(nullptr),
      m_open_request(1),
      m_reference_size(800.0f, 600.0f),
      m_pStage0Texture(nullptr),
      m_pCurrentMaterial(nullptr),
      m_current_opacity(0.0f),
      m_specular(0),
      m_light_vertices{nullptr, nullptr, nullptr},
      m_slot(slot),
      m_pCursorSprite(nullptr),
      m_opaque_format(255),
      m_alpha_format(255),
      m_onebit_format(255),
      m_fullalpha_format(255),
      m_backbuffer_format(255),
      m_pDisplayDevice(nullptr),
      m_reference_device(false),
      m_render_width(0.0f),
      m_render_height(0.0f),
      m_vertex_shader_failed(false)
{
    m_pZSort->SetEnabled(true);
}

VX3D_Device::~VX3D_Device()
{
    delete m_pZSort;
    m_pZSort = nullptr;
}

int VX3D_Device::SetDisplayMode(const VX3D_DisplayMode* mode)
{
    // A null mode falls back to the device's current one. The mode passed in is not stored as
    // current here; only the sizes and scales derived from it are.
    if (!mode)
        mode = m_pDisplayMode;
    if (!mode)
    {
        // Nothing to apply: without a mode the device cannot open.
        VX3D_Error("SetDisplayMode(): no display mode.\n");
        return 1;
    }
    m_render_width = static_cast<float>(mode->m_width);
    m_render_height = static_cast<float>(mode->m_height);
    // The factors are 1/800 and 1/600, matching m_reference_size, which is not read here, so a
    // change to one needs a change to the other. A mode of 1024 by 768 gives a scale of 1.28 on
    // both axes.
    m_screen_scale.x = m_render_width * 0.00125f;
    m_screen_scale.y = m_render_height * (1.0f / 600.0f);
    return 0;
}

void VX3D_Device::BeginScene(VX3D_Camera* camera)
{
    m_polygon_count = 0;
    if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
        engine->SetCamera(camera);
    SetDefaultRenderStates();
    if (m_pWorkspace)
        m_pWorkspace->ResetRings();
}

void VX3D_Device::EndScene()
{
    // Added rather than assigned, so several scenes sum up in the engine's counter while the
    // device's own restarts at each BeginScene.
    if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
        engine->m_polygon_count += static_cast<u32>(m_polygon_count);
}

void VX3D_Device::SetDefaultRenderStates()
{
    SetFillMode(3);
    SetBlendMode(2, 1, false, true);
    SetTextureFilter(2);
    SetMipFilter(1);
    SetSpecular(false);
    SetColourModulate(true);
    SetTextureWrap(0);
    // The remembered material state is dropped along with the render states. Until another
    // material becomes current, the DirectX 8 NeedsZSort answers false.
    m_pStage0Texture = nullptr;
    m_pCurrentMaterial = nullptr;
    m_current_opacity = 0.0f;
    m_specular = 0;
}

void VX3D_Device::Shutdown()
{
    ReleaseTextures(1, true);
    delete m_pWorkspace;
    // Cleared because BeginScene and ComputeClipCodes test this pointer, and so that a second
    // Shutdown deletes nothing.
    m_pWorkspace = nullptr;
}

int VX3D_Device::Open(VX3D_DisplayDevice* displayDevice, int request, bool fullscreen, const VX3D_DisplayMode* mode)
{
    if (m_open_request != 1)
        Shutdown();
    // A null display device or a request of 0 keeps the value from the previous opening.
    if (displayDevice)
        m_pDisplayDevice = displayDevice;
    m_fullscreen = fullscreen;
    if (request != 0)
        m_open_request = request;
    // When the first device goes fullscreen, device 1 is destroyed before Startup runs.
    if (m_slot == 0 && fullscreen)
    {
        if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
            engine->DestroyDevice(1);
    }
    if (Startup() != 0)
        return 1;
    if (SetDisplayMode(mode) != 0)
        return 1;
    return InitialiseRenderState();
}

// The numbers are the DISP_CHANGE results of ChangeDisplaySettings.
const char* VX3D_Device::DisplayChangeResultName(long result)
{
    switch (result)
    {
    case 0: return "successful";
    case 1: return "restart";
    case -1: return "failed";
    case -2: return "bad mode";
    case -3: return "not updated";
    case -4: return "bad flags";
    case -5: return "bad param";
    default: return "undefined";
    }
}

int VX3D_Device::ChangeDisplayMode(const VX3D_DisplayMode* mode)
{
    VX3D_ASSERT_AT(mode != nullptr, "VX3D_Device", 409);
    if (!mode)
        mode = m_pDisplayMode;
    if (!mode)
        return 1;  // nothing to re-open in; the device stays as it is

    // Device textures are released while the device still exists; ReleaseDevice comes further
    // down.
    ReleaseTextures(1, true);

    DEVMODEA stored;
    std::memset(&stored, 0, sizeof(stored));
    stored.dmSize = sizeof(stored);
    // This copy of the desktop's registry settings is what gets written back at the end. It has to
    // be taken before the block below overwrites them.
    const BOOL haveStored = EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &stored);

    if (m_pDisplayMode && m_fullscreen)
    {
        DEVMODEA current;
        std::memset(&current, 0, sizeof(current));
        current.dmSize = sizeof(current);
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current);
        // A mismatch only warns. What is written to the registry is the mode Windows reports, not
        // the one the device believes it has.
        if (static_cast<int>(current.dmBitsPerPel) != m_pDisplayMode->m_bits_per_pixel ||
            static_cast<int>(current.dmPelsWidth) != m_pDisplayMode->m_width ||
            static_cast<int>(current.dmPelsHeight) != m_pDisplayMode->m_height)
        {
            VX3D_Warning("windows current display settings don't match VX3D settings.\n    Windows: %ix%ix%i.  VX3D: "
                         "%ix%ix%i\n",
                         static_cast<int>(current.dmPelsWidth), static_cast<int>(current.dmPelsHeight),
                         static_cast<int>(current.dmBitsPerPel), m_pDisplayMode->m_width, m_pDisplayMode->m_height,
                         m_pDisplayMode->m_bits_per_pixel);
        }
        // CDS_NORESET changes the stored settings without switching the screen.
        const LONG r = ChangeDisplaySettingsA(&current, CDS_UPDATEREGISTRY | CDS_NORESET);
        if (r != 0)
            VX3D_Warning("Error modifying registry display settings: %s\n", DisplayChangeResultName(r));
    }

    ReleaseDevice();
    int r = SetDisplayMode(mode);
    if (r == 0)
        r = InitialiseRenderState();

    // Runs even when re-opening failed, so the desktop's settings come back either way. It is
    // skipped when they could not be read, as the structure would then hold no valid mode. A
    // failure here does not alter the returned result.
    if (haveStored)
    {
        const LONG restored = ChangeDisplaySettingsA(&stored, CDS_UPDATEREGISTRY | CDS_NORESET);
        if (restored != 0)
            VX3D_Warning("Error restoring registry display settings: %s\n", DisplayChangeResultName(restored));
    }
    return r;
}

uint32_t VX3D_Device::GetDisplayDeviceFlags() const
{
    if (!m_pDisplayDevice)
        return 0;
    const uint32_t flags = m_pDisplayDevice->GetFlags();
    if (!m_reference_device)
        return flags;
    // The reference rasteriser brings its own transform, shader and stage abilities.
    const uint32_t abilities = VX3D_DISPLAY_HW_VERTEX_PROCESSING | VX3D_DISPLAY_HW_DOT3 | VX3D_DISPLAY_TWO_STAGES;
    // The three ability bits come from the reference flags and the remaining bits from the display
    // device. An ability that only the hardware has is therefore cleared.
    return (flags & ~abilities) | (m_pDisplayDevice->GetReferenceFlags() & abilities);
}

bool VX3D_Device::HasHardwareVertexProcessing() const
{
    return (GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_VERTEX_PROCESSING) != 0;
}

int VX3D_Device::PickTextureFormat(uint32_t textureFlags, int explicitFormat) const
{
    // The first matching flag wins, so the order is a priority: a texture flagged both alpha and
    // one-bit gets the alpha format.
    if (textureFlags & VX3D_TEXFMT_EXPLICIT)
        return explicitFormat;
    if (textureFlags & VX3D_TEXFMT_FULL_ALPHA)
        return m_fullalpha_format;
    if (textureFlags & VX3D_TEXFMT_A8R8G8B8)
        return 8;
    if (textureFlags & VX3D_TEXFMT_BACKBUFFER)
        return m_backbuffer_format;
    if (textureFlags & VX3D_TEXFMT_ALPHA)
        return m_alpha_format;
    if (textureFlags & VX3D_TEXFMT_ONE_BIT)
        return m_onebit_format;
    return m_opaque_format;
}

namespace
{
// The rectangle clipped to the current camera's viewport; false when nothing is left.
bool ClipToViewport(VX3D_Rect* rect)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Camera* camera = engine ? engine->GetCamera() : nullptr;
    // Without a camera nothing is clipped, and the rectangle only has to have a positive size.
    if (!camera)
        return rect->width > 0.0f && rect->height > 0.0f;
    const float* vp = camera->GetViewport();
    const VX3D_Rect viewport = {vp[0], vp[1], vp[2], vp[3]};
    // The rectangle is changed in place. In a viewport 800 wide starting at 0, one at x 780 with
    // width 40 keeps a width of 20; one that merely touches the edge is rejected.
    return ClipRect(rect, &viewport);
}
}  // namespace

void VX3D_Device::DrawRect2D(float x, float y, float width, float height, float depth, const VX3D_Colour* colour,
                             float opacity)
{
    VX3D_Rect rect = {x, y, width, height};
    if (!ClipToViewport(&rect))
        return;
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_TextureMaterial* translucent = engine ? engine->GetTranslucentMaterial() : nullptr;
    if (opacity < 1.0f && translucent)
    {
        // The translucent material is shared, so its opacity is lent for this one call. FillRect2D
        // reads it while building the vertices, which makes restoring it straight afterwards
        // correct.
        const float previous = translucent->m_opacity;
        translucent->m_opacity = opacity;
        FillRect2D(&rect, depth, colour, translucent);
        translucent->m_opacity = previous;
    }
    else
        FillRect2D(&rect, depth, colour, nullptr);
}

void VX3D_Device::DrawRectOutline2D(float x, float y, float width, float height, float depth,
                                    const VX3D_Colour* colour)
{
    VX3D_Rect rect = {x, y, width, height};
    if (!ClipToViewport(&rect))
        return;
    // The corners are those of the clipped rectangle, so a partly visible outline runs along the
    // viewport's edge instead of being left open.
    const float x1 = rect.x, y1 = rect.y;
    const float x2 = rect.x + rect.width, y2 = rect.y + rect.height;
    SetTexture(nullptr, 0);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (VX3D_TextureMaterial* material = engine ? engine->GetDefaultTextureMaterial() : nullptr)
        material->ActivateWithBlend();
    const Vector4 edges[4][2] = {
        {{x1, y1, depth, 1.0f}, {x2, y1, depth, 1.0f}},
        {{x2, y1, depth, 1.0f}, {x2, y2, depth, 1.0f}},
        {{x2, y2, depth, 1.0f}, {x1, y2, depth, 1.0f}},
        {{x1, y2, depth, 1.0f}, {x1, y1, depth, 1.0f}},
    };
    for (const auto& edge : edges)
        DrawLineStrip(edge, colour, 2);
}

void VX3D_Device::DrawLine2D(float x1, float y1, float x2, float y2, const VX3D_Colour* colour)
{
    // Unlike the rectangles, a line is not clipped to the viewport and no material is activated,
    // so the current blend state applies.
    SetTexture(nullptr, 0);
    const Vector4 points[2] = {{x1, y1, 0.0f, 1.0f}, {x2, y2, 0.0f, 1.0f}};
    DrawLineStrip(points, colour, 2);
}

void VX3D_Device::FlushTranslucent(bool clearLights)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine)
    {
        // Chunks and free particles come before the sorted draw, so whatever they add to the
        // sorter is still drawn in this flush.
        if (VX3D_ChunkManager* chunks = engine->GetChunkManager())
            chunks->Render();
        VX3D_GraphicsEngine::DrawParticles(engine->GetFreeParticles());
    }
    // Sorted polygons are tested against depth but do not write it, so one translucent surface
    // cannot hide another drawn later.
    SetZWrite(false);
    SetSpecular(false);
    SetColourModulate(true);
    VX3D_ASSERT_AT(m_pZSort != nullptr, "VX3D_Device", 197);
    if (m_pZSort)
    {
        m_pZSort->Draw();
        AddPolygonCount(m_pZSort->GetDrawnCount());
    }
    SetZWrite(true);
    if (clearLights && engine)
        engine->ClearLights();
}

void VX3D_Device::ComputeClipCodes(const Vector4* points, uint32_t count)
{
    if (count == 0 || !points)
        return;
    if (!m_pWorkspace || !m_pWorkspace->m_clip_codes)
    {
        VX3D_Error("ComputeClipCodes(): the device has no workspace.\n");
        return;
    }
    const uint32_t capacity = m_pWorkspace->GetVertexCapacity();
    // The codes go into a workspace array sized by its vertex capacity. With 5000 points and room
    // for 4096, the last 904 get no code.
    if (count > capacity)
    {
        VX3D_Error("ComputeClipCodes(): %u points exceed the workspace's %u vertices.\n", count, capacity);
        count = capacity;
    }
    VX3D_ComputeClipCodes(points, count, m_pWorkspace->m_clip_codes);
}
