// Bounding spheres: box-centred, Ritter and the exact smallest sphere.
#include "Misc/CalculateBoundingSphere.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
// Checks the sphere builders in two ways: small point sets with results worked out by hand go
// through ExpectSphere, while random clouds from Cloud are tested for containment and relative
// size. Degenerate and negative input is checked through the captured reports, looked up by this
// path and a number, so the string has to match the file name the reports carry. Cloud and the
// shuffle test seed the C library's global rand(), which ShufflePoints also draws from, so the
// order of calls after seeding decides the points and their order.
constexpr const char* kFile = "Misc/CalculateBoundingSphere.cpp";

// A tolerance of 0 demands exact equality, which the empty and single-point cases pass because no
// rounding is accepted there.
void ExpectSphere(const BoundingSphere& s, const Vector3& centre, float radius, float tolerance = 1e-5f)
{
    EXPECT_NEAR(s.centre.x, centre.x, tolerance);
    EXPECT_NEAR(s.centre.y, centre.y, tolerance);
    EXPECT_NEAR(s.centre.z, centre.z, tolerance);
    EXPECT_NEAR(s.radius, radius, tolerance);
}

std::vector<Vector3> Cloud(int n, unsigned seed)
{
    std::srand(seed);
    std::vector<Vector3> points;
    for (int i = 0; i < n; ++i)
    {
        // The remainder gives -1000 to 1000, so r() lies in -10 to 10. The cloud then spans -10 to
        // 10 in x, -5 to 5 in y and -7 to 13 in z, which keeps it off-centre and uneven.
        auto r = [] { return static_cast<float>(std::rand() % 2001 - 1000) * 0.01f; };
        points.emplace_back(r(), r() * 0.5f, r() + 3.0f);
    }
    return points;
}

// Adds no slack of its own: a point that rounding leaves just outside the radius fails the whole
// set.
bool ContainsAll(const BoundingSphere& s, const std::vector<Vector3>& points)
{
    for (const Vector3& p : points)
    {
        if (!SphereContains(s, p))
        {
            return false;
        }
    }
    return true;
}
} // namespace

TEST(BoundingSphereTest, BoxSphereOfSmallSets)
{
    ReportCapture reports;
    BoundingSphere s;
    const Vector3 two[] = {Vector3(0, 0, 0), Vector3(2, 0, 0)};
    CalculateBoundingSphere(&s, two, 2);
    ExpectSphere(s, Vector3(1, 0, 0), 1.0f);
    const Vector3 three[] = {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 2, 0)};
    CalculateBoundingSphere(&s, three, 3);
    ExpectSphere(s, Vector3(1, 1, 0), std::sqrt(2.0f));
    const Vector3 wide[] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    CalculateBoundingSphere(&s, wide, 3);
    // The box runs from (-1, 0, 0) to (1, 1, 0), so its middle is (0, 0.5, 0) and the farthest
    // points are at sqrt(1 + 0.25). The exact sphere of the same points has radius 1.
    ExpectSphere(s, Vector3(0, 0.5f, 0), std::sqrt(1.25f));
    const Vector3 one[] = {Vector3(3, 4, 5)};
    CalculateBoundingSphere(&s, one, 1);
    ExpectSphere(s, Vector3(3, 4, 5), 0.0f, 0.0f);
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(BoundingSphereTest, EmptyAndNegativeCountsReadNothing)
{
    ReportCapture reports;
    // Starts from nonzero values so that a call that leaves the output unwritten is caught.
    BoundingSphere s{Vector3(9, 9, 9), 9};
    CalculateBoundingSphere(&s, nullptr, 0);
    ExpectSphere(s, ZERO_VECTOR, 0.0f, 0.0f);
    EXPECT_TRUE(reports.Errors().empty());
    s = BoundingSphere{Vector3(9, 9, 9), 9};
    CalculateBoundingSphere(&s, nullptr, -3);
    ExpectSphere(s, ZERO_VECTOR, 0.0f, 0.0f);
    EXPECT_EQ(reports.CountAssertions(kFile, 290), 1);
    EXPECT_EQ(reports.CountAssertions(kFile, 310), 1);
    // Without this the 290 counted above would still be there and the last check would see two.
    // That final count of one also shows that the Ritter call adds none at 290.
    reports.Clear();
    CalculateBoundingSphereRitter(&s, nullptr, -1);
    EXPECT_EQ(reports.CountAssertions(kFile, 363), 1);
    ExpectSphere(s, ZERO_VECTOR, 0.0f, 0.0f);
    Vector3 box[2];
    BoundingBoxOfPoints(box, nullptr, 0);
    EXPECT_EQ(reports.CountAssertions(kFile, 290), 1);
}

TEST(BoundingSphereTest, BoxAndGrowHelpers)
{
    const Vector3 points[] = {Vector3(1, -2, 3), Vector3(-4, 5, 0), Vector3(2, 2, -6)};
    Vector3 box[2];
    BoundingBoxOfPoints(box, points, 3);
    EXPECT_EQ(box[0], Vector3(-4, -2, -6));
    EXPECT_EQ(box[1], Vector3(2, 5, 3));
    // The starting radius of 100 must shrink: the squared distances are 14, 41 and 44, so the
    // result replaces the old radius instead of being the larger of the two.
    BoundingSphere s{Vector3(0, 0, 0), 100};
    GrowSphereToPoints(&s, points, 3);
    EXPECT_FLOAT_EQ(s.radius, std::sqrt(44.0f)); // (2,2,-6) is the farthest
}

TEST(BoundingSphereTest, RitterKeepsTheFirstSphereWhenItHoldsEverything)
{
    ReportCapture reports;
    const Vector3 points[] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 0.5f, 0)};
    BoundingSphere s;
    CalculateBoundingSphereRitter(&s, points, 3);
    EXPECT_NEAR(s.centre.x, 0.0f, 1e-7f);
    EXPECT_NEAR(s.centre.y, 0.0f, 1e-7f);
    // Strictly above 1 because the tolerance is added to the squared radius; the next bound keeps
    // that addition small.
    EXPECT_GT(s.radius, 1.0f);
    EXPECT_LT(s.radius, 1.00001f);
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(BoundingSphereTest, RitterAndExactContainEveryPointOfACloud)
{
    ReportCapture reports;
    // Rounding leaves a point outside in only some sets: many seeds, several sizes.
    for (unsigned seed = 1; seed <= 300; ++seed)
    {
        SCOPED_TRACE(seed);
        // The product is reduced before 3 is added: seed 1 gives 10 points, seed 57 gives 402 and
        // seed 58 drops back to 9.
        std::vector<Vector3> points = Cloud(static_cast<int>(3 + seed * 7 % 400), seed);
        BoundingSphere box, ritter, exact;
        CalculateBoundingSphere(&box, points.data(), static_cast<int>(points.size()));
        CalculateBoundingSphereRitter(&ritter, points.data(), static_cast<int>(points.size()));
        // Reordering keeps the set unchanged, so the box and Ritter spheres can still be checked
        // against it afterwards.
        ShufflePoints(points.data(), static_cast<int>(points.size()));
        CalculateBoundingSphereExact(&exact, points.data(), static_cast<int>(points.size()));
        EXPECT_TRUE(ContainsAll(box, points));
        EXPECT_TRUE(ContainsAll(ritter, points));
        EXPECT_TRUE(ContainsAll(exact, points));
        // The exact sphere is the smallest of the three (up to its tolerance).
        EXPECT_LE(exact.radius, ritter.radius * 1.0001f);
        EXPECT_LE(exact.radius, box.radius * 1.0001f);
    }
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(BoundingSphereTest, ExactSphereOfKnownSets)
{
    BoundingSphere s;
    const Vector3 wide[] = {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    CalculateBoundingSphereExact(&s, wide, 3);
    ExpectSphere(s, ZERO_VECTOR, 1.0f, 1e-4f);
    // Regular tetrahedron corners: the circumsphere.
    const Vector3 tetra[] = {Vector3(1, 1, 1), Vector3(1, -1, -1), Vector3(-1, 1, -1), Vector3(-1, -1, 1)};
    CalculateBoundingSphereExact(&s, tetra, 4);
    ExpectSphere(s, ZERO_VECTOR, std::sqrt(3.0f), 1e-3f);
    BoundingSphere through;
    EXPECT_TRUE(SphereFromPoints(&through, tetra[0], tetra[1], tetra[2], &tetra[3]));
    ExpectSphere(through, ZERO_VECTOR, std::sqrt(3.0f), 1e-3f);
    // Three points, centre in their plane.
    EXPECT_TRUE(SphereFromPoints(&through, Vector3(1, 0, 5), Vector3(-1, 0, 5), Vector3(0, 1, 5), nullptr));
    // The tolerance grows with the points' distance from the origin: (6 + 6 + 6)^2.
    ExpectSphere(through, Vector3(0, 0, 5), std::sqrt(1.0f + 324.0f * BOUNDING_SPHERE_MULTI_POINT_TOLERANCE),
                 1e-4f);
}

TEST(BoundingSphereTest, DegenerateSphereFromPointsFallsBackToTheBoxSphere)
{
    ReportCapture reports;
    BoundingSphere s;
    // Collinear points have no circle through them; their box runs from x = 0 to 2, hence the
    // fallback centre (1, 0, 0) and radius 1.
    const Vector3 a(0, 0, 0), b(1, 0, 0), c(2, 0, 0);
    EXPECT_FALSE(SphereFromPoints(&s, a, b, c, nullptr));
    EXPECT_EQ(reports.CountAssertions(kFile, 200), 1);
    ExpectSphere(s, Vector3(1, 0, 0), 1.0f);
    const Vector3 d(5, 5, 0); // coplanar with a, b and (0, 1, 0)
    const Vector3 e(0, 1, 0);
    reports.Clear();
    EXPECT_FALSE(SphereFromPoints(&s, a, b, e, &d));
    EXPECT_EQ(reports.CountAssertions(kFile, 200), 1);
    EXPECT_TRUE(std::isfinite(s.radius));
    // The fallback box spans (0, 0, 0) to (5, 5, 0), so a and d are opposite corners, both at the
    // full radius sqrt(12.5).
    EXPECT_TRUE(SphereContains(s, d));
    EXPECT_TRUE(SphereContains(s, a));
}

TEST(BoundingSphereTest, ShuffleIsAPermutation)
{
    std::vector<Vector3> points;
    for (int i = 0; i < 100; ++i)
    {
        // x carries the original index, so each point can be identified after the shuffle.
        points.emplace_back(static_cast<float>(i), 0.0f, 0.0f);
    }
    std::srand(11);
    ShufflePoints(points.data(), static_cast<int>(points.size()));
    std::vector<bool> seen(100, false);
    int moved = 0;
    for (int i = 0; i < 100; ++i)
    {
        const int v = static_cast<int>(points[static_cast<size_t>(i)].x);
        // These two must stop the test on failure, since v indexes seen below.
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 100);
        EXPECT_FALSE(seen[static_cast<size_t>(v)]);
        seen[static_cast<size_t>(v)] = true;
        moved += v != i;
    }
    // A uniform shuffle leaves one point in place on average, so 50 is a very loose bound.
    EXPECT_GT(moved, 50);
    ShufflePoints(points.data(), 0);
    ShufflePoints(points.data(), 1);
}
