// The Direct3D 8 object: adapters, modes and format checks over the emulated
// machine of the Win32 stand-in and the configured card; device creation.
#include <cstring>

#include "Platform/Direct3D8/Direct3D8_Internal.h"
#include "Platform/Win32/EmulatedMachine.h"

namespace vxd3d8 {

namespace {

// Two formats cover all modes: 16 bits gives R5G6B5, and any other depth, 24 included, gives
// X8R8G8B8.
D3DFORMAT FormatForBits(int bits) { return bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// Shared gate of the methods that take an adapter number: false means there is no such adapter.
// The comparison is made unsigned before the cast to int, so an index such as 0xFFFFFFFF fails
// here instead of arriving at the machine as -1.
bool GetAdapter(UINT index, VexorAdapter* adapter)
{
    if (index >= (UINT)VexorMachineGetAdapterCount()) return false;
    return VexorMachineGetAdapter((int)index, adapter);
}

// Cuts text that does not fit: with size 4, "abcdef" becomes "abc". strncpy writes no terminator
// when the source fills its limit, hence the explicit zero in the last byte. size must be at least
// 1, since size - 1 would wrap at 0.
void CopyText(char* dst, size_t size, const char* src)
{
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = '\0';
}

} // namespace

// The count starts at 1, so whoever creates the object already owns a reference and must not call
// AddRef for it. The live-object count raised here is lowered in the destructor.
Object::Object() { AddLiveObject(1); }

Object::~Object() { AddLiveObject(-1); }

// Success takes a reference that the caller must release; an unknown interface nulls the output
// and takes none.
HRESULT Object::QueryInterface(REFIID riid, void** ppvObj)
{
    if (!ppvObj) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDirect3D8) {
        AddRef();
        *ppvObj = static_cast<IDirect3D8*>(this);
        return S_OK;
    }
    *ppvObj = nullptr;
    return E_NOINTERFACE;
}

ULONG Object::AddRef() { return m_ref.Increment(); }

ULONG Object::Release()
{
    // The decremented value is kept in a local because the members are gone after the delete. It
    // also lets just one of several threads releasing at once see 0.
    ULONG n = m_ref.Decrement();
    if (n == 0) delete this;
    return n;
}

UINT Object::GetAdapterCount() { return (UINT)VexorMachineGetAdapterCount(); }

HRESULT Object::GetAdapterIdentifier(UINT Adapter, DWORD, D3DADAPTER_IDENTIFIER8* pIdentifier)
{
    VexorAdapter adapter;
    if (!pIdentifier || !GetAdapter(Adapter, &adapter)) return D3DERR_INVALIDCALL;
    const D3D8CardIdentity& id = CardForAdapter(Adapter).identity;
    // Clears what is not assigned below, such as the rest of the DeviceIdentifier GUID.
    std::memset(pIdentifier, 0, sizeof(*pIdentifier));
    CopyText(pIdentifier->Driver, sizeof(pIdentifier->Driver), id.driver);
    // An empty configured description falls back to the machine's own text for the adapter.
    CopyText(pIdentifier->Description, sizeof(pIdentifier->Description),
             id.description[0] ? id.description : adapter.description.c_str());
    pIdentifier->DriverVersion.u.HighPart = id.driverVersionHigh;
    pIdentifier->DriverVersion.u.LowPart = id.driverVersionLow;
    pIdentifier->VendorId = id.vendorId;
    pIdentifier->DeviceId = id.deviceId;
    pIdentifier->SubSysId = id.subSysId;
    pIdentifier->Revision = id.revision;
    // Vendor goes in the high half and device in the low: vendor 1 and device 2 give 0x00010002.
    // Data2 then tells apart two adapters with the same card.
    pIdentifier->DeviceIdentifier.Data1 = id.vendorId << 16 | id.deviceId;
    pIdentifier->DeviceIdentifier.Data2 = (WORD)Adapter;
    pIdentifier->WHQLLevel = 0;
    return D3D_OK;
}

// An unknown adapter has 0 modes, so a caller's enumeration loop simply does not run. Valid mode
// numbers for EnumAdapterModes are 0 to this count minus 1.
UINT Object::GetAdapterModeCount(UINT Adapter)
{
    VexorAdapter adapter;
    if (!GetAdapter(Adapter, &adapter)) return 0;
    return (UINT)adapter.modes.size();
}

HRESULT Object::EnumAdapterModes(UINT Adapter, UINT Mode, D3DDISPLAYMODE* pMode)
{
    VexorAdapter adapter;
    if (!pMode || !GetAdapter(Adapter, &adapter) || Mode >= adapter.modes.size()) return D3DERR_INVALIDCALL;
    const VexorDisplayMode& m = adapter.modes[Mode];
    pMode->Width = (UINT)m.width;
    pMode->Height = (UINT)m.height;
    pMode->RefreshRate = (UINT)m.refresh;
    pMode->Format = FormatForBits(m.bits);
    return D3D_OK;
}

HRESULT Object::GetAdapterDisplayMode(UINT Adapter, D3DDISPLAYMODE* pMode)
{
    VexorAdapter adapter;
    if (!pMode || !GetAdapter(Adapter, &adapter)) return D3DERR_INVALIDCALL;
    pMode->Width = (UINT)adapter.currentMode.width;
    pMode->Height = (UINT)adapter.currentMode.height;
    pMode->RefreshRate = (UINT)adapter.currentMode.refresh;
    pMode->Format = FormatForBits(adapter.currentMode.bits);
    return D3D_OK;
}

// A bad adapter or device type is an invalid call; a well-formed request that cannot be met is
// "not available".
HRESULT Object::CheckDeviceType(UINT Adapter, D3DDEVTYPE CheckType, D3DFORMAT DisplayFormat,
                                D3DFORMAT BackBufferFormat, BOOL Windowed)
{
    VexorAdapter adapter;
    if (!GetAdapter(Adapter, &adapter) || !ValidDeviceType(CheckType)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(DisplayFormat) || !IsRenderTargetFormat(BackBufferFormat))
        return D3DERR_NOTAVAILABLE;
    // The back buffer must match the display up to an alpha channel of its own.
    if (BytesPerPixel(DisplayFormat) != BytesPerPixel(BackBufferFormat)) return D3DERR_NOTAVAILABLE;
    // A window shares the desktop, so its display format must be the current one: on a 16-bit
    // desktop only R5G6B5 passes. Full screen skips this test.
    if (Windowed && DisplayFormat != FormatForBits(adapter.currentMode.bits)) return D3DERR_NOTAVAILABLE;
    // The card's limits bind only HAL devices; a REF device has passed once the checks above have.
    if (CheckType == D3DDEVTYPE_HAL) {
        const D3D8AdapterCard& card = CardForAdapter(Adapter);
        if (!card.halAvailable) return D3DERR_NOTAVAILABLE;
        if (Windowed && !(card.caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED)) return D3DERR_NOTAVAILABLE;
        if (IsDisplayFormatRefused(Adapter, DisplayFormat) || IsDisplayFormatRefused(Adapter, BackBufferFormat))
            return D3DERR_NOTAVAILABLE;
    }
    return D3D_OK;
}

HRESULT Object::CheckDeviceFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT AdapterFormat, DWORD Usage,
                                  D3DRESOURCETYPE RType, D3DFORMAT CheckFormat)
{
    VexorAdapter adapter;
    if (!GetAdapter(Adapter, &adapter) || !ValidDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(AdapterFormat)) return D3DERR_NOTAVAILABLE;
    if (DeviceType == D3DDEVTYPE_HAL && IsTextureFormatRefused(Adapter, CheckFormat)) return D3DERR_NOTAVAILABLE;
    // Usage is tested before the resource type, which is ignored for depth and render-target
    // requests. With both usage bits set, the depth rule decides.
    if (Usage & D3DUSAGE_DEPTHSTENCIL)
        return (CheckFormat == D3DFMT_D16 || CheckFormat == D3DFMT_D16_LOCKABLE) ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (Usage & D3DUSAGE_RENDERTARGET)
        return IsRenderTargetFormat(CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    switch (RType) {
    case D3DRTYPE_TEXTURE:
    case D3DRTYPE_SURFACE:
        return IsColourFormat(CheckFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
    default:
        return D3DERR_NOTAVAILABLE;
    }
}

HRESULT Object::CheckDeviceMultiSampleType(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, BOOL,
                                           D3DMULTISAMPLE_TYPE MultiSampleType)
{
    VexorAdapter adapter;
    if (!GetAdapter(Adapter, &adapter) || !ValidDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
    return MultiSampleType == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
}

// Only the depth format decides; the adapter and render-target formats are not compared with it.
HRESULT Object::CheckDepthStencilMatch(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT, D3DFORMAT,
                                       D3DFORMAT DepthStencilFormat)
{
    VexorAdapter adapter;
    if (!GetAdapter(Adapter, &adapter) || !ValidDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
    return (DepthStencilFormat == D3DFMT_D16 || DepthStencilFormat == D3DFMT_D16_LOCKABLE) ? D3D_OK
                                                                                           : D3DERR_NOTAVAILABLE;
}

HRESULT Object::GetDeviceCaps(UINT Adapter, D3DDEVTYPE DeviceType, D3DCAPS8* pCaps)
{
    VexorAdapter adapter;
    if (!pCaps || !GetAdapter(Adapter, &adapter) || !ValidDeviceType(DeviceType)) return D3DERR_INVALIDCALL;
    *pCaps = CapsFor(Adapter, DeviceType);
    // Set after the copy, so that the caps name the type and adapter asked for.
    pCaps->DeviceType = DeviceType;
    pCaps->AdapterOrdinal = Adapter;
    return D3D_OK;
}

HMONITOR Object::GetAdapterMonitor(UINT Adapter)
{
    if (Adapter >= (UINT)VexorMachineGetAdapterCount()) return nullptr;
    return VexorMachineGetMonitor((int)Adapter);
}

HRESULT Object::CreateDevice(UINT Adapter, D3DDEVTYPE DeviceType, HWND hFocusWindow, DWORD BehaviorFlags,
                             D3DPRESENT_PARAMETERS* pPresentationParameters,
                             IDirect3DDevice8** ppReturnedDeviceInterface)
{
    if (!ppReturnedDeviceInterface) return D3DERR_INVALIDCALL;
    *ppReturnedDeviceInterface = nullptr;
    // Runs before the other arguments are checked, so calls that go on to fail validation are
    // counted too; a null output pointer returns earlier and is not.
    HRESULT injected = CheckCall(D3D8Call::CreateDevice);
    if (FAILED(injected)) return injected;
    VexorAdapter adapter;
    if (!pPresentationParameters || !GetAdapter(Adapter, &adapter) || !ValidDeviceType(DeviceType))
        return D3DERR_INVALIDCALL;
    // Masks off unrelated behaviour flags. Software and hardware together, or neither, equal none
    // of the three single values and are rejected below.
    const DWORD vertexProcessing = BehaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                                    D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                                    D3DCREATE_MIXED_VERTEXPROCESSING);
    // Exactly one kind of vertex processing, and hardware kinds only on a card that has it.
    if (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        vertexProcessing != D3DCREATE_HARDWARE_VERTEXPROCESSING && vertexProcessing != D3DCREATE_MIXED_VERTEXPROCESSING)
        return D3DERR_INVALIDCALL;
    const D3D8AdapterCard& card = CardForAdapter(Adapter);
    // Uses the same CapsFor that GetDeviceCaps reports from, so an application that follows the
    // reported caps is not refused here.
    if (vertexProcessing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        !(CapsFor(Adapter, DeviceType).DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT))
        return D3DERR_INVALIDCALL;
    if (DeviceType == D3DDEVTYPE_HAL && !card.halAvailable) return D3DERR_NOTAVAILABLE;

    Device* device = new Device(this, Adapter, DeviceType, hFocusWindow, BehaviorFlags);
    HRESULT hr = device->Initialise(pPresentationParameters);
    if (FAILED(hr)) {
        // The new device's count is 1, so this Release is its last and ends it. The caller's
        // pointer stays null. On success that first reference passes to the caller, with no extra
        // AddRef.
        device->Release();
        return hr;
    }
    *ppReturnedDeviceInterface = device;
    return D3D_OK;
}

} // namespace vxd3d8

// A version mismatch is reported only as null, as there is no HRESULT to return. Otherwise the
// caller owns the object's first reference.
IDirect3D8* Direct3DCreate8(UINT SDKVersion)
{
    if (SDKVersion != D3D_SDK_VERSION) return nullptr;
    return new vxd3d8::Object();
}
