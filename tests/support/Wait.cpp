#include "Wait.h"

#include <thread>

namespace testsupport {

bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
               std::chrono::milliseconds step) {
  return StepUntil([] {}, condition, timeout, step);
}

bool StepUntil(const std::function<void()>& step, const std::function<bool()>& condition,
               std::chrono::milliseconds timeout, std::chrono::milliseconds pause) {
  // Real time, not the process clock: tests replace that one with a manual clock.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    step();
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (pause.count() > 0)
      std::this_thread::sleep_for(pause);
    else
      std::this_thread::yield();
  }
}

}  // namespace testsupport
