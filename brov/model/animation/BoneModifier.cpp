/*
 * Gives bone modifiers their bone name and flags, with defaults that do nothing for the rest:
 * UpdateBone leaves the bone alone, and influence, weight and fade times read 0 and ignore being
 * set.
 */
#include "brov/model/BoneModifier.h"

#include "brov/model/SkeletonModifier.h"

namespace Brov {

BoneModifier::BoneModifier(const PString& name, float priority, const PString& boneName, uint32_t boneFlags)
    : Modifier(name, priority), boneName_(boneName), boneFlags_(boneFlags) {}

BoneModifier::~BoneModifier() = default;

// Adding no names makes SkeletonModifier put the modifier on its first blender and give it that
// bone's name.
void BoneModifier::GetBoneNames(std::vector<PString>&) {}
SkeletonModifier* BoneModifier::GetSkeleton() { return dynamic_cast<SkeletonModifier*>(GetHost()); }
PString BoneModifier::GetBoneName() { return boneName_; }
void BoneModifier::SetBoneName(const PString& name) { boneName_ = name; }
float BoneModifier::GetInfluence(const PString&) { return 0.0f; }
float BoneModifier::GetWeight(const PString&) { return 0.0f; }
float BoneModifier::GetFadeInTime(const PString&) { return 0.0f; }
float BoneModifier::GetFadeOutTime(const PString&) { return 0.0f; }
void BoneModifier::SetInfluence(const PString&, float) {}
void BoneModifier::SetWeight(const PString&, float) {}
void BoneModifier::SetFadeInTime(const PString&, float) {}
void BoneModifier::SetFadeOutTime(const PString&, float) {}
// Needs all bits of the mask: flags 3 against mask 5 fails, and mask 0 passes.
bool BoneModifier::TestBoneFlags(uint32_t mask) { return (boneFlags_ & mask) == mask; }
void BoneModifier::SetBoneFlags(uint32_t mask, bool on) { boneFlags_ = on ? (boneFlags_ | mask) : (boneFlags_ & ~mask); }
void BoneModifier::UpdateBone(const PString&, Particle*, float, bool, float) {}

}  // namespace Brov
