#include "brov/base/Time.h"

#include "platform/Clock.h"

namespace Brov {

namespace {
// The counter ticks every 100 ns: fine enough for the profiler, and its 32-bit low word
// still spans seven minutes.
const uint64_t gFrequency = 10000000u;
}  // namespace

void Time::Delay(uint32_t milliseconds) { platform::SleepMilliseconds(milliseconds); }

uint64_t Time::TimeStamp() { return platform::CalendarSeconds(); }

uint64_t Time::GetTicks() { return platform::MonotonicNanoseconds() / (1000000000u / gFrequency); }

uint32_t Time::GetTicks32() { return static_cast<uint32_t>(GetTicks()); }

uint64_t Time::GetFrequency() { return gFrequency; }

double Time::GetSeconds() { return static_cast<double>(GetTicks()) / static_cast<double>(gFrequency); }

}  // namespace Brov
