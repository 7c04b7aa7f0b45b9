// The viewer end to end: the built program run headless on sample content with
// input scripts and the fixed clock; checked through its exit status, its log,
// its screenshot and the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "VX3D_Database.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Node.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_TestApp_Instance.h"
#include "VX3D_TextPage.h"
#include "VX3D_TextPageInstance.h"
#include "VX3D_TextSequence.h"
#include "VX3D_VertexLighting_Group.h"
#include "Platform/D3DX8/D3DX8.h"
#include "Platform/Win32/EmulatedMachine.h"
#include "support/ViewerRun.h"

using viewertest::Bitmap;
using viewertest::ViewerRun;

namespace
{
class ViewerEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_run.WriteContent()) << m_run.Output(); }

    // Runs and checks the clean end every run must have.
    void RunScript(const std::string& script)
    {
        const int status = m_run.Run(script);
        EXPECT_EQ(status, 0) << m_run.Output();
        EXPECT_FALSE(viewertest::HasSanitizerReport(m_run.Output())) << m_run.Output();
    }

    // Positions of the texts in the log, in order; fails when one is missing
    // or out of order.
    void ExpectInOrder(const std::vector<std::string>& texts)
    {
        const std::string log = m_run.Log();
        size_t at = 0;
        for (const std::string& text : texts)
        {
            const size_t found = log.find(text, at);
            ASSERT_NE(found, std::string::npos) << "'" << text << "' missing after offset " << at << " in:\n"
                                                << log;
            at = found + text.size();
        }
    }

    // The node tree of a scene file as text: per node its depth, name, type and,
    // for meshes, the vertex, uv and face counts.
    std::string Describe(const char* file)
    {
        setenv("VEXOR_DRIVE_C", m_run.Folder().c_str(), 1);
        VX3D_StartupOptions options;
        auto* engine = new VX3D_GraphicsEngine("describe", &options);
        g_GraphicsEngine = engine;
        engine->SetWarningHandler([](const char*) {});
        engine->SetMessageHandler([](const char*) {});
        std::string text;
        if (engine->Initialise(nullptr, nullptr) == 0)
        {
            VX3D_Database* database = VX3D_GraphicsEngine::LoadDatabaseFile(file, "VXM", 1.0f);
            if (database)
                DescribeNode(database->GetRoot(), 0, &text);
            else
                text = "not loaded";
        }
        delete engine;
        g_GraphicsEngine = nullptr;
        return text;
    }
    static void DescribeNode(VX3D_Node* node, int depth, std::string* text)
    {
        for (; node; node = node->GetNextSibling())
        {
            *text += std::string(size_t(depth) * 2, ' ') + (node->GetName() ? node->GetName() : "") +
                     " type " + std::to_string(int(node->GetType()));
            if (node->GetType() == VX3D_TYPE_MESH)
            {
                auto* mesh = static_cast<VX3D_Mesh*>(node);
                int faces = 0;
                for (int g = 0; g < mesh->GetGroupCount(); ++g)
                    faces += int(mesh->GetGroup(g)->GetFaceCount());
                *text += " vertices " + std::to_string(mesh->GetVertexCount()) + " uvs " +
                         std::to_string(mesh->GetUVCount()) + " faces " + std::to_string(faces);
            }
            *text += "\n";
            DescribeNode(node->GetFirstChild(), depth + 1, text);
        }
    }

    ViewerRun m_run;
};

bool IsPurple(uint32_t p)
{
    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
    return r > 60 && r < 100 && g < 20 && b > 30 && b < 70;
}

bool IsYellow(uint32_t p)
{
    const int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
    return r > 150 && g > 150 && b < 100;
}
} // namespace

TEST_F(ViewerEndToEnd, StartsWritesItsLogInCrLfLinesAndShutsDownCleanly)
{
    RunScript("frames 5\nkey F3\nframes 2\nkey ESCAPE\n");
    const std::string log = m_run.Log();
    bool crlf = false;
    const std::vector<std::string> lines = viewertest::LogLines(log, &crlf);
    EXPECT_TRUE(crlf) << log;
    ASSERT_FALSE(lines.empty());
    // Right after start-up the only listed instance is the logo.
    EXPECT_NE(log.find("Textures used by mesh logo: logo\r\n"), std::string::npos) << log;
    // Errors and warnings stay out of the log.
    EXPECT_EQ(log.find("Warning"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST_F(ViewerEndToEnd, SampleContentCarriesTheDot3ShaderThatAssembles)
{
    const std::string shader = m_run.Path("shaders/dot3_directional.nvv");
    ASSERT_TRUE(std::filesystem::exists(shader));
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    EXPECT_EQ(D3DXAssembleShaderFromFileA(shader.c_str(), 0, nullptr, &code, &errors), S_OK);
    ASSERT_NE(code, nullptr);
    EXPECT_GT(code->GetBufferSize(), 0u);
    code->Release();
    if (errors)
        errors->Release();
}

TEST_F(ViewerEndToEnd, ClosingTheWindowEndsTheViewerToo)
{
    RunScript("frames 3\nclose\nframes 3\nkey F3\n");
    EXPECT_EQ(m_run.Find("Textures used by mesh"), std::string::npos) << m_run.Log();
}

TEST_F(ViewerEndToEnd, ScreenshotShowsTheDefaultModelWithTheOverlay)
{
    RunScript("frames 5\nkey ADD\nframes 10\nkey F11\nframes 2\nkey ESCAPE\n");
    Bitmap shot;
    ASSERT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot)) << m_run.Output();
    EXPECT_EQ(shot.width, 800);
    EXPECT_EQ(shot.height, 600);
    // The centre shows the lit, textured model: bright, not the black sky.
    const uint32_t centre = shot.At(400, 300);
    const int brightness = int((centre >> 16) & 0xFF) + int((centre >> 8) & 0xFF) + int(centre & 0xFF);
    EXPECT_GT(brightness, 150) << std::hex << centre;
    // The status lines sit on their purple boxes at the top left.
    int purple = 0, yellow = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 400; ++x)
        {
            purple += IsPurple(shot.At(x, y)) ? 1 : 0;
            yellow += IsYellow(shot.At(x, y)) ? 1 : 0;
        }
    EXPECT_GT(purple, 500);
    // ... and their yellow glyphs are drawn on them, once the Direct3D 8 device
    // draws 2D sprites.
    if (m_run.Output().find("DrawSprite2D(): the sprite module is not part of this build") !=
        std::string::npos)
        GTEST_SKIP() << "the Direct3D 8 device does not draw 2D sprites in this build: no glyphs to check";
    EXPECT_GT(yellow, 100);
    // The status font's glyphs are in the top rows only: the rows under the
    // last status line hold no yellow.
    int yellowBelow = 0;
    for (int y = 120; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            yellowBelow += IsYellow(shot.At(x, y)) ? 1 : 0;
    EXPECT_EQ(yellowBelow, 0);
}

TEST_F(ViewerEndToEnd, SavedModelLoadsBackWithTheSameNodesAndMeshes)
{
    RunScript("frames 3\nkey ADD\nframes 2\nkey NEXT\n"
              "key F9\nanswer c:\\saved.vxm\nframes 2\n"
              "key SUBTRACT\nanswer c:\\saved.vxm\nframes 2\n"
              "key ADD\nframes 2\nkey NEXT\nkey NEXT\nkey F3\nframes 2\nkey ESCAPE\n");
    ASSERT_TRUE(std::filesystem::exists(m_run.Path("saved.vxm"))) << m_run.Output();
    const std::string original = Describe("c:\\VXM\\testmodel.vxm");
    EXPECT_NE(original.find("sphere type 1 vertices"), std::string::npos) << original;
    EXPECT_EQ(Describe("c:\\saved.vxm"), original);
    // The default model was current for the save; the model named by the save
    // is what numpad + then added.
    ExpectInOrder({"Writing node: sphere", "Textures used by mesh sphere: checker"});
    EXPECT_EQ(m_run.Find("Saved"), std::string::npos) << m_run.Log();
    // The scene writer's own multi-line messages become CR LF lines too.
    bool crlf = false;
    viewertest::LogLines(m_run.Log(), &crlf);
    EXPECT_TRUE(crlf) << m_run.Log();
}

TEST_F(ViewerEndToEnd, CancelledDialogsSaveLoadAndChangeNothing)
{
    RunScript("frames 3\nkey ADD\nframes 2\nkey NEXT\nkey F3\n"
              "key F9\nanswer cancel\nframes 2\n"
              "key SUBTRACT\nanswer cancel\nframes 2\n"
              "key ADD\nframes 2\nkey PRIOR\nkey F3\nframes 2\nkey ESCAPE\n");
    EXPECT_EQ(m_run.Find("Writing"), std::string::npos) << m_run.Log();
    EXPECT_FALSE(std::filesystem::exists(m_run.Path("saved.vxm")));
    // numpad + still adds the default model.
    ExpectInOrder({"Textures used by mesh sphere: checker", "Textures used by mesh sphere: checker"});
}

TEST_F(ViewerEndToEnd, DroppedFilesAddModelsAndOtherKindsAreRefused)
{
    RunScript("frames 3\n"
              "drop c:\\notes.txt\nframes 2\n"
              "drop c:\\VXM\\testmodel.vxm c:\\VXM\\mipmodel.vxm\nframes 2\n"
              "drop c:\\VXM\\lightmodel.vxm\nframes 2\n"
              "key NEXT\nkey F3\nframes 2\nkey ESCAPE\n");
    // The viewer went on after both refused drops and added the third.
    ExpectInOrder({"Textures used by mesh floor: checker"});
    EXPECT_NE(m_run.Output().find("is not a .vxm scene file - ignoring"), std::string::npos)
        << m_run.Output();
    EXPECT_NE(m_run.Output().find("Can only drag & drop one file at the moment - ignoring"),
              std::string::npos);
}

TEST_F(ViewerEndToEnd, PageKeysWrapAroundTheInstances)
{
    const int status = m_run.RunStartedSession(
        [](viewertest::ViewerSession& viewer, std::vector<std::string>& facts)
        {
            auto note = [&]
            {
                VX3D_TestApp_Instance* current = viewer.Current();
                VX3D_Database* database = current ? current->GetDatabase() : nullptr;
                facts.push_back(std::to_string(viewer.App()->GetCurrentIndex()) + " " +
                                (database ? database->GetName() : "none"));
            };
            viewer.Frames(3);
            viewer.Key(VK_ADD);
            viewer.Key(VK_ADD);
            viewer.Frames(2);
            note();
            for (int key : {int(VK_PRIOR), int(VK_NEXT), int(VK_NEXT), int(VK_NEXT), int(VK_DELETE)})
            {
                viewer.Key(key);
                note();
            }
        });
    EXPECT_EQ(status, 0) << m_run.Output();
    // logo, testmodel, testmodel: PRIOR from the first goes to the last, NEXT
    // from the last to the first; DELETE makes the first current.
    const std::vector<std::string> expected = {"0 vexlogo.vxm",   "2 testmodel.vxm", "0 vexlogo.vxm",
                                               "1 testmodel.vxm", "2 testmodel.vxm", "0 vexlogo.vxm"};
    EXPECT_EQ(m_run.Facts(), expected);
}

TEST_F(ViewerEndToEnd, NodeSelectionWalksTheCurrentModelsNodes)
{
    const int status = m_run.RunStartedSession(
        [](viewertest::ViewerSession& viewer, std::vector<std::string>& facts)
        {
            auto note = [&]
            {
                VX3D_Node* node = viewer.App()->m_pSelectedNode;
                facts.push_back(std::to_string(viewer.App()->m_mode) + " " +
                                (node ? node->GetName() : "none"));
            };
            viewer.Frames(3);
            viewer.Key(VK_DELETE);
            viewer.Key(VK_ADD);
            viewer.Frames(2);
            for (int key : {int(VK_F8), int('N'), int('N'), int(VK_F8)})
            {
                viewer.Key(key);
                note();
            }
            // A model of three nodes: the selection runs off the old model's
            // list into the new one's, then N walks it and wraps.
            viewer.Key(VK_DELETE);
            viewer.Key(VK_F8);
            viewer.Answer("c:\\VXM\\lightmodel.vxm");
            viewer.Key(VK_SUBTRACT);
            viewer.Key(VK_ADD);
            viewer.Frames(2);
            for (int i = 0; i < 4; ++i)
            {
                viewer.Key('N');
                note();
            }
        });
    EXPECT_EQ(status, 0) << m_run.Output();
    const std::vector<std::string>& facts = m_run.Facts();
    ASSERT_EQ(facts.size(), 8u) << m_run.Output();
    EXPECT_EQ(facts[0], "1 none");
    EXPECT_EQ(facts[1], "1 sphere");
    EXPECT_EQ(facts[2], "1 sphere");
    EXPECT_EQ(facts[3], "0 sphere");
    // Three different nodes, then the first again.
    EXPECT_NE(facts[4], facts[5]);
    EXPECT_NE(facts[5], facts[6]);
    EXPECT_NE(facts[4], facts[6]);
    EXPECT_EQ(facts[7], facts[4]);
    for (size_t i = 4; i < 8; ++i)
        EXPECT_EQ(facts[i].substr(0, 2), "1 ") << facts[i];
}

TEST_F(ViewerEndToEnd, DetailKeysStayBetweenAutomaticAndFour)
{
    const int status = m_run.RunStartedSession(
        [](viewertest::ViewerSession& viewer, std::vector<std::string>& facts)
        {
            viewer.Frames(2);
            for (int key : {'C', 'D', 'D', 'D', 'D', 'D', 'D', 'C', 'C', 'C', 'C', 'C', 'C'})
            {
                viewer.Key(key);
                facts.push_back(std::to_string(viewer.App()->m_detail_level));
            }
        });
    EXPECT_EQ(status, 0) << m_run.Output();
    const std::vector<std::string> expected = {"-1", "0", "1", "2", "3", "4", "4",
                                               "3",  "2", "1", "0", "-1", "-1"};
    EXPECT_EQ(m_run.Facts(), expected);
}

TEST_F(ViewerEndToEnd, F10ArrivesAsASystemKeyAndStartsTheAnimation)
{
    const int status = m_run.RunStartedSession(
        [](viewertest::ViewerSession& viewer, std::vector<std::string>& facts)
        {
            // Play mode, and whether the animation started at the engine's time now.
            auto note = [&]
            {
                VX3D_TestApp_Instance* current = viewer.Current();
                if (!current)
                {
                    facts.push_back("none");
                    return;
                }
                const bool startedNow =
                    current->IsAnimating() && current->GetAnimationTime() == GetGraphicsEngine()->GetTime();
                facts.push_back(std::to_string(current->GetPlayMode()) + " " + (startedNow ? "now" : "-"));
            };
            viewer.Frames(5);
            note();
            viewer.SysKey(VK_F10);
            note();
        });
    EXPECT_EQ(status, 0) << m_run.Output();
    ASSERT_EQ(m_run.Facts().size(), 2u) << m_run.Output();
    EXPECT_NE(m_run.Facts()[0], "2 now");
    EXPECT_EQ(m_run.Facts()[1], "2 now");
}

TEST_F(ViewerEndToEnd, DeviceChangesKeepTheViewerAndItsCursorThreadRunning)
{
    // With a second adapter, so that TAB really makes and removes device 1.
    const int status = m_run.RunInProcess("frames 3\nkey ADD\n"
                                          "key TAB\nframes 3\nkey TAB\nframes 3\n"
                                          "key PAUSE\nframes 3\nkey PAUSE\nframes 3\n"
                                          "syskey RETURN\nframes 3\nsyskey RETURN\nframes 3\n"
                                          "key TAB\nframes 3\n"
                                          "key F11\nframes 2\nkey F3\nframes 2\nkey ESCAPE\n",
                                          [] { VexorMachineAddSecondAdapter(); });
    EXPECT_EQ(status, 0) << m_run.Output();
    EXPECT_FALSE(viewertest::HasSanitizerReport(m_run.Output())) << m_run.Output();
    Bitmap shot;
    ASSERT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot)) << m_run.Output();
    EXPECT_EQ(shot.width, 800);
    const uint32_t centre = shot.At(400, 300);
    EXPECT_GT(int((centre >> 16) & 0xFF) + int((centre >> 8) & 0xFF) + int(centre & 0xFF), 150);
    EXPECT_NE(m_run.Find("Textures used by mesh"), std::string::npos);
}

TEST_F(ViewerEndToEnd, ReadOnlyFolderMeansNoLogAndTheViewerRunsOn)
{
    std::filesystem::permissions(m_run.Folder(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    if (access(m_run.Folder().c_str(), W_OK) == 0)
    {
        std::filesystem::permissions(m_run.Folder(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add);
        GTEST_SKIP() << "running with rights that ignore a read-only folder";
    }
    const int status = m_run.Run("frames 3\nkey ESCAPE\n");
    std::filesystem::permissions(m_run.Folder(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    EXPECT_EQ(status, 0);
}

TEST_F(ViewerEndToEnd, MissingSpriteTablesAreReportedByName)
{
    struct Case
    {
        const char* removed;
        const char* kept;
    } cases[] = {{"emitter.spr", "sprites.spr"}, {"sprites.spr", "emitter.spr"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.removed);
        ASSERT_TRUE(m_run.WriteContent());
        std::filesystem::remove(m_run.Path(std::string("Sprites/") + c.removed));
        // Without "sprites.spr" there is no cursor sprite and no beam sprite: SPACE still works.
        RunScript("frames 2\nkey ADD\nframes 2\ndown SPACE\nframes 2\nup SPACE\nframes 2\nkey ESCAPE\n");
        EXPECT_NE(m_run.Output().find(std::string("Couldn't load sprite table '") + c.removed + "'"),
                  std::string::npos)
            << m_run.Output();
        EXPECT_EQ(m_run.Output().find(std::string("Couldn't load sprite table '") + c.kept + "'"),
                  std::string::npos);
    }
}

bool HasReport(const std::string& output)
{
    return output.find("// Vexor3D Error") != std::string::npos ||
           output.find("// Vexor3D Warning") != std::string::npos ||
           output.find("ASSERTION FAILED") != std::string::npos;
}

TEST_F(ViewerEndToEnd, TextMessageKeyShowsTheSampleMessagePageByPageWithoutReports)
{
    const int status = m_run.RunStartedSession(
        [](viewertest::ViewerSession& viewer, std::vector<std::string>& facts)
        {
            viewer.Frames(2);
            // A cancelled dialog gives no sequence.
            viewer.Answer("cancel");
            viewer.Key('M');
            VX3D_TestApp_Instance* logo = viewer.Current();
            facts.push_back(logo && !logo->GetTextSequence() ? "cancelled" : "sequence after cancel");
            viewer.Answer("c:\\viewer.txt");
            viewer.Key('M');
            VX3D_TextSequence* sequence = logo ? logo->GetTextSequence() : nullptr;
            if (!sequence)
                return;
            facts.push_back(std::to_string(sequence->GetPageCount()) + " pages");
            // Each page in turn until it has faded in completely.
            const char* last = nullptr;
            for (int frame = 0; frame < 1200 && facts.size() < 4; ++frame)
            {
                viewer.Frames(1);
                VX3D_TextPageInstance* shown = sequence->GetShownPages().GetHead();
                if (shown && shown->m_alpha >= 1.0f && shown->m_pPage->m_pText != last)
                {
                    last = shown->m_pPage->m_pText;
                    facts.push_back(std::string("shown ") + (last ? last : "(empty)"));
                }
            }
        });
    EXPECT_EQ(status, 0) << m_run.Output();
    const std::vector<std::string> expected = {"cancelled", "2 pages", "shown Vexor3D", "shown Sample content"};
    EXPECT_EQ(m_run.Facts(), expected);
    // The glyphs drew without an assertion or any other report.
    EXPECT_FALSE(HasReport(m_run.Output())) << m_run.Output().substr(0, 2000);
}

TEST_F(ViewerEndToEnd, AllSampleContentLoadsAndShowsWithoutReports)
{
    // Every scene file of the content dropped and drawn, the text message
    // shown, the test emitter, debris and a screenshot: nothing is reported.
    std::string script = "frames 2\nkey M\nanswer c:\\viewer.txt\nframes 280\n";
    for (const auto& entry : std::filesystem::directory_iterator(m_run.Path("VXM")))
    {
        script += "drop c:\\VXM\\" + entry.path().filename().string() + "\nframes 5\n";
        script += "key PRIOR\nkey F2\nkey F3\nkey F5\nframes 5\n";
    }
    script += "down SPACE\nframes 1\nup SPACE\nframes 10\nkey F11\nframes 2\nkey ESCAPE\n";
    RunScript(script);
    EXPECT_FALSE(HasReport(m_run.Output())) << m_run.Output().substr(0, 2000);
    EXPECT_TRUE(std::filesystem::exists(m_run.Path("screenshot.bmp")));
}

TEST_F(ViewerEndToEnd, F2ListsTheSpritesOfTheSpriteNodes)
{
    RunScript("frames 2\ndrop c:\\VXM\\spritemodel.vxm\nframes 3\nkey NEXT\nkey F2\nframes 2\nkey ESCAPE\n");
    for (const char* node : {"spark_1", "spark_2", "spark_3", "spark_4"})
        EXPECT_NE(m_run.Find(std::string("Sprite 'spark' used by node '") + node + "'"), std::string::npos)
            << m_run.Log();
}

TEST_F(ViewerEndToEnd, HeldKeysMoveOncePerPassWithOneDeviceOrTwo)
{
    // The spinning logo goes first: only the moved model is compared.
    const std::string moves =
        "key DELETE\nkey ADD\nframes 2\ndown RIGHT\ndown A\nframes 12\nup RIGHT\nup A\nframes 2\n"
        "key F11\nframes 2\nkey ESCAPE\n";
    // The emulated machine has one adapter unless a test adds the second, so
    // both runs go through the entry in a child of this process.
    EXPECT_EQ(m_run.RunInProcess("frames 4\n" + moves, [] { VexorMachineAddSecondAdapter(); }), 0)
        << m_run.Output();
    Bitmap one;
    ASSERT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &one));
    std::filesystem::remove(m_run.Path("screenshot.bmp"));
    EXPECT_EQ(m_run.RunInProcess("key TAB\nframes 4\n" + moves, [] { VexorMachineAddSecondAdapter(); }), 0)
        << m_run.Output();
    Bitmap two;
    ASSERT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &two));
    ASSERT_EQ(one.width, two.width);
    ASSERT_EQ(one.height, two.height);
    // Below the status lines the two pictures are the same: the model moved as far.
    EXPECT_LT(viewertest::DifferencesBelowStatus(one, two), 50);
}

TEST_F(ViewerEndToEnd, HoldingSpaceDestroysOneInstancePerFrameUntilNoneIsLeft)
{
    RunScript("frames 2\nkey ADD\nkey ADD\nframes 2\nkey F3\n"
              "down SPACE\nframes 2\nkey F3\nframes 4\nup SPACE\nframes 2\nkey NEXT\nkey F3\nframes 2\nkey "
              "ESCAPE\n");
    const std::string log = m_run.Log();
    // Three listed at first; after two frames one is left; then none, and
    // PAGE DOWN finds nothing to select.
    const size_t first = log.find("Textures used by mesh logo");
    ASSERT_NE(first, std::string::npos) << log;
    const size_t second = log.find("Textures used by mesh", first + 1);
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_EQ(log.find("Textures used by mesh", second + 1), std::string::npos) << log;
}

TEST_F(ViewerEndToEnd, F5FiresTheTestEmitterFromTheSharedTemplates)
{
    RunScript("frames 2\nkey ADD\nframes 2\nkey NEXT\nkey F5\nframes 10\nkey F11\nframes 2\nkey ESCAPE\n");
    EXPECT_EQ(m_run.Output().find("Could not find particle emitter definition"), std::string::npos)
        << m_run.Output();
    Bitmap shot;
    EXPECT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &shot));
}

TEST_F(ViewerEndToEnd, KeysWriteNoLinesOfTheirOwnToTheLog)
{
    // Every key that changes the viewer's state, then the listing, saving and
    // screenshot keys: only the listings and the scene writer's messages reach the log.
    RunScript("frames 3\nkey ADD\nframes 2\nkey PRIOR\nkey NEXT\nkey C\nkey D\nkey F8\nframes 2\nkey N\n"
              "key F8\nsyskey F10\nkey F10\nframes 2\nkey F9\nanswer c:\\saved.vxm\nframes 2\nkey F11\n"
              "frames 2\nkey F2\nkey F3\nframes 2\nkey ESCAPE\n");
    ASSERT_TRUE(std::filesystem::exists(m_run.Path("saved.vxm")));
    ASSERT_TRUE(std::filesystem::exists(m_run.Path("screenshot.bmp")));
    bool crlf = false;
    const std::vector<std::string> lines = viewertest::LogLines(m_run.Log(), &crlf);
    ASSERT_FALSE(lines.empty());
    const char* const defined[] = {"Textures used by mesh ", "Sprite '", "Writing node: ", "Writing "};
    for (const std::string& line : lines)
    {
        bool known = false;
        for (const char* start : defined)
            known = known || line.rfind(start, 0) == 0;
        EXPECT_TRUE(known) << "'" << line << "' in:\n" << m_run.Log();
    }
    EXPECT_NE(m_run.Find("Writing 1 nodes ...\r\n"), std::string::npos) << m_run.Log();
}

TEST_F(ViewerEndToEnd, TheReadmeDemoTurnsTheModelItAdds)
{
    // scripts/demo.input as run-viewer.sh runs it, and the same without the drag.
    const std::filesystem::path root =
        std::filesystem::path(VX3D_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
    const std::string demo = viewertest::ReadFile((root / "scripts" / "demo.input").string());
    ASSERT_NE(demo.find("press left"), std::string::npos) << demo;
    std::string still;
    std::istringstream lines(demo);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("press", 0) != 0 && line.rfind("move", 0) != 0 && line.rfind("release", 0) != 0)
            still += line + "\n";
    Bitmap turned, unturned;
    RunScript(demo);
    ASSERT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &turned)) << m_run.Output();
    std::filesystem::remove(m_run.Path("screenshot.bmp"));
    RunScript(still);
    ASSERT_TRUE(viewertest::ReadBMP(m_run.Path("screenshot.bmp"), &unturned)) << m_run.Output();
    ASSERT_EQ(turned.width, unturned.width);
    // The middle of the picture shows only the added model, in front of the
    // logo: the drag turned it, so its texture moved.
    int different = 0;
    for (int y = 250; y < 350; ++y)
        for (int x = 350; x < 450; ++x)
            different += turned.At(x, y) != unturned.At(x, y) ? 1 : 0;
    EXPECT_GT(different, 1000);
}

TEST_F(ViewerEndToEnd, DebrisOfBrokenUpModelsDrawsEveryClippedFace)
{
    // Four copies broken up one a frame: their chunks, a few faces each, fly
    // across the screen edges and are clipped there, without a workspace report.
    for (const char* model : {"testmodel.vxm", "DEFAULT.VXM"})
    {
        SCOPED_TRACE(model);
        const int status = m_run.Run("frames 2\nkey ADD\nkey ADD\nkey ADD\nkey ADD\nframes 2\n"
                                     "down SPACE\nframes 5\nup SPACE\nframes 120\nkey ESCAPE\n",
                                     {model});
        EXPECT_EQ(status, 0) << m_run.Output();
        EXPECT_EQ(m_run.Output().find("Workspace overflow."), std::string::npos)
            << m_run.Output().substr(0, 2000);
        EXPECT_FALSE(HasReport(m_run.Output())) << m_run.Output().substr(0, 2000);
    }
}
