#pragma once
// Brov::SkeletonModifier: connects animations to one skeleton. As a modifier list it holds
// the animations and other bone modifiers playing on the skeleton; as a modifier it joins
// the render kernel's default host. Each bone (a descendant particle named "b." and more)
// gets a bone blender; an update first advances every modifier of the list, then lets every
// blender pose its bone.
#include <vector>

#include "brov/model/Modifier.h"
#include "brov/model/ModifierList.h"

namespace Brov {

class BoneBlender;
class BoneModifier;
class Particle;
class RenderKernel;

class SkeletonModifier : public ModifierList, public Modifier {
 public:
  SkeletonModifier(Particle* skeleton, RenderKernel* kernel, float priority);
  ~SkeletonModifier() override;

  // Host side: a bone modifier is registered with the blenders of its bones first; 2 when
  // no blender takes it.
  Modifier* Find(const PString& name) override;
  int Add(Modifier* m) override;
  int InsertBefore(Modifier* m, const Modifier* reference) override;
  int InsertBefore(Modifier* m) override;
  int InsertAfter(Modifier* m, const Modifier* reference) override;
  int InsertAfter(Modifier* m) override;
  // 5 when some blender did not hold the modifier; the removal is made everywhere anyway.
  int Remove(const PString& name) override;
  int Remove(const Modifier* m) override;
  void RemoveAll() override;
  int UpdateModifiers(float seconds) override;

  // Modifier side.
  Modifier::Result Update(float seconds) override;

  BoneBlender* FindBoneBlender(const PString& name) const;
  const std::vector<BoneBlender*>& GetBlenders() const { return blenders_; }
  // 0, 2 (no blender took it) or 4 (reference of another priority).
  int AddToBlenders(Modifier* m, const Modifier* reference, bool before);

 private:
  void CreateBoneBlenders(Particle* skeleton);

  std::vector<BoneBlender*> blenders_;
};

}  // namespace Brov
