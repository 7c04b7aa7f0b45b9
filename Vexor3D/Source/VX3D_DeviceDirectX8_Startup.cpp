// VX3D_DeviceDirectX8: construction, the three opening steps, the device
// window, creation of the native device, the frame bracket with lost-device
// recovery, release and shutdown.
#include "VX3D_DeviceDirectX8.h"

#include <cstring>
#include <mutex>

#include "Platform/Win32/Win32.h"
#include "VX3D_D3DUtil.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_VertexLighting.h"
#include "VX3D_Workspace.h"
#include "VX3D_WorkspaceDirectX8.h"

// Opens a Direct3D 8 device in stages, runs frames on it and takes it down again. Startup only
// picks the workspace; SetDisplayMode then goes through CreateDevice to make the window and the
// native device, which InitialiseRenderState needs before it can send default states. BeginScene
// tests for a lost device and hands it to ResetDevice, which reuses the m_present_parameters that
// CreateDevice filled. If that Reset fails, m_reset_pending stays set, and EndScene, Present and
// the cached state setters send nothing to the device until a later BeginScene succeeds.
int cfgVX3D_ALWAYS_FLUSH_BUFFERS = 0;

namespace
{
const char kFile[] = "VX3D_DeviceDirectX8";

// Null when there is no engine, so callers must test the result.
VX3D_StartupOptions* Options()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetStartupOptions() : nullptr;
}
}  // namespace

// Every deviceType other than the reference one is stored as the DirectX8 type. No native object
// is made here; m_d3d_device_type is a placeholder until CreateDevice succeeds.
VX3D_DeviceDirectX8::VX3D_DeviceDirectX8(int slot, int deviceType)
    : VX3D_Device(slot),
      m_adapter(0),
      m_pD3DDevice(nullptr),
      m_pCursorSurface(nullptr),
      m_pCursorTexture(nullptr),
      m_cursor_x(0.0f),
      m_cursor_y(0.0f),
      m_frames_presented(0),
      m_window(nullptr),
      m_software_cursor(true),
      m_device_type(deviceType == VX3D_DEVICE_TYPE_REFERENCE ? VX3D_DEVICE_TYPE_REFERENCE
                                                              : VX3D_DEVICE_TYPE_DIRECTX8),
      m_d3d_device_type(D3DDEVTYPE_HAL),
      m_reset_pending(false)
{
    std::memset(&m_present_parameters, 0, sizeof(m_present_parameters));
    m_batch_2d.m_vertices.SetCapacity(4);
    m_batch_2d.m_fan_sizes.SetCapacity(4);
    m_batch_2d.m_commands.SetCapacity(4);
    m_light_vertices[0] = LightVerticesMode0;
    m_light_vertices[1] = LightVerticesMode1;
    m_light_vertices[2] = LightVerticesMode2;
    // Start with nothing known, so the first value set for each state is sent instead of being
    // taken as already in place.
    m_state_cache.Invalidate();
}

VX3D_DeviceDirectX8::~VX3D_DeviceDirectX8()
{
    Shutdown();
}

// Chooses whether the workspace is created with buffer flushing, and returns 1 only when Direct3D
// itself is unavailable. The setting decides as follows: 0 flushes only for a bad driver, 1
// flushes on every driver, 2 never flushes.
int VX3D_DeviceDirectX8::Startup()
{
    if (!GetDirect3D())
        return 1;
    m_adapter = m_pDisplayDevice ? m_pDisplayDevice->GetAdapter() : 0;
    const bool bad = m_pDisplayDevice && m_pDisplayDevice->GetBadDriver() == 1;
    if (bad)
        VX3D_Warning("Detected bad Matrox G400 driver.\n");
    if (cfgVX3D_ALWAYS_FLUSH_BUFFERS == 2 && bad)
    {
        VX3D_Warning("Ignoring bad driver as requested by cfgVX3D_ALWAYS_FLUSH_BUFFERS=2.\n");
        VX3D_Warning("Your card may perform irregularly.\n");
        delete m_pWorkspace;
        m_pWorkspace = VX3D_WorkspaceDirectX8::Create(0);
        return 0;
    }
    // Value 2 with a bad driver has already returned above, so a 2 arriving here comes with a good
    // driver and gives false.
    const bool flush = cfgVX3D_ALWAYS_FLUSH_BUFFERS == 1 || (cfgVX3D_ALWAYS_FLUSH_BUFFERS != 2 && bad);
    if (flush)
    {
        if (cfgVX3D_ALWAYS_FLUSH_BUFFERS == 1)
            VX3D_Warning("D3D buffer flush requested by cfgVX3D_ALWAYS_FLUSH_BUFFERS=1.\n");
        else
            VX3D_Warning("D3D buffer flush requested to work around driver bugs.\n");
    }
    // Deleting first lets Startup run again without leaking the previous workspace; deleting null
    // does nothing.
    delete m_pWorkspace;
    m_pWorkspace = VX3D_WorkspaceDirectX8::Create(flush ? 1 : 0);
    return 0;
}

// A null mode means the mode already stored in m_pDisplayMode. The base class must accept the mode
// before CreateDevice runs, and a nonzero result from either step leaves the window unshown.
int VX3D_DeviceDirectX8::SetDisplayMode(const VX3D_DisplayMode* mode)
{
    if (!mode)
        mode = m_pDisplayMode;
    if (VX3D_Device::SetDisplayMode(mode) != 0)
        return 1;
    const int r = CreateDevice(mode);
    if (r != 0)
        return r;
    ShowWindow(m_window, SW_SHOWNORMAL);
    UpdateWindow(m_window);
    SetFocus(m_window);
    const VX3D_Rect all = {0.0f, 0.0f, m_render_width, m_render_height};
    const VX3D_Colour black = {0.0f, 0.0f, 0.0f};
    // The contents of a new back buffer are undefined, so a black frame is put up at once.
    // CreateDevice has just zeroed m_frames_presented, so this Present brings it to 1.
    Clear(&all, &black);
    Present();
    return 0;
}

// Fills m_present_parameters, picks hardware or reference rendering and creates the native device.
// Returns 1 on failure with m_pD3DDevice null, which the frame methods test for. The parameters
// must stay intact afterwards, because ResetDevice passes the same structure to Reset.
int VX3D_DeviceDirectX8::CreateDevice(const VX3D_DisplayMode* mode)
{
    IDirect3D8* d3d = GetDirect3D();
    if (!d3d || !mode)
        return 1;

    // Decides whether the window is placed before or after device creation. It must come first
    // when no window exists, since hDeviceWindow needs a handle, and it also does when the desktop
    // is smaller than the mode in either direction: 1024x600 against 1024x768 gives true.
    bool windowFirst = m_window == nullptr;
    DEVMODEA desktop;
    std::memset(&desktop, 0, sizeof(desktop));
    desktop.dmSize = sizeof(desktop);
    if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &desktop))
    {
        if (static_cast<int>(desktop.dmPelsWidth) < mode->m_width ||
            static_cast<int>(desktop.dmPelsHeight) < mode->m_height)
            windowFirst = true;
    }

    D3DFORMAT format;
    std::memset(&m_present_parameters, 0, sizeof(m_present_parameters));
    if (m_fullscreen)
    {
        m_backbuffer_format = mode->m_pixel_format;
        format = D3DFormatFromPixelFormat(mode->m_pixel_format);
        m_present_parameters.Windowed = FALSE;
        m_present_parameters.SwapEffect = D3DSWAPEFFECT_FLIP;
    }
    else
    {
        // A windowed Direct3D 8 back buffer has to match the desktop format, so the mode's own
        // pixel format is ignored here and the adapter's current one is used.
        D3DDISPLAYMODE current;
        std::memset(&current, 0, sizeof(current));
        d3d->GetAdapterDisplayMode(m_adapter, &current);
        format = current.Format;
        m_backbuffer_format = PixelFormatFromD3DFormat(current.Format);
        m_present_parameters.Windowed = TRUE;
        m_present_parameters.SwapEffect = D3DSWAPEFFECT_COPY;
    }

    // Kind 2 always takes the reference rasteriser.
    D3DDEVTYPE type = D3DDEVTYPE_REF;
    // Hardware needs all three: a device not set to reference, a hardware mode, and an adapter
    // that accepts this format in this windowed or fullscreen state. If one fails, type stays at
    // the reference rasteriser.
    if (m_device_type != VX3D_DEVICE_TYPE_REFERENCE && VX3D_DisplayMode::IsHardwareMode(mode) &&
        SUCCEEDED(d3d->CheckDeviceType(m_adapter, D3DDEVTYPE_HAL, format, format, m_fullscreen ? FALSE : TRUE)))
        type = D3DDEVTYPE_HAL;
    m_reference_device = type == D3DDEVTYPE_REF;

    m_present_parameters.BackBufferWidth = static_cast<UINT>(m_render_width);
    m_present_parameters.BackBufferHeight = static_cast<UINT>(m_render_height);
    m_present_parameters.BackBufferFormat = format;
    // D3DSWAPEFFECT_COPY permits just one back buffer, and multisampling would need the discard
    // swap effect, so these two values are tied to the swap effects chosen above.
    m_present_parameters.BackBufferCount = 1;
    m_present_parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    // The depth buffer belongs to the device, so Reset recreates it along with the back buffer and
    // no code here has to release it.
    m_present_parameters.EnableAutoDepthStencil = TRUE;
    m_present_parameters.AutoDepthStencilFormat = D3DFMT_D16;
    m_present_parameters.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    if (windowFirst)
        PlaceWindow(mode);
    m_present_parameters.hDeviceWindow = m_window;
    m_present_parameters.FullScreen_RefreshRateInHz = 0;
    m_present_parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    // Without D3DCREATE_FPU_PRESERVE Direct3D switches the calling thread's FPU to single
    // precision, which would change double arithmetic elsewhere in the program.
    DWORD behaviour = D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE;
    behaviour |= (GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_VERTEX_PROCESSING) ? D3DCREATE_MIXED_VERTEXPROCESSING
                                                                               : D3DCREATE_SOFTWARE_VERTEXPROCESSING;

    // The focus window is the main window: slot 0's, which is this one for slot 0.
    HWND focus = m_window;
    if (m_slot != 0)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        VX3D_Device* main = engine ? engine->GetDevice(0) : nullptr;
        if (main)
            focus = main->GetWindowHandle();
    }
    // When slot 0 has no window yet, this device's own window serves as focus window.
    HRESULT hr = d3d->CreateDevice(m_adapter, type, focus ? focus : m_window, behaviour, &m_present_parameters,
                                   &m_pD3DDevice);
    if (FAILED(hr))
    {
        m_pD3DDevice = nullptr;
        ReportD3DWarning("CreateDevice", hr);
        return 1;
    }
    m_d3d_device_type = type;
    m_reset_pending = false;
    if (!windowFirst)
        PlaceWindow(mode);

    // A new swap chain starts its own count; FlipToGDISurface depends on whether it is odd or
    // even.
    m_frames_presented = 0;
    if (VX3D_StartupOptions* options = Options())
        SetSoftwareCursor(m_fullscreen ? options->m_software_cursor_fullscreen != 0
                                       : options->m_software_cursor_windowed != 0);
    m_batch_2d.Create(this, 1000);
    return 0;
}

// Records the mode as current before sizing the window, so ReleaseDirect3DDevice can later compare
// it with the desktop. Only a windowed device on adapter 0 gets a framed window; fullscreen or any
// other adapter gets a popup.
void VX3D_DeviceDirectX8::PlaceWindow(const VX3D_DisplayMode* mode)
{
    const bool popup = !(m_adapter == 0 && !m_fullscreen);
    m_pDisplayMode = mode;
    CreateDeviceWindow(&m_window, mode->m_width, mode->m_height, popup, m_adapter);
}

// Creates the window if the handle is null, otherwise moves and resizes the existing one. It sits
// at the top left corner of the adapter's monitor, or at 0,0 if the monitor can't be queried.
void CreateDeviceWindow(HWND* window, int width, int height, bool popup, uint32_t adapter)
{
    const DWORD style = popup ? WS_POPUP : WS_OVERLAPPEDWINDOW;
    int x = 0, y = 0;
    IDirect3D8* d3d = GetDirect3D();
    HMONITOR monitor = d3d ? d3d->GetAdapterMonitor(adapter) : nullptr;
    MONITORINFO info;
    std::memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    if (monitor && GetMonitorInfoA(monitor, &info))
    {
        x = info.rcMonitor.left;
        y = info.rcMonitor.top;
    }
    int w = width, h = height;
    // width and height are the client area, so a framed window must be larger. If the frame took 4
    // pixels on each side, a width of 640 would give left -4 and right 644, so w is 648.
    if (!popup)
    {
        RECT rect = {0, 0, width, height};
        AdjustWindowRect(&rect, style, FALSE);
        w = rect.right - rect.left;
        h = rect.bottom - rect.top;
    }
    if (!*window)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        // The same string is both class name and caption, so a window class must already be
        // registered under the engine's title.
        const char* name = engine && engine->GetTitle() ? engine->GetTitle() : "Vexor3D Viewer";
        *window = CreateWindowExA(0, name, name, style, x, y, w, h, nullptr, nullptr, GetModuleHandleA(nullptr),
                                  nullptr);
    }
    else
        SetWindowPos(*window, nullptr, x, y, w, h, 0);
}

int VX3D_DeviceDirectX8::InitialiseRenderState()
{
    ChooseTextureFormats();
    if (m_pD3DDevice)
        SetDefaultRenderStates();
    return 0;
}

void VX3D_DeviceDirectX8::UnbindResources()
{
    // Bound streams and textures hold references that would keep released
    // objects (and the device itself) alive.
    if (!m_pD3DDevice)
        return;
    m_pD3DDevice->SetStreamSource(0, nullptr, 0);
    m_pD3DDevice->SetIndices(nullptr, 0);
    m_pD3DDevice->SetTexture(0, nullptr);
    m_pD3DDevice->SetTexture(1, nullptr);
    // The cache still lists the textures just unbound; left alone, binding one of them again would
    // count as a repeat and be skipped.
    m_state_cache.Invalidate();
}

// Needs a non-null m_pD3DDevice, which BeginScene checks. Reset fails while default-pool resources
// exist, so engine resources, workspace buffers and the 2D batch are let go first and the buffers
// rebuilt only after success. Reset also returns device states to their defaults, which is why the
// cache must have been invalidated by UnbindResources.
void VX3D_DeviceDirectX8::ResetDevice()
{
    // What is released now goes through the native device as usual.
    m_reset_pending = false;
    if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
        engine->ReleaseDeviceResources(m_slot);
    if (m_pWorkspace)
        m_pWorkspace->ReleaseBuffers();
    m_batch_2d.ReleaseBuffer();
    UnbindResources();
    HRESULT hr = m_pD3DDevice->Reset(&m_present_parameters);
    if (FAILED(hr))
    {
        ReportD3DError("m_pD3DDevice->Reset", hr, kFile, 943);
        m_reset_pending = true;  // skip frames until a Reset succeeds
        return;
    }
    if (m_pWorkspace)
        m_pWorkspace->CreateBuffers();
    m_batch_2d.Create(this, 1000);
    // The new buffers hold nothing yet, and the frame's clears went to the old
    // ones: clear colour and depth, or the frame is drawn against a stale depth.
    m_pD3DDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void VX3D_DeviceDirectX8::BeginScene(VX3D_Camera* camera)
{
    VX3D_ASSERT_AT(m_pD3DDevice != nullptr, kFile, 933);
    if (!m_pD3DDevice)
        return;  // no native device: the frame is skipped
    const HRESULT level = m_pD3DDevice->TestCooperativeLevel();
    // The second case covers a Reset that failed earlier although the device now reports D3D_OK:
    // it still has to be reset before use.
    if (level == D3DERR_DEVICENOTRESET || (m_reset_pending && level == D3D_OK))
        ResetDevice();
    if (m_reset_pending)
        return;  // the reset failed: the whole frame is skipped, the next one tries again
    VX3D_Device::BeginScene(camera);
    CheckD3D(m_pD3DDevice->BeginScene(), "m_pD3DDevice->BeginScene", kFile, 952);
}

void VX3D_DeviceDirectX8::EndScene()
{
    VX3D_Device::EndScene();
    if (!m_pD3DDevice || m_reset_pending)
        return;
    // Queued 2D drawing must reach the device inside the scene bracket, so it is flushed before
    // the native EndScene.
    m_batch_2d.Flush();
    CheckD3D(m_pD3DDevice->EndScene(), "m_pD3DDevice->EndScene", kFile, 961);
}

void VX3D_DeviceDirectX8::Present()
{
    if (m_reset_pending)
        return;
    if (m_pCursorSprite && m_pD3DDevice)
        PresentCursor();
    if (m_pD3DDevice)
    {
        // The result is not examined here; the state of the device is tested at the next
        // BeginScene.
        m_pD3DDevice->Present(nullptr, nullptr, nullptr, nullptr);
        ++m_frames_presented;
    }
}

// One back buffer makes a flip chain of two surfaces, so an even number of presents puts the first
// surface in front again. After 3 frames one more Present makes 4; after 4 nothing is done.
void VX3D_DeviceDirectX8::FlipToGDISurface()
{
    if (m_frames_presented & 1u)
        Present();
}

// Direct3D resources hold references to their device, so they are released before it; otherwise
// its Release would not destroy it.
void VX3D_DeviceDirectX8::ReleaseDevice()
{
    if (VX3D_GraphicsEngine* engine = GetGraphicsEngine())
        engine->ReleaseDeviceResources(m_slot);
    if (m_pWorkspace)
        m_pWorkspace->ReleaseBuffers();
    ReleaseDirect3DDevice();
}

// Releases the native device and, for fullscreen on adapter 0, fits the window to the desktop size
// stored in the registry. A larger desktop resizes the window before the release, a smaller one
// after it: from a 640x480 mode to 1024x768 it grows first, from 1024x768 to 800x600 it shrinks
// last.
void VX3D_DeviceDirectX8::ReleaseDirect3DDevice()
{
    m_batch_2d.ReleaseBuffer();

    bool resizeAfter = false;
    int desktopWidth = 0, desktopHeight = 0;
    if (m_fullscreen && m_adapter == 0 && m_pDisplayMode && m_window)
    {
        DEVMODEA stored;
        std::memset(&stored, 0, sizeof(stored));
        stored.dmSize = sizeof(stored);
        if (EnumDisplaySettingsA(nullptr, ENUM_REGISTRY_SETTINGS, &stored))
        {
            desktopWidth = static_cast<int>(stored.dmPelsWidth);
            desktopHeight = static_cast<int>(stored.dmPelsHeight);
            const int w = m_pDisplayMode->m_width, h = m_pDisplayMode->m_height;
            if (desktopWidth > w || desktopHeight > h)
                SetWindowPos(m_window, nullptr, 0, 0, desktopWidth, desktopHeight, 0);
            else if (desktopWidth < w || desktopHeight < h)
                resizeAfter = true;
        }
    }

    if (m_pCursorSurface)
    {
        m_pCursorSurface->Release();
        m_pCursorSurface = nullptr;
    }
    if (m_pD3DDevice)
    {
        UnbindResources();
        m_pD3DDevice->ShowCursor(FALSE);
        m_pD3DDevice->Release();
        m_pD3DDevice = nullptr;
    }
    m_reset_pending = false;
    if (resizeAfter)
        SetWindowPos(m_window, nullptr, 0, 0, desktopWidth, desktopHeight, 0);
}

// Also run by the destructor. The window goes last because the device presents into it, and the
// handle is cleared so that a second pass doesn't destroy it again.
void VX3D_DeviceDirectX8::Shutdown()
{
    ReleaseTextures(1, true);
    VX3D_Device::Shutdown();
    ReleaseDevice();
    DeleteCursorTexture();
    if (m_window)
    {
        DestroyWindow(m_window);
        m_window = nullptr;
    }
}
