// Fixed-function vertex processing: untransformed vertices through WORLD,
// VIEW and PROJECTION into clip space, with Direct3D's vertex lighting
// (directional, point and spot lights, material and colour sources,
// ambient, specular) computed in camera space. Vertices go through in
// batches, each step a loop over the batch.
#pragma once

#include <cstdint>

#include "Platform/Direct3D8/Direct3D8.h"
#include "Platform/Direct3D8/Direct3D8_Clipping.h"
#include "Platform/Direct3D8/Direct3D8_VertexShader.h"

namespace vxd3d8 {

enum { VP_BATCH = 64, VP_MAX_LIGHTS = 8 };

// Where the parts of an FVF vertex lie (byte offsets, -1 when absent).
struct VertexFormat {
    bool pretransformed;
    bool drawable; // a position kind this stage takes
    UINT size;
    int normal;
    int diffuse;
    int specular;
    int texcoord[2];
    int texcoordFloats[2];
};

VertexFormat DecodeVertexFormat(DWORD fvf);

// Texture coordinate sets 0 and 1 of the vertex at p, (0, 0) for a set it does not have (v 0 for a
// one-float set).
void LoadTexcoords(const VertexFormat& format, const uint8_t* p, float t[2][2]);

// One enabled light, in camera space.
struct FixedFunctionLight {
    DWORD type;
    float diffuse[4], specular[4], ambient[4];
    float position[3];
    float direction[3]; // unit, the way the light shines
    float range;
    float falloff, attenuation[3];
    float cosHalfTheta, cosHalfPhi;
};

// Everything the fixed-function stage reads, gathered once per draw.
struct FixedFunctionSetup {
    float worldViewProjection[4][4];
    float worldView[4][4];
    float normalMatrix[3][3]; // inverse transpose of the world-view rotation part
    bool lighting;
    bool specular;
    bool normalize;
    bool localViewer;
    bool colorVertex;
    DWORD diffuseSource, ambientSource, specularSource, emissiveSource;
    D3DMATERIAL8 material;
    float ambient[4]; // D3DRS_AMBIENT
    int lightCount;
    FixedFunctionLight lights[VP_MAX_LIGHTS];
};

// Builds the set-up from the device's matrices, material, enabled lights (at most eight, in index order:
// `lights` holds `count` of them, in world space) and render states.
void BuildFixedFunctionSetup(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection,
                             const D3DMATERIAL8& material, const D3DLIGHT8* lights, int count,
                             const DWORD* renderStates, FixedFunctionSetup& out);

// Transforms and lights vertices first .. first + count - 1 of `bytes` (checked by the caller).
void ProcessFixedFunction(const FixedFunctionSetup& setup, const VertexFormat& format, const uint8_t* bytes,
                          UINT stride, UINT first, UINT count, ClipVertex* out);

// Runs the shader over vertices first .. first + count - 1 of `bytes` (checked by the caller).
void ProcessVertexShader(VertexShaderMachine& machine, const VertexShaderProgram& program,
                         const VertexShaderDeclaration& declaration, const float (*constants)[4],
                         const uint8_t* bytes, UINT stride, UINT first, UINT count, ClipVertex* out);

} // namespace vxd3d8
