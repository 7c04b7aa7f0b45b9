// Reporters, assertion text, the shared formatter, the string duplicator and
// the rounding-mode switch.
#include "VX3D_Util.h"

#include "Math/MathScalar.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cstring>
#include <string>

namespace
{
// Turns variadic arguments into the va_list that VX3D_FormatString takes. The result points into
// the shared buffer: the caller must not free it, and the next call overwrites it.
char* Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = VX3D_FormatString(0, format, args);
    va_end(args);
    return text;
}
} // namespace

TEST(ReporterTest, ReportsReachTheirHandlerOnlyWhileAnEngineExists)
{
    ASSERT_EQ(g_GraphicsEngine, nullptr);
    ReportLog::Get().Clear();
    VX3D_Error("dropped %d", 1);
    VX3D_Warning("dropped");
    VX3D_Message("dropped");
    // Without an engine even a failed assertion is dropped quietly and control comes back to the
    // caller.
    VX3D_ASSERT_AT(false, "Utilities/DynArray.h", 172);
    EXPECT_TRUE(ReportLog::Get().errors.empty());
    {
        // The capture provides an engine for this block only. Once the block ends the global is
        // null again and reports are dropped as before.
        ReportCapture reports;
        VX3D_Error("value %d", 3);
        VX3D_Warning("warn %s", "w");
        VX3D_Message("msg %.1f", 2.5);
        ASSERT_EQ(reports.Errors().size(), 1u);
        EXPECT_EQ(reports.Errors()[0], "value 3");
        ASSERT_EQ(reports.Warnings().size(), 1u);
        EXPECT_EQ(reports.Warnings()[0], "warn w");
        ASSERT_EQ(reports.Messages().size(), 1u);
        EXPECT_EQ(reports.Messages()[0], "msg 2.5");
    }
    EXPECT_EQ(g_GraphicsEngine, nullptr);
    VX3D_Error("after deletion");
    EXPECT_TRUE(ReportLog::Get().errors.empty());
}

TEST(ReporterTest, LongTextsAreTruncatedAndNullStringsPrintAsNull)
{
    ReportCapture reports;
    const std::string long_name(1000, 'x');
    VX3D_Error("file %s", long_name.c_str());
    ASSERT_EQ(reports.Errors().size(), 1u);
    // The full text would be 5 + 1000 = 1005 characters. Only the first 255 reach the handler.
    EXPECT_EQ(reports.Errors()[0].size(), 255u);
    EXPECT_EQ(reports.Errors()[0].substr(0, 6), "file x");
    const char* volatile missing = nullptr; // volatile: keeps the compiler from flagging the null
    VX3D_Warning("name %s", missing);
    EXPECT_EQ(reports.Warnings()[0], "name (null)");
    // A text from a file is passed as an argument, so its '%' stays literal.
    VX3D_Message("%s", "100% %s %n");
    // Used as a format, this text would make "%s" and "%n" read arguments that were never passed.
    EXPECT_EQ(reports.Messages()[0], "100% %s %n");
}

TEST(AssertionTest, FailedCheckReportsFiveLinesAndExecutionContinues)
{
    ReportCapture reports;
    int after = 0;
    VX3D_ASSERT_AT(1 + 1 == 3, "Utilities/DynArray.h", 172);
    after = 1;
    EXPECT_EQ(after, 1);
    ASSERT_EQ(reports.Errors().size(), 1u);
    const std::string text = reports.Errors()[0];
    const std::string head =
        "ASSERTION FAILED:   (null)\n\nLine: 172\nFile: Utilities/DynArray.h\nLast modified: ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    const std::string stamp = text.substr(head.size());
    // "Mon Sep 24 11:00:58 2001": weekday, month, day, time, year.
    ASSERT_EQ(stamp.size(), 24u) << stamp;
    // Only the separators are checked, so any date passes: index 3 follows the weekday, and 13 and
    // 16 split the time.
    EXPECT_EQ(stamp[3], ' ');
    EXPECT_EQ(stamp[13], ':');
    EXPECT_EQ(stamp[16], ':');
    EXPECT_EQ(reports.CountAssertions("Utilities/DynArray.h", 172), 1);

    // A check that holds reports nothing, so the count stays at 1 until the failing VX3D_ASSERT,
    // which takes the name of the calling file.
    VX3D_ASSERT_AT(true, "Utilities/DynArray.h", 10);
    EXPECT_EQ(reports.Errors().size(), 1u);
    VX3D_ASSERT(false);
    EXPECT_EQ(reports.Errors().size(), 2u);
    EXPECT_NE(reports.Errors()[1].find("VX3D_UtilTest.cpp"), std::string::npos);
}

TEST(AssertionTest, FormatAssertionIsBoundedAndFileNamesStayLiteral)
{
    char small[32];
    VX3D_FormatAssertion(small, sizeof(small), "a/very/long/path.cpp", 5, "Mon Sep 24 11:00:58 2001");
    // 31 characters and the terminator fill the 32 bytes exactly.
    EXPECT_EQ(std::strlen(small), 31u);
    ReportCapture reports;
    const std::string long_file = std::string(400, 'p') + "%s%n.cpp";
    VX3D_AssertFailed(long_file.c_str(), 12, "Mon Sep 24 11:00:58 2001");
    ASSERT_EQ(reports.Errors().size(), 1u);
    // The file name alone has 400 + 8 = 408 characters, so the report is cut inside it.
    EXPECT_EQ(reports.Errors()[0].size(), 255u);
}

TEST(FormatStringTest, SharedBufferIsOverwrittenAndBounded)
{
    char* first = Format("%d-%s", 7, "a");
    EXPECT_STREQ(first, "7-a");
    char* second = Format("%s", "b");
    // Both calls return the same address, so the first result now reads "b". A caller that needs a
    // text for longer must copy it before formatting again.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "b");
    const std::string huge(5000, 'z');
    char* long_text = Format("%s", huge.c_str());
    EXPECT_EQ(std::strlen(long_text), static_cast<size_t>(VX3D_FORMAT_BUFFER_SIZE - 1));
}

TEST(DuplicateStringTest, CopiesWithTerminatorAndRefusesNull)
{
    // An empty string still gets its own array holding just the terminator. The caller owns each
    // copy and releases it with delete[].
    char* empty = DuplicateString("");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty[0], '\0');
    delete[] empty;
    const char* source = "Global";
    char* copy = DuplicateString(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copy, "Global");
    delete[] copy;
    EXPECT_EQ(DuplicateString(nullptr), nullptr);
}

TEST(RoundingModeTest, SwitchesAndRestoresTheRoundingControlField)
{
    // The call returns the control word that was in force before it, which is what a later call
    // needs to restore the old mode.
    const int original = SetFPURoundingMode(VX3D_ROUND_UP);
    EXPECT_EQ(original & 0xC00, VX3D_ROUND_NEAREST);
    EXPECT_EQ(original & ~0xC00, 0x037F & ~0xC00); // precision and exception masks kept
    // The conversion follows the current rounding mode, unlike a C++ cast: rounding up takes 2.1
    // to 3, and the restored nearest mode gives 2.
    EXPECT_EQ(FloatToInt(2.1f), 3);
    const int up = SetFPURoundingMode(original);
    EXPECT_EQ(up & 0xC00, VX3D_ROUND_UP);
    EXPECT_EQ(FloatToInt(2.9f), 3);
    EXPECT_EQ(FloatToInt(2.1f), 2);

    struct Case
    {
        int mode;
        float in;
        int out;
    };
    // Negative inputs tell the modes apart: down takes -2.1 to -3, while up and toward zero take
    // -2.9 to -2. Nearest sends the tie 2.5 to the even 2.
    const Case cases[] = {
        {VX3D_ROUND_DOWN, 2.9f, 2},        {VX3D_ROUND_DOWN, -2.1f, -3},        {VX3D_ROUND_UP, -2.9f, -2},
        {VX3D_ROUND_TOWARD_ZERO, 2.9f, 2}, {VX3D_ROUND_TOWARD_ZERO, -2.9f, -2}, {VX3D_ROUND_NEAREST, 2.5f, 2},
        {VX3D_ROUND_DOWN | 0x3F, 2.9f, 2}, // bits outside the field are ignored
    };
    for (const Case& c : cases)
    {
        const int previous = SetFPURoundingMode(c.mode);
        EXPECT_EQ(FloatToInt(c.in), c.out) << std::hex << c.mode << " " << c.in;
        // Restoring returns the word that was just in force, which proves that the mode of the
        // case had really been set.
        EXPECT_EQ(SetFPURoundingMode(previous) & 0xC00, c.mode & 0xC00);
    }
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    SetFPURoundingMode(VX3D_ROUND_TOWARD_ZERO);
    ResetFPU();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // The whole word is compared here, so ResetFPU must bring back the precision and exception
    // bits along with the rounding field.
    EXPECT_EQ(SetFPURoundingMode(VX3D_ROUND_NEAREST), 0x037F);
}
