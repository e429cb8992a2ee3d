/*
 * Blends the modifiers of one bone. Inserts keep the list in ascending priority and differ in
 * which side of equal priorities they take. UpdateBoneModifiers walks it from the front with a
 * total influence of 1 to hand out, so what stands earlier is served first and later modifiers
 * share what is left. The blender holds plain pointers and deletes no modifier.
 */
#include "brov/model/BoneBlender.h"

#include <algorithm>

#include "brov/base/Profiler.h"
#include "brov/model/BoneModifier.h"
#include "brov/scene/Particle.h"

namespace Brov {

BoneBlender::BoneBlender(SkeletonModifier* owner, const PString& name, Particle* bone)
    : owner_(owner), boneName_(name), bone_(bone) {}

void BoneBlender::Place(BoneModifier* m, size_t at) {
  modifiers_.insert(modifiers_.begin() + static_cast<std::ptrdiff_t>(std::min(at, modifiers_.size())), m);
}

bool BoneBlender::Add(BoneModifier* m) { return InsertBefore(m); }

bool BoneBlender::InsertBefore(BoneModifier* m) {
  size_t i = 0;
  while (i < modifiers_.size() && modifiers_[i]->GetPriority() < m->GetPriority()) ++i;
  Place(m, i);
  return true;
}

bool BoneBlender::InsertAfter(BoneModifier* m) {
  size_t i = 0;
  while (i < modifiers_.size() && modifiers_[i]->GetPriority() <= m->GetPriority()) ++i;
  Place(m, i);
  return true;
}

// A reference of another priority is refused, as a place beside it could break the order; one that
// is not in this list falls back to the one-argument form.
bool BoneBlender::InsertBefore(BoneModifier* m, const BoneModifier* reference) {
  if (!reference) return InsertBefore(m);
  if (reference->GetPriority() != m->GetPriority()) return false;
  auto it = std::find(modifiers_.begin(), modifiers_.end(), reference);
  if (it != modifiers_.end()) {
    Place(m, static_cast<size_t>(it - modifiers_.begin()));
    return true;
  }
  return InsertBefore(m);
}

bool BoneBlender::InsertAfter(BoneModifier* m, const BoneModifier* reference) {
  if (!reference) return InsertAfter(m);
  if (reference->GetPriority() != m->GetPriority()) return false;
  auto it = std::find(modifiers_.begin(), modifiers_.end(), reference);
  if (it != modifiers_.end()) {
    Place(m, static_cast<size_t>(it - modifiers_.begin()) + 1);
    return true;
  }
  // Without the reference: where the one-argument form puts it.
  return InsertAfter(m);
}

bool BoneBlender::Remove(const PString& name) {
  for (auto it = modifiers_.begin(); it != modifiers_.end(); ++it)
    if ((*it)->GetName() == name) {
      modifiers_.erase(it);
      return true;
    }
  return false;
}

bool BoneBlender::Remove(const BoneModifier* m) {
  auto it = std::find(modifiers_.begin(), modifiers_.end(), m);
  if (it == modifiers_.end()) return false;
  modifiers_.erase(it);
  return true;
}

void BoneBlender::RemoveAll() { modifiers_.clear(); }

// Gives the first match in list order. The compare is exact, and modifiers flagged to run always
// are passed over.
BoneModifier* BoneBlender::FindEqualPriority(float priority) const {
  for (BoneModifier* m : modifiers_)
    if (m->GetPriority() == priority && !m->TestBoneFlags(BoneModifier::kBoneAlwaysRun)) return m;
  return nullptr;
}

bool BoneBlender::UpdateBoneModifiers(float seconds) {
  BROV_PROFILE_ZONE("BoneBlender::UpdateBoneModifiers", 0);
  float W = 1.0f;
  bool answer = true;
  const bool enabled = bone_ && bone_->IsEnabled();
  // A copy: a modifier may change the list while it poses the bone.
  const std::vector<BoneModifier*> modifiers = modifiers_;
  for (BoneModifier* m : modifiers) {
    // One removed during this walk is skipped, and one added waits for the next update.
    if (std::find(modifiers_.begin(), modifiers_.end(), m) == modifiers_.end()) continue;
    const bool stop = m->TestBoneFlags(BoneModifier::kBoneLast);
    const bool always = m->TestBoneFlags(BoneModifier::kBoneAlwaysRun);
    // Such a modifier gets its whole influence and takes nothing from W.
    if (always && m->TestBoneFlags(BoneModifier::kBoneOwnInfluence)) {
      m->UpdateBone(boneName_, bone_, seconds, enabled, m->GetInfluence(boneName_));
    } else if (always || W > 0.0f) {
      // Influences 0.75, 0.5 and 0.2 give weights 0.75 and 0.25, which leaves W at 0. The third is
      // not posed, and is marked complete if this is its own bone; an always-run one would still
      // be called, with weight 0.
      const float w = std::min(m->GetInfluence(boneName_), W);
      W -= w;
      m->UpdateBone(boneName_, bone_, seconds, enabled, w);
    } else {
      if (m->GetBoneName() == boneName_) {
        m->SetComplete(true);
        answer = false;
      }
    }
    if (stop) break;
  }
  return answer;
}

}  // namespace Brov
