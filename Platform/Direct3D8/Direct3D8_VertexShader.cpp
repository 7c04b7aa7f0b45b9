// vs.1.1 declaration and function decoding, and the batch executor.
//
// Decoding checks every token against what vs.1.1 allows (register files,
// register numbers, write masks, modifiers) so that execution needs no check
// of its own: a relative constant read outside c0..c95 is the only thing left
// to the executor, which reads zero there.
#include "Platform/Direct3D8/Direct3D8_VertexShader.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vxd3d8 {

namespace {

constexpr DWORD END_TOKEN = 0x0000FFFFu;
constexpr DWORD COMMENT_OPCODE = 0xFFFEu;

// Opcodes of the function tokens.
enum : DWORD { OP_NOP = 0, OP_MOV = 1, OP_ADD = 2, OP_SUB = 3, OP_MAD = 4, OP_MUL = 5, OP_RCP = 6, OP_RSQ = 7,
               OP_DP3 = 8, OP_DP4 = 9, OP_MIN = 10, OP_MAX = 11, OP_SLT = 12, OP_SGE = 13, OP_EXP = 14,
               OP_LOG = 15, OP_LIT = 16, OP_DST = 17, OP_FRC = 19, OP_M4X4 = 20, OP_M4X3 = 21, OP_M3X4 = 22,
               OP_M3X3 = 23, OP_M3X2 = 24, OP_EXPP = 78, OP_LOGP = 79, OP_DEF = 81 };

struct OpInfo {
    DWORD code;
    VsOp op;
    int sources;
    int rows; // matrix macros: rows of the second source
};

const OpInfo OPS[] = {
    {OP_MOV, VsOp::Mov, 1, 0},   {OP_ADD, VsOp::Add, 2, 0},   {OP_SUB, VsOp::Sub, 2, 0},
    {OP_MAD, VsOp::Mad, 3, 0},   {OP_MUL, VsOp::Mul, 2, 0},   {OP_RCP, VsOp::Rcp, 1, 0},
    {OP_RSQ, VsOp::Rsq, 1, 0},   {OP_DP3, VsOp::Dp3, 2, 0},   {OP_DP4, VsOp::Dp4, 2, 0},
    {OP_MIN, VsOp::Min, 2, 0},   {OP_MAX, VsOp::Max, 2, 0},   {OP_SLT, VsOp::Slt, 2, 0},
    {OP_SGE, VsOp::Sge, 2, 0},   {OP_EXP, VsOp::Exp, 1, 0},   {OP_LOG, VsOp::Log, 1, 0},
    {OP_LIT, VsOp::Lit, 1, 0},   {OP_DST, VsOp::Dst, 2, 0},   {OP_FRC, VsOp::Frc, 1, 0},
    {OP_M4X4, VsOp::M4x4, 2, 4}, {OP_M4X3, VsOp::M4x3, 2, 3}, {OP_M3X4, VsOp::M3x4, 2, 4},
    {OP_M3X3, VsOp::M3x3, 2, 3}, {OP_M3X2, VsOp::M3x2, 2, 2}, {OP_EXPP, VsOp::Expp, 1, 0},
    {OP_LOGP, VsOp::Logp, 1, 0},
};

// Register types of the parameter tokens.
enum : DWORD { REG_TEMP = 0, REG_INPUT = 1, REG_CONST = 2, REG_ADDR = 3, REG_RASTOUT = 4, REG_ATTROUT = 5,
               REG_TEXCRDOUT = 6 };

constexpr DWORD PARAM_BIT = 0x80000000u;
constexpr DWORD RELATIVE_BIT = 1u << 13;

int MatrixRows(VsOp op)
{
    switch (op) {
    case VsOp::M4x4: case VsOp::M3x4: return 4;
    case VsOp::M4x3: case VsOp::M3x3: return 3;
    case VsOp::M3x2: return 2;
    default: return 1;
    }
}

bool DecodeDestination(DWORD t, VsDestination& d)
{
    if (!(t & PARAM_BIT)) return false;
    // Register number, mask, file; everything else (relative bit, result modifiers) must be clear.
    if (t & 0x0FF0E000u) return false;
    const DWORD type = (t >> 28) & 7;
    const DWORD number = t & 0x1FFF;
    d.mask = (uint8_t)((t >> 16) & 0xF);
    d.index = (uint16_t)number;
    if (d.mask == 0) return false;
    switch (type) {
    case REG_TEMP: d.file = VS_TEMP; return number < VS_TEMPS;
    case REG_ADDR: d.file = VS_ADDRESS; return number == 0;
    case REG_RASTOUT:
        d.file = number == 0 ? VS_OPOS : number == 1 ? VS_OFOG : VS_OPTS;
        d.index = 0;
        return number < 3;
    case REG_ATTROUT: d.file = VS_OD; return number < 2;
    case REG_TEXCRDOUT: d.file = VS_OT; return number < VS_TEXCOORDS;
    default: return false; // inputs and constants are read-only
    }
}

bool DecodeSource(DWORD t, int rows, VsSource& s)
{
    if (!(t & PARAM_BIT)) return false;
    const DWORD modifier = (t >> 24) & 0xF;
    if (modifier > 1) return false; // vs.1.1 knows only negation
    if (t & 0x0000C000u) return false;
    const DWORD type = (t >> 28) & 7;
    const DWORD number = t & 0x1FFF;
    s.negate = modifier == 1;
    s.relative = (t & RELATIVE_BIT) != 0;
    s.index = (uint16_t)number;
    for (int c = 0; c < 4; ++c)
        s.swizzle[c] = (uint8_t)((t >> (16 + 2 * c)) & 3);
    if (s.relative && type != REG_CONST) return false;
    const DWORD last = number + (DWORD)rows - 1;
    switch (type) {
    case REG_TEMP: s.file = VS_TEMP; return last < VS_TEMPS;
    case REG_INPUT: s.file = VS_INPUT; return last < VS_INPUTS;
    case REG_CONST: s.file = VS_CONST; return s.relative ? number < VS_CONSTANTS : last < VS_CONSTANTS;
    default: return false; // outputs and the address register cannot be read
    }
}

inline float LoadFloat(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

} // namespace

bool DecodeVertexShaderDeclaration(const DWORD* tokens, size_t count, VertexShaderDeclaration& out)
{
    out = VertexShaderDeclaration();
    if (!tokens) return false;
    bool haveStream = false;
    UINT offset = 0;
    uint32_t declared = 0;
    for (size_t i = 0; i < count; ++i) {
        const DWORD t = tokens[i];
        if (t == 0xFFFFFFFFu) {
            out.size = offset;
            return true;
        }
        const DWORD kind = t >> 29;
        switch (kind) {
        case D3DVSD_TOKEN_NOP:
            if (t != 0) return false;
            break;
        case D3DVSD_TOKEN_STREAM:
            // One stream (0) feeds the shader here; tessellator streams are not drawn.
            if (t & 0x1FFFFFFFu) return false;
            if (haveStream) return false;
            haveStream = true;
            break;
        case D3DVSD_TOKEN_STREAMDATA: {
            if (!haveStream) return false;
            if (t & 0x10000000u) { // skip
                const DWORD dwords = (t >> 16) & 0xF;
                offset += dwords * 4;
                break;
            }
            const DWORD type = (t >> 16) & 0xF;
            const DWORD reg = t & 0x1F;
            if ((t & 0x0FF0FFE0u) != 0 || type > D3DVSDT_SHORT4 || reg >= VS_INPUTS) return false;
            if (declared & (1u << reg)) return false;
            declared |= 1u << reg;
            static const UINT sizes[8] = {4, 8, 12, 16, 4, 4, 4, 8};
            out.inputs.push_back(VertexShaderInput{(int)reg, type, offset});
            offset += sizes[type];
            break;
        }
        case D3DVSD_TOKEN_CONSTMEM: {
            const DWORD reg = t & 0x7F;
            const DWORD n = (t >> 25) & 0xF;
            if ((t & 0x01FFFF80u) != 0 || n == 0 || reg + n > VS_CONSTANTS) return false;
            if (count - i - 1 < (size_t)n * 4) return false;
            for (DWORD k = 0; k < n; ++k) {
                std::array<float, 4> v;
                std::memcpy(v.data(), tokens + i + 1 + 4 * k, 16);
                out.constants.emplace_back(reg + k, v);
            }
            i += (size_t)n * 4;
            break;
        }
        default: return false; // tessellator, extensions and unknown tokens
        }
        if (offset > 4096) return false;
    }
    return false; // no end token
}

bool DecodeVertexShaderFunction(const DWORD* tokens, size_t count, VertexShaderProgram& out)
{
    out = VertexShaderProgram();
    if (!tokens || count < 2) return false;
    if (tokens[0] != D3DVS_VERSION(1, 1) && tokens[0] != D3DVS_VERSION(1, 0)) return false;
    size_t i = 1;
    while (i < count) {
        const DWORD t = tokens[i++];
        if (t == END_TOKEN) return true;
        if ((t & 0xFFFF) == COMMENT_OPCODE && !(t & PARAM_BIT)) {
            const size_t length = (t >> 16) & 0x7FFF;
            if (length > count - i) return false;
            i += length;
            continue;
        }
        if (t & 0xFFFF0000u) return false;
        if (t == OP_NOP) continue;
        if (t == OP_DEF) {
            if (count - i < 5) return false;
            VsDestination d;
            const DWORD dt = tokens[i];
            if (!(dt & PARAM_BIT) || ((dt >> 28) & 7) != REG_CONST || (dt & 0x1FFF) >= VS_CONSTANTS) return false;
            (void)d;
            std::array<float, 4> v;
            std::memcpy(v.data(), tokens + i + 1, 16);
            out.definitions.emplace_back(dt & 0x1FFF, v);
            i += 5;
            continue;
        }
        const OpInfo* info = nullptr;
        for (const OpInfo& o : OPS)
            if (o.code == t) info = &o;
        if (!info) return false;
        if (count - i < (size_t)info->sources + 1) return false;
        VsInstruction in{};
        in.op = info->op;
        in.sources = (uint8_t)info->sources;
        if (!DecodeDestination(tokens[i++], in.dst)) return false;
        for (int k = 0; k < info->sources; ++k) {
            const int rows = (k == 1 && info->rows) ? info->rows : 1;
            if (!DecodeSource(tokens[i++], rows, in.src[k])) return false;
            for (int r = 0; r < rows; ++r) {
                if (in.src[k].file == VS_INPUT) out.inputsRead |= 1u << (in.src[k].index + r);
                if (in.src[k].file == VS_TEMP) out.tempsRead |= 1u << (in.src[k].index + r);
            }
        }
        if (in.dst.file == VS_ADDRESS) {
            // Only mov writes a0, and only its x.
            if (in.op != VsOp::Mov || in.dst.mask != 1) return false;
            in.op = VsOp::MovA;
        }
        if (in.dst.file == VS_OPOS) out.writesPosition = true;
        if (in.dst.file == VS_OT) out.texcoordsWritten |= 1u << in.dst.index;
        out.code.push_back(in);
    }
    return false; // no end token
}

void VertexShaderMachine::FetchInputs(const VertexShaderDeclaration& declaration, const uint8_t* bytes, UINT stride,
                                      UINT first, int n)
{
    // Undeclared registers read (0, 0, 0, 1); declared ones fill what their type lacks the same way.
    for (int r = 0; r < VS_INPUTS; ++r)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                m_inputs[r][c][i] = c == 3 ? 1.0f : 0.0f;
    for (const VertexShaderInput& in : declaration.inputs) {
        float(*reg)[VS_BATCH] = m_inputs[in.reg];
        for (int i = 0; i < n; ++i) {
            const uint8_t* p = bytes + (size_t)(first + (UINT)i) * stride + in.offset;
            switch (in.type) {
            case D3DVSDT_FLOAT1:
            case D3DVSDT_FLOAT2:
            case D3DVSDT_FLOAT3:
            case D3DVSDT_FLOAT4:
                for (DWORD c = 0; c <= in.type; ++c)
                    reg[c][i] = LoadFloat(p + 4 * c);
                break;
            case D3DVSDT_D3DCOLOR: // ARGB bytes to (r, g, b, a)
                reg[0][i] = (float)p[2] / 255.0f;
                reg[1][i] = (float)p[1] / 255.0f;
                reg[2][i] = (float)p[0] / 255.0f;
                reg[3][i] = (float)p[3] / 255.0f;
                break;
            case D3DVSDT_UBYTE4:
                for (int c = 0; c < 4; ++c)
                    reg[c][i] = (float)p[c];
                break;
            case D3DVSDT_SHORT2:
            case D3DVSDT_SHORT4:
                for (int c = 0; c < (in.type == D3DVSDT_SHORT2 ? 2 : 4); ++c) {
                    int16_t v;
                    std::memcpy(&v, p + 2 * c, 2);
                    reg[c][i] = (float)v;
                }
                break;
            default: break;
            }
        }
    }
}

float* VertexShaderMachine::Register(VsFile file, int index, int component)
{
    switch (file) {
    case VS_TEMP: return m_temps[index][component];
    case VS_INPUT: return m_inputs[index][component];
    case VS_OPOS: return m_position[component];
    case VS_OFOG: return m_fog[component];
    case VS_OPTS: return m_point[component];
    case VS_OD: return m_colours[index][component];
    case VS_OT: return m_texcoords[index][component];
    default: return m_result[component];
    }
}

void VertexShaderMachine::Load(const VsSource& s, const float (*constants)[4], int n, float (*scratch)[VS_BATCH],
                               const float** view)
{
    // A register read as it is needs no copy: the operation reads the swizzled components in place.
    if (s.file != VS_CONST && !s.negate) {
        for (int c = 0; c < 4; ++c) view[c] = Register(s.file, s.index, s.swizzle[c]);
        return;
    }
    for (int c = 0; c < 4; ++c) view[c] = scratch[c];
    float(*out)[VS_BATCH] = scratch;
    const float sign = s.negate ? -1.0f : 1.0f;
    if (s.file == VS_CONST) {
        if (!s.relative) {
            for (int c = 0; c < 4; ++c) {
                const float v = sign * constants[s.index][s.swizzle[c]];
                for (int i = 0; i < n; ++i)
                    out[c][i] = v;
            }
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int r = (int)s.index + m_address[i];
            const bool inside = r >= 0 && r < VS_CONSTANTS;
            for (int c = 0; c < 4; ++c)
                out[c][i] = inside ? sign * constants[r][s.swizzle[c]] : 0.0f;
        }
        return;
    }
    for (int c = 0; c < 4; ++c) {
        const float* p = Register(s.file, s.index, s.swizzle[c]);
        for (int i = 0; i < n; ++i)
            out[c][i] = sign * p[i];
    }
}

void VertexShaderMachine::Run(const VertexShaderProgram& program, const float (*constants)[4], int n,
                              VertexShaderOutputs& out)
{
    // Registers start at zero for every vertex (position w too, so an unwritten oPos is clipped away).
    // Only what is read (temporaries) or handed on (outputs) needs clearing.
    for (int t = 0; t < VS_TEMPS; ++t)
        if (program.tempsRead & (1u << t)) std::memset(m_temps[t], 0, sizeof(m_temps[t]));
    std::memset(m_position, 0, sizeof(m_position));
    std::memset(m_colours, 0, sizeof(m_colours));
    std::memset(m_texcoords, 0, sizeof(m_texcoords[0]) * 4);
    std::memset(m_fog, 0, sizeof(m_fog));
    std::memset(m_point, 0, sizeof(m_point));
    std::memset(m_address, 0, sizeof(m_address));
    const float inf = std::numeric_limits<float>::infinity();
    const float* a[4];
    const float* b[4];
    const float* c3[4];
    const float** views[3] = {a, b, c3};
    float(*r)[VS_BATCH] = m_result;

    for (const VsInstruction& in : program.code) {
        for (int k = 0; k < in.sources; ++k)
            Load(in.src[k], constants, n, m_source[k], views[k]);
        const int rows = MatrixRows(in.op);
        switch (in.op) {
        case VsOp::Mov:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i];
            break;
        case VsOp::MovA:
            for (int i = 0; i < n; ++i) {
                const float f = std::floor(a[0][i]);
                // Far outside every constant anyway; keeps the conversion defined.
                m_address[i] = f > -1024.0f && f < 1024.0f ? (int)f : 1024;
            }
            continue;
        case VsOp::Add:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] + b[c][i];
            break;
        case VsOp::Sub:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] - b[c][i];
            break;
        case VsOp::Mad:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] * b[c][i] + c3[c][i];
            break;
        case VsOp::Mul:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] * b[c][i];
            break;
        case VsOp::Min:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] < b[c][i] ? a[c][i] : b[c][i];
            break;
        case VsOp::Max:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] >= b[c][i] ? a[c][i] : b[c][i];
            break;
        case VsOp::Slt:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] < b[c][i] ? 1.0f : 0.0f;
            break;
        case VsOp::Sge:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] >= b[c][i] ? 1.0f : 0.0f;
            break;
        case VsOp::Dp3:
            for (int i = 0; i < n; ++i) {
                const float d = a[0][i] * b[0][i] + a[1][i] * b[1][i] + a[2][i] * b[2][i];
                r[0][i] = r[1][i] = r[2][i] = r[3][i] = d;
            }
            break;
        case VsOp::Dp4:
            for (int i = 0; i < n; ++i) {
                const float d = a[0][i] * b[0][i] + a[1][i] * b[1][i] + a[2][i] * b[2][i] + a[3][i] * b[3][i];
                r[0][i] = r[1][i] = r[2][i] = r[3][i] = d;
            }
            break;
        case VsOp::M4x4:
        case VsOp::M4x3:
        case VsOp::M3x4:
        case VsOp::M3x3:
        case VsOp::M3x2: {
            // Row k of the matrix is the register after the second source's by k.
            const bool four = in.op == VsOp::M4x4 || in.op == VsOp::M4x3;
            for (int k = 0; k < 4; ++k) {
                if (k >= rows) {
                    for (int i = 0; i < n; ++i) r[k][i] = 0.0f;
                    continue;
                }
                VsSource row = in.src[1];
                row.index = (uint16_t)(row.index + k);
                Load(row, constants, n, m_source[1], b);
                for (int i = 0; i < n; ++i) {
                    float d = a[0][i] * b[0][i] + a[1][i] * b[1][i] + a[2][i] * b[2][i];
                    if (four) d += a[3][i] * b[3][i];
                    r[k][i] = d;
                }
            }
            break;
        }
        case VsOp::Rcp:
            for (int i = 0; i < n; ++i) {
                const float w = a[3][i];
                const float v = w == 1.0f ? 1.0f : w == 0.0f ? inf : 1.0f / w;
                r[0][i] = r[1][i] = r[2][i] = r[3][i] = v;
            }
            break;
        case VsOp::Rsq:
            for (int i = 0; i < n; ++i) {
                const float w = std::fabs(a[3][i]);
                const float v = w == 1.0f ? 1.0f : w == 0.0f ? inf : 1.0f / std::sqrt(w);
                r[0][i] = r[1][i] = r[2][i] = r[3][i] = v;
            }
            break;
        case VsOp::Exp:
            for (int i = 0; i < n; ++i) {
                const float v = std::exp2(a[3][i]);
                r[0][i] = r[1][i] = r[2][i] = r[3][i] = v;
            }
            break;
        case VsOp::Log:
            for (int i = 0; i < n; ++i) {
                const float w = std::fabs(a[3][i]);
                const float v = w == 0.0f ? -inf : std::log2(w);
                r[0][i] = r[1][i] = r[2][i] = r[3][i] = v;
            }
            break;
        case VsOp::Expp:
            for (int i = 0; i < n; ++i) {
                const float w = a[3][i];
                const float f = std::floor(w);
                r[0][i] = std::exp2(f);
                r[1][i] = w - f;
                r[2][i] = std::exp2(w);
                r[3][i] = 1.0f;
            }
            break;
        case VsOp::Logp:
            for (int i = 0; i < n; ++i) {
                const float w = std::fabs(a[3][i]);
                if (w == 0.0f) {
                    r[0][i] = r[1][i] = r[2][i] = -inf;
                } else if (!std::isfinite(w)) {
                    r[0][i] = r[1][i] = r[2][i] = w;
                } else {
                    int e = 0;
                    const float m = std::frexp(w, &e); // w = m * 2^e, m in [0.5, 1)
                    r[0][i] = (float)(e - 1);
                    r[1][i] = 2.0f * m;
                    r[2][i] = std::log2(w);
                }
                r[3][i] = 1.0f;
            }
            break;
        case VsOp::Frc:
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < n; ++i) r[c][i] = a[c][i] - std::floor(a[c][i]);
            break;
        case VsOp::Lit:
            for (int i = 0; i < n; ++i) {
                const float nl = a[0][i], nh = a[1][i];
                float power = a[3][i];
                power = power < -128.0f ? -128.0f : power > 128.0f ? 128.0f : power;
                r[0][i] = 1.0f;
                r[1][i] = nl > 0.0f ? nl : 0.0f;
                r[2][i] = nl > 0.0f ? (nh > 0.0f ? std::pow(nh, power) : (power == 0.0f ? 1.0f : 0.0f)) : 0.0f;
                r[3][i] = 1.0f;
            }
            break;
        case VsOp::Dst:
            for (int i = 0; i < n; ++i) {
                r[0][i] = 1.0f;
                r[1][i] = a[1][i] * b[1][i];
                r[2][i] = a[2][i];
                r[3][i] = b[3][i];
            }
            break;
        }
        for (int c = 0; c < 4; ++c) {
            if (!(in.dst.mask & (1u << c))) continue;
            float* d = Register(in.dst.file, in.dst.index, c);
            std::memcpy(d, r[c], sizeof(float) * (size_t)n);
        }
    }

    auto saturate = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }; // NaN gives 0
    for (int c = 0; c < 4; ++c) {
        std::memcpy(out.position[c], m_position[c], sizeof(float) * (size_t)n);
        for (int i = 0; i < n; ++i) {
            out.diffuse[c][i] = saturate(m_colours[0][c][i]);
            out.specular[c][i] = saturate(m_colours[1][c][i]);
        }
        for (int t = 0; t < 4; ++t)
            std::memcpy(out.texcoord[t][c], m_texcoords[t][c], sizeof(float) * (size_t)n);
    }
    std::memcpy(out.fog, m_fog[0], sizeof(float) * (size_t)n);
    std::memcpy(out.pointSize, m_point[0], sizeof(float) * (size_t)n);
}

void ReferenceRunVertexShader(const VertexShaderProgram& program, const float (*constants)[4],
                              const float (*inputs)[4], float outputs[30])
{
    struct V {
        float c[4];
    };
    V temps[VS_TEMPS] = {}, pos = {}, colours[2] = {}, tex[VS_TEXCOORDS] = {}, fog = {}, pts = {};
    int a0 = 0;
    const float inf = std::numeric_limits<float>::infinity();
    auto fetch = [&](const VsSource& s, int rowOffset) {
        V raw = {};
        if (s.file == VS_CONST) {
            const int r = (int)s.index + rowOffset + (s.relative ? a0 : 0);
            if (r >= 0 && r < VS_CONSTANTS)
                for (int c = 0; c < 4; ++c) raw.c[c] = constants[r][c];
        } else if (s.file == VS_TEMP) {
            raw = temps[s.index + rowOffset];
        } else {
            for (int c = 0; c < 4; ++c) raw.c[c] = inputs[s.index + rowOffset][c];
        }
        V out;
        for (int c = 0; c < 4; ++c) out.c[c] = (s.negate ? -1.0f : 1.0f) * raw.c[s.swizzle[c]];
        return out;
    };
    for (const VsInstruction& in : program.code) {
        V a = in.sources > 0 ? fetch(in.src[0], 0) : V{};
        V b = in.sources > 1 ? fetch(in.src[1], 0) : V{};
        V c = in.sources > 2 ? fetch(in.src[2], 0) : V{};
        V r = {};
        auto all = [&](float v) { r.c[0] = r.c[1] = r.c[2] = r.c[3] = v; };
        auto dot = [](const V& x, const V& y, int n) {
            float d = 0.0f;
            for (int k = 0; k < n; ++k) d += x.c[k] * y.c[k];
            return d;
        };
        switch (in.op) {
        case VsOp::Mov: r = a; break;
        case VsOp::MovA: {
            const float f = std::floor(a.c[0]);
            a0 = f > -1024.0f && f < 1024.0f ? (int)f : 1024;
            continue;
        }
        case VsOp::Add: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] + b.c[k]; break;
        case VsOp::Sub: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] - b.c[k]; break;
        case VsOp::Mad: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] * b.c[k] + c.c[k]; break;
        case VsOp::Mul: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] * b.c[k]; break;
        case VsOp::Min: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] < b.c[k] ? a.c[k] : b.c[k]; break;
        case VsOp::Max: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] >= b.c[k] ? a.c[k] : b.c[k]; break;
        case VsOp::Slt: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] < b.c[k] ? 1.0f : 0.0f; break;
        case VsOp::Sge: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] >= b.c[k] ? 1.0f : 0.0f; break;
        case VsOp::Dp3: all(dot(a, b, 3)); break;
        case VsOp::Dp4: all(dot(a, b, 4)); break;
        case VsOp::M4x4: case VsOp::M4x3: case VsOp::M3x4: case VsOp::M3x3: case VsOp::M3x2: {
            const int n = (in.op == VsOp::M4x4 || in.op == VsOp::M4x3) ? 4 : 3;
            for (int k = 0; k < MatrixRows(in.op); ++k) r.c[k] = dot(a, fetch(in.src[1], k), n);
            break;
        }
        case VsOp::Rcp: {
            const float w = a.c[3];
            all(w == 1.0f ? 1.0f : w == 0.0f ? inf : 1.0f / w);
            break;
        }
        case VsOp::Rsq: {
            const float w = std::fabs(a.c[3]);
            all(w == 1.0f ? 1.0f : w == 0.0f ? inf : 1.0f / std::sqrt(w));
            break;
        }
        case VsOp::Exp: all(std::exp2(a.c[3])); break;
        case VsOp::Log: {
            const float w = std::fabs(a.c[3]);
            all(w == 0.0f ? -inf : std::log2(w));
            break;
        }
        case VsOp::Expp: {
            const float f = std::floor(a.c[3]);
            r.c[0] = std::exp2(f), r.c[1] = a.c[3] - f, r.c[2] = std::exp2(a.c[3]), r.c[3] = 1.0f;
            break;
        }
        case VsOp::Logp: {
            const float w = std::fabs(a.c[3]);
            if (w == 0.0f) {
                r.c[0] = r.c[1] = r.c[2] = -inf;
            } else if (!std::isfinite(w)) {
                r.c[0] = r.c[1] = r.c[2] = w;
            } else {
                int e = 0;
                const float m = std::frexp(w, &e);
                r.c[0] = (float)(e - 1), r.c[1] = 2.0f * m, r.c[2] = std::log2(w);
            }
            r.c[3] = 1.0f;
            break;
        }
        case VsOp::Frc: for (int k = 0; k < 4; ++k) r.c[k] = a.c[k] - std::floor(a.c[k]); break;
        case VsOp::Lit: {
            const float power = std::fmin(128.0f, std::fmax(-128.0f, a.c[3]));
            r.c[0] = r.c[3] = 1.0f;
            r.c[1] = a.c[0] > 0.0f ? a.c[0] : 0.0f;
            r.c[2] = a.c[0] > 0.0f ? (a.c[1] > 0.0f ? std::pow(a.c[1], power) : (power == 0.0f ? 1.0f : 0.0f)) : 0.0f;
            break;
        }
        case VsOp::Dst: r.c[0] = 1.0f, r.c[1] = a.c[1] * b.c[1], r.c[2] = a.c[2], r.c[3] = b.c[3]; break;
        }
        V* d = nullptr;
        switch (in.dst.file) {
        case VS_TEMP: d = &temps[in.dst.index]; break;
        case VS_OPOS: d = &pos; break;
        case VS_OFOG: d = &fog; break;
        case VS_OPTS: d = &pts; break;
        case VS_OD: d = &colours[in.dst.index]; break;
        case VS_OT: d = &tex[in.dst.index]; break;
        default: break;
        }
        if (d)
            for (int k = 0; k < 4; ++k)
                if (in.dst.mask & (1u << k)) d->c[k] = r.c[k];
    }
    auto saturate = [](float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; };
    for (int k = 0; k < 4; ++k) {
        outputs[k] = pos.c[k];
        outputs[4 + k] = saturate(colours[0].c[k]);
        outputs[8 + k] = saturate(colours[1].c[k]);
        for (int t = 0; t < 4; ++t) outputs[12 + 4 * t + k] = tex[t].c[k];
    }
    outputs[28] = fog.c[0];
    outputs[29] = pts.c[0];
}

} // namespace vxd3d8
