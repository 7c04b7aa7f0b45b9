// The vs.1.1 executor: every instruction and modifier the assembler accepts,
// run on known inputs against values worked out here; the dot3 sample
// shader on a handful of vertices; and malformed tokens refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Platform/D3DX8/D3DX8.h"
#include "Platform/Direct3D8/Direct3D8_VertexShader.h"

using namespace vxd3d8;

namespace {

// Shader text goes through Assemble to become DWORD tokens, DecodeVertexShaderFunction turns those
// into a VertexShaderProgram, and VertexShaderMachine runs it over a batch of vertices into
// VertexShaderOutputs, which the tests compare with expected numbers. The Executor fixture holds
// the constants and the machine that its tests share between steps, so inputs have to be written
// through machine.Input before each run. Inputs and outputs are indexed by component and then by
// vertex, while constants are indexed by register and then by component. The decoding tests need
// no fixture: they build token arrays by hand and check whether the decoder accepts them.
struct Vec4 {
    float x, y, z, w;
};

// Returns an empty vector when assembly fails, which the decoder then refuses, so a caller's own
// decode check fails too. Both buffers belong to the caller of D3DXAssembleShader and are released
// here on every path.
std::vector<DWORD> Assemble(const std::string& source)
{
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    const HRESULT hr = D3DXAssembleShader(source.c_str(), (UINT)source.size(), 0, nullptr, &code, &errors);
    std::vector<DWORD> tokens;
    if (SUCCEEDED(hr) && code) {
        // GetBufferSize counts bytes and a token is four bytes, hence the division here and the
        // multiplication in the copy.
        tokens.resize(code->GetBufferSize() / 4);
        std::memcpy(tokens.data(), code->GetBufferPointer(), tokens.size() * 4);
    }
    if (code) code->Release();
    // Error text marks the test as failed on its own, whatever the result code was. It has to be
    // streamed before Release, since the text lives in the buffer.
    if (errors) {
        ADD_FAILURE() << static_cast<const char*>(errors->GetBufferPointer());
        errors->Release();
    }
    return tokens;
}

// googletest builds a new fixture for each test, so a test may overwrite constants without
// affecting the next one. Within one test, however, the machine and the constants carry over from
// run to run.
class Executor : public ::testing::Test {
protected:
    // The expected values in the case table are worked out from these numbers, so changing a
    // register here means working out its cases again. Registers not set below stay zero.
    void SetUp() override
    {
        std::memset(constants, 0, sizeof(constants));
        // c8 to c11 form the matrix for the m-instructions: three diagonal rows with 1, 2 and 3,
        // then a row of ones that adds up the components. With v0 = (1, 2, 3, 4) the rows give 1,
        // 4, 9 and 10, so a swapped or skipped row shows up. c12 feeds the address register with a
        // fraction, a value far too large and a negative one.
        auto set = [&](int r, Vec4 v) {
            constants[r][0] = v.x, constants[r][1] = v.y, constants[r][2] = v.z, constants[r][3] = v.w;
        };
        set(0, {2, 3, 4, 5});
        set(2, {2.5f, 10.0f, 0, 0});
        set(3, {0.5f, 0.8f, 0, 2});
        set(4, {-0.5f, 0.8f, 0, 2});
        set(5, {9, 2, 3, 9});
        set(6, {9, 4, 9, 5});
        set(7, {1.25f, -0.25f, 3.0f, 0.5f});
        set(8, {1, 0, 0, 0});
        set(9, {0, 2, 0, 0});
        set(10, {0, 0, 3, 0});
        set(11, {1, 1, 1, 1});
        set(12, {1.7f, 100.0f, -1.0f, 0});
        set(13, {2, -1, 0.5f, 1});
        set(14, {0, 0, 0, 0});
    }

    // Runs `body` (vs.1.1 lines) on one vertex with v0..v2 and returns oT0.
    Vec4 Run(const std::string& body, VertexShaderOutputs* outputs = nullptr)
    {
        const std::vector<DWORD> tokens = Assemble("vs.1.1\n" + body);
        VertexShaderProgram program;
        // An ASSERT macro returns without a value, so it cannot be used in a function that returns
        // Vec4; EXPECT records the failure instead.
        EXPECT_TRUE(DecodeVertexShaderFunction(tokens.data(), tokens.size(), program)) << body;
        const Vec4 inputs[3] = {{1, 2, 3, 4}, {0.5f, -1, 2, 0.25f}, {-2, 0, 3, 8}};
        // The machine outlives a single call, so every input register is cleared first and v3
        // upwards read as zero whatever ran before.
        for (int r = 0; r < VS_INPUTS; ++r)
            for (int c = 0; c < 4; ++c) machine.Input(r, c, 0) = 0.0f;
        for (int r = 0; r < 3; ++r) {
            machine.Input(r, 0, 0) = inputs[r].x;
            machine.Input(r, 1, 0) = inputs[r].y;
            machine.Input(r, 2, 0) = inputs[r].z;
            machine.Input(r, 3, 0) = inputs[r].w;
        }
        VertexShaderOutputs local;
        // A caller that needs more than oT0 passes its own outputs; otherwise a fresh local set is
        // used for each call.
        VertexShaderOutputs& out = outputs ? *outputs : local;
        // As the device does before a draw: the function's own definitions over the constants.
        float folded[VS_CONSTANTS][4];
        // The definitions go into a copy, so a "def c20" in one body does not stay in the
        // fixture's constants for the next body. Each definition is a register number and four
        // floats, which is the 16 bytes copied.
        std::memcpy(folded, constants, sizeof(folded));
        for (const auto& d : program.definitions) std::memcpy(folded[d.first], d.second.data(), 16);
        machine.Run(program, folded, 1, out);
        return Vec4{out.texcoord[0][0][0], out.texcoord[0][1][0], out.texcoord[0][2][0], out.texcoord[0][3][0]};
    }

    // Indexed by register, then x, y, z, w.
    float constants[VS_CONSTANTS][4];
    VertexShaderMachine machine;
};

// One row of the table: the shader lines without the version line, which Run adds, and the value
// oT0 must hold afterwards.
struct Case {
    const char* body;
    Vec4 expected;
};

const float INF = INFINITY;

// Some rows depend on an order or an edge. In slt and sge the z components are both 3, so equality
// must give 0 and 1. For "m4x4 r3, r3, c8" the source is (0.5, -1, 2, 0.25) and w must be 0.5 - 1
// + 2 + 0.25 = 1.75; writing each row straight into r3 would make w 0.5 - 2 + 6 + 0.25 = 4.75. The
// m4x3 and m3x2 rows first fill oT0 from c0 to show that components outside the mask keep their
// value.
TEST_F(Executor, EveryInstructionAndModifierGivesTheDocumentedResult)
{
    // v0 = (1, 2, 3, 4), v1 = (0.5, -1, 2, 0.25), v2 = (-2, 0, 3, 8); constants as set up above.
    const Case cases[] = {
        {"mov oT0, v0", {1, 2, 3, 4}},
        {"mov oT0, -v0.wzyx", {-4, -3, -2, -1}},
        {"mov oT0, v0.y", {2, 2, 2, 2}},
        {"mov oT0, v0.xy", {1, 2, 2, 2}}, // a short swizzle repeats its last component
        {"add oT0, v0, v1", {1.5f, 1, 5, 4.25f}},
        {"sub oT0, v0, v1", {0.5f, 3, 1, 3.75f}},
        {"mul oT0, v0, -v1", {-0.5f, 2, -6, -1}},
        {"mad oT0, v0, v1, v2", {-1.5f, -2, 9, 9}},
        {"dp3 oT0, v0, v1", {4.5f, 4.5f, 4.5f, 4.5f}},
        {"dp4 oT0, v0, v1", {5.5f, 5.5f, 5.5f, 5.5f}},
        {"min oT0, v0, v1", {0.5f, -1, 2, 0.25f}},
        {"max oT0, v0, v2", {1, 2, 3, 8}},
        {"slt oT0, v0, v2", {0, 0, 0, 1}},
        {"sge oT0, v0, v2", {1, 1, 1, 0}},
        {"rcp oT0, v1.w", {4, 4, 4, 4}},
        {"rcp oT0, v0.y", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rcp oT0, c14.x", {INF, INF, INF, INF}},
        {"rsq oT0, v0.w", {0.5f, 0.5f, 0.5f, 0.5f}},
        {"rsq oT0, -v0.w", {0.5f, 0.5f, 0.5f, 0.5f}}, // of the absolute value
        {"exp oT0, c2.x", {5.656854f, 5.656854f, 5.656854f, 5.656854f}},
        {"log oT0, c2.y", {3.321928f, 3.321928f, 3.321928f, 3.321928f}},
        {"expp oT0, c2.x", {4, 0.5f, 5.656854f, 1}},
        {"logp oT0, c2.y", {3, 1.25f, 3.321928f, 1}},
        {"logp oT0, c14.x", {-INF, -INF, -INF, 1}},
        {"lit oT0, c3", {1, 0.5f, 0.64f, 1}},
        {"lit oT0, c4", {1, 0, 0, 1}},
        {"dst oT0, c5, c6", {1, 8, 3, 5}},
        {"frc oT0, c7", {0.25f, 0.75f, 0, 0.5f}},
        {"m4x4 oT0, v0, c8", {1, 4, 9, 10}},
        {"m3x3 oT0, v0, c8", {1, 4, 9, 0}},
        {"mov oT0, c0\nm4x3 oT0.xyz, v0, c8", {1, 4, 9, 5}},
        {"m3x4 oT0, v0, c8", {1, 4, 9, 6}},
        {"mov oT0, c0\nm3x2 oT0.xy, v0, c8", {1, 4, 4, 5}},
        {"mov r0, v0\nmov r0.yw, v2\nmov oT0, r0", {1, 0, 3, 8}},
        {"mov r3, v1\nm4x4 r3, r3, c8\nmov oT0, r3", {0.5f, -2, 6, 1.75f}}, // a matrix may read its own destination
        {"mov a0.x, c12.x\nmov oT0, c[a0.x + 8]", {0, 2, 0, 0}},  // 1.7 rounds down to 1
        {"mov a0.x, c12.z\nmov oT0, -c[a0.x + 9]", {-1, 0, 0, 0}}, // -1 addresses c8
        {"mov a0.x, c12.y\nmov oT0, c[a0.x + 8]", {0, 0, 0, 0}},   // c108 does not exist: zero
        {"mov a0.x, c12.x\nm4x4 oT0, v0, c[a0.x + 7]", {1, 4, 9, 10}},
        {"def c20, 1.5, 2.5, 3.5, 4.5\nmov oT0, c20", {1.5f, 2.5f, 3.5f, 4.5f}},
        {"mov oT0, r5", {0, 0, 0, 0}}, // temporaries start at zero
    };
    for (const Case& c : cases) {
        const Vec4 got = Run(c.body);
        const float e[4] = {c.expected.x, c.expected.y, c.expected.z, c.expected.w};
        const float g[4] = {got.x, got.y, got.z, got.w};
        for (int k = 0; k < 4; ++k) {
            // Infinity minus infinity is NaN, which would fail a tolerance check even on a correct
            // result, so infinities are compared for equality and their sign counts. Finite values
            // get a tolerance of 1e-4, scaled up with the expected value once it exceeds 1.
            if (std::isinf(e[k]))
                EXPECT_EQ(g[k], e[k]) << c.body << " component " << k;
            else
                EXPECT_NEAR(g[k], e[k], 1e-4f * std::fmax(1.0f, std::fabs(e[k]))) << c.body << " component " << k;
        }
    }
}

// Checks the decoder's list directly, where Run only shows its effect: one entry, register 20,
// with the fourth float intact.
TEST_F(Executor, DefinitionsTakeTheirValueFromTheFunction)
{
    // The device folds "def" values over its constants before a draw; the decoder hands them over.
    const std::vector<DWORD> tokens = Assemble("vs.1.1\ndef c20, 1, 2, 3, 4\nmov oT0, c20\n");
    VertexShaderProgram program;
    ASSERT_TRUE(DecodeVertexShaderFunction(tokens.data(), tokens.size(), program));
    ASSERT_EQ(program.definitions.size(), 1u);
    EXPECT_EQ(program.definitions[0].first, 20u);
    EXPECT_EQ(program.definitions[0].second[3], 4.0f);
}

// c13 is (2, -1, 0.5, 1), so oD0 clamps to (1, 0, 0.5, 1), and the negated copy in oD1 starts with
// 0 and 1. Position and texture coordinates must not be clamped: -2 and 8 come through in oPos and
// -1 in oT3.y. Fog and point size take 3 and 4 from c0, also above 1.
TEST_F(Executor, ColourOutputsAreSaturatedAndPositionFogAndPointSizeReachTheOutputs)
{
    VertexShaderOutputs out;
    Run("mov oD0, c13\nmov oD1, -c13\nmov oPos, v2\nmov oFog.x, c0.y\nmov oPts.x, c0.z\nmov oT3, v1", &out);
    EXPECT_EQ(out.diffuse[0][0], 1.0f);
    EXPECT_EQ(out.diffuse[1][0], 0.0f);
    EXPECT_EQ(out.diffuse[2][0], 0.5f);
    EXPECT_EQ(out.diffuse[3][0], 1.0f);
    EXPECT_EQ(out.specular[0][0], 0.0f);
    EXPECT_EQ(out.specular[1][0], 1.0f);
    EXPECT_EQ(out.position[0][0], -2.0f);
    EXPECT_EQ(out.position[3][0], 8.0f);
    EXPECT_EQ(out.fog[0], 3.0f);
    EXPECT_EQ(out.pointSize[0], 4.0f);
    EXPECT_EQ(out.texcoord[3][1][0], -1.0f);
}

// Fills the whole batch so that an address or input shared between vertices would show. For vertex
// 6, v0 is (2, 2.25, 2.5, 2.75), so oT0 reads c10 = (0, 0, 3, 0) and oT1 is (4, 4.5, 5, 5.5).
TEST_F(Executor, EveryVertexOfABatchRunsWithItsOwnInputsAndAddress)
{
    const std::vector<DWORD> tokens = Assemble("vs.1.1\nmov a0.x, v0.x\nmov oT0, c[a0.x + 8]\nadd oT1, v0, v0\n");
    VertexShaderProgram program;
    ASSERT_TRUE(DecodeVertexShaderFunction(tokens.data(), tokens.size(), program));
    const int n = VS_BATCH;
    // The x component is a whole number from 0 to 3, which keeps the address within c8 to c11.
    // Quarter steps are exact in binary floating point, so the results can be compared with
    // EXPECT_EQ.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) machine.Input(0, c, i) = (float)(i % 4) + 0.25f * (float)c;
    VertexShaderOutputs out;
    machine.Run(program, constants, n, out);
    for (int i = 0; i < n; ++i) {
        const int row = 8 + i % 4;
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(out.texcoord[0][c][i], constants[row][c]) << "vertex " << i;
            EXPECT_EQ(out.texcoord[1][c][i], 2.0f * ((float)(i % 4) + 0.25f * (float)c));
        }
    }
}

TEST_F(Executor, TheSampleDot3ShaderGivesTheTangentSpaceLightVector)
{
    // The data folder need not exist: climb from its name to the repository.
    const std::filesystem::path root =
        std::filesystem::path(VX3D_TEST_DATA_DIR).parent_path().parent_path().parent_path().parent_path();
    // The shader is read from the source tree, so the test fails here if the file is not at this
    // path under the root.
    FILE* f = std::fopen((root / "Vexor3D" / "Shaders" / "dot3_directional.nvv").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string source;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) source.append(buffer, got);
    std::fclose(f);
    const std::vector<DWORD> tokens = Assemble(source);
    VertexShaderProgram program;
    ASSERT_TRUE(DecodeVertexShaderFunction(tokens.data(), tokens.size(), program));

    // c2..c5: the rows of a transposed transform; c6 the light vector (not of unit length).
    const float transform[4][4] = {{2, 0, 0, 1}, {0, 3, 0, -1}, {0, 0, 1, 0.5f}, {0, 0, 1, 0}};
    const float light[3] = {0.0f, 3.0f, 4.0f};
    // The expected colour below is a unit vector times 0.5 plus 0.5, and c1 supplies the 0.5.
    constants[0][0] = constants[0][1] = constants[0][2] = constants[0][3] = 1.0f;
    constants[1][0] = constants[1][1] = constants[1][2] = constants[1][3] = 0.5f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) constants[2 + r][c] = transform[r][c];
    for (int c = 0; c < 3; ++c) constants[6][c] = light[c];

    // Position, texture coordinate, the three axes of the tangent frame (s, t, n).
    struct Vertex {
        float p[3], uv[2], s[3], t[3], n[3];
    };
    // Makes (h, h, 0) and (-h, h, 0) unit vectors turned by 45 degrees, so one vertex has a frame
    // that is not aligned with the axes.
    const float h = std::sqrt(0.5f);
    const Vertex vertices[] = {
        {{0, 0, 5}, {0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{1, -2, 3}, {0.5f, 1}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
        {{-4, 1, 2}, {2, -1}, {h, h, 0}, {-h, h, 0}, {0, 0, -1}},
        {{3, 3, 3}, {0.25f, 0.75f}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}},
    };
    const int n = 4;
    for (int i = 0; i < n; ++i) {
        const Vertex& v = vertices[i];
        // Components the vertex does not supply are filled with z = 0 and w = 1. The fourth row of
        // each transform product needs w = 1 for the translation column to count. The normal is
        // written to both v1 and v5.
        for (int c = 0; c < 4; ++c) {
            machine.Input(0, c, i) = c < 3 ? v.p[c] : 1.0f;
            machine.Input(1, c, i) = c < 3 ? v.n[c] : 1.0f;
            machine.Input(2, c, i) = c < 2 ? v.uv[c] : (c == 3 ? 1.0f : 0.0f);
            machine.Input(3, c, i) = c < 3 ? v.s[c] : 1.0f;
            machine.Input(4, c, i) = c < 3 ? v.t[c] : 1.0f;
            machine.Input(5, c, i) = c < 3 ? v.n[c] : 1.0f;
        }
    }
    VertexShaderOutputs out;
    machine.Run(program, constants, n, out);
    for (int i = 0; i < n; ++i) {
        const Vertex& v = vertices[i];
        const float p[4] = {v.p[0], v.p[1], v.p[2], 1.0f};
        // Each output component is the position dotted with one row. Vertex 0 at (0, 0, 5, 1)
        // gives (1, -1, 5.5, 5).
        for (int r = 0; r < 4; ++r) {
            float e = 0.0f;
            for (int c = 0; c < 4; ++c) e += p[c] * transform[r][c];
            EXPECT_NEAR(out.position[r][i], e, 1e-5f) << "vertex " << i << " oPos " << r;
        }
        auto dot = [&](const float* a) { return a[0] * light[0] + a[1] * light[1] + a[2] * light[2]; };
        // The light is expressed in the vertex's own frame, then normalised and moved from -1..1
        // to 0..1. For vertex 0 the dots are (0, 3, 4) with length 5, so the colour is (0.5, 0.8,
        // 0.9). The light's length of 5 would push the colour out of range if the division were
        // left out.
        float tangent[3] = {dot(v.s), dot(v.t), dot(v.n)};
        const float len = std::sqrt(tangent[0] * tangent[0] + tangent[1] * tangent[1] + tangent[2] * tangent[2]);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out.diffuse[c][i], tangent[c] / len * 0.5f + 0.5f, 1e-5f) << "vertex " << i << " oD0 " << c;
        EXPECT_EQ(out.diffuse[3][i], 1.0f);
        for (int t = 0; t < 2; ++t) {
            EXPECT_EQ(out.texcoord[t][0][i], v.uv[0]);
            EXPECT_EQ(out.texcoord[t][1][i], v.uv[1]);
        }
    }
}

// ReferenceRunVertexShader runs one vertex at a time and supplies the expected values; the machine
// runs the same program over a full batch. Every output component must agree, so a change to the
// behaviour of an instruction has to be made in both.
TEST_F(Executor, TheBatchExecutorAgreesWithThePlainOneOnRandomPrograms)
{
    // The fixed seed makes a failure repeat on the same build. Adding or removing a draw anywhere
    // below changes all the programs that follow it.
    std::mt19937 random(1234);
    // Gives 0 to n - 1. The counts passed in below are the lengths of the string arrays, so a new
    // entry is only picked once its count is raised too.
    auto pick = [&](int n) { return (int)(random() % (unsigned)n); };
    const char* ops1[] = {"mov", "rcp", "rsq", "exp", "log", "expp", "logp", "frc", "lit"};
    const char* ops2[] = {"add", "sub", "mul", "dp3", "dp4", "min", "max", "slt", "sge", "dst",
                          "m4x4", "m4x3", "m3x4", "m3x3", "m3x2"};
    auto swizzle = [&]() {
        static const char* forms[] = {"", ".x", ".y", ".z", ".w", ".xy", ".wzyx", ".yzxw", ".zzww"};
        return std::string(forms[pick(9)]);
    };
    // With matrix set, the operand is a constant, direct or relative, and has no swizzle. Its base
    // stays within 0 to 89, so the four rows of an m4x4 starting at c89 end at c92, inside the
    // range the decoder demands. Otherwise any constant, input v0 to v3 or temporary r0 to r5 may
    // be read.
    auto source = [&](bool matrix) {
        std::string s = pick(4) == 0 ? "-" : "";
        switch (pick(matrix ? 2 : 4)) {
        case 0: return s + "c" + std::to_string(pick(matrix ? 90 : 96)) + (matrix ? "" : swizzle());
        case 1: return s + "c[a0.x + " + std::to_string(pick(90)) + "]" + (matrix ? "" : swizzle());
        case 2: return s + "v" + std::to_string(pick(4)) + swizzle();
        default: return s + "r" + std::to_string(pick(6)) + swizzle();
        }
    };
    auto destination = [&]() {
        // A random mask leaves some components unwritten, which also tests that both executors
        // keep the older value.
        static const char* masks[] = {"", ".x", ".xy", ".xyz", ".yw", ".z", ".w"};
        static const char* outs[] = {"oPos", "oD0", "oD1", "oT0", "oT1", "oT2", "oT3"};
        const std::string reg = pick(3) == 0 ? outs[pick(7)] : "r" + std::to_string(pick(6));
        return reg + masks[pick(7)];
    };
    for (int r = 0; r < VS_CONSTANTS; ++r)
        for (int c = 0; c < 4; ++c) constants[r][c] = std::uniform_real_distribution<float>(-3.0f, 3.0f)(random);
    for (int trial = 0; trial < 200; ++trial) {
        // The address is loaded first, so every later relative operand uses a value chosen for
        // that vertex.
        std::string body = "mov a0.x, v3.x\n";
        for (int line = 0; line < 12; ++line) {
            const int kind = pick(4);
            if (kind == 0)
                body += std::string(ops1[pick(9)]) + " " + destination() + ", " + source(false) + "\n";
            else if (kind == 1)
                body += "mad " + destination() + ", " + source(false) + ", " + source(false) + ", " + source(false) +
                        "\n";
            else {
                const std::string op = ops2[pick(15)];
                const bool matrix = op[0] == 'm';
                body += op + " " + destination() + ", " + source(false) + ", " + source(matrix) + "\n";
            }
        }
        const std::vector<DWORD> tokens = Assemble("vs.1.1\n" + body);
        VertexShaderProgram program;
        ASSERT_TRUE(DecodeVertexShaderFunction(tokens.data(), tokens.size(), program)) << body;
        // The same value goes into two layouts: vertex, register, component for the reference, and
        // register, component, vertex for the machine. Programs read no input beyond v3, so the
        // others need no values in the machine.
        float inputs[VS_BATCH][VS_INPUTS][4] = {};
        for (int i = 0; i < VS_BATCH; ++i)
            for (int reg = 0; reg < 4; ++reg)
                for (int c = 0; c < 4; ++c) {
                    // v3.x addresses constants: -4 .. 8 so that some relative reads leave c0..c95.
                    const float v = reg == 3 && c == 0 ? (float)pick(13) - 4.0f
                                                       : std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
                    inputs[i][reg][c] = v;
                    machine.Input(reg, c, i) = v;
                }
        VertexShaderOutputs out;
        machine.Run(program, constants, VS_BATCH, out);
        for (int i = 0; i < VS_BATCH; ++i) {
            // Both arrays use one flat order: oPos at 0, oD0 at 4, oD1 at 8, oT0 to oT3 from 12,
            // fog at 28 and point size at 29. Slot 23, for example, is 12 + 4 * 2 + 3, the w of
            // oT2. The generated programs never write fog or point size, so the last two compare
            // what each executor leaves there by default.
            float expected[30];
            ReferenceRunVertexShader(program, constants, inputs[i], expected);
            float got[30];
            for (int k = 0; k < 4; ++k) {
                got[k] = out.position[k][i];
                got[4 + k] = out.diffuse[k][i];
                got[8 + k] = out.specular[k][i];
                for (int t = 0; t < 4; ++t) got[12 + 4 * t + k] = out.texcoord[t][k][i];
            }
            got[28] = out.fog[i];
            got[29] = out.pointSize[i];
            for (int k = 0; k < 30; ++k) {
                const float e = expected[k], g = got[k];
                // Random programs can divide by zero or overflow. NaN is not equal to itself, so
                // it is matched by kind, and an infinity must have the same sign.
                if (std::isnan(e) || std::isinf(e)) {
                    EXPECT_TRUE(std::isnan(e) ? std::isnan(g) : g == e) << body << " output " << k;
                } else {
                    ASSERT_NEAR(g, e, 1e-5f * std::fmax(1.0f, std::fabs(e))) << body << " vertex " << i << " output " << k;
                }
            }
        }
    }
}

// Each array is meant to be wrong in one way, with the version and end tokens otherwise in place,
// so that a refusal points at the named rule. Numbers after V are opcodes: 1 is mov, 2 add, 20
// m4x4 and 81 def.
TEST(VertexShaderDecoding, MalformedFunctionTokensAreRefused)
{
    const DWORD V = D3DVS_VERSION(1, 1);
    const DWORD END = 0x0000FFFF;
    // Parameter tokens: bit 31, register type in bits 28..30, mask or swizzle from bit 16.
    auto dst = [](DWORD type, DWORD n, DWORD mask = 0xF) { return 0x80000000u | (type << 28) | (mask << 16) | n; };
    // 0xE4 is the plain xyzw swizzle: two bits per component, lowest first, holding 0, 1, 2, 3.
    auto src = [](DWORD type, DWORD n) { return 0x80000000u | (type << 28) | (0xE4u << 16) | n; };
    const DWORD r0 = dst(0, 0), v0 = src(1, 0);
    struct Bad {
        const char* what;
        std::vector<DWORD> tokens;
    };
    const std::vector<Bad> bad = {
        {"no tokens", {}},
        {"pixel shader version", {0xFFFF0101u, END}},
        {"vs.2.0", {D3DVS_VERSION(2, 0), END}},
        {"no end token", {V, 1, r0, v0}},
        {"instruction cut short", {V, 2, r0, v0, END}},
        {"unknown opcode", {V, 18, r0, v0, END}},
        {"parameter without its marker bit", {V, 1, r0 & 0x7FFFFFFF, v0, END}},
        {"written input register", {V, 1, dst(1, 0), v0, END}},
        {"written constant", {V, 1, dst(2, 0), v0, END}},
        {"read output register", {V, 1, r0, src(4, 0), END}},
        {"read address register", {V, 1, r0, src(3, 0), END}},
        {"temporary r12", {V, 1, dst(0, 12), v0, END}},
        {"input v16", {V, 1, r0, src(1, 16), END}},
        {"constant c96", {V, 1, r0, src(2, 96), END}},
        {"texture output oT8", {V, 1, dst(6, 8), v0, END}},
        {"empty write mask", {V, 1, dst(0, 0, 0), v0, END}},
        {"source modifier other than negation", {V, 1, r0, v0 | (2u << 24), END}},
        {"relative temporary", {V, 1, r0, src(0, 1) | (1u << 13), END}},
        {"address register y", {V, 1, dst(3, 0, 2), v0, END}},
        {"add into the address register", {V, 2, dst(3, 0, 1), v0, v0, END}},
        {"matrix rows past c95", {V, 20, r0, v0, src(2, 93), END}},
        {"matrix rows past r11", {V, 20, r0, v0, src(0, 9), END}},
        {"def into a temporary", {V, 81, dst(0, 0), 0, 0, 0, 0, END}},
        {"def cut short", {V, 81, dst(2, 0), 0, 0, END}},
        {"comment longer than the tokens", {V, 0x7FFFFFFEu & 0x00FFFFFEu, END}},
    };
    // A matrix takes four consecutive registers here, so a base of c93 reaches c96 and r9 reaches
    // r12, each one past the end. The overlong comment token claims 255 tokens in its upper half
    // when only the end token follows. The empty case passes a length of zero, so nothing may be
    // read before the length is checked.
    for (const Bad& b : bad) {
        VertexShaderProgram program;
        EXPECT_FALSE(DecodeVertexShaderFunction(b.tokens.data(), b.tokens.size(), program)) << b.what;
    }
    VertexShaderProgram program;
    // The upper half of the comment token is its length, 2, so both sevens are skipped. Only the
    // mov counts as code, which is why the size is 1.
    const std::vector<DWORD> good = {V, 0x0002FFFEu, 7, 7, 1, r0, v0, END}; // a comment, then mov
    EXPECT_TRUE(DecodeVertexShaderFunction(good.data(), good.size(), program));
    EXPECT_EQ(program.code.size(), 1u);
}

// Covers the vertex layout tokens: which stream and register each element uses, and constants
// embedded in the declaration.
TEST(VertexShaderDecoding, MalformedDeclarationsAreRefused)
{
    const DWORD END = D3DVSD_END();
    struct Bad {
        const char* what;
        std::vector<DWORD> tokens;
    };
    const std::vector<Bad> bad = {
        {"no end token", {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3)}},
        {"a second stream", {D3DVSD_STREAM(1), D3DVSD_REG(0, D3DVSDT_FLOAT3), END}},
        {"register before any stream", {D3DVSD_REG(0, D3DVSDT_FLOAT3), END}},
        {"register v16", {D3DVSD_STREAM(0), D3DVSD_REG(16, D3DVSDT_FLOAT3), END}},
        {"unknown data type", {D3DVSD_STREAM(0), D3DVSD_REG(0, 9), END}},
        {"register declared twice", {D3DVSD_STREAM(0), D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_REG(0, D3DVSDT_FLOAT2), END}},
        {"tessellator token", {D3DVSD_STREAM(0), (3u << 29) | 1, END}},
        {"constants past c95", {D3DVSD_CONST(95, 2), 0, 0, 0, 0, 0, 0, 0, 0, END}},
        {"constants cut short", {D3DVSD_CONST(0, 1), 0, 0}},
        {"unknown token kind", {D3DVSD_STREAM(0), 6u << 29, END}},
    };
    // D3DVSD_CONST(95, 2) carries all eight data words, so only its range is wrong: it would reach
    // c96. D3DVSD_CONST(0, 1) needs four words and has two, so the decoder must count what remains
    // before it copies.
    for (const Bad& b : bad) {
        VertexShaderDeclaration declaration;
        EXPECT_FALSE(DecodeVertexShaderDeclaration(b.tokens.data(), b.tokens.size(), declaration)) << b.what;
    }
    const float one = 1.0f;
    DWORD oneBits;
    // Constants travel in the token stream as raw float bits, so the bits are copied; a cast to
    // DWORD would give the integer 1.
    std::memcpy(&oneBits, &one, 4);
    const std::vector<DWORD> good = {D3DVSD_STREAM(0),         D3DVSD_REG(0, D3DVSDT_FLOAT3), D3DVSD_SKIP(2),
                                     D3DVSD_REG(3, D3DVSDT_D3DCOLOR), D3DVSD_CONST(4, 1), oneBits, 0, 0, oneBits,
                                     END};
    VertexShaderDeclaration declaration;
    ASSERT_TRUE(DecodeVertexShaderDeclaration(good.data(), good.size(), declaration));
    ASSERT_EQ(declaration.inputs.size(), 2u);
    // Inputs are listed in the order declared, so index 1 is register v3. The skip counts DWORDs,
    // not bytes.
    EXPECT_EQ(declaration.inputs[1].offset, 20u); // 12 bytes of position, 8 skipped
    // The colour takes 4 bytes at offset 20, which makes the vertex 24 bytes.
    EXPECT_EQ(declaration.size, 24u);
    ASSERT_EQ(declaration.constants.size(), 1u);
    EXPECT_EQ(declaration.constants[0].first, 4u);
    EXPECT_EQ(declaration.constants[0].second[3], 1.0f);
}

} // namespace
