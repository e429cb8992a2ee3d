/*
 * Ties an observer to the animator it listens to: destroying it removes it there, Detach breaks
 * the tie when the animator goes first, and the maintenance observer retires an animation on its
 * completion event.
 */
#include "brov/model/AnimationObserver.h"

#include "brov/model/AnimationMaintenanceObserver.h"
#include "brov/model/AnimationTrack.h"
#include "brov/model/Animator.h"

namespace Brov {

AnimationObserver::~AnimationObserver() {
  if (animator_) animator_->RemoveObserver(this).Code();
}

void AnimationObserver::OnAnimationEvent(const AnimationEvent&) {}

void AnimationObserver::Detach() { animator_ = nullptr; }

void AnimationMaintenanceObserver::OnAnimationEvent(const AnimationEvent& event) {
  if (GetAnimator() && event.type == AnimationEvent::kAnimComplete)
    GetAnimator()->RetireAnimation(event.modifier).Code();
}

}  // namespace Brov
