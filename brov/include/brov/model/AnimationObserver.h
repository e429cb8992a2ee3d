#pragma once
// Brov::AnimationObserver: a receiver of the events of playing animations. An observer given
// to an animator hears every animation the animator starts; destroyed while attached, it
// takes itself out of the animator and its animations.
namespace Brov {

class Animator;
struct AnimationEvent;

class AnimationObserver {
 public:
  AnimationObserver() = default;
  AnimationObserver(const AnimationObserver&) = delete;
  AnimationObserver& operator=(const AnimationObserver&) = delete;
  virtual ~AnimationObserver();
  virtual void OnAnimationEvent(const AnimationEvent& event);
  virtual void Detach();

  Animator* GetAnimator() const { return animator_; }

 private:
  friend class Animator;
  Animator* animator_ = nullptr;
};

}  // namespace Brov
