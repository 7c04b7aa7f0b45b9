// Vertex throughput of the Direct3D 8 stand-in's vertex stage: vertices per
// second through fixed-function transform and lighting (a directional and a
// point light, and one to eight directional lights), and through the dot3
// sample shader, over a mesh-sized array of 68-byte vertices.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/D3DX8/D3DX8.h"
#include "Platform/Direct3D8/Direct3D8_VertexProcessing.h"

namespace {

using namespace vxd3d8;

constexpr UINT COUNT = 16384;
constexpr UINT STRIDE = 68; // the dot3 layout; the fixed-function draw reads position, normal, uv from it

// Field order is a contract with both benchmarks: the fixed-function format takes the first 32
// bytes (p, n, uv), and the shader declaration walks all 17 floats in this order, 17 x 4 = 68
// bytes.
struct Dot3Vertex {
    float p[3], n[3], uv[2], s[3], t[3], sxt[3];
};
static_assert(sizeof(Dot3Vertex) == STRIDE, "dot3 vertex layout");

// Points spiralling over a sphere of radius 20 about the origin, with an orthonormal frame at
// each. For i = 0 both angles are 0, so n = (0, 1, 0), p = (0, 20, 0), s = (0, 0, 1) and t = (1,
// 0, 0).
std::vector<Dot3Vertex> Vertices()
{
    std::vector<Dot3Vertex> v(COUNT);
    for (UINT i = 0; i < COUNT; ++i) {
        const float a = (float)i * 0.01f, b = (float)i * 0.003f;
        Dot3Vertex& d = v[i];
        d.n[0] = std::cos(a) * std::sin(b), d.n[1] = std::cos(b), d.n[2] = std::sin(a) * std::sin(b);
        for (int k = 0; k < 3; ++k) d.p[k] = 20.0f * d.n[k];
        d.uv[0] = a, d.uv[1] = b;
        d.s[0] = -std::sin(a), d.s[1] = 0.0f, d.s[2] = std::cos(a);
        // This is the cross product n x s with the terms in s[1] dropped, since that is 0; s x t
        // then gives n back, so sxt can be copied from n below.
        d.t[0] = d.n[1] * d.s[2], d.t[1] = d.n[2] * d.s[0] - d.n[0] * d.s[2], d.t[2] = -d.n[1] * d.s[0];
        for (int k = 0; k < 3; ++k) d.sxt[k] = d.n[k];
    }
    return v;
}

// Identity plus a move along z. The offset sits in the fourth row because Direct3D multiplies row
// vectors from the left.
D3DMATRIX Matrix(float tz)
{
    D3DMATRIX m;
    std::memset(&m, 0, sizeof(m));
    m._11 = m._22 = m._33 = m._44 = 1.0f;
    m._43 = tz;
    return m;
}

void FixedFunction(benchmark::State& state)
{
    const int lights = (int)state.range(0);
    const std::vector<Dot3Vertex> vertices = Vertices();
    D3DMATRIX projection;
    std::memset(&projection, 0, sizeof(projection));
    // With the sphere moved to z = 60, w equals z and runs from 40 to 80, while x stays within 20
    // and y within 1.3 x 20 = 26, so the whole sphere lies inside the view volume.
    projection._11 = 1.0f, projection._22 = 1.3f, projection._33 = 1.01f, projection._34 = 1.0f;
    projection._43 = -1.0f;
    D3DMATERIAL8 material{};
    material.Diffuse = {1.0f, 0.8f, 0.6f, 1.0f};
    material.Ambient = material.Emissive = {0.1f, 0.1f, 0.1f, 1.0f};
    D3DLIGHT8 light[VP_MAX_LIGHTS] = {};
    for (int l = 0; l < VP_MAX_LIGHTS; ++l) {
        light[l].Type = D3DLIGHT_DIRECTIONAL;
        light[l].Diffuse = {0.5f, 0.5f, 0.5f, 1.0f};
        light[l].Direction = {std::cos((float)l), -0.5f, std::sin((float)l)};
    }
    // This replaces slot 1, so it counts only when at least two lights are passed on, as in the
    // {2, 1} case.
    if (state.range(1)) { // the second light a point light with range and attenuation
        light[1].Type = D3DLIGHT_POINT;
        light[1].Position = {10.0f, 10.0f, 40.0f};
        light[1].Range = 100.0f;
        light[1].Attenuation0 = 1.0f;
        light[1].Attenuation1 = 0.01f;
    }
    // States not set here stay zero rather than taking Direct3D's defaults.
    DWORD rs[256] = {};
    rs[D3DRS_LIGHTING] = TRUE;
    rs[D3DRS_COLORVERTEX] = TRUE;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    rs[D3DRS_AMBIENT] = 0x00202020;
    FixedFunctionSetup setup;
    BuildFixedFunctionSetup(Matrix(60.0f), Matrix(0.0f), projection, material, light, lights, rs, setup);
    // No vertex colour is in this format, and Direct3D's rule for a missing COLOR1 source is to
    // use the material's diffuse colour.
    const VertexFormat format = DecodeVertexFormat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // The output array and the setup are made ahead of the loop, so neither allocation nor setup
    // is timed.
    std::vector<ClipVertex> out(COUNT);
    for (auto _ : state) {
        ProcessFixedFunction(setup, format, reinterpret_cast<const uint8_t*>(vertices.data()), STRIDE, 0, COUNT,
                             out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed((int64_t)state.iterations() * COUNT);
}
BENCHMARK(FixedFunction)->ArgNames({"lights", "point"})->Args({1, 0})->Args({2, 1})->Args({8, 0});

void Dot3Shader(benchmark::State& state)
{
    std::ifstream in(VX3D_SOURCE_ROOT "/Vexor3D/Shaders/dot3_directional.nvv");
    std::stringstream text;
    text << in.rdbuf();
    const std::string source = text.str();
    LPD3DXBUFFER code = nullptr;
    if (FAILED(D3DXAssembleShader(source.c_str(), (UINT)source.size(), 0, nullptr, &code, nullptr)) || !code) {
        state.SkipWithError("the dot3 shader did not assemble");
        return;
    }
    VertexShaderProgram program;
    // The buffer size is in bytes, the decoder's count in DWORD tokens, hence the division by 4.
    DecodeVertexShaderFunction(static_cast<const DWORD*>(code->GetBufferPointer()), code->GetBufferSize() / 4,
                               program);
    code->Release();
    // Registers 0 to 5 follow Dot3Vertex field by field (12 + 12 + 8 + 12 + 12 + 12 = 68 bytes);
    // change both together.
    const DWORD declarationTokens[] = {D3DVSD_STREAM(0),
                                       D3DVSD_REG(0, D3DVSDT_FLOAT3),
                                       D3DVSD_REG(1, D3DVSDT_FLOAT3),
                                       D3DVSD_REG(2, D3DVSDT_FLOAT2),
                                       D3DVSD_REG(3, D3DVSDT_FLOAT3),
                                       D3DVSD_REG(4, D3DVSDT_FLOAT3),
                                       D3DVSD_REG(5, D3DVSDT_FLOAT3),
                                       D3DVSD_END()};
    VertexShaderDeclaration declaration;
    DecodeVertexShaderDeclaration(declarationTokens, sizeof(declarationTokens) / 4, declaration);
    float constants[VS_CONSTANTS][4] = {};
    for (int c = 0; c < 4; ++c) constants[0][c] = 1.0f, constants[1][c] = 0.5f;
    // Registers 2 to 5 become the rows of an identity matrix.
    for (int r = 0; r < 4; ++r) constants[2 + r][r] = 1.0f;
    constants[6][0] = 0.3f, constants[6][1] = 0.8f, constants[6][2] = -0.5f;
    const std::vector<Dot3Vertex> vertices = Vertices();
    std::vector<ClipVertex> out(COUNT);
    // One machine serves all iterations, so its construction stays out of the timing.
    VertexShaderMachine* machine = new VertexShaderMachine();
    for (auto _ : state) {
        ProcessVertexShader(*machine, program, declaration, constants,
                            reinterpret_cast<const uint8_t*>(vertices.data()), STRIDE, 0, COUNT, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    delete machine;
    state.SetItemsProcessed((int64_t)state.iterations() * COUNT);
}
BENCHMARK(Dot3Shader);

} // namespace

BENCHMARK_MAIN();
