// The program itself, veldrin-map-editor, run as its own process under an
// input script in a scratch folder with a fake game.
#include "Platform/MFC/tests/support/ScriptedDialogs.h"
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace
{
using launchertest::Calls;
using launchertest::EditCall;
using launchertest::MakeMaps;
using launchertest::WriteGame;

// Runs the program in the working folder with the script (none when empty)
// and no terminal; returns its exit status.
int RunProgram(const std::string& script)
{
    std::string command;
    if (!script.empty())
    {
        afxtest::WriteFile("program.input", script);
        command = "VEXOR_INPUT=program.input ";
    }
    else
    {
        command = "env -u VEXOR_INPUT -u DISPLAY ";
    }
    command += "VEXOR_DIALOG_LOG=program.log '" + std::string(VX3D_LAUNCHER_PROGRAM) +
               "' </dev/null >program.out 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LauncherProgramTest, EditsAMapAndANewMapThenExits)
{
    afxtest::ScratchFolder folder;
    WriteGame();
    MakeMaps({"forest.zmx"});
    std::string script = "select forest.zmx\n"
                         "button Edit Map\n"
                         "wait\n"
                         "button New Map\n"
                         "type Snow Peak\n"
                         "button OK\n"
                         "wait\n"
                         "button Exit\n";
    EXPECT_EQ(RunProgram(script), 0) << afxtest::ReadFile("program.out");
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx"), EditCall("snowpeak.zmx")}));
    std::vector<std::string> log = afxtest::ReadLines("program.log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "open 102 Veldrin Map Editor");
    EXPECT_EQ(log.back(), "end 102 1");
}

TEST(LauncherProgramTest, WithoutTerminalOrScriptItSaysSoAndEnds)
{
    afxtest::ScratchFolder folder;
    EXPECT_EQ(RunProgram(""), 0);
    EXPECT_NE(afxtest::ReadFile("program.out").find("no terminal"), std::string::npos);
}
} // namespace
