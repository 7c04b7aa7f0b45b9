// VX3D_Mesh_MRM: the generator hand-over and moving between levels.
#include "VX3D_Mesh_MRM.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "VX3D_GraphicsEngine.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_ProgressiveMeshGenerator.h"
#include "VX3D_Texture.h"
#include "VX3D_Util.h"
#include "VX3D_VertexLighting_Group.h"

namespace
{
// Truncates to 255 characters plus the terminator, and a null name becomes an empty string, so the
// fixed-size record fields stay terminated.
void CopyName(char (&out)[256], const char* name)
{
    std::snprintf(out, sizeof(out), "%s", name ? name : "");
}

void CopyColour(float out[3], const VX3D_Colour& c)
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}
} // namespace

VX3D_Mesh_MRM::VX3D_Mesh_MRM(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Mesh(database, parent, name)
{
}

VX3D_Mesh_MRM::~VX3D_Mesh_MRM()
{
    // The result goes back to the generator that made it, which is why Prepare keeps that pointer
    // in m_pGenerator instead of asking the engine again here.
    if (m_pResult && m_pGenerator)
        m_pGenerator->Release(m_pResult);
    m_pResult = nullptr;
}

VX3D_ProgressiveMeshGenerator* VX3D_Mesh_MRM::Generator()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? static_cast<VX3D_ProgressiveMeshGenerator*>(engine->m_pProgressiveMeshGenerator)
                  : nullptr;
}

// Level 0 is the coarsest state and GetCollapseCount() the most detailed, since ApplyRecord adds
// faces going forward. A mesh without a result reports 0.
int VX3D_Mesh_MRM::GetLevel() const
{
    return m_pResult && m_pResult->m_pGeometry ? static_cast<int>(m_pResult->m_pGeometry->m_level) : 0;
}

int VX3D_Mesh_MRM::GetCollapseCount() const
{
    return m_pResult && m_pResult->m_pCollapses ? static_cast<int>(m_pResult->m_pCollapses->m_count) : 0;
}

// Runs the base prepare, flattens the mesh into plain arrays, lets the generator build collapse
// records from them and then moves to full detail. With no generator, no vertices, or missing
// positions or normals, it returns the base result and the object goes on as a plain mesh. It
// returns 1 only when Generate reports failure.
int VX3D_Mesh_MRM::Prepare(int flags)
{
    const int prepared = VX3D_Mesh::Prepare(flags);
    // A repeated call still runs the base prepare above, but does not generate again: the arrays
    // by now hold whichever level was last taken, not necessarily the full mesh.
    if (m_pResult)
        return 0;
    VX3D_ProgressiveMeshGenerator* generator = Generator();
    // No generator: a plain mesh.
    if (!generator)
        return prepared;
    const uint32_t vertices = GetVertexCount();
    VX3D_ASSERT_AT(vertices != 0, "VX3D_Mesh_MRM", 96);
    if (vertices == 0 || !GetPositions() || !GetNormals())
        return prepared;

    // A mesh without a uv array counts as having zero uvs, which later makes m_uvs null in the
    // input and uv index 0 the only one TakeGeometry accepts.
    const uint32_t uvs = GetUVs() ? GetUVCount() : 0;
    uint32_t faces = 0;
    for (int g = 0; g < GetGroupCount(); ++g)
        faces += GetGroup(g)->GetFaceCount();

    std::vector<float> positions(vertices * 3);
    std::vector<float> normals(vertices * 3);
    for (uint32_t i = 0; i < vertices; ++i)
    {
        for (int k = 0; k < 3; ++k)
        {
            positions[i * 3 + k] = GetPositions()[i][k];
            normals[i * 3 + k] = GetNormals()[i][k];
        }
    }
    std::vector<float> uv_copy(uvs * 2);
    for (uint32_t i = 0; i < uvs; ++i)
    {
        uv_copy[i * 2] = GetUVs()[i].x;
        uv_copy[i * 2 + 1] = GetUVs()[i].y;
    }
    // Faces of all groups are laid out one after another, so f runs across groups while i restarts
    // in each. With groups of 10 and 4 faces, face 2 of the second group is f = 12 and its corners
    // are triples[36] to triples[38].
    std::vector<uint32_t> triples(faces * 3);
    std::vector<VX3D_MRMFaceRecord> face_records(faces);
    std::vector<VX3D_MRMGroupRecord> group_records(static_cast<size_t>(GetGroupCount()));
    uint32_t f = 0;
    for (int g = 0; g < GetGroupCount(); ++g)
    {
        const VX3D_VertexLighting_Group* group = GetGroup(g);
        for (uint32_t i = 0; i < group->GetFaceCount(); ++i, ++f)
        {
            const GroupFace& face = group->GetFaces()[i];
            VX3D_MRMFaceRecord& r = face_records[f];
            // The group number travels with the face, because TakeGeometry has to sort the flat
            // face list back into the mesh's groups by it.
            r.m_group = r.m_group_again = static_cast<uint32_t>(g);
            for (int k = 0; k < 3; ++k)
            {
                triples[f * 3 + k] = face.vertex[k];
                r.m_uv[k] = face.uv[k];
                r.m_vertex[k] = face.vertex[k];
            }
        }
        VX3D_MRMGroupRecord& record = group_records[static_cast<size_t>(g)];
        // Cleared first, so a group without a material passes zero colours and an empty material
        // name.
        std::memset(&record, 0, sizeof(record));
        if (const VX3D_LightingMaterial* material = group->GetMaterial())
        {
            CopyName(record.m_material_name, material->GetName());
            CopyColour(record.m_ambient, material->m_ambient);
            CopyColour(record.m_diffuse, material->m_diffuse);
            CopyColour(record.m_specular, material->m_specular);
            record.m_specular_power = material->m_specular_power;
        }
        record.m_one = 1;
        const VX3D_Texture* texture = GetTexture(0);
        CopyName(record.m_texture_name, texture ? texture->GetName() : nullptr);
    }

    VX3D_MRMInput input;
    std::memset(&input, 0, sizeof(input));
    CopyName(input.m_name, GetName());
    input.m_vertex_count = input.m_vertex_count_again = vertices;
    input.m_face_count = faces;
    input.m_group_count = static_cast<uint32_t>(GetGroupCount());
    input.m_uv_count = uvs;
    input.m_flags |= VX3D_MRM_INPUT_FLAGS;
    // These pointers refer to local vectors, so they are valid only until Prepare returns.
    input.m_positions = positions.data();
    input.m_face_indices = triples.data();
    input.m_uvs = uvs ? uv_copy.data() : nullptr;
    input.m_normals = normals.data();
    input.m_faces = face_records.data();
    input.m_groups = group_records.data();

    std::vector<uint32_t> indices(GetIndexCount());
    for (uint32_t i = 0; i < GetIndexCount(); ++i)
        indices[i] = GetIndices()[i];
    VX3D_MRMOptions options;
    std::memset(&options, 0, sizeof(options));
    options.m_size = sizeof(options);
    // The indexed flag, the count and the pointer must agree: an empty index list gives no flag, a
    // count of 0 and a null pointer.
    options.m_flags = VX3D_MRM_OPTIONS_FLAGS | (indices.empty() ? 0u : VX3D_MRM_OPTIONS_INDEXED);
    options.m_index_count = static_cast<uint32_t>(indices.size());
    options.m_indices = indices.empty() ? nullptr : indices.data();

    VX3D_MRMResult* result = nullptr;
    if (generator->Generate(&input, &options, &result) == VX3D_MRM_FAILED)
        return 1;
    // A result without its two records cannot be walked: keep the plain mesh.
    if (!result || !result->m_pGeometry || !result->m_pCollapses)
    {
        if (result)
            generator->Release(result);
        VX3D_Error("VX3D_Mesh_MRM '%s': the generator gave no usable result", GetName() ? GetName() : "");
        return prepared;
    }
    // Set only once the result has proved complete, since the other methods take a non-null
    // m_pResult to mean a progressive mesh. The input sizes are kept as the upper bounds for later
    // copies into the mesh's arrays.
    m_pResult = result;
    m_pGenerator = generator;
    m_input_faces = faces;
    m_input_vertices = vertices;
    m_input_uvs = uvs;
    m_pResult->m_pCollapses->m_vertex_count = vertices;
    m_pResult->m_pCollapses->m_uv_count = uvs;
    // The highest level is the full mesh. This call also does the first copy of the generator's
    // geometry into the mesh.
    SetDetailLevel(GetCollapseCount());
    return 0;
}

// Moves the generator's geometry across one collapse record: forward adds detail, back removes it.
// The mesh itself is untouched until TakeGeometry. The caller must pass an index below the record
// count and step in sequence, as each record is a difference from the neighbouring level.
bool VX3D_Mesh_MRM::ApplyRecord(int index, bool forward)
{
    VX3D_MRMGeometry& geometry = *m_pResult->m_pGeometry;
    const VX3D_MRMCollapse& record = m_pResult->m_pCollapses->m_records[index];
    for (uint16_t c = 0; record.m_changes && c < record.m_change_count; ++c)
    {
        const VX3D_MRMChange& change = record.m_changes[c];
        // Changes past the arrays' room are the generator's fault; skip them.
        if (change.m_face >= m_input_faces)
            continue;
        // The kind selects both table and corner: 1 to 3 the index triples, 4 to 6 the face's
        // vertices, 7 to 9 its uvs. For face 7, kind 2 writes m_face_indices[22] and kind 5 writes
        // m_faces[7].m_vertex[1]. Other kinds are ignored.
        const uint32_t value = forward ? change.m_forward : change.m_back;
        if (change.m_kind >= 1 && change.m_kind <= 3 && geometry.m_face_indices)
            geometry.m_face_indices[change.m_face * 3 + (change.m_kind - 1)] = value;
        else if (change.m_kind >= 4 && change.m_kind <= 6 && geometry.m_faces)
            geometry.m_faces[change.m_face].m_vertex[change.m_kind - 4] = value;
        else if (change.m_kind >= 7 && change.m_kind <= 9 && geometry.m_faces)
            geometry.m_faces[change.m_face].m_uv[change.m_kind - 7] = value;
    }
    if (forward)
    {
        geometry.m_face_count += record.m_face_delta;
        geometry.m_vertex_count += record.m_vertex_delta;
        geometry.m_uv_count += record.m_uv_delta;
        ++geometry.m_level;
    }
    else
    {
        // The counts are unsigned, so each subtraction stops at zero instead of wrapping: 5 faces
        // less a delta of 8 gives 0.
        geometry.m_face_count -=
            geometry.m_face_count >= record.m_face_delta ? record.m_face_delta : geometry.m_face_count;
        geometry.m_vertex_count -= geometry.m_vertex_count >= record.m_vertex_delta ? record.m_vertex_delta
                                                                                    : geometry.m_vertex_count;
        geometry.m_uv_count -=
            geometry.m_uv_count >= record.m_uv_delta ? record.m_uv_delta : geometry.m_uv_count;
        --geometry.m_level;
    }
    return true;
}

// Clamps the level to 0 up to the collapse count, walks there one record at a time and copies the
// outcome into the mesh. Does nothing without a usable result.
void VX3D_Mesh_MRM::SetDetailLevel(int level)
{
    if (!m_pResult || !m_pResult->m_pGeometry || !m_pResult->m_pCollapses)
        return;
    VX3D_MRMGeometry& geometry = *m_pResult->m_pGeometry;
    const int records = GetCollapseCount();
    if (records > 0 && !m_pResult->m_pCollapses->m_records)
        return;
    int current = static_cast<int>(geometry.m_level);
    if (current > records)
        current = records;
    geometry.m_level = static_cast<uint32_t>(current);
    if (level > records)
        level = records;
    if (level < 0)
        level = 0;
    // Record n leads from level n to n + 1, hence the post-increment here and the pre-decrement
    // below. Going from 4 to 6 applies records 4 and 5; going back undoes 5, then 4.
    while (current < level)
        ApplyRecord(current++, true);
    while (current > level)
        ApplyRecord(--current, false);
    // Runs even when no record was applied, because the first call after generation may already be
    // at the wanted level and the mesh still needs the data.
    TakeGeometry();
}

// Copies the current level into the mesh and rebuilds its groups' face lists. Requires a result
// with geometry, which SetDetailLevel has checked.
void VX3D_Mesh_MRM::TakeGeometry()
{
    const VX3D_MRMGeometry& geometry = *m_pResult->m_pGeometry;
    // Vertices and uvs go into the mesh's own arrays, which hold the most
    // detailed level; anything past them is not taken.
    const uint32_t vertices =
        geometry.m_vertex_count < m_input_vertices ? geometry.m_vertex_count : m_input_vertices;
    // Bounded by the original uv count, not by GetUVCount(): SetUVCount below lowers that with the
    // level, and a later climb must be able to raise it again.
    const uint32_t uvs = geometry.m_uv_count < m_input_uvs ? geometry.m_uv_count : m_input_uvs;
    for (uint32_t i = 0; geometry.m_positions && geometry.m_normals && i < vertices; ++i)
    {
        GetPositions()[i] = Vector3(geometry.m_positions[i * 3], geometry.m_positions[i * 3 + 1],
                                    geometry.m_positions[i * 3 + 2]);
        GetNormals()[i] =
            Vector3(geometry.m_normals[i * 3], geometry.m_normals[i * 3 + 1], geometry.m_normals[i * 3 + 2]);
    }
    for (uint32_t i = 0; geometry.m_uvs && GetUVs() && i < uvs; ++i)
        GetUVs()[i] = Vector2(geometry.m_uvs[i * 2], geometry.m_uvs[i * 2 + 1]);
    // The level's uv count is the mesh's (its faces use no uv beyond it).
    SetUVCount(uvs);

    const uint32_t faces = geometry.m_face_count < m_input_faces ? geometry.m_face_count : m_input_faces;
    const int groups = GetGroupCount();
    // Accepts a face only if its group exists and its indices lie within the vertices and uvs just
    // copied. Without uvs the limit is 1, so uv index 0 still passes.
    auto usable = [&](uint32_t f)
    {
        if (!geometry.m_faces || !geometry.m_face_indices)
            return false;
        const VX3D_MRMFaceRecord& r = geometry.m_faces[f];
        if (r.m_group >= static_cast<uint32_t>(groups))
            return false;
        for (int k = 0; k < 3; ++k)
        {
            if (geometry.m_face_indices[f * 3 + k] >= vertices || r.m_uv[k] >= (uvs ? uvs : 1u))
                return false;
        }
        return true;
    };
    // Faces are counted per group first, because Allocate needs the final size. The filling pass
    // uses the same test, so a group's slots cannot run past its count.
    std::vector<uint32_t> counts(static_cast<size_t>(groups), 0);
    for (uint32_t f = 0; f < faces; ++f)
    {
        if (usable(f))
            ++counts[geometry.m_faces[f].m_group];
    }
    // The group's own material is passed back in, so that resizing the face list keeps it.
    for (int g = 0; g < groups; ++g)
        GetGroup(g)->Allocate(counts[static_cast<size_t>(g)], GetGroup(g)->GetMaterial());
    std::vector<uint32_t> filled(static_cast<size_t>(groups), 0);
    for (uint32_t f = 0; f < faces; ++f)
    {
        if (!usable(f))
            continue;
        const VX3D_MRMFaceRecord& r = geometry.m_faces[f];
        VX3D_VertexLighting_Group* group = GetGroup(static_cast<int>(r.m_group));
        const uint32_t slot = filled[r.m_group]++;
        GroupFace& face = group->GetFaces()[slot];
        for (int k = 0; k < 3; ++k)
        {
            face.vertex[k] = static_cast<uint16_t>(geometry.m_face_indices[f * 3 + k]);
            face.uv[k] = static_cast<uint16_t>(r.m_uv[k]);
        }
    }
    // The faces have changed, so the groups' vertex use has to be worked out again before they are
    // prepared.
    for (int g = 0; g < groups; ++g)
        GetGroup(g)->MarkUsedVertices(this);
    // The qualified call runs just the base class's group step, not this class's Prepare.
    VX3D_Mesh::Prepare(VX3D_PREPARE_GROUPS);
}

void VX3D_Mesh_MRM::Render()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // Here the factor becomes an absolute level, not a share of the records: 0.25 asks for level
    // 250, which SetDetailLevel clamps to the collapse count.
    if (engine && m_pResult)
        SetDetailLevel(static_cast<int>(std::nearbyint(engine->m_lod_factor * 1000.0f)));
    // The plain mesh drawing, not the node render (which would call this again).
    VX3D_Mesh::Render();
}

// Picks a level from the mesh's projected size times the engine's factor, as a share of the
// collapse count between 0.05 and 1.
void VX3D_Mesh_MRM::UpdateAutoDetail()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (!engine || !m_pResult)
        return;
    float s = GetProjectedScale(GetSphereRadius()) * engine->m_lod_factor;
    // Written as a negated comparison so that a NaN scale also ends up at 0.05.
    if (!(s >= 0.05f))
        s = 0.05f;
    if (s > 1.0f)
        s = 1.0f;
    // The product is truncated: 205 records at a scale of 0.5 give level 102.
    if (std::fabs(s - m_ratio) >= 0.05f)
        SetDetailLevel(static_cast<int>(static_cast<float>(GetCollapseCount()) * s));
}
