// VX3D_StartupOptions: the start-up and display options the application owns
// and edits (command line, keys, Alt+Enter). The engine brings its devices in
// line with them at every display update.
#pragma once

#include "Utilities/BaseTypes.h"

class VX3D_DisplayDevice;
class VX3D_DisplayMode;

// Device kinds: 1 the Direct3D 8 device on the hardware rasteriser where the
// mode allows it, 2 the same device on the reference rasteriser.
enum
{
    VX3D_DEVICE_TYPE_DIRECTX8 = 1,
    VX3D_DEVICE_TYPE_REFERENCE = 2,
};

struct VX3D_StartupOptions
{
    VX3D_StartupOptions();

    u8 m_fullscreen;                   // slot 0 runs full screen
    u8 m_software_cursor_fullscreen;   // the device draws its own cursor in full screen
    u8 m_software_cursor_windowed;     // the same in a window
    u8 m_recreate_now;                 // the next display update re-creates both devices
    u8 m_dot3_off;                     // disables the dot3 bump path
    u8 m_no_vertex_buffers;            // disables the mesh vertex-buffer path
    i32 m_gamma;                       // tenths; devices get gamma x 0.1
    VX3D_DisplayDevice* m_display_device[2];  // adapter per slot; null = no device in that slot
    VX3D_DisplayMode* m_display_mode[2];      // mode per slot
    i32 m_device_type;                 // VX3D_DEVICE_TYPE_*
    f32 m_lod_distances[4];
    i32 m_texture_detail;              // 0 (lowest) to 4
};

inline VX3D_StartupOptions::VX3D_StartupOptions()
    : m_fullscreen(0),
      m_software_cursor_fullscreen(0),
      m_software_cursor_windowed(1),
      m_recreate_now(0),
      m_dot3_off(0),
      m_no_vertex_buffers(0),
      m_gamma(5),
      m_display_device{nullptr, nullptr},
      m_display_mode{nullptr, nullptr},
      m_device_type(VX3D_DEVICE_TYPE_DIRECTX8),
      m_lod_distances{0.0f, 0.0f, 0.0f, 0.0f},
      m_texture_detail(2)
{
}
