// The camera: its defaults, view transforms, view cone, projection, moves towards a target,
// picking rays and planes, culling and the drawing of a watched camera's cone.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "SceneFixtures.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/scene/Camera.h"
#include "brov/scene/DebugViewPort.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPointOwner.h"

using Brov::Camera;
using Brov::Matrix3;
using Brov::Matrix4;
using Brov::Plane;
using namespace scenetest;

namespace {

float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void ExpectNear(const Vector3& v, float x, float y, float z, const char* what, float tolerance = 1e-5f) {
  EXPECT_NEAR(v.x, x, tolerance) << what;
  EXPECT_NEAR(v.y, y, tolerance) << what;
  EXPECT_NEAR(v.z, z, tolerance) << what;
}

Vector3 Row(const Matrix3& m, int i) { return Vector3(m.m[i * 3], m.m[i * 3 + 1], m.m[i * 3 + 2]); }

TEST(Camera, ANewCameraHasTheDefaultWindowAndLooksDownMinusZ) {
  Camera c;
  EXPECT_EQ(c.GetWindowWidth(), 0.265f);
  EXPECT_EQ(c.GetWindowHeight(), 0.195f);
  EXPECT_EQ(c.GetNear(), 0.3f);
  EXPECT_EQ(c.GetFar(), 100000.0f);
  EXPECT_FLOAT_EQ(c.GetNearOverWidth(), 1.1320755f);
  EXPECT_FLOAT_EQ(c.GetNearOverHeight(), 1.5384617f);
  EXPECT_FALSE(c.IsOrthographic());
  EXPECT_EQ(c.GetScene(), nullptr);
  EXPECT_EQ(c.GetID(), 11);
  EXPECT_TRUE(c.IsOfType(11));
  EXPECT_TRUE(c.IsOfType(1));
  const Matrix4& view = c.GetViewTransform();
  for (int i = 0; i < 16; ++i) EXPECT_EQ(view.m[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
  ExpectNear(c.GetForward(), 0, 0, -1, "forward");
  // The opening of the default window: 47.66 by 36.01 degrees.
  EXPECT_NEAR(2.0 * std::atan(0.1325 / 0.3) * 180.0 / M_PI, 47.66, 0.01);
  EXPECT_NEAR(2.0 * std::atan(0.0975 / 0.3) * 180.0 / M_PI, 36.01, 0.01);
}

TEST(Camera, ViewTransformsMapTheWorldIntoTheCamerasFrame) {
  // Parent at (0, 0, 5) turned 90 degrees about z (x goes to y); the camera 1 along the
  // parent's x: globally at (0, 1, 5) with right (0, 1, 0), up (-1, 0, 0), back (0, 0, 1).
  Particle parent;
  parent.SetReferenceFrame(Vector3(0, 0, 5), AxisAngle(Vector3(0, 0, 1), float(M_PI / 2)));
  auto* c = new Camera;
  parent.Add(c);
  c->SetPosition(Vector3(1, 0, 0));
  const Matrix4& global = c->GetGlobalViewTransform();
  ExpectNear(Vector3(0, 3, 5) * global, 2, 0, 0, "along the global right axis");
  ExpectNear(Vector3(-1, 1, 5) * global, 0, 1, 0, "along the global up axis");
  ExpectNear(Vector3(0, 1, 2) * global, 0, 0, -3, "in front");
  // The local view transform uses the position relative to the parent.
  ExpectNear(Vector3(1, 0, 0) * c->GetViewTransform(), 0, 0, 0, "its own position");
  ExpectNear(Vector3(1, 2, -4) * c->GetViewTransform(), 0, 2, -4, "local point");
}

TEST(Camera, EveryMoveMarksTheThreeCachesStale) {
  const Brov::Quaternion q = AxisAngle(Vector3(0, 1, 0), 0.4f);
  Matrix3 m;
  q.ToMatrix3(m);
  const std::function<void(Camera&)> moves[] = {
      [](Camera& c) { c.SetPosition(Vector3(1, 2, 3)); },
      [&](Camera& c) { c.SetOrientation(q); },
      [&](Camera& c) { c.SetReferenceFrame(Vector3(1, 0, 0), q); },
      [](Camera& c) { c.Translate(Vector3(0, 0, 1)); },
      [&](Camera& c) { c.Rotate(q); },
      [&](Camera& c) { c.Rotate(m); },
      [&](Camera& c) { c.SelfRotate(q); },
      [&](Camera& c) { c.SelfRotate(m); },
      [](Camera& c) { c.SetPositionXY(Brov::Vector2(4, 5)); },
  };
  int index = 0;
  for (const auto& move : moves) {
    Camera c;
    c.SetPosition(Vector3(0, 0, 2));
    c.GetViewTransform();
    c.GetGlobalViewTransform();
    c.GetViewConePlanes();
    ASSERT_FALSE(c.IsViewTransformStale() || c.IsGlobalViewTransformStale() || c.IsViewConeStale());
    move(c);
    EXPECT_TRUE(c.IsViewTransformStale()) << index;
    EXPECT_TRUE(c.IsGlobalViewTransformStale()) << index;
    EXPECT_TRUE(c.IsViewConeStale()) << index;
    // The rotation rows follow the orientation at once.
    Matrix3 expected;
    c.GetOrientation().ToMatrix3(expected);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(c.GetRotation().m[i], expected.m[i]) << index;
    ++index;
  }
}

bool Inside(const Plane& p, const Vector3& q) { return Dot(p.normal, q) >= p.distance; }

TEST(Camera, TheViewConeKeepsWhatIsInViewAndRejectsWhatLiesBeyondEachPlane) {
  // A camera at (1, 2, 3) looking down -z. Perspective: at 10 in front the half window is
  // 10 x 0.1325 / 0.3 = 4.42 wide and 10 x 0.0975 / 0.3 = 3.25 high. Orthographic: the half
  // window is 0.1325 by 0.0975 at every distance.
  struct Case {
    bool orthographic;
    Vector3 offset;  // from the camera
    int outside;     // the plane the point lies beyond, -1 for none
  } cases[] = {
      {false, Vector3(0, 0, -10), -1},      {false, Vector3(4.3f, 3.1f, -10), -1},
      {false, Vector3(0, 0, -0.1f), Camera::kNear},     {false, Vector3(-4.6f, 0, -10), Camera::kLeft},
      {false, Vector3(4.6f, 0, -10), Camera::kRight},   {false, Vector3(0, 3.4f, -10), Camera::kTop},
      {false, Vector3(0, -3.4f, -10), Camera::kBottom}, {false, Vector3(0, 0, -200000), Camera::kFar},
      {true, Vector3(0.13f, 0.09f, -50), -1},           {true, Vector3(0, 0, -0.2f), Camera::kNear},
      {true, Vector3(-0.14f, 0, -5), Camera::kLeft},    {true, Vector3(0.14f, 0, -5), Camera::kRight},
      {true, Vector3(0, 0.1f, -5), Camera::kTop},       {true, Vector3(0, -0.1f, -5), Camera::kBottom},
      {true, Vector3(0, 0, -100001), Camera::kFar},
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.SetPosition(Vector3(1, 2, 3));
    camera.SetOrthographic(c.orthographic);
    const Plane* planes = camera.GetViewConePlanes();
    const Vector3 q = Vector3(1, 2, 3) + c.offset;
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(Inside(planes[i], q), i != c.outside)
          << (c.orthographic ? "orthographic" : "perspective") << " point " << c.offset.x << ","
          << c.offset.y << "," << c.offset.z << " plane " << i;
  }
}

TEST(Camera, TheConeTurnsWithTheCamera) {
  // Facing +x: a point 10 ahead is in view, one 10 behind is not.
  Camera camera;
  camera.AlignToTarget(Vector3(5, 0, 0), Vector3(0, 1, 0));
  const Plane* planes = camera.GetViewConePlanes();
  bool ahead = true, behind = true;
  for (int i = 0; i < 6; ++i) {
    ahead = ahead && Inside(planes[i], Vector3(10, 0, 0));
    behind = behind && Inside(planes[i], Vector3(-10, 0, 0));
  }
  EXPECT_TRUE(ahead);
  EXPECT_FALSE(behind);
}

TEST(Camera, TheProjectionGoesToTheDisplayInItsKind) {
  Brov::SoftwareDisplay display;
  Camera camera;
  float v[6];
  camera.ApplyProjection(&display);
  ASSERT_EQ(display.GetProjection(v), 3);
  const float window[4] = {0.265f, 0.195f, 0.3f, 100000.0f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i], window[i]) << i;
  camera.SetOrthographic(true);
  camera.ApplyProjection(&display);
  ASSERT_EQ(display.GetProjection(v), 1);
  const float box[6] = {-0.1325f, 0.1325f, -0.0975f, 0.0975f, 0.0f, 100000.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(v[i], box[i]) << i;
  camera.ApplyProjection(&display);  // the same projection is not sent again
  EXPECT_EQ(display.CountOf(Brov::DisplayCallKind::Projection), 2u);
}

TEST(Camera, AlignToTargetFacesTheTargetAndReplacesDegenerateAxes) {
  struct Case {
    Vector3 position, target, up;
    Vector3 right, upRow, forward;
  } cases[] = {
      // The target straight behind: right = forward x up.
      {Vector3(0, 0, 0), Vector3(0, 0, 5), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)},
      // At its own position it looks along +x.
      {Vector3(2, 3, 4), Vector3(2, 3, 4), Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0)},
      // An up along the view: right (1, 0, 0) and up (0, 1, 0).
      {Vector3(0, 0, 0), Vector3(0, 0, -3), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1)},
      // Looking straight down with up along the view still gives a rotation.
      {Vector3(0, 5, 0), Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1), Vector3(0, -1, 0)},
  };
  for (const Case& c : cases) {
    Camera camera;
    camera.SetPosition(c.position);
    camera.AlignToTarget(c.target, c.up);
    ExpectNear(Row(camera.GetRotation(), 0), c.right.x, c.right.y, c.right.z, "right");
    ExpectNear(Row(camera.GetRotation(), 1), c.upRow.x, c.upRow.y, c.upRow.z, "up");
    ExpectNear(camera.GetForward(), c.forward.x, c.forward.y, c.forward.z, "forward");
  }
}

TEST(Camera, OrbitKeepsTheDistanceAndNeverLeavesAValidPosition) {
  // 10 from the origin on +z, looking at it: dx = 1 steps 0.5 sideways, then back onto the
  // sphere: (0.5, 0, 10) x 10 / |(0.5, 0, 10)|.
  Camera camera;
  camera.SetPosition(Vector3(0, 0, 10));
  camera.Orbit(Vector3(0, 0, 0), 1.0f, 0.0f, Vector3(0, 1, 0));
  ExpectNear(camera.GetPosition(), 0.4993762f, 0.0f, 9.987523f, "orbited");
  EXPECT_NEAR(camera.GetPosition().Length(), 10.0f, 1e-4f);
  ExpectNear(camera.GetForward(), -0.04993762f, 0.0f, -0.9987523f, "faces the target");

  // On its target: it stays and only turns (to +x).
  Camera onTarget;
  onTarget.SetPosition(Vector3(1, 1, 1));
  onTarget.Orbit(Vector3(1, 1, 1), 1.0f, 1.0f, Vector3(0, 1, 0));
  ExpectNear(onTarget.GetPosition(), 1, 1, 1, "stays on the target");
  ExpectNear(onTarget.GetForward(), 1, 0, 0, "faces +x");

  // Rolled so that its right axis is exactly (0, 0, 1): no sideways step, the position stays.
  Camera rolled;
  rolled.SetReferenceFrame(Vector3(0, 0, 10), Brov::Quaternion(0.5f, 0.5f, 0.5f, -0.5f));
  ASSERT_EQ(Row(rolled.GetRotation(), 0).z, 1.0f);
  rolled.Orbit(Vector3(0, 0, 0), 1.0f, 0.0f, Vector3(0, 1, 0));
  ExpectNear(rolled.GetPosition(), 0, 0, 10, "no horizontal axis");

  // A step that cancels the offset exactly: the position stays.
  Camera cancelled;
  cancelled.SetPosition(Vector3(10, 0, 0));
  cancelled.Orbit(Vector3(0, 0, 0), -20.0f, 0.0f, Vector3(0, 1, 0));
  ExpectNear(cancelled.GetPosition(), 10, 0, 0, "zero offset after the step");
  for (const Camera* c : {&camera, &onTarget, &rolled, &cancelled}) {
    const Vector3 f = c->GetForward();
    EXPECT_FALSE(std::isnan(f.x) || std::isnan(f.y) || std::isnan(f.z));
  }
}

TEST(Camera, PickRaysLeaveThroughTheScreenPoint) {
  Camera camera;
  camera.SetPosition(Vector3(1, 2, 3));
  Brov::Ray centre = camera.GetPickRay(0.5f, 0.5f);
  ExpectNear(centre.origin, 1, 2, 3, "origin");
  ExpectNear(centre.direction, 0, 0, -1, "forward");
  // The upper-left corner of the window: (-0.1325, 0.0975, -0.3) normalised.
  const float n = std::sqrt(0.1325f * 0.1325f + 0.0975f * 0.0975f + 0.09f);
  Brov::Ray corner = camera.GetPickRay(0.0f, 0.0f);
  ExpectNear(corner.direction, -0.1325f / n, 0.0975f / n, -0.3f / n, "upper left");
  camera.SetOrthographic(true);
  Brov::Ray ortho = camera.GetPickRay(0.0f, 1.0f);
  ExpectNear(ortho.origin, 1 - 0.1325f, 2 - 0.0975f, 3, "orthographic lower left");
  ExpectNear(ortho.direction, 0, 0, -1, "orthographic forward");
}

TEST(Camera, PickPlanesBoundTheScreenRectangle) {
  Camera camera;
  camera.SetPosition(Vector3(1, 2, 3));
  Brov::DynamicArray<Plane, 16> planes;
  planes.Add(Plane(Vector3(1, 0, 0), 9.0f));  // kept: the planes are appended
  camera.BuildPickPlanes(planes, 0.0f, 0.0f, 1.0f, 1.0f);
  ASSERT_EQ(planes.Count(), 5u);
  // The whole screen gives the cone's side planes: left, right, top, bottom.
  const Plane* cone = camera.GetViewConePlanes();
  const int sides[4] = {Camera::kLeft, Camera::kRight, Camera::kTop, Camera::kBottom};
  for (int i = 0; i < 4; ++i) {
    ExpectNear(planes[i + 1].normal, cone[sides[i]].normal.x, cone[sides[i]].normal.y, cone[sides[i]].normal.z,
               "normal");
    EXPECT_NEAR(planes[i + 1].distance, cone[sides[i]].distance, 1e-5f) << i;
  }
  // The right half of the screen, given right to left: the left plane runs through the middle.
  Brov::DynamicArray<Plane, 16> half;
  camera.BuildPickPlanes(half, 1.0f, 1.0f, 0.5f, 0.0f);
  ASSERT_EQ(half.Count(), 4u);
  const Vector3 rightOfCentre = Vector3(1.5f, 2, -7), leftOfCentre = Vector3(0.5f, 2, -7);
  bool right = true, left = true;
  for (int i = 0; i < 4; ++i) {
    right = right && Inside(half[i], rightOfCentre);
    left = left && Inside(half[i], leftOfCentre);
  }
  EXPECT_TRUE(right);
  EXPECT_FALSE(left);
}

// Records the view point and matrix it is culled with.
class RecordingScene : public Brov::Element {
 public:
  int culls = 0;
  Matrix4 matrix;
  void Cull(Brov::ViewPoint&, const Matrix4& m) override {
    ++culls;
    matrix = m;
  }
};

class FlaggedOwner : public Brov::ViewPointOwner {
 public:
  bool startsPass = false;
  void UpdateViewPoint(Brov::ViewPoint&, Matrix4&, Camera*) override {}
  void BeginViewPoint(Brov::Display*, Brov::ViewPort&, Matrix4&, uintptr_t, uintptr_t) override {}
  void EndViewPoint(Brov::Display*, Brov::ViewPort&, Matrix4&, uintptr_t, uintptr_t) override {}
  bool StartsVisitPass() const override { return startsPass; }
};

TEST(Camera, CullingAdvancesTheVisitCounterForANewPassAndCullsTheSceneWithTheViewTransform) {
  Camera camera;
  camera.SetPosition(Vector3(0, 0, 4));
  Brov::ViewPoint vp;
  const uint32_t before = Brov::Element::GetVisitCounter();
  camera.Cull(vp);  // no scene: nothing
  EXPECT_EQ(Brov::Element::GetVisitCounter(), before);

  RecordingScene scene;
  camera.SetScene(&scene);
  camera.Cull(vp);
  EXPECT_EQ(Brov::Element::GetVisitCounter(), before + 1);
  EXPECT_EQ(scene.culls, 1);
  EXPECT_EQ(scene.matrix.m[14], -4.0f);

  FlaggedOwner owner;
  vp.owner = &owner;
  camera.Cull(vp);
  EXPECT_EQ(Brov::Element::GetVisitCounter(), before + 1) << "an owner's pass that is not new";
  owner.startsPass = true;
  camera.Cull(vp);
  EXPECT_EQ(Brov::Element::GetVisitCounter(), before + 2);
  EXPECT_EQ(scene.culls, 3);
}

TEST(Camera, CopiesKeepWindowConeAndScene) {
  Camera camera;
  RecordingScene scene;
  camera.SetViewCone(0.4f, 0.3f, 0.5f);
  camera.SetScene(&scene);
  camera.SetOrthographic(true);
  camera.SetPosition(Vector3(3, 0, 0));
  camera.GetViewConePlanes();
  std::unique_ptr<Brov::Particle> copy(camera.CreateInstance());
  auto* c = dynamic_cast<Camera*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->GetWindowWidth(), 0.4f);
  EXPECT_EQ(c->GetNear(), 0.5f);
  EXPECT_TRUE(c->IsOrthographic());
  EXPECT_EQ(c->GetScene(), &scene);
  EXPECT_FALSE(c->IsViewConeStale());
  EXPECT_EQ(c->GetViewConePlanes()[Camera::kLeft].distance, camera.GetViewConePlanes()[Camera::kLeft].distance);
  EXPECT_EQ(c->GetPosition().x, 3.0f);
}

TEST(Camera, RenderDebugDrawsTheWatchedCamerasConeAndRestoresTheState) {
  Brov::SoftwareDisplay display;
  Camera watchedCamera;  // at the origin: the far corners lie 100000 ahead
  Camera drawingCamera;
  drawingCamera.SetPosition(Vector3(50, 50, 50));
  Brov::ViewPort watched(&watchedCamera, nullptr);
  Brov::DebugViewPort debug(&drawingCamera, nullptr, &watched);
  display.SetAlphaBlendMode(false);
  display.SetDepthTestMode(true);
  display.SetFogMode(Brov::DFOG_LINEAR);
  display.ClearCalls();
  Matrix4 world;
  world.SetIdentity();
  world.m[12] = 2.0f;
  drawingCamera.RenderDebug(&display, debug, world, 0);
  ASSERT_EQ(display.CountOf(Brov::DisplayCallKind::DrawUser), 1u);
  const Brov::DisplayCall* draw = nullptr;
  for (const auto& call : display.GetCalls())
    if (call.kind == Brov::DisplayCallKind::DrawUser) draw = &call;
  ASSERT_NE(draw, nullptr);
  EXPECT_EQ(draw->a, Brov::DPRIM_LINE_LIST);
  EXPECT_EQ(draw->b, 12);
  EXPECT_EQ(draw->c, 24);
  // The watched camera's cone: far corners at +-100000 x 0.1325 / 0.3 sideways.
  const Brov::DisplayBounds& bounds = display.GetLastDrawBounds();
  EXPECT_NEAR(bounds.maximum[0], 44166.67f, 1.0f);
  EXPECT_NEAR(bounds.minimum[2], -100000.0f, 1.0f);
  EXPECT_NEAR(bounds.maximum[2], -0.3f, 1e-4f);
  EXPECT_EQ(display.GetWorldMatrix().m[12], 2.0f);
  EXPECT_FALSE(display.GetState().blendOn);
  EXPECT_TRUE(display.GetDepthTestMode());
  EXPECT_EQ(display.GetFogMode(), Brov::DFOG_LINEAR);
  EXPECT_EQ(display.CountOf(Brov::DisplayCallKind::BlendEnable), 2u) << "on for the drawing, then back";
}

}  // namespace
