#pragma once
// The records of a key-frame animation, filled by the animation loaders and played by the
// animation modifier: one key per frame and bone (Brov::AnimationKey), one track per bone of
// the animated skeleton (Brov::AnimationTrack) and the events the play raises
// (Brov::AnimationEvent).
#include <cstdint>
#include <vector>

#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"

namespace Brov {

class AnimationModifier;

struct AnimationKey {
  Vector3 position{0, 0, 0};
  Quaternion orientation{0, 0, 0, 1};
};

struct AnimationTrack {
  PString name;
  std::vector<AnimationKey> keys;  // one per frame
  std::vector<Vector3> scales;     // one per frame, or empty without scale keys
  // Above 0 only for keys relative to the bone frames: scales the key positions by the bone's
  // frame length.
  float inverseRestLength = 0.0f;
  AnimationTrack* parent = nullptr;
  std::vector<AnimationTrack*> children;  // in file order
};

// Every track of one animation in depth-first pre-order; the first is the root track.
using AnimationTrackList = std::vector<AnimationTrack*>;

struct AnimationEvent {
  enum Type : uint32_t {
    kSound = 0,
    kSoundSync = 1,
    kSync = 2,
    k3DSys = 3,
    kGeneric = 4,
    kEffect = 5,
    kAttach = 6,
    kDetach = 7,
    kTransfer = 8,
    kAnimComplete = 9,
    kLoopComplete = 10,
    kDestroyed = 11,
  };
  PString name;
  uint32_t type = 0;
  uint32_t frame = 0;
  AnimationModifier* modifier = nullptr;
};

}  // namespace Brov
