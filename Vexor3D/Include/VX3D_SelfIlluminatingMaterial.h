// VX3D_SelfIlluminatingMaterial: a texture material drawn in two passes, the lit
// texture and then the same texture unlit, blended by its alpha (glowing windows,
// lamps). The engine's "self_illuminating" is the one instance.
#pragma once

#include "VX3D_TextureMaterial.h"

class VX3D_SelfIlluminatingMaterial : public VX3D_TextureMaterial
{
public:
    using VX3D_TextureMaterial::VX3D_TextureMaterial;

    void SetRenderState() override;
    int GetPassCount(VX3D_TextureList& textures, u32 renderFlags) override;
    void SetPassRenderState(int pass, VX3D_TextureList& textures) override;
};
