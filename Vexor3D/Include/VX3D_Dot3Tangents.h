// The tangent frame of dot3 vertices: per-vertex S (direction of growing u), T
// (growing v) and S x T, summed over the triangles that use the vertex and
// normalised. The dot3 vertex buffers fill their vertices with it.
#pragma once

#include <cstddef>

#include "Math/Vector.h"
#include "Utilities/BaseTypes.h"

// The 68-byte vertex of the dot3 vertex buffers (also the shader's input).
struct VX3D_Dot3Vertex
{
    Vector3 position; // v0
    Vector3 normal;   // v1
    float u, v;       // v2
    Vector3 s;        // v3: tangent along u
    Vector3 t;        // v4: tangent along v
    Vector3 sxt;      // v5: S x T, turned away from the normal
};
static_assert(sizeof(VX3D_Dot3Vertex) == 68, "dot3 vertex is 68 bytes");
static_assert(offsetof(VX3D_Dot3Vertex, s) == 32, "dot3 tangent S follows u, v");

// Fills S, T and S x T of every vertex from the triangles (three indices each)
// and normalises each normal. An index past vertexCount is reported and its
// triangle skipped.
void CalculateTangentSpace(VX3D_Dot3Vertex* vertices, u32 vertexCount, const u16* indices, u32 indexCount);

// Adds one triangle's u and v gradients (each of unit length) to the S and T of
// its three vertices; a degenerate triangle adds nothing.
void AccumulateTriangleTangents(VX3D_Dot3Vertex* a, VX3D_Dot3Vertex* b, VX3D_Dot3Vertex* c);
