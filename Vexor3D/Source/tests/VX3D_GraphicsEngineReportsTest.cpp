// The engine singleton and its default report handlers.
#include "VX3D_GraphicsEngine.h"

#include "Platform/Win32/Win32.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// A report handler is a plain function pointer with no context argument, so the recorded text has
// to live in a global.
std::string g_last_error;
void RecordError(const char* text)
{
    // The text is copied into the string, so the test can still read it after the report call has
    // returned.
    g_last_error = text;
}
} // namespace

TEST(GraphicsEngineReportsTest, SingletonIsPublishedByConstructionAndClearedByDeletion)
{
    // The constructor publishes the engine through this global, so an engine left alive by an
    // earlier test would spoil every check below.
    ASSERT_EQ(g_GraphicsEngine, nullptr);
    VX3D_GraphicsEngine* engine = new VX3D_GraphicsEngine("Vexor3D Test", nullptr);
    EXPECT_EQ(g_GraphicsEngine, engine);
    EXPECT_EQ(GetGraphicsEngine(), engine);
    EXPECT_STREQ(engine->GetTitle(), "Vexor3D Test");
    EXPECT_EQ(engine->GetStartupOptions(), nullptr);
    EXPECT_EQ(engine->GetErrorHandler(), &DefaultErrorHandler);
    EXPECT_EQ(engine->GetWarningHandler(), &DefaultWarningHandler);
    EXPECT_EQ(engine->GetMessageHandler(), &DefaultMessageHandler);
    delete engine;
    EXPECT_EQ(g_GraphicsEngine, nullptr);
}

TEST(GraphicsEngineReportsTest, DefaultHandlersWriteTheirExactTexts)
{
    struct Case
    {
        VX3D_ReportHandler handler;
        const char* expected;
    };
    const Case cases[] = {
        {DefaultErrorHandler, "// Vexor3D Error : x\n"},
        {DefaultWarningHandler, "// Vexor3D Warning : x\n"},
        {DefaultMessageHandler, "x\n"},
    };
    for (const Case& c : cases)
    {
        VexorSetDebugOutputCapture(true, false);
        // Taking the output also empties the capture, so the next take holds only what the handler
        // under test wrote.
        VexorTakeDebugOutput();
        c.handler("x");
        EXPECT_EQ(VexorTakeDebugOutput(), c.expected);
        VexorSetDebugOutputCapture(false);
    }
}

TEST(GraphicsEngineReportsTest, ReportsUseTheInstalledHandlersAndTheDefaultsOtherwise)
{
    VX3D_GraphicsEngine engine("t", nullptr);
    VexorSetDebugOutputCapture(true, false);
    VexorTakeDebugOutput();
    VX3D_Error("before %d", 1);
    EXPECT_EQ(VexorTakeDebugOutput(), "// Vexor3D Error : before 1\n");
    // From here errors go to RecordError alone. The empty capture below shows that the default
    // handler does not run as well.
    engine.SetErrorHandler(RecordError);
    VX3D_Error("after %d", 2);
    EXPECT_EQ(g_last_error, "after 2");
    EXPECT_EQ(VexorTakeDebugOutput(), "");
    // A handler cleared by mistake falls back to the default.
    engine.m_warning_handler = nullptr;
    // The field was set to null directly, without a setter, so the fallback has to happen when the
    // report is made.
    VX3D_Warning("w");
    EXPECT_EQ(VexorTakeDebugOutput(), "// Vexor3D Warning : w\n");
    VexorSetDebugOutputCapture(false);
}
