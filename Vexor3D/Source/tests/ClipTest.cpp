// Clipping in the engine's clip space: polygon steps, colour interpolation,
// segments and rectangles.
#include <gtest/gtest.h>

#include <limits>

#include "VX3D_Clip.h"

namespace
{

// Checks the clipper against a view volume in which x, y and z each run from 0 to w, not from -w.
// A polygon goes in through buffer a, with b as working space, and is cut by the planes named in
// the flags. The call returns the vertex count, and the result is read through the pointer a,
// which may lead to the other buffer by then; both pointers are therefore set again before another
// segment. Rectangles are cut in place.
ClipVertex V(float x, float y, float z, float w, uint32_t diffuse = 0xFFFFFFFFu, float u = 0.0f,
             float v = 0.0f)
{
    return ClipVertex{x, y, z, w, diffuse, u, v};
}

// Holds the two arrays a polygon is passed between and the pointers to them. Do not copy one: the
// copy's a and b would still point into the first object's arrays.
struct Buffers
{
    ClipVertex one[CLIP_BUFFER_VERTICES];
    ClipVertex two[CLIP_BUFFER_VERTICES];
    ClipVertex* a = one;
    ClipVertex* b = two;
};

bool InsideAll(const ClipVertex& v)
{
    // Cut vertices carry rounding errors, so a small slip is let through. NaN fails every
    // comparison and counts as not inside.
    const float eps = 1e-5f;
    return v.x >= -eps && v.y >= -eps && v.z >= -eps && v.w - v.x >= -eps && v.w - v.y >= -eps &&
           v.w - v.z >= -eps;
}

} // namespace

TEST(Clip, TriangleInsideComesBackUnchanged)
{
    Buffers buf;
    buf.a[0] = V(0.1f, 0.1f, 0.5f, 1.0f);
    buf.a[1] = V(0.9f, 0.1f, 0.5f, 1.0f);
    buf.a[2] = V(0.5f, 0.9f, 0.5f, 1.0f);
    EXPECT_EQ(ClipPolygon(buf.a, buf.b, CLIP_PLANES_ALL, 3), 3);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(InsideAll(buf.a[i]));
    }
    // Flags 0 leave the buffer and the count untouched.
    Buffers same;
    // The low x plane would cut x = -5, so its survival shows that no plane was tried.
    same.a[0] = V(-5.0f, 0.0f, 0.0f, 1.0f);
    ClipVertex* before = same.a;
    EXPECT_EQ(ClipPolygon(same.a, same.b, 0, 3), 3);
    EXPECT_EQ(same.a, before);
    EXPECT_EQ(same.a[0].x, -5.0f);
}

TEST(Clip, TriangleOutsideOnePlaneGivesNothing)
{
    Buffers buf;
    buf.a[0] = V(-0.1f, 0.1f, 0.5f, 1.0f);
    buf.a[1] = V(-0.9f, 0.1f, 0.5f, 1.0f);
    buf.a[2] = V(-0.5f, 0.9f, 0.5f, 1.0f);
    EXPECT_EQ(ClipPolygon(buf.a, buf.b, CLIP_PLANES_ALL, 3), 0);
}

TEST(Clip, OneVertexOutsideBecomesQuadOnThePlane)
{
    struct Case
    {
        uint32_t plane;
        ClipVertex outside;
        int coordinate; // 0 x, 1 y, 2 z
        bool high;
    };
    const Case cases[] = {
        {CLIP_PLANE_X_LOW, V(-1.0f, 0.5f, 0.5f, 1.0f), 0, false},
        {CLIP_PLANE_X_HIGH, V(2.0f, 0.5f, 0.5f, 1.0f), 0, true},
        {CLIP_PLANE_Y_LOW, V(0.5f, -1.0f, 0.5f, 1.0f), 1, false},
        {CLIP_PLANE_Y_HIGH, V(0.5f, 3.0f, 0.5f, 1.0f), 1, true},
        {CLIP_PLANE_Z_LOW, V(0.5f, 0.5f, -2.0f, 1.0f), 2, false},
        {CLIP_PLANE_Z_HIGH, V(0.5f, 0.5f, 4.0f, 2.0f), 2, true},
    };
    for (const Case& c : cases)
    {
        Buffers buf;
        buf.a[0] = c.outside;
        buf.a[1] = V(0.4f, 0.4f, 0.4f, 1.0f);
        buf.a[2] = V(0.6f, 0.6f, 0.6f, 1.0f);
        const int n = ClipPolygon(buf.a, buf.b, CLIP_PLANES_ALL, 3);
        // Cutting off one corner swaps one vertex for two, 3 - 1 + 2 = 4, and those two lie on the
        // plane.
        ASSERT_EQ(n, 4) << "plane " << c.plane;
        int onPlane = 0;
        for (int i = 0; i < n; ++i)
        {
            // Picks x, y or z by index, which relies on the three floats lying side by side in
            // that order.
            const float coord = (&buf.a[i].x)[c.coordinate];
            // A high plane lies at w, which is interpolated as well. In the z case w - z goes from
            // -2 to 0.6 on the edge to the second vertex, so the cut is at 2 / 2.6 = 0.769 and z
            // and w both become 1.231.
            const float target = c.high ? buf.a[i].w : 0.0f;
            if (coord == target)
                ++onPlane;
            EXPECT_TRUE(InsideAll(buf.a[i])) << "plane " << c.plane << " vertex " << i;
        }
        EXPECT_EQ(onPlane, 2) << "plane " << c.plane;
    }
}

TEST(Clip, VertexExactlyOnPlaneIsKept)
{
    Buffers buf;
    buf.a[0] = V(0.0f, 0.5f, 0.5f, 1.0f, 0x11223344u, 0.25f, 0.75f);
    buf.a[1] = V(0.5f, 0.2f, 0.5f, 1.0f);
    buf.a[2] = V(0.5f, 0.8f, 0.5f, 1.0f);
    ASSERT_EQ(ClipPolygon(buf.a, buf.b, CLIP_PLANE_X_LOW, 3), 3);
    EXPECT_EQ(buf.a[0].x, 0.0f);
    EXPECT_EQ(buf.a[0].diffuse, 0x11223344u);
    EXPECT_EQ(buf.a[0].u, 0.25f);
}

TEST(Clip, HalfwayColourRoundsUpAndSpecularAlphaIsZero)
{
    ClipVertexSpecular one[CLIP_BUFFER_VERTICES], two[CLIP_BUFFER_VERTICES];
    ClipVertexSpecular* a = one;
    ClipVertexSpecular* b = two;
    // The edge from (-1) to (1) crosses x = 0 halfway.
    a[0] = ClipVertexSpecular{-1.0f, 0.5f, 0.5f, 1.0f, 0x00000000u, 0xFF000000u, 0.0f, 0.0f};
    a[1] = ClipVertexSpecular{1.0f, 0.5f, 0.5f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 0.0f};
    a[2] = ClipVertexSpecular{1.0f, 0.9f, 0.5f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu, 1.0f, 1.0f};
    const int n = ClipPolygonSpecular(a, b, CLIP_PLANE_X_LOW, 3);
    ASSERT_EQ(n, 4);
    bool found = false;
    for (int i = 0; i < n; ++i)
    {
        // Finds the cut between a[0] and a[1] by value, so no output order is assumed. The other
        // cut has y = 0.7.
        if (a[i].x == 0.0f && a[i].y == 0.5f)
        {
            found = true;
            // Half of 255 is 127.5, which rounds up to 128, or 0x80. Both ends have a specular
            // alpha of 0xFF, yet the cut vertex gets 0.
            EXPECT_EQ(a[i].diffuse, 0x80808080u);
            EXPECT_EQ(a[i].specular, 0x00808080u);
            EXPECT_FLOAT_EQ(a[i].u, 0.5f);
        }
    }
    EXPECT_TRUE(found);
}

TEST(Clip, AllSixPlanesNeverExceedNineVertices)
{
    // A triangle far larger than the view volume, cut by every plane.
    Buffers buf;
    buf.a[0] = V(-10.0f, -10.0f, 0.5f, 1.0f);
    buf.a[1] = V(20.0f, -5.0f, -3.0f, 1.0f);
    buf.a[2] = V(-3.0f, 20.0f, 4.0f, 1.0f);
    const int n = ClipPolygon(buf.a, buf.b, CLIP_PLANES_ALL, 3);
    EXPECT_GE(n, 3);
    // A plane adds at most one vertex to a convex polygon, hence 3 + 6 = 9.
    EXPECT_LE(n, 9);
    for (int i = 0; i < n; ++i)
        EXPECT_TRUE(InsideAll(buf.a[i])) << i;
}

TEST(Clip, NaNVertexCountsAsOutside)
{
    Buffers buf;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    buf.a[0] = V(nan, 0.5f, 0.5f, 1.0f);
    buf.a[1] = V(nan, 0.2f, 0.5f, 1.0f);
    buf.a[2] = V(nan, 0.8f, 0.5f, 1.0f);
    // Comparisons with NaN are false, so a vertex has to pass a test for being inside; a test for
    // being outside would let NaN through.
    EXPECT_EQ(ClipPolygon(buf.a, buf.b, CLIP_PLANE_X_LOW, 3), 0);
}

TEST(Clip, Segments)
{
    Vector4 one[2], two[2];
    Vector4* a = one;
    Vector4* b = two;
    a[0] = Vector4(-1.0f, 0.5f, 0.5f, 1.0f);
    a[1] = Vector4(-2.0f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(ClipSegment(a, b, CLIP_PLANE_X_LOW), 0);

    a = one;
    b = two;
    a[0] = Vector4(-1.0f, 0.5f, 0.5f, 1.0f);
    a[1] = Vector4(1.0f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(ClipSegment(a, b, CLIP_PLANE_X_LOW), 2);
    EXPECT_EQ(a[0].x, 0.0f);
    EXPECT_FLOAT_EQ(a[0].y, 0.5f);
    EXPECT_EQ(a[1].x, 1.0f);

    // High plane: the point moves onto x = w.
    a = one;
    b = two;
    a[0] = Vector4(0.5f, 0.5f, 0.5f, 1.0f);
    a[1] = Vector4(3.0f, 0.5f, 0.5f, 1.0f);
    ASSERT_EQ(ClipSegment(a, b, CLIP_PLANES_ALL), 2);
    // With w = 1 the cut from 0.5 to 3 is at 0.5 / 2.5 = 0.2, where x = 1.
    EXPECT_EQ(a[1].x, a[1].w);
    EXPECT_FLOAT_EQ(a[1].x, 1.0f);
}

TEST(Clip, Rectangles)
{
    struct Case
    {
        VX3D_Rect r, c;
        bool overlap;
        VX3D_Rect expected;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 5, 5}, false, {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, true, {5, 5, 5, 5}},
        {{-5, -5, 20, 20}, {0, 0, 10, 10}, true, {0, 0, 10, 10}},
        {{2, 3, 4, 5}, {0, 0, 10, 10}, true, {2, 3, 4, 5}},
        {{0, 10, 5, 5}, {0, 0, 10, 10}, false, {0, 10, 5, 5}},
    };
    for (const Case& c : cases)
    {
        VX3D_Rect r = c.r;
        // Touching edges do not overlap: the first pair meets only at x = 10, so the call returns
        // false and r stays as it was. The second pair shares 5 to 10 on both axes, hence a size
        // of 5 by 5.
        EXPECT_EQ(ClipRect(&r, &c.c), c.overlap);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}
