// VX3D_TextFileParser: file lookup, header check, comments, "@include" and the
// token readers shared by the text definition readers.
#include "VX3D_TextFileParser.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Math/Colour.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_PathCheck.h"
#include "VX3D_Util.h"

namespace
{
// isspace is undefined for negative values other than EOF, so a char above 127 must be made
// unsigned first.
bool IsBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

char* SkipBlanks(char* p)
{
    while (*p && IsBlank(*p))
        ++p;
    return p;
}
} // namespace

VX3D_TextFileParser::VX3D_TextFileParser()
{
    m_token[0] = '\0';
    m_path[0] = '\0';
}

VX3D_TextFileParser::VX3D_TextFileParser(VX3D_LoadMessageCallback callback) : VX3D_TextFileParser()
{
    VX3D_ASSERT_AT(callback != nullptr, "VX3D_TextFileParser", 62);
    m_load_message = callback;
}

VX3D_TextFileParser::~VX3D_TextFileParser() = default;

// Opens the file, checks its header and feeds its lines to ParseLine until the stream ends.
// Failures up to the header check return 1; errors in later lines or includes leave the result at
// 0. A null database falls back to the engine's global one, which may be null as well.
int VX3D_TextFileParser::Parse(VX3D_Database* database, const char* fileName)
{
    if (!fileName) {
        VX3D_Warning("(null): File not found\n");
        return 1;
    }
    if (m_load_message)
        m_load_message("Loading file: %s", fileName);
    m_pDatabase = database;
    if (!m_pDatabase) {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        m_pDatabase = engine ? engine->GetGlobalDatabase() : nullptr;
    }

    const char* folder = m_folder ? m_folder : "";
    // A name with a backslash is used as it stands; otherwise the folder goes in front, so
    // "icons.txt" becomes "Sprites\icons.txt" for sprite tables.
    int written = std::strchr(fileName, '\\') ? std::snprintf(m_path, sizeof(m_path), "%s", fileName)
                                              : std::snprintf(m_path, sizeof(m_path), "%s\\%s", folder, fileName);
    if (written < 0 || written >= static_cast<int>(sizeof(m_path))) {
        m_path[0] = '\0';
        VX3D_Warning("%.200s...: Path too long\n", fileName);
        return 1;
    }

    // An included file that is already being parsed would include itself forever.
    for (const VX3D_TextFileParser* p = m_pIncluder; p; p = p->m_pIncluder) {
        // Case is ignored, as it is in Windows file names.
        if (strcasecmp(p->m_path, m_path) == 0) {
            VX3D_Warning("%s: @include cycle\n", m_path);
            return 1;
        }
    }

    if (m_stream.OpenRead(m_path) != 0) {
        VX3D_Warning("%s: File not found\n", m_path);
        return 1;
    }
    m_pCursor = nullptr;
    m_pTokenStart = nullptr;

    // An empty tag means no header: the first line is then content.
    const char* tag = m_header_tag ? m_header_tag : "";
    if (tag[0] != '\0') {
        char* header = ReadLine();
        if (!header) {
            m_stream.Close();
            return 1;
        }
        // Case matters here. For a 12-character tag such as "sprite_table", whatever follows it on
        // the line is ignored.
        if (std::strncmp(header, tag, 12) != 0) {
            VX3D_Warning("%s: Invalid text file.\n", m_path);
            m_stream.Close();
            return 1;
        }
    }

    while (!m_stream.IsAtEnd()) {
        char* line = ReadLine();
        // Happens when only comment lines were left: the stream was not at its end, but there was
        // no line to return.
        if (!line)
            break;
        // Includes are caught only here. A handler that reads the lines of its own block sees an
        // @include line as ordinary text.
        if (strncasecmp(line, "@include", 8) == 0)
            Include(line);
        else
            ParseLine(line);
    }
    OnEndOfFile();
    m_stream.Close();
    return 0;
}

// Parses the named file with a clone that has its own stream and cursor, so this parser keeps its
// place. The clone's result is dropped: a failed include does not stop the outer file. The name is
// cut out by writing a terminator into the line.
void VX3D_TextFileParser::Include(char* line)
{
    // The name is the second blank-separated piece of the line.
    char* p = line + 8;
    while (*p && !IsBlank(*p))
        ++p;
    p = SkipBlanks(p);
    char* name = p;
    while (*p && !IsBlank(*p))
        ++p;
    *p = '\0';
    if (*name == '\0') {
        VX3D_Warning("%s: @include without a file name\n", m_path);
        return;
    }
    if (!VX3D_IsSafeRelativePath(name)) {
        VX3D_Warning("%s: @include '%s' must name a file inside its folder\n", m_path, name);
        return;
    }
    // Bounds chains in which no file repeats; repeats are caught in Parse.
    if (m_include_depth + 1 >= VX3D_TEXT_INCLUDE_DEPTH) {
        VX3D_Warning("%s: @include nested too deeply at '%s'\n", m_path, name);
        return;
    }
    VX3D_TextFileParser* clone = Clone();
    if (!clone)
        return;
    // Parse walks this chain to find cycles, so the link must be set before the call.
    clone->m_pIncluder = this;
    clone->m_include_depth = m_include_depth + 1;
    clone->Parse(m_pDatabase, name);
    delete clone;
}

// Skips comment lines but returns blank ones as empty strings. The pointer lies in the stream's
// buffer, and NextToken starts from it.
char* VX3D_TextFileParser::ReadLine()
{
    for (;;) {
        char* line = m_stream.ReadLine();
        if (!line)
            return nullptr;
        line = SkipBlanks(line);
        if (*line == '#')
            continue;
        m_pCursor = line;
        m_pTokenStart = line;
        return line;
    }
}

// A token ends at a blank or '=', and that one delimiter is consumed: "lifespan=2.5" gives
// "lifespan", then "2.5". In "a = b" the '=' yields an empty token between the two. The result is
// the shared m_token, empty at the end of the line, so callers copy what they need to keep.
char* VX3D_TextFileParser::NextToken()
{
    m_token[0] = '\0';
    if (!m_pCursor)
        return m_token;
    m_pTokenStart = m_pCursor;
    char* p = SkipBlanks(m_pCursor);
    int n = 0;
    while (*p && !IsBlank(*p) && *p != '=') {
        // Over-long tokens are cut; the rest of the word is still consumed.
        if (n < VX3D_TEXT_TOKEN_SIZE - 1)
            m_token[n++] = *p;
        ++p;
    }
    m_token[n] = '\0';
    if (*p)
        ++p;
    m_pCursor = p;
    return m_token;
}

// Undoes only the latest NextToken; a second call goes no further back.
void VX3D_TextFileParser::RewindToken()
{
    m_pCursor = m_pTokenStart;
}

// A missing or non-numeric token gives 0, which callers cannot tell from a written 0.
int VX3D_TextFileParser::ReadInt()
{
    return std::atoi(NextToken());
}

unsigned VX3D_TextFileParser::ReadHex()
{
    unsigned value = 0;
    if (std::sscanf(NextToken(), "%x", &value) != 1)
        value = 0;
    return value;
}

float VX3D_TextFileParser::ReadFloat()
{
    return static_cast<float>(std::atof(NextToken()));
}

// The pair must have no blanks inside, because NextToken would split it: "(1, 2)" gives x = 1 and
// y = 0.
void VX3D_TextFileParser::ReadVector2(Vector2* out)
{
    float x = 0.0f;
    float y = 0.0f;
    std::sscanf(NextToken(), "(%f,%f)", &x, &y);
    out->x = x;
    out->y = y;
}

void VX3D_TextFileParser::ReadVector3(Vector3* out)
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    std::sscanf(NextToken(), "(%f,%f,%f)", &x, &y, &z);
    *out = Vector3(x, y, z);
}

// Each component must lie in 0 to 1, otherwise the result is white with a warning. "(0.5,0.5)"
// leaves the third component unset and is refused.
void VX3D_TextFileParser::ReadColour(VX3D_Colour* out)
{
    // Unparsed components stay NaN and fail the range test.
    float c[3] = {NAN, NAN, NAN};
    std::sscanf(NextToken(), "(%f,%f,%f)", &c[0], &c[1], &c[2]);
    bool valid = true;
    for (float v : c) {
        // Comparisons with NaN are false, so the test is negated; v < 0 would let NaN through.
        if (!(v >= 0.0f))
            valid = false;
    }
    for (float v : c) {
        if (!(v <= 1.0f))
            valid = false;
    }
    if (!valid) {
        VX3D_Warning("%s: Invalid colour", m_path);
        *out = VX3D_Colour(1.0f, 1.0f, 1.0f);
        return;
    }
    *out = VX3D_Colour(c[0], c[1], c[2]);
}
