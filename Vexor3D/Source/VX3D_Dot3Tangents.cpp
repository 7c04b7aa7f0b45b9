// Tangent frames of dot3 vertices. Each triangle contributes the unit
// gradients of u and v across its plane (from the dual basis of its two edges)
// to its three vertices; the sums are normalised per vertex.
#include "VX3D_Dot3Tangents.h"

#include <cmath>

#include "VX3D_Util.h"

namespace
{
const char* const kSource = "VX3D_Dot3Util";

// v / |v|; a zero vector stays zero rather than becoming NaN.
Vector3 Normalised(const Vector3& v)
{
    const float lengthSquared = Dot(v, v);
    if (!(lengthSquared > 0.0f))
        return Vector3(0.0f, 0.0f, 0.0f);
    return v * (1.0f / std::sqrt(lengthSquared));
}
} // namespace

void AccumulateTriangleTangents(VX3D_Dot3Vertex* a, VX3D_Dot3Vertex* b, VX3D_Dot3Vertex* c)
{
    const Vector3 e1 = b->position - a->position;
    const Vector3 e2 = c->position - a->position;
    const float aa = Dot(e1, e1);
    const float bb = Dot(e2, e2);
    const float ab = Dot(e1, e2);
    const float det = aa * bb - ab * ab;
    if (!(det >= 1e-12f))
        return;
    // Dual basis of e1, e2 in the triangle's plane: g1 . e1 = 1, g1 . e2 = 0 and so on.
    const Vector3 g1 = (e1 * bb - e2 * ab) * (1.0f / det);
    const Vector3 g2 = (e2 * aa - e1 * ab) * (1.0f / det);
    // A triangle along which u (or v) does not change has no direction for it
    // and adds nothing to that tangent.
    const Vector3 gradU = Normalised(g1 * (b->u - a->u) + g2 * (c->u - a->u));
    const Vector3 gradV = Normalised(g1 * (b->v - a->v) + g2 * (c->v - a->v));
    VX3D_Dot3Vertex* corners[3] = {a, b, c};
    for (VX3D_Dot3Vertex* v : corners)
    {
        v->s += gradU;
        v->t += gradV;
    }
}

void CalculateTangentSpace(VX3D_Dot3Vertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount)
{
    if (!vertices || vertexCount == 0)
        return;
    for (u32 i = 0; i < vertexCount; ++i)
    {
        vertices[i].s = Vector3(0.0f, 0.0f, 0.0f);
        vertices[i].t = Vector3(0.0f, 0.0f, 0.0f);
    }
    // Whole triangles only: a trailing partial triangle would read past the indices.
    VX3D_ASSERT_AT(indexCount % 3 == 0, kSource, 120);
    const u32 triangles = indices ? indexCount / 3 : 0;
    for (u32 t = 0; t < triangles; ++t)
    {
        const u32 i0 = indices[t * 3], i1 = indices[t * 3 + 1], i2 = indices[t * 3 + 2];
        const bool inside = i0 < vertexCount && i1 < vertexCount && i2 < vertexCount;
        VX3D_ASSERT_AT(inside, kSource, 126);
        if (!inside)
            continue;
        AccumulateTriangleTangents(&vertices[i0], &vertices[i1], &vertices[i2]);
    }
    for (u32 i = 0; i < vertexCount; ++i)
    {
        VX3D_Dot3Vertex& v = vertices[i];
        v.s = Normalised(v.s);
        v.t = Normalised(v.t);
        v.sxt = Cross(v.s, v.t);
        v.normal = Normalised(v.normal);
        // S x T never points along the normal.
        if (Dot(v.sxt, v.normal) > 0.0f)
            v.sxt = -v.sxt;
    }
}
