// VX3D_Dot3Material: the texture material "dot3_bump". Meshes that carry a normal
// map (texture slot 1, render flag 4) draw it in two passes; others in one.
#pragma once

#include "VX3D_TextureMaterial.h"

// Render flag of a mesh whose texture list holds a normal map.
constexpr u32 VX3D_RENDER_FLAG_DOT3 = 4;

class VX3D_Dot3Material : public VX3D_TextureMaterial
{
public:
    using VX3D_TextureMaterial::VX3D_TextureMaterial;

    void SetRenderState() override;
    int GetPassCount(VX3D_TextureList& textures, u32 renderFlags) override;
    void SetPassRenderState(int pass, VX3D_TextureList& textures) override;
};
