// VX3D_Standard_MeshVB: a mesh drawn from its vertex buffers with Direct3D's
// fixed-function transform and lighting (the frame's directional lights
// become Direct3D lights 0..7). The mesh makes it for render flag 1.
#pragma once

#include "VX3D_MeshVB_Imp.h"

class VX3D_Standard_MeshVB : public VX3D_MeshVB_Imp
{
public:
    // Null when the buffers could not be built; the mesh then uses the workspace.
    static VX3D_Standard_MeshVB* Create(VX3D_Mesh* mesh);

    bool IsSupported(VX3D_Device* device) override;
    void PrepareRender() override;
    void RenderGroup(int group, VX3D_LightingMaterial* lighting, VX3D_TextureMaterial* material,
                     DynArray<VX3D_Texture*>& textures) override;
    bool BuildGroup(int group) override;

    static constexpr u32 kStride = 32;
    static constexpr int kMaxLights = 8;
};
