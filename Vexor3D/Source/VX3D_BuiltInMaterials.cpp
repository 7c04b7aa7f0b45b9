// The built-in material set of "Global".
#include "VX3D_BuiltInMaterials.h"

#include "VX3D_Dot3Material.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_SelfIlluminatingMaterial.h"
#include "VX3D_TextureMaterial.h"

#include <new>

// name, fill, transparency, filter, mip filter, source blend, destination blend,
// alpha test, perspective, kept field, class
const VX3D_BuiltInMaterial BuiltInMaterialTable[VX3D_BUILTIN_MATERIAL_COUNT] = {
    {"default", 3, 0.0f, 2, 3, 2, 1, 0, 0, VX3D_BUILTIN_KEEP_DEFAULT, VX3D_BUILTIN_TEXTURE},
    {"opaque", 3, 0.0f, 2, 3, 2, 1, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"default_persp", 3, 0.0f, 2, 3, 2, 1, 0, 1, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"nofilter", 3, 0.0f, 1, 3, 2, 1, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"additive", 3, 0.0f, 2, 3, 2, 2, 0, 0, VX3D_BUILTIN_KEEP_ADDITIVE, VX3D_BUILTIN_TEXTURE},
    {"add_nomipf", 3, 0.0f, 2, 2, 2, 2, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"translucent", 3, 0.5f, 2, 3, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_TRANSLUCENT, VX3D_BUILTIN_TEXTURE},
    {"atmosphere", 3, 0.0f, 2, 3, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"fog", 3, 0.3f, 2, 3, 5, 6, 0, 1, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"alphathreshold", 3, 0.0f, 2, 3, 2, 1, 1, 0, VX3D_BUILTIN_KEEP_ALPHATHRESHOLD, VX3D_BUILTIN_TEXTURE},
    {"wireframe", 2, 0.0f, 2, 3, 2, 1, 0, 0, VX3D_BUILTIN_KEEP_WIREFRAME, VX3D_BUILTIN_TEXTURE},
    {"interface", 3, 0.0f, 1, 2, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"font", 3, 0.0f, 1, 1, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"cloaked", 3, 0.0f, 2, 3, 2, 2, 0, 0, VX3D_BUILTIN_KEEP_CLOAKED, VX3D_BUILTIN_TEXTURE},
    {"wormhole", 3, 0.0f, 2, 3, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"alpha", 3, 0.0f, 2, 3, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"alpha_nof", 3, 0.0f, 1, 2, 5, 6, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_TEXTURE},
    {"self_illuminating", 3, 0.0f, 2, 3, 2, 1, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_SELF_ILLUMINATING},
    {"dot3_bump", 3, 0.0f, 2, 3, 2, 1, 0, 0, VX3D_BUILTIN_KEEP_NONE, VX3D_BUILTIN_DOT3},
};

// Builds one material from a table row and returns it as the base class pointer, so the caller
// treats the three classes alike. The same ten values go to each constructor in the same order;
// row.keep is left out, as it matters only to VX3D_CreateBuiltInMaterials. The nothrow form of new
// gives null when memory runs out, so a caller must allow for a null result.
VX3D_TextureMaterial* VX3D_CreateBuiltInMaterial(VX3D_Database* database, const VX3D_BuiltInMaterial& row)
{
    switch (row.materialClass)
    {
    case VX3D_BUILTIN_SELF_ILLUMINATING:
        return new (std::nothrow) VX3D_SelfIlluminatingMaterial(
            database, row.name, row.fill, row.transparency, row.filter, row.mipFilter, row.sourceBlend,
            row.destinationBlend, row.alphaTest, row.perspective);
    case VX3D_BUILTIN_DOT3:
        return new (std::nothrow)
            VX3D_Dot3Material(database, row.name, row.fill, row.transparency, row.filter, row.mipFilter,
                              row.sourceBlend, row.destinationBlend, row.alphaTest, row.perspective);
    // VX3D_BUILTIN_TEXTURE comes here, and so does a class value without a case of its own: a new
    // class needs its own case, or its rows turn into plain texture materials without any error.
    default:
        return new (std::nothrow)
            VX3D_TextureMaterial(database, row.name, row.fill, row.transparency, row.filter, row.mipFilter,
                                 row.sourceBlend, row.destinationBlend, row.alphaTest, row.perspective);
    }
}

// Walks the table from top to bottom, creates each row's material and notes the ones that have a
// field in the set. For example, "translucent" (transparency 0.5, blends 5 and 6) is built as a
// texture material and lands in set.translucent, while "fog" is created but its pointer is not
// kept here.
void VX3D_CreateBuiltInMaterials(VX3D_Database* database, VX3D_BuiltInMaterialSet* kept)
{
    VX3D_BuiltInMaterialSet set;
    for (const VX3D_BuiltInMaterial& row : BuiltInMaterialTable)
    {
        VX3D_TextureMaterial* material = VX3D_CreateBuiltInMaterial(database, row);
        // Each keep value other than VX3D_BUILTIN_KEEP_NONE stands in exactly one row. If two rows
        // shared one, the later material would replace the earlier in the set.
        switch (row.keep)
        {
        case VX3D_BUILTIN_KEEP_DEFAULT:
            set.defaultMaterial = material;
            break;
        case VX3D_BUILTIN_KEEP_ADDITIVE:
            set.additive = material;
            break;
        case VX3D_BUILTIN_KEEP_TRANSLUCENT:
            set.translucent = material;
            break;
        case VX3D_BUILTIN_KEEP_ALPHATHRESHOLD:
            set.alphaThreshold = material;
            break;
        case VX3D_BUILTIN_KEEP_CLOAKED:
            set.cloaked = material;
            break;
        case VX3D_BUILTIN_KEEP_WIREFRAME:
            set.wireframe = material;
            break;
        case VX3D_BUILTIN_KEEP_NONE:
            break;
        }
    }
    // The caller's set is written in one go after the loop, and null is allowed for callers that
    // want just the materials. A field is null if its allocation failed.
    if (kept != nullptr)
        *kept = set;
}

// Lighting materials are a class apart from the table's texture materials, so this one is made
// separately, though it too is named "default". The result is null when the allocation fails.
VX3D_LightingMaterial* VX3D_CreateDefaultLightingMaterial(VX3D_Database* database)
{
    return new (std::nothrow) VX3D_LightingMaterial(database, "default");
}
