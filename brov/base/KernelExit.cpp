#include "brov/base/KernelExit.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace Brov {
namespace {

constexpr int kMaxHandlers = 1024;

std::mutex gExitLock;
void (*gHandlers[kMaxHandlers])();
int gCount = 0;
bool gRegistered = false;

// Runs the handlers from the last registered to the first. A handler may register another;
// it runs in turn.
void RunKernelExit() {
  for (;;) {
    void (*handler)();
    {
      std::lock_guard<std::mutex> guard(gExitLock);
      if (gCount == 0) return;
      handler = gHandlers[--gCount];
    }
    handler();
  }
}

}  // namespace

void AtKernelExit(void (*handler)()) {
  if (!handler) return;
  std::lock_guard<std::mutex> guard(gExitLock);
  if (gCount == kMaxHandlers) {
    static const char message[] = "Brov: too many kernel exit handlers (1024).\n";
    ssize_t ignored = write(2, message, sizeof message - 1);
    (void)ignored;
    std::abort();
  }
  if (!gRegistered) {
    gRegistered = true;
    std::atexit(&RunKernelExit);
  }
  gHandlers[gCount++] = handler;
}

}  // namespace Brov
