// VX3D_MeshVB: the interface of a mesh's device-side geometry (one vertex and
// one index buffer per material group, registered with the engine's resource
// registries). The mesh owns the object that its Prepare makes and draws from
// it when IsSupported answers true for the current device and the device does
// not sort; otherwise the mesh draws through the workspace.
// VX3D_MeshVB_Imp builds the buffers; VX3D_Standard_MeshVB (fixed-function
// transform and lighting) and VX3D_Dot3_MeshVB (bump mapping through a vertex
// shader) are the two forms.
#pragma once

#include "Utilities/DynArray.h"

class VX3D_Device;
class VX3D_LightingMaterial;
class VX3D_Texture;
class VX3D_TextureMaterial;

class VX3D_MeshVB
{
public:
    virtual ~VX3D_MeshVB() = default;
    virtual bool IsSupported(VX3D_Device* device) = 0;
    // Once per mesh draw, before the groups.
    virtual void PrepareRender() = 0;
    virtual void RenderGroup(int group, VX3D_LightingMaterial* lighting, VX3D_TextureMaterial* material,
                             DynArray<VX3D_Texture*>& textures) = 0;
};
