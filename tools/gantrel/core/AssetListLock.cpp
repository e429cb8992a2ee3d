#include "AssetListLock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace gantrel {

namespace {
// Made on first use and never destroyed, so workers that end after main are still safe.
std::recursive_mutex& Mutex() {
  static auto* mutex = new std::recursive_mutex;
  return *mutex;
}

std::atomic<int> gWaiting{0};
}  // namespace

void AssetListLock::Lock() {
  if (Mutex().try_lock()) return;
  gWaiting.fetch_add(1, std::memory_order_relaxed);
  Mutex().lock();
  gWaiting.fetch_sub(1, std::memory_order_relaxed);
}
void AssetListLock::Unlock() { Mutex().unlock(); }
bool AssetListLock::TryLock() { return Mutex().try_lock(); }

void AssetListLock::LetWaitersIn() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (gWaiting.load(std::memory_order_relaxed) > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::yield();
}

}  // namespace gantrel
