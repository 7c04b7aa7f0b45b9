// vs.1.1 vertex shaders: the declaration (stream 0 layout, constants), the
// function tokens decoded once into a compact instruction list, and an
// executor that runs the list over a batch of vertices, one instruction at a
// time across the whole batch (registers are stored component by component).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Platform/Direct3D8/Direct3D8.h"

namespace vxd3d8 {

enum { VS_INPUTS = 16, VS_TEMPS = 12, VS_CONSTANTS = 96, VS_TEXCOORDS = 8, VS_BATCH = 64 };

// One input register read from stream 0.
struct VertexShaderInput {
    int reg;     // v0..v15
    DWORD type;  // D3DVSDT_*
    UINT offset; // bytes from the start of the vertex
};

struct VertexShaderDeclaration {
    std::vector<VertexShaderInput> inputs;
    UINT size = 0; // bytes of a vertex that the declaration covers
    std::vector<std::pair<UINT, std::array<float, 4>>> constants; // loaded when the shader is set
};

// Register files of the decoded form.
enum VsFile : uint8_t { VS_TEMP, VS_INPUT, VS_CONST, VS_ADDRESS, VS_OPOS, VS_OFOG, VS_OPTS, VS_OD, VS_OT };

enum class VsOp : uint8_t { Mov, MovA, Add, Sub, Mad, Mul, Rcp, Rsq, Dp3, Dp4, Min, Max, Slt, Sge, Exp, Log,
                            Lit, Dst, Frc, Expp, Logp, M4x4, M4x3, M3x4, M3x3, M3x2 };

struct VsSource {
    VsFile file;
    uint8_t swizzle[4];
    bool negate;
    bool relative; // constants only: index + a0.x
    uint16_t index;
};

struct VsDestination {
    VsFile file;
    uint8_t mask; // bit k: component k written
    uint16_t index;
};

struct VsInstruction {
    VsOp op;
    uint8_t sources;
    VsDestination dst;
    VsSource src[3];
};

struct VertexShaderProgram {
    std::vector<VsInstruction> code;
    std::vector<std::pair<UINT, std::array<float, 4>>> definitions; // "def" constants of the function
    uint32_t inputsRead = 0;     // bit per input register
    uint32_t tempsRead = 0;      // bit per temporary register read anywhere
    uint32_t texcoordsWritten = 0;
    bool writesPosition = false;
};

// Decoders: false on any malformed token; `count` bounds what is read.
bool DecodeVertexShaderDeclaration(const DWORD* tokens, size_t count, VertexShaderDeclaration& out);
bool DecodeVertexShaderFunction(const DWORD* tokens, size_t count, VertexShaderProgram& out);

// Outputs of a batch, component by component; colours are saturated.
struct VertexShaderOutputs {
    alignas(32) float position[4][VS_BATCH];
    alignas(32) float diffuse[4][VS_BATCH];
    alignas(32) float specular[4][VS_BATCH];
    alignas(32) float texcoord[4][4][VS_BATCH]; // oT0..oT3
    alignas(32) float fog[VS_BATCH];
    alignas(32) float pointSize[VS_BATCH];
};

// The registers of one batch. Inputs are filled by FetchInputs (or by hand in tests).
class VertexShaderMachine {
public:
    // Reads the declared inputs of vertices first .. first + n - 1 (n <= VS_BATCH); the caller has checked
    // that every such vertex lies inside `bytes`.
    void FetchInputs(const VertexShaderDeclaration& declaration, const uint8_t* bytes, UINT stride, UINT first,
                     int n);
    // Input register `reg`, component `c`, vertex `i`.
    float& Input(int reg, int c, int i) { return m_inputs[reg][c][i]; }
    void Run(const VertexShaderProgram& program, const float (*constants)[4], int n, VertexShaderOutputs& out);

private:
    // Points view[0..3] at the source's four swizzled components, copying into scratch only when needed.
    void Load(const VsSource& s, const float (*constants)[4], int n, float (*scratch)[VS_BATCH], const float** view);
    float* Register(VsFile file, int index, int component);

    alignas(32) float m_inputs[VS_INPUTS][4][VS_BATCH];
    alignas(32) float m_temps[VS_TEMPS][4][VS_BATCH];
    alignas(32) float m_position[4][VS_BATCH];
    alignas(32) float m_colours[2][4][VS_BATCH];
    alignas(32) float m_texcoords[VS_TEXCOORDS][4][VS_BATCH];
    alignas(32) float m_fog[4][VS_BATCH];
    alignas(32) float m_point[4][VS_BATCH];
    int m_address[VS_BATCH];
    alignas(32) float m_source[3][4][VS_BATCH];
    alignas(32) float m_result[4][VS_BATCH];
};

// The plain form of the executor, one vertex at a time, for tests of the batch one: inputs v0..v15,
// outputs in the layout of VertexShaderOutputs for vertex 0 (position, diffuse, specular, oT0..oT3, fog,
// point size: 4 + 4 + 4 + 16 + 1 + 1 floats).
void ReferenceRunVertexShader(const VertexShaderProgram& program, const float (*constants)[4],
                              const float (*inputs)[4], float outputs[30]);

} // namespace vxd3d8
