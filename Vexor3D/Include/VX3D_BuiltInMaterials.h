// The built-in texture materials the engine creates in "Global" when it starts,
// in table order, and the lighting material "default" beside them.
#pragma once

#include "Utilities/BaseTypes.h"

class VX3D_Database;
class VX3D_LightingMaterial;
class VX3D_TextureMaterial;

enum VX3D_BuiltInMaterialClass : int
{
    VX3D_BUILTIN_TEXTURE = 0,
    VX3D_BUILTIN_SELF_ILLUMINATING = 1,
    VX3D_BUILTIN_DOT3 = 2,
};

// Which engine field keeps a row's material (none for most rows).
enum VX3D_BuiltInMaterialField : int
{
    VX3D_BUILTIN_KEEP_NONE = 0,
    VX3D_BUILTIN_KEEP_DEFAULT,
    VX3D_BUILTIN_KEEP_ADDITIVE,
    VX3D_BUILTIN_KEEP_TRANSLUCENT,
    VX3D_BUILTIN_KEEP_ALPHATHRESHOLD,
    VX3D_BUILTIN_KEEP_CLOAKED,
    VX3D_BUILTIN_KEEP_WIREFRAME,
};

// One row: the name and the full texture-material constructor's arguments.
struct VX3D_BuiltInMaterial
{
    const char* name;
    int fill;
    float transparency;
    int filter;
    int mipFilter;
    int sourceBlend;
    int destinationBlend;
    int alphaTest;
    u8 perspective;
    VX3D_BuiltInMaterialField keep;
    VX3D_BuiltInMaterialClass materialClass;
};

constexpr int VX3D_BUILTIN_MATERIAL_COUNT = 19;
extern const VX3D_BuiltInMaterial BuiltInMaterialTable[VX3D_BUILTIN_MATERIAL_COUNT];

// The six materials the engine keeps in its fields.
struct VX3D_BuiltInMaterialSet
{
    VX3D_TextureMaterial* defaultMaterial = nullptr;
    VX3D_TextureMaterial* additive = nullptr;
    VX3D_TextureMaterial* translucent = nullptr;
    VX3D_TextureMaterial* alphaThreshold = nullptr;
    VX3D_TextureMaterial* cloaked = nullptr;
    VX3D_TextureMaterial* wireframe = nullptr;
};

// One row's material in database (of its row's class); null when out of memory.
VX3D_TextureMaterial* VX3D_CreateBuiltInMaterial(VX3D_Database* database, const VX3D_BuiltInMaterial& row);

// Every row in table order into database; the kept ones are stored in *kept.
void VX3D_CreateBuiltInMaterials(VX3D_Database* database, VX3D_BuiltInMaterialSet* kept);

// The lighting material "default" (two-argument constructor) in database.
VX3D_LightingMaterial* VX3D_CreateDefaultLightingMaterial(VX3D_Database* database);
