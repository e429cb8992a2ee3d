// The kernel library's locks taken and released by 1, 2, 4 and 8 threads, each thread on a lock
// of its own, and the platform's events set and reset the same way: locks that share nothing
// should not make their threads wait on each other, so the time per hold stays flat as threads
// are added. The time shown is the wall time over the holds of all threads together, so locks
// that do not wait on each other show it falling as threads are added, as the plain mutex of
// each thread (the measure of what the machine gives) does.
#include <benchmark/benchmark.h>

#include <mutex>

#include "platform/Sync.h"
#include "threads/FerroxLock.h"

namespace {

constexpr int kMaxThreads = 8;

// Each thread's lock on cache lines of its own, so that only the locks' own sharing shows.
template <typename Lock>
struct alignas(128) Padded {
  Lock lock;
};

template <typename Lock>
Lock& LockOf(int thread) {
  static Padded<Lock> locks[kMaxThreads];
  return locks[thread].lock;
}

void BM_StdMutexOwn(benchmark::State& state) {
  std::mutex& lock = LockOf<std::mutex>(state.thread_index());
  for (auto _ : state) {
    lock.lock();
    lock.unlock();
  }
}
BENCHMARK(BM_StdMutexOwn)->ThreadRange(1, kMaxThreads)->UseRealTime();

void BM_FerroxLockOwn(benchmark::State& state) {
  FerroxLock& lock = LockOf<FerroxLock>(state.thread_index());
  for (auto _ : state) {
    lock.Lock(true);
    lock.Unlock();
  }
}
BENCHMARK(BM_FerroxLockOwn)->ThreadRange(1, kMaxThreads)->UseRealTime();

void BM_FerroxRecursiveSharedLockOwn(benchmark::State& state) {
  FerroxRecursiveSharedLock& lock = LockOf<FerroxRecursiveSharedLock>(state.thread_index());
  for (auto _ : state) {
    lock.Lock(false);
    lock.Unlock();
  }
}
BENCHMARK(BM_FerroxRecursiveSharedLockOwn)->ThreadRange(1, kMaxThreads)->UseRealTime();

void BM_EventOwn(benchmark::State& state) {
  platform::Handle& event = LockOf<platform::Handle>(state.thread_index());
  if (!event) event = platform::CreateEvent(true, false);
  for (auto _ : state) {
    platform::SetEvent(event);
    platform::ResetEvent(event);
  }
}
BENCHMARK(BM_EventOwn)->ThreadRange(1, kMaxThreads)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
