/*
 * Checks the geometric shapes and the eigenvalue solver against results that can be worked out by
 * hand. Many tests hold a table: each row gives an input, the expected answer and a phrase printed
 * when the row fails, and one loop runs the rows against the same shape. Many rows sit on a
 * border, such as tangent, touching or parallel, where the answer turns on whether a comparison
 * includes equality. The solver is run as a whole through Solve and also step by step. The tests
 * share no state but the constant axes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/Line.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Ray.h"
#include "brov/scene/Sphere.h"
#include "brov/scene/SymmetricEigen3.h"
#include "brov/scene/Triangle.h"

using Brov::AxisAlignedBox;
using Brov::LineSegment;
using Brov::OrientedBox;
using Brov::Plane;
using Brov::Ray;
using Brov::Sphere;
using Brov::Vector3;

namespace {

constexpr Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// A ray hits when a point at or ahead of its origin lies within the radius, border included. The
// sphere at x = -0.5 has its centre behind the ray but encloses the origin, so it counts; the one
// at x = -5 ends at -4 and does not.
TEST(RayTest, SphereCases) {
  struct Case {
    const char* what;
    Vector3 centre;
    float radius;
    bool hit;
  };
  // Ray from the origin along +x.
  const Case cases[] = {
      {"ahead, crossing", {5, 0.5f, 0}, 1, true},
      {"behind the origin, pointing away", {-5, 0, 0}, 1, false},
      {"behind but reaching the origin", {-0.5f, 0, 0}, 1, true},
      {"tangent: distance equals radius", {5, 2, 0}, 2, true},
      {"clearly beside", {5, 2.1f, 0}, 2, false},
  };
  const Ray ray(Vector3(0, 0, 0), kX);
  for (const Case& c : cases) EXPECT_EQ(ray.Intersects(Sphere(c.centre, c.radius)), c.hit) << c.what;
}

// The answer depends on whether the plane lies ahead, not on the side the ray starts from: from z
// = 3 the plane z = 2 is hit going down and missed going up. A start on the plane counts unless
// the ray is parallel.
TEST(RayTest, PlaneCases) {
  struct Case {
    const char* what;
    Vector3 origin, direction;
    bool hit;
  };
  const Plane plane(kZ, 2.0f);  // z = 2, front towards +z
  // With a z step of 5e-7 the ray would reach z = 2 after 2 / 5e-7 = 4,000,000 units, yet a miss
  // is expected: a ray this close to parallel is treated as parallel.
  const Case cases[] = {
      {"from behind along the normal", {0, 0, 0}, kZ, true},
      {"from in front along the normal", {0, 0, 3}, kZ, false},
      {"on the plane along the normal", {0, 0, 2}, kZ, true},
      {"from in front against the normal", {0, 0, 3}, {0, 0, -1}, true},
      {"from behind against the normal", {0, 0, 0}, {0, 0, -1}, false},
      {"parallel, |d| below 1e-6", {0, 0, 0}, {1, 0, 5e-7f}, false},
      {"parallel, on the plane", {0, 0, 2}, kX, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Ray(c.origin, c.direction).Intersects(plane), c.hit) << c.what;
}

TEST(LineSegmentTest, SphereAndPlaneCases) {
  const LineSegment seg(Vector3(0, 0, 0), Vector3(4, 0, 0));
  EXPECT_FLOAT_EQ(seg.direction.x, 1.0f);
  EXPECT_FLOAT_EQ(seg.Length(), 4.0f);
  struct SphereCase {
    const char* what;
    Vector3 centre;
    float radius;
    bool hit;
  };
  // What counts is the point of the segment nearest to the centre, held between the two ends. For
  // the centre x = 6 that is x = 4, at distance 2, more than 1.5; for x = 5 the distance is 1, a
  // hit.
  const SphereCase spheres[] = {
      {"beside the middle", {2, 1, 0}, 1.5f, true},
      {"past the end: distance to the end point", {6, 0, 0}, 1.5f, false},
      {"past the end, reaching the end point", {5, 0, 0}, 1.5f, true},
      {"behind the start", {-2, 0, 0}, 1, false},
  };
  for (const auto& c : spheres) EXPECT_EQ(seg.Intersects(Sphere(c.centre, c.radius)), c.hit) << c.what;
  struct PlaneCase {
    const char* what;
    float x;
    bool hit;
  };
  const PlaneCase planes[] = {
      {"crossing", 2, true}, {"ending exactly on it", 4, true}, {"starting on it", 0, true},
      {"beyond the end", 5, false}, {"behind the start", -1, false}};
  for (const auto& c : planes) EXPECT_EQ(seg.Intersects(Plane(kX, c.x)), c.hit) << c.what;
}

TEST(LineTest, TransformsAndTests) {
  Brov::Line line(Vector3(1, 0, 0), kY);
  line += Vector3(0, 0, 3);
  EXPECT_FLOAT_EQ(line.point.z, 3.0f);
  // Row vectors: a quarter turn about z sends x to y and y to -x.
  const Brov::Matrix3 turn{{0, 1, 0, -1, 0, 0, 0, 0, 1}};
  // Point and direction turn together: (1, 0, 3) becomes (0, 1, 3) and (0, 1, 0) becomes (-1, 0,
  // 0). The line now runs along x at y = 1, z = 3, which the tests below rely on.
  line *= turn;
  EXPECT_FLOAT_EQ(line.point.x, 0.0f);
  EXPECT_FLOAT_EQ(line.point.y, 1.0f);
  EXPECT_FLOAT_EQ(line.direction.x, -1.0f);
  EXPECT_TRUE(line.Intersects(Plane(kX, 5.0f)));
  EXPECT_FALSE(line.Intersects(Plane(kY, 5.0f)));
  // Infinite both ways: a sphere behind the point still counts.
  EXPECT_TRUE(line.Intersects(Sphere(Vector3(50, 1, 3), 0.5f)));
  EXPECT_FALSE(line.Intersects(Sphere(Vector3(50, 2, 3), 0.5f)));
}

// A one-sided test accepts a ray that meets the front, the side the normal points to. A ray going
// up from z = 0 reaches z = 2 from behind, so it needs the two-sided flag. The flag does not help
// a parallel ray.
TEST(PlaneTest, IntersectCases) {
  struct Case {
    const char* what;
    bool twoSided;
    Vector3 origin, direction;
    bool hit;
    Vector3 point;
  };
  const Plane plane(kZ, Vector3(0, 0, 2));
  const Case cases[] = {
      {"front side, one-sided", false, {1, 1, 5}, {0, 0, -1}, true, {1, 1, 2}},
      {"back side, one-sided", false, {1, 1, 0}, kZ, false, {}},
      {"back side, two-sided", true, {1, 1, 0}, kZ, true, {1, 1, 2}},
      {"plane behind the ray", false, {1, 1, 1}, {0, 0, -1}, false, {}},
      {"parallel, two-sided", true, {1, 1, 0}, kX, false, {}},
  };
  for (const Case& c : cases) {
    // The start value lies off the plane, so a hit that left the point unwritten would fail below.
    // After a miss the point is not looked at.
    Vector3 p(9, 9, 9);
    float t = 0;
    EXPECT_EQ(plane.Intersect(c.twoSided, Ray(c.origin, c.direction), p, t), c.hit) << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(p.x, c.point.x) << c.what;
      EXPECT_FLOAT_EQ(p.z, c.point.z) << c.what;
    }
  }
}

TEST(PlaneTest, SegmentIntersectStopsAtTheEnd) {
  const Plane plane(kZ, 2.0f);
  struct Case {
    const char* what;
    float endZ;
    bool hit;
  };
  const Case cases[] = {{"crossing", 4, true}, {"ending exactly on it", 2, true}, {"ending short", 1.5f, false}};
  for (const Case& c : cases) {
    Vector3 p;
    EXPECT_EQ(plane.Intersect(true, LineSegment(Vector3(0, 0, 0), Vector3(0, 0, c.endZ)), p), c.hit)
        << c.what;
  }
}

TEST(SphereTest, MergeCases) {
  const Sphere base(Vector3(1, 2, 3), 2);
  Sphere s = base;
  // The centres coincide here, so there is no direction from one to the other to grow along; the
  // sphere must come out unchanged.
  s.Merge(base);
  EXPECT_EQ(s.centre.x, 1.0f);
  EXPECT_EQ(s.radius, 2.0f);

  s = base;
  s.Merge(Sphere(Vector3(1, 2, 4), 5));  // encloses base
  EXPECT_EQ(s.centre.z, 4.0f);
  EXPECT_EQ(s.radius, 5.0f);

  s = base;
  s.Merge(Sphere(Vector3(1, 2, 3.5f), 0.5f));  // inside base
  EXPECT_EQ(s.centre.z, 3.0f);
  EXPECT_EQ(s.radius, 2.0f);

  s = Sphere(Vector3(0, 0, 0), 1);
  s.Merge(Sphere(Vector3(4, 0, 0), 1));  // disjoint: spans x from -1 to 5
  EXPECT_FLOAT_EQ(s.centre.x, 2.0f);
  EXPECT_FLOAT_EQ(s.radius, 3.0f);
}

// The corners are sorted component by component: x and z come swapped here and y in order, so
// neither corner passed in is the minimum.
TEST(AxisAlignedBoxTest, ConstructorTakesEitherCornerOrder) {
  const AxisAlignedBox box(Vector3(2, -1, 5), Vector3(-2, 1, 3));
  EXPECT_EQ(box.minimum.x, -2.0f);
  EXPECT_EQ(box.minimum.z, 3.0f);
  EXPECT_EQ(box.maximum.y, 1.0f);
  EXPECT_FALSE(box.IsEmpty());
  EXPECT_TRUE(AxisAlignedBox(Vector3(1, 1, 1), Vector3(1, 1, 1)).IsEmpty());
}

// Enter and exit are distances along the ray: from x = -1, the box from 0 to 2 gives 1 and 3.
// Where a direction component is zero the origin alone decides for that axis, with the minimum
// plane inside and the maximum plane outside.
TEST(AxisAlignedBoxTest, SlabCases) {
  const AxisAlignedBox box(Vector3(0, 0, 0), Vector3(2, 2, 2));
  struct Case {
    const char* what;
    Vector3 origin, direction;
    bool hit;
    float enter, exit;
  };
  // In the diagonal row the ray is between the x planes from about 1.41 to 4.24 and between the y
  // planes from about 5.66 to 8.49. The two ranges do not overlap, so the box is missed although
  // both pairs of planes are crossed.
  const Case cases[] = {
      {"through along x", {-1, 1, 1}, kX, true, 1, 3},
      {"backwards along x", {3, 1, 1}, {-1, 0, 0}, true, 1, 3},
      {"zero x, origin on the maximum plane", {2, 1, -1}, kZ, false, 0, 0},
      {"zero x, origin on the minimum plane", {0, 1, -1}, kZ, true, 1, 3},
      {"zero x, origin outside", {3, 1, -1}, kZ, false, 0, 0},
      {"zero direction inside", {1, 1, 1}, {0, 0, 0}, true, 0, 0},
      {"zero direction outside", {5, 1, 1}, {0, 0, 0}, false, 0, 0},
      {"missing diagonally", {-1, 6, 1}, {0.70710677f, -0.70710677f, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    float enter = 7, exit = 7;
    ASSERT_EQ(box.IntersectSlab(c.origin, c.direction, enter, exit), c.hit) << c.what;
    if (c.hit) {
      EXPECT_FLOAT_EQ(enter, c.enter) << c.what;
      EXPECT_FLOAT_EQ(exit, c.exit) << c.what;
    }
  }
}

TEST(AxisAlignedBoxTest, RayAndSegmentCases) {
  const AxisAlignedBox box(Vector3(0, 0, 0), Vector3(2, 2, 2));
  EXPECT_TRUE(box.TestCollision(Ray(Vector3(-1, 1, 1), kX)));
  EXPECT_FALSE(box.TestCollision(Ray(Vector3(3, 1, 1), kX))) << "box behind the ray";
  EXPECT_TRUE(box.TestCollision(Ray(Vector3(1, 1, 1), kX))) << "origin inside";
  struct Case {
    const char* what;
    float startX, endX;
    bool hit;
  };
  const Case cases[] = {{"reaching into the box", -1, 0.5f, true},
                        {"ending exactly on its face", -1, 0, true},
                        {"ending short", -1, -0.5f, false},
                        {"starting past it", 3, 5, false},
                        {"inside", 0.5f, 1.5f, true}};
  for (const Case& c : cases)
    EXPECT_EQ(box.TestCollision(LineSegment(Vector3(c.startX, 1, 1), Vector3(c.endX, 1, 1))), c.hit)
        << c.what;
}

// The planes face inwards: normal (-1, 0, 0) with distance -10 keeps -x >= -10, that is x <= 10.
// The box from -20 to 20 has both ends outside and must still be kept, since it is not wholly
// behind either plane.
TEST(AxisAlignedBoxTest, FrustumKeepsCrossingBoxes) {
  // The slab 0 <= x <= 10, the other four planes far away.
  const Plane planes[6] = {Plane(kX, 0.0f),          Plane(Vector3(-1, 0, 0), -10.0f),
                           Plane(kY, -100.0f),       Plane(Vector3(0, -1, 0), -100.0f),
                           Plane(kZ, -100.0f),       Plane(Vector3(0, 0, -1), -100.0f)};
  struct Case {
    const char* what;
    float lo, hi;
    bool in;
  };
  const Case cases[] = {{"inside", 2, 3, true},         {"crossing the near plane", -1, 1, true},
                        {"crossing both", -20, 20, true}, {"wholly behind", -3, -1, false},
                        {"wholly beyond", 11, 12, false}, {"touching", -1, 0, true}};
  for (const Case& c : cases)
    EXPECT_EQ(AxisAlignedBox(Vector3(c.lo, 0, 0), Vector3(c.hi, 1, 1)).IsInFrustum(planes), c.in)
        << c.what;
}

TEST(OrientedBoxTest, CornersAndMerge) {
  OrientedBox box = OrientedBox::FromAxisAlignedBox(AxisAlignedBox(Vector3(0, 0, 0), Vector3(2, 4, 6)));
  EXPECT_EQ(box.centre.y, 2.0f);
  EXPECT_EQ(box.extents[2], 3.0f);
  Vector3 c[8];
  box.GetCorners(c);
  EXPECT_EQ(c[0].x, 0.0f);
  EXPECT_EQ(c[1].x, 2.0f);
  EXPECT_EQ(c[2].y, 4.0f);
  EXPECT_EQ(c[3].x, 0.0f);
  EXPECT_EQ(c[4].z, 6.0f);
  EXPECT_EQ(c[6].x, 2.0f);
  EXPECT_EQ(c[6].y, 4.0f);
  EXPECT_EQ(c[6].z, 6.0f);
  EXPECT_TRUE(OrientedBox().IsEmpty());
  EXPECT_FALSE(box.IsEmpty());
}

// The sorted extents of a box whose axes may be permuted or flipped.
void ExpectExtents(const OrientedBox& box, float a, float b, float c, float tol) {
  float e[3] = {box.extents[0], box.extents[1], box.extents[2]};
  std::sort(e, e + 3);
  EXPECT_NEAR(e[0], a, tol);
  EXPECT_NEAR(e[1], b, tol);
  EXPECT_NEAR(e[2], c, tol);
}

// The source measures 2 by 6 by 1, so its half sizes in rising order are 0.5, 1 and 3, and its
// centre is (2, 5, 3.5). The fit may order the axes differently, hence the sorted comparison.
TEST(OrientedBoxTest, FromPointsOfBoxCornersKeepsTheBox) {
  const OrientedBox source =
      OrientedBox::FromAxisAlignedBox(AxisAlignedBox(Vector3(1, 2, 3), Vector3(3, 8, 4)));
  Vector3 corners[8];
  source.GetCorners(corners);
  const OrientedBox fitted = OrientedBox::FromPoints(8, sizeof(Vector3), corners);
  ExpectExtents(fitted, 0.5f, 1.0f, 3.0f, 1e-5f);
  EXPECT_NEAR(fitted.centre.x, 2.0f, 1e-5f);
  EXPECT_NEAR(fitted.centre.y, 5.0f, 1e-5f);
  EXPECT_NEAR(fitted.centre.z, 3.5f, 1e-5f);
  // Merging a box with itself fits the same box.
  OrientedBox merged = source;
  merged.Merge(source);
  ExpectExtents(merged, 0.5f, 1.0f, 3.0f, 1e-5f);
  // No points: the empty box.
  EXPECT_TRUE(OrientedBox::FromPoints(0, sizeof(Vector3), nullptr).IsEmpty());
}

TEST(OrientedBoxTest, RotatedBoxCollision) {
  // A box turned 45 degrees about z: half extents 2 along (1,1,0)/sqrt2, 0.5 along (-1,1,0)/sqrt2.
  OrientedBox box;
  const float h = 0.70710677f;
  box.axes[0] = Vector3(h, h, 0);
  box.axes[1] = Vector3(-h, h, 0);
  box.extents[0] = 2;
  box.extents[1] = 0.5f;
  box.extents[2] = 1;
  EXPECT_TRUE(box.TestCollision(Ray(Vector3(1, 1, -5), kZ))) << "through the long diagonal";
  // Measured along the short axis, (1, -1) is about 1.41 from the centre, beyond the half extent
  // 0.5. The point (1, 1) is as far out, but along the long axis, within 2.
  EXPECT_FALSE(box.TestCollision(Ray(Vector3(1, -1, -5), kZ))) << "beside the thin side";
  EXPECT_TRUE(box.TestCollision(LineSegment(Vector3(1, 1, -5), Vector3(1, 1, -0.5f))));
  EXPECT_FALSE(box.TestCollision(LineSegment(Vector3(1, 1, -5), Vector3(1, 1, -1.5f))));
}

TEST(SymmetricEigen3Test, RandomMatricesSatisfyTheEigenEquation) {
  std::mt19937 rng(54);
  std::uniform_real_distribution<float> value(-3.0f, 3.0f);
  for (int n = 0; n < 200; ++n) {
    float a[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = value(rng);
    Brov::SymmetricEigen3 eigen(a);
    eigen.Solve();
    EXPECT_LE(eigen.d[0], eigen.d[1]);
    EXPECT_LE(eigen.d[1], eigen.d[2]);
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) {
        // Column col of m is the eigenvector for d[col], so the matrix times that column must
        // equal the column scaled by d[col], up to rounding.
        float mv = 0;
        for (int k = 0; k < 3; ++k) mv += a[row][k] * eigen.m[k][col];
        EXPECT_NEAR(mv, eigen.d[col] * eigen.m[row][col], 1e-4f) << "matrix " << n;
      }
  }
}

TEST(SymmetricEigen3Test, ZeroCornerSkipsTheReflection) {
  const float a[3][3] = {{2, 1, 0}, {1, 3, 4}, {0, 4, 5}};
  Brov::SymmetricEigen3 eigen(a);
  eigen.Tridiagonalize();
  // Without the reflection the diagonal and sub-diagonal are taken as they stand.
  EXPECT_EQ(eigen.d[0], 2.0f);
  EXPECT_EQ(eigen.d[1], 3.0f);
  EXPECT_EQ(eigen.d[2], 5.0f);
  EXPECT_EQ(eigen.e[0], 1.0f);
  EXPECT_EQ(eigen.e[1], 4.0f);
  EXPECT_EQ(eigen.m[1][1], 1.0f);
  EXPECT_EQ(eigen.m[1][2], 0.0f);
  // With a non-zero corner the reflection mixes rows 1 and 2: b = 3/5, c = 4/5.
  const float b[3][3] = {{1, 3, 4}, {3, 0, 0}, {4, 0, 0}};
  Brov::SymmetricEigen3 reflected(b);
  // The pair (3, 4) beside the diagonal is turned into (5, 0): the square root of 9 + 16 becomes
  // e[0], and m holds the reflection, with 0.6 and -0.6 on its diagonal.
  reflected.Tridiagonalize();
  EXPECT_FLOAT_EQ(reflected.e[0], 5.0f);
  EXPECT_FLOAT_EQ(reflected.m[1][1], 0.6f);
  EXPECT_FLOAT_EQ(reflected.m[2][2], -0.6f);
}

TEST(SymmetricEigen3Test, TiesKeepTheEarlierColumn) {
  // Eigenvalues 2, 1, 1 on the axes x, y, z. The first smallest value taken is y's (the
  // earlier of the tie), then z's; taking the later one would give z first.
  const float a[3][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Brov::SymmetricEigen3 eigen(a);
  eigen.Solve();
  EXPECT_EQ(eigen.d[0], 1.0f);
  EXPECT_EQ(eigen.d[2], 2.0f);
  EXPECT_EQ(eigen.m[1][0], 1.0f);
  EXPECT_EQ(eigen.m[2][1], 1.0f);
  EXPECT_EQ(eigen.m[0][2], 1.0f);
}

TEST(SymmetricEigen3Test, NoConvergenceLeavesTheLastIterate) {
  // A tridiagonal input that cannot converge: NaN on the sub-diagonal never passes the exact
  // test, so each eigenvalue spends all its iterations; the call reports failure and the
  // matrix keeps whatever the last step left.
  const float identity[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Brov::SymmetricEigen3 eigen(identity);
  // The diagonal and sub-diagonal are written by hand and QLAlgorithm is called directly, without
  // Solve or Tridiagonalize, so that the NaN is what the iteration starts from.
  eigen.d[0] = 1;
  eigen.d[1] = 2;
  eigen.d[2] = 3;
  eigen.e[0] = std::nanf("");
  eigen.e[1] = 0;
  eigen.e[2] = 0;
  EXPECT_FALSE(eigen.QLAlgorithm());
}

// q is projected along the direction onto the triangle, so its height of 5 has no effect. The
// weights of these rows add up to 1: for (2, 1), w1 = 2 and w2 = 1 leave w0 = 1 - 2 - 1 = -2. They
// are not clamped, so a negative weight tells that the point is outside.
TEST(TriangleTest, BarycentricCases) {
  struct Case {
    const char* what;
    Vector3 q;
    float w0, w1, w2;
  };
  const Vector3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  const Case cases[] = {
      {"at p0", {0, 0, 5}, 1, 0, 0},
      {"at p1", {1, 0, 5}, 0, 1, 0},
      {"centre", {0.25f, 0.25f, 5}, 0.5f, 0.25f, 0.25f},
      {"outside: weights kept as they are", {2, 1, 5}, -2, 2, 1},
  };
  for (const Case& c : cases) {
    float w[3];
    Brov::Triangle::RayBarycentric(p0, p1, p2, c.q, Vector3(0, 0, -1), w);
    EXPECT_FLOAT_EQ(w[0], c.w0) << c.what;
    EXPECT_FLOAT_EQ(w[1], c.w1) << c.what;
    EXPECT_FLOAT_EQ(w[2], c.w2) << c.what;
  }
  float w[3] = {9, 9, 9};
  // The three points lie on one line, so there is no area to divide by. The weights come out as
  // zeros, and the start value 9 shows that they were written.
  Brov::Triangle::RayBarycentric(p0, p1, Vector3(2, 0, 0), Vector3(0.5f, 0, 5), Vector3(0, 0, -1), w);
  EXPECT_EQ(w[0], 0.0f);
  EXPECT_EQ(w[1], 0.0f);
  EXPECT_EQ(w[2], 0.0f);
}

}  // namespace
