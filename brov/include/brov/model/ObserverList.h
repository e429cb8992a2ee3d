#pragma once
// Brov::ObserverList: the observers of an animation or an animator. Observers may add and
// remove observers while they are being told of an event: a removal only marks the entry,
// and marked entries are taken out when the outermost walk ends.
#include <cstdint>
#include <vector>

namespace Brov {

class AnimationObserver;
struct AnimationEvent;

class ObserverList {
 public:
  // False when the observer has an active entry already.
  bool Add(AnimationObserver* observer);
  // False when the observer has no active entry.
  bool Remove(AnimationObserver* observer);
  bool Contains(const AnimationObserver* observer) const;
  void Notify(const AnimationEvent& event);
  // The active observers, in order.
  std::vector<AnimationObserver*> Active() const;

 private:
  struct Entry {
    bool active;
    AnimationObserver* observer;
  };
  void Compact();

  uint32_t depth_ = 0;
  std::vector<Entry> entries_;
};

}  // namespace Brov
