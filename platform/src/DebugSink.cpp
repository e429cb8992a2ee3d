/*
 * Passes debug text to the installed capture, or else to DebugOutput when output is forced or a
 * debugger is attached. A capture takes the text whole, whatever the other two conditions say.
 */
#include "platform/DebugSink.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/Debug.h"

namespace platform {
namespace {

std::atomic<bool> gForced{false};
std::mutex gCaptureLock;
DebugCapture gCapture = nullptr;
void* gCaptureContext = nullptr;

// Reading the process status for every line would be slow; a debugger that attaches is
// noticed within a second.
bool DebuggerAttached() {
  static std::atomic<long> checkedAt{-1};
  static std::atomic<bool> present{false};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // The start value -1 matches no clock second, so the first call does read the status.
  if (checkedAt.load(std::memory_order_relaxed) != now.tv_sec) {
    present.store(DebuggerPresent(), std::memory_order_relaxed);
    checkedAt.store(now.tv_sec, std::memory_order_relaxed);
  }
  return present.load(std::memory_order_relaxed);
}

}  // namespace

void DebugSinkWrite(const char* text) {
  if (!text) return;
  {
    // The capture runs under this lock, so it must not call DebugSinkWrite or SetDebugCapture: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> guard(gCaptureLock);
    if (gCapture) {
      gCapture(text, gCaptureContext);
      return;
    }
  }
  if (gForced.load(std::memory_order_relaxed) || DebuggerAttached()) DebugOutput(text);
}

void SetDebugSinkForced(bool forced) { gForced.store(forced); }

void SetDebugCapture(DebugCapture capture, void* context) {
  std::lock_guard<std::mutex> guard(gCaptureLock);
  gCapture = capture;
  gCaptureContext = context;
}

}  // namespace platform
