// Skeletons of older-layout meshes built from bone records that name their parents.
#include "brov/model/OldMeshBoneTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "brov/model/ParticleBone.h"

using Brov::OldMeshBoneTree;
using Brov::ParticleBone;
using Brov::Particle;
using Brov::PString;

namespace {

// "name<parent" items separated by spaces; "name<" is parentless.
std::vector<OldMeshBoneTree::Record> Records(const std::string& text) {
  // Only the names are filled in; the position and orientation keep the defaults of the record.
  // The records stay in the order of the text, which decides the order of children and which of
  // two equal names comes first.
  std::vector<OldMeshBoneTree::Record> out;
  std::istringstream in(text);
  std::string item;
  while (in >> item) {
    // Every item needs its '<'. Without one, cut is npos, cut + 1 wraps to 0, and the item would
    // name itself as its parent. For "root<" the second substr starts at the end of the string and
    // gives an empty parent name.
    const size_t cut = item.find('<');
    OldMeshBoneTree::Record r;
    r.name = PString(item.substr(0, cut).c_str());
    r.parentName = PString(item.substr(cut + 1).c_str());
    out.push_back(r);
  }
  return out;
}

// The tree as name(children...), children in the order they were linked.
std::string Dump(const Particle& p) {
  // Text() is tested for null first, because a std::string must not be built from a null pointer.
  std::string out = p.GetName().Text() ? p.GetName().Text() : "";
  if (!p.GetFirstChild()) return out;
  out += "(";
  // Recurses into each child and follows the sibling links, so root with child arm and grandchild
  // hand gives "root(arm(hand))". A leaf has returned above without brackets.
  for (const Particle* c = p.GetFirstChild(); c; c = c->GetNextSibling()) {
    if (c != p.GetFirstChild()) out += " ";
    out += Dump(*c);
  }
  return out + ")";
}

}  // namespace

// Bones that can't hang where they ask go directly under the root. A bone naming itself still
// keeps its children: kid stays under self. With a and b naming each other it is different: c,
// which hangs from a, also ends up under the root.
TEST(OldMeshBoneTree, ParentsByNameAndBonesThatCannotHangThere) {
  struct Case {
    const char* what;
    const char* records;
    const char* tree;
  } cases[] = {
      {"listed child first", "hand<arm root< arm<root", "root(arm(hand))"},
      {"first of a name is the parent", "root< a<root a<root b<a", "root(a(b) a)"},
      {"unknown parent", "root< arm<root leg<hip", "root(arm leg)"},
      {"itself as parent", "root< self<self kid<self", "root(self(kid))"},
      {"two naming each other, and one hanging from them", "a<b root< b<a c<a", "root(a b c)"},
      {"a second parentless record", "root< arm<root spare<", "root(arm spare)"},
      {"the first parentless record is the root", "x<top top< other<", "top(x other)"},
  };
  for (const Case& c : cases) {
    ParticleBone* root = nullptr;
    ASSERT_EQ(OldMeshBoneTree::Build(Records(c.records), root), 0) << c.what;
    ASSERT_NE(root, nullptr) << c.what;
    // Build hands the tree to its caller, so the test takes ownership as soon as it knows the root
    // is there.
    std::unique_ptr<ParticleBone> owned(root);
    EXPECT_EQ(Dump(*root), c.tree) << c.what;
  }
}

TEST(OldMeshBoneTree, NoRootMakesNothing) {
  // A pointer that is not null and is never followed, to show that Build itself writes null. Two
  // bones naming each other leave no parentless record, and that counts as success with no tree,
  // like an empty list.
  ParticleBone* root = reinterpret_cast<ParticleBone*>(1);
  EXPECT_EQ(OldMeshBoneTree::Build(Records("a<b b<a"), root), 0);
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(OldMeshBoneTree::Build({}, root), 0);
  EXPECT_EQ(root, nullptr);
}

TEST(OldMeshBoneTree, FramesAndDepthLimit) {
  std::vector<OldMeshBoneTree::Record> records = Records("root< arm<root");
  // The length of (3, 4, 0) is 5, the expected frame length. The orientation is already a unit
  // quaternion, since 0.36 + 0.64 = 1.
  records[1].position = {3, 4, 0};
  records[1].orientation = {0, 0, 0.6f, 0.8f};
  ParticleBone* root = nullptr;
  ASSERT_EQ(OldMeshBoneTree::Build(records, root), 0);
  std::unique_ptr<ParticleBone> owned(root);
  const auto* arm = static_cast<const ParticleBone*>(root->GetFirstChild());
  ASSERT_NE(arm, nullptr);
  EXPECT_FLOAT_EQ(arm->GetFrameLength(), 5.0f);
  EXPECT_FLOAT_EQ(arm->GetFrameOrientation().z, 0.6f);
  EXPECT_FLOAT_EQ(arm->GetFrameOrientation().w, 0.8f);

  // A chain of 256 levels is accepted, 257 is not; listed leaf first, so every level is
  // reached through the ones below it.
  for (int levels : {256, 257}) {
    std::vector<OldMeshBoneTree::Record> chain(static_cast<size_t>(levels));
    for (int i = 0; i < levels; ++i) {
      // Fills from the back: with 256 levels b0 lands in slot 255 and the leaf b255 in slot 0.
      OldMeshBoneTree::Record& r = chain[static_cast<size_t>(levels - 1 - i)];
      r.name = PString(("b" + std::to_string(i)).c_str());
      // b0 gets no parent and becomes the root, so the root counts as one of the levels.
      if (i > 0) r.parentName = PString(("b" + std::to_string(i - 1)).c_str());
    }
    ParticleBone* top = nullptr;
    // The result is not asserted here, because 257 levels are meant to answer 3 and leave top
    // null, which the unique_ptr accepts.
    const int result = OldMeshBoneTree::Build(chain, top);
    std::unique_ptr<ParticleBone> kept(top);
    EXPECT_EQ(result, levels == 256 ? 0 : 3) << levels;
    EXPECT_EQ(top != nullptr, levels == 256) << levels;
  }
}
