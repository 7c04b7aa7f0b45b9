// Test helpers for the launcher: a scratch working folder with a map
// folder and a fake "Tavrin2.exe" (a shell script) that records each call's
// arguments in "calls.txt", scripted runs of the main dialog, and the
// program itself in a child process.
#pragma once

#include "CMapLauncherApp.h"
#include "CMapLauncherDlg.h"
#include "Platform/MFC/tests/support/ScriptedDialogs.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace launchertest
{
// What the fake game does besides recording its arguments.
struct GameBehaviour
{
    bool waitForRelease = false; // writes "started", then waits until "release" exists
    bool createMap = false;      // creates "zmx/<map name>" before it ends
};

inline void WriteGame(const GameBehaviour& behaviour = {})
{
    std::string script = "#!/bin/sh\n"
                         "{ echo \"call $#\"; for a in \"$@\"; do echo \"arg $a\"; done; } >> calls.txt\n";
    if (behaviour.waitForRelease)
        script += "echo started > started\n"
                  "n=0\n"
                  "while [ ! -f release ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n";
    if (behaviour.createMap)
        script += "mkdir -p zmx && : > \"zmx/$2\"\n";
    script += "exit 3\n";
    afxtest::WriteFile("Tavrin2.exe", script);
    std::filesystem::permissions("Tavrin2.exe", std::filesystem::perms::owner_all |
                                                    std::filesystem::perms::group_read |
                                                    std::filesystem::perms::group_exec);
}

// Each call's arguments after the program name.
inline std::vector<std::vector<std::string>> Calls()
{
    std::vector<std::vector<std::string>> calls;
    for (const std::string& line : afxtest::ReadLines("calls.txt"))
    {
        if (line.compare(0, 5, "call ") == 0)
            calls.emplace_back();
        else if (line.compare(0, 4, "arg ") == 0 && !calls.empty())
            calls.back().push_back(line.substr(4));
    }
    return calls;
}

inline void MakeMaps(const std::vector<std::string>& names)
{
    std::filesystem::create_directories("zmx");
    for (const std::string& name : names)
        afxtest::WriteFile("zmx/" + name, "map");
}

// The program in a child process of the test, without an input script;
// killed if a test leaves it running.
class LauncherProcess
{
public:
    // Starts the program; `prepare` runs in the child first and sets up its
    // standard files and settings; VEXOR_DIALOG_LOG names `dialogLog`.
    template <class Prepare> LauncherProcess(const char* dialogLog, Prepare prepare)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            prepare();
            unsetenv("VEXOR_INPUT");
            setenv("VEXOR_DIALOG_LOG", dialogLog, 1);
            execl(VX3D_LAUNCHER_PROGRAM, "veldrin-map-editor", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~LauncherProcess()
    {
        if (m_pid > 0 && !m_exited)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    LauncherProcess(const LauncherProcess&) = delete;
    LauncherProcess& operator=(const LauncherProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // True when the program has ended; its wait status in status.
    bool Exited(int& status)
    {
        if (!m_exited && m_pid > 0 && waitpid(m_pid, &m_status, WNOHANG) == m_pid)
            m_exited = true;
        status = m_status;
        return m_exited;
    }

private:
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

using Call = std::vector<std::string>;
inline Call EditCall(const std::string& map)
{
    return Call{"/edit", map};
}

class LauncherTest : public ::testing::Test
{
protected:
    INT_PTR RunLauncher(const std::string& script)
    {
        afxtest::UseScript(script);
        CMapLauncherDlg dialog;
        INT_PTR result = dialog.DoModal();
        m_busyAtEnd = dialog.m_busy;
        return result;
    }

    afxtest::ScratchFolder m_folder;
    CMapLauncherApp m_app;
    int m_busyAtEnd = -1;
};
} // namespace launchertest
