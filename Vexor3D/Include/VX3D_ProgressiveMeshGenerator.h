// VX3D_ProgressiveMeshGenerator: the interface of the progressive-mesh
// generator that multi-resolution meshes (VX3D_Mesh_MRM) call through the
// engine (m_pProgressiveMeshGenerator), and the records that cross it.
//
// Nothing in the engine installs a generator. The records keep the field
// order of their 32-bit form; pointer fields take the size of a pointer on
// this platform, so the input and result records are laid out by the
// compiler rather than at fixed byte offsets. The options record keeps its
// 52 bytes, which a generator checks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Win32/Win32Types.h"

// The status a generator answers for failure (E_FAIL).
constexpr HRESULT VX3D_MRM_FAILED = static_cast<HRESULT>(0x80004005u);
// Flags of the input record.
constexpr uint32_t VX3D_MRM_INPUT_FLAGS = 0x101;
// Flags of the options record (0x10 added when the mesh has an index list).
constexpr uint32_t VX3D_MRM_OPTIONS_FLAGS = 0x80;
constexpr uint32_t VX3D_MRM_OPTIONS_INDEXED = 0x10;

// One face: its group (twice), then uv and vertex indices of corners 0..2.
struct VX3D_MRMFaceRecord
{
    uint32_t m_group;
    uint32_t m_group_again;
    uint32_t m_uv[3];
    uint32_t m_vertex[3];
};
static_assert(sizeof(VX3D_MRMFaceRecord) == 32, "face record is eight u32");

// One group, from its lighting material and the mesh's texture slot 0.
struct VX3D_MRMGroupRecord
{
    char m_material_name[256];
    float m_ambient[3];
    uint32_t m_pad0;
    float m_diffuse[3];
    uint32_t m_pad1;
    float m_specular[3];
    uint32_t m_pad2;
    float m_specular_power;
    uint32_t m_one; // always 1
    char m_texture_name[256];
    uint8_t m_reserved[256];
};
static_assert(sizeof(VX3D_MRMGroupRecord) == 824, "group record is 824 bytes");
static_assert(offsetof(VX3D_MRMGroupRecord, m_diffuse) == 272 &&
                  offsetof(VX3D_MRMGroupRecord, m_specular) == 288 &&
                  offsetof(VX3D_MRMGroupRecord, m_specular_power) == 304 &&
                  offsetof(VX3D_MRMGroupRecord, m_texture_name) == 312,
              "group record offsets");

struct VX3D_MRMInput
{
    char m_name[256];
    uint32_t m_vertex_count;
    uint32_t m_face_count;
    uint32_t m_zero0;
    uint32_t m_group_count;
    uint32_t m_uv_count;
    uint32_t m_vertex_count_again;
    uint32_t m_flags; // VX3D_MRM_INPUT_FLAGS
    uint32_t m_zero1;
    const float* m_positions;       // vertex count x 3
    const uint32_t* m_face_indices; // face count x 3, groups in order
    const void* m_zero2;
    const float* m_uvs;     // uv count x 2, or null
    const float* m_normals; // vertex count x 3
    const VX3D_MRMFaceRecord* m_faces;
    const void* m_zero3;
    const VX3D_MRMGroupRecord* m_groups;
    uint32_t m_zero4[3];
};

// 52 bytes: the pointer sits at byte 28, right after the index count, and
// zeros fill the rest (four bytes fewer where pointers take eight).
#pragma pack(push, 4)
struct VX3D_MRMOptions
{
    uint32_t m_size; // of this record: 52
    uint32_t m_flags;
    uint32_t m_zero[4];
    uint32_t m_index_count;
    const uint32_t* m_indices; // the mesh's index list widened, or null
    uint8_t m_zero_tail[24 - sizeof(const uint32_t*)];
};
#pragma pack(pop)
static_assert(sizeof(VX3D_MRMOptions) == 52, "options record is 52 bytes");
static_assert(offsetof(VX3D_MRMOptions, m_index_count) == 24 && offsetof(VX3D_MRMOptions, m_indices) == 28,
              "options record offsets");

// The generator's copy of the geometry at its current level. The arrays have
// room for the most detailed level.
struct VX3D_MRMGeometry
{
    uint32_t m_level;
    uint32_t m_face_count;
    uint32_t m_uv_count;
    uint32_t m_vertex_count;
    float* m_positions;       // x 3
    uint32_t* m_face_indices; // x 3 per face
    float* m_uvs;             // x 2
    float* m_normals;         // x 3
    VX3D_MRMFaceRecord* m_faces;
};

// Change kinds: 1-3 the face's vertex-index triple, corner 0-2; 4-6 its face
// record's vertex indices; 7-9 its face record's uv indices.
struct VX3D_MRMChange
{
    uint32_t m_face;
    uint32_t m_kind;
    uint32_t m_back;    // value at the lower level
    uint32_t m_forward; // value at the higher level
};
static_assert(sizeof(VX3D_MRMChange) == 16, "change is four u32");

// One step between two levels.
struct VX3D_MRMCollapse
{
    uint8_t m_reserved[8];
    uint16_t m_face_delta;
    uint16_t m_vertex_delta;
    uint16_t m_uv_delta;
    uint16_t m_change_count;
    VX3D_MRMChange* m_changes;
};

struct VX3D_MRMCollapseList
{
    uint32_t m_count;
    uint32_t m_vertex_count; // written by the mesh: the input's
    uint32_t m_uv_count;     // written by the mesh: the input's
    VX3D_MRMCollapse* m_records;
};

struct VX3D_MRMResult
{
    VX3D_MRMGeometry* m_pGeometry;
    VX3D_MRMCollapseList* m_pCollapses;
};

class VX3D_ProgressiveMeshGenerator
{
public:
    // The first four slots are the generator's own.
    virtual void Reserved0() {}
    virtual void Reserved1() {}
    virtual void Reserved2() {}
    virtual void Reserved3() {}
    // Slot 4.
    virtual HRESULT Generate(const VX3D_MRMInput* input, const VX3D_MRMOptions* options,
                             VX3D_MRMResult** result) = 0;
    // Slot 5.
    virtual void Release(VX3D_MRMResult* result) = 0;

protected:
    ~VX3D_ProgressiveMeshGenerator() = default;
};
