// The program on a terminal: veldrin-map-editor runs on a pseudo-terminal
// without a script and is driven by the keys a user would press.
#include "Platform/MFC/tests/support/ScriptedDialogs.h"
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using launchertest::Calls;
using launchertest::EditCall;
using launchertest::MakeMaps;
using launchertest::WriteGame;

// The pseudo-terminal's master side, opened before the program starts.
int OpenTerminal(std::string* slave)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    const char* name =
        master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    if (!name)
    {
        if (master >= 0)
            close(master);
        return -1;
    }
    *slave = name;
    return master;
}

// The program on the slave side of a pseudo-terminal; the test holds the master.
class TerminalProgram
{
public:
    TerminalProgram()
        : m_master(OpenTerminal(&m_slave)),
          m_program("terminal.log",
                    [this]
                    {
                        setsid();
                        int fd = m_master >= 0 ? open(m_slave.c_str(), O_RDWR) : -1;
                        if (fd < 0)
                            _exit(126);
                        dup2(fd, 0);
                        dup2(fd, 1);
                        dup2(fd, 2);
                        // The terminal even where a display exists.
                        setenv("VEXOR_WINDOW", "headless", 1);
                    })
    {
    }
    ~TerminalProgram()
    {
        if (m_master >= 0)
            close(m_master);
    }
    bool Started() const { return m_master >= 0 && m_program.Started(); }
    void Send(const std::string& keys)
    {
        [[maybe_unused]] ssize_t n = write(m_master, keys.data(), keys.size());
    }
    // Reads what the program drew so far; keeps the terminal from filling up.
    void Drain(int waitMs)
    {
        pollfd fd{m_master, POLLIN, 0};
        while (poll(&fd, 1, waitMs) > 0)
        {
            char buffer[4096];
            ssize_t n = read(m_master, buffer, sizeof(buffer));
            if (n <= 0)
                return;
            m_screen.append(buffer, static_cast<size_t>(n));
            waitMs = 0;
        }
    }
    // True when the program has ended; its exit status in status.
    bool Exited(int& status) { return m_program.Exited(status); }
    // What the program drew, without its escape sequences.
    std::string Screen() const
    {
        std::string text;
        for (size_t i = 0; i < m_screen.size(); ++i)
        {
            if (m_screen[i] == '\x1b' && i + 1 < m_screen.size() && m_screen[i + 1] == '[')
            {
                i += 2;
                while (i < m_screen.size() && !(m_screen[i] >= '@' && m_screen[i] <= '~'))
                    ++i;
                continue;
            }
            text += m_screen[i];
        }
        return text;
    }

private:
    std::string m_slave;
    int m_master = -1;
    launchertest::LauncherProcess m_program;
    std::string m_screen;
};

// Repeats until done() or the limit; the outcome never depends on how long a step takes.
template <class Done> bool Until(TerminalProgram& program, Done done)
{
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < limit)
    {
        if (done())
            return true;
        program.Drain(50);
    }
    return done();
}

// Exit stays disabled while the game runs: press Alt+X until the program takes it and ends.
bool ExitWithAltX(TerminalProgram& program, int& status)
{
    return Until(program,
                 [&]
                 {
                     if (program.Exited(status))
                         return true;
                     program.Send("\x1bx");
                     return false;
                 });
}

// Alt+N once the main dialog is drawn; true when the name dialog shows.
bool OpenNewMapName(TerminalProgram& program)
{
    if (!Until(program, [&] { return program.Screen().find("New Map") != std::string::npos; }))
        return false;
    program.Send("\x1bn");
    return Until(program, [&] { return program.Screen().find("New Map Name") != std::string::npos; });
}

TEST(LauncherTerminalTest, ArrowsAndEnterEditAMapAndAltXExits)
{
    afxtest::ScratchFolder folder;
    WriteGame();
    MakeMaps({"castle.zmx", "forest.zmx"});
    TerminalProgram program;
    if (!program.Started())
        GTEST_SKIP() << "no pseudo-terminal on this machine";

    ASSERT_TRUE(Until(program, [&] { return program.Screen().find("forest.zmx") != std::string::npos; }));
    EXPECT_NE(program.Screen().find("Veldrin Map Editor"), std::string::npos);
    EXPECT_NE(program.Screen().find("castle.zmx"), std::string::npos);

    // Down twice: the first entry, then the second; Enter opens it.
    program.Send("\x1b[B\x1b[B\r");
    ASSERT_TRUE(Until(program, [&] { return !Calls().empty(); }));

    int status = 0;
    ASSERT_TRUE(ExitWithAltX(program, status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx")}));
}

TEST(LauncherTerminalTest, TypingANewMapNameInTheTerminal)
{
    afxtest::ScratchFolder folder;
    WriteGame();
    TerminalProgram program;
    if (!program.Started())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    // Alt+N opens the name dialog; the name is typed, a typo rubbed out, Enter is OK.
    ASSERT_TRUE(OpenNewMapName(program));
    program.Send("Ice Cavex\x7f\r");
    ASSERT_TRUE(Until(program, [&] { return !Calls().empty(); }));
    int status = 0;
    ASSERT_TRUE(ExitWithAltX(program, status));
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("icecave.zmx")}));
}

TEST(LauncherTerminalTest, ARefusedNameShowsTheMessageBoxText)
{
    afxtest::ScratchFolder folder;
    WriteGame();
    TerminalProgram program;
    if (!program.Started())
        GTEST_SKIP() << "no pseudo-terminal on this machine";
    ASSERT_TRUE(OpenNewMapName(program));
    // A path is refused: the box says why, Enter is its OK, Alt+C cancels the name.
    program.Send("a/b\r");
    ASSERT_TRUE(
        Until(program, [&] { return program.Screen().find("A map name cannot hold") != std::string::npos; }));
    program.Send("\r\x1b"
                 "c");
    int status = 0;
    ASSERT_TRUE(ExitWithAltX(program, status));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(Calls().empty());
}
} // namespace
