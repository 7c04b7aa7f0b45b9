// VX3D_TextFileParser: base of the line-oriented text definition readers (sprite
// tables, text-message files).
//
// Parse() finds the file, loads it whole, checks the optional header line,
// skips comment lines ('#' first), follows "@include NAME" lines with a clone
// of the parser and hands every other line to ParseLine(). Derived classes set
// m_folder and m_header_tag in their constructors and take lines apart with the
// token readers. Included names must stay relative to their folder; include
// cycles and nesting past VX3D_TEXT_INCLUDE_DEPTH are refused with a warning.
#pragma once

#include "Math/Math3D.h"
#include "VX3D_TextFileStream.h"

class VX3D_Database;
struct VX3D_Colour;

constexpr int VX3D_TEXT_TOKEN_SIZE = 256;   // token buffer, terminator included
constexpr int VX3D_TEXT_PATH_SIZE = 260;    // path buffer, terminator included
constexpr int VX3D_TEXT_INCLUDE_DEPTH = 16; // nested "@include" levels

typedef void (*VX3D_LoadMessageCallback)(const char* format, const char* text);

class VX3D_TextFileParser
{
public:
    VX3D_TextFileParser();
    explicit VX3D_TextFileParser(VX3D_LoadMessageCallback callback);
    virtual ~VX3D_TextFileParser();

    VX3D_TextFileParser(const VX3D_TextFileParser&) = delete;
    VX3D_TextFileParser& operator=(const VX3D_TextFileParser&) = delete;

    // 0 on success; 1 when the file is missing, the path too long, or the
    // header line missing or wrong. Null database: the engine's "Global".
    int Parse(VX3D_Database* database, const char* fileName);

    virtual void OnEndOfFile() {}
    virtual VX3D_TextFileParser* Clone() = 0;
    virtual void ParseLine(char* line) = 0;

    // Line and token readers for ParseLine.
    char* ReadLine();
    // The next token (white space, NUL or '=' ends it; one separator is
    // consumed). Longer tokens are cut to 255 characters.
    char* NextToken();
    void RewindToken();
    int ReadInt();
    unsigned ReadHex();       // 0 when the token is not hex
    float ReadFloat();
    void ReadVector2(Vector2* out); // unparsed components become 0
    void ReadVector3(Vector3* out);
    // Components outside 0..1, NaN or unparsed: warning and white.
    void ReadColour(VX3D_Colour* out);

    VX3D_Database* GetDatabase() const { return m_pDatabase; }
    const char* GetPath() const { return m_path; }
    const char* GetToken() const { return m_token; }

protected:
    char* m_pCursor = nullptr;      // in the current line
    char* m_pTokenStart = nullptr;  // where the last token began
    char m_token[VX3D_TEXT_TOKEN_SIZE];
    VX3D_TextFileStream m_stream;
    VX3D_LoadMessageCallback m_load_message = nullptr;
    VX3D_Database* m_pDatabase = nullptr; // target of the parsed elements
    const char* m_folder = "";            // for names without a backslash
    const char* m_header_tag = "";        // "" = no header line
    char m_path[VX3D_TEXT_PATH_SIZE];

private:
    void Include(char* line);

    const VX3D_TextFileParser* m_pIncluder = nullptr; // the parser whose "@include" started this one
    int m_include_depth = 0;
};
