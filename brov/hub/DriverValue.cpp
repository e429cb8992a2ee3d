/*
 * Reads three program capability values from a display once and answers the first from the cache
 * afterwards.
 */
#include "brov/hub/DriverValue.h"

#include <atomic>

namespace Brov {

namespace {
std::atomic<int> g_values[3];
}

int GetCachedDriverValue(Display* display) {
  if (g_values[0].load() == 0 && display) {
    if (DisplayProgramCapabilities* caps = display->GetProgramCapabilities(0)) {
      g_values[1].store(caps->GetValue(1));
      g_values[2].store(caps->GetValue(2));
      // Stored last, because a nonzero value here marks the cache as filled.
      g_values[0].store(caps->GetValue(0));
      caps->Release();
    }
  }
  return g_values[0].load();
}

}  // namespace Brov
