// Fuzzes the vertex-shader path of the Direct3D 8 stand-in: the input as
// assembler source (whatever assembles is decoded and run over a batch of
// vertices read from the input itself), and the input as raw function and
// declaration tokens, which the decoders must refuse or accept without
// reading past them.
#include "Platform/D3DX8/D3DX8.h"
#include "Platform/Direct3D8/Direct3D8_VertexProcessing.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

void RunDecoded(const vxd3d8::VertexShaderProgram& program, const uint8_t* data, size_t size)
{
    using namespace vxd3d8;
    static VertexShaderMachine machine;
    // Sixteen float4 registers of stream 0, filled from the input bytes (repeated).
    std::vector<DWORD> declarationTokens = {D3DVSD_STREAM(0)};
    for (DWORD r = 0; r < VS_INPUTS; ++r)
        declarationTokens.push_back(D3DVSD_REG(r, D3DVSDT_FLOAT4));
    declarationTokens.push_back(D3DVSD_END());
    VertexShaderDeclaration declaration;
    if (!DecodeVertexShaderDeclaration(declarationTokens.data(), declarationTokens.size(), declaration))
        return;
    const UINT stride = declaration.size;
    const UINT count = 70; // more than one batch
    std::vector<uint8_t> vertices(size_t(stride) * count, 0);
    for (size_t i = 0; i < vertices.size() && size > 0; ++i)
        vertices[i] = data[i % size];
    float constants[VS_CONSTANTS][4];
    for (int r = 0; r < VS_CONSTANTS; ++r)
        for (int c = 0; c < 4; ++c)
            constants[r][c] = float(r) * 0.25f - float(c);
    for (const auto& d : program.definitions)
        std::memcpy(constants[d.first], d.second.data(), 16);
    std::vector<ClipVertex> out(count);
    ProcessVertexShader(machine, program, declaration, constants, vertices.data(), stride, 0, count, out.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace vxd3d8;
    LPD3DXBUFFER code = nullptr;
    LPD3DXBUFFER errors = nullptr;
    if (SUCCEEDED(D3DXAssembleShader(data, UINT(size), D3DXASM_SKIPVALIDATION, nullptr, &code, &errors)) && code)
    {
        VertexShaderProgram program;
        if (DecodeVertexShaderFunction(static_cast<const DWORD*>(code->GetBufferPointer()),
                                       code->GetBufferSize() / 4, program))
            RunDecoded(program, data, size);
    }
    if (code)
        code->Release();
    if (errors)
        errors->Release();

    // The same bytes as tokens.
    std::vector<DWORD> tokens(size / 4);
    if (!tokens.empty())
        std::memcpy(tokens.data(), data, tokens.size() * 4);
    VertexShaderProgram program;
    if (DecodeVertexShaderFunction(tokens.data(), tokens.size(), program))
        RunDecoded(program, data, size);
    VertexShaderDeclaration declaration;
    DecodeVertexShaderDeclaration(tokens.data(), tokens.size(), declaration);
    return 0;
}
