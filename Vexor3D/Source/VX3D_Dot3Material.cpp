// The dot3 material: per-texel N.L from the normal map (pass 0) multiplied into the
// base texture (pass 1). Without hardware dot3, or with dot3 switched off, it draws
// like a texture material with a self-illumination second pass.
#include "VX3D_Dot3Material.h"

#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_StartupOptions.h"
#include "VX3D_Util.h"

#include "Platform/Direct3D8/Direct3D8.h"

static VX3D_Device* CurrentDevice()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetCurrentDevice() : nullptr;
}

// The Direct3D 8 device when the dot3 set-up applies to it, else null. The stage
// states go through that device's cache, which only it has.
static VX3D_DeviceDirectX8* Dot3Device(VX3D_Device* device)
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    const VX3D_StartupOptions* options = engine ? engine->GetStartupOptions() : nullptr;
    if (device == nullptr || (options != nullptr && options->m_dot3_off))
        return nullptr;
    if ((device->GetDisplayDeviceFlags() & VX3D_DISPLAY_HW_DOT3) == 0)
        return nullptr;
    // Device doubles in tests report the same device type, so the class is tested.
    return dynamic_cast<VX3D_DeviceDirectX8*>(device);
}

void VX3D_Dot3Material::SetRenderState()
{
    MakeCurrent(false);
    if (VX3D_Device* device = CurrentDevice())
        device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, false);
}

int VX3D_Dot3Material::GetPassCount(VX3D_TextureList&, u32 renderFlags)
{
    return (renderFlags & VX3D_RENDER_FLAG_DOT3) ? 2 : 1;
}

void VX3D_Dot3Material::SetPassRenderState(int pass, VX3D_TextureList& textures)
{
    VX3D_Device* device = CurrentDevice();
    VX3D_DeviceDirectX8* dot3 = Dot3Device(device);
    if (dot3 == nullptr)
    {
        if (pass == 0)
            VX3D_TextureMaterial::SetPassRenderState(0, textures);
        else if (pass == 1)
            SetSecondPassState();
        return;
    }
    VX3D_ASSERT_AT(textures.GetCount() >= 2, "VX3D_Dot3Material.cpp", 40);
    if (pass == 0)
    {
        dot3->SetTexture(textures[1], 0); // the normal map
        dot3->SetBlendMode(VX3D_BLEND_ONE, VX3D_BLEND_ZERO, false, true);
        dot3->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DOTPRODUCT3);
        dot3->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        dot3->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dot3->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        dot3->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dot3->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    }
    else if (pass == 1)
    {
        // The frame buffer is multiplied by the base texture.
        dot3->SetBlendMode(VX3D_BLEND_DESTCOLOR, VX3D_BLEND_ZERO, false, true);
        dot3->SetTexture(textures[0], 0);
        dot3->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dot3->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    }
    else
        VX3D_Warning("VX3D_Dot3Material::SetPassRenderState(): invalid pass number: %i\n", pass);
}
