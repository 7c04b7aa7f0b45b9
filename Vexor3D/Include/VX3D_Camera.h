// VX3D_Camera: the perspective camera through which every frame is drawn.
//
// A scene node whose local matrix places the eye in the world. It keeps its
// view, projection and view-projection matrices, a viewport in device pixels
// and view-space frustum planes for sphere culling. The engine holds one
// current camera (the first one constructed); databases take its view matrix,
// instances, meshes and lights ask it whether a sphere is visible, and it
// draws debug lines, boxes, circles and spheres.
//
// Clip space is the engine's own (0 <= x, y, z <= w). Screen mapping of a
// clip point: x = vx + (vw - 1) x/w, y = vy + (vh - 1) y/w, depth z/w, rhw 1/w.
#pragma once

#include "Math/Colour.h"
#include "Math/Math3D.h"
#include "VX3D_Node.h"

class VX3D_Database;
class VX3D_TextureMaterial;

// Answers of VX3D_Camera::ClassifySphere.
enum
{
    VX3D_SPHERE_INSIDE = 0,
    VX3D_SPHERE_OUTSIDE = 1,
    VX3D_SPHERE_CROSSING = 2,
};

// Order of the frustum planes.
enum
{
    VX3D_PLANE_TOP = 0,
    VX3D_PLANE_BOTTOM = 1,
    VX3D_PLANE_RIGHT = 2,
    VX3D_PLANE_LEFT = 3,
    VX3D_PLANE_NEAR = 4,
    VX3D_PLANE_FAR = 5,
};

class VX3D_Camera : public VX3D_Node
{
public:
    VX3D_Camera(VX3D_Database* database, VX3D_Node* parent, const char* name);
    // Viewport (x0, y0)-(x1, y1) in device pixels; aspect (y1 - y0) / (x1 - x0).
    VX3D_Camera(VX3D_Database* database, VX3D_Node* parent, const char* name, float nearDistance,
                float farDistance, float fov, float x0, float y0, float x1, float y1);
    ~VX3D_Camera() override;

    VX3D_ElementType GetType() const override { return VX3D_TYPE_CAMERA; }
    void SetMatrix(const Matrix34& m) override;

    void SetNearPlane(float distance);
    void SetFarPlane(float distance);
    void SetFov(float fov);
    void UpdateProjection();

    // rect = x, y, width, height. Also rebuilds the projection and the planes
    // for the new aspect, so that culling, picking and the device agree.
    void SetViewport(const float rect[4]);
    void SetViewportToDevice();

    const Vector3* GetPosition() const { return &m_camera_matrix.T; }
    const Matrix34* GetCameraMatrix() const { return &m_camera_matrix; }
    const Matrix34* GetViewMatrix() const { return &m_view_matrix; }
    const Matrix44* GetProjection() const { return &m_projection; }
    const Matrix44* GetViewProjection() const { return &m_view_projection; }
    const float* GetViewport() const { return m_viewport; } // x, y, width, height
    float GetNearPlane() const { return m_near; }
    float GetFarPlane() const { return m_far; }
    float GetFov() const { return m_fov; }
    float GetAspect() const { return m_aspect; }
    int GetId() const { return m_id; }
    const Plane& GetViewPlane(int i) const { return m_view_planes[i]; }
    const Plane& GetWorldPlane(int i) const { return m_world_planes[i]; }

    // For a sphere in view space: VX3D_SPHERE_INSIDE, _OUTSIDE or _CROSSING.
    int ClassifySphere(const Vector3& centre, float radius) const;

    // out = (screen x, screen y, depth, 1/w) of a view-space point.
    void ProjectViewPoint(float out[4], const Vector3& p) const;
    // A world point to screen x, y through the view-projection.
    void ProjectToScreen(Vector2* out, const Vector3& p) const;
    // A world point to ((width - 1) x/w, (height - 1) y/w), no viewport offset.
    void ProjectToTarget(Vector2* out, const Vector3& p, float width, float height) const;
    // An object point through the mesh path's current object-to-clip matrix.
    void ProjectPoint(float out[4], const Vector3& p) const;
    float ProjectedRadius(const Vector3& centre, float radius) const;

    // Debug drawing through the engine's current device.
    void DrawLine3D(const Vector3& p0, const Vector3& p1, const VX3D_Colour& colour,
                    VX3D_TextureMaterial* material);
    void DrawLine2D(const Vector2& p0, const Vector2& p1, const VX3D_Colour& colour,
                    VX3D_TextureMaterial* material);
    void DrawCircle2D(const Vector2& centre, float radius, int segments, const VX3D_Colour& colour,
                      VX3D_TextureMaterial* material);
    void DrawCircle3D(const Vector3& centre, float radius, int segments, const VX3D_Colour& colour,
                      VX3D_TextureMaterial* material);
    void DrawProjectedCircle(const float viewSphere[4], int segments, const VX3D_Colour& colour);
    void DrawSphere(const float sphere[4], int segments, const VX3D_Colour& colour);
    void DrawBox3D(float minX, float minY, float minZ, float maxX, float maxY, float maxZ, const Matrix34& m,
                   const VX3D_Colour& colour);

    // Screen picking: the ray from the eye through a screen point.
    void PickPlane(Vector3* out, const Vector2& screen, const Plane& plane, bool* hit) const;
    // out[0] = hit flag as a 32-bit word, out[1..3] = the point at height y.
    void PickHeight(float out[4], const Vector2& screen, float y) const;
    // out[0] = horizontal distance to height y, out[1..3] = unit ray direction.
    void PickRay(float out[4], const Vector2& screen, float y) const;

    // 0..4 from the projected size of a sphere.
    int GetLODLevel(const Vector3& centre, float radius) const;

    // The 2D outcode clip of DrawLine2D, exposed for the tests: clips p0-p1 to
    // the viewport; false when nothing remains.
    bool ClipLineToViewport(Vector2* p0, Vector2* p1) const;

private:
    void InitialiseCommon();
    void ComputeScreenPoint(float out[4], const Vector4& clip) const;
    void PickPoint(Vector3* eye, Vector3* onNear, const Vector2& screen) const;

    Matrix34 m_camera_matrix; // camera to world: the scaled local matrix
    Matrix34 m_view_matrix;   // world to view: rigid inverse of the camera matrix
    Matrix44 m_projection;
    Matrix44 m_view_projection;
    float m_near;
    float m_far;
    float m_fov;            // vertical, radians
    float m_aspect;         // viewport height / width
    float m_viewport[4];    // x, y, width, height in device pixels
    Plane m_view_planes[6]; // top, bottom, right, left, near, far; sides point out
    Plane m_world_planes[6];
    int m_id;

    static int s_camera_counter;
};
