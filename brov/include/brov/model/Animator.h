#pragma once
// Brov::Animator: plays animations on a skeleton. Add turns an animation name into a playing
// copy, sets its range, speed, fades and weight and hands it to the skeleton modifier. The
// animator keeps the animations it started and a list of observers that hear all of them;
// its maintenance observer drops finished animations from its list.
//
// It follows every animation it started until that animation is destroyed, retired or not,
// so that none of them calls its observers once the animator or an observer is gone.
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/Result.h"
#include "brov/model/ObserverList.h"

namespace Brov {

class AnimationMaintenanceObserver;
class AnimationModifier;
class AnimationObserver;
class Display;
class ResourceDatabase;
class SkeletonModifier;

class Animator {
 public:
  enum Results {
    RES_OK = 0,
    RES_UNKNOWN = 1,
    RES_NO_SKELETON = 2,
    RES_ANIM_NOT_FOUND = 3,
    RES_ANIM_OBSERVER_NOT_FOUND = 4,
  };
  static const ResultEntry results[5];
  using Result = ResultClass<results, Results>;

  Animator(Display* display, const ResourceDatabase* database, SkeletonModifier* skeleton);
  Animator(const Animator&) = delete;
  Animator& operator=(const Animator&) = delete;
  virtual ~Animator();

  // Plays the named animation from start to end (positions, 0 the first key, 1 the last).
  // 3 when no copy can be made; 2 when the skeleton modifier refuses it (the copy is
  // destroyed); *out is set only on success.
  Result Add(AnimationModifier** out, const PString& name, uint32_t flags, float speed, float start, float end,
             float fadeIn, float fadeOut, float weight);
  virtual void AddObserver(AnimationObserver* observer);
  virtual Result RemoveObserver(AnimationObserver* observer);
  // 3 when the animation is not in the list; otherwise marks it complete and drops it.
  Result RetireAnimation(AnimationModifier* animation);

  const std::vector<AnimationModifier*>& GetAnimations() const { return animations_; }
  Display* GetDisplay() const { return display_; }

  // Called by an animation this animator started as it is destroyed.
  void ForgetAnimation(AnimationModifier* animation);

 protected:
  virtual Result Add(AnimationModifier** out, const PString& name, const PString& boneName, uint32_t flags,
                     float speed, float start, float end, int startFrame, int endFrame, bool useFrames,
                     float fadeIn, float fadeOut, float weight);

 private:
  Display* display_;
  const ResourceDatabase* database_;
  SkeletonModifier* skeleton_;
  AnimationMaintenanceObserver* maintenance_;
  ObserverList observers_;
  std::vector<AnimationModifier*> animations_;
  // Every animation started and not yet destroyed, retired ones too.
  std::vector<AnimationModifier*> started_;
};

}  // namespace Brov
