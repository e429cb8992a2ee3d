// What the thread sanitizer sees of the kernel library's locks: each hands data over between the
// threads that hold it, and locks of their own order nothing between two threads (they share no
// lock or event of the platform's). The checks run only in the sanitizer's build.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WriteThenRead.h"
#include "brov/base/Sanitizers.h"
#include "threads/FerroxLock.h"

using testsupport::WriteThenReadSteps;

namespace {

struct LockOrderCase {
  std::string name;
  WriteThenReadSteps steps;
};

template <class Lock>
void HoldShared(Lock& lock) {
  lock.Lock(false);
  lock.Unlock();
}

template <class Lock>
void HoldExclusive(Lock& lock) {
  lock.Lock(true);
  lock.Unlock();
}

// The writer holds `first` around its write and the reader `second` around its read.
template <class Lock>
WriteThenReadSteps HoldingEach(Lock& first, Lock& second) {
  return {.beforeWrite = [&] { first.Lock(true); },
          .afterWrite = [&] { first.Unlock(); },
          .beforeRead = [&] { second.Lock(false); },
          .afterRead = [&] { second.Unlock(); }};
}

}  // namespace

TEST(FerroxLockOrderDeathTest, LocksOfTheirOwnOrderNothing) {
#if !BROV_THREAD_SANITIZER
  GTEST_SKIP() << "what the thread sanitizer sees is checked in its build only";
#else
  FerroxLock locks[2];
  FerroxRecursiveSharedLock shared[2];
  FerroxRecursiveLock recursive[2];
  // Once before the threads: what the locks start on first use (the thread ids' fork hook)
  // orders its first user before the others, as every static started on first use does.
  HoldExclusive(shared[0]);
  const std::vector<LockOrderCase> cases = {
      {"one lock taken and released after the write, another before the read",
       {.afterWrite = [&] { HoldExclusive(locks[0]); }, .beforeRead = [&] { HoldShared(locks[1]); }}},
      {"each access inside a lock of its own", HoldingEach(locks[0], locks[1])},
      {"recursive shared locks, one each",
       {.afterWrite = [&] { HoldExclusive(shared[0]); }, .beforeRead = [&] { HoldShared(shared[1]); }}},
      {"recursive shared locks around each access", HoldingEach(shared[0], shared[1])},
      {"recursive locks, one each",
       {.afterWrite = [&] {
          recursive[0].Lock();
          recursive[0].Unlock();
        },
        .beforeRead = [&] {
          recursive[1].Lock();
          recursive[1].Unlock();
        }}},
  };
  for (const LockOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_RACE_REPORTED(c.steps);
  }
#endif
}

TEST(FerroxLockOrderDeathTest, EachLockHandsOverBetweenItsHolders) {
#if !BROV_THREAD_SANITIZER
  GTEST_SKIP() << "what the thread sanitizer sees is checked in its build only";
#else
  FerroxLock lock;
  FerroxRecursiveSharedLock shared;
  FerroxRecursiveLock recursive;
  const std::vector<LockOrderCase> cases = {
      {"a lock", HoldingEach(lock, lock)},
      {"a recursive shared lock", HoldingEach(shared, shared)},
      {"a recursive lock",
       {.beforeWrite = [&] { recursive.Lock(); },
        .afterWrite = [&] { recursive.Unlock(); },
        .beforeRead = [&] { recursive.Lock(); },
        .afterRead = [&] { recursive.Unlock(); }}},
  };
  for (const LockOrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_RACE_REPORTED(c.steps);
  }
#endif
}
