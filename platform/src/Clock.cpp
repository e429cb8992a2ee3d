/*
 * Answers time from the installed Clock when there is one, otherwise from the system; sleeping
 * ignores that Clock.
 */
#include "platform/Clock.h"

#include <errno.h>
#include <time.h>

namespace platform {

namespace detail {
// External linkage: one clock for every copy of this library in the process.
std::atomic<Clock*> gClock{nullptr};
}  // namespace detail
using detail::gClock;

uint64_t MonotonicNanoseconds() {
  if (Clock* c = gClock.load(std::memory_order_acquire)) return c->MonotonicNanoseconds();
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t CalendarSeconds() {
  if (Clock* c = gClock.load(std::memory_order_acquire)) return c->CalendarSeconds();
  time_t now = time(nullptr);
  // A failed time() gives -1, which unsigned would become a huge date.
  return now < 0 ? 0 : static_cast<uint64_t>(now);
}

// Only the pointer is kept, so the clock must outlive its use; null restores system time.
void SetClock(Clock* clock) { gClock.store(clock, std::memory_order_release); }

void SleepMilliseconds(uint32_t milliseconds) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(milliseconds / 1000);
  ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  // nanosleep leaves the unslept remainder in ts, so a signal doesn't lengthen the wait.
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
