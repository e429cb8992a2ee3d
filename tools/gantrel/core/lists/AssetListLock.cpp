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

// Threads waiting for the lock, and reading scopes open.
std::atomic<int> gAhead{0};

// How many times the calling thread holds the lock.
thread_local int tHeld = 0;
}  // namespace

void AssetListLock::Lock() {
  if (!Mutex().try_lock()) {
    gAhead.fetch_add(1, std::memory_order_relaxed);
    Mutex().lock();
    gAhead.fetch_sub(1, std::memory_order_relaxed);
  }
  ++tHeld;
}
void AssetListLock::Unlock() {
  --tHeld;
  Mutex().unlock();
}
bool AssetListLock::TryLock() {
  if (!Mutex().try_lock()) return false;
  ++tHeld;
  return true;
}
bool AssetListLock::HeldByThisThread() { return tHeld > 0; }

void AssetListLock::BeginReading() { gAhead.fetch_add(1, std::memory_order_relaxed); }
void AssetListLock::EndReading() { gAhead.fetch_sub(1, std::memory_order_relaxed); }

void AssetListLock::LetWaitersIn() {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::milliseconds(kMaxLetInMs);
  for (int round = 0; gAhead.load(std::memory_order_relaxed) > 0 && Clock::now() < until; ++round) {
    // A waiter gets the lock within a few yields; a paint lasts milliseconds, so the job sleeps.
    if (round < 16)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace gantrel
