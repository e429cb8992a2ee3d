// Attachment points and their observers, view-port particles, particle structures and the
// stored matrix of geometry.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SceneFixtures.h"
#include "brov/scene/AttachmentObserver.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/Geometry.h"
#include "brov/scene/OwnedPrimitive.h"
#include "brov/scene/ParticleStructure.h"
#include "brov/scene/ReferencePoint.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"
#include "brov/scene/ViewPortParticle.h"

using Brov::AttachmentObserver;
using Brov::AttachmentPoint;
using Brov::PString;
using namespace scenetest;

namespace {

// Text() may return null, and building a std::string from null is undefined, so null becomes an
// empty string here.
std::string Text(const PString& s) { return s.Text() ? s.Text() : ""; }

// Writes what it hears into a shared log: "+name", "-name", "detach:tag".
class RecordingObserver : public AttachmentObserver {
 public:
  RecordingObserver(std::vector<std::string>& log, const char* tag) : log_(log), tag_(tag) {}
  void OnChildAdded(Particle* child) override { log_.push_back("+" + Text(child->GetName())); }
  void OnChildRemoved(Particle* child) override { log_.push_back("-" + Text(child->GetName())); }
  void OnDetach() override { log_.push_back("detach:" + tag_); }

 private:
  // Held by reference so that several observers can write to one log and show their relative
  // order; the log must outlive them.
  std::vector<std::string>& log_;
  std::string tag_;
};

// The expected split is at the first slash: "x.arm/pt/2" gives the part "pt/2", and the front
// "x.arm" becomes the target "b.arm", its first letter replaced by b whatever it was. Without a
// slash the whole name is the part and still yields a target. An empty name clears the part but
// leaves the target alone.
TEST(AttachmentNames, SubNamesSplitOffTheTargetBone) {
  struct Case {
    const char* name;
    const char* part;
    const char* target;  // "untouched" keeps the target's old value
  } cases[] = {
      {"a.lamp/light", "light", "b.lamp"},
      {"a.lamp", "a.lamp", "b.lamp"},
      {"a/", "", "b"},
      {"x.arm/pt/2", "pt/2", "b.arm"},
      {"", "", "untouched"},
  };
  for (const Case& c : cases) {
    // Both classes offer the same split, so each case runs through both and must give the same
    // answer.
    for (int form = 0; form < 2; ++form) {
      // The old values make it visible whether an output was written: the empty name must erase
      // "old" yet keep "untouched".
      PString part("old"), target("untouched");
      if (form == 0)
        AttachmentPoint::GetSubNames(PString(c.name), part, target);
      else
        Brov::ReferencePoint::GetSubNames(PString(c.name), part, target);
      EXPECT_EQ(Text(part), c.part) << c.name << " form " << form;
      EXPECT_EQ(Text(target), c.target) << c.name << " form " << form;
    }
  }
  // The name may be the same object as the part it is split into.
  PString both("a.lamp/light"), target;
  // Input and first output are one object here. Writing the part before the front has been read
  // would lose "a.lamp" and with it the target.
  AttachmentPoint::GetSubNames(both, both, target);
  EXPECT_EQ(Text(both), "light");
  EXPECT_EQ(Text(target), "b.lamp");
}

TEST(AttachmentPoint, ReportsEveryChildThatComesOrGoesAfterTheTreeChanged) {
  std::vector<std::string> log;
  AttachmentPoint point("hook", "b.arm");
  // Checks at each report that the tree already shows the change.
  struct TreeCheckingObserver : RecordingObserver {
    using RecordingObserver::RecordingObserver;
    // Set after construction, because the inherited constructor takes only the log and the tag.
    AttachmentPoint* watched = nullptr;
    // Combined with each new check by a logical and, so one bad report keeps it false to the end
    // of the test.
    bool consistent = true;
    void OnChildAdded(Particle* child) override {
      const Particle* parent = child->GetParent();
      // The grandparent is allowed because "under-a" is added through the point but lands under a,
      // whose parent is the point.
      consistent = consistent && parent && (parent == watched || parent->GetParent() == watched);
      RecordingObserver::OnChildAdded(child);
    }
    void OnChildRemoved(Particle* child) override {
      // A removed child must already be unlinked when the report arrives, so its parent has to be
      // null.
      consistent = consistent && child->GetParent() == nullptr;
      RecordingObserver::OnChildRemoved(child);
    }
  } observer(log, "o");
  observer.watched = &point;
  point.AddObserver(&observer);
  EXPECT_EQ(observer.GetAttachmentPoint(), &point);
  EXPECT_EQ(point.GetID(), 4);
  EXPECT_TRUE(point.IsOfType(4));
  // The type test accepts more than the point's own ID of 4: type 1, the ID that a
  // ViewPortParticle copy reports further down, passes too.
  EXPECT_TRUE(point.IsOfType(1));
  EXPECT_FALSE(point.IsOfType(5));

  Particle* a = Named("a");
  Particle* b = Named("b");
  Particle* c = Named("c");
  Particle* e = Named("e");
  point.Add(a);
  point.Add(a);  // already here: the tree does not change, the observers hear it again
  // Push puts b in front of a, whereas Add appends; the orders noted below depend on this.
  point.Push(b);
  Particle::Iterator atA(a);
  point.InsertAfter(atA, c);   // b a c
  point.InsertBefore(atA, e);  // b e a c
  auto stranger = std::unique_ptr<Particle>(Named("d"));
  // No child is called "nobody", so the add is refused, nothing is logged and stranger remains
  // with its unique_ptr.
  EXPECT_FALSE(point.Add(PString("nobody"), stranger.get()));
  EXPECT_TRUE(point.Add(PString("a"), Named("under-a")));  // lands under a, reported here
  EXPECT_EQ((std::vector<std::string>{"+a", "+a", "+b", "+c", "+e", "+under-a"}), log);

  log.clear();
  Particle::Iterator atE(e);
  // The children are b e a c at this point, so removing e must return an iterator on a.
  Particle::Iterator next = point.Remove(atE);
  EXPECT_EQ(*next, a) << "the iterator returned is on the former next sibling";
  // Removal hands the particle back undeleted, so the test frees it itself.
  delete e;
  // An iterator on a particle that is not a child changes nothing and reports nothing.
  Particle::Iterator atStranger(stranger.get());
  EXPECT_EQ(*point.Remove(atStranger), nullptr);
  // Remove() without an argument takes the last child and Pop() the first, which leaves only a.
  delete point.Remove();  // c
  delete point.Pop();     // b
  EXPECT_TRUE(point.Remove(a));
  // The second removal finds nothing, returns false and must add no second "-a" to the log.
  EXPECT_FALSE(point.Remove(a));
  point.Add(a);
  // f belongs to this unique_ptr even while it is a child, so RemoveAll has to unlink it without
  // deleting it, or it would be freed twice.
  std::unique_ptr<Particle> f(Named("f"));
  point.Add(f.get());
  point.RemoveAll();  // through Remove(): f, then a
  delete a;
  // The last four entries show that RemoveAll works from the back: a and f were added in that
  // order and leave as f, a.
  EXPECT_EQ((std::vector<std::string>{"-e", "-c", "-b", "-a", "+a", "+f", "-f", "-a"}), log);
  EXPECT_TRUE(observer.consistent);
  point.RemoveObserver(&observer);
}

TEST(AttachmentPoint, ObserversAreRemovedClearedAndNeverLeftPointingAtAGonePoint) {
  std::vector<std::string> log;
  RecordingObserver stranger(log, "stranger");
  RecordingObserver first(log, "first");
  // Kept on the heap so that it can be destroyed by hand after the point is gone.
  auto second = std::make_unique<RecordingObserver>(log, "second");
  {
    AttachmentPoint point("hook", "b.arm");
    point.AddObserver(&first);
    point.AddObserver(second.get());
    // Removing an observer that was not attached returns false and must not send it OnDetach,
    // hence the empty log.
    EXPECT_FALSE(point.RemoveObserver(&stranger));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(point.RemoveObserver(&first));
    EXPECT_EQ(first.GetAttachmentPoint(), nullptr);
    EXPECT_EQ(point.GetObserverCount(), 1u);
    EXPECT_FALSE(point.RemoveObserver(&first));
    // Attaching first again puts it behind second, which is why the detach order expected below
    // starts with second.
    point.AddObserver(&first);
    point.Add(Named("child"));
    // Drops the entries made so far, so what remains after the block comes from the destructor
    // alone.
    log.clear();
    // Destruction: the observers are detached first, then the child is deleted unreported.
  }
  // A "-child" entry would mean that the child was deleted while observers were still listening.
  EXPECT_EQ((std::vector<std::string>{"detach:second", "detach:first"}), log);
  EXPECT_EQ(first.GetAttachmentPoint(), nullptr);
  EXPECT_EQ(second->GetAttachmentPoint(), nullptr);
  second.reset();  // must not reach the destroyed point (AddressSanitizer watches)

  // An observer destroyed while attached takes itself off.
  AttachmentPoint point("hook", "");
  {
    RecordingObserver passing(log, "passing");
    point.AddObserver(&passing);
  }
  // The point outlives the observer here, the reverse of the case above; a count of 1 would mean a
  // dangling pointer in its list.
  EXPECT_EQ(point.GetObserverCount(), 0u);
}

// Observers watch one particular point, so a copy starts with none, while the children are
// duplicated and belong to the copy.
TEST(AttachmentPoint, ACopyKeepsNameTargetAndChildrenButNoObservers) {
  std::vector<std::string> log;
  AttachmentPoint point("hook", "b.arm");
  RecordingObserver observer(log, "o");
  point.AddObserver(&observer);
  point.Add(Named("lamp"));
  std::unique_ptr<Particle> copy(point.CreateInstance());
  // The copy comes back as a plain Particle pointer; the cast proves that the derived type was
  // preserved.
  auto* copied = dynamic_cast<AttachmentPoint*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(Text(copied->GetName()), "hook");
  EXPECT_EQ(Text(copied->GetTargetName()), "b.arm");
  EXPECT_EQ(copied->GetObserverCount(), 0u);
  ASSERT_EQ(copied->Count(), 1u);
  // Removes the "+lamp" of the original, so any entry after the Pop would come from the copy.
  log.clear();
  delete copied->Pop();
  EXPECT_TRUE(log.empty()) << "the copy reports to nobody";
}

// A primitive owned by a view-port particle: logs having its kernel link cut and dying.
class RecordingPrimitive : public Brov::OwnedPrimitive {
 public:
  RecordingPrimitive(std::vector<std::string>& log, const char* tag) : log_(log), tag_(tag) {}
  // The destructor writes to the log as well, so the log must still exist when the owning particle
  // dies.
  ~RecordingPrimitive() override { log_.push_back("delete:" + tag_); }
  void ClearRenderKernel() override { log_.push_back("unlink:" + tag_); }

 private:
  std::vector<std::string>& log_;
  std::string tag_;
};

// The rule is a bitwise and: masks 3 and 2 share bit 2 and pass, while 4 and 3 share nothing and
// are culled. The last row checks that the top bit counts like the others.
TEST(ViewPortParticle, TheLayerMasksOfParticleAndViewportMustShareABit) {
  FixedCone cone = FixedCone::Box(Vector3(-10, -10, -10), Vector3(10, 10, 10));
  Brov::ViewPort viewPort(nullptr, nullptr);  // mask 1
  Brov::ViewPoint vp;
  vp.camera = &cone;
  vp.viewPort = &viewPort;
  struct Case {
    uint32_t particleMask, viewMask;
    bool visible;
  } cases[] = {{1, 1, true}, {2, 1, false}, {3, 2, true}, {4, 3, false}, {0x80000000u, 0xFFFFFFFFu, true}};
  for (const Case& c : cases) {
    Brov::ViewPortParticle p;
    // A unit sphere in the middle of the 20-wide cone is well inside it, so only the masks can
    // decide the result.
    p.GetBoundingVolume()->SetLocalVolume(Brov::Sphere(Vector3(0, 0, 0), 1.0f));
    p.SetLayerMask(c.particleMask);
    viewPort.SetLayerMask(c.viewMask);
    EXPECT_EQ(p.CheckVisible(vp), c.visible) << c.particleMask << " / " << c.viewMask;
  }
  // A disabled particle stays culled whatever the masks.
  Brov::ViewPortParticle off;
  // This particle has no shape, but the cone contains the world origin, so the view test alone
  // would not cull it.
  off.SetEnabled(false);
  viewPort.SetLayerMask(1);
  EXPECT_FALSE(off.CheckVisible(vp));
}

TEST(ViewPortParticle, CopiesKeepTheMaskAndDestructionUnlinksThenDeletesOwnedPrimitives) {
  std::vector<std::string> log;
  auto p = std::make_unique<Brov::ViewPortParticle>();
  p->SetLayerMask(6);
  p->SetName(PString("drawable"));
  p->AddOwnedPrimitive(new RecordingPrimitive(log, "1"));
  p->AddOwnedPrimitive(new RecordingPrimitive(log, "2"));
  std::unique_ptr<Particle> copy(p->CreateInstance());
  auto* copied = dynamic_cast<Brov::ViewPortParticle*>(copy.get());
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->GetLayerMask(), 6u);
  // The primitives are owned through raw pointers, so sharing them with the copy would have both
  // particles delete them.
  EXPECT_EQ(copied->GetOwnedPrimitiveCount(), 0u);
  EXPECT_EQ(Text(copied->GetName()), "drawable");
  EXPECT_EQ(copied->GetID(), 1);
  // The copy is still alive here, so the four entries come from the original alone. Each primitive
  // is unlinked directly before it is deleted, in the order of adding.
  p.reset();
  EXPECT_EQ((std::vector<std::string>{"unlink:1", "delete:1", "unlink:2", "delete:2"}), log);
}

// A drawable structure as mesh instances make them: its copy goes through InitInstance.
class TestStructure : public Brov::ParticleStructure {
 public:
  Particle* CreateInstance() const override {
    auto* copy = new TestStructure;
    // A copy starts as a default-constructed object and receives its state from InitInstance;
    // skipping that call would lose the mask and the reference points.
    InitInstance(copy);
    return copy;
  }
};

// Without underTarget the point goes directly under the structure, whatever its target says. With
// it, the search visits the structure first and then its descendants in pre-order; if no name
// matches, the add is refused.
TEST(ParticleStructure, AttachmentPointsGoUnderTheStructureOrTheFirstParticleOfTheirTarget) {
  // structure "b.root"
  //   first            (pre-order: first, deep, second)
  //     deep  "b.arm"
  //   second "b.arm"
  TestStructure s;
  s.SetName(PString("b.root"));
  Particle* first = Named("first");
  Particle* deep = Named("b.arm");
  Particle* second = Named("b.arm");
  s.Add(first);
  first->Add(deep);
  s.Add(second);
  Particle* alsoRoot = Named("b.root");  // a descendant bearing the structure's own name
  second->Add(alsoRoot);

  struct Case {
    const char* target;
    bool underTarget;
    Particle* expectedParent;  // null: refused
  } cases[] = {
      {"b.arm", false, &s},
      {"b.arm", true, deep},  // pre-order, not the direct child FindByName would prefer
      {"b.root", true, &s},   // the structure itself comes first
      {"b.none", true, nullptr},
  };
  for (const Case& c : cases) {
    // Accepted points stay in the tree for the following cases. Their name "pt" matches none of
    // the targets, so they cannot disturb a later search.
    auto* point = new AttachmentPoint(PString("pt"), PString(c.target));
    const bool added = s.AddAttachmentPoint(point, c.underTarget);
    EXPECT_EQ(added, c.expectedParent != nullptr) << c.target;
    EXPECT_EQ(point->GetParent(), c.expectedParent) << c.target;
    if (!added) delete point;  // a refused point stays the caller's
  }
}

TEST(ParticleStructure, CopiesKeepTheMaskAndTheReferencePoints) {
  TestStructure s;
  s.SetLayerMask(5);
  s.AddReferencePoint(Brov::ReferencePoint(PString("a.eye"), Vector3(1, 2, 3), Quaternion(0, 0, 0, 1)));
  s.AddReferencePoint(Brov::ReferencePoint(PString("a.ear"), Vector3(4, 5, 6), Quaternion(0, 1, 0, 0)));
  std::unique_ptr<Particle> copy(s.CreateInstance());
  // A static cast is enough because CreateInstance above builds a TestStructure.
  auto* copied = static_cast<TestStructure*>(copy.get());
  EXPECT_EQ(copied->GetLayerMask(), 5u);
  const auto& points = copied->GetReferencePoints();
  ASSERT_EQ(points.Count(), 2u);
  // Both the order and the values must survive the copy; the second point differs in each field,
  // so a mix-up would show.
  EXPECT_EQ(Text(points[0].name), "a.eye");
  EXPECT_EQ(points[0].position.z, 3.0f);
  EXPECT_EQ(Text(points[1].name), "a.ear");
  EXPECT_EQ(points[1].orientation.y, 1.0f);
}

TEST(Geometry, OnlyTheFirstViewportOfTheProcessStoresTheMatrix) {
  // Other tests in this process create viewports too, so without the reset firstMade would not be
  // certain to get serial 0.
  Brov::ViewPort::ResetSerialCounter();
  Brov::ViewPort firstMade(nullptr, nullptr);
  Brov::ViewPort secondMade(nullptr, nullptr);
  ASSERT_EQ(firstMade.GetSerial(), 0);
  ASSERT_EQ(secondMade.GetSerial(), 1);
  Brov::Geometry g;
  Brov::Matrix4 m;
  m.SetIdentity();
  // One marked element is enough to tell whether the matrix was stored.
  m.m[12] = 7.0f;
  // The second viewport goes first on purpose: after a store by the first one, the 7 would already
  // be there and a wrong write would not show.
  g.StoreMatrix(secondMade, m);
  EXPECT_EQ(g.GetStoredMatrix().m[12], 0.0f);
  g.StoreMatrix(firstMade, m);
  EXPECT_EQ(g.GetStoredMatrix().m[12], 7.0f);
  Brov::Geometry other;
  // The stored matrix is part of what an instance inherits from its source.
  g.InitInstance(other);
  EXPECT_EQ(other.GetStoredMatrix().m[12], 7.0f);
}

}  // namespace
