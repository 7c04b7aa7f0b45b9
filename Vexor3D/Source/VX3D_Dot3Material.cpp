// The dot3 material. Its per-texel lighting passes need the native texture-stage
// states, which the device interface does not carry; until it does, the material
// draws its fallback: the texture pass, then the self-illumination pass.
#include "VX3D_Dot3Material.h"

#include "VX3D_Device.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Util.h"

void VX3D_Dot3Material::SetRenderState()
{
    MakeCurrent(false);
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Device* device = engine ? engine->GetCurrentDevice() : nullptr;
    if (device != nullptr)
        device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, false);
}

int VX3D_Dot3Material::GetPassCount(VX3D_TextureList&, u32 renderFlags)
{
    return (renderFlags & VX3D_RENDER_FLAG_DOT3) ? 2 : 1;
}

void VX3D_Dot3Material::SetPassRenderState(int pass, VX3D_TextureList& textures)
{
    VX3D_ASSERT_AT(textures.GetCount() >= 2 || pass == 0, "VX3D_Dot3Material.cpp", 40);
    if (pass == 0)
        VX3D_TextureMaterial::SetPassRenderState(0, textures);
    else if (pass == 1)
        SetSecondPassState();
}
