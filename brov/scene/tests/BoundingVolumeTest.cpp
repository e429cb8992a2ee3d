/*
 * Checks the bounding volumes that particles carry: which cached items an event makes stale, what
 * boxes and spheres come out of a subtree, and how view and collision tests answer. Most tests
 * build a small particle tree, give some nodes a local shape and query the volume of the root or
 * of a node. The dirty-bit tests first read the caches through Refresh, since reading is what
 * clears the bits; marks seen afterwards come from the event under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "SceneFixtures.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/ViewPoint.h"

using Brov::AxisAlignedBox;
using Brov::OrientedBox;
using Brov::Particle;
using Brov::ParticleBoundingVolume;
using Brov::Ray;
using Brov::Sphere;
using Brov::Vector3;
using namespace scenetest;

namespace {

// Reads every cached item of every volume in the subtree, which leaves no bit of the six
// set.
void Refresh(Particle* root) {
  // The second argument of IteratorNext confines the walk to the subtree, so siblings of root keep
  // their marks.
  for (Particle* p = root; p; p = Brov::ITree<Particle>::IteratorNext(p, root)) {
    const ParticleBoundingVolume* v = p->GetBoundingVolume();
    v->GetWorldBox();
    v->GetOrientedBox();
    v->GetLocalSphere(true);
    v->GetGlobalSphereCentre();
    v->GetGlobalPosition();
    v->GetGlobalOrientation();
  }
}

// Construction sets 20 bits, but Refresh clears only the lowest six, so the rest are masked off
// before comparing.
uint32_t Bits(const Particle* p) { return p->GetBoundingVolume()->GetDirty() & 63; }

TEST(BoundingVolume, EverythingIsStaleAtConstruction) {
  Particle p;
  EXPECT_EQ(p.GetBoundingVolume()->GetDirty(), 0xFFFFFu);
  EXPECT_EQ(p.GetBoundingVolume()->GetKind(), ParticleBoundingVolume::kKindAxisAligned);
  // Built on the stack for p without being installed, so p keeps its default volume and this one
  // is checked on its own.
  Brov::ParticleOrientedBoundingBox oriented(&p);
  EXPECT_EQ(oriented.GetDirty(), 0xFFFFFu);
}

// The numbers are sums of bits: 15 = 1+2+4+8, 25 = 1+8+16, 41 = 1+8+32 and 57 = 1+8+16+32. A move
// marks 25 and a turn 41 on the owner; a new frame does both, 25 | 41 = 57. Descendants of a
// turned particle get 57, since the turn also carries them to a new position. The parent above
// gets 15 in each row, because its subtree's extent may have changed.
TEST(BoundingVolume, MarkingTable) {
  struct Case {
    const char* event;
    std::function<void(Particle& owner, Particle& child, Particle& added)> apply;
    // Expected low six bits after the event, one column for each particle; added and addedChild
    // stay at 0 unless the event attaches them.
    uint32_t top, owner, child, grandchild, added, addedChild;
  };
  const Case cases[] = {
      {"child added", [](Particle& o, Particle&, Particle& a) { o.Add(&a); }, 15, 15, 0, 0, 57, 57},
      {"child removed", [](Particle& o, Particle& c, Particle&) { o.Remove(&c); }, 15, 15, 57, 57, 0, 0},
      {"position", [](Particle& o, Particle&, Particle&) { o.SetPosition(Vector3(1, 2, 3)); }, 15, 25, 25, 25, 0, 0},
      {"orientation",
       [](Particle& o, Particle&, Particle&) { o.SetOrientation(AxisAngle(Vector3(0, 0, 1), 0.3f)); }, 15,
       41, 57, 57, 0, 0},
      {"frame",
       [](Particle& o, Particle&, Particle&) {
         o.SetReferenceFrame(Vector3(1, 0, 0), AxisAngle(Vector3(0, 1, 0), 0.3f));
       },
       15, 57, 57, 57, 0, 0},
      {"local volume",
       [](Particle& o, Particle&, Particle&) { o.GetBoundingVolume()->SetLocalVolume(Sphere(Vector3(0, 0, 0), 1)); },
       15, 15, 0, 0, 0, 0},
  };
  // Each event gets a freshly built tree, so marks cannot leak from one row into the next.
  for (const Case& c : cases) {
    // top > owner > child > grandchild, and a detached added > addedChild.
    Particle top;
    Particle* owner = Named("owner");
    Particle* child = Named("child");
    Particle* grandchild = Named("grandchild");
    top.Add(owner);
    owner->Add(child);
    child->Add(grandchild);
    // Gives the subtree a real shape, so that its boxes are not all empty.
    grandchild->GetBoundingVolume()->SetLocalVolume(Sphere(Vector3(1, 1, 1), 0.5f));
    auto added = std::make_unique<Particle>();
    added->Add(Named("addedChild"));
    // Both trees must be read before the event; otherwise the marks from construction would hide
    // the ones being tested.
    Refresh(&top);
    Refresh(added.get());
    Particle* addedChild = added->GetFirstChild();
    c.apply(*owner, *child, *added);
    EXPECT_EQ(Bits(&top), c.top) << c.event;
    EXPECT_EQ(Bits(owner), c.owner) << c.event;
    EXPECT_EQ(Bits(child), c.child) << c.event;
    EXPECT_EQ(Bits(grandchild), c.grandchild) << c.event;
    EXPECT_EQ(Bits(added.get()), c.added) << c.event;
    EXPECT_EQ(Bits(addedChild), c.addedChild) << c.event;
    // Once attached, the particle belongs to the tree, and the unique_ptr has to let go of it or
    // it would be deleted twice.
    if (added->GetParent()) added.release();
    // The reverse case: a removed child no longer has an owner, so it is deleted here.
    if (!child->GetParent()) delete child;
  }
}

TEST(BoundingVolume, AnEmptySubtreeKeepsTheEmptyBoxAtTheWorldOrigin) {
  Particle root;
  root.SetPosition(Vector3(5, 5, 5));
  Particle* child = new Particle;
  root.Add(child);
  child->SetPosition(Vector3(1, 0, 0));
  const AxisAlignedBox& box = root.GetBoundingVolume()->GetWorldBox();
  EXPECT_TRUE(box.IsEmpty());
  // The particles sit at (5, 5, 5) and (6, 5, 5), yet without a shape their positions do not enter
  // the box.
  EXPECT_EQ(box.minimum.x, 0.0f);
  EXPECT_EQ(box.maximum.z, 0.0f);
  const Sphere& s = root.GetBoundingSphere(true);
  EXPECT_EQ(s.radius, 0.0f);
  EXPECT_EQ(s.centre.x, 0.0f);
  // Its view test passes exactly when the world origin lies inside the cone.
  FixedCone around = FixedCone::Box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
  // This cone holds both particle positions but not the world origin, so it must report the
  // particle as out of view.
  FixedCone atParticle = FixedCone::Box(Vector3(4, 4, 4), Vector3(7, 7, 7));
  Brov::ViewPoint vp;
  vp.camera = &around;
  EXPECT_TRUE(root.GetBoundingVolume()->IsWithinView(vp));
  vp.camera = &atParticle;
  EXPECT_FALSE(root.GetBoundingVolume()->IsWithinView(vp));
}

// Moving by whole steps shifts the cached sphere instead of rebuilding it. The test asks for exact
// equality after the return trip, because rounding left over from each move would otherwise pile
// up in the cache.
TEST(BoundingVolume, MovingAndMovingBackRestoresAFreshLocalSphereExactly) {
  Particle parent;
  parent.SetReferenceFrame(Vector3(2, 0, 0), AxisAngle(Vector3(0, 0, 1), 0.5f));
  Particle* p = new Particle;
  parent.Add(p);
  p->SetPosition(Vector3(1.5f, 0.25f, -2));
  p->GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
  const Sphere before = p->GetBoundingSphere(true);
  EXPECT_NEAR(before.centre.x, 1.5f, 1e-5f) << "in the parent's frame";
  // Both x values are exact in float, so the offset applied is exactly 2.
  p->SetPosition(Vector3(3.5f, 0.25f, -2));
  const Sphere moved = p->GetBoundingSphere(false);
  EXPECT_EQ(moved.centre.x, before.centre.x + 2.0f) << "moved with the particle, not recomputed";
  p->SetPosition(Vector3(1.5f, 0.25f, -2));
  const Sphere back = p->GetBoundingSphere(false);
  EXPECT_EQ(back.centre.x, before.centre.x);
  EXPECT_EQ(back.centre.y, before.centre.y);
  EXPECT_EQ(back.centre.z, before.centre.z);
  EXPECT_EQ(back.radius, before.radius);
}

// The shapeless child keeps an empty box at the world origin, even though it stands at (10, 10,
// 10). If it were merged, the minimum would drop to 0; ignoring it leaves 5 to 6 joined with 7 to
// 8, which is 5 to 8 in x.
TEST(BoundingVolume, PointSizedChildBoxesAreIgnored) {
  Particle root;
  root.GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(5, 5, 5), Vector3(6, 6, 6)));
  Particle* point = new Particle;  // no shape: an empty box at the world origin
  root.Add(point);
  point->SetPosition(Vector3(10, 10, 10));
  Particle* shaped = new Particle;
  root.Add(shaped);
  shaped->GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(7, 5, 5), Vector3(8, 6, 6)));
  const AxisAlignedBox& box = root.GetBoundingVolume()->GetWorldBox();
  EXPECT_EQ(box.minimum.x, 5.0f);
  EXPECT_EQ(box.maximum.x, 8.0f);
  EXPECT_EQ(box.minimum.y, 5.0f);
}

TEST(BoundingVolume, VisibleBoxIsInViewBehindTheCamera) {
  FixedCone ahead = FixedCone::Box(Vector3(-1, -1, 10), Vector3(1, 1, 20));
  Brov::ViewPoint vp;
  vp.camera = &ahead;
  Particle p;
  // The sphere spans z from -6 to -4, while the cone starts at 10, so the default volume is
  // culled.
  p.GetBoundingVolume()->SetLocalVolume(Sphere(Vector3(0, 0, -5), 1));
  EXPECT_FALSE(p.CheckVisible(vp));
  // The volume is built for the same particle that it is then set on.
  ASSERT_TRUE(p.SetBoundingVolume(new Brov::ParticleVisibleBoundingBox(&p)));
  EXPECT_TRUE(p.CheckVisible(vp));
  vp.camera = nullptr;
  EXPECT_TRUE(p.CheckVisible(vp)) << "even without a camera";
}

// The answers are 1 for inside, 2 for outside and 3 for crossing. Against the plane x = 0 with
// radius 1, a centre at 1 just counts as inside and one at -1 as outside; 0.5 and -0.5 both cross.
// A sphere of radius 50 in the middle lies only 5 from the planes, so it crosses as well.
TEST(BoundingVolume, ClassifySphere) {
  const FixedCone cone = FixedCone::Box(Vector3(0, 0, 0), Vector3(10, 10, 10));
  struct Case {
    const char* what;
    Vector3 centre;
    float radius;
    int answer;
  };
  const Case cases[] = {
      {"inside", {5, 5, 5}, 1, 1},
      {"touching a plane from inside", {1, 5, 5}, 1, 1},
      {"crossing a plane", {0.5f, 5, 5}, 1, 3},
      {"centre just outside, crossing", {-0.5f, 5, 5}, 1, 3},
      {"touching a plane from outside", {-1, 5, 5}, 1, 2},
      {"outside", {-5, 5, 5}, 1, 2},
      {"larger than the cone", {5, 5, 5}, 50, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Brov::ParticleOrientedBoundingBox::ClassifySphere(cone, c.centre, c.radius), c.answer) << c.what;
}

// Root has no shape but encloses its child, so a ray can hit its volume while the own-shape flag
// remains false. A miss must give false even for a particle with a shape.
TEST(BoundingVolume, CollisionSetsOwnShapeOnlyOnAHitWithAShape) {
  Particle root;
  Particle* shaped = new Particle;
  root.Add(shaped);
  shaped->GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
  struct Case {
    const char* what;
    const Particle* p;
    float x;
    bool hit, own;
  };
  const Case cases[] = {{"hit, own shape", shaped, 0, true, true},
                        {"hit, shape only below", &root, 0, true, false},
                        {"miss, own shape", shaped, 5, false, false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected value, so a call that forgets to write the flag
    // fails.
    bool own = !c.own;
    EXPECT_EQ(c.p->GetBoundingVolume()->TestCollision(Ray(Vector3(c.x, 0, -5), Vector3(0, 0, 1)), own), c.hit)
        << c.what;
    EXPECT_EQ(own, c.own) << c.what;
    // Reset for the segment overload, which would otherwise pass on the answer left by the ray.
    own = !c.own;
    EXPECT_EQ(c.p->GetBoundingVolume()->TestCollision(
                  Brov::LineSegment(Vector3(c.x, 0, -5), Vector3(c.x, 0, 5)), own),
              c.hit)
        << c.what;
    EXPECT_EQ(own, c.own) << c.what;
  }
}

// Numbers: the turned rod reaches (4 + 0.25) x 0.7071 = 3.005 along x and y, so the world box
// contains (2, -2). That point lies 2.83 from the rod's axis, far beyond its half width of 0.25.
// The point (2, 2) lies on the axis, 2.83 from the centre and within the half length of 4, so both
// kinds hit there.
TEST(BoundingVolume, OrientedKindFitsATurnedChildTightly) {
  // A long thin child turned 45 degrees about z: its world box is a wide square; oriented
  // boxes carried up through the children's transforms stay thin. A ray through the square's corner hits the one, misses the other.
  for (bool oriented : {false, true}) {
    Particle root;
    if (oriented) {
      ASSERT_TRUE(root.SetBoundingVolume(new Brov::ParticleOrientedBoundingBox(&root)));
    }
    Particle* rod = new Particle;
    root.Add(rod);
    if (oriented) {
      // The kind is chosen before the shape is set below, so the shape goes into the volume that
      // stays.
      ASSERT_TRUE(rod->SetBoundingVolume(new Brov::ParticleOrientedBoundingBox(rod)));
    }
    rod->SetOrientation(AxisAngle(Vector3(0, 0, 1), 0.78539819f));
    rod->GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(-4, -0.25f, -0.25f), Vector3(4, 0.25f, 0.25f)));
    bool own = false;
    const bool corner =
        root.GetBoundingVolume()->TestCollision(Ray(Vector3(2, -2, -5), Vector3(0, 0, 1)), own);
    const bool along =
        root.GetBoundingVolume()->TestCollision(Ray(Vector3(2, 2, -5), Vector3(0, 0, 1)), own);
    EXPECT_EQ(corner, !oriented) << (oriented ? "oriented" : "axis-aligned");
    EXPECT_TRUE(along);
    if (oriented) {
      const OrientedBox& box = root.GetBoundingVolume()->GetOrientedBox();
      float e[3] = {box.extents[0], box.extents[1], box.extents[2]};
      // The order of the box axes is not part of the contract being tested, so the extents are
      // sorted before comparing: thinnest first, longest last.
      std::sort(e, e + 3);
      EXPECT_NEAR(e[0], 0.25f, 1e-4f);
      EXPECT_NEAR(e[2], 4.0f, 1e-4f);
      // The sphere's radius is half the box diagonal, from 4² + 0.25² + 0.25², or about 4.016.
      EXPECT_NEAR(root.GetBoundingSphere(true).radius, std::sqrt(16.0f + 0.0625f + 0.0625f), 1e-4f);
    }
  }
}

}  // namespace

namespace {

// Each shape is set on a new particle and read back as an axis-aligned box. The plain box is given
// with its larger corner first and must come back in order. The sphere extends its centre by 2
// each way, and a particle with no shape yields a box of zeros.
TEST(BoundingVolume, TheOwnShapeReadsBackAsTheBoxAroundIt) {
  const float h = 3.0f * std::sqrt(0.5f);  // 45 degrees: sqrt(1/2) x 1 + sqrt(1/2) x 2
  OrientedBox turned;
  turned.centre = Vector3(1, 0, 0);
  turned.axes[0] = Vector3(std::sqrt(0.5f), std::sqrt(0.5f), 0);
  turned.axes[1] = Vector3(-std::sqrt(0.5f), std::sqrt(0.5f), 0);
  turned.axes[2] = Vector3(0, 0, 1);
  turned.extents[0] = 1.0f;
  turned.extents[1] = 2.0f;
  turned.extents[2] = 0.5f;
  struct Case {
    const char* shape;
    std::function<void(ParticleBoundingVolume&)> set;
    Vector3 minimum, maximum;
  } cases[] = {
      {"nothing set", [](ParticleBoundingVolume&) {}, Vector3(0, 0, 0), Vector3(0, 0, 0)},
      {"box", [](ParticleBoundingVolume& v) { v.SetLocalVolume(AxisAlignedBox(Vector3(3, 6, 4), Vector3(1, 2, 3))); },
       Vector3(1, 2, 3), Vector3(3, 6, 4)},
      {"sphere", [](ParticleBoundingVolume& v) { v.SetLocalVolume(Sphere(Vector3(1, 1, 1), 2.0f)); },
       Vector3(-1, -1, -1), Vector3(3, 3, 3)},
      {"turned box", [&](ParticleBoundingVolume& v) { v.SetLocalVolume(turned); }, Vector3(1 - h, -h, -0.5f),
       Vector3(1 + h, h, 0.5f)},
  };
  for (const Case& c : cases) {
    Particle p;
    c.set(*p.GetBoundingVolume());
    // Filled with nines, so a volume that writes nothing cannot pass as the zero box.
    AxisAlignedBox box(Vector3(9, 9, 9), Vector3(9, 9, 9));
    p.GetBoundingVolume()->GetLocalVolume(box);
    EXPECT_NEAR(box.minimum.x, c.minimum.x, 1e-5f) << c.shape;
    EXPECT_NEAR(box.minimum.y, c.minimum.y, 1e-5f) << c.shape;
    EXPECT_NEAR(box.minimum.z, c.minimum.z, 1e-5f) << c.shape;
    EXPECT_NEAR(box.maximum.x, c.maximum.x, 1e-5f) << c.shape;
    EXPECT_NEAR(box.maximum.y, c.maximum.y, 1e-5f) << c.shape;
    EXPECT_NEAR(box.maximum.z, c.maximum.z, 1e-5f) << c.shape;
  }
  // The base volume has no own shape and leaves the box as it was.
  Particle owner;
  // Made directly from the base class, unlike the volume that owner carries, to check that this
  // call leaves its argument untouched.
  ParticleBoundingVolume base(&owner);
  AxisAlignedBox untouched(Vector3(9, 9, 9), Vector3(9, 9, 9));
  base.GetLocalVolume(untouched);
  EXPECT_EQ(untouched.minimum.x, 9.0f);
}

}  // namespace
