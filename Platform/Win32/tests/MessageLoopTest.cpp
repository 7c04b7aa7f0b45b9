// Windows, placement, long words and the order in which messages arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

using win32test::Drain;
using win32test::Log;
using win32test::MakeWindow;
using win32test::Only;

namespace
{

// Checks windows and the message queue from both ends: what a window procedure receives, read from
// the shared log, and what the queue hands out, read through peek, get or Drain. The fixture
// remembers the windows it makes and destroys the survivors after each test. Scripts serve as the
// source of keyboard and mouse input; they need a main window and run while messages are being
// peeked. Tests that look at one step clear the log just before it, because creating, showing and
// destroying a window all add entries.
class Messages : public ::testing::Test
{
protected:
    // The script is cleared before draining, so that Drain cannot run an old one.
    void SetUp() override
    {
        VexorClearInputScript(0);
        Drain();
        Log().clear();
    }
    void TearDown() override
    {
        // A test or the end of a script may have destroyed a window already. Destroying the rest
        // sends more messages, so the queue and the log are emptied afterwards.
        for (HWND w : m_windows)
            if (IsWindow(w))
                DestroyWindow(w);
        Drain();
        Log().clear();
    }
    HWND Make(const char* title = "Test", DWORD style = WS_OVERLAPPEDWINDOW, int x = 0, int y = 0,
              int w = 320, int h = 240)
    {
        HWND hwnd = MakeWindow(title, style, x, y, w, h);
        // A failed creation may be stored too; IsWindow skips the null handle in TearDown.
        m_windows.push_back(hwnd);
        return hwnd;
    }
    std::vector<HWND> m_windows;
};

// Picks one window's entries from the log and keeps their order, whereas Only selects by message.
std::vector<UINT> Messages_(HWND hwnd)
{
    std::vector<UINT> out;
    for (const auto& r : Log())
        if (r.hwnd == hwnd)
            out.push_back(r.message);
    return out;
}

TEST_F(Messages, CreationShowAndDestructionSendTheirMessagesInOrder)
{
    HWND w = Make();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Messages_(w), (std::vector<UINT>{WM_NCCREATE, WM_CREATE}));
    Log().clear();
    // ShowWindow returns whether the window was visible before, not whether the call worked.
    EXPECT_FALSE(ShowWindow(w, SW_SHOWNORMAL)); // was hidden
    std::vector<UINT> shown = Messages_(w);
    // Only the first two messages have a fixed place; activation is looked up by its kind, so
    // other messages may come between.
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], WM_SHOWWINDOW);
    EXPECT_EQ(shown[1], WM_SIZE);
    auto activate = Only(WM_ACTIVATE);
    ASSERT_EQ(activate.size(), 1u);
    EXPECT_EQ(LOWORD(activate[0].wParam), WA_ACTIVE);
    EXPECT_EQ(GetFocus(), w);
    Log().clear();
    EXPECT_TRUE(DestroyWindow(w));
    EXPECT_EQ(Messages_(w), (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(w));
    EXPECT_FALSE(DestroyWindow(w));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(Messages, UnknownClassesAndClassNamesIgnoreCase)
{
    EXPECT_EQ(CreateWindowExA(0, "No Such Class", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
    // This test names the class itself instead of going through Make, so it has to register it
    // first.
    win32test::RegisterRecordingClass();
    HWND w = CreateWindowExA(0, "VEXOR TEST CLASS", "x", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(w, nullptr);
    // Stored by hand because Make did not create it; otherwise TearDown would leave it alive.
    m_windows.push_back(w);
    WNDCLASSA again{};
    again.lpszClassName = "vexor test class";
    EXPECT_EQ(RegisterClassA(&again), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(Messages, PostedBeforeQuitBeforeInput)
{
    HWND w = Make();
    // Input queued first, then a posted message and the quit request.
    VexorSetInputScript("key A\n", nullptr);
    MSG msg;
    // The peek makes the script queue its key and leaves the message there, so the input is older
    // than everything posted below.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)); // runs the script: input is queued
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    PostMessageA(w, WM_USER + 100, 1, 2);
    PostQuitMessage(3);
    // Arrival order would give the key first. Instead the posted message leads, the quit request
    // follows and the input comes last.
    std::vector<MSG> seen = Drain();
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_USER + 100));
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_EQ(seen[1].message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(seen[1].wParam, 3u);
    EXPECT_EQ(seen[2].message, static_cast<UINT>(WM_KEYDOWN));
    VexorClearInputScript(0);
}

TEST_F(Messages, TheShellLoopEndsAtTheQuitMessage)
{
    // The viewer's loop: peek without removing, then get; WM_QUIT makes
    // GetMessageA return 0.
    HWND w = Make();
    PostMessageA(w, WM_USER, 0, 0);
    PostQuitMessage(0);
    int dispatched = 0;
    // Starts at -1 so that a loop which never saw the quit message cannot pass for exit code 0.
    int result = -1;
    // The first round dispatches WM_USER and the second meets the quit. The guard stops the test
    // from hanging if neither comes.
    for (int guard = 0; guard < 10; ++guard)
    {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
            break;
        if (!GetMessageA(&msg, nullptr, 0, 0))
        {
            result = static_cast<int>(msg.wParam);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
        ++dispatched;
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dispatched, 1);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)); // the quit was consumed
}

TEST_F(Messages, DefaultCloseDestroysAndMessagesToDeadWindowsAreDropped)
{
    HWND w = Make();
    // Still in the queue when the window is destroyed by the next call.
    PostMessageA(w, WM_USER + 1, 0, 0);
    EXPECT_EQ(SendMessageA(w, WM_CLOSE, 0, 0), 0);
    EXPECT_FALSE(IsWindow(w));
    // Clears the destruction messages, so anything logged afterwards could only come from the
    // posted message.
    Log().clear();
    Drain(); // the posted message finds no window
    EXPECT_TRUE(Log().empty());
    EXPECT_FALSE(PostMessageA(w, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageA(w, WM_USER, 0, 0), 0);
}

TEST_F(Messages, DefaultProcedureAnswers)
{
    HWND w = Make();
    EXPECT_EQ(DefWindowProcA(w, WM_ERASEBKGND, 0, 0), 1);
    // The default must answer TRUE, because FALSE here makes window creation fail.
    EXPECT_EQ(DefWindowProcA(w, WM_NCCREATE, 0, 0), TRUE);
    EXPECT_EQ(DefWindowProcA(w, WM_KEYDOWN, VK_ESCAPE, 0), 0);
    EXPECT_TRUE(IsWindow(w));
    // Alt+F4 closes.
    DefWindowProcA(w, WM_SYSKEYDOWN, VK_F4, static_cast<LPARAM>(VEXOR_KEY_ALT_BIT));
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(Messages, UserDataHoldsAWholePointerAndExtraBytesAreChecked)
{
    HWND w = Make();
    static int object;
    LONG_PTR pointer = reinterpret_cast<LONG_PTR>(&object);
    // The value is a LONG_PTR, so an address is not cut to 32 bits on a 64-bit build.
    EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, pointer), 0);
    // The call returns the former value, and 0 could also mean failure; the last error tells the
    // two apart.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), pointer);
    EXPECT_EQ(SetWindowLongA(w, GWL_USERDATA, 0), pointer);
    EXPECT_EQ(GetWindowLongA(w, GWL_USERDATA), 0);
    // Four window bytes: offset 0 fits, offset 1 does not.
    EXPECT_EQ(SetWindowLongA(w, 0, 0x12345678), 0);
    EXPECT_EQ(GetWindowLongA(w, 0), 0x12345678);
    // A four-byte value at offset 1 would need bytes 1 to 4, but the last one is byte 3.
    EXPECT_EQ(GetWindowLongA(w, 1), 0);
    EXPECT_EQ(GetLastError(), 1413u);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)), static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    EXPECT_EQ(GetWindowLongA(nullptr, GWL_USERDATA), 0);
}

TEST_F(Messages, PlacementClientAreaAndCoordinates)
{
    RECT r{0, 0, 800, 600};
    // Grows the wanted client area to the outer size with frame and caption, so left and top
    // become negative.
    ASSERT_TRUE(AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE));
    EXPECT_LT(r.left, 0);
    EXPECT_LT(r.top, r.left); // the caption is above
    // Created with the outer size just computed, the window must come out with a client area of
    // exactly 800 by 600.
    HWND w = Make("placed", WS_OVERLAPPEDWINDOW, 100, 50, r.right - r.left, r.bottom - r.top);
    RECT client;
    ASSERT_TRUE(GetClientRect(w, &client));
    EXPECT_EQ(client.right, 800);
    EXPECT_EQ(client.bottom, 600);

    POINT p{0, 0};
    ASSERT_TRUE(ClientToScreen(w, &p));
    // Subtracting the negative left edge adds the frame width to the window position.
    EXPECT_EQ(p.x, 100 - r.left);
    EXPECT_EQ(p.y, 50 - r.top);
    ASSERT_TRUE(ScreenToClient(w, &p));
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 0);

    // A popup has no frame, so its rectangle stays as it was.
    RECT popup{0, 0, 640, 480};
    AdjustWindowRect(&popup, WS_POPUP, FALSE);
    EXPECT_EQ(popup.left, 0);
    EXPECT_EQ(popup.bottom, 480);

    Log().clear();
    ASSERT_TRUE(SetWindowPos(w, nullptr, 0, 0, 1600, 1200, 0));
    auto sizes = Only(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    RECT after;
    GetWindowRect(w, &after);
    EXPECT_EQ(after.right, 1600);
    // The new client width is 1600 minus the frame. With 8 pixels on each side, r runs from -8 to
    // 808, and 1600 - 8 - 808 + 800 gives 1584.
    EXPECT_EQ(LOWORD(sizes[0].lParam), 1600 + r.left - r.right + 800);
    Log().clear();
    // SWP_NOSIZE makes the call ignore the zero size, so the right edge becomes 10 + 1600.
    SetWindowPos(w, nullptr, 10, 10, 0, 0, SWP_NOSIZE);
    EXPECT_TRUE(Only(WM_SIZE).empty()); // a move alone does not resize
    GetWindowRect(w, &after);
    EXPECT_EQ(after.left, 10);
    EXPECT_EQ(after.right, 1610);
    EXPECT_FALSE(SetWindowPos(nullptr, nullptr, 0, 0, 1, 1, 0));
}

TEST_F(Messages, AsyncKeyStateSeesATapOnceAndAHeldKeyUntilReleased)
{
    Make();
    VexorSetInputScript("key A\ndown LEFT\n", nullptr);
    // A is already released again when it is queried, while LEFT has no release in this script and
    // stays held after it ends.
    Drain();
    EXPECT_NE(GetAsyncKeyState('A'), 0); // pressed since the last query
    EXPECT_EQ(GetAsyncKeyState('A'), 0); // but only once
    EXPECT_NE(GetAsyncKeyState(VK_LEFT) & 0x8000, 0);
    EXPECT_NE(GetAsyncKeyState(VK_LEFT) & 0x8000, 0); // still held
    Make();                                           // the finished script closed the first window
    VexorSetInputScript("up LEFT\n", nullptr);
    Drain();
    EXPECT_EQ(GetAsyncKeyState(VK_LEFT) & 0x8000, 0);
    // Zero and 1000 lie outside the range of key codes and read as not pressed.
    EXPECT_EQ(GetAsyncKeyState(0), 0);
    EXPECT_EQ(GetAsyncKeyState(1000), 0);
    VexorClearInputScript(0);
}

TEST_F(Messages, CursorCallsAreSafeFromASecondThread)
{
    // The viewer's cursor thread reads the cursor while the main thread pumps.
    HWND w = Make("cursor", WS_POPUP, 200, 100, 640, 480);
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread reader(
        [&]
        {
            // Runs until the main thread sets stop. The failures are only counted here and checked
            // after the join.
            while (!stop)
            {
                POINT p;
                if (!GetCursorPos(&p) || !ScreenToClient(w, &p))
                    ++wrong;
                // The popup has no frame, so its client area begins at screen position 200, 100,
                // and a cursor at the screen origin reads as -200, -100.
                if (p.x < -200 || p.x > 640 || p.y < -100 || p.y > 480)
                    ++wrong;
                Sleep(0);
            }
        });
    std::string script;
    for (int i = 0; i < 200; ++i)
        script += "move " + std::to_string(i % 640) + " " + std::to_string(i % 480) + "\n";
    script += "frames 1\n"; // holds the window open until the reader stops
    VexorSetInputScript(script, nullptr);
    Drain();
    // Must come before the join, or the reader would never end.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong.load(), 0);
    POINT p;
    GetCursorPos(&p);
    // The last of the 200 moves goes to 199, 199 in the client area, and the window position is
    // added to it.
    EXPECT_EQ(p.x, 200 + 199);
    EXPECT_EQ(p.y, 100 + 199);
    VexorClearInputScript(0);
}

TEST_F(Messages, CursorShapeAndCounter)
{
    // The counter starts at 0 and each call returns the new value, so the pair leaves it where it
    // was for later tests.
    EXPECT_EQ(ShowCursor(FALSE), -1);
    EXPECT_EQ(ShowCursor(TRUE), 0);
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    EXPECT_NE(arrow, nullptr);
    SetCursor(arrow);
    // SetCursor returns the cursor it replaces.
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
    EXPECT_NE(GetStockObject(BLACK_BRUSH), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(GetStockObject(999), nullptr);
}

} // namespace

namespace
{

// Adds nothing to Messages; it gives the tests below their own suite name with the same set-up and
// clean-up.
class Waiting : public Messages
{
};

TEST_F(Waiting, GetMessageWakesForAnotherThreadsPost)
{
    // The launcher's worker posts its end message while the dialog waits.
    HWND w = Make();
    std::thread worker(
        [w]
        {
            // The delay gives the main thread time to block in GetMessageA, so that the post has
            // to wake it.
            Sleep(20);
            PostMessageA(w, WM_USER + 100, 7, 0);
        });
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    worker.join();
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 100));
    EXPECT_EQ(msg.wParam, 7u);
    EXPECT_EQ(msg.hwnd, w);
}

TEST_F(Waiting, TranslateMessageAddsCharacters)
{
    HWND w = Make();
    // Built by hand and never queued, so whatever Drain finds later was added by TranslateMessage.
    MSG key{};
    key.hwnd = w;
    key.message = WM_KEYDOWN;
    key.wParam = 'Q';
    EXPECT_TRUE(TranslateMessage(&key));
    // The result says that a key message was passed in, not that a character came out of it.
    key.wParam = VK_F1;
    EXPECT_TRUE(TranslateMessage(&key)); // a key message, but no character
    key.message = WM_MOUSEMOVE;
    EXPECT_FALSE(TranslateMessage(&key));
    std::vector<MSG> seen = Drain();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_CHAR));
    // Without Shift the letter key gives the lower-case character, although its key code is the
    // upper-case letter.
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>('q'));
}

TEST_F(Waiting, FilteredPeekLeavesOtherMessagesQueued)
{
    HWND a = Make("a");
    HWND b = Make("b");
    PostMessageA(a, WM_USER + 1, 0, 0);
    PostMessageA(b, WM_USER + 2, 0, 0);
    PostMessageA(a, WM_USER + 3, 0, 0);
    MSG msg;
    // Filters by window alone, as 0 and 0 mean no limit on the message number. It passes over the
    // older message for a.
    ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    // Filters by number alone, for any window; the first message posted is skipped again and is
    // all that remains.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
    std::vector<MSG> rest = Drain();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].message, static_cast<UINT>(WM_USER + 1));
}

} // namespace
