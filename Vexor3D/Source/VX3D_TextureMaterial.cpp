// Texture materials: device state for one textured surface, and the two-pass helpers.
#include "VX3D_TextureMaterial.h"

#include "VX3D_Database.h"
#include "VX3D_Device.h"
#include "VX3D_DeviceDirectX8.h"
#include "VX3D_DisplayDevice.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Instance.h"
#include "VX3D_Util.h"

#include "Platform/Direct3D8/Direct3D8.h"

// Turns the settings stored in a material into device state. Making a material current loads its
// fill mode and filters, and a pass then binds textures and sets blending. The device remembers
// its current material, and MakeCurrent skips the state calls when that has not changed. The
// TwoPass functions draw a base texture and then an alpha-blended overlay; TwoPassEndPasses has to
// follow them so that texture stage 1 does not affect later draws. Without a current device these
// routines leave the state alone.
static const char* const kTextureMaterialFile = "VX3D_TextureMaterial.cpp";

// Null both when there is no engine and when the engine has no current device, so callers need
// just one test.
static VX3D_Device* CurrentDevice()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetCurrentDevice() : nullptr;
}

// The faded current instance, or null.
static VX3D_Instance* FadedInstance()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    VX3D_Instance* instance = engine ? engine->GetCurrentInstance() : nullptr;
    return (instance != nullptr && instance->IsFaded()) ? instance : nullptr;
}

// A null database falls back to the engine's global one. With neither available the material joins
// no list.
static void JoinTextureMaterials(VX3D_TextureMaterial* material, VX3D_Database* database)
{
    if (database == nullptr)
    {
        VX3D_GraphicsEngine* engine = GetGraphicsEngine();
        database = engine ? engine->GetGlobalDatabase() : nullptr;
    }
    if (database != nullptr)
        database->AddTextureMaterial(material);
}

// The defaults describe an opaque surface: ONE and ZERO replace what is in the frame.
// SetRenderState recognises an opaque material by that ZERO destination factor.
VX3D_TextureMaterial::VX3D_TextureMaterial(VX3D_Database* database, const char* name)
    : VX3D_DatabaseElement(database, name), m_alpha_test(1), m_source_blend(VX3D_BLEND_ONE),
      m_destination_blend(VX3D_BLEND_ZERO), m_opacity(1.0f), m_fill_mode(VX3D_FILL_SOLID),
      m_mip_filter(VX3D_FILTER_POINT), m_filter(VX3D_FILTER_LINEAR), m_perspective(0)
{
    JoinTextureMaterials(this, database);
}

// Transparency is stored inverted, as opacity: 0.25 becomes 0.75. The value is not clamped here.
VX3D_TextureMaterial::VX3D_TextureMaterial(VX3D_Database* database, const char* name, int fill,
                                           float transparency, int filter, int mipFilter, int sourceBlend,
                                           int destinationBlend, int alphaTest, u8 perspective)
    : VX3D_DatabaseElement(database, name), m_alpha_test(alphaTest), m_source_blend(sourceBlend),
      m_destination_blend(destinationBlend), m_opacity(1.0f - transparency), m_fill_mode(fill),
      m_mip_filter(mipFilter), m_filter(filter), m_perspective(perspective)
{
    JoinTextureMaterials(this, database);
}

VX3D_TextureMaterial::~VX3D_TextureMaterial()
{
    // A device must not keep pointing at a material that is gone.
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine != nullptr)
    {
        // Either device slot may have this material as its current one, so both are looked at, not
        // just the device in use now.
        for (int slot = 0; slot < 2; ++slot)
        {
            VX3D_Device* device = engine->GetDevice(slot);
            if (device != nullptr && device->GetCurrentMaterial() == this)
                device->SetCurrentMaterial(nullptr);
        }
    }
    VX3D_ASSERT_AT(GetDatabase() != nullptr, kTextureMaterialFile, 97);
    if (GetDatabase() != nullptr)
        LeaveList(VX3D_LIST_TEXTURE_MATERIALS);
}

// Returns the device only when the fill mode and filters were loaded by this call. Null means
// there is no device, the material was already current, or check was set and the device needs z
// sorting.
VX3D_Device* VX3D_TextureMaterial::MakeCurrent(bool check)
{
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr || device->GetCurrentMaterial() == this)
        return nullptr;
    device->SetCurrentMaterial(this);
    if (check && device->NeedsZSort())
        return nullptr;
    device->SetFillMode(m_fill_mode);
    device->SetTextureFilter(m_filter);
    device->SetMipFilter(m_mip_filter);
    return device;
}

void VX3D_TextureMaterial::Activate()
{
    // Opacity is applied ahead of MakeCurrent and outside its early return, because the fade
    // belongs to the instance and can change while the material stays current.
    ApplyOpacity();
    MakeCurrent(true);
}

void VX3D_TextureMaterial::ActivateWithBlend()
{
    ApplyOpacity();
    // Passing false keeps the z-sort test from ending the call early. The blend mode is set only
    // if the material has just become current.
    VX3D_Device* device = MakeCurrent(false);
    if (device != nullptr)
        device->SetBlendMode(m_source_blend, m_destination_blend, m_alpha_test != 0, true);
}

void VX3D_TextureMaterial::ApplyOpacity()
{
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr)
        return;
    float value = m_opacity;
    // The fade scales the material's own opacity: 0.5 faded by 0.5 gives 0.25.
    if (VX3D_Instance* instance = FadedInstance())
        value *= instance->GetFadeValue();
    device->SetCurrentOpacity(value);
}

void VX3D_TextureMaterial::SetRenderState()
{
    // The result is ignored on purpose of control flow: a null return may just mean that the
    // material is already current, and the blend mode below must be set in that case too.
    MakeCurrent(false);
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr)
        return;
    // An opaque material reaches the sorter only while its instance fades.
    if (m_destination_blend == VX3D_BLEND_ZERO)
        device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, true);
    else
        device->SetBlendMode(m_source_blend, m_destination_blend, m_alpha_test != 0, true);
}

int VX3D_TextureMaterial::GetPassCount(VX3D_TextureList&, u32)
{
    return 1;
}

void VX3D_TextureMaterial::SetPassRenderState(int pass, VX3D_TextureList& textures)
{
    // A wrong pass number is only reported; the state below is then set just as for pass 0.
    if (pass != 0)
        VX3D_Warning("VX3D_TextureMaterial::SetPassRenderState() invalid pass: %i\n", pass);
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr)
        return;
    device->SetTexture(textures[0], 0); // an empty list is reported by the array
    device->SetBlendMode(m_source_blend, m_destination_blend, m_alpha_test != 0, true);
}

// Nothing to undo: the single pass binds a texture to stage 0 only.
void VX3D_TextureMaterial::EndPasses() {}

// Alpha blending lays the second pass over what the first one drew. Specular and colour modulation
// stay off until something sets them again, as SetDeviceStates in the vertex lighting does.
void VX3D_TextureMaterial::SetSecondPassState()
{
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr)
        return;
    device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, true);
    device->SetSpecular(false);
    device->SetColourModulate(false);
}

// --- Two-pass texture lists

static bool HasTwoStages(VX3D_Device* device)
{
    // The device is dereferenced unchecked, so callers test it for null first.
    return (device->GetDisplayDeviceFlags() & VX3D_DISPLAY_TWO_STAGES) != 0;
}

// The Direct3D 8 device, whose cached stage states the second stage goes through;
// null for other devices.
static VX3D_DeviceDirectX8* StageDevice(VX3D_Device* device)
{
    // Device doubles in tests report the same device type, so the class is tested.
    return dynamic_cast<VX3D_DeviceDirectX8*>(device);
}

int TwoPassGetPassCount(VX3D_TextureList& textures)
{
    VX3D_ASSERT_AT(textures.GetCount() >= 2, kTextureMaterialFile, 268);
    // Too short a list is drawn as a single pass, which also keeps textures[1] from being read.
    if (textures.GetCount() < 2)
        return 1;
    // A null second texture means there is no overlay, so the base pass is enough.
    return textures[1] != nullptr ? 2 : 1;
}

void TwoPassSetPassRenderState(int pass, VX3D_TextureList& textures)
{
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr)
        return;
    // ONE and ZERO without alpha test overwrite the frame with the base texture, which gives pass
    // 1 something to blend over.
    if (pass == 0)
    {
        device->SetTexture(textures[0], 0);
        device->SetBlendMode(VX3D_BLEND_ONE, VX3D_BLEND_ZERO, false, true);
    }
    else if (pass == 1)
    {
        device->SetTexture(textures[1], 0);
        device->SetBlendMode(VX3D_BLEND_SRCALPHA, VX3D_BLEND_INVSRCALPHA, false, true);
        if (HasTwoStages(device))
        {
            // Stage 1 multiplies the overlay by the third texture, colour and alpha.
            device->SetTexture(textures[2], 1);
            if (VX3D_DeviceDirectX8* d3d = StageDevice(device))
            {
                // CURRENT is the output of stage 0 and TEXTURE the one bound to stage 1, so the
                // result is their product: 0.5 and 0.5 give 0.25.
                d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
                d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
                d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TEXTURE);
                d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                d3d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
                d3d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_TEXTURE);
                // Stage 1 reads coordinate set 1 by default in Direct3D; index 0 makes it share
                // the set that stage 0 uses.
                d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
            }
        }
    }
}

void TwoPassEndPasses()
{
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr || !HasTwoStages(device))
        return;
    // Disabling the colour operation ends the texture cascade at stage 1. Left at MODULATE, later
    // single-texture draws would still be multiplied by the third texture.
    if (VX3D_DeviceDirectX8* d3d = StageDevice(device))
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void TwoPassApplyOpacity(VX3D_TextureMaterial* material)
{
    VX3D_Device* device = CurrentDevice();
    if (device == nullptr)
        return;
    if (VX3D_Instance* instance = FadedInstance())
        device->SetCurrentOpacity(instance->GetFadeValue());
    else if (HasTwoStages(device))
        device->SetCurrentOpacity(1.0f);
    else
        device->SetCurrentOpacity(material ? material->m_opacity : 1.0f);
}
