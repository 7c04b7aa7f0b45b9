// VX3D_Camera: matrices, frustum planes, sphere tests, projection, picking
// and debug drawing.
#include "VX3D_Camera.h"

#include <cmath>
#include <cstring>

#include "VX3D_Clip.h"
#include "VX3D_Device.h"
#include "VX3D_DrawingState.h"
#include "VX3D_GraphicsEngine.h"
#include "VX3D_Mesh.h"
#include "VX3D_Sprite.h"
#include "VX3D_TextureMaterial.h"
#include "VX3D_Util.h"

// Gives each new camera its m_id. The destructor does not lower it, so the id of a deleted camera
// is not handed out again.
int VX3D_Camera::s_camera_counter = 0;

namespace
{

const char* const kSource = "VX3D_Camera";
constexpr float kPi = 3.14159265358979323846f;

// The side planes pass through the eye, which is the origin of view space, so their distance term
// is 0. The normal is brought to unit length so that a dot product with a point is a true
// distance, which ClassifySphere compares with a radius.
Plane MakeSidePlane(float x, float y, float z)
{
    return Plane(Normalise(Vector3(x, y, z)), 0.0f);
}

VX3D_TextureMaterial* DefaultMaterial()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    return engine ? engine->GetDefaultTextureMaterial() : nullptr;
}

} // namespace

// Starts with a 50 x 50 viewport and an aspect of 1. The order matters: SetNearPlane builds the
// projection and the view-space planes, then SetMatrix combines them with the camera's placement.
// A camera must have no parent, because its local matrix is used as its world matrix.
VX3D_Camera::VX3D_Camera(VX3D_Database* database, VX3D_Node* parent, const char* name)
    : VX3D_Node(database, parent, name, true), m_camera_matrix(IDENTITY_MATRIX),
      m_view_matrix(IDENTITY_MATRIX), m_near(1.0f), m_far(600.0f), m_fov(kPi / 4.0f),
      m_aspect(1.0f), m_viewport{0.0f, 0.0f, 50.0f, 50.0f}, m_id(s_camera_counter++)
{
    VX3D_ASSERT_AT(parent == nullptr, kSource, 48);
    m_projection.SetIdentity();
    m_view_projection.SetIdentity();
    InitialiseCommon();
    SetNearPlane(1.0f);
    SetMatrix(IDENTITY_MATRIX);
}

// Takes the viewport as two corners but stores it as corner and size. The aspect is height over
// width, so corners 0, 0 and 640, 480 give 0.75; x1 must differ from x0, being part of the
// divisor.
VX3D_Camera::VX3D_Camera(VX3D_Database* database, VX3D_Node* parent, const char* name, float nearDistance,
                         float farDistance, float fov, float x0, float y0, float x1, float y1)
    : VX3D_Node(database, parent, name, true), m_camera_matrix(IDENTITY_MATRIX),
      m_view_matrix(IDENTITY_MATRIX), m_near(nearDistance), m_far(farDistance), m_fov(fov),
      m_aspect((y1 - y0) / (x1 - x0)), m_viewport{x0, y0, x1 - x0, y1 - y0}, m_id(s_camera_counter++)
{
    VX3D_ASSERT_AT(parent == nullptr, kSource, 79);
    m_projection.SetIdentity();
    m_view_projection.SetIdentity();
    InitialiseCommon();
    UpdateProjection();
    SetMatrix(IDENTITY_MATRIX);
}

void VX3D_Camera::InitialiseCommon()
{
    for (int i = 0; i < 6; ++i)
        m_view_planes[i] = m_world_planes[i] = Plane(Vector3(0.0f, 0.0f, 0.0f), 0.0f);
    // The first camera made while the engine has none becomes the current one; later cameras have
    // to be set explicitly.
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine && !engine->GetCamera())
        engine->SetCamera(this);
}

// Clears the engine's pointer if it refers to this camera, so that it does not dangle. No other
// camera takes its place.
VX3D_Camera::~VX3D_Camera()
{
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    if (engine && engine->GetCamera() == this)
        engine->SetCamera(nullptr);
}

// Places the camera and refreshes everything that depends on the placement: view matrix,
// view-projection and world planes. It reads the projection and the view planes, so those must
// have been built before.
void VX3D_Camera::SetMatrix(const Matrix34& m)
{
    VX3D_ASSERT_AT(GetParent() == nullptr, kSource, 650);
    VX3D_Node::SetMatrix(m);
    // Reads the matrix back from the node rather than using m, so the camera agrees with what the
    // base class holds.
    m_camera_matrix = *GetLocalMatrix();
    // The rigid inverse holds for rotation and translation only, so m must not contain scale.
    Matrix34::InverseRigid(&m_view_matrix, m_camera_matrix);
    Matrix44::Multiply(&m_view_projection, m_projection, m_view_matrix);
    for (int i = 0; i < 6; ++i)
        m_world_planes[i] = TransformPlane(m_camera_matrix, m_view_planes[i]);
}

void VX3D_Camera::SetNearPlane(float distance)
{
    m_near = distance;
    UpdateProjection();
}

void VX3D_Camera::SetFarPlane(float distance)
{
    m_far = distance;
    UpdateProjection();
}

void VX3D_Camera::SetFov(float fov)
{
    m_fov = fov;
    UpdateProjection();
}

// Rebuilds all that depends on near, far, field of view or aspect. h is half the height of the
// near rectangle and u half its width; since the aspect is height over width, u is h divided by
// it. With near 1, a fov of 90 degrees and aspect 0.75, h is 1 and u about 1.33. The near distance
// must be positive, or the side normals lose their direction.
void VX3D_Camera::UpdateProjection()
{
    m_projection.MakePerspectiveMatrix(false, m_fov, m_aspect, m_near, m_far);
    Matrix44::Multiply(&m_view_projection, m_projection, m_view_matrix);
    const float h = m_near * std::tan(m_fov * 0.5f);
    const float u = h / m_aspect;
    // The side normals point out of the frustum. In the 90 degree example the top normal is (0,
    // 0.707, -0.707), so the point (0, 2, 1) gives 0.707, which is positive and therefore outside.
    m_view_planes[VX3D_PLANE_TOP] = MakeSidePlane(0.0f, m_near, -h);
    m_view_planes[VX3D_PLANE_BOTTOM] = MakeSidePlane(0.0f, -m_near, -h);
    m_view_planes[VX3D_PLANE_RIGHT] = MakeSidePlane(m_near, 0.0f, -u);
    m_view_planes[VX3D_PLANE_LEFT] = MakeSidePlane(-m_near, 0.0f, -u);
    m_view_planes[VX3D_PLANE_NEAR] = Plane(Vector3(0.0f, 0.0f, 1.0f), m_near);
    m_view_planes[VX3D_PLANE_FAR] = Plane(Vector3(0.0f, 0.0f, -1.0f), m_far);
    // The world planes follow, so that they never lag behind a new projection.
    for (int i = 0; i < 6; ++i)
        m_world_planes[i] = TransformPlane(m_camera_matrix, m_view_planes[i]);
}

// Takes rect as x, y, width and height, unlike the constructor's two corners. The width must not
// be zero, as the aspect divides by it. A viewport of 800 x 600 gives a sprite scale of 0.5 on
// both axes.
void VX3D_Camera::SetViewport(const float rect[4])
{
    m_viewport[0] = rect[0];
    m_viewport[1] = rect[1];
    m_viewport[2] = rect[2];
    m_viewport[3] = rect[3];
    m_aspect = rect[3] / rect[2];
    // The projection and planes follow the new aspect at once, so that the
    // software culling and picking agree with what the device draws.
    UpdateProjection();
    // 2D sprites and fonts are laid out on a virtual screen of 1600 x 1200.
    VX3D_Sprite::SetScreenScale(Vector2(rect[2] / 1600.0f, rect[3] / 1200.0f));
    VX3D_Sprite::SetScreenOffset(Vector2(rect[0], rect[1]));
    VX3D_GraphicsEngine* engine = GetGraphicsEngine();
    // The device is told at once only when this camera is the engine's current one; otherwise the
    // new viewport is just stored.
    if (engine && engine->GetCamera() == this)
    {
        VX3D_Device* device = engine->GetCurrentDevice();
        if (device)
            device->SetCamera(this);
    }
}

void VX3D_Camera::SetViewportToDevice()
{
    VX3D_Device* device = DrawingDevice();
    if (!device)
        return;
    const float rect[4] = {0.0f, 0.0f, device->GetRenderWidth(), device->GetRenderHeight()};
    SetViewport(rect);
}

// Sorts a sphere, with its centre in view space, into outside, crossing or inside. Outside is
// settled first for all planes, so the later tests only part crossing from inside. With near 1 and
// radius 2, a centre at depth 0 is not outside, since 0 + 2 reaches past 1, but it crosses, since
// 0 - 2 does not.
int VX3D_Camera::ClassifySphere(const Vector3& c, float r) const
{
    if (c.z + r < m_near || c.z - r > m_far)
        return VX3D_SPHERE_OUTSIDE;
    // Relies on the four side planes having the indices 0 to 3. Near and far are compared with
    // m_near and m_far directly.
    for (int i = 0; i < 4; ++i)
    {
        if (Dot(m_view_planes[i].normal, c) > r)
            return VX3D_SPHERE_OUTSIDE;
    }
    if (c.z - r < m_near || c.z + r > m_far)
        return VX3D_SPHERE_CROSSING;
    for (int i = 0; i < 4; ++i)
    {
        if (Dot(m_view_planes[i].normal, c) > -r)
            return VX3D_SPHERE_CROSSING;
    }
    return VX3D_SPHERE_INSIDE;
}

// Divides by w and maps the range 0 to 1, not -1 to 1, onto the viewport. The size less one makes
// 1 fall on the last pixel: for a width of 640 at x 0, a clip x of 1 with w 2 gives 319.5. out[3]
// keeps 1/w. The caller must make sure that w is not zero.
void VX3D_Camera::ComputeScreenPoint(float out[4], const Vector4& clip) const
{
    const float rhw = 1.0f / clip.w;
    out[0] = m_viewport[0] + (m_viewport[2] - 1.0f) * clip.x * rhw;
    out[1] = m_viewport[1] + (m_viewport[3] - 1.0f) * clip.y * rhw;
    out[2] = clip.z * rhw;
    out[3] = rhw;
}

// For points already in view space, so just the projection is applied; ProjectToScreen takes world
// points instead.
void VX3D_Camera::ProjectViewPoint(float out[4], const Vector3& p) const
{
    Vector4 clip;
    TransformPointHomogeneous(&clip, p, m_projection);
    ComputeScreenPoint(out, clip);
}

void VX3D_Camera::ProjectToScreen(Vector2* out, const Vector3& p) const
{
    Vector4 clip;
    TransformPointHomogeneous(&clip, p, m_view_projection);
    float s[4];
    ComputeScreenPoint(s, clip);
    *out = Vector2(s[0], s[1]);
}

// Maps a world point onto a target of the given size with its corner at 0, 0; the camera's
// viewport plays no part.
void VX3D_Camera::ProjectToTarget(Vector2* out, const Vector3& p, float width, float height) const
{
    Vector4 clip;
    TransformPointHomogeneous(&clip, p, m_view_projection);
    *out = Vector2((width - 1.0f) * clip.x / clip.w, (height - 1.0f) * clip.y / clip.w);
}

// For object-space points. It uses the matrix that VX3D_Mesh currently holds, so that must have
// been set for the object in question.
void VX3D_Camera::ProjectPoint(float out[4], const Vector3& p) const
{
    Vector4 clip;
    TransformPointHomogeneous(&clip, p, VX3D_Mesh::GetObjectToClip());
    ComputeScreenPoint(out, clip);
}

// Measures in pixels how far a step of radius along x reaches at the centre's depth. The centre's
// x and y are ignored, so equal depths give equal sizes wherever the sphere is on the screen; the
// viewport origin cancels in the subtraction.
float VX3D_Camera::ProjectedRadius(const Vector3& centre, float radius) const
{
    float a[4], b[4];
    ProjectViewPoint(a, Vector3(radius, 0.0f, centre.z));
    ProjectViewPoint(b, Vector3(0.0f, 0.0f, centre.z));
    return a[0] - b[0];
}

// A higher level means larger on the screen. Dividing by radius takes the object's own size out
// again, which leaves the pixel length of 30 units at that depth: a radius of 5 seen as 10 pixels
// gives 60, hence level 1. The radius must not be zero.
int VX3D_Camera::GetLODLevel(const Vector3& centre, float radius) const
{
    const float size = ProjectedRadius(centre, radius) * 30.0f / radius;
    if (size <= 20.0f)
        return 0;
    if (size <= 60.0f)
        return 1;
    if (size <= 100.0f)
        return 2;
    if (size <= 200.0f)
        return 3;
    return 4;
}

// --- debug drawing

void VX3D_Camera::DrawLine3D(const Vector3& p0, const Vector3& p1, const VX3D_Colour& colour,
                             VX3D_TextureMaterial* material)
{
    VX3D_ASSERT_AT(material != nullptr, kSource, 118);
    VX3D_Device* device = DrawingDevice();
    if (!material || !device)
        return;
    Vector4 one[2], two[2];
    TransformPointHomogeneous(&one[0], p0, m_view_projection);
    TransformPointHomogeneous(&one[1], p1, m_view_projection);
    const uint32_t c0 = VX3D_ClipCode(one[0]);
    const uint32_t c1 = VX3D_ClipCode(one[1]);
    // A shared bit means both ends lie beyond the same plane, so no part of the line can be
    // visible.
    if (c0 & c1)
        return;
    Vector4* a = one;
    Vector4* b = two;
    // Clipping is done before the division by w, since a point behind the eye would otherwise be
    // mirrored onto the screen. A line with no bit set skips it. The ends to draw are read through
    // a afterwards.
    if ((c0 | c1) && ClipSegment(a, b, c0 | c1) == 0)
        return;
    Vector4 points[2];
    for (int i = 0; i < 2; ++i)
    {
        float s[4];
        ComputeScreenPoint(s, a[i]);
        points[i] = Vector4(s[0], s[1], s[2], s[3]);
    }
    material->ActivateWithBlend();
    device->SetTexture(nullptr, 0);
    device->DrawLineStrip(points, &colour, 2);
}

// Trims the line in place to the viewport's pixels and tells whether any of it is left. The right
// and bottom limits are the last pixel, 639 for a width of 640 at x 0. On false the ends may
// already have been moved.
bool VX3D_Camera::ClipLineToViewport(Vector2* p0, Vector2* p1) const
{
    const float xmin = m_viewport[0], ymin = m_viewport[1];
    const float xmax = m_viewport[0] + m_viewport[2] - 1.0f, ymax = m_viewport[1] + m_viewport[3] - 1.0f;
    auto outcode = [&](const Vector2& p)
    {
        int code = 0;
        if (p.x < xmin)
            code |= 1;
        else if (p.x > xmax)
            code |= 2;
        if (p.y < ymin)
            code |= 4;
        else if (p.y > ymax)
            code |= 8;
        return code;
    };
    int c0 = outcode(*p0), c1 = outcode(*p1);
    // Cohen-Sutherland: move an outside end onto the edge it crosses until
    // both are inside or both share an outside bit. Each step settles an edge,
    // so four rounds per end are enough.
    for (int step = 0; step < 8; ++step)
    {
        if (!(c0 | c1))
            return true;
        if (c0 & c1)
            return false;
        const int code = c0 ? c0 : c1;
        Vector2* p = c0 ? p0 : p1;
        // Both ends are copied because the formulas need the line as it was before *p is
        // overwritten.
        const Vector2 a = *p0, b = *p1;
        Vector2 q = *p;
        // The divisor cannot be zero here: the other end lacks this bit, as shared bits were
        // rejected above, so the two x values differ. With xmin 0, the line from (-10, 0) to (10,
        // 20) has its first end moved to (0, 10).
        if (code & 1)
            q = Vector2(xmin, a.y + (b.y - a.y) * (xmin - a.x) / (b.x - a.x));
        else if (code & 2)
            q = Vector2(xmax, a.y + (b.y - a.y) * (xmax - a.x) / (b.x - a.x));
        else if (code & 4)
            q = Vector2(a.x + (b.x - a.x) * (ymin - a.y) / (b.y - a.y), ymin);
        else if (code & 8)
            q = Vector2(a.x + (b.x - a.x) * (ymax - a.y) / (b.y - a.y), ymax);
        *p = q;
        if (p == p0)
            c0 = outcode(*p0);
        else
            c1 = outcode(*p1);
    }
    // Judges the codes left by the eighth step, which the loop itself no longer looks at.
    return !(c0 | c1);
}

// Draws in screen pixels, with depth 0 and 1/w of 1 as the points need no projection. Without a
// material the line uses whatever state is active.
void VX3D_Camera::DrawLine2D(const Vector2& p0, const Vector2& p1, const VX3D_Colour& colour,
                             VX3D_TextureMaterial* material)
{
    VX3D_Device* device = DrawingDevice();
    if (!device)
        return;
    Vector2 a = p0, b = p1;
    if (!ClipLineToViewport(&a, &b))
        return;
    device->SetTexture(nullptr, 0);
    if (material)
        material->ActivateWithBlend();
    const Vector4 points[2] = {Vector4(a.x, a.y, 0.0f, 1.0f), Vector4(b.x, b.y, 0.0f, 1.0f)};
    device->DrawLineStrip(points, &colour, 2);
}

// Starts at the right of the centre and turns the offset by a fixed angle for each segment, so
// sine and cosine are computed once. Fewer than 4 segments are raised to 4.
void VX3D_Camera::DrawCircle2D(const Vector2& centre, float radius, int segments, const VX3D_Colour& colour,
                               VX3D_TextureMaterial* material)
{
    if (segments < 4)
        segments = 4;
    // The rounding mode is changed for the whole loop and put back at the end; an early return
    // added in between would have to restore it too.
    const int previous = SetFPURoundingMode(VX3D_ROUND_UP);
    const float step = 2.0f * kPi / float(segments);
    const float c = std::cos(step), s = std::sin(step);
    Vector2 offset(radius, 0.0f);
    Vector2 last(centre.x + radius, centre.y);
    for (int i = 0; i < segments; ++i)
    {
        offset = Vector2(offset.x * c - offset.y * s, offset.x * s + offset.y * c);
        const Vector2 next(centre.x + offset.x, centre.y + offset.y);
        DrawLine2D(last, next, colour, material);
        last = next;
    }
    SetFPURoundingMode(previous);
}

// Draws the circle in the horizontal plane through the centre, in world space, by the same
// stepwise turning as DrawCircle2D.
void VX3D_Camera::DrawCircle3D(const Vector3& centre, float radius, int segments, const VX3D_Colour& colour,
                               VX3D_TextureMaterial* material)
{
    if (segments < 4)
        segments = 4;
    const float step = 2.0f * kPi / float(segments);
    const float c = std::cos(step), s = std::sin(step);
    float ox = radius, oz = 0.0f;
    Vector3 last(centre.x + radius, centre.y, centre.z);
    for (int i = 0; i < segments; ++i)
    {
        // The new x is held apart because the next line still needs the old one.
        const float nx = ox * c - oz * s;
        oz = ox * s + oz * c;
        ox = nx;
        const Vector3 next(centre.x + ox, centre.y, centre.z + oz);
        DrawLine3D(last, next, colour, material);
        last = next;
    }
}

// Takes centre and radius in view space. The size comes from the centre's depth alone, so the
// outline is a true circle even off the axis, where the perspective image would be stretched.
void VX3D_Camera::DrawProjectedCircle(const float viewSphere[4], int segments, const VX3D_Colour& colour)
{
    const Vector3 centre(viewSphere[0], viewSphere[1], viewSphere[2]);
    // Nothing to draw for a centre at or behind the eye.
    if (!(centre.z > 0.0f))
        return;
    float p[4];
    ProjectViewPoint(p, centre);
    DrawCircle2D(Vector2(p[0], p[1]), ProjectedRadius(centre, viewSphere[3]), segments, colour,
                 DefaultMaterial());
}

// Moves the centre from world to view space; the radius can stay as it is because the view matrix
// does not scale.
void VX3D_Camera::DrawSphere(const float sphere[4], int segments, const VX3D_Colour& colour)
{
    const Vector3 c = TransformPoint(Vector3(sphere[0], sphere[1], sphere[2]), m_view_matrix);
    const float view[4] = {c.x, c.y, c.z, sphere[3]};
    DrawProjectedCircle(view, segments, colour);
}

void VX3D_Camera::DrawBox3D(float minX, float minY, float minZ, float maxX, float maxY, float maxZ,
                            const Matrix34& m, const VX3D_Colour& colour)
{
    Vector3 corner[8];
    for (int i = 0; i < 8; ++i)
    {
        // The bits of i choose the corner: 4 for x, 2 for y and 1 for z. Corner 5 is (maxX, minY,
        // maxZ).
        const Vector3 p((i & 4) ? maxX : minX, (i & 2) ? maxY : minY, (i & 1) ? maxZ : minZ);
        corner[i] = TransformPoint(p, m);
    }
    // Each edge joins two corners whose numbers differ in one bit: the first four run along z, the
    // next four along y and the last four along x.
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    VX3D_TextureMaterial* material = DefaultMaterial();
    if (!material)
        return;
    for (const auto& e : kEdges)
        DrawLine3D(corner[e[0]], corner[e[1]], colour, material);
}

// --- picking

void VX3D_Camera::PickPoint(Vector3* eye, Vector3* onNear, const Vector2& screen) const
{
    // The same half sizes as in UpdateProjection, so a picked ray matches the projection.
    const float h = m_near * std::tan(m_fov * 0.5f);
    // Turns pixels into -1 to 1, counted from the viewport's own corner, as its origin is not
    // subtracted. In 640 x 480 the point (480, 120) gives 0.5 for both; y is flipped because it
    // grows downwards on the screen.
    const float sx = 2.0f * screen.x / m_viewport[2] - 1.0f;
    const float sy = 1.0f - 2.0f * screen.y / m_viewport[3];
    const Vector3 view(sx * h / m_aspect, sy * h, m_near);
    *onNear = TransformPoint(view, m_camera_matrix);
    *eye = m_camera_matrix.T;
}

// Solves for t where E + (P - E) * t meets the plane. From E (0, 10, 0) through P (0, 9, 1) to the
// plane y = 0, denom is 1 and t is 10, giving (0, 0, 10). hit may be null; it reports only that
// the ray is not parallel to the plane, as the sign of t is not tested.
void VX3D_Camera::PickPlane(Vector3* out, const Vector2& screen, const Plane& plane, bool* hit) const
{
    Vector3 E, P;
    PickPoint(&E, &P, screen);
    const float denom = Dot(plane.normal, E - P);
    if (std::fabs(denom) < 1e-5f)
    {
        *out = Vector3(0.0f, 0.0f, 0.0f);
        if (hit)
            *hit = false;
        return;
    }
    *out = E + (P - E) * ((Dot(plane.normal, E) + plane.d) / denom);
    if (hit)
        *hit = true;
}

void VX3D_Camera::PickHeight(float out[4], const Vector2& screen, float y) const
{
    Vector3 E, P;
    PickPoint(&E, &P, screen);
    uint32_t hit = 0;
    Vector3 point(0.0f, y, 0.0f);
    const float dy = E.y - P.y;
    if (std::fabs(dy) >= 1e-5f)
    {
        const float t = (E.y - y) / dy;
        // A t of zero or less would lie at or behind the eye, and it leaves the result as a miss
        // with the point (0, y, 0).
        if (t > 0.0f)
        {
            hit = 1;
            point = E + (P - E) * t;
        }
    }
    // out[0] receives the flag's integer bits, not the number 1.0, so the reader must take it back
    // as an integer.
    std::memcpy(&out[0], &hit, sizeof(hit));
    out[1] = point.x;
    out[2] = point.y;
    out[3] = point.z;
}

// Gives the unit direction of the ray in out[1] to out[3] and, in out[0], the horizontal distance
// from the eye to where the ray's line reaches height y. A near distance of zero would make P
// equal E and leave no direction.
void VX3D_Camera::PickRay(float out[4], const Vector2& screen, float y) const
{
    VX3D_ASSERT_AT(m_near != 0.0f, kSource, 521);
    Vector3 E, P;
    PickPoint(&E, &P, screen);
    const Vector3 dir = Normalise(P - E);
    out[1] = dir.x;
    out[2] = dir.y;
    out[3] = dir.z;
    const float dy = E.y - P.y;
    // A level ray never reaches another height, so the distance is set to 0; the direction is
    // still valid.
    if (std::fabs(dy) < 1e-5f)
    {
        out[0] = 0.0f;
        return;
    }
    const Vector3 d = (P - E) * ((E.y - y) / dy);
    out[0] = std::sqrt(d.x * d.x + d.z * d.z);
}
