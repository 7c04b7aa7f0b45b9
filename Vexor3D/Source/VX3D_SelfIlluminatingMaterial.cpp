// The self-illuminating material: lit pass, then the texture again unlit.
#include "VX3D_SelfIlluminatingMaterial.h"

#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Util.h"

// Makes the material current with source-alpha blending, then has the same geometry drawn twice.
// The drawing code asks GetPassCount, calls SetPassRenderState with 0 and then 1 before each draw,
// and gets the base class's textured state first and the second-pass state after it.
void VX3D_SelfIlluminatingMaterial::SetRenderState()
{
    MakeCurrent(false);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (device != nullptr)
        device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, false);
}

int VX3D_SelfIlluminatingMaterial::GetPassCount(VX3D_TextureList&, u32)
{
    return 2;
}

void VX3D_SelfIlluminatingMaterial::SetPassRenderState(int pass, VX3D_TextureList& textures)
{
    if (pass == 0)
        VX3D_TextureMaterial::SetPassRenderState(0, textures);
    else if (pass == 1)
        SetSecondPassState();
    else
        VX3D_Warning("VX3D_SelfIlluminatingMaterial::SetPassRenderState invalid pass number: %i\n", pass);
}
