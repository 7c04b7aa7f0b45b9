// The Direct3D object: adapters and modes from the emulated machine, card
// identity and capabilities from the configuration, format checks, device
// creation and its failures.
#include <cstring>

#include "support/D3D8TestSupport.h"

namespace d3d8test {
namespace {

// Drives the Direct3D object through its public interface against an emulated machine and compares
// the answers with the machine's data or with card settings the test changes. The card
// configuration and the emulated adapters are global, so both are reset around each test and
// nothing carries over. Every test creates its own object, queries it or creates a device from it,
// and releases what it took. The live object count is checked afterwards, so a reference left
// behind fails the test that left it.
class Direct3DObject : public ::testing::Test {
protected:
    void SetUp() override
    {
        D3D8_ResetAll();
        VexorMachineReset();
    }
    void TearDown() override
    {
        // Read before the reset, so the count still shows what the test itself left alive.
        EXPECT_EQ(D3D8_GetLiveObjectCount(), 0);
        D3D8_ResetAll();
        VexorMachineReset();
    }
    static D3DPRESENT_PARAMETERS Windowed(UINT w = 64, UINT h = 48) { return WindowedParameters(w, h); }
    // CreateDevice needs one vertex processing mode among these flags. The whole value is also
    // compared with what the device reports as its behaviour flags.
    static constexpr DWORD SOFTWARE = D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE |
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING;
};

TEST_F(Direct3DObject, OnlyTheDirect3D8SdkVersionCreatesTheObject)
{
    // Creation has no error code to return, so a refused version shows only as a null pointer.
    EXPECT_EQ(Direct3DCreate8(220), nullptr);
    IDirect3D8* d3d = Direct3DCreate8(120);
    ASSERT_NE(d3d, nullptr);
    // AddRef and Release return the new count. Creation hands over one reference, so the counts
    // run 2, 1, 0, and the object is gone after the last.
    EXPECT_EQ(d3d->AddRef(), 2u);
    EXPECT_EQ(d3d->Release(), 1u);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Direct3DObject, AdaptersAndModesComeFromTheEmulatedMachine)
{
    // Gives adapters 0 and 1, which makes 2 the first index out of range for the checks below.
    VexorMachineAddSecondAdapter();
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_EQ(d3d->GetAdapterCount(), 2u);
    VexorAdapter adapter;
    ASSERT_TRUE(VexorMachineGetAdapter(0, &adapter));
    // Must hold before the loop, which uses the machine's mode list to index the object's modes.
    ASSERT_EQ(d3d->GetAdapterModeCount(0), (UINT)adapter.modes.size());
    for (UINT i = 0; i < adapter.modes.size(); ++i) {
        D3DDISPLAYMODE mode;
        ASSERT_EQ(d3d->EnumAdapterModes(0, i, &mode), D3D_OK);
        EXPECT_EQ(mode.Width, (UINT)adapter.modes[i].width);
        EXPECT_EQ(mode.Height, (UINT)adapter.modes[i].height);
        // Only the bit depth decides the format: 16 gives R5G6B5, any other depth gives X8R8G8B8.
        EXPECT_EQ(mode.Format, adapter.modes[i].bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8);
    }
    D3DDISPLAYMODE mode;
    // Mode indices start at 0, so an index equal to the count is one past the last mode.
    EXPECT_EQ(d3d->EnumAdapterModes(0, (UINT)adapter.modes.size(), &mode), D3DERR_INVALIDCALL);
    ASSERT_EQ(d3d->GetAdapterDisplayMode(0, &mode), D3D_OK);
    EXPECT_EQ(mode.Width, 1600u);
    EXPECT_EQ(mode.Height, 1200u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(d3d->GetAdapterDisplayMode(2, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->GetAdapterMonitor(1), VexorMachineGetMonitor(1));
    // This call returns a handle and no HRESULT, so a bad adapter index comes back as null.
    EXPECT_EQ(d3d->GetAdapterMonitor(5), nullptr);
    d3d->Release();
}

TEST_F(Direct3DObject, IdentityAndCapabilitiesFollowTheConfiguration)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DADAPTER_IDENTIFIER8 id;
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id), D3D_OK);
    VexorAdapter adapter;
    VexorMachineGetAdapter(0, &adapter);
    // With nothing configured, the description is the emulated adapter's own. Further down, a
    // description set on the card takes its place.
    EXPECT_STREQ(id.Description, adapter.description.c_str());
    D3DCAPS8 caps;
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    // Defaults: the engine's software path.
    EXPECT_EQ(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    // The mask keeps the major version byte; zero there means no vertex shader support.
    EXPECT_EQ(caps.VertexShaderVersion & 0xFF00, 0u);
    EXPECT_NE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED, 0u);
    EXPECT_GE(caps.MaxSimultaneousTextures, 2u);

    // A Matrox G400 with the driver 5.12.1.1520, and a card with transform and lighting.
    D3D8AdapterCard& card = D3D8_GetConfig().adapters[0];
    std::strcpy(card.identity.description, "Matrox Millennium G400");
    card.identity.vendorId = 0x102B;
    card.identity.deviceId = 0x0525;
    // Each half packs two 16-bit parts: 0x0005 and 0x000C are 5 and 12, then 0x0001 and 0x05F0 are
    // 1 and 1520.
    card.identity.driverVersionHigh = 0x0005000C;
    card.identity.driverVersionLow = 0x000105F0;
    // Or-ed in, so the card's other default capability bits stay set.
    card.caps.DevCaps |= D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    card.caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "Matrox Millennium G400");
    EXPECT_EQ(id.VendorId, 0x102Bu);
    EXPECT_EQ(id.DeviceId, 0x0525u);
    EXPECT_EQ(id.DriverVersion.u.HighPart, 0x0005000C);
    EXPECT_EQ(id.DriverVersion.u.LowPart, 0x000105F0u);
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_NE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT, 0u);
    // D3DVS_VERSION puts a marker in the upper 16 bits, so only the lower half is compared: major
    // 1, minor 1 gives 0x0101.
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x0101u);
    d3d->Release();
}

TEST_F(Direct3DObject, FormatChecksRefuseWhatTheCardRefuses)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    const D3DFORMAT textures[] = {D3DFMT_R3G3B2,  D3DFMT_R5G6B5,   D3DFMT_X1R5G5B5, D3DFMT_R8G8B8,
                                  D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4, D3DFMT_A1R5G5B5, D3DFMT_A8R8G8B8};
    // With no refusals configured, all eight formats must pass. The format is printed on failure
    // because the loop hides which one it was.
    for (D3DFORMAT f : textures)
        EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, f), D3D_OK) << f;
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_DXT1),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                     D3DFMT_D16),
              D3D_OK);
    D3D8AdapterCard& card = D3D8_GetConfig().adapters[0];
    card.refusedTextureFormats[0] = D3DFMT_R3G3B2;
    card.refusedTextureFormats[1] = D3DFMT_A4R4G4B4;
    // The count tells how many entries of the array apply, so it has to match the two filled in
    // above.
    card.refusedTextureFormatCount = 2;
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R3G3B2),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_A4R4G4B4),
              D3DERR_NOTAVAILABLE);
    // A format that is not on the list still passes, so the refusals are matched one by one.
    EXPECT_EQ(d3d->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, 0, D3DRTYPE_TEXTURE, D3DFMT_R5G6B5), D3D_OK);

    // Device types: windowed needs the desktop's format; a refused display format fails HAL only.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3D_OK);
    // The same pair passes in the next check with windowed off: the desktop is X8R8G8B8, and only
    // a window has to share its format.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, TRUE), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    card.refusedDisplayFormats[0] = D3DFMT_R5G6B5;
    card.refusedDisplayFormatCount = 1;
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3DERR_NOTAVAILABLE);
    // The reference device does not consult the card's refused display formats, so the pair just
    // refused for HAL passes here.
    EXPECT_EQ(d3d->CheckDeviceType(0, D3DDEVTYPE_REF, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), D3D_OK);
    // A missing adapter is an invalid call, while an unsupported format on an existing adapter is
    // reported as not available.
    EXPECT_EQ(d3d->CheckDeviceType(3, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, TRUE), D3DERR_INVALIDCALL);
    d3d->Release();
}

TEST_F(Direct3DObject, CreateDeviceHalAndRefAndTheirFailures)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = Windowed();
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), SOFTWARE, &pp, &device), D3D_OK);
    D3DDEVICE_CREATION_PARAMETERS cp;
    ASSERT_EQ(device->GetCreationParameters(&cp), D3D_OK);
    EXPECT_EQ(cp.DeviceType, D3DDEVTYPE_HAL);
    EXPECT_EQ(cp.BehaviorFlags, SOFTWARE);
    EXPECT_EQ(device->Release(), 0u);
    // The parameters go in by pointer and CreateDevice may write to them, so they are built anew
    // before each call.
    pp = Windowed();
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_REF, TestWindow(), SOFTWARE, &pp, &device), D3D_OK);
    EXPECT_EQ(device->Release(), 0u);

    // Each case starts from parameters that work and spoils one thing, so the failure can only
    // come from that change. The lambdas capture nothing, which lets them convert to a plain
    // function pointer.
    struct Case {
        const char* what;
        void (*change)(D3DPRESENT_PARAMETERS&, DWORD&);
        HRESULT expected;
    } cases[] = {
        {"mixed processing without transform and lighting",
         [](D3DPRESENT_PARAMETERS&, DWORD& f) { f = D3DCREATE_MULTITHREADED | D3DCREATE_MIXED_VERTEXPROCESSING; },
         D3DERR_INVALIDCALL},
        {"no vertex processing", [](D3DPRESENT_PARAMETERS&, DWORD& f) { f = D3DCREATE_MULTITHREADED; },
         D3DERR_INVALIDCALL},
        {"windowed 16-bit on a 32-bit desktop",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.BackBufferFormat = D3DFMT_R5G6B5; }, D3DERR_INVALIDCALL},
        {"full screen in a mode the adapter lacks",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) {
             p.Windowed = FALSE;
             p.BackBufferWidth = 1152;
             p.BackBufferHeight = 864;
         },
         D3DERR_INVALIDCALL},
        {"depth format other than D16",
         [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.AutoDepthStencilFormat = D3DFMT_D24S8; }, D3DERR_INVALIDCALL},
        {"no window", [](D3DPRESENT_PARAMETERS& p, DWORD&) { p.hDeviceWindow = nullptr; }, D3DERR_INVALIDCALL},
    };
    for (const Case& c : cases) {
        pp = Windowed();
        DWORD flags = SOFTWARE;
        c.change(pp, flags);
        // A non-null dummy, never dereferenced. It proves that a failing call writes null to the
        // output instead of leaving it untouched.
        device = reinterpret_cast<IDirect3DDevice8*>(1);
        // Taken after the change, so the "no window" case passes null as the focus window as well
        // as the device window. With a focus window left in place the call would have a window to
        // fall back on.
        HWND focus = pp.hDeviceWindow;
        EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, focus, flags, &pp, &device), c.expected) << c.what;
        EXPECT_EQ(device, nullptr) << c.what;
    }
    // An injected failure, once.
    D3D8_FailCall(D3D8Call::CreateDevice, D3DERR_NOTAVAILABLE);
    pp = Windowed();
    // The parameters are valid, so the result can only be the injected one. The same call succeeds
    // straight after, which shows that the injection is used up by one call.
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), SOFTWARE, &pp, &device), D3DERR_NOTAVAILABLE);
    pp = Windowed();
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), SOFTWARE, &pp, &device), D3D_OK);
    device->Release();
    // Reaches zero only if every device, including those that failed to be created, gave back its
    // reference to the object.
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST_F(Direct3DObject, FullScreenDeviceSetsTheModeAndRestoresTheDesktop)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = Windowed(800, 600);
    pp.Windowed = FALSE;
    // A 16-bit back buffer on the 32-bit desktop is refused in a window but allowed here, because
    // full screen changes the display mode.
    pp.BackBufferFormat = D3DFMT_R5G6B5;
    pp.SwapEffect = D3DSWAPEFFECT_FLIP;
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), SOFTWARE, &pp, &device), D3D_OK);
    D3DDISPLAYMODE mode;
    // Reports the mode now in force, so it shows 800 wide while the device lives and 1600 once it
    // is released.
    d3d->GetAdapterDisplayMode(0, &mode);
    EXPECT_EQ(mode.Width, 800u);
    EXPECT_EQ(mode.Format, D3DFMT_R5G6B5);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), D3D_OK);
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_R5G6B5);
    EXPECT_EQ(desc.Width, 800u);
    // Released before the device, so that no surface reference is outstanding when the device goes
    // and the desktop mode is read again.
    bb->Release();
    device->Release();
    d3d->GetAdapterDisplayMode(0, &mode);
    EXPECT_EQ(mode.Width, 1600u);
    EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
    d3d->Release();
}

TEST_F(Direct3DObject, TheDeviceKeepsItsObjectAlive)
{
    IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS pp = Windowed();
    IDirect3DDevice8* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, TestWindow(), SOFTWARE, &pp, &device), D3D_OK);
    // The test's own reference is gone, but the pointer stays valid for the comparison below
    // because the device still holds one.
    EXPECT_EQ(d3d->Release(), 1u); // the device's reference
    IDirect3D8* back = nullptr;
    ASSERT_EQ(device->GetDirect3D(&back), D3D_OK);
    EXPECT_EQ(back, d3d);
    // GetDirect3D adds a reference for the caller, which has to be given back or the object would
    // outlive the device.
    back->Release();
    // The last reference to the device also frees the object, which the live object count in
    // TearDown confirms.
    EXPECT_EQ(device->Release(), 0u);
}

} // namespace
} // namespace d3d8test
