// A small window program for the X11 back end's test (tests/x11/).
//
//   X11WindowProbe show | fullscreen
//     opens a stand-in window on the X11 back end (an overlapped window of
//     64 x 48 client pixels, or an 800 x 600 popup that covers the emulated
//     primary monitor once its mode becomes 800 x 600), presents a 64 x 48 frame of four coloured quarters,
//     prints "window <X id>" and keeps the window up until a line (or the end of input) arrives on standard
//     input.
//   X11WindowProbe input
//     opens a window, sends it X key, pointer and close events through a
//     second connection to the server, and prints the Win32 messages they
//     became, one a line, until the window is closed.
//   X11WindowProbe drop
//     opens a window that accepts files and drags two files onto it by the
//     XDND protocol from a second connection, printing the WM_DROPFILES the
//     window received and whether the drop was reported finished.
//   X11WindowProbe dialog [N]
//     opens the viewer's object dialog N times (once by default) without a
//     scripted answer and prints "chosen=<name>" or "cancelled" for each.
//   X11WindowProbe pixel FILE.xwd X Y
//     reads a window dump written by xwd and prints "name=<window name>" and
//     "pixel=RRGGBB" for the client pixel (X, Y).
//
// The dump is read with our own reader, checking every size against the
// file, so the test needs nothing beyond xwd and Xvfb.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#if VX3D_HAVE_X11
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "Platform/Win32/tests/support/X11TestSupport.h"
#endif

#include "Platform/Win32/EmulatedMachine.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"

namespace
{

// The frame splits into quarters of 32 x 24 pixels. The windowed client area has this same size,
// while the full-screen popup is larger than the frame it is given.
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// The four values all differ, so a mirrored axis shows up at the corners. The halves begin at x =
// 32 and y = 24: (32, 23) is still top right, while (31, 24) is already bottom left.
uint32_t QuarterColour(int x, int y)
{
    bool right = x >= kWidth / 2;
    bool bottom = y >= kHeight / 2;
    if (!right && !bottom)
        return 0x00FF0000;
    if (right && !bottom)
        return 0x0000FF00;
    if (!right && bottom)
        return 0x000000FF;
    return 0x00FFFFFF;
}

LRESULT CALLBACK ProbeProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Returns 2 when the class, adapter or mode step fails, 3 without a window, 4 when the frame is
// not taken and 5 without a native id. The id is printed only after the frame is presented and the
// queue is empty, so whoever reads that line can dump the window at once.
int Show(bool fullscreen)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = ProbeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Vexor3D Viewer";
    if (!RegisterClassA(&wc))
        return 2;
    RECT r{0, 0, kWidth, kHeight};
    DWORD style = WS_OVERLAPPEDWINDOW;
    int x = 40, y = 30;
    if (fullscreen)
    {
        // As a full-screen device does it: a popup of the mode's size at the
        // monitor's origin, then the display switches to that mode.
        VexorAdapter primary;
        if (!VexorMachineGetAdapter(0, &primary))
            return 2;
        r = {0, 0, 800, 600};
        style = WS_POPUP;
        x = primary.monitorRect.left;
        y = primary.monitorRect.top;
    }
    else
    {
        // Grows the client rectangle to the outer one. The left and top edges move outwards below
        // zero, which is why the window's size is taken as right - left and bottom - top and not
        // from right and bottom alone.
        AdjustWindowRect(&r, style, FALSE);
    }
    HWND hwnd = CreateWindowExA(0, "Vexor3D Viewer", "Vexor3D Viewer", style, x, y, r.right - r.left,
                                r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd)
        return 3;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    if (fullscreen && !VexorMachineSetCurrentMode(0, VexorDisplayMode{800, 600, 16, 60}))
        return 2;
    // Rows follow each other without padding, so pixel (x, y) sits at y * 64 + x; (1, 2) is
    // element 129.
    std::vector<uint32_t> frame(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            frame[static_cast<size_t>(y) * kWidth + x] = QuarterColour(x, y);
    if (!VexorPresentFrame(hwnd, frame.data(), kWidth, kHeight, kWidth))
        return 4;
    MSG msg;
    // Takes only what is already queued. A GetMessageA loop would block here, because ProbeProc
    // posts no quit message.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
    unsigned long id = VexorGetNativeWindow(hwnd);
    if (!id)
        return 5;
    std::printf("window 0x%lx\n", id);
    // Output to a pipe is buffered in blocks. Without the flush the reader would wait for the id
    // while this program waits for the reader's line.
    std::fflush(stdout);
    std::string line;
    // The result is not checked because a line and the end of input both mean that the window may
    // go.
    std::getline(std::cin, line);
    DestroyWindow(hwnd);
    return 0;
}

// Prints and then lets the default handling run. For WM_CLOSE that default destroys the window,
// WM_DESTROY posts the quit message, and the loop in Input ends.
LRESULT CALLBACK PrintingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // For key messages bit 29 tells whether Alt was held and bit 30 whether the key was already
    // down: 0x20000001 prints alt=1 previous=0. The unsigned copy keeps the shifts free of the
    // sign.
    DWORD bits = static_cast<DWORD>(lParam);
    switch (message)
    {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        std::printf("%s %u alt=%u previous=%u\n", message == WM_KEYDOWN ? "WM_KEYDOWN" : "WM_SYSKEYDOWN",
                    static_cast<unsigned>(wParam), (bits >> 29) & 1, (bits >> 30) & 1);
        break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
        std::printf("%s %u\n", message == WM_KEYUP ? "WM_KEYUP" : "WM_SYSKEYUP",
                    static_cast<unsigned>(wParam));
        break;
    case WM_MOUSEMOVE:
        // The position is packed with x in the low word and y in the high one, so (10, 20) arrives
        // as 0x0014000A. For mouse messages wParam holds the buttons and modifier keys that are
        // down.
        std::printf("WM_MOUSEMOVE %d %d buttons=%u\n", LOWORD(lParam), HIWORD(lParam),
                    static_cast<unsigned>(wParam));
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        std::printf("%s %d %d\n", message == WM_LBUTTONDOWN ? "WM_LBUTTONDOWN" : "WM_LBUTTONUP",
                    LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_CLOSE:
        std::printf("WM_CLOSE\n");
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    std::fflush(stdout);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int Input()
{
#if VX3D_HAVE_X11
    WNDCLASSA wc{};
    wc.lpfnWndProc = PrintingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Probe";
    if (!RegisterClassA(&wc))
        return 2;
    HWND hwnd = CreateWindowExA(0, "Probe", "Probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!hwnd)
        return 3;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    ::Window target = VexorGetNativeWindow(hwnd);
    Display* display = XOpenDisplay(nullptr);
    if (!display || !target)
        return 4;

    auto key = [&](KeySym sym, bool down)
    {
        XEvent e{};
        e.xkey.type = down ? KeyPress : KeyRelease;
        e.xkey.display = display;
        e.xkey.window = target;
        e.xkey.root = DefaultRootWindow(display);
        e.xkey.keycode = XKeysymToKeycode(display, sym);
        e.xkey.same_screen = True;
        XSendEvent(display, target, True, down ? KeyPressMask : KeyReleaseMask, &e);
    };
    auto motion = [&](int x, int y)
    {
        XEvent e{};
        e.xmotion.type = MotionNotify;
        e.xmotion.display = display;
        e.xmotion.window = target;
        e.xmotion.x = x;
        e.xmotion.y = y;
        e.xmotion.same_screen = True;
        XSendEvent(display, target, True, PointerMotionMask, &e);
    };
    auto button = [&](int x, int y, bool down)
    {
        XEvent e{};
        e.xbutton.type = down ? ButtonPress : ButtonRelease;
        e.xbutton.display = display;
        e.xbutton.window = target;
        e.xbutton.button = Button1;
        e.xbutton.x = x;
        e.xbutton.y = y;
        e.xbutton.same_screen = True;
        XSendEvent(display, target, True, down ? ButtonPressMask : ButtonReleaseMask, &e);
    };
    key(XK_a, true);
    key(XK_a, false);
    key(XK_F10, true);
    key(XK_F10, false);
    motion(10, 20);
    button(10, 20, true);
    motion(12, 22);
    // A drag that leaves the window: X reports these, Windows would not.
    motion(-15, 22);
    motion(12, 4000);
    button(-15, 22, false);
    x11test::CloseBox(display, target);
    XCloseDisplay(display);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
    {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
#else
    return 77;
#endif
}

#if VX3D_HAVE_X11
LRESULT CALLBACK DropProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DROPFILES)
    {
        HDROP drop = reinterpret_cast<HDROP>(wParam);
        POINT point{};
        DragQueryPoint(drop, &point);
        UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
        std::printf("WM_DROPFILES %u point=%ld,%ld\n", count, static_cast<long>(point.x),
                    static_cast<long>(point.y));
        for (UINT i = 0; i < count; ++i)
        {
            char path[256];
            DragQueryFileA(drop, i, path, sizeof path);
            std::printf("file=%s\n", path);
        }
        DragFinish(drop);
        std::fflush(stdout);
        DestroyWindow(hwnd);
        return 0;
    }
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

#endif

int Drop()
{
#if VX3D_HAVE_X11
    WNDCLASSA wc{};
    wc.lpfnWndProc = DropProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "Drop Probe";
    if (!RegisterClassA(&wc))
        return 2;
    HWND hwnd = CreateWindowExA(0, "Drop Probe", "Drop Probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 150, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!hwnd)
        return 3;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    DragAcceptFiles(hwnd, TRUE);
    // The drag source: its own connection, as another program would be.
    x11test::DropOutcome outcome;
    std::thread source(
        [&outcome, target = static_cast<::Window>(VexorGetNativeWindow(hwnd))]
        {
            outcome = x11test::DragAndDrop(
                "", target, 30, 40,
                "file:///tmp/My%20Ship.vxm\r\n# a comment\r\nfile://localhost/maps/b.vxm\r\n");
        });
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    source.join();
    std::printf("finished=%d accepted=%d\n", outcome.finished ? 1 : 0, outcome.accepted ? 1 : 0);
    return 0;
#else
    return 77;
#endif
}

int Dialog(int times)
{
    static char name[260] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.lpstrFilter = "Vexor3D Databases (*.VXM)\0*.vxm\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.nMaxFileTitle = 512;
    ofn.lpstrInitialDir = "vxm";
    ofn.lpstrTitle = "Load Vexor3D Object";
    ofn.lpstrDefExt = "vxm";
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    for (int i = 0; i < times; ++i)
    {
        if (GetOpenFileNameA(&ofn))
            std::printf("chosen=%s\n", name);
        else
            std::printf("cancelled\n");
    }
    return 0;
}

// The caller must make sure that four bytes exist at this offset. Each byte is widened before
// shifting, so a high bit never lands in a signed int.
uint32_t BigEndian32(const std::vector<unsigned char>& data, size_t at)
{
    return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) |
           uint32_t{data[at + 3]};
}

// Scales a channel of any width to 0..255. With mask 0xF800 the shift is 11 and the maximum 31, so
// 0x8000 gives 16 * 255 / 31 = 131. An empty mask must return early, as the loop looks for a set
// bit.
int ChannelOf(uint32_t value, uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    uint32_t max = mask >> shift;
    return static_cast<int>(((value & mask) >> shift) * 255 / max);
}

int Pixel(const char* path, int x, int y)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t fields = 25;
    // The fields are read without a bounds check of their own, so the full 100 bytes must be there
    // first.
    if (data.size() < fields * 4)
    {
        std::fprintf(stderr, "%s: too short for a window dump\n", path);
        return 2;
    }
    auto field = [&](size_t i) { return BigEndian32(data, i * 4); };
    uint32_t headerSize = field(0), version = field(1), format = field(2), width = field(4),
             height = field(5);
    uint32_t byteOrder = field(7), bitsPerPixel = field(11), bytesPerLine = field(12);
    uint32_t redMask = field(14), greenMask = field(15), blueMask = field(16), colours = field(19);
    // Version 7 and format 2 identify an xwd file holding a ZPixmap. The lower limit on headerSize
    // keeps the name length below from wrapping, and the upper one keeps the name within the file.
    if (version != 7 || format != 2 || headerSize < fields * 4 || headerSize > data.size() ||
        (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16))
    {
        std::fprintf(stderr, "%s: not a 16/24/32-bit ZPixmap window dump\n", path);
        return 2;
    }
    // The window name fills the rest of the header: a 115-byte header leaves 15 bytes, enough for
    // "Vexor3D Viewer" and its zero.
    std::string name(reinterpret_cast<const char*>(data.data()) + fields * 4, headerSize - fields * 4);
    name = name.c_str(); // up to the terminator
    // The colour table, 12 bytes an entry, lies between header and pixels. With 256 entries after
    // a 115-byte header the pixels start at 3187.
    uint64_t pixelsAt = uint64_t{headerSize} + uint64_t{colours} * 12;
    // The signs are tested before the casts, which would turn -1 into a huge value. The last
    // condition requires a row to hold all its pixels: 64 pixels of 32 bits need at least 256
    // bytes, and padding beyond that is allowed.
    if (x < 0 || y < 0 || static_cast<uint32_t>(x) >= width || static_cast<uint32_t>(y) >= height ||
        pixelsAt + uint64_t{bytesPerLine} * height > data.size() ||
        uint64_t{bytesPerLine} * 8 < uint64_t{width} * bitsPerPixel)
    {
        std::fprintf(stderr, "%s: pixel %d,%d is outside the %ux%u dump\n", path, x, y, width, height);
        return 2;
    }
    // Rows are stepped by bytesPerLine so that padding is skipped. With pixels starting at 115 and
    // 256 bytes a line, pixel (40, 10) is at 115 + 2560 + 160 = 2835.
    size_t at = static_cast<size_t>(pixelsAt + uint64_t{bytesPerLine} * static_cast<uint32_t>(y) +
                                    uint64_t{bitsPerPixel / 8} * static_cast<uint32_t>(x));
    uint32_t value = 0;
    for (uint32_t b = 0; b < bitsPerPixel / 8; ++b)
    {
        uint32_t byte = data[at + b];
        // Order 0 puts the least significant byte first: 00 F8 reads as 0xF800. In the other order
        // the same value is stored as F8 00.
        value |= byteOrder == 0 ? byte << (8 * b) : byte << (8 * (bitsPerPixel / 8 - 1 - b));
    }
    std::printf("name=%s\npixel=%02X%02X%02X\n", name.c_str(), ChannelOf(value, redMask),
                ChannelOf(value, greenMask), ChannelOf(value, blueMask));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "show") == 0)
        return Show(false);
    if (argc == 2 && std::strcmp(argv[1], "fullscreen") == 0)
        return Show(true);
    if (argc == 2 && std::strcmp(argv[1], "input") == 0)
        return Input();
    if (argc == 2 && std::strcmp(argv[1], "drop") == 0)
        return Drop();
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "dialog") == 0)
        return Dialog(argc == 3 ? std::atoi(argv[2]) : 1);
    if (argc == 5 && std::strcmp(argv[1], "pixel") == 0)
        return Pixel(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: %s show | fullscreen | input | drop | dialog [N] | pixel FILE.xwd X Y\n",
                 argv[0]);
    return 1;
}
