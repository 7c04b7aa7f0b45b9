// Bounding spheres: box-centred, Ritter's approximation and the exact
// smallest enclosing sphere (Welzl's recursion as nested loops).
#include "Misc/CalculateBoundingSphere.h"

#include "VX3D_Util.h"

#include <cmath>
#include <cstdlib>
#include <utility>

namespace
{
// Three routes turn a point array into a sphere, trading work for tightness. The box route centres
// on the bounding box and measures the farthest point, Ritter's starts from a far pair and grows
// in one pass, and the exact one fixes one more boundary point at each nested level and rebuilds
// over the points before it. All of them judge membership by squared distance, so radii are
// rounded up or given slack to keep their defining points inside. Bad counts and unsolvable
// systems are reported through assertions and then still get a defined sphere. Only the shuffle
// touches outside state, through rand().
constexpr const char* kFile = "Misc/CalculateBoundingSphere.cpp";

// Sum of absolute coordinates, used to scale the tolerances: rounding error in a centre follows
// the size of the coordinates, not the distance between the points.
float Norm1(const Vector3& p)
{
    return std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z);
}

void SetEmpty(BoundingSphere* out)
{
    out->centre = ZERO_VECTOR;
    out->radius = 0.0f;
}

// The sphere on the diameter a-b, with the two-point tolerance.
void SphereOnDiameter(BoundingSphere* out, const Vector3& a, const Vector3& b)
{
    out->centre = (a + b) / 2.0f;
    // The slack is added to the squared radius. For a = (0,0,0) and b = (2,0,0) the centre is
    // (1,0,0), sum is 2 and r2 is 1 + 4 * tolerance. Without it the rounded midpoint could leave a
    // or b just outside.
    const float sum = Norm1(a) + Norm1(b);
    const float r2 =
        Vector3::LengthSquared(out->centre - a) + sum * sum * BOUNDING_SPHERE_TWO_POINT_TOLERANCE;
    out->radius = std::sqrt(r2);
    VX3D_ASSERT_AT(SphereContains(*out, a), kFile, 153);
    VX3D_ASSERT_AT(SphereContains(*out, b), kFile, 154);
}

// Solves the 3x3 system m x = rhs by Gaussian elimination with partial
// pivoting; false on a zero pivot.
bool Solve3(double m[3][3], double rhs[3], double x[3])
{
    // Elimination works in place, so m and rhs are destroyed.
    for (int col = 0; col < 3; ++col)
    {
        int pivot = col;
        for (int row = col + 1; row < 3; ++row)
        {
            if (std::fabs(m[row][col]) > std::fabs(m[pivot][col]))
            {
                pivot = row;
            }
        }
        // A NaN already in the pivot row loses no comparison and stays the pivot, so the finite
        // test is needed beside the zero test.
        if (m[pivot][col] == 0.0 || !std::isfinite(m[pivot][col]))
        {
            return false;
        }
        if (pivot != col)
        {
            for (int k = 0; k < 3; ++k)
            {
                std::swap(m[pivot][k], m[col][k]);
            }
            std::swap(rhs[pivot], rhs[col]);
        }
        for (int row = col + 1; row < 3; ++row)
        {
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 3; ++k)
            {
                m[row][k] -= f * m[col][k];
            }
            rhs[row] -= f * rhs[col];
        }
    }
    // Back substitution must run from the last row up, since each row uses the x values below it.
    for (int row = 2; row >= 0; --row)
    {
        double sum = rhs[row];
        for (int k = row + 1; k < 3; ++k)
        {
            sum -= m[row][k] * x[k];
        }
        x[row] = sum / m[row][row];
    }
    // Nearly singular systems can pass the pivot test and still overflow, so the solution itself
    // is checked; x has been written by then even when the result is false.
    return std::isfinite(x[0]) && std::isfinite(x[1]) && std::isfinite(x[2]);
}

// Equation row: (q - a).x = (q - a).(a + q)/2
void EquationRow(const Vector3& a, const Vector3& q, double row[3], double* rhs)
{
    // The row describes the plane halfway between a and q, where every point is equally far from
    // both. For a = (0,0,0) and q = (2,0,0) it reads 2x = 2, so x = 1.
    const Vector3 d = q - a;
    const Vector3 mid = (a + q) * 0.5f;
    row[0] = d.x;
    row[1] = d.y;
    row[2] = d.z;
    *rhs = static_cast<double>(d.x) * mid.x + static_cast<double>(d.y) * mid.y +
           static_cast<double>(d.z) * mid.z;
}

// Uniform integer in [0, bound) from rand(), whatever RAND_MAX is: enough
// draws are combined to cover the range and the biased top is rejected.
unsigned long long UniformBelow(unsigned long long bound)
{
    // Widened before adding 1, because RAND_MAX may be the largest int.
    const unsigned long long radix = static_cast<unsigned long long>(RAND_MAX) + 1ull;
    for (;;)
    {
        unsigned long long value = 0;
        unsigned long long span = 1;
        while (span < bound)
        {
            value = value * radix + static_cast<unsigned long long>(std::rand());
            span *= radix;
        }
        // The largest multiple of bound within span. With radix 32768 and bound 6, limit is 32766,
        // so 32766 and 32767 are drawn again; keeping them would favour remainders 0 and 1. bound
        // must be at least 1.
        const unsigned long long limit = span - span % bound;
        if (value < limit)
        {
            return value % bound;
        }
    }
}

// The largest squared distance from centre to the n points.
float FarthestSquared(const Vector3& centre, const Vector3* p, int n)
{
    float r2 = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // The same squared distance that SphereContains forms, so a radius covering this maximum
        // passes that test for each point measured.
        const float d2 = Vector3::LengthSquared(centre - p[i]);
        r2 = d2 > r2 ? d2 : r2;
    }
    return r2;
}

// A radius whose square is not below r2: the rounded root may square to just
// below it, then one step up, so that every point tests as inside.
float RadiusCovering(float r2)
{
    float radius = std::sqrt(r2);
    if (radius * radius < r2)
    {
        radius = std::nextafter(radius, INFINITY);
    }
    return radius;
}
} // namespace

bool SphereContains(const BoundingSphere& s, const Vector3& p)
{
    // Points on the surface count as inside. A NaN coordinate makes the comparison false, so such
    // a point is outside.
    return Vector3::LengthSquared(p - s.centre) <= s.radius * s.radius;
}

void BoundingBoxOfPoints(Vector3 box[2], const Vector3* p, int n)
{
    VX3D_ASSERT_AT(n >= 1, kFile, 290);
    if (n < 1 || p == nullptr)
    {
        box[0] = ZERO_VECTOR;
        box[1] = ZERO_VECTOR;
        return;
    }
    // Starting from the first point rather than zero keeps the origin out of the box when no point
    // lies there.
    Vector3 lo = p[0];
    Vector3 hi = p[0];
    for (int i = 1; i < n; ++i)
    {
        const Vector3& q = p[i];
        lo.x = q.x < lo.x ? q.x : lo.x;
        lo.y = q.y < lo.y ? q.y : lo.y;
        lo.z = q.z < lo.z ? q.z : lo.z;
        hi.x = q.x > hi.x ? q.x : hi.x;
        hi.y = q.y > hi.y ? q.y : hi.y;
        hi.z = q.z > hi.z ? q.z : hi.z;
    }
    box[0] = lo;
    box[1] = hi;
}

void GrowSphereToPoints(BoundingSphere* s, const Vector3* p, int n)
{
    VX3D_ASSERT_AT(n >= 1, kFile, 310);
    // The old radius plays no part, so the sphere can also shrink; only the centre is kept. With
    // no points the radius becomes 0.
    s->radius = RadiusCovering(FarthestSquared(s->centre, p, n));
}

void CalculateBoundingSphere(BoundingSphere* out, const Vector3* p, int n)
{
    if (n < 0)
    {
        // A caller error: report both checks and read nothing.
        VX3D_ASSERT_AT(n >= 1, kFile, 290);
        VX3D_ASSERT_AT(n >= 1, kFile, 310);
        SetEmpty(out);
        return;
    }
    // An empty set is legitimate here and gives the empty sphere without a report, unlike a
    // negative count.
    if (n == 0)
    {
        SetEmpty(out);
        return;
    }
    if (n == 1)
    {
        out->centre = p[0];
        out->radius = 0.0f;
        return;
    }
    Vector3 box[2];
    BoundingBoxOfPoints(box, p, n);
    // The box centre is cheap but not always the best one: (0,0,0), (2,0,0), (1,1,0) give centre
    // (1,0.5,0) and radius about 1.118, though radius 1 is enough.
    out->centre =
        Vector3((box[0].x + box[1].x) * 0.5f, (box[0].y + box[1].y) * 0.5f, (box[0].z + box[1].z) * 0.5f);
    GrowSphereToPoints(out, p, n);
}

void CalculateBoundingSphereRitter(BoundingSphere* out, const Vector3* p, int n)
{
    VX3D_ASSERT_AT(n >= 0, kFile, 363);
    if (n <= 0)
    {
        SetEmpty(out);
        return;
    }
    if (n == 1)
    {
        out->centre = p[0];
        out->radius = 0.0f;
        return;
    }
    // Extreme points per axis; the first such point wins a tie.
    int lo[3] = {0, 0, 0};
    int hi[3] = {0, 0, 0};
    for (int i = 1; i < n; ++i)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            if (p[i][axis] < p[lo[axis]][axis])
            {
                lo[axis] = i;
            }
            if (p[i][axis] > p[hi[axis]][axis])
            {
                hi[axis] = i;
            }
        }
    }
    // Full distances between the extreme points, not just their extent along the axis. Ties go to
    // the later axis: equal dx and dy above dz choose Y, and three equal values choose Z.
    const float dx = Vector3::LengthSquared(p[hi[0]] - p[lo[0]]);
    const float dy = Vector3::LengthSquared(p[hi[1]] - p[lo[1]]);
    const float dz = Vector3::LengthSquared(p[hi[2]] - p[lo[2]]);
    int axis = 2;
    if (dx > dy && dx > dz)
    {
        axis = 0;
    }
    else if (dy > dz)
    {
        axis = 1;
    }
    SphereOnDiameter(out, p[lo[axis]], p[hi[axis]]);
    float r2 = out->radius * out->radius;
    VX3D_ASSERT_AT(r2 >= 0.0f, kFile, 424);
    float r = out->radius;
    for (int i = 0; i < n; ++i)
    {
        const float d2 = Vector3::LengthSquared(out->centre - p[i]);
        if (d2 > r2)
        {
            const float d = std::sqrt(d2);
            // The new sphere touches the point and the far side of the old one. With centre 0, r =
            // 1 and a point at x = 3, d is 3, r_new is 2 and the centre moves to 1, spanning -1 to
            // 3. d cannot be zero, since d2 exceeds r2.
            const float r_new = (r + d) * 0.5f;
            out->centre = (out->centre * r_new + p[i] * (d - r_new)) / d;
            r = r_new;
            r2 = r * r;
        }
    }
    // A moved centre is rounded, so a point on an earlier boundary (or the one
    // just reached) can lie a rounding step outside: grow to the farthest point
    // with the same one-step rounding up as the box sphere.
    const float far2 = FarthestSquared(out->centre, p, n);
    if (r * r < far2)
    {
        r = RadiusCovering(far2);
    }
    out->radius = r;
}

bool SphereFromPoints(BoundingSphere* out, const Vector3& a, const Vector3& b, const Vector3& c,
                      const Vector3* d)
{
    double m[3][3];
    double rhs[3];
    EquationRow(a, b, m[0], &rhs[0]);
    EquationRow(a, c, m[1], &rhs[1]);
    if (d != nullptr)
    {
        EquationRow(a, *d, m[2], &rhs[2]);
    }
    else
    {
        // The centre lies in the plane of a, b, c.
        const Vector3 normal = Cross(b - a, c - a);
        // Two bisector planes meet in a line, and this third plane picks the point on it. For
        // (0,0,0), (2,0,0), (0,2,0) the normal is (0,0,4) and the centre (1,1,0). Collinear points
        // give a zero normal and hence no solution.
        m[2][0] = normal.x;
        m[2][1] = normal.y;
        m[2][2] = normal.z;
        rhs[2] = static_cast<double>(normal.x) * a.x + static_cast<double>(normal.y) * a.y +
                 static_cast<double>(normal.z) * a.z;
    }
    double x[3] = {0.0, 0.0, 0.0};
    const bool solved = Solve3(m, rhs, x);
    VX3D_ASSERT_AT(solved, kFile, 200);
    // The fourth slot is only a filler when d is null; count keeps it from being read.
    const Vector3 points[4] = {a, b, c, d != nullptr ? *d : a};
    const int count = d != nullptr ? 4 : 3;
    if (!solved)
    {
        // Collinear or coplanar points: the box sphere still holds them all.
        CalculateBoundingSphere(out, points, count);
        return false;
    }
    out->centre = Vector3(static_cast<float>(x[0]), static_cast<float>(x[1]), static_cast<float>(x[2]));
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        sum += Norm1(points[i]);
    }
    // The radius is measured to a alone. The slack covers the narrowing of the centre to float and
    // the small differences in distance to the other points.
    const float r2 =
        Vector3::LengthSquared(out->centre - a) + sum * sum * BOUNDING_SPHERE_MULTI_POINT_TOLERANCE;
    out->radius = std::sqrt(r2);
    for (int i = 0; i < count; ++i)
    {
        VX3D_ASSERT_AT(SphereContains(*out, points[i]), kFile, 214);
    }
    return true;
}

void MinSphereWithThreePoints(BoundingSphere* out, const Vector3* p, int n, const Vector3& q1,
                              const Vector3& q2, const Vector3& q3)
{
    VX3D_ASSERT_AT(n >= 0, kFile, 128);
    SphereFromPoints(out, q1, q2, q3, nullptr);
    for (int m = 0; m < n; ++m)
    {
        if (!SphereContains(*out, p[m]))
        {
            // A point outside must lie on the boundary, and four boundary points fix the sphere,
            // so there is no deeper level. The result flag is not needed: on failure out holds the
            // box sphere of these four.
            SphereFromPoints(out, p[m], q1, q2, &q3);
        }
    }
}

void MinSphereWithTwoPoints(BoundingSphere* out, const Vector3* p, int n, const Vector3& q1,
                            const Vector3& q2)
{
    VX3D_ASSERT_AT(n >= 0, kFile, 110);
    SphereOnDiameter(out, q1, q2);
    for (int k = 0; k < n; ++k)
    {
        if (!SphereContains(*out, p[k]))
        {
            // Only the k points before p[k] are passed, and out is rebuilt from scratch. k may be
            // 0, which is why the callee accepts an empty array.
            MinSphereWithThreePoints(out, p, k, p[k], q1, q2);
        }
    }
}

void MinSphereWithPoint(BoundingSphere* out, const Vector3* p, int n, const Vector3& q)
{
    VX3D_ASSERT_AT(n >= 1, kFile, 93);
    if (n < 1)
    {
        out->centre = q;
        out->radius = 0.0f;
        return;
    }
    SphereOnDiameter(out, p[0], q);
    for (int i = 1; i < n; ++i)
    {
        if (!SphereContains(*out, p[i]))
        {
            // q stays on the boundary and p[i] joins it; the i earlier points are then tested
            // again against the new sphere.
            MinSphereWithTwoPoints(out, p, i, q, p[i]);
        }
    }
}

void CalculateBoundingSphereExact(BoundingSphere* out, const Vector3* p, int n)
{
    if (n <= 1)
    {
        // Ritter's version already handles negative, empty and single-point input, and two points
        // are needed below.
        CalculateBoundingSphereRitter(out, p, n);
        return;
    }
    SphereOnDiameter(out, p[0], p[1]);
    for (int i = 2; i < n; ++i)
    {
        if (!SphereContains(*out, p[i]))
        {
            // In random order such rebuilds are rare and the expected work is linear; an unlucky
            // order can nest all four loops. The points are const here, so a caller wanting random
            // order runs ShufflePoints first.
            MinSphereWithPoint(out, p, i, p[i]);
        }
    }
}

void ShufflePoints(Vector3* p, int n)
{
    for (int i = n - 1; i >= 1; --i)
    {
        // j may equal i, which a uniform shuffle needs: at i = 3 each of slots 0 to 3 is drawn
        // with chance 1/4. Slots above i are final. Fewer than two points draw nothing.
        const int j = static_cast<int>(UniformBelow(static_cast<unsigned long long>(i) + 1ull));
        if (i != j)
        {
            std::swap(p[i], p[j]);
        }
    }
}
