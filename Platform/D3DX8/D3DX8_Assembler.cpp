// The vs.1.1 vertex-shader assembler of the D3DX8 stand-in.
//
// Source: a "vs.1.1" line, then one instruction a line; ';' and "//" start
// comments. Output: Direct3D 8 function tokens (version, instructions with
// their destination and source parameter tokens, end), and for each "def"
// a constant declaration (D3DVSD_CONST, then the four values) in the
// constants buffer. Errors name the line: "file(line) : error: text".
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/D3DX8/D3DX8.h"
#include "Platform/Win32/Win32.h"

namespace {

// Register types of the parameter tokens (bits 28..30).
enum RegisterType : DWORD { REG_TEMP = 0, REG_INPUT = 1, REG_CONST = 2, REG_ADDR = 3, REG_RASTOUT = 4,
                            // Values go unshifted into bits 28 to 30 of a parameter token, and
                            // they also index the limits table in CheckRange, so renumbering or
                            // reordering them breaks both the encoding and the range check.
                            REG_ATTROUT = 5, REG_TEXCRDOUT = 6 };

// One row drives both parsing and output: an instruction must have sources + 1 operands, counting
// its destination, and code is pushed as the instruction token unchanged.
struct Opcode {
    const char* name;
    DWORD code;
    int sources; // -1: def (destination then four numbers)
};

// Names are stored in lower case because Line lowers the source word before comparing. For example
// "MAD" matches {"mad", 4, 3} and so needs four operands.
const Opcode OPCODES[] = {
    {"nop", 0, 0},   {"mov", 1, 1},   {"add", 2, 2},   {"sub", 3, 2},    {"mad", 4, 3},    {"mul", 5, 2},
    {"rcp", 6, 1},   {"rsq", 7, 1},   {"dp3", 8, 2},   {"dp4", 9, 2},    {"min", 10, 2}, {"max", 11, 2},
    {"slt", 12, 2},  {"sge", 13, 2},  {"exp", 14, 1},  {"log", 15, 1},   {"lit", 16, 1},   {"dst", 17, 2},
    {"frc", 19, 1},  {"m4x4", 20, 2}, {"m4x3", 21, 2}, {"m3x4", 22, 2},  {"m3x3", 23, 2},  {"m3x2", 24, 2},
    {"expp", 78, 1}, {"logp", 79, 1}, {"def", 81, -1},
};

constexpr DWORD PARAM_BIT = 0x80000000u;
// Marks a constant indexed through a0.x. The number beside it is then the offset added to the
// address register.
constexpr DWORD RELATIVE_BIT = 1u << 13;
constexpr DWORD NEGATE = 1u << 24;
// Write-mask bits 16 to 19 stand for x, y, z and w, so an operand without a mask writes the whole
// register.
constexpr DWORD FULL_MASK = 0xFu << 16;
// Two bits per component, x lowest: 0 | 1<<2 | 2<<4 | 3<<6 = 0xE4, which selects x, y, z, w in
// that order.
constexpr DWORD IDENTITY_SWIZZLE = 0xE4u << 16;

// State of one assembly. Run feeds lines to Line, which appends to the three containers below.
// Nothing resets them, so a new source needs a new object.
struct Assembler {
    // Borrowed, not copied, and without a default. Both this and validate must be set before Run,
    // since Error and CheckRange read them.
    const char* file;
    bool validate;
    int line = 0;
    // Doubles as the failure flag: Run succeeds exactly when this is still empty at the end.
    std::string errors;
    std::vector<DWORD> tokens;
    std::vector<DWORD> constants;

    // Records the message and returns, so assembly goes on with the next line and one run can
    // report several bad lines.
    void Error(const std::string& text)
    {
        // The buffer holds just the prefix, cut at 299 characters by snprintf. The message text
        // can quote source words of unknown length, so it is joined through std::string instead.
        char prefix[300];
        std::snprintf(prefix, sizeof(prefix), "%s(%d) : error: ", file, line);
        errors += prefix + text + "\n";
    }

    static std::string Lower(std::string s)
    {
        // The cast matters: tolower is undefined for negative values, which a signed char gives
        // for bytes above 127.
        for (char& c : s)
            c = (char)std::tolower((unsigned char)c);
        return s;
    }

    // Register name and number: "r3", "v0", "c[12]", "c[a0.x + 4]", "oPos", "oD1", "oT0", "a0".
    bool ParseRegister(const std::string& text, DWORD& type, DWORD& number, bool& relative, std::string& rest)
    {
        // Works on a lowered copy, and rest is cut from that copy, so masks and swizzles become
        // case-insensitive too.
        std::string s = Lower(text);
        relative = false;
        // Reads a decimal number from position at and leaves end on the first character after it.
        // It needs at least one digit, so a bare "r" or "r.x" is refused.
        auto digits = [&](size_t at, DWORD& value, size_t& end) {
            end = at;
            value = 0;
            while (end < s.size() && std::isdigit((unsigned char)s[end])) {
                value = value * 10 + (DWORD)(s[end] - '0');
                // Checked after every digit, so value is at most 100000 before the next
                // multiplication by ten and a long digit string cannot overflow the DWORD.
                if (value > 100000) return false;
                ++end;
            }
            return end > at;
        };
        size_t end = 0;
        // The three named outputs share one register type and are told apart by number: oPos 0,
        // oFog 1, oPts 2.
        if (s.rfind("opos", 0) == 0) {
            type = REG_RASTOUT, number = 0, end = 4;
        } else if (s.rfind("ofog", 0) == 0) {
            type = REG_RASTOUT, number = 1, end = 4;
        } else if (s.rfind("opts", 0) == 0) {
            type = REG_RASTOUT, number = 2, end = 4;
        } else if (s.rfind("od", 0) == 0 || s.rfind("ot", 0) == 0) {
            // The second letter picks colour or texture coordinate output: "oD1" gives REG_ATTROUT
            // with number 1 and end at 3.
            type = s[1] == 'd' ? REG_ATTROUT : REG_TEXCRDOUT;
            if (!digits(2, number, end)) return false;
        } else if (s[0] == 'r' || s[0] == 'v' || s[0] == 'a') {
            type = s[0] == 'r' ? REG_TEMP : s[0] == 'v' ? REG_INPUT : REG_ADDR;
            if (!digits(1, number, end)) return false;
        } else if (s[0] == 'c') {
            type = REG_CONST;
            if (s.size() > 1 && s[1] == '[') {
                const size_t close = s.find(']');
                if (close == std::string::npos) return false;
                std::string inside;
                for (size_t i = 2; i < close; ++i)
                    if (!std::isspace((unsigned char)s[i])) inside += s[i];
                number = 0;
                // Splits the address register from its offset: "a0.x+4" sets relative and leaves
                // "4", while "a0.x" alone leaves nothing and the number stays 0.
                if (inside.rfind("a0.x", 0) == 0) {
                    relative = true;
                    inside = inside.substr(4);
                    if (!inside.empty() && inside[0] == '+') inside = inside.substr(1);
                }
                if (!inside.empty()) {
                    char* stop = nullptr;
                    const long v = std::strtol(inside.c_str(), &stop, 10);
                    // The whole text inside the brackets must be a number. A negative offset such
                    // as "a0.x-3" parses to -3 and is refused here.
                    if (!stop || *stop != '\0' || v < 0 || v > 100000) return false;
                    number = (DWORD)v;
                }
                // Resume after the bracket, so that "c[4].x" leaves ".x" in rest.
                end = close + 1;
            } else if (!digits(1, number, end)) {
                return false;
            }
        } else {
            // Empty text also ends here, because s[0] of an empty string reads the terminating
            // null and matches no branch.
            return false;
        }
        // Whatever follows the number is handed back unchecked. Destination reads it as a write
        // mask and Source as a swizzle, and both refuse it unless it starts with a dot.
        rest = s.substr(end);
        return true;
    }

    // Reports its own error, so callers just return on false. With validation off it accepts
    // everything, including writes to inputs and constants.
    bool CheckRange(DWORD type, DWORD number, bool destination)
    {
        if (!validate) return true;
        // Indexed by RegisterType, so the order must match that enum. Constants end at c95: 96 >=
        // 96 is refused.
        static const DWORD limits[] = {12, 16, 96, 1, 3, 2, 8};
        if (number >= limits[type]) {
            Error("register number out of range");
            return false;
        }
        if (destination && (type == REG_INPUT || type == REG_CONST)) {
            Error("inputs and constants cannot be written");
            return false;
        }
        return true;
    }

    // Builds a destination token and assigns it just on success. Passing definition as true lets
    // def name a constant register, which CheckRange would otherwise refuse as read-only.
    bool Destination(const std::string& text, DWORD& token, bool definition = false)
    {
        DWORD type, number;
        bool relative;
        std::string rest;
        if (!ParseRegister(text, type, number, relative, rest) || relative) {
            Error("bad destination register '" + text + "'");
            return false;
        }
        if (!CheckRange(type, number, !definition)) return false;
        DWORD mask = FULL_MASK;
        if (!rest.empty()) {
            // A dot plus one to four letters, hence a length of 2 to 5.
            if (rest[0] != '.' || rest.size() < 2 || rest.size() > 5) {
                Error("bad write mask '" + text + "'");
                return false;
            }
            mask = 0;
            int last = -1;
            for (size_t i = 1; i < rest.size(); ++i) {
                const char* at = std::strchr("xyzw", rest[i]);
                // strchr also finds the terminating null of "xyzw", so a null byte in the source
                // needs this extra test to be refused.
                const int c = at && rest[i] ? (int)(at - "xyzw") : -1;
                // Letters must come in strictly rising order, which refuses both ".yx" and ".xx".
                if (c < 0 || c <= last) {
                    Error("bad write mask '" + text + "'");
                    return false;
                }
                last = c;
                // ".xy" sets bits 16 and 17, so r1.xy ends up as 0x80030001.
                mask |= 1u << (16 + c);
            }
        }
        // For oPos without a mask: 0x80000000 | 4<<28 | 0xF0000 | 0 = 0xC00F0000.
        token = PARAM_BIT | (type << 28) | mask | number;
        return true;
    }

    // Builds a source token from an optional minus, a register and an optional swizzle. The text
    // is taken by value because the minus is cut off before the register is parsed.
    bool Source(std::string text, DWORD& token)
    {
        DWORD modifier = 0;
        if (!text.empty() && text[0] == '-') {
            modifier = NEGATE;
            text = text.substr(1);
        }
        DWORD type, number;
        bool relative;
        std::string rest;
        // The empty test covers a missing operand and a lone "-".
        if (text.empty() || !ParseRegister(text, type, number, relative, rest)) {
            Error("bad source register '" + text + "'");
            return false;
        }
        if (relative && type != REG_CONST) {
            Error("only constants can be addressed relatively");
            return false;
        }
        if (!CheckRange(type, number, false)) return false;
        DWORD swizzle = IDENTITY_SWIZZLE;
        if (!rest.empty()) {
            if (rest[0] != '.' || rest.size() < 2 || rest.size() > 5) {
                Error("bad swizzle '" + text + "'");
                return false;
            }
            int comp[4];
            // Number of swizzle letters, 1 to 4 after the length check above.
            const size_t n = rest.size() - 1;
            for (size_t i = 0; i < 4; ++i) {
                // A short swizzle repeats its last component.
                const char ch = rest[1 + (i < n ? i : n - 1)];
                const char* at = ch ? std::strchr("xyzw", ch) : nullptr;
                if (!at) {
                    Error("bad swizzle '" + text + "'");
                    return false;
                }
                comp[i] = (int)(at - "xyzw");
            }
            // Two bits per component from bit 16: ".yx" expands to y, x, x, x, which is 0x01, and
            // ".w" becomes 0xFF.
            swizzle = (DWORD)(comp[0] | comp[1] << 2 | comp[2] << 4 | comp[3] << 6) << 16;
        }
        // c[a0.x + 6] gives 0x80000000 | 2<<28 | 0xE40000 | 0x2000 | 6 = 0xA0E42006.
        token = PARAM_BIT | (type << 28) | modifier | swizzle | (relative ? RELATIVE_BIT : 0) | number;
        return true;
    }

    // Cuts at commas outside brackets and drops all white space, so "- v1" arrives in Source as
    // "-v1". An empty piece between commas is kept and counts as an operand.
    static std::vector<std::string> SplitOperands(const std::string& s)
    {
        std::vector<std::string> out;
        std::string current;
        int depth = 0;
        for (char c : s) {
            if (c == '[') ++depth;
            if (c == ']') --depth;
            if (c == ',' && depth == 0) {
                out.push_back(current);
                current.clear();
                continue;
            }
            if (!std::isspace((unsigned char)c)) current += c;
        }
        // An empty last piece is dropped, so an instruction without operands gives an empty list,
        // as nop requires.
        if (!current.empty()) out.push_back(current);
        return out;
    }

    // Assembles one source line: cut comments, take the first word, then treat it as the version,
    // def, nop or an ordinary instruction. Tokens are pushed after the operands have parsed, so a
    // line with a bad operand leaves no partial instruction behind.
    void Line(std::string text, bool& sawVersion)
    {
        // Comments end the line.
        const size_t semi = text.find(';');
        if (semi != std::string::npos) text.resize(semi);
        const size_t slashes = text.find("//");
        if (slashes != std::string::npos) text.resize(slashes);
        size_t start = 0;
        while (start < text.size() && std::isspace((unsigned char)text[start]))
            ++start;
        // Blank and comment lines are accepted even before the version line.
        if (start == text.size()) return;
        size_t nameEnd = start;
        while (nameEnd < text.size() && !std::isspace((unsigned char)text[nameEnd]))
            ++nameEnd;
        const std::string name = Lower(text.substr(start, nameEnd - start));
        const std::string operands = text.substr(nameEnd);
        // Until a version line is found, each line with content reports this error, since
        // sawVersion stays false.
        if (!sawVersion) {
            if (name != "vs.1.1" && name != "vs.1.0") {
                Error("the shader must start with vs.1.1");
                return;
            }
            sawVersion = true;
            tokens.push_back(D3DVS_VERSION(1, name == "vs.1.1" ? 1 : 0));
            return;
        }
        const Opcode* op = nullptr;
        for (const Opcode& o : OPCODES)
            if (name == o.name) op = &o;
        if (!op) {
            Error("unknown instruction '" + name + "'");
            return;
        }
        std::vector<std::string> args = SplitOperands(operands);
        if (op->sources < 0) {
            DWORD dest;
            // The count is tested first so that args[0] exists. Destination reports its own
            // failure, so the next line adds a message just for a wrong count.
            if (args.size() != 5 || !Destination(args[0], dest, true)) {
                if (args.size() != 5) Error("def takes a constant register and four values");
                return;
            }
            // Shifting down and masking with 7 recovers the register type and drops the parameter
            // bit above it.
            if (((dest >> 28) & 7) != REG_CONST) {
                Error("def needs a constant register");
                return;
            }
            float values[4];
            for (int i = 0; i < 4; ++i) {
                char* stop = nullptr;
                values[i] = std::strtof(args[1 + i].c_str(), &stop);
                // The whole operand must be consumed, so "1.0f" is refused because of its trailing
                // letter.
                if (!stop || *stop != '\0') {
                    Error("bad number '" + args[1 + i] + "'");
                    return;
                }
            }
            tokens.push_back(op->code);
            // def sets four components whatever mask was written, so the full mask is forced in.
            // For c4 the token is 0xA00F0004.
            tokens.push_back(dest | FULL_MASK);
            // The low bits hold the register number. For c4 the declaration token is 0x82000004,
            // and the four values follow it.
            constants.push_back(D3DVSD_CONST(dest & 0x7FF, 1));
            for (float v : values) {
                DWORD d;
                // Copies the bit pattern rather than converting the number: 1.0f is stored as
                // 0x3F800000.
                std::memcpy(&d, &v, 4);
                tokens.push_back(d);
                constants.push_back(d);
            }
            return;
        }
        if (op->sources == 0) {
            if (!args.empty()) Error("nop takes no operands");
            tokens.push_back(op->code);
            return;
        }
        // For example mad has three sources, so it needs four operands.
        if ((int)args.size() != op->sources + 1) {
            Error("'" + name + "' takes " + std::to_string(op->sources + 1) + " operands");
            return;
        }
        std::vector<DWORD> params(args.size());
        if (!Destination(args[0], params[0])) return;
        for (size_t i = 1; i < args.size(); ++i)
            if (!Source(args[i], params[i])) return;
        tokens.push_back(op->code);
        tokens.insert(tokens.end(), params.begin(), params.end());
    }

    // Splits the text at line feeds and numbers lines from 1. The last line needs no line feed,
    // and a final line feed does not add an extra line.
    bool Run(const char* text, size_t length)
    {
        bool sawVersion = false;
        size_t pos = 0;
        while (pos < length) {
            size_t end = pos;
            while (end < length && text[end] != '\n')
                ++end;
            ++line;
            std::string s(text + pos, end - pos);
            // Files are read in binary mode, so Windows line ends still carry their carriage
            // return.
            if (!s.empty() && s.back() == '\r') s.pop_back();
            Line(s, sawVersion);
            pos = end + 1;
        }
        if (!sawVersion && errors.empty()) {
            line = 1;
            Error("empty shader");
        }
        // The end token is appended on failure as well, but Assemble then discards the tokens.
        tokens.push_back(0x0000FFFF);
        return errors.empty();
    }
};

HRESULT ToBuffer(const void* data, size_t bytes, LPD3DXBUFFER* out)
{
    // A null out means that the caller did not ask for this result, which is not a failure.
    if (!out) return S_OK;
    HRESULT hr = D3DXCreateBuffer((DWORD)bytes, out);
    if (FAILED(hr)) return hr;
    // An empty vector may return a null data pointer, so the copy is skipped. The caller still
    // gets a buffer, of size 0.
    if (bytes) std::memcpy((*out)->GetBufferPointer(), data, bytes);
    return S_OK;
}

HRESULT Assemble(const char* name, const void* src, size_t length, DWORD flags, LPD3DXBUFFER* ppConstants,
                 LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    Assembler a;
    a.file = name;
    a.validate = !(flags & D3DXASM_SKIPVALIDATION);
    if (!a.Run(static_cast<const char*>(src), length)) {
        // The extra byte carries the terminating null, so the buffer can be read as a C string.
        // The result is ignored because the source error is what gets reported.
        ToBuffer(a.errors.c_str(), a.errors.size() + 1, ppCompilationErrors);
        return D3DXERR_INVALIDDATA;
    }
    HRESULT hr = ToBuffer(a.tokens.data(), a.tokens.size() * sizeof(DWORD), ppCompiledShader);
    if (FAILED(hr)) return hr;
    // The constants buffer is made even when the shader has no def, and then has size 0.
    if (ppConstants) {
        hr = ToBuffer(a.constants.data(), a.constants.size() * sizeof(DWORD), ppConstants);
        // Gives back the shader buffer already made, so that a failed call leaves the caller
        // nothing to release.
        if (FAILED(hr)) {
            (*ppCompiledShader)->Release();
            *ppCompiledShader = nullptr;
            return hr;
        }
    }
    return S_OK;
}

// Runs before the argument checks of both entry points, so outputs are null on each early return
// and callers can test them after a failure.
void ClearOutputs(LPD3DXBUFFER* a, LPD3DXBUFFER* b, LPD3DXBUFFER* c)
{
    if (a) *a = nullptr;
    if (b) *b = nullptr;
    if (c) *c = nullptr;
}

} // namespace

HRESULT D3DXAssembleShader(LPCVOID pSrcData, UINT SrcDataLen, DWORD Flags, LPD3DXBUFFER* ppConstants,
                           LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    ClearOutputs(ppConstants, ppCompiledShader, ppCompilationErrors);
    // The compiled output is the one required output, because Assemble dereferences it when the
    // constants buffer fails.
    if (!pSrcData || !ppCompiledShader) return D3DERR_INVALIDCALL;
    // "memory" stands in for the file name, giving errors such as "memory(2) : error: ...".
    return Assemble("memory", pSrcData, SrcDataLen, Flags, ppConstants, ppCompiledShader, ppCompilationErrors);
}

HRESULT D3DXAssembleShaderFromFileA(LPCSTR pSrcFile, DWORD Flags, LPD3DXBUFFER* ppConstants,
                                    LPD3DXBUFFER* ppCompiledShader, LPD3DXBUFFER* ppCompilationErrors)
{
    ClearOutputs(ppConstants, ppCompiledShader, ppCompilationErrors);
    if (!pSrcFile || !ppCompiledShader) return D3DERR_INVALIDCALL;
    FILE* f = VexorFOpen(pSrcFile, "rb");
    if (!f) {
        const std::string text = std::string(pSrcFile) + " : error: cannot open the file\n";
        ToBuffer(text.c_str(), text.size() + 1, ppCompilationErrors);
        return D3DXERR_INVALIDDATA;
    }
    // Shader sources are small: anything past 1 MiB is refused rather than read.
    constexpr size_t LIMIT = 1u << 20;
    std::vector<char> text;
    char chunk[4096];
    size_t got;
    bool tooLarge = false;
    while ((got = std::fread(chunk, 1, sizeof(chunk), f)) > 0) {
        // Tested before the chunk is added, so the vector never grows past the limit. A file of
        // exactly 1048576 bytes is accepted.
        if (text.size() + got > LIMIT) {
            tooLarge = true;
            break;
        }
        text.insert(text.end(), chunk, chunk + got);
    }
    // Closed before the size verdict, so both outcomes release the file.
    std::fclose(f);
    if (tooLarge) {
        const std::string message = std::string(pSrcFile) + " : error: the file is too large\n";
        ToBuffer(message.c_str(), message.size() + 1, ppCompilationErrors);
        return D3DXERR_INVALIDDATA;
    }
    return Assemble(pSrcFile, text.data(), text.size(), Flags, ppConstants, ppCompiledShader, ppCompilationErrors);
}
