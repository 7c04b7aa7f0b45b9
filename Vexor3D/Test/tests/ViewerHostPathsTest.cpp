// The viewer as a Linux user meets it, headless on scripts: models dropped on
// the window or chosen in the load dialog under host names (absolute paths,
// relative slash paths, bare names), drags that leave the window, and input
// scripts that cannot be loaded. Checked through the screenshot and the exit
// status of the real program.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ViewerRun.h"

using viewertest::Bitmap;
using viewertest::DifferencesBelowStatus;
using viewertest::ViewerRun;

namespace
{
// Deletes the spinning logo first, so that only the model is in the picture.
const char kStart[] = "frames 2\nkey DELETE\nframes 1\n";
const char kShot[] = "frames 3\nkey F11\nframes 2\nkey ESCAPE\n";

class ViewerHostPaths : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_run.WriteContent()) << m_run.Output(); }

    // The screenshot of a run of the script; empty when the run failed.
    Bitmap Shot(const std::string& script)
    {
        std::filesystem::remove(m_run.Path("screenshot.bmp"));
        const int status = m_run.Run(script);
        EXPECT_EQ(status, 0) << script << m_run.Output();
        EXPECT_FALSE(viewertest::HasSanitizerReport(m_run.Output())) << m_run.Output();
        Bitmap shot;
        EXPECT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot)) << script << m_run.Output();
        return shot;
    }

    void Copy(const std::string& from, const std::string& to)
    {
        std::filesystem::create_directories(std::filesystem::path(m_run.Path(to)).parent_path());
        std::filesystem::copy_file(m_run.Path(from), m_run.Path(to),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    ViewerRun m_run;
};

bool IsBright(uint32_t p)
{
    return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF) > 150;
}

// Bright pixels in the middle of the picture: the model is in front of the camera.
int BrightInTheMiddle(const Bitmap& shot)
{
    int bright = 0;
    for (int y = 250; y < 350; ++y)
        for (int x = 350; x < 450; ++x)
            bright += IsBright(shot.At(x, y)) ? 1 : 0;
    return bright;
}
} // namespace

// Whatever name the model comes by, it is the model that is drawn, not "DEFAULT".
TEST_F(ViewerHostPaths, DroppedAndChosenModelsLoadUnderHostNames)
{
    // The sphere, named as a Windows program would name it, and the fallback box.
    const Bitmap model = Shot(std::string(kStart) + "drop c:\\VXM\\testmodel.vxm\n" + kShot);
    const Bitmap fallback = Shot(std::string(kStart) + "drop c:\\VXM\\nosuchmodel.vxm\n" + kShot);
    ASSERT_GT(DifferencesBelowStatus(model, fallback), 20000) << "the model and the fallback look alike";

    Copy("VXM/testmodel.vxm", "testmodel.vxm");
    Copy("VXM/testmodel.vxm", "My Models/ship.vxm");
    Copy("VXM/testmodel.vxm", "VXM/models/testmodel.vxm");
    struct Case
    {
        const char* what;
        std::string input;
    } cases[] = {
        // Dropped: names are taken from the working folder.
        {"drop, absolute host path", "drop " + m_run.Path("VXM/testmodel.vxm") + "\n"},
        {"drop, host path with a space", "drop \"" + m_run.Path("My Models/ship.vxm") + "\"\n"},
        {"drop, relative slash path", "drop VXM/testmodel.vxm\n"},
        {"drop, bare name", "drop testmodel.vxm\n"},
        // Chosen with numpad -, added with numpad +: names typed into the
        // dialog are taken from its initial folder "vxm".
        {"load, absolute host path", "key SUBTRACT\nanswer " + m_run.Path("VXM/testmodel.vxm") + "\nkey ADD\n"},
        {"load, relative slash path", "key SUBTRACT\nanswer models/testmodel.vxm\nkey ADD\n"},
        {"load, bare name", "key SUBTRACT\nanswer testmodel\nkey ADD\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const Bitmap shot = Shot(kStart + c.input + kShot);
        EXPECT_LT(DifferencesBelowStatus(shot, model), 50);
        EXPECT_GT(DifferencesBelowStatus(shot, fallback), 20000);
    }
}

// A background file dropped by its host path replaces the stars with itself.
TEST_F(ViewerHostPaths, DroppedBackgroundUnderAHostPathKeepsTheStars)
{
    const Bitmap stars = Shot(std::string(kStart) + kShot);
    int starPixels = 0;
    for (int y = 120; y < stars.height; ++y)
        for (int x = 0; x < stars.width; ++x)
            starPixels += IsBright(stars.At(x, y)) ? 1 : 0;
    ASSERT_GT(starPixels, 200);
    for (const std::string& name : {m_run.Path("VXM/mbgstars.vxm"), std::string("VXM/mbgstars.vxm")})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(DifferencesBelowStatus(Shot(std::string(kStart) + "drop " + name + "\n" + kShot), stars), 0);
    }
}

// Drags that leave the window move and turn the model only by what happened
// inside it, as on Windows, where a window without the capture hears of no
// moves outside; the drags that stay inside are the reference.
TEST_F(ViewerHostPaths, DragsThatLeaveTheWindowMoveAndTurnTheModelABoundedAmount)
{
    const std::string add = std::string(kStart) + "key ADD\nframes 2\nmove 400 300\nframes 1\n";
    struct Case
    {
        const char* what;
        std::string inside;  // the drag's moves inside the window
        std::string outside; // the same drag, leaving the window
    } cases[] = {
        {"right-drag out to the left",
         "press right\nmove 420 300\nframes 1\nmove 430 296\nframes 1\nrelease right\n",
         "press right\nmove 420 300\nframes 1\nmove 430 296\nframes 1\nmove -25 296\nframes 1\n"
         "move -400 700\nframes 1\nrelease right\n"},
        {"right-drag out at the top and back in",
         "press right\nmove 405 290\nframes 1\nrelease right\n",
         "press right\nmove 405 290\nframes 1\nmove 405 -3\nframes 1\nmove 405 -90\nframes 1\n"
         "move 405 290\nframes 1\nrelease right\n"},
        {"left-drag out to the right and down",
         "press left\nmove 410 305\nmove 430 310\nframes 1\nrelease left\n",
         "press left\nmove 410 305\nmove 430 310\nframes 1\nmove 800 310\nmove 900 620\nframes 1\n"
         "move 430 600\nframes 1\nrelease left\n"},
        {"left-drag out to the top left",
         "press left\nmove 395 296\nframes 1\nrelease left\n",
         "press left\nmove 395 296\nframes 1\nmove -1 296\nmove -60 -40\nframes 1\nrelease left\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The cursor ends in the same place, away from the model; the pictures
        // are compared away from every place it has been.
        const std::string park = "move 760 560\n";
        const Bitmap reference = Shot(add + c.inside + park + kShot);
        ASSERT_GT(BrightInTheMiddle(reference), 5000);
        const Bitmap shot = Shot(add + c.outside + park + kShot);
        EXPECT_GT(BrightInTheMiddle(shot), 5000) << "the model left the middle of the picture";
        EXPECT_EQ(
            DifferencesBelowStatus(shot, reference, viewertest::MovesIn(add + c.outside + park + kShot)), 0);
    }
}

// A script that cannot be loaded is reported with its line and ends the run
// at once with a failure status, instead of leaving a run with no input and no end.
TEST_F(ViewerHostPaths, UnloadableInputScriptsEndTheRunWithTheirLine)
{
    struct Case
    {
        const char* what;
        const char* text; // null: no such file
        std::string report;
    } cases[] = {
        {"misspelt verb", "frames 2\nkey ADD\nfrmaes 3\nkey ESCAPE\n", "line 3: cannot read \"frmaes 3\""},
        {"refused line", "frames 2\nmove 10\n", "line 2: cannot read \"move 10\""},
        {"unknown key", "# a comment\n\nkey NOSUCHKEY\n", "line 3: cannot read \"key NOSUCHKEY\""},
        {"missing file", nullptr, "cannot open the input script"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string script = m_run.Path("bad.input");
        std::filesystem::remove(script);
        if (c.text)
            std::ofstream(script, std::ios::binary) << c.text;
        const int status = m_run.RunScriptFile(script);
        const std::string& errors = m_run.Output();
        EXPECT_NE(status, 0) << errors;
        EXPECT_NE(status, -1) << "the run did not end by itself: " << errors;
        EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
        EXPECT_NE(errors.find(script), std::string::npos) << errors;
        // Reported once, and nothing of the viewer ran.
        EXPECT_EQ(errors.find(c.report), errors.rfind(c.report)) << errors;
        EXPECT_FALSE(std::filesystem::exists(m_run.Path("Vexor3D Test Log.txt")));
    }
}

// The entry reads an input script before the program starts, but a program
// without windows run without one never looks for a display: rename-mips
// with an unreachable DISPLAY says nothing about it.
TEST_F(ViewerHostPaths, AProgramWithoutWindowsAndScriptNeverLooksForADisplay)
{
    std::filesystem::create_directories(m_run.Path("from"));
    std::filesystem::create_directories(m_run.Path("to"));
    const std::string errorPath = m_run.Path("errors.txt");
    std::fflush(nullptr);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
        if (chdir(m_run.Folder().c_str()) != 0 || !freopen(errorPath.c_str(), "w", stderr) ||
            !freopen("/dev/null", "w", stdout))
            _exit(126);
        setenv("DISPLAY", ":59999", 1);
        unsetenv("VEXOR_WINDOW");
        unsetenv("VEXOR_INPUT");
        const std::string program = std::string(VX3D_BINARY_DIR) + "/Vexor3D/rename-mips";
        execl(program.c_str(), program.c_str(), "from\\", "to\\", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 127);
    const std::string errors = viewertest::ReadFile(errorPath);
    EXPECT_EQ(errors.find("X display"), std::string::npos) << errors;
}
