/*
 * Checks particle transforms against results worked out separately in the tests. Random trees have
 * their global values compared with local matrices multiplied up the parent chain. Smaller trees
 * cover rotation notifications, the inverse transform, the matrices passed down by culling, and
 * the counters stored by a visibility check. Points are row vectors, so translation sits in
 * elements 12 to 14 and a child's local transform applies before its parent's. Heap particles
 * added to a stack root are freed by that root.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "SceneFixtures.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/scene/ViewPoint.h"

using Brov::Matrix4;
using Brov::Particle;
using Brov::Quaternion;
using Brov::Vector3;
using namespace scenetest;

namespace {

// The local matrix of p built independently: rotation rows from the quaternion's matrix, then
// the translation row.
Matrix4 LocalMatrix(const Particle& p) {
  Matrix4 m;
  p.GetOrientation().ToMatrix4(m, false);
  // Elements 12 to 14 start the fourth row. They are set after the conversion, so nothing it
  // writes there remains.
  m.m[12] = p.GetPosition().x;
  m.m[13] = p.GetPosition().y;
  m.m[14] = p.GetPosition().z;
  return m;
}

TEST(ParticleTransform, GlobalValuesMatchMatrixCompositionOnRandomTrees) {
  std::mt19937 rng(541);
  std::uniform_real_distribution<float> coord(-5, 5), angle(-3.1f, 3.1f), unit(-1, 1);
  for (int tree = 0; tree < 20; ++tree) {
    Particle root;
    std::vector<Particle*> nodes{&root};
    for (int i = 0; i < 30; ++i) {
      // The parent is drawn from nodes already linked to root, so the 31 particles form one tree
      // without cycles, of varying depth.
      Particle* parent = nodes[rng() % nodes.size()];
      auto* p = new Particle;
      parent->Add(p);
      nodes.push_back(p);
    }
    for (Particle* p : nodes) {
      // The shift puts z between 0.5 and 2.5, so the axis cannot have zero length when it is
      // normalized.
      Vector3 axis(unit(rng), unit(rng), unit(rng) + 1.5f);
      axis.Normalize();
      p->SetReferenceFrame(Vector3(coord(rng), coord(rng), coord(rng)), AxisAngle(axis, angle(rng)));
    }
    // Read some globals, then move a few particles so stale marks must be honoured.
    for (Particle* p : nodes) (void)p->GetGlobalPosition();
    // LocalMatrix reads the particles after these moves, so the expected matrices need no
    // assumption about how Translate and SelfRotate combine with the old frame.
    for (int i = 0; i < 5; ++i) nodes[rng() % nodes.size()]->Translate(Vector3(1, -2, 0.5f));
    nodes[rng() % nodes.size()]->SelfRotate(AxisAngle(Vector3(0, 1, 0), 0.7f));

    for (Particle* p : nodes) {
      // world = local x parent local x ... x root local (row vectors: the local applies first).
      Matrix4 world;
      world.SetIdentity();
      for (const Particle* a = p; a; a = a->GetParent()) {
        const Matrix4 next = LocalMatrix(*a);
        const Matrix4 acc = world;
        // world <- world x next
        Matrix4 product;
        for (int i = 0; i < 4; ++i)
          for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += acc.m[i * 4 + k] * next.m[k * 4 + j];
            product.m[i * 4 + j] = s;
          }
        world = product;
      }
      const Vector3& g = p->GetGlobalPosition();
      // Positions add up offsets of several units per level and so gather more rounding error than
      // rotation entries, which stay within -1 to 1; hence the wider tolerance.
      EXPECT_NEAR(g.x, world.m[12], 1e-4f);
      EXPECT_NEAR(g.y, world.m[13], 1e-4f);
      EXPECT_NEAR(g.z, world.m[14], 1e-4f);
      Matrix4 rot;
      p->GetGlobalOrientation().ToMatrix4(rot, false);
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(rot.m[i * 4 + j], world.m[i * 4 + j], 1e-5f);
      // CalculateWorldMatrix composed down the chain gives the same matrix.
      std::vector<const Particle*> chain;
      // Inserting at the front reverses the upward walk. CalculateWorldMatrix takes the parent's
      // world matrix, so the root has to come first.
      for (const Particle* a = p; a; a = a->GetParent()) chain.insert(chain.begin(), a);
      Matrix4 composed;
      composed.SetIdentity();
      for (const Particle* a : chain) {
        Matrix4 out;
        a->CalculateWorldMatrix(out, composed);
        composed = out;
      }
      for (int k = 0; k < 16; ++k) EXPECT_NEAR(composed.m[k], world.m[k], 1e-4f);
    }
  }
}

TEST(ParticleTransform, RotateSendsOneFrameOrTwoSeparateNotifications) {
  CountingParticle p;
  // The qualified call names the base version directly, bypassing an override. The position count
  // must still be zero at the first check below.
  p.Particle::SetPosition(Vector3(1, 0, 0));
  const Quaternion quarter = AxisAngle(Vector3(0, 0, 1), 1.5707964f);
  p.Rotate(quarter);
  EXPECT_EQ(p.frames, 1);
  EXPECT_EQ(p.positions + p.orientations, 0);
  EXPECT_NEAR(p.GetPosition().y, 1.0f, 1e-6f);  // x turned a quarter about z
  EXPECT_NEAR(p.GetPosition().x, 0.0f, 1e-6f);

  Brov::Matrix3 m;
  quarter.ToMatrix3(m);
  p.Rotate(m);
  // The counters add up over both calls: this one frame is still the quaternion call's, and the
  // matrix call adds one position and one orientation.
  EXPECT_EQ(p.frames, 1);
  EXPECT_EQ(p.positions, 1);
  EXPECT_EQ(p.orientations, 1);
  // The second quarter turn takes (0, 1, 0) to (-1, 0, 0). Half a turn has w = cos(90 degrees) =
  // 0.
  EXPECT_NEAR(p.GetPosition().x, -1.0f, 1e-6f);
  EXPECT_NEAR(p.GetOrientation().w, 0.0f, 1e-6f);  // a half turn in all
}

TEST(ParticleTransform, GlobalToLocalUndoesTheGlobalTransform) {
  Particle root;
  Particle* child = new Particle;
  root.Add(child);
  root.SetReferenceFrame(Vector3(3, -1, 2), AxisAngle(Vector3(0, 1, 0), 0.9f));
  child->SetReferenceFrame(Vector3(0, 4, 1), AxisAngle(Vector3(1, 0, 0), -0.4f));
  const Vector3 local(0.5f, -2, 3);
  Vector3 world;
  child->GetGlobalOrientation().Rotate(world, local);
  world = world + child->GetGlobalPosition();
  Quaternion q = child->GetGlobalOrientation();
  // Both arguments are read and overwritten: the point goes in as global and comes out as local,
  // and the orientation likewise.
  child->GlobalToLocal(world, q);
  EXPECT_NEAR(world.x, 0.5f, 1e-5f);
  EXPECT_NEAR(world.y, -2.0f, 1e-5f);
  EXPECT_NEAR(world.z, 3.0f, 1e-5f);
  // q and -q are the same rotation, so w may come out as -1. For a unit quaternion, w near 1 in
  // size leaves x, y and z near 0.
  EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f) << "the global orientation itself becomes identity";
}

// Records the matrix each cull receives.
class CullRecorder : public Particle {
 public:
  // Borrowed from the test and shared by its recorders, so one list shows the order of calls
  // across particles.
  std::vector<std::pair<const Particle*, Matrix4>>* log;
  explicit CullRecorder(std::vector<std::pair<const Particle*, Matrix4>>* l) : log(l) {}
  void Cull(Brov::ViewPoint& vp, const Matrix4& m) override {
    // Logging before the base call, which goes on to the children, puts a parent's entry ahead of
    // theirs.
    log->push_back({this, m});
    Particle::Cull(vp, m);
  }
};

TEST(ParticleTransform, CullVisitsVisibleChildrenWithComposedMatrices) {
  std::vector<std::pair<const Particle*, Matrix4>> log;
  FixedCone cone = FixedCone::Box(Vector3(-10, -10, -10), Vector3(10, 10, 10));
  Brov::ViewPoint vp;
  vp.camera = &cone;
  Particle root;
  auto* seen = new CullRecorder(&log);
  auto* far = new CullRecorder(&log);
  auto* off = new CullRecorder(&log);
  auto* inner = new CullRecorder(&log);
  root.Add(seen);
  root.Add(far);
  root.Add(off);
  seen->Add(inner);
  seen->SetPosition(Vector3(1, 0, 0));
  seen->SetOrientation(AxisAngle(Vector3(0, 0, 1), 1.5707964f));
  inner->SetPosition(Vector3(2, 0, 0));
  // Half a unit is small against a cone reaching 10, so far at x = 50 cannot touch it. Neither far
  // nor off may be logged, one for its place and the other for its flag.
  for (Particle* p : {static_cast<Particle*>(seen), static_cast<Particle*>(far),
                      static_cast<Particle*>(off), static_cast<Particle*>(inner)})
    p->GetBoundingVolume()->SetLocalVolume(Brov::Sphere(Vector3(0, 0, 0), 0.5f));
  far->SetPosition(Vector3(50, 0, 0));  // outside the cone
  off->SetEnabled(false);

  Matrix4 identity;
  identity.SetIdentity();
  root.Cull(vp, identity);
  // root is a plain Particle and logs nothing, so the two entries are seen and its child.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].first, seen);
  EXPECT_EQ(log[1].first, inner);
  // inner's origin: (2,0,0) turned a quarter about z is (0,2,0), then moved by (1,0,0).
  const Vector3 origin = Vector3(0, 0, 0) * log[1].second;
  EXPECT_NEAR(origin.x, 1.0f, 1e-5f);
  EXPECT_NEAR(origin.y, 2.0f, 1e-5f);
}

TEST(ParticleTransform, CheckVisibleStoresTheVisitCounterAndTheFrameNumber) {
  auto* kernel = new Brov::RenderKernel(nullptr, 8.0f);
  ASSERT_TRUE(kernel->Init(nullptr, nullptr));
  // The frame number must be nonzero to differ from the 0 that a particle never found visible
  // reports at the end.
  kernel->GetDisplay()->BeginFrame();
  kernel->GetDisplay()->BeginFrame();
  const uint32_t frame = kernel->GetDisplay()->GetFrameNumber();
  ASSERT_NE(frame, 0u);
  Brov::Element::AdvanceVisitCounter();
  Brov::Element::AdvanceVisitCounter();
  // The counter is static and keeps its value between tests, so it is read here instead of
  // assumed.
  const uint32_t visit = Brov::Element::GetVisitCounter();

  Brov::ViewPoint vp;
  vp.kernel = kernel;
  Particle visible;
  // The view point has no camera. This volume counts as visible even so, unlike the default one
  // used further down.
  ASSERT_TRUE(visible.SetBoundingVolume(new Brov::ParticleVisibleBoundingBox(&visible)));
  EXPECT_TRUE(visible.CheckVisible(vp));
  EXPECT_EQ(visible.GetVisitedFrame(), visit);
  EXPECT_EQ(visible.GetLastCulledFrame(), frame);

  Particle noCamera;  // axis-aligned: nothing is in view without a camera
  EXPECT_FALSE(noCamera.CheckVisible(vp));
  EXPECT_EQ(noCamera.GetLastCulledFrame(), 0u);
  delete kernel;
}

}  // namespace
