/*
 * Checks a bone particle's identity, its frame pose, its scale and the copying of a bone tree.
 * Setting the frame position or the scale also updates what is derived from it, the frame length
 * and the unit-scale answer. The two Apply calls change the caller's vector or quaternion by the
 * frame pose. The last test culls the root first, since that gives it a world matrix which the
 * copy must then lack.
 */
#include "brov/model/ParticleBone.h"

#include <gtest/gtest.h>

#include <memory>

#include "brov/scene/ViewPoint.h"

using Brov::Matrix4;
using Brov::ParticleBone;
using Brov::Quaternion;
using Brov::Vector3;

// Exposes the debug colour.
class ColourProbe : public ParticleBone {
 public:
  void Colour(float rgba[4]) const { GetDebugSphereColor(rgba); }
};

TEST(ParticleBone, IdentityAndType) {
  ColourProbe bone;
  EXPECT_EQ(bone.GetID(), 23);
  // A bone answers to its own ID and to 1, and to none of the others tried.
  const std::pair<int, bool> types[] = {{23, true}, {1, true}, {2, false}, {17, false}, {18, false}};
  for (auto [id, is] : types) EXPECT_EQ(bone.IsOfType(id), is) << id;
  float rgba[4];
  bone.Colour(rgba);
  EXPECT_EQ(rgba[0], 1.0f);
  EXPECT_EQ(rgba[1], 0.0f);
  EXPECT_EQ(rgba[2], 0.0f);
  EXPECT_EQ(rgba[3], 0.15f);
  EXPECT_TRUE(bone.IsUnitScale());
  EXPECT_EQ(bone.GetFrameOrientation().w, 1.0f);
}

TEST(ParticleBone, FramePoseAndScale) {
  ParticleBone bone;
  bone.SetFramePosition(Vector3(3, 4, 0));
  // The length of (3, 4, 0) is 5, and it must follow each new position, back to 0 as well.
  EXPECT_EQ(bone.GetFrameLength(), 5.0f);
  bone.SetFramePosition(Vector3(0, 0, 0));
  EXPECT_EQ(bone.GetFrameLength(), 0.0f);
  // The comparison is exact enough to notice 1.0001 on one axis. Unit scale comes last to show
  // that the answer turns true again.
  const std::pair<Vector3, bool> scales[] = {
      {Vector3(1, 1, 1.0001f), false}, {Vector3(2, 2, 2), false}, {Vector3(1, 1, 1), true}};
  for (const auto& [s, unit] : scales) {
    bone.SetScale(s);
    EXPECT_EQ(bone.IsUnitScale(), unit) << s.z;
  }
  // An unnormalised orientation is kept as given.
  bone.SetFrameOrientation(Quaternion(0, 0, 2, 0));
  EXPECT_EQ(bone.GetFrameOrientation().z, 2.0f);

  // A quarter turn about Z and the frame position (1, 0, 0): (1, 0, 0) becomes (1, 1, 0).
  bone.SetFrameOrientation(Quaternion(0, 0, 0.70710678f, 0.70710678f));
  bone.SetFramePosition(Vector3(1, 0, 0));
  Vector3 p(1, 0, 0);
  // Rotation comes before translation: (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0).
  // The other order would give (0, 2, 0).
  bone.ApplyFramePosition(p);
  EXPECT_NEAR(p.x, 1.0f, 1e-6);
  EXPECT_NEAR(p.y, 1.0f, 1e-6);
  Quaternion q(0, 0, 0.70710678f, 0.70710678f);
  bone.ApplyFrameOrientation(q);
  EXPECT_NEAR(q.z, 1.0f, 1e-6) << "two quarter turns";
  EXPECT_NEAR(q.w, 0.0f, 1e-6);
}

TEST(ParticleBone, InstanceCopiesTheSkeletonButNotTheWorldMatrix) {
  ParticleBone root;
  root.SetName("root");
  root.SetFramePosition(Vector3(0, 2, 0));
  root.SetScale(Vector3(2, 2, 2));
  // Nothing here deletes the child once it is added, which leaves it to the tree.
  auto* child = new ParticleBone;
  child->SetName("child");
  child->SetFramePosition(Vector3(3, 4, 0));
  root.Add(child);
  Matrix4 moved;
  moved.SetIdentity();
  moved.m[12] = 7.0f;
  Brov::ViewPoint vp;  // no camera: no child is visible
  root.Cull(vp, moved);
  EXPECT_EQ(root.GetWorldMatrix().m[12], 7.0f) << "kept though every child is invisible";

  std::unique_ptr<Brov::Particle> copy(root.CreateInstance());
  auto* bone = dynamic_cast<ParticleBone*>(copy.get());
  ASSERT_NE(bone, nullptr);
  EXPECT_EQ(bone->GetFramePosition().y, 2.0f);
  EXPECT_EQ(bone->GetFrameLength(), 2.0f);
  EXPECT_FALSE(bone->IsUnitScale());
  EXPECT_EQ(bone->GetScale().x, 2.0f);
  EXPECT_EQ(bone->GetWorldMatrix().m[12], 0.0f) << "the world matrix is not copied";
  auto* childCopy = dynamic_cast<ParticleBone*>(bone->GetFirstChild());
  ASSERT_NE(childCopy, nullptr);
  // The copy is deep: the child is a new bone, not a shared one, with its own name and frame
  // length.
  EXPECT_NE(childCopy, child);
  EXPECT_EQ(childCopy->GetName(), Brov::PString("child"));
  EXPECT_EQ(childCopy->GetFrameLength(), 5.0f);
}
