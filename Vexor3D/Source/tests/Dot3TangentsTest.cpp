// Tangent frames of dot3 vertices: unit u and v gradients per triangle, summed
// and normalised per vertex, S x T turned away from the normal; degenerate and
// malformed input adds nothing and reads nothing out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VX3D_Dot3Tangents.h"
#include "support/DevicesTestSupport.h"

namespace
{

class Dot3TangentsTest : public devtest::EngineFixture
{
};

VX3D_Dot3Vertex Vertex(float x, float y, float z, float u, float v, const Vector3& normal = Vector3(0, 0, -1))
{
    VX3D_Dot3Vertex d{};
    d.position = Vector3(x, y, z);
    d.normal = normal;
    d.u = u;
    d.v = v;
    // Stale values that the computation must overwrite.
    d.s = Vector3(9, 9, 9);
    d.t = Vector3(9, 9, 9);
    d.sxt = Vector3(9, 9, 9);
    return d;
}

void ExpectNear(const Vector3& a, const Vector3& b, const char* what)
{
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

bool Finite(const Vector3& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

TEST_F(Dot3TangentsTest, TangentsFollowTheTextureAxesWhateverTheirScale)
{
    struct Case
    {
        const char* what;
        float du, dv;  // uv change per unit of x and of y
        Vector3 normal;
        Vector3 s, t, sxt;
    };
    const Case cases[] = {
        {"u along x, v along y", 1.0f, 1.0f, Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {"stretched uvs", 4.0f, 0.25f, Vector3(0, 0, -1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        {"mirrored u", -1.0f, 1.0f, Vector3(0, 0, -1), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
        // S x T would point along this normal: it is turned round.
        {"normal towards +z", 1.0f, 1.0f, Vector3(0, 0, 3), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1)},
    };
    for (const Case& c : cases)
    {
        std::vector<VX3D_Dot3Vertex> v = {Vertex(0, 0, 5, 0, 0, c.normal), Vertex(2, 0, 5, 2 * c.du, 0, c.normal),
                                          Vertex(2, 2, 5, 2 * c.du, 2 * c.dv, c.normal),
                                          Vertex(0, 2, 5, 0, 2 * c.dv, c.normal)};
        const u16 indices[] = {0, 1, 2, 0, 2, 3};
        CalculateTangentSpace(v.data(), 4, indices, 6);
        for (const VX3D_Dot3Vertex& d : v)
        {
            ExpectNear(d.s, c.s, c.what);
            ExpectNear(d.t, c.t, c.what);
            ExpectNear(d.sxt, c.sxt, c.what);
            EXPECT_NEAR(std::sqrt(Dot(d.normal, d.normal)), 1.0f, 1e-6f) << c.what;
        }
    }
    EXPECT_TRUE(devtest::GetReports().errors.empty());
}

TEST_F(Dot3TangentsTest, ASharedVertexAveragesTheUnitGradientsOfItsTriangles)
{
    // Vertex 0 is in two triangles: one where u grows along x, one where u grows along y.
    std::vector<VX3D_Dot3Vertex> v = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(0, 1, 0, 0, 1),
                                      Vertex(0, 1, 0, 5, 0), Vertex(-1, 0, 0, 0, 5)};
    const u16 indices[] = {0, 1, 2, 0, 3, 4};
    CalculateTangentSpace(v.data(), 5, indices, 6);
    const float h = std::sqrt(0.5f);
    ExpectNear(v[0].s, Vector3(h, h, 0), "u gradients (1,0,0) and (0,1,0)");
    ExpectNear(v[1].s, Vector3(1, 0, 0), "first triangle only");
    ExpectNear(v[3].s, Vector3(0, 1, 0), "second triangle only");
}

TEST_F(Dot3TangentsTest, DegenerateAndUnmappedTrianglesAddNothingAndLeaveNoNaN)
{
    // Triangle 0 is collinear; triangle 1 has one u everywhere (no u direction).
    std::vector<VX3D_Dot3Vertex> v = {Vertex(0, 0, 0, 0, 0), Vertex(1, 1, 1, 1, 1), Vertex(2, 2, 2, 2, 2),
                                      Vertex(5, 0, 0, 3, 0), Vertex(6, 0, 0, 3, 0), Vertex(5, 1, 0, 3, 1)};
    const u16 indices[] = {0, 1, 2, 3, 4, 5};
    CalculateTangentSpace(v.data(), 6, indices, 6);
    for (int i = 0; i < 3; ++i)
    {
        ExpectNear(v[size_t(i)].s, Vector3(0, 0, 0), "collinear: no S");
        ExpectNear(v[size_t(i)].t, Vector3(0, 0, 0), "collinear: no T");
        EXPECT_TRUE(Finite(v[size_t(i)].sxt));
    }
    for (int i = 3; i < 6; ++i)
    {
        ExpectNear(v[size_t(i)].s, Vector3(0, 0, 0), "constant u: no S");
        ExpectNear(v[size_t(i)].t, Vector3(0, 1, 0), "v still has a direction");
        EXPECT_TRUE(Finite(v[size_t(i)].sxt));
    }
    // A zero normal stays zero.
    std::vector<VX3D_Dot3Vertex> flat = {Vertex(0, 0, 0, 0, 0, Vector3(0, 0, 0)), Vertex(1, 0, 0, 1, 0),
                                         Vertex(0, 1, 0, 0, 1)};
    CalculateTangentSpace(flat.data(), 3, indices, 3);
    EXPECT_TRUE(Finite(flat[0].normal));
}

TEST_F(Dot3TangentsTest, IndicesPastTheVerticesAndPartialTrianglesAreReportedAndSkipped)
{
    std::vector<VX3D_Dot3Vertex> v = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 1, 0), Vertex(0, 1, 0, 0, 1)};
    // Triangle 1 names vertex 7; the last two indices make no whole triangle.
    const u16 indices[] = {0, 1, 2, 0, 1, 7, 2, 1};
    CalculateTangentSpace(v.data(), 3, indices, 8);
    EXPECT_EQ(devtest::GetReports().errors.size(), 2u);
    ExpectNear(v[0].s, Vector3(1, 0, 0), "only the first triangle counts");
    ExpectNear(v[2].t, Vector3(0, 1, 0), "only the first triangle counts");
}

} // namespace
