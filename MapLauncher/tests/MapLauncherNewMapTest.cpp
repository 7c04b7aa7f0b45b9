// New maps: the "New Map Name" dialog cleans the name, refuses blank names
// and names that are not plain file names, and the main dialog adds the
// extension and starts the game on the new map.
#include "CNewMapNameDlg.h"
#include "support/LauncherFixture.h"

#include <gtest/gtest.h>

namespace
{
using launchertest::Calls;
using launchertest::EditCall;
using launchertest::LauncherTest;
using launchertest::MakeMaps;
using launchertest::WriteGame;

TEST_F(LauncherTest, NewMapNamesAreCleanedLowerCasedAndGetOneExtension)
{
    WriteGame();
    struct Case
    {
        const char* typed;
        const char* map;
    };
    // The name dialog removes spaces, then OnNewMap lowers the case and adds the extension if the
    // last four characters are not ".zmx". "Keep.Zmx " thus becomes "keep.zmx" and gains nothing,
    // while "zmx" has no dot and becomes "zmx.zmx". An inner tab stays, since just spaces are
    // removed everywhere.
    const Case cases[] = {
        {"Big Map", "bigmap.zmx"},  {"castle.zmx", "castle.zmx"}, {"CASTLE.ZMX", "castle.zmx"},
        {"  Tower  ", "tower.zmx"}, {"a b\tc", "ab\tc.zmx"},      {"name.zmx.zmx", "name.zmx.zmx"},
        {"Keep.Zmx ", "keep.zmx"},  {"zmx", "zmx.zmx"},
    };
    for (const Case& c : cases)
    {
        // Clears the calls of the case before, so that exactly one call is expected each time.
        std::filesystem::remove("calls.txt");
        std::string script =
            "button New Map\ntype \"" + std::string(c.typed) + "\"\nbutton OK\nwait\nbutton Exit\n";
        EXPECT_EQ(RunLauncher(script), IDOK) << c.typed;
        EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall(c.map)})) << c.typed;
    }
}

TEST_F(LauncherTest, BlankNewMapNamesKeepTheDialogOpen)
{
    WriteGame();
    // Both OK presses are refused; Cancel then leaves the name dialog without a launch.
    std::string script = "button New Map\n"
                         "button OK\n"
                         "type \"     \"\n"
                         "button OK\n"
                         "button Cancel\n"
                         "button Exit\n";
    EXPECT_EQ(RunLauncher(script), IDOK);
    EXPECT_TRUE(Calls().empty());
    std::vector<std::string> log = afxtest::DialogLogLines();
    EXPECT_EQ(log, (std::vector<std::string>{"open 102 Veldrin Map Editor", "open 129 New Map Name",
                                             "end 129 2", "end 102 1"}));
}

TEST_F(LauncherTest, CancellingTheNewMapDialogChangesNothing)
{
    WriteGame();
    MakeMaps({"forest.zmx"});
    // OnNewMap returns before it touches m_MapName or the list, so forest.zmx is still selected
    // for Edit Map.
    EXPECT_EQ(
        RunLauncher("select forest.zmx\nbutton New Map\ntype Other\nkey ESCAPE\nbutton Edit Map\nwait\n"),
        IDOK);
    EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("forest.zmx")}));
}

TEST_F(LauncherTest, NamesThatAreNotPlainFileNamesAreRefusedWithAMessage)
{
    WriteGame();
    // "a..b" is the one name here caught by the ".." search alone. The others each hold a refused
    // character, even "../evil" with its slash.
    const char* refused[] = {"../evil",  "maps/evil", "maps\\evil", "c:evil",
                             "\"quoted", "say\"hi\"", "it's",       "a..b"};
    for (const char* typed : refused)
    {
        std::filesystem::remove("calls.txt");
        // The message box is answered, the name dialog is still open and takes a good name.
        std::string script = "button New Map\ntype " + std::string(typed) +
                             "\nbutton OK\nbutton OK\ntype Good\nbutton OK\nwait\nbutton Exit\n";
        EXPECT_EQ(RunLauncher(script), IDOK) << typed;
        // The refused name never reaches the game, and the good one replaces it instead of being
        // added to it.
        EXPECT_EQ(Calls(), (std::vector<launchertest::Call>{EditCall("good.zmx")})) << typed;
        EXPECT_TRUE(afxtest::LogHas(std::string("message ") + kMapNameRefusal)) << typed;
    }
}

TEST_F(LauncherTest, ANewMapTheGameCreatesIsListedAfterwards)
{
    // The fake game creates the map file, and the refresh after the run then lists it. The second
    // edit picks it from the list, which proves that the typed name, the file and the entry agree.
    WriteGame({.waitForRelease = false, .createMap = true});
    std::filesystem::create_directories("zmx");
    std::string script = "button New Map\n"
                         "type Fresh Start\n"
                         "key RETURN\n"
                         "wait\n"
                         "select freshstart.zmx\n"
                         "button Edit Map\n"
                         "wait\n"
                         "button Exit\n";
    EXPECT_EQ(RunLauncher(script), IDOK);
    EXPECT_EQ(Calls(),
              (std::vector<launchertest::Call>{EditCall("freshstart.zmx"), EditCall("freshstart.zmx")}));
    // A selection that found no entry would be logged as an error.
    EXPECT_FALSE(afxtest::LogHas("error"));
}

TEST(MapNameTest, PlainNames)
{
    struct Case
    {
        const char* name;
        BOOL plain;
    };
    // Single dots pass anywhere, but two in a row are refused even at the end, as in "a..". A null
    // name is refused before any search reads it.
    const Case cases[] = {
        {"castle", TRUE}, {"castle.zmx", TRUE}, {"my-map_2", TRUE}, {"a.b.c", TRUE},
        {"..", FALSE},    {"a..", FALSE},       {"x/y", FALSE},     {"x\\y", FALSE},
        {"d:", FALSE},    {"\"", FALSE},        {"'", FALSE},       {nullptr, FALSE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainMapName(c.name), c.plain) << (c.name ? c.name : "(null)");
}
} // namespace
