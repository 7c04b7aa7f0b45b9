// VX3D_Sprite3D: the 3D drawing operations of a VX3D_Sprite. A billboard, a
// quad of given corners or a camera-facing beam is built as four corners and
// handed to ClipAndRender3D, which transforms them into the engine's clip
// space, rejects by outcodes before touching any state, clips, projects with
// the current camera's viewport and either draws the fan or queues it in the
// device's translucent depth sorter.
//
// Corner order and texture coordinates: 0 (U0, V0), 1 (U1, V0), 2 (U1, V1),
// 3 (U0, V1). Main thread only (uses the sprites' shared state).
#pragma once

#include "Math/Math3D.h"

class VX3D_Camera;
class VX3D_Sprite;

class VX3D_Sprite3D
{
public:
    // Camera-facing quad centred on a world position, half size per axis; the
    // current instance's x scale factor, when not exactly 1, scales it.
    static void DrawBillboard3D(VX3D_Sprite* sprite, VX3D_Camera* camera, const Vector3& position,
                                const Vector2& size);
    static void DrawBillboard3D(VX3D_Sprite* sprite, VX3D_Camera* camera, const Vector3& position,
                                float size);
    // Quad of four world-space corners, sorted at corner 0's view depth.
    static void DrawOriented3D(VX3D_Sprite* sprite, VX3D_Camera* camera, const Vector3* corners);
    // Camera-facing strip from start to end (current camera), sorted at depth 0.
    static void DrawBeam3D(VX3D_Sprite* sprite, const Vector3& start, const Vector3& end, float startWidth,
                           float endWidth);
    // The common back end; depth is the sort key. Returns the number of
    // vertices drawn or queued (0 when rejected or clipped away).
    static int ClipAndRender3D(VX3D_Sprite* sprite, const Matrix44& transform, const Vector3* corners,
                               float depth);
};
