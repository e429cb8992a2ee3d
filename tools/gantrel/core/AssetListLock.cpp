#include "AssetListLock.h"

#include <mutex>

namespace gantrel {

namespace {
// Made on first use and never destroyed, so workers that end after main are still safe.
std::recursive_mutex& Mutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}
}  // namespace

void AssetListLock::Lock() { Mutex().lock(); }
void AssetListLock::Unlock() { Mutex().unlock(); }
bool AssetListLock::TryLock() { return Mutex().try_lock(); }

}  // namespace gantrel
