// Geometry of the sample models (SampleShapes.h).
#include "SampleShapes.h"

#include <cmath>

#include "VX3D_Database.h"
#include "VX3D_LightingMaterial.h"
#include "VX3D_Mesh.h"
#include "VX3D_VertexLighting_Group.h"

namespace SampleContent
{
namespace
{
// Calls face(row, triangle) for the two triangles of each cell of a grid of
// (rows + 1) x (columns + 1) vertices stored row by row.
template <class Face> void GridTriangles(int rows, int columns, Face face)
{
    // Indices are 16-bit, so a grid may have at most 65536 vertices; the 200 x 100 torus has 201 *
    // 101 = 20301.
    const int stride = columns + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            // With 32 columns the stride is 33: row 1, column 2 gives p00 = 35, p01 = 36, p10 = 68
            // and p11 = 69.
            const uint16_t p00 = uint16_t(r * stride + c), p01 = uint16_t(r * stride + c + 1);
            const uint16_t p10 = uint16_t((r + 1) * stride + c), p11 = uint16_t((r + 1) * stride + c + 1);
            face(r, Triangle{p00, p10, p11});
            face(r, Triangle{p00, p11, p01});
        }
}

Vector3 Centre(const Shape& s, const Triangle& t)
{
    return (s.positions[t.a] + s.positions[t.b] + s.positions[t.c]) * (1.0f / 3.0f);
}

// The torus's axis tipped 60 degrees from Y toward the viewer.
Vector3 TipTorus(const Vector3& p)
{
    // Cosine and sine of 60 degrees: a rotation about X, so lengths and angles are kept.
    const float c = 0.5f, s = 0.8660254f;
    return Vector3(p.x, p.y * c - p.z * s, p.y * s + p.z * c);
}

} // namespace

// Stores the triangle so that the cross product of its edges points away from towardViewer,
// swapping b and c when it does not. Callers can therefore pass corners in either order. The three
// positions must already be in the shape. Only the direction of towardViewer counts, not its
// length; a triangle seen edge-on keeps its given order.
void Shape::AddFace(uint16_t a, uint16_t b, uint16_t c, const Vector3& towardViewer)
{
    const Vector3 e1 = positions[b] - positions[a];
    const Vector3 e2 = positions[c] - positions[a];
    const Vector3 n = Cross(e1, e2);
    if (Dot(n, towardViewer) > 0.0f)
        faces.push_back({a, c, b});
    else
        faces.push_back({a, b, c});
}

// Rows run from the +Y pole down to the -Y pole. The last column repeats the first one's positions
// with u at its full value, so the texture does not run backwards across the seam.
Shape Sphere(float radius, int segments, int rings, bool inside)
{
    Shape s;
    for (int r = 0; r <= rings; ++r)
    {
        const float v = float(r) / float(rings);
        const float theta = v * 3.14159265f;
        for (int g = 0; g <= segments; ++g)
        {
            const float u = float(g) / float(segments);
            const float phi = u * 2.0f * 3.14159265f;
            s.positions.push_back(Vector3(radius * std::sin(theta) * std::cos(phi), radius * std::cos(theta),
                                          radius * std::sin(theta) * std::sin(phi)));
            s.uvs.push_back(Vector2(u * 4.0f, v * 2.0f));
        }
    }
    GridTriangles(rings, segments,
                  [&](int, const Triangle& t)
                  {
                      // All vertices of a pole's row share one place, so each cell there loses one
                      // of its two triangles. Sphere(20, 32, 16) has 1024 grid triangles and keeps
                      // 960. The limit is an absolute length, not a fraction of the radius.
                      if (Length(s.positions[t.b] - s.positions[t.a]) < 1e-4f ||
                          Length(s.positions[t.c] - s.positions[t.a]) < 1e-4f ||
                          Length(s.positions[t.c] - s.positions[t.b]) < 1e-4f)
                          return; // degenerate at the poles
                      // The sphere is centred on the origin, so a triangle's centre is also its
                      // outward direction.
                      const Vector3 centre = Centre(s, t);
                      s.AddFace(t.a, t.b, t.c, inside ? centre * -1.0f : centre);
                  });
    return s;
}

// segments go around the main circle and rings around the tube; both directions repeat their first
// vertices at the end for the texture seam.
Shape Torus(float major, float minor, int segments, int rings)
{
    Shape s;
    for (int g = 0; g <= segments; ++g)
    {
        const float u = float(g) / float(segments);
        const float phi = u * 2.0f * 3.14159265f;
        for (int r = 0; r <= rings; ++r)
        {
            const float v = float(r) / float(rings);
            const float theta = v * 2.0f * 3.14159265f;
            // Distance from the torus's axis: from 12 to 28 for a major radius of 20 and a minor
            // of 8.
            const float reach = major + minor * std::cos(theta);
            s.positions.push_back(
                TipTorus(Vector3(reach * std::cos(phi), minor * std::sin(theta), reach * std::sin(phi))));
            s.uvs.push_back(Vector2(u * 16.0f, v * 4.0f));
        }
    }
    GridTriangles(segments, rings,
                  [&](int g, const Triangle& t)
                  {
                      // Outward: away from the tube's centre line.
                      const float phi = (float(g) + 0.5f) / float(segments) * 2.0f * 3.14159265f;
                      // The centre line is taken at the middle of the segment, hence the half
                      // added to g. The origin would not do as reference: on the inner half of the
                      // tube, outward points toward the axis. The point needs the same tipping as
                      // the vertices.
                      const Vector3 tube =
                          TipTorus(Vector3(major * std::cos(phi), 0.0f, major * std::sin(phi)));
                      s.AddFace(t.a, t.b, t.c, Centre(s, t) - tube);
                  });
    return s;
}

// A flat ring in the XY plane, seen from both sides; each side has vertices of
// its own so that its normals do not cancel the other side's.
Shape Ring(float inner, float outer, int segments)
{
    Shape s;
    for (float side : {-1.0f, 1.0f})
    {
        // Start of this side's vertices: 0, then 2 * (segments + 1), which is 98 for 48 segments.
        const uint16_t base = uint16_t(s.positions.size());
        for (int g = 0; g <= segments; ++g)
        {
            const float a = float(g) / float(segments) * 2.0f * 3.14159265f;
            s.positions.push_back(Vector3(inner * std::cos(a), inner * std::sin(a), 0.0f));
            s.positions.push_back(Vector3(outer * std::cos(a), outer * std::sin(a), 0.0f));
            s.uvs.push_back(Vector2(float(g) / float(segments) * 8.0f, 0.0f));
            s.uvs.push_back(Vector2(float(g) / float(segments) * 8.0f, 1.0f));
        }
        for (int g = 0; g < segments; ++g)
        {
            // Inner and outer vertices alternate, so segment 3 of the first side uses 6, 7, 8 and
            // 9.
            const uint16_t i0 = uint16_t(base + 2 * g), o0 = uint16_t(base + 2 * g + 1);
            const uint16_t i1 = uint16_t(base + 2 * g + 2), o1 = uint16_t(base + 2 * g + 3);
            // Both sides pass the same corner order. Its cross product points to +z, so AddFace
            // keeps it for side -1 and swaps it for side 1.
            s.AddFace(i0, o0, o1, Vector3(0.0f, 0.0f, side));
            s.AddFace(i0, o1, i1, Vector3(0.0f, 0.0f, side));
        }
    }
    return s;
}

// A box of half sizes hx, hy, hz, seen from outside.
Shape Box(float hx, float hy, float hz)
{
    Shape s;
    const Vector3 axes[3] = {Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)};
    const float half[3] = {hx, hy, hz};
    for (int axis = 0; axis < 3; ++axis)
        for (float side : {-1.0f, 1.0f})
        {
            const Vector3 n = axes[axis] * side;
            // The other two axes in cyclic order: for the Y sides, u is Z and v is X.
            const Vector3 u = axes[(axis + 1) % 3];
            const Vector3 v = axes[(axis + 2) % 3];
            const float hu = half[(axis + 1) % 3], hv = half[(axis + 2) % 3];
            // Four vertices per side, 24 in all, so that each side shows the whole texture from 0
            // to 1.
            const uint16_t base = uint16_t(s.positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners)
            {
                s.positions.push_back(n * half[axis] + u * (c[0] * hu) + v * (c[1] * hv));
                s.uvs.push_back(Vector2((c[0] + 1.0f) * 0.5f, (c[1] + 1.0f) * 0.5f));
            }
            s.AddFace(base, uint16_t(base + 1), uint16_t(base + 2), n);
            s.AddFace(base, uint16_t(base + 2), uint16_t(base + 3), n);
        }
    return s;
}

// A plane of w x d in XZ at height y, seen from above, with uvs repeated `tiles` times.
Shape Floor(float w, float d, float y, float tiles)
{
    Shape s;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners)
    {
        s.positions.push_back(Vector3(c[0] * w * 0.5f, y, c[1] * d * 0.5f));
        // The repeat count is the same in both directions whatever the size: 40 tiles on a 60 x
        // 400 floor are 1.5 by 10 units each.
        s.uvs.push_back(Vector2((c[0] + 1.0f) * 0.5f * tiles, (c[1] + 1.0f) * 0.5f * tiles));
    }
    s.AddFace(0, 1, 2, Vector3(0, 1, 0));
    s.AddFace(0, 2, 3, Vector3(0, 1, 0));
    return s;
}

// Copies the shape into a new mesh with a single face group. The shape needs one uv for each
// position, as both are read by the same index. Textures and Prepare are left to the caller.
VX3D_Mesh* BuildMesh(VX3D_Database* database, VX3D_Node* parent, const char* name, const Shape& shape,
                     VX3D_LightingMaterial* material)
{
    VX3D_Mesh* mesh = new VX3D_Mesh(database, parent, name);
    mesh->Allocate(1, int(shape.positions.size()), int(shape.uvs.size()));
    for (size_t i = 0; i < shape.positions.size(); ++i)
    {
        mesh->GetPositions()[i] = shape.positions[i];
        mesh->GetUVs()[i] = shape.uvs[i];
    }
    // Sized to the exact face count before SetFace fills it by index.
    mesh->GetGroup(0)->Allocate(uint32_t(shape.faces.size()), material);
    for (size_t i = 0; i < shape.faces.size(); ++i)
        mesh->GetGroup(0)->SetFace(uint32_t(i), shape.faces[i].a, shape.faces[i].b, shape.faces[i].c);
    return mesh;
}
} // namespace SampleContent
