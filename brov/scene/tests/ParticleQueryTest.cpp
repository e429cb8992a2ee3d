/*
 * Runs rays, segments, sets of planes and spheres against small particle trees and checks which
 * particles answer. A ray or segment query descends the tree and keeps the nearest hit in the
 * result, and later candidates have to be strictly nearer to replace it. The plates count their
 * geometry tests, which shows whether a particle was reached at all and not just whether it was
 * hit. The plane and sphere queries go by bounding spheres and append their matches to a list, a
 * parent ahead of its children.
 */
#include <gtest/gtest.h>

#include "SceneFixtures.h"
#include "brov/scene/LineSegment.h"

using Brov::AxisAlignedBox;
using Brov::CollisionResult;
using Brov::ConstCollisionResult;
using Brov::LineSegment;
using Brov::Particle;
using Brov::Plane;
using Brov::Ray;
using Brov::Sphere;
using Brov::Vector3;
using namespace scenetest;

namespace {

const Vector3 kUp(0, 0, 1);

TEST(ParticleQuery, IgnoringTheRootVisitsNothing) {
  Particle root;
  auto* plate = new Plate;
  root.Add(plate);
  CollisionResult result;
  // Ignoring a particle cuts off its whole subtree, so the plate is not reached although it is not
  // the ignored one itself.
  EXPECT_FALSE(root.TestCollision(Ray(Vector3(0, 0, -5), kUp), result, &root));
  EXPECT_EQ(plate->geometryTests, 0);
  EXPECT_EQ(result.particle, nullptr);
  // Ignoring only the plate skips it alone.
  EXPECT_FALSE(root.TestCollision(Ray(Vector3(0, 0, -5), kUp), result, plate));
  EXPECT_EQ(plate->geometryTests, 0);
  EXPECT_TRUE(root.TestCollision(Ray(Vector3(0, 0, -5), kUp), result, nullptr));
  EXPECT_EQ(result.particle, plate);
}

// The plates lie 7 and 10 from the ray's start. Far first, the recorded 10 must give way to 7;
// near first, the 7 must survive the later plate.
TEST(ParticleQuery, TheNearerHitWinsWhicheverIsVisitedFirst) {
  for (bool nearFirst : {true, false}) {
    Particle root;
    auto* nearPlate = new Plate(1);
    auto* farPlate = new Plate(2);
    nearPlate->SetPosition(Vector3(0, 0, 2));
    farPlate->SetPosition(Vector3(0, 0, 5));
    if (nearFirst) {
      root.Add(nearPlate);
      root.Add(farPlate);
    } else {
      root.Add(farPlate);
      root.Add(nearPlate);
    }
    CollisionResult result;
    EXPECT_TRUE(root.TestCollision(Ray(Vector3(0.5f, 0.5f, -5), kUp), result, nullptr));
    EXPECT_EQ(result.particle, nearPlate) << (nearFirst ? "near first" : "far first");
    EXPECT_EQ(result.face.faceIndex, 1u);
    EXPECT_FLOAT_EQ(result.point.z, 2.0f);
    // The const form recurses through the const slot and finds the same.
    ConstCollisionResult constant;
    // The const reference selects the const overload, which a call on root itself would not.
    const Particle& croot = root;
    EXPECT_TRUE(croot.TestCollision(Ray(Vector3(0.5f, 0.5f, -5), kUp), constant, nullptr));
    EXPECT_EQ(constant.particle, nearPlate);
  }
}

TEST(ParticleQuery, AHitAtExactlyTheRecordedDistanceDoesNotReplaceIt) {
  Particle root;
  auto* first = new Plate(1);
  auto* second = new Plate(2);
  first->SetPosition(Vector3(0, 0, 2));
  second->SetPosition(Vector3(0, 0, 2));
  root.Add(first);
  root.Add(second);
  CollisionResult result;
  EXPECT_TRUE(root.TestCollision(Ray(Vector3(0.5f, 0.5f, -5), kUp), result, nullptr));
  EXPECT_EQ(result.particle, first);
  EXPECT_EQ(second->geometryTests, 1) << "asked, but only for strictly nearer hits";
}

TEST(ParticleQuery, TheHitPointReturnsInWorldSpace) {
  Particle root;
  root.SetPosition(Vector3(10, 0, 0));
  auto* plate = new Plate;
  root.Add(plate);
  // The turn takes the plate's y to z. Undoing the root's 10 along x, the plate's 3 along z and
  // then the turn brings the hit (10.5, 0, 3.25) to (0.5, 0.25, 0) on the plate, so a point left
  // in local space would fail every check but y.
  plate->SetReferenceFrame(Vector3(0, 0, 3), AxisAngle(Vector3(1, 0, 0), 1.5707964f));  // plate in y = 0
  CollisionResult result;
  ASSERT_TRUE(root.TestCollision(Ray(Vector3(10.5f, -5, 3.25f), Vector3(0, 1, 0)), result, nullptr));
  EXPECT_NEAR(result.point.x, 10.5f, 1e-5f);
  EXPECT_NEAR(result.point.y, 0.0f, 1e-5f);
  EXPECT_NEAR(result.point.z, 3.25f, 1e-5f);
}

TEST(ParticleQuery, SegmentsGoThroughTheRayTestAndStopAtTheirEnd) {
  Particle root;
  auto* plate = new Plate(3);
  root.Add(plate);
  CollisionResult result;
  // The segment is 6 long and the plate lies 5 from its start.
  EXPECT_TRUE(root.TestCollision(LineSegment(Vector3(0.5f, 0, -5), Vector3(0.5f, 0, 1)), result, nullptr));
  EXPECT_EQ(result.particle, plate);
  EXPECT_EQ(result.face.faceIndex, 3u);

  // Ending inside the thin own box but before the plate: the ray form hits, the segment
  // form rejects it and leaves its outputs alone.
  Vector3 hit(7, 7, 7);
  Brov::ConstFaceDescriptor face;
  // 4.995 long, just short of the plate at 5. The limit of 100 passed below is far larger, so only
  // the segment's own end can reject the hit.
  const LineSegment shortOne(Vector3(0.5f, 0, -5), Vector3(0.5f, 0, -0.005f));
  EXPECT_FALSE(plate->TestCollisionGeometry(shortOne, 100.0f, hit, face));
  EXPECT_EQ(hit.x, 7.0f);
  EXPECT_EQ(face.faceIndex, 0u);
  // Exactly 5 long: the end point counts as part of the segment.
  const LineSegment reaching(Vector3(0.5f, 0, -5), Vector3(0.5f, 0, 0));
  EXPECT_TRUE(plate->TestCollisionGeometry(reaching, 100.0f, hit, face)) << "ending exactly on it";
  // A fresh result, since the earlier one already holds a hit on the plate.
  CollisionResult none;
  EXPECT_FALSE(root.TestCollision(shortOne, none, nullptr));
  EXPECT_EQ(none.particle, nullptr);
}

// A particle whose bounding sphere has radius 1 about its position.
Particle* Ball(Particle& parent, const Vector3& at) {
  auto* p = new Particle;
  parent.Add(p);
  // A box without height or depth has a half diagonal of exactly 1. A full cube of the same width
  // would give a radius of about 1.73 and upset the distances in the tests.
  p->GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(-1, 0, 0), Vector3(1, 0, 0)));
  p->SetPosition(at);
  return p;
}

TEST(ParticleQuery, IsWithinCountsASphereTouchingFromBehind) {
  Brov::DynamicArray<Plane, 16> planes;
  planes.Add(Plane(Vector3(1, 0, 0), 0.0f));  // keep x >= 0
  struct Case {
    const char* what;
    float x;
    bool within;
  };
  // A ball is within while its centre lies no further than its radius behind the plane: -1 + 1 = 0
  // still touches, -1.001 + 1 is below zero and is out.
  const Case cases[] = {{"inside", 3, true},
                        {"crossing", 0.5f, true},
                        {"touching from behind", -1, true},
                        {"just beyond", -1.001f, false}};
  for (const Case& c : cases) {
    Particle root;
    Particle* ball = Ball(root, Vector3(c.x, 0, 0));
    ASSERT_FLOAT_EQ(ball->GetBoundingSphere(true).radius, 1.0f);
    EXPECT_EQ(ball->IsWithin(planes), c.within) << c.what;
  }
}

TEST(ParticleQuery, GetAllWithinPlanesAnswersTrueForParentsAndAppendsOnlyMatches) {
  Brov::DynamicArray<Plane, 16> planes;
  planes.Add(Plane(Vector3(1, 0, 0), 100.0f));  // keep x >= 100
  Particle root;
  Particle* a = Ball(root, Vector3(0, 0, 0));
  Ball(root, Vector3(5, 0, 0));
  Brov::FastDynamicArray<Particle*, 21> out;
  // A true answer does not mean that something was found: a particle with children answers true
  // with nothing appended, so callers have to look at the count.
  EXPECT_TRUE(root.GetAllWithin(planes, out)) << "it has children";
  EXPECT_EQ(out.Count(), 0u);
  EXPECT_FALSE(a->GetAllWithin(planes, out)) << "a leaf outside";
  EXPECT_EQ(out.Count(), 0u);

  Particle* inside = Ball(root, Vector3(150, 0, 0));
  EXPECT_TRUE(root.GetAllWithin(planes, out));
  // The root's sphere now spans all three balls and crosses the plane; of the children only
  // the one inside matches.
  ASSERT_EQ(out.Count(), 2u);
  // The root comes first although its own centre may lie outside: its sphere reaches from -1 to
  // 151 and so crosses x = 100.
  EXPECT_EQ(*out.Begin(), &root);
  EXPECT_EQ(*(++out.Begin()), inside);

  Brov::FastDynamicArray<const Particle*, 21> constOut;
  const Particle& croot = root;
  EXPECT_TRUE(croot.GetAllWithin(planes, constOut));
  EXPECT_EQ(constOut.Count(), 2u);
}

TEST(ParticleQuery, GetAllWithinSphereCountsTouchingSpheres) {
  struct Case {
    const char* what;
    float x;
    bool match;
  };
  // The query sphere's radius 2 and the ball's 1 add up to 3, the largest distance between centres
  // that still matches.
  const Case cases[] = {{"overlapping", 2, true}, {"touching", 3, true}, {"apart", 3.1f, false}};
  for (const Case& c : cases) {
    Particle root;
    Particle* ball = Ball(root, Vector3(0, 0, 0));
    Brov::FastDynamicArray<Particle*, 21> out;
    // The ball has no children, so here the return value does tell whether it matched.
    EXPECT_EQ(ball->GetAllWithin(Sphere(Vector3(c.x, 0, 0), 2), out), c.match) << c.what;
    EXPECT_EQ(out.Count(), c.match ? 1u : 0u) << c.what;
  }
}

}  // namespace
