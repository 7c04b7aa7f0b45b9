// VX3D_Mesh_MRM: a mesh whose triangle count changes at run time. At
// preparation it hands its geometry to the engine's progressive-mesh
// generator, which answers with its own copy at some level and the collapse
// records between levels; SetDetailLevel then walks the records and rebuilds
// the groups' faces. Without a generator (the engine installs none) it is a
// plain mesh. The VXM reader makes one for kind 1 while the engine's
// multi-resolution switch is on.
//
// The mesh keeps its own arrays and copies each level's positions, normals
// and uvs into them, so that every mesh operation keeps working on memory the
// mesh owns.
#pragma once

#include "VX3D_Mesh.h"

struct VX3D_MRMResult;
class VX3D_ProgressiveMeshGenerator;

class VX3D_Mesh_MRM : public VX3D_Mesh
{
public:
    VX3D_Mesh_MRM(VX3D_Database* database, VX3D_Node* parent, const char* name);
    ~VX3D_Mesh_MRM() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_MESH_MRM; }
    // The mesh's Prepare, then (once) the generator. 1 when the generator fails.
    int Prepare(int flags) override;
    // Moves to a level (0 .. collapse count) and rebuilds the faces.
    void SetDetailLevel(int level) override;
    // Level := nearest (engine LOD factor x 1000), then the plain mesh drawing.
    void Render() override;
    // A level by the projected size of the mesh when it moved enough.
    void UpdateAutoDetail();

    int GetLevel() const;
    int GetCollapseCount() const;
    VX3D_MRMResult* GetResult() const { return m_pResult; }

private:
    static VX3D_ProgressiveMeshGenerator* Generator();
    bool ApplyRecord(int index, bool forward);
    void TakeGeometry();

    VX3D_MRMResult* m_pResult = nullptr;                   // the generator's; released through it
    VX3D_ProgressiveMeshGenerator* m_pGenerator = nullptr; // that made the result
    float m_ratio = 0.0f;
    uint32_t m_input_faces = 0;    // face capacity of the generator's arrays
    uint32_t m_input_vertices = 0; // vertex capacity of the mesh's arrays
    uint32_t m_input_uvs = 0;
};
