// The text-file parser: header lines, comments, "@include" (with its path,
// nesting and cycle checks) and the token and value readers.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Math/Colour.h"
#include "VX3D_TextFileParser.h"
#include "support/SceneATestSupport.h"

using namespace scenea;

namespace
{
// Collects the lines handed to ParseLine.
class LineParser : public VX3D_TextFileParser
{
public:
    // The list belongs to the caller and must outlive the parser, which keeps only the pointer.
    LineParser(std::vector<std::string>* lines, const char* tag, const char* folder) : m_lines(lines)
    {
        m_header_tag = tag;
        m_folder = folder;
    }
    // The clone gets the same list, header tag and folder, so lines it collects land among those
    // of its maker, in the order they were read.
    VX3D_TextFileParser* Clone() override { return new LineParser(m_lines, m_header_tag, m_folder); }
    void ParseLine(char* line) override { m_lines->push_back(line); }
    // The marker is stored like a line, which lets a test see where each file ended relative to
    // the lines around it.
    void OnEndOfFile() override { m_lines->push_back("<end>"); }
    std::vector<std::string>* m_lines;
};

// Hands each line to a callback for token tests.
class TokenParser : public VX3D_TextFileParser
{
public:
    VX3D_TextFileParser* Clone() override { return new TokenParser; }
    void ParseLine(char*) override {}
    // Makes line the current line without a file.
    void Start(std::string& line)
    {
        // The parser walks through the caller's own characters, so the string must stay alive and
        // unchanged in size while tokens are read. Cursor and token start are set together so that
        // neither still points into an earlier line.
        m_pCursor = line.data();
        m_pTokenStart = line.data();
    }
};
} // namespace

// Each test gets a fresh folder and an empty list, as the fixture is built anew for every test.
// Tests that loop over cases have to clear the list themselves.
class TextFileParser : public EngineFixture
{
protected:
    ScratchFolder m_folder;
    std::vector<std::string> m_lines;
};

TEST_F(TextFileParser, CommentsAreSkippedAndEndOfFileIsCalledOnce)
{
    // A # starts a comment only as the first character after blanks or tabs; later in a line it is
    // text. The last line has no line end, so the end of file must follow even then.
    m_folder.WriteText("Sprites/a.txt", "  # comment\nfirst # not a comment\n\t#also\nsecond\n# trailing comment");
    LineParser p(&m_lines, "", "Sprites");
    EXPECT_EQ(p.Parse(nullptr, "a.txt"), 0);
    EXPECT_EQ(m_lines, (std::vector<std::string>{"first # not a comment", "second", "<end>"}));
    // Passing a null database makes the parser use the global one.
    EXPECT_EQ(p.GetDatabase(), Global());
}

TEST_F(TextFileParser, HeaderTagComparesTwelveCharacters)
{
    struct Case
    {
        const char* first;
        int result;
        int warnings;
    };
    // The tag is exactly twelve characters long, so "sprite_table 3" passes and its tail is
    // ignored, while the eleven characters of "sprite_tabl" fail. Capitals fail too, so letter
    // case counts. A file with only a comment has no header line to judge: it fails, but without
    // the warning.
    const Case cases[] = {
        {"sprite_table 3", 0, 0},
        {"sprite_tabl", 1, 1},
        {"# only a comment", 1, 0},
        {"SPRITE_TABLE", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        m_lines.clear();
        Reports::Clear();
        // The comment-only file has nothing after its comment.
        bool comment = c.first[0] == '#';
        m_folder.WriteText("t.spr", std::string(c.first) + (comment ? "\r\n" : "\r\nbody\r\n"));
        LineParser p(&m_lines, "sprite_table", ".");
        EXPECT_EQ(p.Parse(nullptr, "t.spr"), c.result);
        EXPECT_EQ(Reports::Count(Reports::Warnings(), "Invalid text file."), c.warnings);
        if (c.result == 0) {
            // The header line is used up by the check and is not handed to ParseLine.
            EXPECT_EQ(m_lines, (std::vector<std::string>{"body", "<end>"}));
        }
    }
}

TEST_F(TextFileParser, MissingFileIsReportedWithItsPath)
{
    LineParser p(&m_lines, "", "Sprites");
    Reports::Clear();
    EXPECT_EQ(p.Parse(nullptr, "gone.spr"), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Sprites\\gone.spr: File not found"), 1);
    // A name with a backslash is used without the folder.
    Reports::Clear();
    EXPECT_EQ(p.Parse(nullptr, "Other\\gone.spr"), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Other\\gone.spr: File not found"), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Sprites\\Other"), 0);
}

TEST_F(TextFileParser, IncludeFollowsTheNamedFileInTheSameDatabase)
{
    // The keyword is accepted in capitals, and spaces and tabs before the file name are skipped.
    m_folder.WriteText("Sprites/main.txt", "before\n@INCLUDE  \tpart.txt\nafter\n");
    m_folder.WriteText("Sprites/part.txt", "inner\n");
    LineParser p(&m_lines, "", "Sprites");
    VX3D_Database db("target");
    EXPECT_EQ(p.Parse(&db, "main.txt"), 0);
    // The included file is read to its end at the point of the include, so its own end marker
    // stands before "after". The outer file then goes on and adds a second marker.
    EXPECT_EQ(m_lines, (std::vector<std::string>{"before", "inner", "<end>", "after", "<end>"}));
}

TEST_F(TextFileParser, BadIncludesAreRefusedAndTheFileGoesOn)
{
    struct Case
    {
        const char* line;
        const char* warning;
    };
    // The path checks look at the whole path, not just its start: sub\..\..\x.txt goes down one
    // folder and up two, ending outside. Drive letters and a leading slash of either kind are
    // refused as well. The last two lines have acceptable paths and fail later, one because the
    // file is already being read and one because it does not exist.
    const Case cases[] = {
        {"@include", "without a file name"},
        {"@include ..\\secret.txt", "inside its folder"},
        {"@include sub\\..\\..\\x.txt", "inside its folder"},
        {"@include c:\\x.txt", "inside its folder"},
        {"@include \\x.txt", "inside its folder"},
        {"@include /etc/passwd", "inside its folder"},
        {"@include self.txt", "@include cycle"},
        {"@include missing.txt", "File not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        m_lines.clear();
        Reports::Clear();
        m_folder.WriteText("Sprites/self.txt", std::string(c.line) + "\nafter\n");
        LineParser p(&m_lines, "", "Sprites");
        // A refused include costs only its own line: the outer file still returns 0 and its
        // remaining line is delivered.
        EXPECT_EQ(p.Parse(nullptr, "self.txt"), 0);
        EXPECT_EQ(Reports::Count(Reports::Warnings(), c.warning), 1) << Reports::All();
        EXPECT_EQ(m_lines.back(), "<end>");
        EXPECT_EQ(m_lines[m_lines.size() - 2], "after");
    }
}

TEST_F(TextFileParser, IncludeChainsStopAtTheirDepthLimit)
{
    // Each file holds nothing but an include of the next, f0 to f39. The chain has to be at least
    // as long as the depth limit, or the limit would not be reached.
    for (int i = 0; i < 40; ++i)
        m_folder.WriteText("Sprites/f" + std::to_string(i) + ".txt", "@include f" + std::to_string(i + 1) + ".txt\n");
    LineParser p(&m_lines, "", "Sprites");
    Reports::Clear();
    EXPECT_EQ(p.Parse(nullptr, "f0.txt"), 0);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "nested too deeply"), 1);
    // These files contribute only their end markers, so the number of collected lines equals the
    // number of files actually read, the first one included.
    EXPECT_EQ(static_cast<int>(m_lines.size()), VX3D_TEXT_INCLUDE_DEPTH);
}

TEST_F(TextFileParser, OverlongPathsAreRefused)
{
    LineParser p(&m_lines, "", "Sprites");
    std::string name(400, 'n');
    Reports::Clear();
    // The overlong name is a failure with its own warning; it is not shortened and then looked up.
    EXPECT_EQ(p.Parse(nullptr, name.c_str()), 1);
    EXPECT_EQ(Reports::Count(Reports::Warnings(), "Path too long"), 1);
}

TEST_F(TextFileParser, TokensSplitAtBlanksAndEquals)
{
    TokenParser p;
    // One separator ends a token, and blanks before a token are skipped. In "size=" the equals
    // sign is that separator, so the vector follows directly. In "key = value" the blank ends
    // "key", and the equals sign then ends an empty token before "value" is reached.
    std::string line = "size=(1,2) key = value";
    p.Start(line);
    EXPECT_STREQ(p.NextToken(), "size");
    Vector2 v;
    p.ReadVector2(&v);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(v.y, 2.0f);
    EXPECT_STREQ(p.NextToken(), "key");
    EXPECT_STREQ(p.NextToken(), "");
    EXPECT_STREQ(p.NextToken(), "value");
    // Rewinding steps back over the last token only, so "value" is read twice. At the end of the
    // line further calls keep giving an empty string.
    p.RewindToken();
    EXPECT_STREQ(p.NextToken(), "value");
    EXPECT_STREQ(p.NextToken(), "");
    EXPECT_STREQ(p.NextToken(), "");
}

TEST_F(TextFileParser, OverlongTokensAreCut)
{
    TokenParser p;
    std::string line = std::string(1000, 'k') + " next";
    p.Start(line);
    // A token keeps its first 255 characters. The other 745 are passed over, not returned as a
    // second token, so the next call gives "next".
    EXPECT_EQ(std::string(p.NextToken()), std::string(255, 'k'));
    EXPECT_STREQ(p.NextToken(), "next");
}

TEST_F(TextFileParser, NumbersAndVectors)
{
    TokenParser p;
    // Hexadecimal needs no prefix: "ff" reads as 255. "junk" and "zz" give 0 but are still
    // consumed, which keeps the following reads in step. In "(1,x)" the readable part is kept and
    // only y becomes 0.
    std::string line = "12 ff 2.5 (1,2,3) junk zz (1,x)";
    p.Start(line);
    EXPECT_EQ(p.ReadInt(), 12);
    EXPECT_EQ(p.ReadHex(), 0xFFu);
    EXPECT_FLOAT_EQ(p.ReadFloat(), 2.5f);
    Vector3 v3;
    p.ReadVector3(&v3);
    EXPECT_EQ(v3, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(p.ReadInt(), 0);
    EXPECT_EQ(p.ReadHex(), 0u);
    Vector2 v2;
    p.ReadVector2(&v2);
    EXPECT_EQ(v2.x, 1.0f);
    EXPECT_EQ(v2.y, 0.0f);
}

TEST_F(TextFileParser, ColoursOutsideTheUnitRangeBecomeWhite)
{
    struct Case
    {
        const char* token;
        VX3D_Colour expected;
        int warnings;
    };
    // A bad colour is replaced as a whole, not clamped: (1.5,0,0) turns white, not red. A nan,
    // which fails every ordering comparison, counts as outside the range, and so do a missing
    // component and a plain word. Each gives one warning.
    const Case cases[] = {
        {"(1,0,0)", COLOUR_RED, 0},
        {"(0.5,0.25,1)", VX3D_Colour(0.5f, 0.25f, 1.0f), 0},
        {"(1.5,0,0)", COLOUR_WHITE, 1},
        {"(0,-0.1,0)", COLOUR_WHITE, 1},
        {"(0,0,nan)", COLOUR_WHITE, 1},
        {"(0,0)", COLOUR_WHITE, 1},
        {"red", COLOUR_WHITE, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        TokenParser p;
        std::string line = c.token;
        p.Start(line);
        Reports::Clear();
        VX3D_Colour colour;
        p.ReadColour(&colour);
        EXPECT_EQ(colour, c.expected);
        EXPECT_EQ(Reports::Count(Reports::Warnings(), "Invalid colour"), c.warnings);
    }
}

namespace
{
// The callback is a plain function with no object to write to, so its messages go into this
// global. It outlives a single test and must be cleared before use.
std::vector<std::string> g_loaded;
void RecordLoad(const char* format, const char* text)
{
    // The callback receives a printf format and its argument separately. A message longer than 299
    // characters is cut by snprintf rather than overrunning the buffer.
    char buffer[300];
    std::snprintf(buffer, sizeof(buffer), format, text);
    g_loaded.push_back(buffer);
}

class CallbackParser : public VX3D_TextFileParser
{
public:
    CallbackParser() : VX3D_TextFileParser(RecordLoad) { m_folder = "Sprites"; }
    // Cloning runs the same constructor and so keeps the callback and the folder.
    VX3D_TextFileParser* Clone() override { return new CallbackParser; }
    void ParseLine(char*) override {}
};
} // namespace

TEST_F(TextFileParser, LoadMessagesNameEveryFileAsGiven)
{
    g_loaded.clear();
    m_folder.WriteText("Sprites/top.txt", "@include inner.txt\n");
    m_folder.WriteText("Sprites/inner.txt", "x\n");
    CallbackParser p;
    EXPECT_EQ(p.Parse(nullptr, "top.txt"), 0);
    EXPECT_EQ(p.Parse(nullptr, "absent.txt"), 1);
    // The message comes before the file is opened, since absent.txt is announced although its
    // parse fails. Names appear without the Sprites folder, and the included file follows the one
    // that names it.
    EXPECT_EQ(g_loaded, (std::vector<std::string>{"Loading file: top.txt", "Loading file: inner.txt",
                                                  "Loading file: absent.txt"}));
}
