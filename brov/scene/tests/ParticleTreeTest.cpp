/*
 * Pins down how a particle tree is edited, searched, walked, copied and destroyed. The tests build
 * small trees of named particles, change them through the parent or the child, then check order,
 * counts and sibling links. A parent owns its children: deleting it deletes the subtree, while a
 * child that has been removed belongs to the caller again. Refused edits leave the tree as it was,
 * and those that return something report it with false or the end iterator.
 */
#include <gtest/gtest.h>

#include <string>

#include "SceneFixtures.h"

using Brov::Particle;
using Brov::PString;
using Brov::Vector3;
using namespace scenetest;

namespace {

// The names of the children of p, in order, joined by spaces.
std::string Children(const Particle& p) {
  std::string s;
  for (auto it = p.First(); it != p.End(); ++it) {
    // The test looks at the text gathered so far, so a leading child with an empty name adds
    // neither text nor a space.
    if (!s.empty()) s += ' ';
    s += it->GetName().Text();
  }
  return s;
}

TEST(ParticleTree, ReaddingAChildChangesNothingAndNotifiesNothing) {
  Particle root;
  auto* volume = new RecordingVolume(&root);
  ASSERT_TRUE(root.SetBoundingVolume(volume));
  Particle* a = Named("a");
  Particle* b = Named("b");
  root.Add(a);
  root.Add(b);
  // Two real additions set the baseline. The calls below name particles that are already children,
  // so the count must stay at 2.
  ASSERT_EQ(volume->added, 2);
  root.Add(a);   // would move a to the end
  root.Push(b);  // would move b to the front
  auto at = root.First();
  // b already follows a, so nothing is inserted and the end iterator says so.
  EXPECT_EQ(root.InsertAfter(at, b), root.End());
  EXPECT_EQ(Children(root), "a b");
  EXPECT_EQ(root.Count(), 2u);
  EXPECT_EQ(volume->added, 2);
  EXPECT_EQ(volume->removed, 0);
}

TEST(ParticleTree, PushAddPopAndRemove) {
  Particle root;
  Particle* pushed = Named("pushed");
  Particle* added = Named("added");
  Particle* middle = Named("middle");
  root.Add(middle);
  root.Push(pushed);
  root.Add(added);
  EXPECT_EQ(Children(root), "pushed middle added");
  // Pop takes the first child and Remove without an argument the last, which leaves middle alone.
  EXPECT_EQ(root.Pop(), pushed);
  EXPECT_EQ(root.Remove(), added);
  EXPECT_EQ(Children(root), "middle");
  EXPECT_EQ(pushed->GetParent(), nullptr);
  // Removal has to clear the child's own links too; otherwise pushed would still point at middle.
  EXPECT_EQ(pushed->GetNextSibling(), nullptr);
  EXPECT_EQ(root.Remove(), middle);
  EXPECT_EQ(root.Remove(), nullptr);
  EXPECT_EQ(root.Pop(), nullptr);
  EXPECT_EQ(root.GetFirstChild(), nullptr);
  EXPECT_EQ(root.GetLastChild(), nullptr);
  // Removed particles are no longer freed by root, so the test deletes them.
  delete pushed;
  delete added;
  delete middle;
}

TEST(ParticleTree, InsertBeforeAndAfterMoveTheEndLinks) {
  Particle root;
  Particle* b = Named("b");
  root.Add(b);
  auto at = root.First();
  auto it = root.InsertBefore(at, Named("a"));
  EXPECT_EQ(it->GetName(), "a");
  // Inserting before the first child must also move the parent's first link; the insertion after
  // c's predecessor does the same for the last link.
  EXPECT_EQ(root.GetFirstChild(), *it);
  at = Brov::ITree<Particle>::Iterator(root.GetLastChild());
  it = root.InsertAfter(at, Named("c"));
  EXPECT_EQ(root.GetLastChild(), *it);
  auto mid = Brov::ITree<Particle>::Iterator(b);
  // Both insertions use the same iterator, which must still stand at b after the first. b2 lands
  // between b and c, a2 between a and b.
  root.InsertAfter(mid, Named("b2"));
  root.InsertBefore(mid, Named("a2"));
  EXPECT_EQ(Children(root), "a a2 b b2 c");
  EXPECT_EQ(root.Count(), 5u);
  // Backwards through the previous links gives the same order reversed.
  std::string back;
  // A wrong previous link would not show in the forward walk of Children, so the list is read from
  // its tail as well.
  for (Particle* p = root.GetLastChild(); p; p = p->GetPreviousSibling()) back += p->GetName().Text();
  EXPECT_EQ(back, "cb2ba2a");
}

TEST(ParticleTree, SetParentMovesBetweenParents) {
  Particle left, right;
  Particle* c = Named("c");
  c->SetParent(&left);
  EXPECT_EQ(left.Count(), 1u);
  // c is still under left here, so the call has to unlink it there before linking it to right.
  c->SetParent(&right);
  EXPECT_EQ(left.Count(), 0u);
  EXPECT_EQ(left.GetFirstChild(), nullptr);
  EXPECT_EQ(right.GetFirstChild(), c);
  // A null parent only detaches. c then has no owner, and the test deletes it.
  c->SetParent(nullptr);
  EXPECT_EQ(right.Count(), 0u);
  delete c;
}

TEST(ParticleTree, AddByName) {
  Particle* root = Named("root");
  Particle* arm = Named("arm");
  root->Add(arm);
  Particle* hand = Named("hand");
  EXPECT_TRUE(root->Add(PString(""), hand)) << "empty name: added here";
  EXPECT_EQ(hand->GetParent(), root);
  Particle* finger = Named("finger");
  // The name is looked up below the particle, not on it. A refused finger stays detached and can
  // be offered again.
  EXPECT_FALSE(root->Add(PString("root"), finger)) << "only the particle itself bears the name";
  EXPECT_EQ(finger->GetParent(), nullptr);
  EXPECT_FALSE(root->Add(PString("leg"), finger));
  EXPECT_TRUE(root->Add(PString("arm"), finger));
  EXPECT_EQ(finger->GetParent(), arm);
  // finger sits under arm, so removal by name reaches past the direct children of root.
  EXPECT_EQ(root->Remove(PString("finger")), finger);
  EXPECT_EQ(arm->Count(), 0u);
  EXPECT_EQ(root->Remove(PString("finger")), nullptr);
  delete finger;
  delete root;
}

TEST(ParticleTree, FindByNamePrefersADirectChild) {
  Particle root;
  Particle* first = Named("first");
  root.Add(first);
  Particle* deep = Named("x");
  first->Add(deep);
  Particle* direct = Named("x");
  root.Add(direct);
  // A plain depth-first search would meet deep first, by way of first. Getting direct shows that
  // the direct children are compared before any descent.
  EXPECT_EQ(root.FindByName(PString("x")), direct);
  EXPECT_EQ(first->FindByName(PString("x")), deep);
  EXPECT_EQ(root.FindByName(PString("none")), nullptr);
  EXPECT_EQ(first->FindByName(PString("first")), nullptr) << "never the particle itself";
}

TEST(ParticleTree, EnumerateAndIteratorNextWalkPreOrder) {
  // r: a(a1, a2(a2x)), b(b1); r itself has a sibling s under top.
  Particle top;
  Particle* r = Named("r");
  top.Add(r);
  top.Add(Named("s"));
  Particle* a = Named("a");
  Particle* b = Named("b");
  r->Add(a);
  r->Add(b);
  a->Add(Named("a1"));
  Particle* a2 = Named("a2");
  a->Add(a2);
  a2->Add(Named("a2x"));
  b->Add(Named("b1"));

  Brov::FastDynamicArray<Particle*, 21> all;
  // The enumeration leaves out its starting particle, so r is missing from the expected order. The
  // walk below starts at r itself and includes it.
  ASSERT_TRUE(r->EnumerateParticles(all));
  std::string order;
  for (auto it = all.Begin(); it != all.End(); ++it) order += std::string((*it)->GetName().Text()) + " ";
  EXPECT_EQ(order, "a a1 a2 a2x b b1 ");

  // The walk rooted at r never leaves it, though r has a next sibling.
  std::string walk;
  // The second argument bounds the walk: after b1 the climb ends at r with null instead of going
  // on to s.
  for (Particle* p = r; p; p = Brov::ITree<Particle>::IteratorNext(p, r)) walk += p->GetName().Text();
  EXPECT_EQ(walk, "raa1a2a2xbb1");

  Brov::FastDynamicArray<Particle*, 21> none;
  Particle* leaf = b->GetFirstChild();
  // A leaf has nothing to list, which is reported as false with the array left empty.
  EXPECT_FALSE(leaf->EnumerateParticles(none));
  EXPECT_EQ(none.Count(), 0u);
}

TEST(ParticleTree, DeletingARootDeletesItsSubtreeAndLeavesTheParentConsistent) {
  Particle parent;
  Particle* before = Named("before");
  Particle* doomed = Named("doomed");
  Particle* after = Named("after");
  parent.Add(before);
  parent.Add(doomed);
  parent.Add(after);
  // Three children with one child each give doomed two levels, so the deletion has to go deeper
  // than its direct children.
  for (int i = 0; i < 3; ++i) {
    Particle* c = Named("c");
    doomed->Add(c);
    c->Add(Named("g"));
  }
  // doomed is deleted while still attached, so its destruction must also unlink it and join before
  // to after.
  delete doomed;  // the sanitizer build reports any leak or dangling access
  EXPECT_EQ(Children(parent), "before after");
  EXPECT_EQ(parent.Count(), 2u);
  EXPECT_EQ(before->GetNextSibling(), after);
  EXPECT_EQ(after->GetPreviousSibling(), before);
}

TEST(ParticleTree, LinksThatWouldMakeACycleChangeNothing) {
  Particle* root = Named("root");
  Particle* mid = Named("mid");
  Particle* leaf = Named("leaf");
  root->Add(mid);
  mid->Add(leaf);
  // other gives leaf a child, so that the iterator below stands at a real position and the
  // refusals are due to ancestry alone.
  Particle* other = Named("other");
  leaf->Add(other);
  auto at = leaf->First();

  // Each call offers leaf an ancestor or itself: root is two levels up, mid is its parent.
  leaf->Add(root);
  leaf->Push(mid);
  leaf->Add(leaf);
  EXPECT_EQ(leaf->InsertBefore(at, root), leaf->End());
  EXPECT_EQ(leaf->InsertAfter(at, mid), leaf->End());
  // An empty name means the particle itself, so this would put mid under its own child.
  EXPECT_FALSE(leaf->Add(PString(""), mid));
  EXPECT_FALSE(root->Add(PString("leaf"), mid)) << "mid under its own descendant";
  mid->SetParent(leaf);
  mid->SetParent(mid);

  EXPECT_EQ(root->GetParent(), nullptr);
  EXPECT_EQ(mid->GetParent(), root);
  EXPECT_EQ(leaf->GetParent(), mid);
  EXPECT_EQ(leaf->Count(), 1u);
  EXPECT_EQ(Children(*leaf), "other");
  // The chain root, mid, leaf, other is intact, so one delete frees all four.
  delete root;
}

TEST(ParticleTree, RemoveByIteratorOfAnotherParentsChildChangesNothing) {
  Particle left, right;
  Particle* l = Named("l");
  Particle* r1 = Named("r1");
  Particle* r2 = Named("r2");
  left.Add(l);
  right.Add(r1);
  right.Add(r2);
  auto foreign = right.First();
  // The iterator stands at r1, whose parent is right. left refuses it and returns its own end.
  EXPECT_EQ(left.Remove(foreign), left.End());
  EXPECT_EQ(Children(right), "r1 r2");
  EXPECT_EQ(Children(left), "l");
  auto own = right.First();
  // Removal returns an iterator at the next sibling, here r2, so a loop can carry on from it.
  auto next = right.Remove(own);
  EXPECT_EQ(*next, r2);
  EXPECT_EQ(Children(right), "r2");
  delete r1;
}

TEST(ParticleTree, SetBoundingVolumeRules) {
  Particle p, q;
  Brov::ParticleBoundingVolume* current = p.GetBoundingVolume();
  EXPECT_TRUE(p.SetBoundingVolume(current)) << "its own volume";
  EXPECT_EQ(p.GetBoundingVolume(), current);
  EXPECT_EQ(p.GetBoundingVolume()->GetOwner(), &p);  // still alive (the sanitizer would tell)
  // A volume is tied to its owner when constructed. p refuses the one made for q without deleting
  // it, so it can still be given to q below.
  auto* foreign = new Brov::ParticleAxisAlignedBoundingBox(&q);
  EXPECT_FALSE(p.SetBoundingVolume(foreign));
  EXPECT_FALSE(p.SetBoundingVolume(nullptr));
  EXPECT_EQ(p.GetBoundingVolume(), current);
  EXPECT_TRUE(q.SetBoundingVolume(foreign));
}

TEST(ParticleTree, SetPositionXYAndSetEnabled) {
  Particle p;
  p.SetPosition(Vector3(1, 2, 3));
  p.SetPositionXY(Brov::Vector2(4, 5));
  EXPECT_EQ(p.GetPosition().x, 4.0f);
  // The old z of 3 is replaced by 0: setting x and y sets the whole position.
  EXPECT_EQ(p.GetPosition().z, 0.0f);

  Particle* c = Named("c");
  p.Add(c);
  Particle* g = Named("g");
  c->Add(g);
  EXPECT_TRUE(g->IsEnabled());
  // The change runs down the whole subtree, so the grandchild g is switched along with c.
  p.SetEnabled(false);
  EXPECT_FALSE(p.IsEnabled());
  EXPECT_FALSE(c->IsEnabled());
  EXPECT_FALSE(g->IsEnabled());
  EXPECT_EQ(g->GetFlags() & 1, 1) << "bit 0 untouched";
  p.SetEnabled(true);
  EXPECT_TRUE(g->IsEnabled());
}

TEST(ParticleTree, CreateInstanceIsAnIndependentDeepCopy) {
  Particle root;
  root.SetName(PString("root"));
  Particle* child = Named("child");
  root.Add(child);
  child->SetPosition(Vector3(1, 2, 3));
  child->SetOrientation(AxisAngle(Vector3(0, 0, 1), 0.5f));
  child->SetUserWord(0, 7);
  child->SetUserWord(1, 9);
  auto* oriented = new Brov::ParticleOrientedBoundingBox(child);
  ASSERT_TRUE(child->SetBoundingVolume(oriented));
  Particle* grandchild = Named("grandchild");
  child->Add(grandchild);
  grandchild->GetBoundingVolume()->SetLocalVolume(Brov::Sphere(Vector3(0, 0, 0), 2));

  // The pointer frees the whole copied tree, while root frees the original one.
  std::unique_ptr<Particle> copy(root.CreateInstance());
  ASSERT_EQ(copy->Count(), 1u);
  Particle* c = copy->GetFirstChild();
  EXPECT_NE(c, child);
  EXPECT_EQ(copy->GetName(), "root");
  EXPECT_EQ(c->GetName(), "child");
  EXPECT_EQ(c->GetPosition().y, 2.0f);
  EXPECT_EQ(c->GetOrientation().z, child->GetOrientation().z);
  EXPECT_EQ(c->GetUserWord(0), 0u) << "the first word is not copied";
  EXPECT_EQ(c->GetUserWord(1), 9u);
  EXPECT_EQ(c->GetBoundingVolume()->GetKind(), Brov::ParticleBoundingVolume::kKindOriented);
  // The copied volume must refer to the copied particle. Still pointing at child, it would follow
  // the wrong transform.
  EXPECT_EQ(c->GetBoundingVolume()->GetOwner(), c);
  Particle* g = c->GetFirstChild();
  ASSERT_NE(g, nullptr);
  Brov::Sphere own;
  g->GetBoundingVolume()->GetLocalVolume(own);
  // The sphere comes back larger than it was set: a box of half size 2 around it has corners 2 *
  // sqrt(3), about 3.46, from the centre.
  EXPECT_NEAR(own.radius, 2.0f * std::sqrt(3.0f), 1e-5f);
  // Independent: changing the copy leaves the original.
  c->SetPosition(Vector3(0, 0, 0));
  // Deleting g unlinks it from c only. The count checked below shows that child keeps its own
  // grandchild.
  delete g;
  EXPECT_EQ(child->GetPosition().y, 2.0f);
  EXPECT_EQ(child->Count(), 1u);
}

}  // namespace
