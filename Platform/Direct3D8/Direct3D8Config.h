// Test configuration of the emulated graphics card behind the Direct3D 8
// stand-in: capabilities, identity, refused formats, injected failures, the
// lost-device state, texture memory, and counters of the calls that reached
// the device.
//
// Adapters, the desktop and display modes come from the emulated machine of
// the Win32 stand-in; everything here is the card's own. The defaults are a
// plain card without hardware transform and lighting or vertex shaders, so
// that the engine takes its software path. Tests change the configuration
// before creating the Direct3D object or a device; D3D8_ResetConfig() puts
// the defaults back.
#pragma once

#include "Platform/Direct3D8/Direct3D8.h"

#include <cstddef>

// Direct3D calls that can be made to fail on purpose and that are counted.
enum class D3D8Call : int {
    CreateDevice,
    Reset,
    TestCooperativeLevel,
    BeginScene,
    EndScene,
    Present,
    Clear,
    CreateTexture,
    CreateVertexBuffer,
    CreateIndexBuffer,
    CreateImageSurface,
    GetSurfaceLevel,
    LockRect,   // surfaces and texture levels
    UnlockRect, // surfaces and texture levels
    LockBuffer, // vertex and index buffers
    UnlockBuffer,
    GetRenderTarget,
    CopyRects,
    SetRenderState,
    SetTextureStageState,
    SetTexture,
    SetTransform,
    SetViewport,
    SetVertexShader,
    SetStreamSource,
    SetIndices,
    DrawPrimitive,
    DrawIndexedPrimitive,
    DrawPrimitiveUP,
    CreateVertexShader,
    SetVertexShaderConstant,
    SetCursorProperties,
    SetLight,
    LightEnable,
    SetMaterial,
    Count
};

// What TestCooperativeLevel reports.
enum class D3D8LostState : int {
    Ok,        // D3D_OK
    Lost,      // D3DERR_DEVICELOST: cannot be reset yet
    NotReset   // D3DERR_DEVICENOTRESET: a Reset will restore it
};

struct D3D8CardIdentity {
    char driver[64];
    char description[128];
    DWORD vendorId;
    DWORD deviceId;
    DWORD subSysId;
    DWORD revision;
    LONG driverVersionHigh; // product << 16 | version
    DWORD driverVersionLow; // sub-version << 16 | build
};

enum { D3D8_MAX_CONFIG_ADAPTERS = 4, D3D8_MAX_REFUSED_FORMATS = 16 };

struct D3D8AdapterCard {
    D3D8CardIdentity identity;
    D3DCAPS8 caps;                                        // HAL capabilities (REF adds hardware T&L and vs.1.1)
    D3DFORMAT refusedTextureFormats[D3D8_MAX_REFUSED_FORMATS]; // CheckDeviceFormat and CreateTexture refuse these
    int refusedTextureFormatCount;
    D3DFORMAT refusedDisplayFormats[D3D8_MAX_REFUSED_FORMATS]; // CheckDeviceType refuses these for HAL
    int refusedDisplayFormatCount;
    bool halAvailable; // false: CheckDeviceType and CreateDevice refuse HAL on this adapter
};

struct D3D8Config {
    D3D8AdapterCard adapters[D3D8_MAX_CONFIG_ADAPTERS]; // adapter ordinals beyond this use adapter 0's card
    UINT availableTextureMemory;                        // bytes GetAvailableTextureMem reports
    bool allowVertexShaders;                            // CreateVertexShader stores shaders instead of failing
    int rasterThreads; // threads the rasteriser draws on; 0: VEXOR_RASTER_THREADS, else the machine's cores
};

// The live configuration; edit it in place.
D3D8Config& D3D8_GetConfig();
// Defaults: the description of the emulated machine's adapter (an empty
// description here means that one), driver "vexord3d8.dll", vendor 0x1AF4
// device 0x0001, no hardware transform and lighting, vertex shader version 0,
// two texture stages, every format the rasteriser draws accepted, windowed
// rendering, 64 MiB of texture memory, vertex shaders refused, the rasteriser's
// default thread count. The reference
// device reports the card's capabilities plus hardware transform and
// lighting, eight lights, vs.1.1 and dot3. With VEXOR_D3D_CARD=tnl in the
// environment, adapter 0's card has those too.
void D3D8_ResetConfig();

// Lost-device injection, for every device of the process. Setting Lost or
// NotReset makes drawing calls do nothing (as a lost device does); Present
// returns D3DERR_DEVICELOST. A successful Reset returns the state to Ok.
void D3D8_SetLostState(D3D8LostState state);
D3D8LostState D3D8_GetLostState();

// The next `times` calls of `call` fail with `result` (0 times clears it).
void D3D8_FailCall(D3D8Call call, HRESULT result, int times = 1);
void D3D8_ClearFailures();

// How many times each call reached any device (failed ones included).
unsigned D3D8_GetCallCount(D3D8Call call);
void D3D8_ResetCallCounts();

// Live objects made by the stand-in (Direct3D objects, devices, resources,
// surfaces), for tests that check that reference counts return to zero.
int D3D8_GetLiveObjectCount();

// Everything back to the defaults: configuration, lost state, failures, counters.
void D3D8_ResetAll();
