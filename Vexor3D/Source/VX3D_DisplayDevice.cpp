// Display adapters, their accepted modes, the card table and the Direct3D object.
#include "VX3D_DisplayDevice.h"

#include <cstdio>
#include <cstring>

#include "VX3D_D3DUtil.h"
#include "VX3D_Util.h"

namespace
{
// Builds the list of display adapters and their usable screen modes through one shared Direct3D 8
// object. EnumerateDisplayDevices() creates that object on demand and hands each adapter to
// EnumerateAdapter(), which makes a device, sets its quirk and capability flags, filters the
// adapter's modes, then sorts and prunes them. A device owns its modes; it links itself into the
// owner list when constructed and unlinks itself when destroyed. ShutdownDirect3D() drops the
// shared object, and a later enumeration creates it again.
IDirect3D8* s_pDirect3D = nullptr;

struct AcceptedSize
{
    int width, height;
};
// Sizes are matched as exact pairs: 1280x720 is refused although its width appears here.
const AcceptedSize kAcceptedSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}, {1600, 1200}};

bool IsAcceptedSize(int width, int height)
{
    for (const AcceptedSize& size : kAcceptedSizes)
        if (size.width == width && size.height == height)
            return true;
    return false;
}

// Orders by depth, then width, then height, so 1600x1200 at 16 bits comes before 640x480 at 32
// bits. Equal modes compare false both ways, which keeps SortModes() stable.
bool ModeLess(const VX3D_DisplayMode* a, const VX3D_DisplayMode* b)
{
    if (a->m_bits_per_pixel != b->m_bits_per_pixel)
        return a->m_bits_per_pixel < b->m_bits_per_pixel;
    if (a->m_width != b->m_width)
        return a->m_width < b->m_width;
    return a->m_height < b->m_height;
}
}  // namespace

// --- VX3D_DisplayMode

VX3D_DisplayMode::VX3D_DisplayMode(int width, int height, int bitsPerPixel, VX3D_PixelFormat format, bool hardware)
    : m_width(width), m_height(height), m_bits_per_pixel(bitsPerPixel), m_pixel_format(format), m_hardware(hardware)
{
}

// --- VX3D_DisplayDevice

VX3D_DisplayDevice::VX3D_DisplayDevice(const char* name, VX3D_List<VX3D_DisplayDevice>* ownerList)
    : m_name(DuplicateString(name)),
      m_adapter(0),
      m_quirk(0),
      m_bad_driver(0),
      m_pListEntry(nullptr),
      m_flags(0),
      m_reference_flags(0),
      m_pOwnerList(ownerList)
{
    // A null list is allowed and leaves the device standalone; the destructor makes the same test.
    if (m_pOwnerList)
        m_pListEntry = m_pOwnerList->AddHead(this);
}

VX3D_DisplayDevice::~VX3D_DisplayDevice()
{
    delete[] m_name;
    m_name = nullptr;
    while (!m_modes.IsEmpty())
    {
        VX3D_DisplayMode* mode = m_modes.GetHead();
        m_modes.Remove(m_modes.GetHeadEntry());
        delete mode;
    }
    if (m_pOwnerList)
    {
        // Every entry that points here leaves the list.
        VX3D_ListEntry* entry = m_pOwnerList->GetHeadEntry();
        while (entry)
        {
            // The successor is read before Remove(), so the walk does not depend on the entry once
            // it has left the list.
            VX3D_ListEntry* next = entry->m_pNext;
            if (entry->m_pItem == this)
                m_pOwnerList->Remove(entry);
            entry = next;
        }
    }
}

// Only ever sets the flag and never clears it, so it has to run after unwanted modes are removed;
// a mode deleted later leaves the flag standing.
void VX3D_DisplayDevice::UpdateModeFlags()
{
    for (VX3D_ListEntry* e = m_modes.GetHeadEntry(); e; e = e->m_pNext)
        if (VX3D_DisplayMode::IsHardwareMode(VX3D_List<VX3D_DisplayMode>::GetItem(e)))
            m_flags |= VX3D_DISPLAY_HAS_HARDWARE_MODE;
}

void VX3D_DisplayDevice::AddMode(VX3D_DisplayMode* mode)
{
    if (mode)
        m_modes.AddHead(mode);
}

// Deletes the mode only if it is found in this device's list; a pointer that is not there is left
// alone. Returning at once avoids stepping on from the removed entry.
void VX3D_DisplayDevice::RemoveMode(VX3D_DisplayMode* mode)
{
    for (VX3D_ListEntry* e = m_modes.GetHeadEntry(); e; e = e->m_pNext)
    {
        if (e->m_pItem == mode)
        {
            m_modes.Remove(e);
            delete mode;
            return;
        }
    }
}

// The pixel format is not compared, so two 16-bit formats of one size count as the same mode. The
// result still belongs to the device and dangles once RemoveMode() deletes it.
VX3D_DisplayMode* VX3D_DisplayDevice::FindMode(int width, int height, int bitsPerPixel) const
{
    for (VX3D_ListEntry* e = m_modes.GetHeadEntry(); e; e = e->m_pNext)
    {
        VX3D_DisplayMode* mode = VX3D_List<VX3D_DisplayMode>::GetItem(e);
        if (mode->m_width == width && mode->m_height == height && mode->m_bits_per_pixel == bitsPerPixel)
            return mode;
    }
    return nullptr;
}

void VX3D_DisplayDevice::SortModes()
{
    // Stable insertion sort over the list items; adapters list a few dozen modes.
    const int count = m_modes.GetCount();
    if (count < 2)
        return;
    VX3D_DisplayMode** items = new VX3D_DisplayMode*[count];
    int n = 0;
    for (VX3D_ListEntry* e = m_modes.GetHeadEntry(); e; e = e->m_pNext)
        items[n++] = VX3D_List<VX3D_DisplayMode>::GetItem(e);
    for (int i = 1; i < n; ++i)
    {
        VX3D_DisplayMode* item = items[i];
        int j = i;
        while (j > 0 && ModeLess(item, items[j - 1]))
        {
            items[j] = items[j - 1];
            --j;
        }
        items[j] = item;
    }
    n = 0;
    // The entries stay where they are and only their item pointers are rewritten, so an entry
    // remembered from before the sort may now hold another mode.
    for (VX3D_ListEntry* e = m_modes.GetHeadEntry(); e; e = e->m_pNext)
        e->m_pItem = items[n++];
    delete[] items;
}

void VX3D_DisplayDevice::Print() const
{
    static const char kDashes[] = "----------------------------------------------------------";
    static_assert(sizeof(kDashes) == 59, "58 dashes");
    VX3D_Message("%s", kDashes);
    VX3D_Message("Display device : '%s'\n", m_name ? m_name : "");
    for (VX3D_ListEntry* e = m_modes.GetHeadEntry(); e; e = e->m_pNext)
    {
        const VX3D_DisplayMode* mode = VX3D_List<VX3D_DisplayMode>::GetItem(e);
        VX3D_Message("Mode %d,%d,%d", mode->m_width, mode->m_height, mode->m_bits_per_pixel);
    }
    VX3D_Message("%s", kDashes);
}

// --- card table

void VX3D_ClassifyCard(uint32_t vendorId, uint32_t deviceId, uint32_t driverHigh, uint32_t driverLow, int* quirk,
                       int* badDriver)
{
    *quirk = 0;
    *badDriver = 0;
    if (vendorId == 0x102B && deviceId == 0x0525)
    {
        *quirk = 2;
        // Both halves of the driver version must match exactly; a neighbouring version is not
        // marked bad.
        if (driverHigh == 0x0005000C && driverLow == 0x000105F0)
            *badDriver = 1;
    }
    else if (vendorId == 0x12D2 && (deviceId == 0x0018 || deviceId == 0x0019))
        *quirk = 3;
    else if (vendorId == 0x10DE)
    {
        // The ranges are inclusive and the gaps between them keep quirk 0: 0x0029 gives 5, 0x0112
        // gives 6, while 0x0021 and 0x0104 give 0.
        if (deviceId == 0x0020)
            *quirk = 4;
        else if (deviceId >= 0x0028 && deviceId <= 0x002F)
            *quirk = 5;
        else if ((deviceId >= 0x0100 && deviceId <= 0x0103) || (deviceId >= 0x0110 && deviceId <= 0x0113) ||
                 (deviceId >= 0x0150 && deviceId <= 0x0153))
            *quirk = 6;
    }
}

// --- the Direct3D object and the enumeration

void InitDirect3D()
{
    if (!s_pDirect3D)
        s_pDirect3D = Direct3DCreate8(D3D_SDK_VERSION);
}

void ShutdownDirect3D()
{
    if (s_pDirect3D)
    {
        s_pDirect3D->Release();
        // Cleared so that GetDirect3D() hands out no released object and InitDirect3D() can create
        // a new one.
        s_pDirect3D = nullptr;
    }
}

IDirect3D8* GetDirect3D()
{
    return s_pDirect3D;
}

// Returns 0 on every path, so a caller learns what was found from the list, which gains nothing if
// Direct3D cannot be created.
int EnumerateDisplayDevices(VX3D_List<VX3D_DisplayDevice>* ownerList)
{
    InitDirect3D();
    if (!s_pDirect3D)
        return 0;
    const UINT count = s_pDirect3D->GetAdapterCount();
    for (UINT adapter = 0; adapter < count; ++adapter)
        EnumerateAdapter(adapter, ownerList);
    return 0;
}

void AddModeIfAccepted(const D3DDISPLAYMODE* mode, VX3D_DisplayDevice* device, bool hardware)
{
    const int width = static_cast<int>(mode->Width);
    const int height = static_cast<int>(mode->Height);
    if (!IsAcceptedSize(width, height))
        return;
    const VX3D_PixelFormat format = PixelFormatFromD3DFormat(mode->Format);
    if (format == VX3D_PIXELFORMAT_INVALID)
        return;
    const int bits = VX3D_BytesPerPixel(format) * 8;
    // Drops 24-bit formats, whose 3 bytes give 24, along with other odd depths.
    if (bits != 16 && bits != 32)
        return;
    if (device->FindMode(width, height, bits))
        return;  // the first variant of a size and depth wins
    device->AddMode(new VX3D_DisplayMode(width, height, bits, format, hardware));
}

// Flag bits 3 to 5 from a device's capabilities.
static uint32_t CapabilityFlags(const D3DCAPS8& caps)
{
    uint32_t flags = 0;
    // The mask keeps the major shader version: 0xFFFE0101 becomes 0x0100 and passes, while a card
    // without vertex shaders gives 0 and fails.
    const bool hwTransform =
        (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) && (caps.VertexShaderVersion & 0xFF00) >= 0x100;
    if (hwTransform)
    {
        flags |= VX3D_DISPLAY_HW_VERTEX_PROCESSING;
        if (caps.TextureOpCaps & (D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X))
            flags |= VX3D_DISPLAY_HW_DOT3;
    }
    if (caps.MaxSimultaneousTextures >= 2 && caps.MaxTextureBlendStages >= 2)
        flags |= VX3D_DISPLAY_TWO_STAGES;
    return flags;
}

int EnumerateAdapter(uint32_t adapter, VX3D_List<VX3D_DisplayDevice>* ownerList)
{
    IDirect3D8* d3d = s_pDirect3D;
    if (!d3d)
        return 0;

    D3DADAPTER_IDENTIFIER8 identifier;
    // The call's result is not checked, so the structure starts zeroed: if nothing is written, the
    // name is empty and the card gets quirk 0.
    std::memset(&identifier, 0, sizeof(identifier));
    d3d->GetAdapterIdentifier(adapter, D3DENUM_NO_WHQL_LEVEL, &identifier);
    // The 16 spare bytes hold " (Primary)", 10 characters, so even a full description is not cut
    // short.
    char name[sizeof(identifier.Description) + 16];
    identifier.Description[sizeof(identifier.Description) - 1] = '\0';
    std::snprintf(name, sizeof(name), "%s%s", identifier.Description, adapter == 0 ? " (Primary)" : "");

    VX3D_DisplayDevice* device = new VX3D_DisplayDevice(name, ownerList);
    VX3D_ClassifyCard(identifier.VendorId, identifier.DeviceId, static_cast<uint32_t>(identifier.DriverVersion.u.HighPart),
                      static_cast<uint32_t>(identifier.DriverVersion.u.LowPart), &device->m_quirk,
                      &device->m_bad_driver);

    D3DCAPS8 caps;
    // Zeroed for the same reason: without capabilities, a secondary adapter counts as fullscreen
    // only and has no hardware features.
    std::memset(&caps, 0, sizeof(caps));
    d3d->GetDeviceCaps(adapter, D3DDEVTYPE_HAL, &caps);
    device->SetAdapterOrdinal(adapter);
    uint32_t flags = device->m_flags & ~(VX3D_DISPLAY_PRIMARY | VX3D_DISPLAY_FULLSCREEN_ONLY |
                                         VX3D_DISPLAY_HW_VERTEX_PROCESSING | VX3D_DISPLAY_HW_DOT3 |
                                         VX3D_DISPLAY_TWO_STAGES);
    // The primary adapter is never marked fullscreen only, whatever its capabilities say.
    if (adapter == 0)
        flags |= VX3D_DISPLAY_PRIMARY;
    else if (!(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED))
        flags |= VX3D_DISPLAY_FULLSCREEN_ONLY;
    flags |= CapabilityFlags(caps);
    device->m_flags = flags;
    // A device opened as the reference rasteriser has the reference device's abilities, not the card's.
    D3DCAPS8 referenceCaps;
    // If the reference device cannot be queried, its flags keep the 0 set by the constructor.
    std::memset(&referenceCaps, 0, sizeof(referenceCaps));
    if (SUCCEEDED(d3d->GetDeviceCaps(adapter, D3DDEVTYPE_REF, &referenceCaps)))
        device->m_reference_flags = CapabilityFlags(referenceCaps);

    const UINT modeCount = d3d->GetAdapterModeCount(adapter);
    for (UINT i = 0; i < modeCount; ++i)
    {
        D3DDISPLAYMODE mode;
        if (FAILED(d3d->EnumAdapterModes(adapter, i, &mode)))
            continue;
        const bool checked = SUCCEEDED(d3d->CheckDeviceType(adapter, D3DDEVTYPE_HAL, mode.Format, mode.Format, FALSE));
        // Modes 640 wide are kept as non-hardware without regard to the check. Other sizes need
        // the check to pass, except 800x600, which is kept as a non-hardware mode when it fails.
        // The test order matters, since AddModeIfAccepted() ignores later variants of a size and
        // depth.
        if (mode.Width == 640)
            AddModeIfAccepted(&mode, device, false);
        else if (checked)
            AddModeIfAccepted(&mode, device, true);
        else if (mode.Width == 800 && mode.Height == 600)
            AddModeIfAccepted(&mode, device, false);
    }

    device->SortModes();
    // Where a depth offers both, 1280x960 (4:3) stays and 1280x1024 (5:4) goes. Each depth is
    // judged separately, so 1280x1024 can survive at 32 bits while it is removed at 16.
    for (int bits = 16; bits <= 32; bits += 16)
    {
        VX3D_DisplayMode* tall = device->FindMode(1280, 1024, bits);
        if (tall && device->FindMode(1280, 960, bits))
            device->RemoveMode(tall);
    }
    device->UpdateModeFlags();

    if (device->GetModeCount() == 0)
        delete device;  // leaves the owner list
    return 0;
}
