#pragma once
// The clocks: a monotonic nanosecond counter (elapsed time) and the calendar time in seconds.
// A test may put its own clock in place of both; waits and sleeps keep using real time.
#include <atomic>
#include <cstdint>

namespace platform {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual uint64_t MonotonicNanoseconds() = 0;
  // Whole seconds since 1 January 1970, UTC.
  virtual uint64_t CalendarSeconds() = 0;
};

// A clock that stands still until told otherwise.
class ManualClock : public Clock {
 public:
  uint64_t MonotonicNanoseconds() override { return nanoseconds_.load(); }
  uint64_t CalendarSeconds() override { return seconds_.load(); }
  void SetMonotonicNanoseconds(uint64_t value) { nanoseconds_.store(value); }
  void SetCalendarSeconds(uint64_t value) { seconds_.store(value); }

 private:
  std::atomic<uint64_t> nanoseconds_{0};
  std::atomic<uint64_t> seconds_{0};
};

uint64_t MonotonicNanoseconds();
uint64_t CalendarSeconds();
// Null restores the system clocks. The clock must outlive its use.
void SetClock(Clock* clock);

void SleepMilliseconds(uint32_t milliseconds);

}  // namespace platform
