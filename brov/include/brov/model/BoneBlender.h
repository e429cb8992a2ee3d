#pragma once
// Brov::BoneBlender: one bone of a skeleton modifier. It keeps the bone modifiers that drive
// its bone in ascending priority and, each frame, shares one unit of weight among them:
// earlier modifiers take what they ask for, later ones what remains, and a modifier bound to
// this bone that gets nothing is retired.
#include <vector>

#include "brov/base/PString.h"

namespace Brov {

class BoneModifier;
class Particle;
class SkeletonModifier;

class BoneBlender final {
 public:
  BoneBlender(SkeletonModifier* owner, const PString& name, Particle* bone);
  BoneBlender(const BoneBlender&) = delete;
  BoneBlender& operator=(const BoneBlender&) = delete;

  virtual bool Add(BoneModifier* m);
  // False, nothing inserted, when the reference's priority differs.
  virtual bool InsertBefore(BoneModifier* m, const BoneModifier* reference);
  virtual bool InsertBefore(BoneModifier* m);
  virtual bool InsertAfter(BoneModifier* m, const BoneModifier* reference);
  virtual bool InsertAfter(BoneModifier* m);
  virtual bool Remove(const PString& name);
  virtual bool Remove(const BoneModifier* m);
  virtual void RemoveAll();
  // False when a modifier bound to this bone was retired for want of weight.
  virtual bool UpdateBoneModifiers(float seconds);

  // The first modifier of exactly that priority that may be retired, or null.
  BoneModifier* FindEqualPriority(float priority) const;

  const PString& GetBoneName() const { return boneName_; }
  Particle* GetBone() const { return bone_; }
  SkeletonModifier* GetOwner() const { return owner_; }
  const std::vector<BoneModifier*>& GetModifiers() const { return modifiers_; }

 private:
  void Place(BoneModifier* m, size_t at);

  SkeletonModifier* owner_;
  PString boneName_;
  Particle* bone_;
  std::vector<BoneModifier*> modifiers_;
};

}  // namespace Brov
