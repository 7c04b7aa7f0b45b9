// The emulated desktop and display adapters (EmulatedMachine.h), and the
// Win32 display-settings and monitor calls that read and change them.
#include "Platform/Win32/EmulatedMachine.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Platform/Win32/Win32.h"

namespace
{

// Keeps a list of emulated display adapters in one process-wide Machine and answers the Win32
// display-mode and monitor calls from it. The VexorMachine functions set up and inspect that
// state, and ChangeDisplaySettingsExA changes modes as a program would. The mutex is not
// recursive, so helpers that take a Machine expect the caller to hold the lock and must not call
// the public functions that take it. An adapter's position in the vector is its identity: index 0
// is the primary one, and monitor handles are made from the index.
struct Machine
{
    std::mutex lock;
    // Filled here so that the calls work before any reset. The function takes no lock, so it can
    // run while the machine is still being built.
    std::vector<VexorAdapter> adapters = VexorMachineDefaultAdapters();
    // Only returned while failCount is not 0.
    LONG failResult = DISP_CHANGE_SUCCESSFUL;
    int failCount = 0; // -1: for ever
    int modeChanges = 0;
};

Machine& TheMachine()
{
    // Built on first use, so code that runs during static initialisation can already call in here.
    static Machine machine;
    return machine;
}

const uintptr_t kMonitorBase = 0x4d4f0000; // HMONITOR of adapter i: base + i + 1

// Inverted rectangles count as empty too. LayOut takes an empty one to mean that the adapter has
// no place yet.
bool RectEmpty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Keeps the top left corner and resizes the rectangle to the current mode. It has to follow a
// change of currentMode, or the monitor calls would go on using the old size.
void FollowMode(VexorAdapter& adapter)
{
    adapter.monitorRect.right = adapter.monitorRect.left + adapter.currentMode.width;
    adapter.monitorRect.bottom = adapter.monitorRect.top + adapter.currentMode.height;
}

// Places adapters without a rectangle to the right of those before them and leaves given
// rectangles alone. After a 1600 wide first adapter, an empty 1024x768 one gets left 1600 and
// right 2624.
void LayOut(std::vector<VexorAdapter>& adapters)
{
    LONG x = 0;
    for (VexorAdapter& a : adapters)
    {
        if (RectEmpty(a.monitorRect))
        {
            a.monitorRect.left = x;
            a.monitorRect.top = 0;
            FollowMode(a);
        }
        // The maximum keeps x at the furthest right edge so far, even when a given rectangle lies
        // further left.
        x = std::max(x, a.monitorRect.right);
    }
}

bool HasMode(const VexorAdapter& adapter, const VexorDisplayMode& mode)
{
    return std::find(adapter.modes.begin(), adapter.modes.end(), mode) != adapter.modes.end();
}

// The adapter at index when there is one and it offers mode, else null; the
// machine's lock is held by the caller.
VexorAdapter* AdapterWithModeLocked(Machine& m, int index, const VexorDisplayMode& mode)
{
    // The sign is checked before the cast, since a negative index would turn into a huge size_t.
    if (index < 0 || index >= static_cast<int>(m.adapters.size()))
        return nullptr;
    VexorAdapter& a = m.adapters[static_cast<size_t>(index)];
    return HasMode(a, mode) ? &a : nullptr;
}

// The order matters because EnumDisplaySettingsA numbers modes by it: the five 16 bit sizes are 0
// to 4 and the 32 bit ones 5 to 9, so 1600x1200 at 32 bits is mode 9.
std::vector<VexorDisplayMode> StandardModes()
{
    std::vector<VexorDisplayMode> modes;
    const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    for (int bits : {16, 32})
        for (const auto& s : sizes)
            modes.push_back({s[0], s[1], bits, 60});
    return modes;
}

// A null or empty name means the primary adapter. Other names are compared without regard to case,
// and -1 means no match or no adapters.
int FindAdapterLocked(const Machine& m, const char* deviceName)
{
    if (!deviceName || !*deviceName)
        return m.adapters.empty() ? -1 : 0;
    for (size_t i = 0; i < m.adapters.size(); ++i)
        if (_stricmp(m.adapters[i].deviceName.c_str(), deviceName) == 0)
            return static_cast<int>(i);
    return -1;
}

LONG Overlap(const RECT& a, const RECT& b)
{
    LONG w = std::min(a.right, b.right) - std::max(a.left, b.left);
    LONG h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides must be positive: rectangles apart on both axes give two negative numbers, whose
    // product would look like a real area. Rectangles that only touch give 0.
    return w > 0 && h > 0 ? w * h : 0;
}

// Gives 0 for a point inside. Right and bottom lie outside the rectangle, hence the + 1: with
// right 1600, x = 1600 is one pixel away.
LONG DistanceSquared(const RECT& r, POINT p)
{
    LONG dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    LONG dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

// The handle is only a number, never a pointer to follow: index 1 becomes 0x4d4f0002.
// VexorMachineAdapterFromMonitor turns it back.
HMONITOR MonitorOf(size_t index)
{
    return reinterpret_cast<HMONITOR>(kMonitorBase + index + 1);
}

// Picks the answer when no monitor was hit: none, the primary one, or for other flag values the
// nearest to the point. The strict comparison gives a tie to the lower index.
HMONITOR Fallback(const Machine& m, DWORD flags, POINT near)
{
    if (m.adapters.empty() || flags == MONITOR_DEFAULTTONULL)
        return nullptr;
    if (flags == MONITOR_DEFAULTTOPRIMARY)
        return MonitorOf(0);
    size_t best = 0;
    LONG bestDistance = DistanceSquared(m.adapters[0].monitorRect, near);
    for (size_t i = 1; i < m.adapters.size(); ++i)
    {
        LONG d = DistanceSquared(m.adapters[i].monitorRect, near);
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return MonitorOf(best);
}

} // namespace

std::vector<VexorAdapter> VexorMachineDefaultAdapters()
{
    VexorAdapter a;
    a.deviceName = "\\\\.\\DISPLAY1";
    a.description = "Vexor Emulated Display Adapter";
    a.modes = StandardModes();
    a.currentMode = {1600, 1200, 32, 60};
    // With both modes equal, a null record passed to ChangeDisplaySettingsExA leaves a fresh
    // machine's mode as it is.
    a.registryMode = a.currentMode;
    a.monitorRect = {0, 0, 1600, 1200};
    return {a};
}

void VexorMachineReset()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    m.adapters = VexorMachineDefaultAdapters();
    m.failResult = DISP_CHANGE_SUCCESSFUL;
    m.failCount = 0;
    m.modeChanges = 0;
}

// Replaces the whole list but leaves a pending forced failure and the mode change count alone.
// Handles from the old list now refer to whatever sits at the same index, or to nothing when the
// list is shorter.
void VexorMachineSetAdapters(const std::vector<VexorAdapter>& adapters)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    m.adapters = adapters;
    LayOut(m.adapters);
}

int VexorMachineAddSecondAdapter()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    VexorAdapter a;
    // Numbered from the current size, so with one adapter present the new one ends in DISPLAY2.
    a.deviceName = "\\\\.\\DISPLAY" + std::to_string(m.adapters.size() + 1);
    a.description = "Vexor Emulated Display Adapter (secondary)";
    a.modes = StandardModes();
    a.currentMode = {1024, 768, 32, 60};
    a.registryMode = a.currentMode;
    m.adapters.push_back(a);
    // The new adapter was given no rectangle, so this places it to the right of the others.
    LayOut(m.adapters);
    return static_cast<int>(m.adapters.size()) - 1;
}

int VexorMachineGetAdapterCount()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    return static_cast<int>(m.adapters.size());
}

// Hands out a copy, which the caller can go on using after the lock is released. On false the
// output is left untouched.
bool VexorMachineGetAdapter(int index, VexorAdapter* adapter)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!adapter || index < 0 || index >= static_cast<int>(m.adapters.size()))
        return false;
    *adapter = m.adapters[static_cast<size_t>(index)];
    return true;
}

int VexorMachineFindAdapter(const char* deviceName)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    return FindAdapterLocked(m, deviceName);
}

// Switches the mode directly: registryMode, the change count and a forced failure play no part. A
// mode the adapter does not list is refused and changes nothing.
bool VexorMachineSetCurrentMode(int index, const VexorDisplayMode& mode)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    VexorAdapter* a = AdapterWithModeLocked(m, index, mode);
    if (!a)
        return false;
    a->currentMode = mode;
    FollowMode(*a);
    return true;
}

bool VexorMachineSetRegistryMode(int index, const VexorDisplayMode& mode)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    VexorAdapter* a = AdapterWithModeLocked(m, index, mode);
    if (!a)
        return false;
    a->registryMode = mode;
    return true;
}

HMONITOR VexorMachineGetMonitor(int index)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    if (index < 0 || index >= static_cast<int>(m.adapters.size()))
        return nullptr;
    return MonitorOf(static_cast<size_t>(index));
}

int VexorMachineAdapterFromMonitor(HMONITOR monitor)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    uintptr_t value = reinterpret_cast<uintptr_t>(monitor);
    // Valid handles run from base + 1 to base + the adapter count, so null, the base itself and
    // handles beyond the list all give -1.
    if (value <= kMonitorBase || value > kMonitorBase + m.adapters.size())
        return -1;
    return static_cast<int>(value - kMonitorBase - 1);
}

// A count of 2 makes the next two change calls return result, after which they work normally; 0
// turns the failure off.
void VexorMachineFailDisplayChanges(LONG result, int count)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    m.failResult = result;
    m.failCount = count;
}

int VexorMachineGetModeChangeCount()
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    return m.modeChanges;
}

// ---------------------------------------------------------------------------
// Display settings
// ---------------------------------------------------------------------------
namespace
{

void FillDevMode(const VexorAdapter& adapter, const VexorDisplayMode& mode, DEVMODEA* dm)
{
    std::memset(dm, 0, sizeof *dm);
    // One byte is held back so that the zero written by the memset still ends a description that
    // had to be cut.
    size_t n = std::min(adapter.description.size(), sizeof dm->dmDeviceName - 1);
    std::memcpy(dm->dmDeviceName, adapter.description.data(), n);
    dm->dmSize = sizeof(DEVMODEA);
    dm->dmSpecVersion = 0x0401;
    dm->dmFields =
        DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFLAGS | DM_DISPLAYFREQUENCY | DM_POSITION;
    dm->dmPosition.x = adapter.monitorRect.left;
    dm->dmPosition.y = adapter.monitorRect.top;
    dm->dmBitsPerPel = static_cast<DWORD>(mode.bits);
    dm->dmPelsWidth = static_cast<DWORD>(mode.width);
    dm->dmPelsHeight = static_cast<DWORD>(mode.height);
    dm->dmDisplayFrequency = static_cast<DWORD>(mode.refresh);
}

} // namespace

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeNumber, LPDEVMODEA devMode)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    int index = FindAdapterLocked(m, deviceName);
    if (index < 0 || !devMode)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const VexorAdapter& a = m.adapters[static_cast<size_t>(index)];
    // The two special numbers are tested before the list index, because they are huge DWORD values
    // that would otherwise count as past the end.
    if (modeNumber == ENUM_CURRENT_SETTINGS)
    {
        FillDevMode(a, a.currentMode, devMode);
    }
    else if (modeNumber == ENUM_REGISTRY_SETTINGS)
    {
        FillDevMode(a, a.registryMode, devMode);
    }
    else if (modeNumber < a.modes.size())
    {
        FillDevMode(a, a.modes[modeNumber], devMode);
    }
    else
    {
        // Callers count modeNumber up from 0 until the call fails, so this is the normal end of a
        // listing.
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// Checks come first and writes last: forced failure, flags, adapter and mode are settled before
// anything is stored, so a refused request leaves the modes unchanged.
LONG ChangeDisplaySettingsExA(LPCSTR deviceName, LPDEVMODEA devMode, HWND, DWORD flags, LPVOID)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    // Comes before the other checks, so even a CDS_TEST call or one with bad flags uses up a
    // forced failure.
    if (m.failCount != 0)
    {
        if (m.failCount > 0)
            --m.failCount;
        return m.failResult;
    }
    const DWORD known = CDS_UPDATEREGISTRY | CDS_TEST | CDS_FULLSCREEN | CDS_GLOBAL | CDS_SET_PRIMARY |
                        CDS_RESET | CDS_NORESET;
    if ((flags & ~known) != 0)
        return DISP_CHANGE_BADFLAGS;
    // Leaving the display alone only makes sense when the registry is written.
    if ((flags & CDS_NORESET) && !(flags & CDS_UPDATEREGISTRY))
        return DISP_CHANGE_BADFLAGS;
    int index = FindAdapterLocked(m, deviceName);
    if (index < 0)
        return DISP_CHANGE_BADPARAM;
    VexorAdapter& a = m.adapters[static_cast<size_t>(index)];

    VexorDisplayMode wanted = a.registryMode; // a null record returns to the stored mode
    if (devMode)
    {
        // Fields not named in dmFields keep their current value: from 1600x1200 at 32 bits, a
        // record with only width 800 and height 600 asks for 800x600 at 32 bits.
        wanted = a.currentMode;
        if (devMode->dmFields & DM_PELSWIDTH)
            wanted.width = static_cast<int>(devMode->dmPelsWidth);
        if (devMode->dmFields & DM_PELSHEIGHT)
            wanted.height = static_cast<int>(devMode->dmPelsHeight);
        if (devMode->dmFields & DM_BITSPERPEL)
            wanted.bits = static_cast<int>(devMode->dmBitsPerPel);
        // A refresh of 0 or 1 means the hardware default in Win32, so it is treated like a missing
        // field and any rate matches.
        bool anyRefresh = !(devMode->dmFields & DM_DISPLAYFREQUENCY) || devMode->dmDisplayFrequency <= 1;
        if (!anyRefresh)
            wanted.refresh = static_cast<int>(devMode->dmDisplayFrequency);
        auto match = std::find_if(a.modes.begin(), a.modes.end(),
                                  [&](const VexorDisplayMode& mode)
                                  {
                                      return mode.width == wanted.width && mode.height == wanted.height &&
                                             mode.bits == wanted.bits &&
                                             (anyRefresh || mode.refresh == wanted.refresh);
                                  });
        if (match == a.modes.end())
            return DISP_CHANGE_BADMODE;
        // Takes the listed mode itself, because with any refresh allowed wanted may still hold the
        // rate of the old mode.
        wanted = *match;
    }
    // A test ends here, after the mode was checked but before anything is stored.
    if (flags & CDS_TEST)
        return DISP_CHANGE_SUCCESSFUL;
    if (flags & CDS_UPDATEREGISTRY)
        a.registryMode = wanted;
    // With CDS_NORESET only the stored mode changes; a later call with a null record can then
    // apply it.
    if (!(flags & CDS_NORESET))
    {
        // Compared before the assignment, so setting the mode already in use does not count as a
        // change.
        if (!(a.currentMode == wanted))
            ++m.modeChanges;
        a.currentMode = wanted;
        FollowMode(a);
    }
    return DISP_CHANGE_SUCCESSFUL;
}

LONG ChangeDisplaySettingsA(LPDEVMODEA devMode, DWORD flags)
{
    return ChangeDisplaySettingsExA(nullptr, devMode, nullptr, flags, nullptr);
}

// ---------------------------------------------------------------------------
// Monitors
// ---------------------------------------------------------------------------
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    if (!rect)
        return nullptr;
    // Starting at 0 with a strict comparison means that a rectangle without overlap finds nothing
    // here, and that equal areas go to the lower index.
    LONG best = 0;
    HMONITOR found = nullptr;
    for (size_t i = 0; i < m.adapters.size(); ++i)
    {
        LONG area = Overlap(*rect, m.adapters[i].monitorRect);
        if (area > best)
        {
            best = area;
            found = MonitorOf(i);
        }
    }
    if (found)
        return found;
    // No monitor is touched, so the nearest one is measured from the middle of the rectangle.
    POINT centre{rect->left + (rect->right - rect->left) / 2, rect->top + (rect->bottom - rect->top) / 2};
    return Fallback(m, flags, centre);
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags)
{
    Machine& m = TheMachine();
    std::lock_guard<std::mutex> guard(m.lock);
    for (size_t i = 0; i < m.adapters.size(); ++i)
    {
        const RECT& r = m.adapters[i].monitorRect;
        // Right and bottom are exclusive, so with monitors side by side at 1600 a point at x =
        // 1600 belongs to the second one only.
        if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom)
            return MonitorOf(i);
    }
    return Fallback(m, flags, point);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags)
{
    RECT rect;
    // Asked before any lock is taken. The two calls at the end lock for themselves, so the guard
    // stays inside this branch.
    if (!GetWindowRect(hwnd, &rect))
    {
        Machine& m = TheMachine();
        std::lock_guard<std::mutex> guard(m.lock);
        return Fallback(m, flags, POINT{0, 0});
    }
    // An empty window still belongs to the monitor under its corner.
    if (rect.right <= rect.left || rect.bottom <= rect.top)
        return MonitorFromPoint(POINT{rect.left, rect.top}, flags);
    return MonitorFromRect(&rect, flags);
}

BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info)
{
    // The caller must set cbSize first: it is the only sign of which of the two structures was
    // passed.
    if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXA)))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int index = VexorMachineAdapterFromMonitor(monitor);
    VexorAdapter a;
    // The lock is released between the two lookups, so the adapter may be gone by now and the
    // second result is checked too.
    if (index < 0 || !VexorMachineGetAdapter(index, &a))
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->rcMonitor = a.monitorRect;
    info->rcWork = a.monitorRect; // no task bar on the emulated desktop
    info->dwFlags = index == 0 ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXA))
    {
        // MONITORINFOEXA begins with the fields of MONITORINFO, and cbSize has shown that the
        // longer structure is there.
        auto* ex = reinterpret_cast<MONITORINFOEXA*>(info);
        std::memset(ex->szDevice, 0, sizeof ex->szDevice);
        std::memcpy(ex->szDevice, a.deviceName.data(),
                    std::min(a.deviceName.size(), sizeof ex->szDevice - 1));
    }
    return TRUE;
}

BOOL EnumDisplayMonitors(HDC dc, LPCRECT clip, MONITORENUMPROC callback, LPARAM data)
{
    if (!callback)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A snapshot of the rectangles, so the loop does not depend on the list staying the same while
    // callbacks run.
    std::vector<RECT> rects;
    {
        Machine& m = TheMachine();
        std::lock_guard<std::mutex> guard(m.lock);
        for (const VexorAdapter& a : m.adapters)
            rects.push_back(a.monitorRect);
    }
    // The callback runs unlocked: it may call the monitor functions.
    for (size_t i = 0; i < rects.size(); ++i)
    {
        RECT r = rects[i];
        if (clip)
        {
            if (Overlap(*clip, r) == 0)
                continue;
            // The callback gets only the part inside clip: a monitor from 0 to 1600 with clip from
            // 1500 to 1700 gives 1500 to 1600.
            r = {std::max(r.left, clip->left), std::max(r.top, clip->top), std::min(r.right, clip->right),
                 std::min(r.bottom, clip->bottom)};
        }
        if (!callback(MonitorOf(i), dc, &r, data))
            break;
    }
    return TRUE;
}

int GetSystemMetrics(int index)
{
    // Works on a copy and holds no lock afterwards, so the SM_CMONITORS case can take it again.
    // Without adapters the screen size is 0 by 0.
    VexorAdapter primary;
    bool have = VexorMachineGetAdapter(0, &primary);
    switch (index)
    {
    case SM_CXSCREEN:
        return have ? primary.currentMode.width : 0;
    case SM_CYSCREEN:
        return have ? primary.currentMode.height : 0;
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CYCAPTION:
        return VEXOR_CAPTION_HEIGHT;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return VEXOR_FRAME_WIDTH;
    case SM_CMONITORS:
        return VexorMachineGetAdapterCount();
    default:
        return 0;
    }
}
