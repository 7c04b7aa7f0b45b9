// The emulated machine of the Win32 stand-in: the desktop, its display
// adapters, their modes and monitors.
//
// EnumDisplaySettingsA, ChangeDisplaySettingsA and the monitor functions read
// and change it; the Direct3D 8 stand-in reads its adapters and modes from it.
// Defaults: one adapter "\\.\DISPLAY1" whose desktop runs at 1600 x 1200 x 32
// (current and stored mode) with the modes 640 x 480, 800 x 600, 1024 x 768,
// 1280 x 1024 and 1600 x 1200, each at 16 and 32 bits, 60 Hz. Tests may add a
// second adapter (VexorMachineAddSecondAdapter) or replace the lot.
// Every call is thread-safe; the getters return copies.
#pragma once

#include <string>
#include <vector>

#include "Platform/Win32/Win32Types.h"

struct VexorDisplayMode
{
    int width = 0;
    int height = 0;
    int bits = 0;    // bits per pixel: 16 or 32
    int refresh = 0; // Hz; 0 for the adapter's default
};

inline bool operator==(const VexorDisplayMode& a, const VexorDisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bits == b.bits && a.refresh == b.refresh;
}

struct VexorAdapter
{
    std::string deviceName;  // "\\.\DISPLAY1"
    std::string description; // "Vexor Emulated Display Adapter"
    RECT monitorRect{};      // desktop coordinates; follows the current mode's size
    VexorDisplayMode currentMode;
    VexorDisplayMode registryMode; // the stored mode (ENUM_REGISTRY_SETTINGS)
    std::vector<VexorDisplayMode> modes;
};

// The default machine (one adapter, as above).
std::vector<VexorAdapter> VexorMachineDefaultAdapters();
// Puts the default machine back and clears failure injection.
void VexorMachineReset();
// Replaces every adapter; adapter 0 is the primary one. Empty rectangles are
// laid out left to right at the current modes' sizes.
void VexorMachineSetAdapters(const std::vector<VexorAdapter>& adapters);
// Adds "\\.\DISPLAY2" (same modes, desktop 1024 x 768 x 32) right of the last
// monitor; returns its index.
int VexorMachineAddSecondAdapter();

int VexorMachineGetAdapterCount();
bool VexorMachineGetAdapter(int index, VexorAdapter* adapter);
// Index of the adapter with this device name (any case); null or "" is the
// primary adapter (0). -1 when there is none.
int VexorMachineFindAdapter(const char* deviceName);

// Sets the current mode without going through ChangeDisplaySettingsA (it must
// be in the adapter's list); the monitor rectangle follows.
bool VexorMachineSetCurrentMode(int index, const VexorDisplayMode& mode);
bool VexorMachineSetRegistryMode(int index, const VexorDisplayMode& mode);

// The monitor of an adapter (null when out of range) and back.
HMONITOR VexorMachineGetMonitor(int index);
int VexorMachineAdapterFromMonitor(HMONITOR monitor);

// Failure injection for ChangeDisplaySettingsA: the next `count` calls (-1:
// every call until cleared) return `result` (a DISP_CHANGE_ code) and change
// nothing. count 0 clears it.
void VexorMachineFailDisplayChanges(LONG result, int count);

// Number of ChangeDisplaySettingsA calls that changed the current mode
// (tests use it to see that a call left the display alone).
int VexorMachineGetModeChangeCount();
