#pragma once
// The windows' timers: each window numbers its own timers; a timer fires every period on the
// platform clock until it is killed. RunDue fires what is due, earliest first (timers due at
// the same time in the order they were set); the windowing layer calls it when NextDue says so
// and is told through the change function when the schedule changed. User-interface thread
// only.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace gantrel {

class TimerService {
 public:
  using Handler = std::function<void(uint32_t timerId)>;

  // Starts or restarts timer `timerId` of `window`; its first firing is one period from now.
  // A period of 0 fires at each RunDue.
  void SetTimer(uint32_t window, uint32_t timerId, uint32_t periodMs, Handler handler);
  // False when there was no such timer.
  bool KillTimer(uint32_t window, uint32_t timerId);
  void KillWindowTimers(uint32_t window);
  bool IsSet(uint32_t window, uint32_t timerId) const;

  // Fires the timers due at the clock's present time; answers how many fired. A timer fires at
  // most once per call; it is due again one period after the time it was due (one period from
  // now when it fell further behind).
  size_t RunDue();
  // Monotonic nanoseconds at which the next timer is due; none without timers.
  std::optional<uint64_t> NextDue() const;

  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  struct Timer {
    uint64_t periodNs;
    uint64_t due;
    uint64_t order;  // ties between equal due times
    Handler handler;
  };
  using Key = std::pair<uint32_t, uint32_t>;
  void Changed() {
    if (changed_) changed_();
  }

  std::map<Key, Timer> timers_;
  uint64_t nextOrder_ = 0;
  std::function<void()> changed_;
};

}  // namespace gantrel
