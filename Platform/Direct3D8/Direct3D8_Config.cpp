// The emulated card's configuration, failure injection and call counters.
#include "Platform/Direct3D8/Direct3D8Config.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Platform/Direct3D8/Direct3D8_Internal.h"

// Interface identifiers: our own values, stable within the stand-in.
#define VX_IID(name, n) const IID name = {0x56583344u, 0x3038, (WORD)(n), {0x80, 0x56, 0x65, 0x78, 0x6F, 0x72, 0x33, 0x44}}
// The identifiers differ only in the third field, which takes n. Two interfaces given the same n
// would compare equal in QueryInterface.
VX_IID(IID_IUnknown, 0);
VX_IID(IID_IDirect3D8, 1);
VX_IID(IID_IDirect3DDevice8, 2);
VX_IID(IID_IDirect3DResource8, 3);
VX_IID(IID_IDirect3DBaseTexture8, 4);
VX_IID(IID_IDirect3DTexture8, 5);
VX_IID(IID_IDirect3DSurface8, 6);
VX_IID(IID_IDirect3DVertexBuffer8, 7);
VX_IID(IID_IDirect3DIndexBuffer8, 8);
#undef VX_IID

namespace {

// One scheduled failure: the result to hand out and how many calls are still to receive it. Zero
// remaining means the call works normally.
struct Failure {
    HRESULT result = D3D_OK;
    int remaining = 0;
};

// The process-wide state behind all functions here. The mutex covers filling the defaults, the
// lost state and the failures; the call counts and the live object count are atomics, updated
// without it.
struct ConfigState {
    std::mutex mutex;
    D3D8Config config;
    D3D8LostState lost = D3D8LostState::Ok;
    Failure failures[(int)D3D8Call::Count];
    std::atomic<unsigned> counts[(int)D3D8Call::Count];
    std::atomic<int> live{0};
    bool initialised = false;
};

ConfigState& State()
{
    // Built on the first call, so it can be used from other files' static initialisers, whatever
    // order those run in.
    static ConfigState state;
    return state;
}

D3DCAPS8 DefaultCaps()
{
    D3DCAPS8 caps;
    // A field not set below stays zero and so reports the feature as absent.
    std::memset(&caps, 0, sizeof(caps));
    caps.DeviceType = D3DDEVTYPE_HAL;
    caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED | D3DCAPS2_FULLSCREENGAMMA | D3DCAPS2_DYNAMICTEXTURES;
    caps.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    caps.CursorCaps = D3DCURSORCAPS_COLOR;
    caps.DevCaps = D3DDEVCAPS_EXECUTESYSTEMMEMORY | D3DDEVCAPS_TLVERTEXSYSTEMMEMORY |
                   D3DDEVCAPS_TEXTURESYSTEMMEMORY | D3DDEVCAPS_DRAWPRIMTLVERTEX | D3DDEVCAPS_CANRENDERAFTERFLIP |
                   D3DDEVCAPS_DRAWPRIMITIVES2 | D3DDEVCAPS_DRAWPRIMITIVES2EX | D3DDEVCAPS_HWRASTERIZATION;
    caps.PrimitiveMiscCaps = D3DPMISCCAPS_MASKZ | D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW |
                             D3DPMISCCAPS_CULLCCW | D3DPMISCCAPS_COLORWRITEENABLE;
    caps.RasterCaps = D3DPRASTERCAPS_DITHER | D3DPRASTERCAPS_ZTEST;
    caps.ZCmpCaps = 0xFF;
    caps.AlphaCmpCaps = 0xFF;
    caps.SrcBlendCaps = 0x1FFF;
    caps.DestBlendCaps = 0x03FF;
    caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_SPECULARGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
    caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                       D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                             D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
    caps.TextureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                              D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV;
    caps.LineCaps = D3DLINECAPS_TEXTURE | D3DLINECAPS_ZTEST | D3DLINECAPS_BLEND | D3DLINECAPS_ALPHACMP;
    caps.MaxTextureWidth = 2048;
    caps.MaxTextureHeight = 2048;
    caps.MaxTextureRepeat = 8192;
    caps.MaxTextureAspectRatio = 2048;
    caps.MaxAnisotropy = 1;
    caps.MaxVertexW = 1.0e10f;
    caps.GuardBandLeft = -16384.0f;
    caps.GuardBandTop = -16384.0f;
    caps.GuardBandRight = 16384.0f;
    caps.GuardBandBottom = 16384.0f;
    caps.FVFCaps = 8;
    caps.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                         D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                         D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_DOTPRODUCT3;
    // Two stages match the two texture coordinate sets that a ClipVertex carries through clipping.
    caps.MaxTextureBlendStages = 2;
    caps.MaxSimultaneousTextures = 2;
    // The default card has no hardware transform, lights or vertex shaders;
    // AddHardwareVertexProcessing raises these fields for the cards and device types that do.
    caps.VertexProcessingCaps = 0;
    caps.MaxActiveLights = 0;
    caps.MaxPointSize = 1.0f;
    caps.MaxPrimitiveCount = 0xFFFFF;
    // 65535 is the largest index that 16 bits can hold.
    caps.MaxVertexIndex = 0xFFFF;
    caps.MaxStreams = 1;
    caps.MaxStreamStride = 255;
    caps.VertexShaderVersion = 0;
    caps.MaxVertexShaderConst = 0;
    caps.PixelShaderVersion = 0;
    caps.MaxPixelShaderValue = 1.0f;
    return caps;
}

// What a card with hardware transform and lighting adds: vs.1.1, eight lights, the dot3 stage operation.
void AddHardwareVertexProcessing(D3DCAPS8& caps)
{
    // Bit masks are extended while the plain values are overwritten, so a configured light count
    // of 4 becomes 8. Running it twice changes nothing more, which matters when CapsFor applies it
    // to a card that already has these features.
    caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.VertexProcessingCaps |= D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS |
                                 D3DVTXPCAPS_LOCALVIEWER | D3DVTXPCAPS_MATERIALSOURCE7;
    caps.MaxActiveLights = 8;
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.MaxVertexShaderConst = 96;
    caps.TextureOpCaps |= D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_DOTPRODUCT3;
    if (caps.MaxStreams < 1) caps.MaxStreams = 1;
}

// Callers hold the state's mutex. The environment variable is read at each fill, so
// D3D8_ResetConfig picks up a changed value.
void FillDefaults(D3D8Config& config)
{
    // This also empties the lists of refused formats, so by default no format is refused. Clearing
    // by memset requires D3D8Config to remain plain data; a member with a constructor, such as a
    // std::string, would be corrupted.
    std::memset(&config, 0, sizeof(config));
    for (D3D8AdapterCard& card : config.adapters) {
        std::strcpy(card.identity.driver, "vexord3d8.dll");
        card.identity.description[0] = '\0'; // empty: the emulated machine's adapter description
        card.identity.vendorId = 0x1AF4;
        card.identity.deviceId = 0x0001;
        card.identity.driverVersionHigh = 0x00040012; // 4.18
        card.identity.driverVersionLow = 0x00010001;  // 1.1
        card.caps = DefaultCaps();
        card.halAvailable = true;
    }
    config.availableTextureMemory = 64u * 1024u * 1024u;
    config.allowVertexShaders = false;
    config.rasterThreads = 0;
    // VEXOR_D3D_CARD=tnl gives the default adapter the card with hardware transform and lighting.
    const char* card = std::getenv("VEXOR_D3D_CARD");
    if (card && std::strcmp(card, "tnl") == 0) AddHardwareVertexProcessing(config.adapters[0].caps);
}

// Fills the defaults on first use. The lock is released on return, so callers lock again for their
// own work. They must call this before locking: std::mutex is not recursive, and calling it with
// the mutex held would deadlock.
ConfigState& Initialised()
{
    ConfigState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialised) {
        FillDefaults(s.config);
        s.initialised = true;
    }
    return s;
}

bool InList(const D3DFORMAT* list, int count, D3DFORMAT format)
{
    // The count comes from the editable configuration, so it is cut to the array's capacity. A
    // zero or negative count finds nothing.
    if (count > D3D8_MAX_REFUSED_FORMATS) count = D3D8_MAX_REFUSED_FORMATS;
    for (int i = 0; i < count; ++i)
        if (list[i] == format) return true;
    return false;
}

} // namespace

// Hands out the live configuration rather than a copy: edits through the reference show at the
// next query, and D3D8_ResetConfig overwrites them in place.
D3D8Config& D3D8_GetConfig() { return Initialised().config; }

// Restores the cards and limits only; the lost state, scheduled failures and counters keep their
// values.
void D3D8_ResetConfig()
{
    ConfigState& s = Initialised();
    std::lock_guard<std::mutex> lock(s.mutex);
    FillDefaults(s.config);
}

void D3D8_SetLostState(D3D8LostState state)
{
    ConfigState& s = Initialised();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.lost = state;
}

D3D8LostState D3D8_GetLostState()
{
    ConfigState& s = Initialised();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lost;
}

// Schedules the next calls of one kind to fail, replacing an earlier schedule for it. With times =
// 2 the next two CheckCall calls return result and the third returns D3D_OK; zero or less cancels.
// The device methods test with FAILED, so a success code would use up the count without stopping
// them.
void D3D8_FailCall(D3D8Call call, HRESULT result, int times)
{
    int index = (int)call;
    if (index < 0 || index >= (int)D3D8Call::Count) return;
    ConfigState& s = Initialised();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.failures[index].result = result;
    s.failures[index].remaining = times > 0 ? times : 0;
}

void D3D8_ClearFailures()
{
    ConfigState& s = Initialised();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (Failure& f : s.failures)
        f = Failure();
}

// The count includes calls that were made to fail, since CheckCall counts before it looks for a
// scheduled failure.
unsigned D3D8_GetCallCount(D3D8Call call)
{
    int index = (int)call;
    if (index < 0 || index >= (int)D3D8Call::Count) return 0;
    return Initialised().counts[index].load();
}

void D3D8_ResetCallCounts()
{
    // Each counter is cleared on its own, so a call made meanwhile on another thread may be
    // counted before or after the clear.
    ConfigState& s = Initialised();
    for (auto& c : s.counts)
        c.store(0);
}

int D3D8_GetLiveObjectCount() { return Initialised().live.load(); }

// The live object count is left alone, because objects that still exist will subtract themselves
// later. Each step locks separately, so another thread can see a half-reset state.
void D3D8_ResetAll()
{
    D3D8_ResetConfig();
    D3D8_SetLostState(D3D8LostState::Ok);
    D3D8_ClearFailures();
    D3D8_ResetCallCounts();
}

namespace vxd3d8 {

// Device methods run this near their start and return at once if the result is a failure. The
// index is not range-checked here, so call must be below D3D8Call::Count.
HRESULT CheckCall(D3D8Call call)
{
    int index = (int)call;
    ConfigState& s = Initialised();
    s.counts[index].fetch_add(1);
    std::lock_guard<std::mutex> lock(s.mutex);
    Failure& f = s.failures[index];
    if (f.remaining <= 0) return D3D_OK;
    // A failure is used up as it is handed out, under the lock, so two threads cannot both take
    // the last one.
    --f.remaining;
    return f.result;
}

void AddLiveObject(int delta) { Initialised().live.fetch_add(delta); }

const D3D8AdapterCard& CardForAdapter(UINT adapter)
{
    D3D8Config& config = D3D8_GetConfig();
    // An adapter number past the table falls back to the first card. A negative number cast to
    // UINT is huge and ends there too.
    return config.adapters[adapter < (UINT)D3D8_MAX_CONFIG_ADAPTERS ? adapter : 0];
}

D3DCAPS8 CapsFor(UINT adapter, D3DDEVTYPE type)
{
    // A copy, so what is added for the reference device does not leak into the configured card.
    D3DCAPS8 caps = CardForAdapter(adapter).caps;
    // The reference device transforms, lights and runs vs.1.1 shaders whatever the card does.
    if (type == D3DDEVTYPE_REF) AddHardwareVertexProcessing(caps);
    return caps;
}

bool IsTextureFormatRefused(UINT adapter, D3DFORMAT format)
{
    const D3D8AdapterCard& card = CardForAdapter(adapter);
    return InList(card.refusedTextureFormats, card.refusedTextureFormatCount, format);
}

bool IsDisplayFormatRefused(UINT adapter, D3DFORMAT format)
{
    const D3D8AdapterCard& card = CardForAdapter(adapter);
    return InList(card.refusedDisplayFormats, card.refusedDisplayFormatCount, format);
}

} // namespace vxd3d8
