// Display adapters and the display modes the engine accepts on them.
//
// At initialisation the engine builds one VX3D_DisplayDevice per Direct3D
// adapter (EnumerateDisplayDevices) into its display-device list; each holds
// its accepted modes, ascending by depth, width and height. The engine picks
// an adapter and a mode per device slot from these lists. This unit also owns
// the process-wide Direct3D object.
#pragma once

#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"
#include "VX3D_List.h"
#include "VX3D_PixelFormat.h"

// One accepted mode.
class VX3D_DisplayMode
{
public:
    VX3D_DisplayMode(int width, int height, int bitsPerPixel, VX3D_PixelFormat format, bool hardware);

    static bool IsHardwareMode(const VX3D_DisplayMode* mode) { return mode && mode->m_hardware; }

    int m_width;
    int m_height;
    int m_bits_per_pixel;           // 16 or 32
    VX3D_PixelFormat m_pixel_format;
    bool m_hardware;                // the hardware device takes this format full screen; never for 640 wide
};

// Flag bits of a display device.
enum : uint32_t
{
    VX3D_DISPLAY_PRIMARY = 0x01,
    VX3D_DISPLAY_FULLSCREEN_ONLY = 0x02,
    VX3D_DISPLAY_HAS_HARDWARE_MODE = 0x04,
    VX3D_DISPLAY_HW_VERTEX_PROCESSING = 0x08,
    VX3D_DISPLAY_HW_DOT3 = 0x10,
    VX3D_DISPLAY_TWO_STAGES = 0x20,
};

// One adapter.
class VX3D_DisplayDevice
{
public:
    // Copies the name; with an owner list, inserts itself at the front of it.
    VX3D_DisplayDevice(const char* name, VX3D_List<VX3D_DisplayDevice>* ownerList);
    // Frees the name and the modes; leaves the owner list.
    ~VX3D_DisplayDevice();

    void SetAdapterOrdinal(uint32_t adapter) { m_adapter = adapter; }
    // Sets bit 2 when any mode is a hardware mode (never clears it).
    void UpdateModeFlags();
    // At the front of the list.
    void AddMode(VX3D_DisplayMode* mode);
    // Removes and deletes one mode of the list.
    void RemoveMode(VX3D_DisplayMode* mode);
    VX3D_DisplayMode* FindMode(int width, int height, int bitsPerPixel) const;
    void Print() const;
    // Sorts the modes ascending by bits per pixel, width, height (stable).
    void SortModes();

    const char* GetName() const { return m_name; }
    uint32_t GetAdapter() const { return m_adapter; }
    uint32_t GetFlags() const { return m_flags; }
    uint32_t GetReferenceFlags() const { return m_reference_flags; }
    int GetQuirk() const { return m_quirk; }
    int GetBadDriver() const { return m_bad_driver; }
    int GetModeCount() const { return m_modes.GetCount(); }
    VX3D_DisplayMode* GetFirstMode() const { return m_modes.GetHead(); }
    VX3D_List<VX3D_DisplayMode>& GetModes() { return m_modes; }

    char* m_name;                     // owned copy; adapter 0 ends in " (Primary)"
    uint32_t m_adapter;               // Direct3D adapter ordinal
    int m_quirk;                      // card code of the card table; 3 forces linear mip filtering
    int m_bad_driver;                 // 1 for the known bad driver
    VX3D_List<VX3D_DisplayMode> m_modes;  // owned
    VX3D_ListEntry* m_pListEntry;     // own entry in the owner list
    uint32_t m_flags;
    uint32_t m_reference_flags;       // bits 3 to 5 as the reference device reports them
    VX3D_List<VX3D_DisplayDevice>* m_pOwnerList;

private:
    VX3D_DisplayDevice(const VX3D_DisplayDevice&) = delete;
    VX3D_DisplayDevice& operator=(const VX3D_DisplayDevice&) = delete;
};

// The card table: quirk code and bad-driver flag from the adapter identity.
void VX3D_ClassifyCard(uint32_t vendorId, uint32_t deviceId, uint32_t driverHigh, uint32_t driverLow, int* quirk,
                       int* badDriver);

// Creates the Direct3D object when needed and builds a display device per
// adapter into the list (each at the front). Returns 0.
int EnumerateDisplayDevices(VX3D_List<VX3D_DisplayDevice>* ownerList);
// The process-wide Direct3D object (created once) and its release.
void InitDirect3D();
void ShutdownDirect3D();
IDirect3D8* GetDirect3D();
int EnumerateAdapter(uint32_t adapter, VX3D_List<VX3D_DisplayDevice>* ownerList);
void AddModeIfAccepted(const D3DDISPLAYMODE* mode, VX3D_DisplayDevice* device, bool hardware);
