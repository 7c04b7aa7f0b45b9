// VX3D_TextureMaterial: how a textured surface goes on the screen (fill mode,
// filtering, blending, alpha test, opacity) and how many passes it needs. Meshes,
// sprites, fonts, chunks and the depth sorter use them; the device remembers the
// one whose state it holds, so making the same material current twice is free.
//
// Pass protocol of a drawer: n = GetPassCount(textures, renderFlags); for each pass
// SetPassRenderState(p, textures) then draw; EndPasses() after the last. The depth
// sorter calls SetRenderState() per polygon instead.
#pragma once

#include "Utilities/BaseTypes.h"
#include "Utilities/DynArray.h"
#include "VX3D_DatabaseElement.h"

class VX3D_Database;
class VX3D_Device;
class VX3D_Texture;

typedef DynArray<VX3D_Texture*> VX3D_TextureList;

// Blend factors, fill modes and filters as the device takes them.
enum : int
{
    VX3D_BLEND_ZERO = 1,
    VX3D_BLEND_ONE = 2,
    VX3D_BLEND_SRCALPHA = 5,
    VX3D_BLEND_INVSRCALPHA = 6,
    VX3D_BLEND_DESTCOLOR = 9,
    VX3D_FILL_WIREFRAME = 2,
    VX3D_FILL_SOLID = 3,
    VX3D_FILTER_POINT = 1,
    VX3D_FILTER_LINEAR = 2,
};

class VX3D_TextureMaterial : public VX3D_DatabaseElement
{
public:
    // Defaults: alpha test 1, blend one/zero, opacity 1, solid, mip filter point,
    // linear filter. Joins the texture-material list of database, or of "Global".
    VX3D_TextureMaterial(VX3D_Database* database, const char* name);
    VX3D_TextureMaterial(VX3D_Database* database, const char* name, int fill, float transparency, int filter,
                         int mipFilter, int sourceBlend, int destinationBlend, int alphaTest, u8 perspective);
    ~VX3D_TextureMaterial() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_TEXTURE_MATERIAL; }

    // --- slots
    // Depth-sorter form: current without the sorting check, then the blend.
    virtual void SetRenderState();
    virtual int GetPassCount(VX3D_TextureList& textures, u32 renderFlags);
    virtual void SetPassRenderState(int pass, VX3D_TextureList& textures);
    virtual void EndPasses();
    // Device opacity := opacity, times the current instance's fade when it is faded.
    virtual void ApplyOpacity();

    // Makes this the current device's material and sets fill, filter and mip filter.
    // Null when nothing was set: already current, no device, or (check) the device
    // depth-sorts now and the sorter will set the states later.
    VX3D_Device* MakeCurrent(bool check);
    // ApplyOpacity, then MakeCurrent(true): a mesh, chunk or sprite starts drawing.
    void Activate();
    // ApplyOpacity, MakeCurrent(false) and the blend: immediate drawing.
    void ActivateWithBlend();
    // The unlit second pass: pass 0's texture again, blended by its alpha.
    void SetSecondPassState();

    bool IsOpaque() const { return m_destination_blend == VX3D_BLEND_ZERO; }

    int m_alpha_test; // 0 off
    int m_source_blend;
    int m_destination_blend; // VX3D_BLEND_ZERO marks an opaque material
    float m_opacity;         // 1 - transparency
    int m_fill_mode;
    int m_mip_filter;
    int m_filter;
    u8 m_perspective; // stored only
};

// Two-pass texture lists (base, overlay, optional stage-1 modulation texture).
int TwoPassGetPassCount(VX3D_TextureList& textures);
void TwoPassSetPassRenderState(int pass, VX3D_TextureList& textures);
void TwoPassEndPasses();
void TwoPassApplyOpacity(VX3D_TextureMaterial* material);
