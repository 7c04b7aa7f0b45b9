// VX3D_BatchPasses: how a mesh or chunk group draws the batch it filled, with
// its texture material's passes (one plain Flush without a material). The same
// drawing serves VX3D_Workspace::SetPassFlush, for a batch restarted mid-group.
#pragma once

#include "Utilities/BaseTypes.h"
#include "VX3D_TextureMaterial.h"

class VX3D_Workspace;

struct VX3D_BatchPasses
{
    VX3D_TextureMaterial* material;
    VX3D_TextureList* textures;
    u32 render_flags;
    VX3D_Workspace* workspace;
};

// context is a VX3D_BatchPasses.
void DrawBatchPasses(void* context);
