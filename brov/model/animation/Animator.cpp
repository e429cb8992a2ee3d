/*
 * Starts animations on a skeleton and keeps track of them and of the observers that hear them. Add
 * puts a new animation into both animations_ and started_; RetireAnimation takes it out of
 * animations_ only, so started_ still reaches retired ones when an observer leaves or the animator
 * is destroyed. The destructor deletes what is left in animations_ and leaves retired animations
 * alone. The animator's own maintenance observer, added in the constructor, does the retiring.
 */
#include "brov/model/Animator.h"

#include <algorithm>

#include "brov/model/AnimationMaintenanceObserver.h"
#include "brov/model/AnimationModifier.h"
#include "brov/model/SkeletonModifier.h"

namespace Brov {

const ResultEntry Animator::results[5] = {
    {"RES_UNKNOWN", "Unknown animator error"},
    {"RES_NO_SKELETON", "Skeleton not found"},
    {"RES_ANIM_NOT_FOUND", "Animation not found"},
    {"RES_ANIM_OBSERVER_NOT_FOUND", "Animation observer not found"},
    {nullptr, nullptr},
};

Animator::Animator(Display* display, const ResourceDatabase* database, SkeletonModifier* skeleton)
    : display_(display), database_(database), skeleton_(skeleton), maintenance_(new AnimationMaintenanceObserver) {
  AddObserver(maintenance_);
}

Animator::~Animator() {
  maintenance_->animator_ = nullptr;
  RemoveObserver(maintenance_).Code();
  delete maintenance_;
  for (AnimationObserver* o : observers_.Active()) {
    for (AnimationModifier* a : started_) a->RemoveObserver(o).Code();
    o->Detach();
  }
  // Retired animations may live on in the skeleton modifier: they must not call back.
  for (AnimationModifier* a : started_) a->SetStarter(nullptr);
  std::vector<AnimationModifier*> listed;
  // The members are emptied before the deletes, so a call that comes back meanwhile finds no
  // animation here.
  listed.swap(animations_);
  started_.clear();
  for (AnimationModifier* a : listed) {
    // Taken out while the object is whole: SkeletonModifier::Remove casts it to BoneModifier, and
    // that cast no longer succeeds once ~Modifier runs.
    if (skeleton_) skeleton_->Remove(static_cast<const Modifier*>(a));
    delete a;
  }
}

Animator::Result Animator::Add(AnimationModifier** out, const PString& name, uint32_t flags, float speed, float start,
                               float end, float fadeIn, float fadeOut, float weight) {
  return Add(out, name, PString(), flags, speed, start, end, 0, 0, false, fadeIn, fadeOut, weight);
}

Animator::Result Animator::Add(AnimationModifier** out, const PString& name, const PString& boneName, uint32_t flags,
                               float speed, float start, float end, int startFrame, int endFrame, bool useFrames,
                               float fadeIn, float fadeOut, float weight) {
  AnimationModifier* m = AnimationModifier::CreateInstance(database_, name, flags);
  if (!m) return RES_ANIM_NOT_FOUND;
  m->SetWeight(boneName, weight);
  m->SetFadeInTime(boneName, fadeIn);
  m->SetFadeOutTime(boneName, fadeOut);
  m->SetBoneName(boneName);
  if (useFrames) {
    m->SetFrame(static_cast<uint32_t>(std::max(startFrame, 0)));
    const uint32_t n = m->GetTotalFrames();
    const uint32_t last = n > 0 ? n - 1 : 0;
    // With 61 frames last is 60, so end frame 30 gives 0.5, frame 100 is cut to 60 and gives 1.0,
    // and a negative one gives 0.0.
    const uint32_t e = std::min(static_cast<uint32_t>(std::max(endFrame, 0)), last);
    m->SetEndPosition(last > 0 ? static_cast<float>(e) / static_cast<float>(last) : 0.0f);
  } else {
    float s = start, e = end;
    // The range must run the way the animation plays, else the whole length is used: reversed, 0.2
    // to 0.8 becomes 1 to 0, while 0.8 to 0.2 stays. Equal ends give the whole length both ways.
    if (m->GetFlags() & AnimationModifier::kReverse) {
      if (s <= e) {
        s = 1.0f;
        e = 0.0f;
      }
    } else if (s >= e) {
      s = 0.0f;
      e = 1.0f;
    }
    m->StartAt(s);
    m->SetEndPosition(e);
  }
  m->SetSpeed(speed);
  // A skeleton that cannot take the animation would leave it never updated: refuse it.
  if (!skeleton_ || skeleton_->Add(m) != 0) {
    delete m;
    return RES_NO_SKELETON;
  }
  for (AnimationObserver* o : observers_.Active()) m->AddObserver(o);
  m->SetStarter(this);
  animations_.push_back(m);
  started_.push_back(m);
  if (out) *out = m;
  return RES_OK;
}

void Animator::AddObserver(AnimationObserver* observer) {
  if (!observer) return;
  observer->animator_ = this;
  observers_.Add(observer);
  for (AnimationModifier* a : animations_) a->AddObserver(observer);
}

// The started animations drop the observer even when the list does not hold it and the answer is
// RES_ANIM_OBSERVER_NOT_FOUND.
Animator::Result Animator::RemoveObserver(AnimationObserver* observer) {
  for (AnimationModifier* a : started_) a->RemoveObserver(observer).Code();
  if (!observers_.Contains(observer)) return RES_ANIM_OBSERVER_NOT_FOUND;
  observers_.Remove(observer);
  observer->animator_ = nullptr;
  return RES_OK;
}

Animator::Result Animator::RetireAnimation(AnimationModifier* animation) {
  auto it = std::find(animations_.begin(), animations_.end(), animation);
  if (it == animations_.end()) return RES_ANIM_NOT_FOUND;
  animation->SetComplete(true);
  animations_.erase(it);
  return RES_OK;
}

// Only pointers are compared, so this does not touch the animation itself.
void Animator::ForgetAnimation(AnimationModifier* animation) {
  animations_.erase(std::remove(animations_.begin(), animations_.end(), animation), animations_.end());
  started_.erase(std::remove(started_.begin(), started_.end(), animation), started_.end());
}

}  // namespace Brov
