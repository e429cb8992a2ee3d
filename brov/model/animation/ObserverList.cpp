/*
 * Delivers events to observers that may come and go during the delivery: Remove only marks an
 * entry inactive, and Compact erases it once depth_ shows that no Notify, nested ones included, is
 * running.
 */
#include "brov/model/ObserverList.h"

#include <algorithm>

#include "brov/model/AnimationObserver.h"

namespace Brov {

bool ObserverList::Contains(const AnimationObserver* observer) const {
  for (const Entry& e : entries_)
    if (e.active && e.observer == observer) return true;
  return false;
}

bool ObserverList::Add(AnimationObserver* observer) {
  // An observer removed during a walk counts as absent, so it can be added again and gets a new
  // entry at the end.
  if (!observer || Contains(observer)) return false;
  entries_.push_back({true, observer});
  return true;
}

bool ObserverList::Remove(AnimationObserver* observer) {
  bool found = false;
  for (Entry& e : entries_)
    if (e.active && e.observer == observer) {
      e.active = false;
      found = true;
    }
  if (depth_ == 0) Compact();
  return found;
}

void ObserverList::Notify(const AnimationEvent& event) {
  ++depth_;
  // Entries added during the walk are heard too; the vector may grow, so index it afresh.
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].active) entries_[i].observer->OnAnimationEvent(event);
  if (--depth_ == 0) Compact();
}

// A copy, so the caller may change the list while going through it.
std::vector<AnimationObserver*> ObserverList::Active() const {
  std::vector<AnimationObserver*> out;
  for (const Entry& e : entries_)
    if (e.active) out.push_back(e.observer);
  return out;
}

void ObserverList::Compact() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.active; }),
                 entries_.end());
}

}  // namespace Brov
