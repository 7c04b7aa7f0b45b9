// The engine's device slots: ApplyDisplaySettings (nothing, mode change,
// re-creation, the 800 x 600 x 16 retry, failure), UpdateDisplay, the window
// user-data word across re-creation and the display-device lookups.
#include <gtest/gtest.h>

#include "VX3D_DisplayDevice.h"
#include "support/DevicesTestSupport.h"

namespace
{
// The tests start an engine with a creation callback and an 800 x 600 x 16 mode in the shared
// options, let ApplyDisplaySettings or UpdateDisplay fill the device slots, and read the slots
// back. Failed creations are staged with D3D8_FailCall. A device is recognised by a value written
// into m_polygon_count, not by its address. The callbacks are plain functions, so they report
// through file-level counters, which have to be zeroed before they are read. Start comes after
// SetUp and before the first UpdateDisplay(2).
int s_created_calls = 0;
LONG_PTR s_user_data_at_callback = 0;
void OnCreated(VX3D_GraphicsEngine* engine, VX3D_Device* device)
{
    ++s_created_calls;
    // Read inside the callback, so a test can tell that the word was already in place at that
    // moment and not merely after UpdateDisplay had returned.
    s_user_data_at_callback = GetWindowLongA(device->GetWindowHandle(), GWL_USERDATA);
    (void)engine;
}

class GraphicsEngineDisplayTest : public devtest::EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        devtest::RegisterTestWindowClass();
        s_created_calls = 0;
        s_user_data_at_callback = 0;
    }
    // Kept apart from SetUp because some tests must change the machine first, pass other callbacks
    // to Initialise or look at an engine without a device.
    void Start()
    {
        ASSERT_EQ(0, engine->Initialise(OnCreated, nullptr));
        primary = engine->GetPrimaryDisplayDevice();
        ASSERT_NE(primary, nullptr);
        options.m_display_device[0] = primary;
        options.m_display_mode[0] = primary->FindMode(800, 600, 16);
        // Without activation UpdateDisplay(2) returns 0 but makes no device, so every test that
        // expects one depends on this call.
        engine->OnActivate(true, false);
    }
    VX3D_DisplayDevice* primary = nullptr;
};

TEST_F(GraphicsEngineDisplayTest, ApplyDisplaySettingsCases)
{
    enum Change
    {
        Nothing,
        ModeChange,
        Fullscreen,
        Force,
        UnknownMode,
        AllFail,
    };
    struct Case
    {
        const char* name;
        Change change;
        int result;
        // False both when another device took the slot and when the slot ended up empty; width
        // tells the two apart.
        bool sameDevice;
        bool active;
        int width;  // of the device's mode afterwards (0: no device)
    };
    const Case cases[] = {
        {"nothing", Nothing, 0, true, true, 800},
        {"mode change", ModeChange, 0, true, true, 1024},
        {"re-create on window kind", Fullscreen, 0, false, true, 800},
        {"re-create forced", Force, 0, false, true, 800},
        {"retry at 800x600x16", UnknownMode, 0, false, true, 800},
        {"failure", AllFail, 1, false, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh engine. The framework's own SetUp is closed by the first TearDown
        // here, and its final TearDown closes the last SetUp, so the pairs stay balanced.
        TearDown();
        SetUp();
        Start();
        ASSERT_EQ(engine->UpdateDisplay(2), 0);
        VX3D_Device* before = engine->GetDevice(0);
        ASSERT_NE(before, nullptr);
        before->m_polygon_count = 12345;  // marks this object: a new one may reuse its address
        // Taken after the first creation, so only callbacks caused by ApplyDisplaySettings are
        // counted.
        const int createdBefore = s_created_calls;
        bool force = false;
        // Lives for one pass of the loop while the options hold its address. The retry puts the
        // card's own mode back in the options, which is checked after the call.
        VX3D_DisplayMode bogus(1000, 700, 16, VX3D_PIXELFORMAT_R5G6B5, true);
        switch (c.change)
        {
        case Nothing: break;
        case ModeChange: options.m_display_mode[0] = primary->FindMode(1024, 768, 32); break;
        case Fullscreen: options.m_fullscreen = 1; break;
        case Force: force = true; break;
        case UnknownMode:
            // A mode the card refuses: the first creation fails, the retry uses 800 x 600 x 16.
            options.m_display_mode[0] = &bogus;
            D3D8_FailCall(D3D8Call::CreateDevice, D3DERR_NOTAVAILABLE, 1);
            force = true;
            break;
        case AllFail:
            // Two failures use up both the first attempt and the 800 x 600 x 16 retry; with one,
            // as in the case above, the retry succeeds.
            D3D8_FailCall(D3D8Call::CreateDevice, D3DERR_NOTAVAILABLE, 2);
            force = true;
            break;
        }
        EXPECT_EQ(engine->ApplyDisplaySettings(0, 2, force), c.result);
        VX3D_Device* after = engine->GetDevice(0);
        // The null test comes first because the failure row leaves no device to read the mark
        // from.
        EXPECT_EQ(after != nullptr && after->m_polygon_count == 12345, c.sameDevice);
        EXPECT_EQ(engine->IsActive(), c.active);
        if (c.width == 0)
            EXPECT_EQ(after, nullptr);
        else
        {
            ASSERT_NE(after, nullptr);
            ASSERT_NE(after->GetDisplayMode(), nullptr);
            EXPECT_EQ(after->GetDisplayMode()->m_width, c.width);
            EXPECT_TRUE(after->IsOpen());
        }
        if (c.change == UnknownMode)
        {
            // Compares pointers: the options must hold the mode object from the display device's
            // own list, not an equal copy.
            EXPECT_EQ(options.m_display_mode[0], primary->FindMode(800, 600, 16));
        }
        // A kept device and a failed creation give no callback. In the retry row the count is 1,
        // not 2, since the refused attempt does not report.
        EXPECT_EQ(s_created_calls - createdBefore, (c.sameDevice || c.result) ? 0 : 1);
    }
}

TEST_F(GraphicsEngineDisplayTest, NoDisplayDeviceForASlotLeavesItEmptyAndTheFlagAlone)
{
    Start();
    ASSERT_EQ(engine->UpdateDisplay(2), 0);
    // Start left the flag on. It is switched off here so that a call that turned it on for an
    // empty slot would show.
    engine->OnActivate(false, false);
    // Start fills only entry 0 of the options, so slot 1 has no display device; that counts as
    // success, not as an error.
    EXPECT_EQ(engine->ApplyDisplaySettings(1, 2, false), 0);
    EXPECT_FALSE(engine->IsActive());
    EXPECT_EQ(engine->GetDevice(1), nullptr);
}

TEST_F(GraphicsEngineDisplayTest, UpdateDisplayDoesNothingWhenInactiveOrAskedToDoNothing)
{
    Start();
    engine->OnActivate(false, false);
    EXPECT_EQ(engine->UpdateDisplay(2), 0);
    EXPECT_EQ(engine->GetDevice(0), nullptr);
    engine->OnActivate(true, false);
    // The engine is active now, so the empty slot comes from the argument 1 alone; the same call
    // with 2 then creates the device.
    EXPECT_EQ(engine->UpdateDisplay(1), 0);
    EXPECT_EQ(engine->GetDevice(0), nullptr);
    EXPECT_EQ(engine->UpdateDisplay(2), 0);
    EXPECT_NE(engine->GetDevice(0), nullptr);
}

TEST_F(GraphicsEngineDisplayTest, MainWindowUserDataSurvivesRecreationBeforeTheCallback)
{
    Start();
    ASSERT_EQ(engine->UpdateDisplay(2), 0);
    struct Case
    {
        const char* what;
        LONG_PTR word;
        bool firstCreationFails; // then the 800 x 600 x 16 retry makes the device
    };
    const Case cases[] = {{"full screen", 0x1234, false}, {"windowed after a failed creation", 0x5678, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each pass stores a different word, so the second cannot succeed on what the first left
        // behind.
        SetWindowLongA(engine->GetWindowHandle(), GWL_USERDATA, c.word);
        // Switching the window kind is what forces a new device. Starting from windowed, the first
        // pass goes to full screen and the second back to a window, as the case names say.
        options.m_fullscreen = options.m_fullscreen ? 0 : 1;
        if (c.firstCreationFails)
            D3D8_FailCall(D3D8Call::CreateDevice, D3DERR_NOTAVAILABLE, 1);
        const int created = s_created_calls;
        ASSERT_EQ(engine->UpdateDisplay(2), 0);
        // One callback even when the first creation was refused and the retry made the device.
        EXPECT_EQ(s_created_calls, created + 1);
        EXPECT_EQ(s_user_data_at_callback, c.word);
        EXPECT_EQ(GetWindowLongA(engine->GetWindowHandle(), GWL_USERDATA), c.word);
    }
}

// In the table above a mode change on a lone device keeps the object. With slot 1 also filled, the
// main device is replaced instead, so its mark disappears.
TEST_F(GraphicsEngineDisplayTest, ModeChangeWithASecondDeviceRecreatesTheMain)
{
    // Has to come before Start, which initialises the engine; the secondary display device is
    // looked up right after it.
    VexorMachineAddSecondAdapter();
    Start();
    VX3D_DisplayDevice* secondary = engine->GetSecondaryDisplayDevice();
    ASSERT_NE(secondary, nullptr);
    options.m_display_device[1] = secondary;
    options.m_display_mode[1] = secondary->FindMode(800, 600, 16);
    ASSERT_EQ(engine->UpdateDisplay(2), 0);
    ASSERT_NE(engine->GetDevice(1), nullptr);
    engine->GetDevice(0)->m_polygon_count = 12345;  // marks this object
    const int created = s_created_calls;
    options.m_display_mode[0] = primary->FindMode(1024, 768, 16);
    ASSERT_EQ(engine->UpdateDisplay(2), 0);
    ASSERT_NE(engine->GetDevice(0), nullptr);
    EXPECT_NE(engine->GetDevice(0)->m_polygon_count, 12345);
    // One more callback in all, although both slots are filled.
    EXPECT_EQ(s_created_calls, created + 1);
    EXPECT_NE(engine->GetDevice(1), nullptr);
    EXPECT_EQ(engine->GetCurrentDeviceSlot(), 0);
}

TEST_F(GraphicsEngineDisplayTest, WindowHandleWithoutMainDeviceWarns)
{
    EXPECT_EQ(engine->GetWindowHandle(), nullptr);
    // The whole list is compared, so a second warning or a different text would fail too.
    EXPECT_EQ(devtest::GetReports().warnings, (std::vector<std::string>{"GetWindowHandle(): No main device."}));
}

TEST_F(GraphicsEngineDisplayTest, DisplayDeviceLookups)
{
    Initialise();
    VX3D_List<VX3D_DisplayDevice>& list = engine->GetDisplayDeviceList();
    // Ends only because deleting a display device also takes it out of the list.
    while (!list.IsEmpty())
        delete list.GetHead();
    // Passing the list links the new entry in. The last one made comes out first, so the order is
    // first, second, only, and nothing follows only.
    VX3D_DisplayDevice* only = new VX3D_DisplayDevice("fullscreen only", &list);
    only->m_flags = VX3D_DISPLAY_FULLSCREEN_ONLY | VX3D_DISPLAY_HAS_HARDWARE_MODE;
    VX3D_DisplayDevice* second = new VX3D_DisplayDevice("second", &list);
    second->m_flags = VX3D_DISPLAY_HAS_HARDWARE_MODE;
    VX3D_DisplayDevice* first = new VX3D_DisplayDevice("primary", &list);
    first->m_flags = VX3D_DISPLAY_PRIMARY;
    EXPECT_EQ(engine->GetPrimaryDisplayDevice(), first);
    // Having a hardware mode is not enough: the fullscreen-only entry has one too and is passed
    // over.
    EXPECT_EQ(engine->GetSecondaryDisplayDevice(), second);
    EXPECT_EQ(engine->GetFullscreenOnlyDisplayDevice(), only);
    EXPECT_EQ(engine->GetFirstDisplayDevice(), first);
    EXPECT_EQ(engine->GetNextDisplayDevice(first), second);
    EXPECT_EQ(engine->GetNextDisplayDevice(only), nullptr);
    EXPECT_FALSE(VX3D_GraphicsEngine::IsDualDisplayCapable());  // the primary has no hardware mode
    first->m_flags |= VX3D_DISPLAY_HAS_HARDWARE_MODE;
    EXPECT_TRUE(VX3D_GraphicsEngine::IsDualDisplayCapable());
    // Frees the three devices made above, so the test deletes none of them itself.
    engine->DeleteDisplayDevices();
    EXPECT_TRUE(list.IsEmpty());
}
}  // namespace

namespace
{
int s_display_changed = 0;
void OnDisplayChanged(VX3D_GraphicsEngine*)
{
    ++s_display_changed;
}

// The callback is expected when a new detail changes the first mip level or the chosen formats,
// not whenever the setting changes.
TEST_F(GraphicsEngineDisplayTest, TextureDetailChangesReachTheDisplayChangedCallback)
{
    // A card with only R5G6B5 and A8R8G8B8 textures: detail 3 and 4 choose the same formats.
    D3D8Config& config = D3D8_GetConfig();
    const D3DFORMAT refused[] = {D3DFMT_R3G3B2, D3DFMT_X1R5G5B5, D3DFMT_R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A4R4G4B4,
                                 D3DFMT_A1R5G5B5};
    for (int i = 0; i < 6; ++i)
        config.adapters[0].refusedTextureFormats[i] = refused[i];
    // Has to match the number of entries filled in by the loop.
    config.adapters[0].refusedTextureFormatCount = 6;
    // Start is not used because it passes no display-changed callback.
    ASSERT_EQ(0, engine->Initialise(OnCreated, OnDisplayChanged));
    primary = engine->GetPrimaryDisplayDevice();
    ASSERT_NE(primary, nullptr);
    options.m_display_device[0] = primary;
    options.m_display_mode[0] = primary->FindMode(800, 600, 16);
    engine->OnActivate(true, false);
    // SetUp does not reset this counter, so the test does it before the first UpdateDisplay.
    s_display_changed = 0;
    ASSERT_EQ(engine->UpdateDisplay(2), 0);
    EXPECT_EQ(s_display_changed, 0);  // detail 2 as the engine starts

    struct Step
    {
        int detail;
        int callbacks;  // after this step, in total
    };
    // 2 -> 3 moves the first mip level from 1 to 0; 3 -> 4 keeps it at 0 and the
    // formats do not change; 4 -> 0 moves it to 3.
    for (Step s : {Step{3, 1}, Step{4, 1}, Step{0, 2}})
    {
        options.m_texture_detail = s.detail;
        ASSERT_EQ(engine->UpdateDisplay(2), 0);
        // The engine takes over the new detail even in the step to 4, where no callback follows.
        EXPECT_EQ(engine->m_texture_detail, s.detail);
        EXPECT_EQ(s_display_changed, s.callbacks) << s.detail;
    }
}
}  // namespace
