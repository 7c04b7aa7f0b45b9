// Point-array transforms.
#include "Math/Math3D.h"
#include "Utilities/tests/support/ReportCapture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Checks that transforming a whole array of points agrees with transforming them one at a time.
// SamplePoints and SampleMatrix supply fixed input, TransformPoint gives the expected value for
// each element, and a ReportCapture made before the calls records what they report.
std::vector<Vector3> SamplePoints(int n)
{
    std::vector<Vector3> points;
    for (int i = 0; i < n; ++i)
    {
        points.emplace_back(0.5f * i - 3.0f, 1.25f * (i % 7), -0.75f * (i % 5) + 2.0f);
    }
    return points;
}

Matrix34 SampleMatrix()
{
    Matrix34 m;
    Matrix34::FromEuler(&m, 0.3f, 1.2f, -0.4f, 10, -20, 30);
    // Scaling X alone makes the matrix more than a rotation and translation, so a result that
    // relied on unit-length axes would differ.
    m.X *= 1.5f;
    return m;
}
} // namespace

TEST(TransformPointsTest, MatchesTransformPointAndTheFastVariant)
{
    ReportCapture reports;
    const Matrix34 m = SampleMatrix();
    const std::vector<Vector3> src = SamplePoints(37);
    std::vector<Vector3> dst(src.size()), fast(src.size());
    TransformPoints(dst.data(), src.data(), static_cast<int>(src.size()), m);
    TransformPointsFast(fast.data(), src.data(), static_cast<int>(src.size()), m);
    for (size_t i = 0; i < src.size(); ++i)
    {
        Vector3 e = TransformPoint(src[i], m);
        // Exact equality: both array versions must round just as the single-point one does.
        EXPECT_EQ(dst[i], e) << i;
        EXPECT_EQ(fast[i], e) << i;
    }
    EXPECT_TRUE(reports.Errors().empty());
}

TEST(TransformPointsTest, InPlaceIsReportedAndStillCorrect)
{
    ReportCapture reports;
    const Matrix34 m = SampleMatrix();
    std::vector<Vector3> points = SamplePoints(9);
    // The in-place call overwrites its input, so the expected values need this copy.
    const std::vector<Vector3> original = points;
    TransformPoints(points.data(), points.data(), static_cast<int>(points.size()), m);
    EXPECT_EQ(reports.CountAssertions("Math/Math_586.cpp", 23), 1);
    for (size_t i = 0; i < points.size(); ++i)
    {
        EXPECT_EQ(points[i], TransformPoint(original[i], m)) << i;
    }
}

TEST(TransformPointsTest, NonPositiveCountsTouchNothing)
{
    ReportCapture reports;
    Vector3 dst(1, 2, 3);
    const Vector3 src(4, 5, 6);
    for (int n : {0, -1, -100})
    {
        TransformPoints(&dst, &src, n, SampleMatrix());
        // Null pointers show that neither array is read for these counts.
        TransformPoints(nullptr, nullptr, n, SampleMatrix());
        EXPECT_EQ(dst, Vector3(1, 2, 3));
    }
    EXPECT_TRUE(reports.Errors().empty());
}
