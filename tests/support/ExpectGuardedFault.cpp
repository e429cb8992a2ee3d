/*
 * A process-wide count of living expectations decides whether Take() counts, while a total that
 * only grows lets each expectation subtract its starting value.
 */
#include "ExpectGuardedFault.h"

namespace testsupport {

std::atomic<int> ExpectGuardedFault::living_{0};
std::atomic<int> ExpectGuardedFault::taken_{0};

ExpectGuardedFault::ExpectGuardedFault() : takenBefore_(taken_.load()) { living_.fetch_add(1); }

ExpectGuardedFault::~ExpectGuardedFault() { living_.fetch_sub(1); }

bool ExpectGuardedFault::Take() {
  if (living_.load() == 0) return false;
  taken_.fetch_add(1);
  return true;
}

}  // namespace testsupport
