// VX3D_Dot3_MeshVB: a mesh drawn from vertex buffers that carry a tangent frame
// per vertex, through the vertex shader "shaders\dot3_directional.nvv": one
// additive pass per light that reaches the mesh (its colour in the texture
// factor, its tangent-space direction from the shader), then the base texture
// pass, then a self-illumination pass for render flag 4. The mesh makes it for
// render flag 2.
#pragma once

#include "Math/Math3D.h"
#include "VX3D_MeshVB_Imp.h"

struct ID3DXBuffer;
struct IDirect3DDevice8;
struct LightRecord;
class VX3D_Light;

class VX3D_Dot3_MeshVB : public VX3D_MeshVB_Imp
{
public:
    // Null when the buffers could not be built; the mesh then uses the workspace.
    static VX3D_Dot3_MeshVB* Create(VX3D_Mesh* mesh);

    bool IsSupported(VX3D_Device* device) override;
    void PrepareRender() override;
    void RenderGroup(int group, VX3D_LightingMaterial* lighting, VX3D_TextureMaterial* material,
                     DynArray<VX3D_Texture*>& textures) override;
    bool BuildGroup(int group) override;

    // Assembles and registers the shader once per process (again after a failure).
    static void LoadShader();
    // Engine shut-down: the assembled code and the registered shader go.
    static void ReleaseShader();
    static u32 GetShaderHandle() { return s_shader_handle; }
    static bool HasShaderCode() { return s_shader_code != nullptr; }
    // The shader's input declaration: stream 0, v0..v5 as in VX3D_Dot3Vertex.
    static const u32* GetDeclaration();

    static constexpr u32 kStride = 68;
    static constexpr const char* kShaderFile = "shaders\\dot3_directional.nvv";

    void SetFixedConstants(IDirect3DDevice8* d3d);
    void SetTransformConstants(IDirect3DDevice8* d3d);
    void SetLightVector(IDirect3DDevice8* d3d, VX3D_Light* light);
    void RenderLightPass(IDirect3DDevice8* d3d, const LightRecord* record, const GroupBuffers* group,
                         VX3D_LightingMaterial* lighting);

private:
    static ID3DXBuffer* s_shader_code; // assembled function tokens, or null
    static u32 s_shader_handle;        // registry handle, VX3D_MESHVB_NO_HANDLE until registered
};
