// Waiting in tests without trusting the clock for a verdict: every poll is bounded, and a test
// that expects something to happen waits for that event, never for a fixed time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace testsupport {

// How long a test waits for something that takes milliseconds on an idle machine: only a
// guard against a hang, long enough for a machine kept busy by parallel builds and sanitized
// runs (seconds there), short of ctest's time-out.
constexpr std::chrono::milliseconds kPatience{60000};
// The same in the milliseconds a platform wait takes.
constexpr uint32_t kPatienceMs = static_cast<uint32_t>(kPatience.count());

// Polls the condition until it holds or the time-out passes; answers the last evaluation.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = kPatience,
               std::chrono::milliseconds step = std::chrono::milliseconds(2));

// Calls step() and then the condition until it holds or the time-out passes (a loop that
// drives the code under test, such as an idle step, while it waits).
bool StepUntil(const std::function<void()>& step, const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = kPatience,
               std::chrono::milliseconds pause = std::chrono::milliseconds(2));

}  // namespace testsupport
