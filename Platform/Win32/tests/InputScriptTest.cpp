// Input scripts: what each command delivers, in which order, and how the
// script paces itself by presented frames and ends by closing the window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "Platform/Win32/Win32.h"
#include "Platform/Win32/WindowSurface.h"
#include "Platform/Win32/tests/support/Win32TestSupport.h"

using win32test::Drain;
using win32test::Log;
using win32test::MakeWindow;
using win32test::Only;

namespace
{

// Plays text scripts into the main window and checks which messages arrive and when. Run installs
// a script, Pump takes and dispatches what is waiting, and Only picks the logged messages of one
// kind. Present shows frames, which is what carries a script past its "frames" lines. The script,
// the message queue, the log and the main window are shared by the whole process, so they are
// reset around each test. The last test replaces the fixture by a loop like the viewer's own and
// checks the order of messages and frames together.
class Script : public ::testing::Test
{
protected:
    // The script goes first, because pumping the queue would otherwise play more of it. The log is
    // cleared after the drain, which may itself dispatch messages.
    void SetUp() override
    {
        VexorClearInputScript(0);
        Drain();
        Log().clear();
        m_main = MakeWindow("main", WS_OVERLAPPEDWINDOW, 0, 0, 816, 639);
        // Scripts deliver to the main window, so a window left over from an earlier test would
        // receive the input in place of this one.
        ASSERT_EQ(VexorGetMainWindow(), m_main);
    }
    void TearDown() override
    {
        // Many scripts run to their end, which closes the window, so it may already be gone.
        if (IsWindow(m_main))
            DestroyWindow(m_main);
        VexorClearInputScript(0);
        Drain();
        Log().clear();
    }
    void Run(const std::string& text)
    {
        std::string error;
        // An ASSERT in a helper returns from the helper alone; the test goes on, but is marked as
        // failed.
        ASSERT_TRUE(VexorSetInputScript(text, &error)) << error;
    }
    // Removes and dispatches what is queued now, without running into the end.
    std::vector<MSG> Pump(int max = 1000)
    {
        std::vector<MSG> seen;
        MSG msg;
        // Peeking does not block, so the loop ends as soon as a script holds for frames. The limit
        // lets a test stop earlier, before the message that closes the window.
        while (max-- > 0 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            seen.push_back(msg);
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        return seen;
    }
    void Present(int frames)
    {
        // One pixel is enough: the script counts presents and does not look at the picture.
        uint32_t pixel = 0;
        for (int i = 0; i < frames; ++i)
            ASSERT_TRUE(VexorPresentFrame(m_main, &pixel, 1, 1, 1));
    }
    // A test may destroy this window and store another here; TearDown handles whichever it finds.
    HWND m_main = nullptr;
};

TEST_F(Script, KeysArriveAsDownThenUpWithTheirBits)
{
    // A '#' starts a comment both on a line of its own and after a command.
    Run("# viewer keys\nkey F7   # a comment after a command\nsyskey RETURN\nkey F10\n");
    Pump();
    auto downs = Only(WM_KEYDOWN);
    auto ups = Only(WM_KEYUP);
    auto sysDowns = Only(WM_SYSKEYDOWN);
    // Of the three keys just F7 is an ordinary one; RETURN and F10 arrive as system keys and are
    // counted below.
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].wParam, static_cast<WPARAM>(VK_F7));
    EXPECT_EQ(downs[0].lParam & VEXOR_KEY_PREVIOUS_BIT, 0); // a fresh press, not a repeat
    EXPECT_EQ(downs[0].lParam & 0xFFFF, 1);                 // repeat count
    ASSERT_EQ(ups.size(), 1u);
    EXPECT_NE(static_cast<DWORD>(ups[0].lParam) & VEXOR_KEY_RELEASED_BIT, 0u);
    ASSERT_EQ(sysDowns.size(), 2u);
    EXPECT_EQ(sysDowns[0].wParam, static_cast<WPARAM>(VK_RETURN));
    EXPECT_NE(sysDowns[0].lParam & VEXOR_KEY_ALT_BIT, 0); // Alt+Enter
    // F10 is a system key without Alt, as on Windows.
    EXPECT_EQ(sysDowns[1].wParam, static_cast<WPARAM>(VK_F10));
    EXPECT_EQ(sysDowns[1].lParam & VEXOR_KEY_ALT_BIT, 0);
    // Then the script is over and the main window is closed.
    EXPECT_EQ(Only(WM_CLOSE).size(), 1u);
    // The default handling of WM_CLOSE destroys the window, so the end of a script also ends the
    // viewer.
    EXPECT_FALSE(IsWindow(m_main));
    EXPECT_TRUE(VexorInputScriptFinished());
}

TEST_F(Script, FramesHoldTheScriptUntilThatManyFramesArePresented)
{
    // The first Pump delivers the press and stops at "frames 3"; the release and ESCAPE have to
    // wait for the third present.
    Run("down SPACE\nframes 3\nup SPACE\nkey ESCAPE\n");
    Pump();
    EXPECT_EQ(Only(WM_KEYDOWN).size(), 1u);
    // The high bit tells whether the key is down now, so the state must last while the script is
    // held.
    EXPECT_NE(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);
    MSG msg;
    // An empty queue is what lets a viewer's loop draw. If the script kept messages coming here,
    // no frame would be presented and the hold would not end.
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)); // idle passes now
    Present(2);
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_NE(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);
    Present(1);
    Pump();
    EXPECT_EQ(GetAsyncKeyState(VK_SPACE) & 0x8000, 0);
    auto ups = Only(WM_KEYUP);
    // One release comes from "up SPACE", the other from "key ESCAPE", which presses and releases.
    ASSERT_EQ(ups.size(), 2u);
    EXPECT_EQ(ups[0].wParam, static_cast<WPARAM>(VK_SPACE));
    EXPECT_EQ(ups[1].wParam, static_cast<WPARAM>(VK_ESCAPE));
}

TEST_F(Script, MouseMovesCarryTheHeldButtons)
{
    // Scripts move in client pixels while GetCursorPos answers in screen pixels; this corner of
    // the client area converts between them.
    POINT origin{0, 0};
    ClientToScreen(m_main, &origin);
    // Released at the end: a button held would carry into the next test.
    Run("move 100 50\npress right\nmove 110 54\nrelease right\npress left\nmove 120 60\nrelease left\n");
    Pump();
    auto moves = Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 3u);
    // A move carries the buttons held at that moment: none at first, then right, then left.
    EXPECT_EQ(moves[0].wParam, 0u);
    EXPECT_EQ(LOWORD(moves[0].lParam), 100);
    EXPECT_EQ(HIWORD(moves[0].lParam), 50);
    EXPECT_EQ(moves[1].wParam, static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_EQ(LOWORD(moves[1].lParam), 110);
    EXPECT_EQ(moves[2].wParam, static_cast<WPARAM>(MK_LBUTTON));
    EXPECT_EQ(Only(WM_RBUTTONDOWN).size(), 1u);
    EXPECT_EQ(Only(WM_RBUTTONUP).size(), 1u);
    // Each mouse message asks for the cursor first.
    EXPECT_GE(Only(WM_SETCURSOR).size(), 3u);
    POINT p;
    GetCursorPos(&p);
    // The cursor stays where the last move put it, also after the button is released.
    EXPECT_EQ(p.x - origin.x, 120);
    EXPECT_EQ(p.y - origin.y, 60);
}

// As on Windows, a window that has not captured the mouse hears of no move
// outside its client area, held buttons or not; one that has, hears of all.
TEST_F(Script, MovesOutsideTheClientAreaReachOnlyAWindowWithTheCapture)
{
    RECT client{};
    ASSERT_TRUE(GetClientRect(m_main, &client));
    const std::string right = std::to_string(client.right), bottom = std::to_string(client.bottom);
    // The right and bottom edges are exclusive: a client area of width w has columns 0 to w - 1,
    // so this is the last pixel inside.
    const std::string last = std::to_string(client.right - 1) + " " + std::to_string(client.bottom - 1);
    // Nine moves, five of them outside: left of the area, above it, on the exclusive right and
    // bottom edges, and far away. The four inside are those logged. The closing "frames 1" keeps
    // the script from ending, which would close the window that the second half still needs.
    const std::string drag = "move 400 300\npress right\nmove 410 300\nmove -20 300\nmove 400 -1\nmove " +
                             right + " 5\nmove 5 " + bottom + "\nmove " + last + "\nmove -5000 -5000\n" +
                             "release right\nmove 30 40\nframes 1\n";
    Run(drag);
    Pump();
    auto moves = Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 4u);
    EXPECT_EQ(LOWORD(moves[1].lParam), 410);
    EXPECT_EQ(moves[1].wParam, static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_EQ(LOWORD(moves[2].lParam), client.right - 1); // the last pixel is inside
    EXPECT_EQ(HIWORD(moves[2].lParam), client.bottom - 1);
    EXPECT_EQ(LOWORD(moves[3].lParam), 30);
    EXPECT_EQ(moves[3].wParam, 0u);
    // The cursor went where it was sent, and the release was heard.
    EXPECT_EQ(Only(WM_RBUTTONUP).size(), 1u);
    POINT p{};
    GetCursorPos(&p);
    ScreenToClient(m_main, &p);
    EXPECT_EQ(p.x, 30);

    // The second script replaces the first, so the log must be emptied for the count below to
    // cover it alone.
    Log().clear();
    SetCapture(m_main);
    Run("press left\nmove -20 300\nmove 400 -1\nrelease left\nframes 1\n");
    Pump();
    // The capture would otherwise outlast this step and change which moves later input delivers.
    ReleaseCapture();
    moves = Only(WM_MOUSEMOVE);
    ASSERT_EQ(moves.size(), 2u);
    // LOWORD gives 16 unsigned bits, so -20 reads as 65516; the cast to short restores the sign,
    // as any handler of captured moves must.
    EXPECT_EQ(static_cast<short>(LOWORD(moves[0].lParam)), -20);
    EXPECT_EQ(static_cast<short>(HIWORD(moves[1].lParam)), -1);
}

TEST_F(Script, DropsDeliverTheirFilesByTheirFullNames)
{
    win32test::ScratchFolder scratch;
    unsetenv("VEXOR_DRIVE_C");
    // Quotes keep the space inside one name, so the second drop carries two files and not three.
    Run("drop VXM\\Ship.vxm\ndrop a.vxm \"b c.vxm\"\n");
    // Two messages are the two drops. Stopping there leaves the window open, as the script has
    // nothing after them but its end.
    Pump(2);
    auto drops = Only(WM_DROPFILES);
    ASSERT_EQ(drops.size(), 2u);
    // The message carries the drop in wParam, and whoever handles it must release it with
    // DragFinish; here the test does so once it has read the names.
    HDROP one = reinterpret_cast<HDROP>(drops[0].wParam);
    HDROP two = reinterpret_cast<HDROP>(drops[1].wParam);
    EXPECT_EQ(DragQueryFileA(one, 0xFFFFFFFFu, nullptr, 0), 1u);
    EXPECT_EQ(DragQueryFileA(two, 0xFFFFFFFFu, nullptr, 0), 2u);
    char path[256];
    // Names taken from the working folder, drive C:.
    EXPECT_EQ(DragQueryFileA(one, 0, path, sizeof path), 15u);
    EXPECT_STREQ(path, "C:\\VXM\\Ship.vxm");
    EXPECT_EQ(DragQueryFileA(two, 1, path, sizeof path), 10u);
    EXPECT_STREQ(path, "C:\\b c.vxm");
    // Small buffers are filled, terminated, never overrun.
    char small[4] = {'x', 'x', 'x', 'x'};
    // Four bytes hold three characters and the terminator, and the return value counts the
    // characters copied, not the length of the full name.
    EXPECT_EQ(DragQueryFileA(one, 0, small, 4), 3u);
    EXPECT_STREQ(small, "C:\\");
    EXPECT_EQ(DragQueryFileA(one, 1, path, sizeof path), 0u); // no such file
    DragFinish(one);
    DragFinish(two);
    EXPECT_EQ(DragQueryFileA(one, 0xFFFFFFFFu, nullptr, 0), 0u); // released
}

TEST_F(Script, DialogsTakeTheScriptedAnswers)
{
    win32test::ScratchFolder scratch;
    win32test::ScratchFolder::MakeFolder("vxm");
    win32test::ScratchFolder::WriteFile("vxm/ship.vxm", "x");
    char name[260] = "previous.vxm";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
    ofn.hwndOwner = m_main;
    // Pairs of label and pattern separated by zero bytes. The list ends at an empty string, which
    // the literal's own terminator provides after the last "\0".
    ofn.lpstrFilter = "Vexor3D Databases (*.VXM)\0*.vxm\0All Files (*.*)\0*.*\0";
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.nMaxFileTitle = 512;
    ofn.lpstrInitialDir = "vxm";
    ofn.lpstrTitle = "Load Vexor3D Object";
    ofn.lpstrDefExt = "vxm";
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // 0x1000 + 0x800 + 0x8 + 0x4 for the four flags, the values that Windows defines.
    EXPECT_EQ(ofn.Flags, 0x180Cu);

    unsetenv("VEXOR_DRIVE_C");
    // Pumping reads the three answers into store and then stops at "frames 1", so the window that
    // owns the dialogs stays open while they are used up in order.
    Run("answer Ship\nanswer cancel\nanswer missing.vxm\nframes 1\n");
    Pump();
    // A full name, taken from the initial folder, with the default extension.
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(name, "C:\\vxm\\ship.vxm");
    // "C:\\vxm\\" is seven characters, so the file name starts at index 7; "ship." takes five
    // more, which puts the extension at 12.
    EXPECT_EQ(ofn.nFileOffset, 7);
    EXPECT_EQ(ofn.nFileExtension, 12);
    EXPECT_FALSE(GetOpenFileNameA(&ofn)); // cancelled: the buffer stays
    // A cancelled dialog returns false with error 0, which tells it apart from a call that failed.
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_STREQ(name, "C:\\vxm\\ship.vxm");
    EXPECT_FALSE(GetOpenFileNameA(&ofn)); // a file that must exist does not
    EXPECT_FALSE(GetOpenFileNameA(&ofn)); // no answer left: headless cancels
    EXPECT_STREQ(name, "C:\\vxm\\ship.vxm");

    // A size that fits no known layout must be refused before any other field is trusted.
    ofn.lStructSize = 12;
    EXPECT_FALSE(GetOpenFileNameA(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
}

TEST_F(Script, DialogAnswersBecomeFullNamesOfTheFilesTheyName)
{
    // Drive C: is the working folder "c"; "outside" is on no drive but Z:.
    win32test::ScratchFolder scratch;
    unsetenv("VEXOR_DRIVE_C");
    unsetenv("VEXOR_DRIVE_Z");
    win32test::ScratchFolder::MakeFolder("c/vxm/sub");
    win32test::ScratchFolder::MakeFolder("outside");
    win32test::ScratchFolder::WriteFile("c/vxm/ship.vxm", "x");
    win32test::ScratchFolder::WriteFile("c/vxm/sub/deep.vxm", "x");
    win32test::ScratchFolder::WriteFile("outside/far.vxm", "x");
    ASSERT_EQ(chdir("c"), 0);
    const std::string far = "Z:" + win32test::Backslashed(scratch.Path()) + "\\outside\\far.vxm";
    // Typed names start from the initial folder, c/vxm. So "../../outside/./far.vxm" climbs to c,
    // then to the scratch folder, and ends outside drive C:, which is why its name begins with Z:.
    struct Case
    {
        std::string typed;
        std::string name;
    } cases[] = {
        {"ship", "C:\\vxm\\ship.vxm"},                       // a bare name, from the initial folder
        {"sub/deep.vxm", "C:\\vxm\\sub\\deep.vxm"},           // a relative slash path, likewise
        {"SUB\\Deep", "C:\\vxm\\sub\\deep.vxm"},              // in Windows form, any case
        {scratch.Path() + "/c/vxm/ship.vxm", "C:\\vxm\\ship.vxm"}, // a host path under drive C:
        {"c:\\VXM\\SHIP.VXM", "C:\\vxm\\ship.vxm"},            // a full Windows name
        {scratch.Path() + "/outside/far.vxm", far},             // a host path elsewhere
        {"../../outside/./far.vxm", far},                       // relative, out of drive C:
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.typed);
        char name[260] = "";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = name;
        ofn.nMaxFile = sizeof name;
        ofn.lpstrInitialDir = "vxm";
        ofn.lpstrDefExt = "vxm";
        ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
        // The quotes keep a typed path together as one answer. Nothing is pumped here: the dialog
        // takes the answer from the script itself.
        Run("answer \"" + c.typed + "\"\n");
        EXPECT_TRUE(GetOpenFileNameA(&ofn));
        EXPECT_EQ(std::string(name), c.name);
        // The stand-in's own mapping leads back to the file.
        EXPECT_TRUE(win32test::SameFile(VexorMapPath(name),
                                        c.name == far ? scratch.Path() + "/outside/far.vxm"
                                                      : scratch.Path() + "/c/" + VexorMapPath(name)));
        // The offset must point just past the last backslash, where the file name begins.
        EXPECT_EQ(std::string(name + ofn.nFileOffset), c.name.substr(c.name.rfind('\\') + 1));
    }
    // The scratch folder was the working folder before, and must be again when the test ends.
    ASSERT_EQ(chdir(".."), 0);
}

TEST_F(Script, AnAnswerRightAfterTheKeyThatOpensTheDialogCounts)
{
    // The dialog opens while the key is handled, before the script reaches
    // the answer line.
    Run("key SUBTRACT\nanswer chosen.vxm\n");
    MSG msg;
    // Takes the press alone. The release of the key is still to come, so the dialog must find its
    // answer beyond it in the script.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    ASSERT_EQ(msg.message, static_cast<UINT>(WM_KEYDOWN));
    char name[260] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    // No OFN_FILEMUSTEXIST: a name to save under may be new.
    ofn.Flags = OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    EXPECT_TRUE(GetSaveFileNameA(&ofn));
    // Without an initial folder a new name is taken from the working folder.
    EXPECT_EQ(std::string(name), VexorWindowsPath("chosen.vxm"));
    EXPECT_EQ(VexorMapPath(name), VexorMapPath("chosen.vxm"));
}

TEST_F(Script, BadLinesAreRefusedWithTheirLineNumber)
{
    // In turn: no count, a negative count, an unknown key, a missing coordinate, a button scripts
    // do not take, no file, an unknown command, an extra word, and no answer text.
    const char* bad[] = {"frames\n", "frames -2\n", "key NOSUCHKEY\n", "move 10\n", "press middle\n",
                         "drop\n",   "jump 3\n",    "close now\n",     "answer\n"};
    for (const char* text : bad)
    {
        std::string error;
        EXPECT_FALSE(VexorSetInputScript(std::string("key A\n") + text, &error)) << text;
        EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    }
}

TEST_F(Script, KeyNames)
{
    // Letters give the capital's code in either case, so "z" is 'Z'. Zero means no such key, which
    // covers the empty name and function keys out of range such as F0 and F99.
    struct Case
    {
        const char* name;
        int code;
    } cases[] = {
        {"F1", VK_F1},
        {"F12", VK_F12},
        {"ESCAPE", VK_ESCAPE},
        {"TAB", VK_TAB},
        {"PAUSE", VK_PAUSE},
        {"RETURN", VK_RETURN},
        {"SPACE", VK_SPACE},
        {"PRIOR", VK_PRIOR},
        {"NEXT", VK_NEXT},
        {"DELETE", VK_DELETE},
        {"ADD", VK_ADD},
        {"SUBTRACT", VK_SUBTRACT},
        {"LEFT", VK_LEFT},
        {"DOWN", VK_DOWN},
        {"A", 'A'},
        {"z", 'Z'},
        {"7", '7'},
        {"F0", 0},
        {"F99", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VexorVirtualKeyFromName(c.name), c.code) << c.name;
}

TEST_F(Script, WithoutAScriptTheFrameLimitClosesTheMainWindow)
{
    // The argument is the frame limit that applies without a script: two presents leave the queue
    // empty, the third brings the close.
    VexorClearInputScript(3);
    Present(2);
    EXPECT_TRUE(Pump().empty());
    Present(1);
    Pump();
    EXPECT_EQ(Only(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(IsWindow(m_main));
}

TEST_F(Script, TheScriptWaitsForAMainWindow)
{
    // With the main window gone, a new script has nowhere to deliver, so its first key is held
    // back and not lost.
    DestroyWindow(m_main);
    Run("key A\n");
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    // The next window created becomes the main window. Storing it in the member lets TearDown
    // destroy it.
    m_main = MakeWindow("later");
    Pump();
    auto downs = Only(WM_KEYDOWN);
    ASSERT_EQ(downs.size(), 1u);
    EXPECT_EQ(downs[0].hwnd, m_main);
}

} // namespace

namespace
{

TEST_F(Script, ScriptsLoadFromFilesThroughTheMapping)
{
    win32test::ScratchFolder scratch;
    win32test::ScratchFolder::MakeFolder("scripts");
    // A carriage return left on a line would spoil the last word, turning "F1" into an unknown
    // key.
    win32test::ScratchFolder::WriteFile("scripts/run.txt", "key F1\r\nclose\r\n"); // Windows line ends too
    std::string error;
    ASSERT_TRUE(VexorLoadInputScript("SCRIPTS\\Run.TXT", &error)) << error;
    Pump();
    EXPECT_EQ(Only(WM_KEYDOWN).size(), 1u);
    // A lower bound, because the script says "close" and then also comes to its end.
    EXPECT_GE(Only(WM_CLOSE).size(), 1u);
    EXPECT_FALSE(VexorLoadInputScript("scripts\\none.txt", &error));
    EXPECT_NE(error.find("none.txt"), std::string::npos);
}

} // namespace

namespace
{

// One list for the window procedure and the loop, so that messages and idle passes are recorded in
// the order in which they happen.
std::vector<std::string>& Trace()
{
    static std::vector<std::string> trace;
    return trace;
}

// Notes the messages the test follows and still passes everything on, so the default handling does
// its part, such as destroying the window on WM_CLOSE.
LRESULT CALLBACK ShellProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message)
    {
    case WM_KEYDOWN:
        Trace().push_back("down " + std::to_string(wParam));
        break;
    case WM_KEYUP:
        Trace().push_back("up " + std::to_string(wParam));
        break;
    case WM_CHAR:
        // Made by TranslateMessage from the key press; without Shift, key A gives 'a'.
        Trace().push_back(std::string("char ") + static_cast<char>(wParam));
        break;
    case WM_MOUSEMOVE:
        Trace().push_back("move " + std::to_string(wParam));
        break;
    case WM_DROPFILES:
        Trace().push_back("drop");
        // The handler owns the drop it receives and releases it here.
        DragFinish(reinterpret_cast<HDROP>(wParam));
        break;
    case WM_CLOSE:
        Trace().push_back("close");
        // Makes the loop's GetMessageA return zero later on; the window is destroyed by the
        // default handling below.
        PostQuitMessage(0);
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The viewer's loop: a message when one waits, else one idle pass that
// presents a frame; returns at WM_QUIT.
void RunShellLoop(HWND main, int maxPasses)
{
    uint32_t pixel = 0;
    // Just idle passes count, so a script that does not close the window still ends the loop.
    for (int passes = 0; passes < maxPasses;)
    {
        MSG msg;
        // GetMessageA waits when the queue is empty, so it is called only after the peek has seen
        // a message.
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE))
        {
            if (!GetMessageA(&msg, nullptr, 0, 0))
                return;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            continue;
        }
        // Noted before the present, which may move the script on.
        Trace().push_back("idle");
        VexorPresentFrame(main, &pixel, 1, 1, 1);
        ++passes;
    }
}

TEST(ShellLoop, AScriptGivesTheSameMessagesBetweenTheSameFrames)
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = ShellProc;
    wc.lpszClassName = "Shell Loop";
    RegisterClassA(&wc);
    // The second run must match the first, which shows that nothing of the script, key or button
    // state carries over.
    for (int run = 0; run < 2; ++run)
    {
        Trace().clear();
        VexorClearInputScript(0);
        win32test::Drain();
        HWND main = CreateWindowExA(0, "Shell Loop", "Vexor3D Viewer", WS_OVERLAPPEDWINDOW, 0, 0, 816, 639,
                                    nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(VexorGetMainWindow(), main);
        ASSERT_TRUE(VexorSetInputScript(
            "key A\nframes 2\npress left\nmove 5 5\nrelease left\nframes 1\ndrop x.vxm\n", nullptr));
        RunShellLoop(main, 100);
        // "key A" gives 65 down, its character and 65 up, and "frames 2" two idle passes. The
        // button messages are not traced, but the move between them shows 1, the left button held.
        // One more frame passes, then the drop arrives and the end of the script closes the
        // window.
        const std::vector<std::string> expected = {
            "down 65", "char a", "up 65", "idle", "idle", "move 1", "idle", "drop", "close",
        };
        EXPECT_EQ(Trace(), expected) << "run " << run;
        EXPECT_FALSE(IsWindow(main)); // the default close destroyed it
        VexorClearInputScript(0);
    }
}

} // namespace
