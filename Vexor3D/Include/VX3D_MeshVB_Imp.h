// VX3D_MeshVB_Imp: the per-group vertex and index buffers of a mesh and the
// builder that fills them. Corners that name the same (vertex, uv) pair share
// one device vertex; each vertex starts with position, normal and u, v (32
// bytes), and a form with a wider stride fills the rest itself. Indices are
// u16, three per face, as a triangle list.
#pragma once

#include <new>

#include "Math/Math3D.h"
#include "Utilities/BaseTypes.h"
#include "VX3D_MeshVB.h"

class VX3D_Device;
class VX3D_GraphicsEngine;
class VX3D_Mesh;
struct IDirect3DDevice8;

// The vertex buffer's leading layout, common to both forms.
struct VX3D_MeshVBVertex
{
    Vector3 position;
    Vector3 normal;
    float u, v;
};
static_assert(sizeof(VX3D_MeshVBVertex) == 32, "mesh vertex-buffer vertex is 32 bytes");

// Direct3D vertex format of position, normal and one texture coordinate set.
constexpr u32 VX3D_MESHVB_FVF = 0x112;
// No registry handle (registration failed or never made).
constexpr u32 VX3D_MESHVB_NO_HANDLE = 0xFFFFFFFFu;
// Distinct (vertex, uv) pairs that u16 indices can address.
constexpr u32 VX3D_MESHVB_MAX_VERTICES = 65536;

class VX3D_MeshVB_Imp : public VX3D_MeshVB
{
public:
    // One material group's buffers.
    struct GroupBuffers
    {
        u32 vertex_buffer; // registry handle, VX3D_MESHVB_NO_HANDLE when none
        void* vertex_copy; // the registry's system-memory copy (vertex count x stride bytes)
        u32 index_buffer;  // registry handle, VX3D_MESHVB_NO_HANDLE when none
        void* index_copy;  // face count x 3 u16
        u32 vertex_count;  // distinct (vertex, uv) pairs
        u32 face_count;
    };

    ~VX3D_MeshVB_Imp() override;

    // Builds the buffers of group i (the form's stride and format).
    virtual bool BuildGroup(int group) = 0;

    int GetGroupCount() const { return m_group_count; }
    const GroupBuffers* GetGroupBuffers(int group) const
    {
        return (group >= 0 && group < m_group_count && m_groups) ? &m_groups[group] : nullptr;
    }
    VX3D_Mesh* GetMesh() const { return m_pMesh; }

protected:
    VX3D_MeshVB_Imp();

    // Takes the mesh's groups and builds each; false when a group could not be
    // built (out of memory, or more pairs than u16 indices address).
    bool Create(VX3D_Mesh* mesh);
    bool BuildGroupBuffers(int group, u32 stride, u32 format);

    // A new Form built over mesh; null (nothing left behind) when it could not be.
    template <class Form>
    static Form* CreateForm(VX3D_Mesh* mesh)
    {
        Form* vb = new (std::nothrow) Form();
        if (!vb)
            return nullptr;
        if (!vb->VX3D_MeshVB_Imp::Create(mesh))
        {
            delete vb;
            return nullptr;
        }
        return vb;
    }

    // The device's Direct3D device, null when it has none.
    static IDirect3DDevice8* NativeDevice(VX3D_Device* device);
    // Sets the group's vertex and index buffers as the stream and indices and
    // shader as the vertex shader; the three calls report as source at line,
    // line + 1 and line + 2.
    static void BindGroup(IDirect3DDevice8* d3d, VX3D_GraphicsEngine* engine, const GroupBuffers* group, u32 stride,
                          u32 shader, const char* source, int line);

    int m_group_count;      // copied from the mesh
    GroupBuffers* m_groups; // owned, one per group
    VX3D_Mesh* m_pMesh;     // not owned
};

