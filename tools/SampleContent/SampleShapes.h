// Geometry of the sample models, built in code: spheres, a torus, a ring, boxes
// and floors, and the engine mesh made from one.
#pragma once

#include <cstdint>
#include <vector>

#include "Math/Math3D.h"

class VX3D_Database;
class VX3D_LightingMaterial;
class VX3D_Mesh;
class VX3D_Node;

namespace SampleContent
{
struct Triangle
{
    uint16_t a, b, c;
};

// Geometry under construction: faces are kept when seen from the side their
// outward direction points to (or from inside, for a background).
struct Shape
{
    std::vector<Vector3> positions;
    std::vector<Vector2> uvs;
    std::vector<Triangle> faces;

    // Culling keeps faces whose (b - a) x (c - a) points away from the viewer.
    void AddFace(uint16_t a, uint16_t b, uint16_t c, const Vector3& towardViewer);
};

// uvs repeat the texture 4 x 2 times; `inside` for a background seen from within.
Shape Sphere(float radius, int segments, int rings, bool inside);
// A ring tube of radius `major` to the tube's centre and `minor` across, its
// axis tipped 60 degrees from Y toward the viewer so that the hole shows.
Shape Torus(float major, float minor, int segments, int rings);
// A flat ring in the XY plane, seen from both sides.
Shape Ring(float inner, float outer, int segments);
// A box of half sizes hx, hy, hz, seen from outside.
Shape Box(float hx, float hy, float hz);
// A plane of w x d in XZ at height y, seen from above, with uvs repeated `tiles` times.
Shape Floor(float w, float d, float y, float tiles);

// A one-group mesh of the shape with the material, not yet prepared.
VX3D_Mesh* BuildMesh(VX3D_Database* database, VX3D_Node* parent, const char* name, const Shape& shape,
                     VX3D_LightingMaterial* material);
} // namespace SampleContent
