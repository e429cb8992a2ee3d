#pragma once
// The kernel's clocks: the calendar time, and a high-resolution counter for elapsed time.
#include <cstdint>

namespace Brov {

class Time {
 public:
  static void Delay(uint32_t milliseconds);
  // Whole seconds since 1 January 1970, UTC.
  static uint64_t TimeStamp();
  // The counter; GetFrequency() ticks a second.
  static uint64_t GetTicks();
  static uint32_t GetTicks32();
  static uint64_t GetFrequency();
  // The counter in seconds; the difference of two readings is the time elapsed.
  static double GetSeconds();
};

}  // namespace Brov
