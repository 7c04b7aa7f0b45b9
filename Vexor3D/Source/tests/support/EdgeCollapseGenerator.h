// A small progressive-mesh generator for the tests (the engine installs none).
// It collapses the shortest live edge, the higher-numbered vertex onto the
// other, again and again down to a few vertices; then it numbers vertices and
// faces so that every level keeps a prefix of each, and answers with its copy
// of the geometry at full detail and the collapse records between the levels
// (record i goes from level i to level i + 1 and undoes one collapse). Uvs
// follow their vertices when every corner uses the uv of its vertex's number;
// otherwise every uv stays at every level. An options record that is not the
// 52 bytes of its kind, or without flag 0x80, is refused with E_FAIL.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "VX3D_ProgressiveMeshGenerator.h"

namespace mrmtest
{

class EdgeCollapseGenerator : public VX3D_ProgressiveMeshGenerator
{
public:
    explicit EdgeCollapseGenerator(uint32_t minimumVertices = 3) : m_minimum_vertices(minimumVertices) {}

    HRESULT Generate(const VX3D_MRMInput* input, const VX3D_MRMOptions* options, VX3D_MRMResult** result) override
    {
        ++m_generated;
        *result = nullptr;
        m_options_size_seen = options ? options->m_size : 0;
        if (!input || !options || options->m_size != 52 || (options->m_flags & VX3D_MRM_OPTIONS_FLAGS) == 0)
            return VX3D_MRM_FAILED;
        auto out = std::make_unique<Output>();
        Build(*input, *out);
        out->result = VX3D_MRMResult{&out->geometry, &out->list};
        *result = &out->result;
        m_outputs.push_back(std::move(out));
        return 0;
    }

    void Release(VX3D_MRMResult* result) override
    {
        for (size_t i = 0; i < m_outputs.size(); ++i)
        {
            if (&m_outputs[i]->result == result)
            {
                m_outputs.erase(m_outputs.begin() + static_cast<std::ptrdiff_t>(i));
                ++m_released;
                return;
            }
        }
    }

    int m_generated = 0;
    int m_released = 0;
    uint32_t m_options_size_seen = 0;

private:
    struct Output
    {
        std::vector<float> positions, normals, uvs;
        std::vector<uint32_t> triples;
        std::vector<VX3D_MRMFaceRecord> faces;
        std::vector<std::vector<VX3D_MRMChange>> changes; // one list per record
        std::vector<VX3D_MRMCollapse> records;
        VX3D_MRMGeometry geometry{};
        VX3D_MRMCollapseList list{};
        VX3D_MRMResult result{};
    };

    // One collapse, in the input's numbering.
    struct Collapse
    {
        uint32_t removed = 0; // the vertex that goes
        std::vector<uint32_t> dead;
        std::vector<VX3D_MRMChange> changes;
    };

    static float Distance2(const float* p, uint32_t a, uint32_t b)
    {
        const float dx = p[a * 3] - p[b * 3], dy = p[a * 3 + 1] - p[b * 3 + 1], dz = p[a * 3 + 2] - p[b * 3 + 2];
        return dx * dx + dy * dy + dz * dz;
    }

    void Build(const VX3D_MRMInput& in, Output& out) const
    {
        const uint32_t V = in.m_vertex_count, F = in.m_face_count, U = in.m_uv_count;
        std::vector<uint32_t> tri(in.m_face_indices, in.m_face_indices + F * 3);
        std::vector<VX3D_MRMFaceRecord> rec(in.m_faces, in.m_faces + F);
        bool uvFollow = U == V;
        for (uint32_t f = 0; uvFollow && f < F; ++f)
            for (int k = 0; k < 3; ++k)
                uvFollow = uvFollow && rec[f].m_uv[k] == tri[f * 3 + k];

        // Collapse, in the input's numbering.
        std::vector<bool> alive(F, true);
        std::vector<Collapse> collapses;
        while (V - collapses.size() > m_minimum_vertices)
        {
            bool found = false;
            uint32_t u = 0, v = 0;
            float best = 0.0f;
            for (uint32_t f = 0; f < F; ++f)
            {
                if (!alive[f])
                    continue;
                for (int k = 0; k < 3; ++k)
                {
                    const uint32_t a = tri[f * 3 + k], b = tri[f * 3 + (k + 1) % 3];
                    const float d = Distance2(in.m_positions, a, b);
                    if (!found || d < best)
                    {
                        found = true;
                        best = d;
                        u = a < b ? a : b;
                        v = a < b ? b : a;
                    }
                }
            }
            if (!found)
                break;
            Collapse c;
            c.removed = v;
            for (uint32_t f = 0; f < F; ++f)
            {
                bool hasU = false, hasV = false;
                for (int k = 0; k < 3; ++k)
                {
                    hasU = hasU || tri[f * 3 + k] == u;
                    hasV = hasV || tri[f * 3 + k] == v;
                }
                if (alive[f] && hasU && hasV)
                    c.dead.push_back(f);
            }
            // Corners moved onto u take u's uv in a face that dies with the edge.
            uint32_t uvOfU = u;
            for (int k = 0; k < 3; ++k)
                if (tri[c.dead.front() * 3 + k] == u)
                    uvOfU = rec[c.dead.front()].m_uv[k];
            for (uint32_t f : c.dead)
                alive[f] = false;
            for (uint32_t f = 0; f < F; ++f)
            {
                for (uint32_t k = 0; alive[f] && k < 3; ++k)
                {
                    if (tri[f * 3 + k] != v)
                        continue;
                    c.changes.push_back({f, 1 + k, u, v});
                    c.changes.push_back({f, 4 + k, u, v});
                    tri[f * 3 + k] = u;
                    rec[f].m_vertex[k] = u;
                    const uint32_t uv = uvFollow ? u : uvOfU;
                    if (rec[f].m_uv[k] != uv)
                    {
                        c.changes.push_back({f, 7 + k, uv, rec[f].m_uv[k]});
                        rec[f].m_uv[k] = uv;
                    }
                }
            }
            collapses.push_back(std::move(c));
        }

        // Numbering: what stays first, then the removed vertices (and the
        // faces that died) from the last collapse back to the first.
        const uint32_t n = static_cast<uint32_t>(collapses.size());
        std::vector<uint32_t> vertexAt(V), faceAt(F);
        std::vector<bool> removed(V, false);
        for (const Collapse& c : collapses)
            removed[c.removed] = true;
        uint32_t next = 0;
        for (uint32_t i = 0; i < V; ++i)
            if (!removed[i])
                vertexAt[i] = next++;
        for (uint32_t k = n; k-- > 0;)
            vertexAt[collapses[k].removed] = next++;
        next = 0;
        for (uint32_t f = 0; f < F; ++f)
            if (alive[f])
                faceAt[f] = next++;
        for (uint32_t k = n; k-- > 0;)
            for (uint32_t f : collapses[k].dead)
                faceAt[f] = next++;
        auto uvAt = [&](uint32_t t) { return uvFollow ? vertexAt[t] : t; };

        // The geometry at full detail, in the new numbering.
        out.positions.resize(V * 3);
        out.normals.resize(V * 3);
        for (uint32_t i = 0; i < V; ++i)
            for (int k = 0; k < 3; ++k)
            {
                out.positions[vertexAt[i] * 3 + k] = in.m_positions[i * 3 + k];
                out.normals[vertexAt[i] * 3 + k] = in.m_normals[i * 3 + k];
            }
        out.uvs.resize(U * 2);
        for (uint32_t t = 0; t < U && in.m_uvs; ++t)
        {
            out.uvs[uvAt(t) * 2] = in.m_uvs[t * 2];
            out.uvs[uvAt(t) * 2 + 1] = in.m_uvs[t * 2 + 1];
        }
        out.triples.resize(F * 3);
        out.faces.resize(F);
        for (uint32_t f = 0; f < F; ++f)
        {
            VX3D_MRMFaceRecord r = in.m_faces[f];
            for (int k = 0; k < 3; ++k)
            {
                out.triples[faceAt[f] * 3 + k] = vertexAt[in.m_face_indices[f * 3 + k]];
                r.m_vertex[k] = vertexAt[r.m_vertex[k]];
                r.m_uv[k] = uvAt(r.m_uv[k]);
            }
            out.faces[faceAt[f]] = r;
        }

        // Record i undoes collapse n - 1 - i (counted from 0).
        out.changes.resize(n);
        out.records.assign(n, VX3D_MRMCollapse{});
        for (uint32_t i = 0; i < n; ++i)
        {
            const Collapse& c = collapses[n - 1 - i];
            for (VX3D_MRMChange change : c.changes)
            {
                change.m_face = faceAt[change.m_face];
                if (change.m_kind <= 6)
                {
                    change.m_back = vertexAt[change.m_back];
                    change.m_forward = vertexAt[change.m_forward];
                }
                else
                {
                    change.m_back = uvAt(change.m_back);
                    change.m_forward = uvAt(change.m_forward);
                }
                out.changes[i].push_back(change);
            }
            VX3D_MRMCollapse& record = out.records[i];
            record.m_face_delta = static_cast<uint16_t>(c.dead.size());
            record.m_vertex_delta = 1;
            record.m_uv_delta = uvFollow ? 1 : 0;
            record.m_change_count = static_cast<uint16_t>(out.changes[i].size());
            record.m_changes = out.changes[i].data();
        }
        out.geometry = VX3D_MRMGeometry{n,
                                        F,
                                        U,
                                        V,
                                        out.positions.data(),
                                        out.triples.data(),
                                        out.uvs.data(),
                                        out.normals.data(),
                                        out.faces.data()};
        out.list = VX3D_MRMCollapseList{n, 0, 0, out.records.data()};
    }

    uint32_t m_minimum_vertices;
    std::vector<std::unique_ptr<Output>> m_outputs;
};

} // namespace mrmtest
