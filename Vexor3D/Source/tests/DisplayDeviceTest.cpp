// Display adapters and accepted modes, the card table, the Direct3D error
// texts and the pixel-format mapping.
#include <gtest/gtest.h>

#include <cstring>

#include "VX3D_D3DUtil.h"
#include "VX3D_DisplayDevice.h"
#include "support/DevicesTestSupport.h"

namespace
{
// Holds the list that enumeration fills. Enumerate replaces the adapter's modes and runs the
// enumeration, and Modes turns the result into text, so that a test compares the accepted modes
// and their order in one step.
class DisplayDeviceTest : public devtest::EngineFixture
{
protected:
    // A device takes itself out of its list when deleted, so each turn of the loop meets a new
    // head and the list ends up empty.
    void TearDown() override
    {
        while (!list.IsEmpty())
            delete list.GetHead();
        ShutdownDirect3D();
        EngineFixture::TearDown();
    }
    // One adapter with these modes, enumerated into list.
    void Enumerate(const std::vector<VexorDisplayMode>& modes)
    {
        // Starts from the default adapters and replaces just the modes, so the card's other data
        // stays valid.
        std::vector<VexorAdapter> adapters = VexorMachineDefaultAdapters();
        adapters[0].modes = modes;
        VexorMachineSetAdapters(adapters);
        // Direct3D is dropped after the adapters change, so that enumeration begins afresh with
        // the new ones.
        ShutdownDirect3D();
        // A fatal failure here leaves this helper but not the test that called it, so callers
        // check the count themselves.
        ASSERT_EQ(0, EnumerateDisplayDevices(&list));
    }
    // Entries look like "800x600x16", with " sw" added when the mode is not a hardware one. They
    // keep the order of the list, so comparing the result also checks the sorting.
    std::vector<std::string> Modes(const VX3D_DisplayDevice* device) const
    {
        std::vector<std::string> out;
        for (VX3D_ListEntry* e = device->m_modes.GetHeadEntry(); e; e = e->m_pNext)
        {
            const VX3D_DisplayMode* m = VX3D_List<VX3D_DisplayMode>::GetItem(e);
            // Three numbers of at most 11 characters, two separators and " sw" need 38 characters,
            // so the text can't be cut.
            char text[64];
            std::snprintf(text, sizeof(text), "%dx%dx%d%s", m->m_width, m->m_height, m->m_bits_per_pixel,
                          m->m_hardware ? "" : " sw");
            out.push_back(text);
        }
        return out;
    }
    VX3D_List<VX3D_DisplayDevice> list;
};

TEST_F(DisplayDeviceTest, AcceptsOnlyKnownSizesAtSixteenAndThirtyTwoBitsSorted)
{
    // Given out of order on purpose. The result is sorted by bit depth first and by size within
    // it, so 1280 x 1024 at 16 bits comes before 640 x 480 at 32.
    Enumerate({{1600, 1200, 32, 60}, {1152, 864, 16, 60}, {800, 600, 16, 60}, {1024, 768, 32, 60},
               {800, 600, 16, 75}, {640, 480, 32, 60}, {1280, 1024, 32, 60}, {1280, 960, 32, 60},
               {1280, 1024, 16, 60}});
    ASSERT_EQ(list.GetCount(), 1);
    const VX3D_DisplayDevice* device = list.GetHead();
    // 1152 x 864 refused; the second 800 x 600 x 16 dropped; 1280 x 1024 goes only at
    // 32 bits where 1280 x 960 exists; 640 wide is never a hardware mode.
    EXPECT_EQ(Modes(device), (std::vector<std::string>{"800x600x16", "1280x1024x16", "640x480x32 sw", "1024x768x32",
                                                       "1280x960x32", "1600x1200x32"}));
    // " (Primary)" is 10 characters long, so this compares the end of the name whatever the card
    // is called.
    EXPECT_STREQ(device->GetName() + std::strlen(device->GetName()) - 10, " (Primary)");
    EXPECT_TRUE(device->GetFlags() & VX3D_DISPLAY_PRIMARY);
    EXPECT_TRUE(device->GetFlags() & VX3D_DISPLAY_HAS_HARDWARE_MODE);
    EXPECT_TRUE(device->FindMode(1024, 768, 32));
    // The size was offered at 32 bits alone, so a match has to include the depth.
    EXPECT_FALSE(device->FindMode(1024, 768, 16));
}

TEST_F(DisplayDeviceTest, RefusedHardwareFormatKeepsOnlyEightHundredBySixHundred)
{
    D3D8Config& config = D3D8_GetConfig();
    // R5G6B5 is the 16-bit format. Refusing it drops 1024 x 768 x 16 and turns 800 x 600 x 16 into
    // a software mode, while the 32-bit mode is untouched.
    config.adapters[0].refusedDisplayFormats[0] = D3DFMT_R5G6B5;
    config.adapters[0].refusedDisplayFormatCount = 1;
    Enumerate({{800, 600, 16, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}});
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(Modes(list.GetHead()), (std::vector<std::string>{"800x600x16 sw", "1024x768x32"}));
}

TEST_F(DisplayDeviceTest, AdapterWithoutAcceptedModesLeavesNoDevice)
{
    // The one size offered is not a known one. Enumeration still returns 0, as the helper asserts,
    // so an empty list is not an error.
    Enumerate({{1152, 864, 32, 60}});
    EXPECT_TRUE(list.IsEmpty());
}

TEST_F(DisplayDeviceTest, TwoAdaptersListLastAdapterFirst)
{
    VexorMachineAddSecondAdapter();
    ShutdownDirect3D();
    EnumerateDisplayDevices(&list);
    ASSERT_EQ(list.GetCount(), 2);
    // New devices go to the front of the list, which reverses the adapter order. Code that wants
    // the primary adapter must look at the flag and not take the head.
    EXPECT_EQ(list.GetHead()->GetAdapter(), 1u);
    EXPECT_EQ(list.GetTail()->GetAdapter(), 0u);
    EXPECT_FALSE(list.GetHead()->GetFlags() & VX3D_DISPLAY_PRIMARY);
    EXPECT_EQ(std::strstr(list.GetHead()->GetName(), "(Primary)"), nullptr);
}

TEST_F(DisplayDeviceTest, DestroyingADeviceLeavesItsList)
{
    // The constructor links the device into the list, so no separate add call is needed. a stays
    // linked and is deleted by TearDown.
    VX3D_DisplayDevice* a = new VX3D_DisplayDevice("a", &list);
    VX3D_DisplayDevice* b = new VX3D_DisplayDevice("b", &list);
    EXPECT_EQ(list.GetHead(), b);
    delete b;
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetHead(), a);
}

TEST(CardTableTest, QuirksAndBadDriver)
{
    struct Case
    {
        uint32_t vendor, device, high, low;
        int quirk, bad;
    };
    // Vendor and device are judged together: device 0x0020 gives quirk 4 for vendor 0x10DE and
    // none for 0x12D2. The rows sit at the edges of ranges, such as 0x0153 with quirk 6 and 0x0154
    // with none. The bad driver mark needs the right card too: version 0x000105F0 sets it for
    // device 0x0525 but not for 0x0520, and 0x000105F1 no longer does.
    const Case cases[] = {
        {0x102B, 0x0525, 0x0005000C, 0x000105F0, 2, 1}, {0x102B, 0x0525, 0x0005000C, 0x000105F1, 2, 0},
        {0x102B, 0x0520, 0x0005000C, 0x000105F0, 0, 0}, {0x12D2, 0x0018, 0, 0, 3, 0},
        {0x12D2, 0x0019, 0, 0, 3, 0},                   {0x12D2, 0x0020, 0, 0, 0, 0},
        {0x10DE, 0x0020, 0, 0, 4, 0},                   {0x10DE, 0x0028, 0, 0, 5, 0},
        {0x10DE, 0x002F, 0, 0, 5, 0},                   {0x10DE, 0x0030, 0, 0, 0, 0},
        {0x10DE, 0x0100, 0, 0, 6, 0},                   {0x10DE, 0x0113, 0, 0, 6, 0},
        {0x10DE, 0x0153, 0, 0, 6, 0},                   {0x10DE, 0x0154, 0, 0, 0, 0},
        {0x1AF4, 0x0001, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Starting from -1 shows that both results are written even for a card that matches
        // nothing.
        int quirk = -1, bad = -1;
        VX3D_ClassifyCard(c.vendor, c.device, c.high, c.low, &quirk, &bad);
        EXPECT_EQ(quirk, c.quirk) << std::hex << c.vendor << " " << c.device;
        EXPECT_EQ(bad, c.bad) << std::hex << c.vendor << " " << c.device;
    }
}

TEST_F(DisplayDeviceTest, PrintReportsDashesNameAndModes)
{
    VX3D_DisplayDevice device("Card", nullptr);
    // Added in the opposite order to the printed one, which shows that AddMode sorts the modes as
    // it inserts them.
    device.AddMode(new VX3D_DisplayMode(1024, 768, 32, VX3D_PIXELFORMAT_X8R8G8B8, true));
    device.AddMode(new VX3D_DisplayMode(800, 600, 16, VX3D_PIXELFORMAT_R5G6B5, true));
    device.Print();
    const std::string dashes(58, '-');
    EXPECT_EQ(devtest::GetReports().messages,
              (std::vector<std::string>{dashes, "Display device : 'Card'\n", "Mode 800,600,16", "Mode 1024,768,32",
                                        dashes}));
}

TEST(D3DUtilTest, ErrorTextsAndFormats)
{
    // The code has its top bit set and doesn't fit a signed HRESULT as written, hence the cast.
    EXPECT_STREQ(GetD3DErrorText(static_cast<HRESULT>(0x88760868u)),
                 "The device is lost and cannot be restored at the current time, so rendering is not possible.");
    EXPECT_STREQ(GetD3DErrorText(0), "No error occurred.");
    EXPECT_STREQ(GetD3DErrorText(static_cast<HRESULT>(0x80070057u)),
                 "An invalid parameter was passed to the returning function.");
    // An unknown code gets a fixed text, so callers can print the result without checking it.
    EXPECT_STREQ(GetD3DErrorText(1), "Unrecognized error value.");

    // Going there and back for each of 1 to 8 also proves that no two of them share a Direct3D
    // format.
    for (int f = 1; f <= 8; ++f)
        EXPECT_EQ(PixelFormatFromD3DFormat(D3DFormatFromPixelFormat(f)), f);
    EXPECT_EQ(D3DFormatFromPixelFormat(VX3D_PIXELFORMAT_R5G6B5), D3DFMT_R5G6B5);
    EXPECT_EQ(D3DFormatFromPixelFormat(0), D3DFMT_UNKNOWN);
    EXPECT_EQ(D3DFormatFromPixelFormat(255), D3DFMT_UNKNOWN);
    // A colour format without a counterpart and a depth format both give the invalid value instead
    // of a near match.
    EXPECT_EQ(PixelFormatFromD3DFormat(D3DFMT_A2R10G10B10), VX3D_PIXELFORMAT_INVALID);
    EXPECT_EQ(PixelFormatFromD3DFormat(D3DFMT_D16), VX3D_PIXELFORMAT_INVALID);
}

TEST_F(DisplayDeviceTest, ReportFormsCarryCallAndText)
{
    ReportD3DError("m_pD3DDevice->SetRenderState", D3DERR_INVALIDCALL, "VX3D_DeviceDirectX8", 1397);
    ReportD3DWarning("CreateDevice", E_OUTOFMEMORY);
    // Fatal, because the next check reads the first entry.
    ASSERT_EQ(devtest::GetReports().errors.size(), 1u);
    EXPECT_EQ(devtest::GetReports().errors[0],
              "file: VX3D_DeviceDirectX8, line: 1397, method: m_pD3DDevice->SetRenderState : The method call is "
              "invalid. For example, a method's parameter may have an invalid value.");
    // The warning form has no file or line: just the call and the text for the code.
    EXPECT_EQ(devtest::GetReports().warnings,
              (std::vector<std::string>{
                  "CreateDevice : Direct3D could not allocate sufficient memory to complete the call."}));
}
}  // namespace
