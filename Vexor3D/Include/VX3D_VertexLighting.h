// VX3D_VertexLighting: the three vertex-lighting modes of the software mesh path.
//
// The device keeps these routines as its lighting table; the mesh calls entry
// [mode] of its group's lighting material with (group, mesh) once per group
// and frame, after the workspace batch is open and before the faces are drawn.
// Mode 0 paints the material's diffuse colour, mode 1 adds the frame lights'
// diffuse light to an ambient base, mode 2 also computes a specular colour.
// They write packed colours into the workspace's per-vertex colour arrays and
// set the device's specular and colour-modulation states to match.
#pragma once

#include <cstdint>

#include "Math/Colour.h"
#include "Math/Math3D.h"

class VX3D_GraphicsEngine;
class VX3D_Mesh;
class VX3D_VertexLighting_Group;
class VX3D_Workspace;

// Shared transform state of the object being lit (main thread only):
// the inverse of the current world matrix (true inverse, so that scaled
// models light correctly; the rigid inverse when there is no scale), the
// object-space camera frame (inverse of the object-to-view matrix) and its
// translation, the eye in object space.
extern Matrix34 g_InverseWorldMatrix;
extern Matrix34 g_ObjectSpaceCamera;
extern Vector3 g_ObjectSpaceEye;

// The exact inverse of an affine matrix (3x3 part inverted, translation
// brought back); the rigid inverse when the 3x3 part is singular.
void InverseAffine(Matrix34* out, const Matrix34& m);

void LightVerticesMode0(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh);
void LightVerticesMode1(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh);
void LightVerticesMode2(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh);

// The routine of a lighting mode; a mode outside 0..2 is reported and lit as mode 1.
typedef void (*VX3D_LightVerticesRoutine)(VX3D_VertexLighting_Group* group, VX3D_Mesh* mesh);
VX3D_LightVerticesRoutine GetLightVerticesRoutine(int mode);

// The colour lit vertices start from: the workspace's ambient plus the
// engine's ambient colour (when there is an engine).
VX3D_Colour AmbientBase(const VX3D_Workspace& ws, const VX3D_GraphicsEngine* engine);

// The vertices the frame lights add to, in the object's space.
struct VX3D_LitVertices
{
    const Vector3* positions;
    const Vector3* normals;
    int count;
    const uint8_t* use; // nonzero: the vertex takes light
    bool two_sided;     // both sides of a normal take light (chunks)
    bool specular;      // the specular sums take light too
};

// Adds every frame light of the engine (none without one) to the target
// workspace's sums. Each light's frame is brought into object space by
// toObject, the inverse of toWorld, by which a scaled object's distances and
// normals are measured in the world; a light that does not reach point (when
// given), else sphere, adds nothing.
void AddFrameLights(VX3D_GraphicsEngine* engine, const Matrix34& toWorld, const Matrix34& toObject,
                    const Vector3* point, const float* sphere, const VX3D_LitVertices& vertices);

// Each channel below 0 becomes 0, above 1 becomes 1.
void ClampColour(VX3D_Colour* colour);

// The alpha byte of the lit vertices: round(255 x opacity).
uint32_t OpacityToAlpha(float opacity);
