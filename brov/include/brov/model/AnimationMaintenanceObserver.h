#pragma once
// Brov::AnimationMaintenanceObserver: the animator's own observer. An animation that raises
// "AnimComplete" is retired from its animator's list.
#include "brov/model/AnimationObserver.h"

namespace Brov {

class AnimationMaintenanceObserver : public AnimationObserver {
 public:
  void OnAnimationEvent(const AnimationEvent& event) override;
};

}  // namespace Brov
