// The vs.1.1 assembler: tokens of each parameter form, constants from def,
// errors with their line, files read through the stand-in's path mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Platform/D3DX8/D3DX8.h"

namespace {

// Copies the buffer out as DWORDs, so the result stays usable after the buffer is released. The
// size is in bytes, hence the division by 4.
std::vector<DWORD> Tokens(ID3DXBuffer* b)
{
    const DWORD* p = static_cast<const DWORD*>(b->GetBufferPointer());
    return std::vector<DWORD>(p, p + b->GetBufferSize() / 4);
}

// Covers a plain output, a write mask, a negated short swizzle, a single-letter swizzle and
// relative addressing. The expected list keeps one instruction per row: opcode, destination, then
// sources.
TEST(D3DX8Assembler, InstructionsBecomeDirect3D8Tokens)
{
    const char* src = "vs.1.1 ; directional dot3\n"
                      "// transform\n"
                      "m4x4 oPos, v0, c2\n"
                      "mov r1.xy, -v2.yx\n"
                      "mad oD0, r1.w, c1, c[a0.x + 6]\n"
                      "mov oT0, v2\n";
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    // The constants output is passed as null, which must be accepted as not wanted.
    ASSERT_EQ(D3DXAssembleShader(src, (UINT)std::strlen(src), 0, nullptr, &code, &errors), S_OK);
    EXPECT_EQ(errors, nullptr);
    const std::vector<DWORD> expected = {
        0xFFFE0101,
        20, 0x800F0000u | (4u << 28), 0x80E40000u | (1u << 28), 0x80E40002u | (2u << 28),
        1, 0x80030001u, 0x81010002u | (1u << 28), // .yx repeats its last component: yxxx
        4, 0x800F0000u | (5u << 28), 0x80FF0001u, 0x80E40001u | (2u << 28), 0x80E42006u | (2u << 28),
        1, 0x800F0000u | (6u << 28), 0x80E40002u | (1u << 28),
        0x0000FFFF,
    };
    std::vector<DWORD> got = Tokens(code);
    // Must stop the test on a mismatch, since the loop below indexes both vectors by the same
    // count.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << "token " << i;
    code->Release();
}

// One def gives five DWORDs: the declaration token for c4, then its four values as float bit
// patterns.
TEST(D3DX8Assembler, DefGivesConstantDeclarations)
{
    const char* src = "vs.1.1\ndef c4, 1.0, 0.5, -2, 0\nmov oPos, c4\n";
    ID3DXBuffer* constants = nullptr;
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXAssembleShader(src, (UINT)std::strlen(src), 0, &constants, &code, nullptr), S_OK);
    std::vector<DWORD> c = Tokens(constants);
    ASSERT_EQ(c.size(), 5u);
    EXPECT_EQ(c[0], D3DVSD_CONST(4, 1));
    float values[4];
    // Copies the 16 bytes after the declaration token back into floats.
    std::memcpy(values, &c[1], 16);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 0.5f);
    EXPECT_EQ(values[2], -2.0f);
    constants->Release();
    code->Release();
}

TEST(D3DX8Assembler, ErrorsNameTheLineAndProduceNoCode)
{
    struct Case {
        const char* src;
        const char* needle;
    } cases[] = {
        {"mov oPos, v0\n", "(1) : error"},                 // no version line
        {"vs.1.1\nfoo r0, v0\n", "(2) : error: unknown instruction"},
        {"vs.1.1\nmov r0\n", "(2) : error"},
        {"vs.1.1\n\nmov v0, r0\n", "(3) : error"},          // inputs are read-only
        {"vs.1.1\nmov r0, c96\n", "(2) : error"},           // past the 96 constants
        {"vs.1.1\nmov r0.yx, v0\n", "(2) : error: bad write mask"},
        {"vs.1.1\nmov r0, v0.q\n", "(2) : error: bad swizzle"},
        {"", "error: empty shader"},
    };
    for (const Case& c : cases) {
        // Starts as a non-null dummy so that the null check below proves the call cleared it.
        ID3DXBuffer* code = reinterpret_cast<ID3DXBuffer*>(1);
        ID3DXBuffer* errors = nullptr;
        EXPECT_EQ(D3DXAssembleShader(c.src, (UINT)std::strlen(c.src), 0, nullptr, &code, &errors), D3DXERR_INVALIDDATA)
            << c.src;
        EXPECT_EQ(code, nullptr);
        ASSERT_NE(errors, nullptr) << c.src;
        const std::string text(static_cast<const char*>(errors->GetBufferPointer()));
        EXPECT_NE(text.find(c.needle), std::string::npos) << text;
        errors->Release();
    }
    // Skipping validation lets out-of-range registers through.
    const char* src = "vs.1.1\nmov r0, c120\n";
    ID3DXBuffer* code = nullptr;
    // c120 is past the limit of 96, so it passes just because the flag turns CheckRange off.
    EXPECT_EQ(D3DXAssembleShader(src, (UINT)std::strlen(src), D3DXASM_SKIPVALIDATION, nullptr, &code, nullptr), S_OK);
    code->Release();
}

// Creates the file with capitals and a forward slash, then opens it in lower case with a
// backslash, so success depends on the path mapping of VexorFOpen.
TEST(D3DX8Assembler, ReadsFilesByTheirWindowsName)
{
    mkdir("d3dx8_shaders", 0755);
    FILE* f = std::fopen("d3dx8_shaders/Dot3_Directional.nvv", "wb");
    ASSERT_NE(f, nullptr);
    // Windows line ends check that the carriage return is stripped before a line is parsed.
    std::fputs("vs.1.1\r\nmov oPos, v0\r\n", f);
    std::fclose(f);
    ID3DXBuffer* constants = nullptr;
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    ASSERT_EQ(D3DXAssembleShaderFromFileA("d3dx8_shaders\\dot3_directional.nvv", D3DXASM_SKIPVALIDATION, &constants,
                                          &code, &errors),
              S_OK);
    // Version, mov, destination, source and end make five tokens.
    EXPECT_EQ(Tokens(code).size(), 5u);
    EXPECT_NE(constants, nullptr);
    // Without a def the constants buffer exists but is empty.
    EXPECT_EQ(constants->GetBufferSize(), 0u);
    constants->Release();
    code->Release();
    // code still holds the released pointer here, so the null check that follows also shows that a
    // failed open clears it.
    EXPECT_EQ(D3DXAssembleShaderFromFileA("d3dx8_shaders\\missing.nvv", 0, nullptr, &code, &errors),
              D3DXERR_INVALIDDATA);
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    errors->Release();
    std::remove("d3dx8_shaders/Dot3_Directional.nvv");
}

} // namespace

#include <random>

namespace {

// Feeds 3000 generated sources and checks the contract on both outcomes: success gives code with a
// version and an end token and no errors, failure gives errors and no code.
TEST(D3DX8Assembler, MalformedSourceNeverReadsOutOfBoundsAndAlwaysAnswers)
{
    // Random bytes, and a valid shader with random bytes overwritten or cut short.
    const std::string valid = "vs.1.1\ndef c4, 1, 0.5, 0, 1\nm4x4 oPos, v0, c[a0.x + 2]\nmov oD0.xyz, -v1.zyx\n"
                              "mad r0.w, r1, c1.x, v2\nmov oT0, v2\n";
    const std::string alphabet = "vs.1 \n,;/[]+-.xyzwrcoaPTDdefm4x3movadd0123456789\t\r";
    // The fixed seed makes each run produce the same sources, so a failing round can be repeated.
    std::mt19937 rng(2024);
    for (int round = 0; round < 3000; ++round) {
        std::string src;
        // One round in three is pure noise of up to 199 bytes. The others cut the valid shader at
        // a random length and overwrite up to four characters.
        if (round % 3 == 0) {
            const size_t n = rng() % 200;
            for (size_t i = 0; i < n; ++i)
                src += (char)(rng() % 256);
        } else {
            // The + 1 lets the cut keep the whole shader as well as nothing of it.
            src = valid.substr(0, rng() % (valid.size() + 1));
            for (int k = 0; k < 4 && !src.empty(); ++k)
                src[rng() % src.size()] = alphabet[rng() % alphabet.size()];
        }
        ID3DXBuffer* constants = nullptr;
        ID3DXBuffer* code = nullptr;
        ID3DXBuffer* errors = nullptr;
        // Odd rounds skip validation, so parsing is also tried without the range checks. The
        // length is passed separately, since src may contain null bytes.
        const HRESULT hr = D3DXAssembleShader(src.data(), (UINT)src.size(), round & 1 ? D3DXASM_SKIPVALIDATION : 0,
                                              &constants, &code, &errors);
        if (SUCCEEDED(hr)) {
            ASSERT_NE(code, nullptr);
            const std::vector<DWORD> t = Tokens(code);
            // The shortest accepted shader is a version line alone, giving the version and end
            // tokens.
            ASSERT_GE(t.size(), 2u);
            EXPECT_EQ(t.front() & 0xFFFF0000u, 0xFFFE0000u);
            EXPECT_EQ(t.back(), 0x0000FFFFu);
            EXPECT_EQ(errors, nullptr);
        } else {
            EXPECT_EQ(code, nullptr);
            ASSERT_NE(errors, nullptr);
        }
        // The constants buffer may be present after success, so each pointer is tested on its own
        // before it is released.
        if (constants) constants->Release();
        if (code) code->Release();
        if (errors) errors->Release();
    }
}

} // namespace
