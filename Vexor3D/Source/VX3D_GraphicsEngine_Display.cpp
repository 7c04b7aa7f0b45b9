// VX3D_GraphicsEngine: display devices and device slots.
//
// Once per idle pass the application asks the engine to bring its two device
// slots in line with the start-up options (UpdateDisplay). Every change of a
// device (creation, destruction, mode change) runs under the device lock, the
// same lock the cursor thread holds while it hands the cursor position to the
// devices (UpdateCursor), so that thread never reaches a device in mid-change.
#include <mutex>

#include "Math/Rect.h"
#include "Platform/Win32/Win32.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"

// A slot other than 0 or 1 leaves the current slot unchanged. An empty slot does become current
// and also returns null, so the return value alone does not tell the two cases apart.
VX3D_Device* VX3D_GraphicsEngine::SetCurrentDevice(int slot)
{
    if (slot != 0 && slot != 1)
        return nullptr;
    m_current_device_slot = slot;
    return m_pDevices[slot];
}

// Swaps pointers and deletes nothing: the device that was in the slot goes back to the caller, who
// then has to dispose of it. With a bad slot the caller's own device comes back, so the result is
// whatever the engine did not keep.
VX3D_Device* VX3D_GraphicsEngine::AttachDevice(int slot, VX3D_Device* device)
{
    if (slot != 0 && slot != 1)
        return device;
    std::lock_guard<std::recursive_mutex> guard(m_device_lock);
    VX3D_Device* previous = m_pDevices[slot];
    m_pDevices[slot] = device;
    return previous;
}

bool VX3D_GraphicsEngine::IsDeviceReady(int slot) const
{
    VX3D_Device* device = GetDevice(slot);
    return device && device->IsOpen();
}

HWND VX3D_GraphicsEngine::GetWindowHandle() const
{
    // Held across the null test and the call, so that DestroyDevice on another thread cannot
    // delete the main device between the two.
    std::lock_guard<std::recursive_mutex> guard(m_device_lock);
    if (!m_pDevices[0])
    {
        VX3D_Warning("GetWindowHandle(): No main device.");
        return nullptr;
    }
    return m_pDevices[0]->GetWindowHandle();
}

// Writes the same flag that CreateDevice and ApplyDisplaySettings clear while they work on a
// device.
void VX3D_GraphicsEngine::OnActivate(bool active, bool /*minimised*/)
{
    m_active.store(active, std::memory_order_release);
}

void VX3D_GraphicsEngine::OnSize(int, int, int) {}

void VX3D_GraphicsEngine::DestroyDevice(int slot)
{
    if (slot != 0 && slot != 1)
        return;
    // The lock is recursive because CreateDevice and ApplyDisplaySettings call in here while they
    // already hold it.
    std::lock_guard<std::recursive_mutex> guard(m_device_lock);
    VX3D_Device* device = m_pDevices[slot];
    if (!device)
        return;
    // The user word of the main window dies with the window. It is read while the window still
    // exists, and CreateDevice writes it into the next main window.
    if (slot == 0)
    {
        if (HWND window = device->GetWindowHandle())
            m_saved_window_user_data = GetWindowLongA(window, GWL_USERDATA);
    }
    device->ReleaseTextures(1, true);
    // It stays in its slot while it shuts down, so that it releases its
    // registered objects; the device lock keeps the cursor thread away.
    delete device;
    m_pDevices[slot] = nullptr;
}

// Replaces whatever the slot holds. On failure the slot ends up empty, the active flag stays clear
// and null is returned; the old device is gone by then and cannot be brought back.
VX3D_Device* VX3D_GraphicsEngine::CreateDevice(int slot, int deviceType, int request, VX3D_DisplayDevice* display,
                                               VX3D_DisplayMode* mode, bool fullscreen)
{
    if (slot != 0 && slot != 1)
        return nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_device_lock);
    m_active.store(false, std::memory_order_release);
    DestroyDevice(slot);
    // The slot stays current after the call; UpdateDisplay goes back to slot 0 once both slots are
    // done.
    SetCurrentDevice(slot);

    // Kind 2 is the same device on the reference rasteriser; any other kind is a mistake.
    VX3D_ASSERT_AT(deviceType == VX3D_DEVICE_TYPE_DIRECTX8 || deviceType == VX3D_DEVICE_TYPE_REFERENCE,
                   "VX3D_GraphicsEngine", 525);
    VX3D_Device* device = new VX3D_DeviceDirectX8(slot, deviceType);
    // The slot is filled before Open, so the failure path below can clean up through DestroyDevice
    // like any other device.
    m_pDevices[slot] = device;
    if (device->Open(display, request, fullscreen, mode) != 0)
    {
        // The failed device's window never got the saved word: destroying it
        // must not replace the word with that window's empty one.
        const LONG_PTR saved = m_saved_window_user_data;
        DestroyDevice(slot);
        m_saved_window_user_data = saved;
        return nullptr;
    }
    m_active.store(true, std::memory_order_release);
    // The user word is restored before the callback runs, so the callback already finds it on the
    // new window. Slot 1 gets neither.
    if (slot == 0)
    {
        if (HWND window = device->GetWindowHandle())
            SetWindowLongA(window, GWL_USERDATA, m_saved_window_user_data);
        if (m_device_created)
            m_device_created(this, device);
    }
    device->Present();
    return device;
}

// Compares the slot with the options and picks the smallest step that fits: nothing, a mode change
// in place, or a new device. Returns 1 when no device could be created, even in the fallback mode,
// and 0 otherwise, which includes a bad slot or missing options.
int VX3D_GraphicsEngine::ApplyDisplaySettings(int slot, int request, bool force)
{
    if (slot != 0 && slot != 1)
        return 0;
    VX3D_StartupOptions* options = m_startup_options;
    if (!options)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(m_device_lock);

    VX3D_Device* device = m_pDevices[slot];
    // Mode and cursor are noted before the device can be destroyed: the mode for the comparison
    // below and as the way back from a failed mode change, the cursor to be handed to the device
    // that results.
    const VX3D_DisplayMode* notedMode = device ? device->GetDisplayMode() : nullptr;
    VX3D_Sprite* notedCursor = device ? device->GetCursorSprite() : nullptr;
    // No display chosen for this slot means the slot is to be empty: its device is destroyed and
    // the function ends with success.
    if (device && !options->m_display_device[slot])
    {
        DestroyDevice(slot);
        device = nullptr;
    }

    VX3D_DisplayDevice* display = options->m_display_device[slot];
    if (!display)
        return 0;

    const bool fullscreen = slot == 0 ? options->m_fullscreen != 0 : true;
    VX3D_DisplayMode* mode = options->m_display_mode[slot];

    // A fullscreen-only display cannot show a window, so the primary display takes its place;
    // request 3 forces the same swap for slot 0. If there is no primary, the chosen display stays.
    if (display->GetFlags() & VX3D_DISPLAY_FULLSCREEN_ONLY)
    {
        if (!fullscreen || (slot == 0 && request == 3))
        {
            if (VX3D_DisplayDevice* primary = GetPrimaryDisplayDevice())
                display = primary;
        }
    }
    // Comes after the swap above, because the mode has to be looked up on the display that will
    // really be used.
    if (request == 3)
        mode = display->FindMode(800, 600, 16);

    bool recreate = force || !device;
    // Modes are compared by address, not by width, height and depth.
    const bool modeChanged = notedMode != mode;
    if (device)
    {
        if (device->GetDeviceType() != options->m_device_type || device->IsFullscreen() != fullscreen ||
            device->GetDisplayDevice() != display)
            recreate = true;
    }
    if (!recreate && !modeChanged)
        return 0;

    m_active.store(false, std::memory_order_release);
    // A device in slot 1 turns even a plain mode change into a full recreation. The in-place
    // branch further down always has a device, since a null one has already set recreate; if the
    // new mode fails there, the noted mode is set again.
    if (recreate || m_pDevices[1])
    {
        device = CreateDevice(slot, options->m_device_type, request, display, mode, fullscreen);
        if (!device)
        {
            VX3D_DisplayDevice* fallbackDisplay = options->m_display_device[slot];
            VX3D_DisplayMode* fallback = fallbackDisplay ? fallbackDisplay->FindMode(800, 600, 16) : nullptr;
            // Stored in the options so that later passes compare against the fallback mode and do
            // not ask for the failed one again.
            options->m_display_mode[slot] = fallback;
            device = fallback ? CreateDevice(slot, options->m_device_type, request, display, fallback, fullscreen)
                              : nullptr;
            if (!device)
                return 1;  // the active flag stays clear
        }
    }
    else if (device->ChangeDisplayMode(mode) != 0)
        device->ChangeDisplayMode(notedMode);

    // The option counts in tenths: a setting of 8 gives 0.8. Gamma and cursor are applied after
    // either route, since a newly created device has not been given them yet.
    device->SetGamma(static_cast<float>(options->m_gamma) * 0.1f);
    device->SetCursor(notedCursor, true);
    device->Present();
    m_active.store(true, std::memory_order_release);
    return 0;
}

// Slot 0 is handled before slot 1, and the first failure ends the pass with its code, leaving slot
// 1 and the texture settings untouched if slot 0 failed.
int VX3D_GraphicsEngine::UpdateDisplay(int request)
{
    if (!IsActive())
        return 0;
    if (request == 1)
        return 0;
    VX3D_StartupOptions* options = m_startup_options;
    if (!options)
        return 0;
    for (int slot = 0; slot < 2; ++slot)
    {
        const int r = ApplyDisplaySettings(slot, request, options->m_recreate_now != 0);
        if (r != 0)
            return r;
    }
    // Cleared only once both slots have succeeded, so a failed forced rebuild stays requested.
    options->m_recreate_now = 0;
    SetCurrentDevice(0);

    if (options->m_texture_detail == m_texture_detail)
        return 0;
    // The mip level is taken on both sides of the assignment because two detail settings may lead
    // to the same level. Formats are chosen again in either case; the headers are reloaded only
    // when the level differs.
    const int before = GetTextureDetailMipLevel();
    m_texture_detail = options->m_texture_detail;
    const int after = GetTextureDetailMipLevel();
    const bool changed = ChooseTextureFormats();
    if (before != after)
    {
        ReleaseDeviceTextures(1, true);
        ReloadTextureHeaders();
        if (m_display_changed)
            m_display_changed(this);
    }
    else if (changed)
    {
        ReleaseDeviceTextures(1, true);
        if (m_display_changed)
            m_display_changed(this);
    }
    return 0;
}

VX3D_DisplayDevice* VX3D_GraphicsEngine::GetFirstDisplayDevice() const
{
    return m_display_devices.GetHead();
}

// A device that is in no list, or in another list, yields null, which ends the caller's walk.
VX3D_DisplayDevice* VX3D_GraphicsEngine::GetNextDisplayDevice(const VX3D_DisplayDevice* device) const
{
    if (!device || !device->m_pListEntry || device->m_pOwnerList != &m_display_devices)
        return nullptr;
    return VX3D_List<VX3D_DisplayDevice>::GetNextItem(device->m_pListEntry);
}

VX3D_DisplayDevice* VX3D_GraphicsEngine::GetPrimaryDisplayDevice() const
{
    for (VX3D_ListEntry* e = m_display_devices.GetHeadEntry(); e; e = e->m_pNext)
        if (VX3D_List<VX3D_DisplayDevice>::GetItem(e)->GetFlags() & VX3D_DISPLAY_PRIMARY)
            return VX3D_List<VX3D_DisplayDevice>::GetItem(e);
    return nullptr;
}

// Takes the first display in list order that has neither flag; a fullscreen-only board never
// counts as secondary.
VX3D_DisplayDevice* VX3D_GraphicsEngine::GetSecondaryDisplayDevice() const
{
    for (VX3D_ListEntry* e = m_display_devices.GetHeadEntry(); e; e = e->m_pNext)
        if (!(VX3D_List<VX3D_DisplayDevice>::GetItem(e)->GetFlags() &
              (VX3D_DISPLAY_PRIMARY | VX3D_DISPLAY_FULLSCREEN_ONLY)))
            return VX3D_List<VX3D_DisplayDevice>::GetItem(e);
    return nullptr;
}

VX3D_DisplayDevice* VX3D_GraphicsEngine::GetFullscreenOnlyDisplayDevice() const
{
    for (VX3D_ListEntry* e = m_display_devices.GetHeadEntry(); e; e = e->m_pNext)
        if (VX3D_List<VX3D_DisplayDevice>::GetItem(e)->GetFlags() & VX3D_DISPLAY_FULLSCREEN_ONLY)
            return VX3D_List<VX3D_DisplayDevice>::GetItem(e);
    return nullptr;
}

void VX3D_GraphicsEngine::DeleteDisplayDevices()
{
    while (!m_display_devices.IsEmpty())
    {
        VX3D_DisplayDevice* device = m_display_devices.GetTail();
        // An entry without a device has no destructor to unlink it, so it is removed by hand;
        // otherwise the loop would not end.
        if (!device)
        {
            m_display_devices.Remove(m_display_devices.GetTailEntry());
            continue;
        }
        delete device;  // leaves the list
    }
}

// Needs both a primary and a secondary display with a hardware mode. A primary paired with just a
// fullscreen-only board gives false.
bool VX3D_GraphicsEngine::IsDualDisplayCapable()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine)
        return false;
    VX3D_DisplayDevice* primary = engine->GetPrimaryDisplayDevice();
    VX3D_DisplayDevice* secondary = engine->GetSecondaryDisplayDevice();
    return primary && secondary && (primary->GetFlags() & VX3D_DISPLAY_HAS_HARDWARE_MODE) &&
           (secondary->GetFlags() & VX3D_DISPLAY_HAS_HARDWARE_MODE);
}

void VX3D_GraphicsEngine::ReleaseDeviceTextures(int kind, bool release)
{
    for (VX3D_Device* device : m_pDevices)
        if (device)
            device->ReleaseTextures(kind, release);
}

bool VX3D_GraphicsEngine::ChooseTextureFormats()
{
    bool changed = false;
    // There is no early exit: the second device must choose its formats even when the first has
    // already reported a change.
    for (VX3D_Device* device : m_pDevices)
        if (device && device->ChooseTextureFormats())
            changed = true;
    return changed;
}

void VX3D_GraphicsEngine::ApplyGamma()
{
    // Without options the value is 0.5, the same as a setting of 5.
    const float gamma = m_startup_options ? static_cast<float>(m_startup_options->m_gamma) * 0.1f : 0.5f;
    for (VX3D_Device* device : m_pDevices)
        if (device)
            device->SetGamma(gamma);
}

void VX3D_GraphicsEngine::ClearScreens(const VX3D_Colour& colour)
{
    // Where Present swaps two buffers, a single pass would leave the old picture in the other one.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (VX3D_Device* device : m_pDevices)
        {
            if (!device)
                continue;
            const VX3D_Rect all = {0.0f, 0.0f, device->GetRenderWidth(), device->GetRenderHeight()};
            device->Clear(&all, &colour);
            device->Present();
        }
    }
}

void VX3D_GraphicsEngine::UpdateCursor(int x, int y)
{
    // try_lock: while the main thread changes a device the cursor simply skips a beat.
    std::unique_lock<std::recursive_mutex> guard(m_device_lock, std::try_to_lock);
    // A recursive lock is granted again to the thread that already holds it, so the active flag is
    // what keeps out a call made from within a device change.
    if (!guard.owns_lock() || !IsActive())
        return;
    for (VX3D_Device* device : m_pDevices)
    {
        if (device && device->IsOpen())
        {
            device->SetCursorPosition(x, y);
            device->DrawCursor();
        }
    }
}
