/*
 * Keeps timers keyed by window and id, and fires the due ones when its owner calls for it.
 * Setting, killing and firing each report a change afterwards, when the next due time may differ.
 */
#include "TimerService.h"

#include "platform/Clock.h"

#include <algorithm>
#include <vector>

namespace gantrel {

// Setting an existing timer replaces it and restarts its period. The fresh order number also marks
// it as a different timer to a pass already running.
void TimerService::SetTimer(uint32_t window, uint32_t timerId, uint32_t periodMs, Handler handler) {
  // Widened first, as 32 bits would overflow from 4295 ms on.
  uint64_t period = static_cast<uint64_t>(periodMs) * 1000000u;
  timers_[{window, timerId}] = Timer{period, platform::MonotonicNanoseconds() + period, nextOrder_++,
                                     std::move(handler)};
  Changed();
}

bool TimerService::KillTimer(uint32_t window, uint32_t timerId) {
  bool found = timers_.erase({window, timerId}) > 0;
  if (found) Changed();
  return found;
}

void TimerService::KillWindowTimers(uint32_t window) {
  bool any = false;
  for (auto it = timers_.begin(); it != timers_.end();) {
    if (it->first.first == window) {
      it = timers_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  if (any) Changed();
}

bool TimerService::IsSet(uint32_t window, uint32_t timerId) const { return timers_.count({window, timerId}) > 0; }

size_t TimerService::RunDue() {
  uint64_t now = platform::MonotonicNanoseconds();
  struct DueTimer {
    Key key;
    uint64_t due;
    uint64_t order;
  };
  // Handlers may change the map, so the pass works from a snapshot; timers they add wait for the
  // next pass.
  std::vector<DueTimer> due;
  for (const auto& [key, t] : timers_)
    if (t.due <= now) due.push_back({key, t.due, t.order});
  std::sort(due.begin(), due.end(),
            [](const DueTimer& a, const DueTimer& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
  size_t fired = 0;
  for (const DueTimer& d : due) {
    // A handler may have killed or reset this timer (or another due one) meanwhile.
    auto it = timers_.find(d.key);
    if (it == timers_.end() || it->second.order != d.order) continue;
    Timer& t = it->second;
    // Rearmed before the call, so a kill or reset by the handler stands. Missed periods are
    // dropped: with period 250 and due 1000, running at 1100 gives 1250, at 1600 gives 1850.
    t.due = t.due + t.periodNs > now ? t.due + t.periodNs : now + t.periodNs;
    Handler handler = t.handler;  // the handler may kill its own timer
    handler(d.key.second);
    ++fired;
  }
  if (fired) Changed();
  return fired;
}

// Empty without timers; a time already past means one is overdue.
std::optional<uint64_t> TimerService::NextDue() const {
  std::optional<uint64_t> next;
  for (const auto& [key, t] : timers_)
    if (!next || t.due < *next) next = t.due;
  return next;
}

}  // namespace gantrel
