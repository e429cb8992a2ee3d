#pragma once
// Brov::BoneModifier: a modifier of a bone subtree. The bone blenders of a skeleton modifier
// ask it for its influence and let it set each bone's pose; its bone flags tell a blender
// how it shares the bone's weight with the others.
#include <vector>

#include "brov/model/Modifier.h"

namespace Brov {

class Particle;
class SkeletonModifier;

class BoneModifier : public Modifier {
 public:
  // Exempt from being retired when no weight is left, and always runs.
  static constexpr uint32_t kBoneAlwaysRun = 1;
  // No further modifier of the bone runs after this one.
  static constexpr uint32_t kBoneLast = 2;
  // With kBoneAlwaysRun: runs at its own full influence and uses up none of the weight.
  static constexpr uint32_t kBoneOwnInfluence = 4;

  BoneModifier(const PString& name, float priority, const PString& boneName, uint32_t boneFlags);
  ~BoneModifier() override;

  // Appends the names of the bones it drives (none in the base).
  virtual void GetBoneNames(std::vector<PString>& out);
  // The host when it is a skeleton modifier, else null.
  virtual SkeletonModifier* GetSkeleton();
  virtual PString GetBoneName();
  virtual void SetBoneName(const PString& name);
  virtual float GetInfluence(const PString& bone);
  virtual float GetWeight(const PString& bone);
  virtual float GetFadeInTime(const PString& bone);
  virtual float GetFadeOutTime(const PString& bone);
  virtual void SetInfluence(const PString& bone, float value);
  virtual void SetWeight(const PString& bone, float value);
  virtual void SetFadeInTime(const PString& bone, float value);
  virtual void SetFadeOutTime(const PString& bone, float value);
  // True when every bit of the mask is set.
  virtual bool TestBoneFlags(uint32_t mask);
  virtual void SetBoneFlags(uint32_t mask, bool on);
  virtual void UpdateBone(const PString& boneName, Particle* bone, float seconds, bool enabled, float weight);

 private:
  PString boneName_;
  uint32_t boneFlags_;
};

}  // namespace Brov
