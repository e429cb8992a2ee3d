/*
 * Tests three locks: a recursive shared lock, a plain shared lock and a recursive exclusive lock
 * with its guard. Holds belong to threads, so each LockTestActor stands for one thread: Run waits
 * for a call's result, while Post leaves a blocking call under way and returns a future. A test
 * that needs a writer to be waiting first posts Lock(true), then probes with
 * WaitUntilSharedRefused before it goes on. The results of TryLock and Unlock then show who holds
 * the lock.
 */
#include "threads/FerroxLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CheckCapture.h"
#include "LockTestActor.h"

namespace {

// Waits, from the prober's thread, until a shared TryLock fails: the sign that an exclusive
// request is now waiting. Bounded by a count of tries, not by time.
template <class Lock>
bool WaitUntilSharedRefused(LockTestActor& prober, Lock& lock) {
  // Each hold gained is released at once, so probing does not itself keep the writer out. With the
  // recursive lock the prober must not be a holder, since a holder is let in again even while a
  // writer waits. Running out of tries gives false, so the test fails instead of hanging.
  return prober.Run([&] {
    for (int i = 0; i < 50'000'000; ++i) {
      if (!lock.TryLock(false)) return true;
      lock.Unlock();
      std::this_thread::yield();
    }
    return false;
  });
}

TEST(FerroxRecursiveSharedLock, ExclusiveHolderTakesAgainAndUnlockTellsTheLastRelease) {
  FerroxRecursiveSharedLock lock;
  LockTestActor other;
  EXPECT_TRUE(lock.TryLock(true));
  EXPECT_TRUE(lock.TryLock(false));
  EXPECT_TRUE(lock.TryLock(true));
  lock.Lock(false);  // does not wait
  lock.Lock(true);
  EXPECT_FALSE(other.Run([&] { return lock.TryLock(false); }));
  EXPECT_FALSE(other.Run([&] { return lock.TryLock(true); }));
  // Five holds were taken, three by TryLock and two by Lock, so four releases give false and the
  // fifth gives true.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FALSE(lock.Unlock()) << "release " << i;
    // Still exclusive while any of the holder's holds remain, shared ones included.
    EXPECT_FALSE(other.Run([&] { return lock.TryLock(false); }));
  }
  EXPECT_TRUE(lock.Unlock());
  EXPECT_TRUE(other.Run([&] { return lock.TryLock(false); }));
  EXPECT_TRUE(lock.TryLock(false));
  // This thread still holds the lock, so the other thread's only release is not the last one:
  // Unlock answers for the whole lock, not for the caller.
  EXPECT_FALSE(other.Run([&] { return lock.Unlock(); }));
  EXPECT_TRUE(lock.Unlock());
}

TEST(FerroxRecursiveSharedLock, SharedHolderCannotRaiseToExclusive) {
  FerroxRecursiveSharedLock lock;
  ASSERT_TRUE(lock.TryLock(false));
  {
    CheckCapture capture;
    EXPECT_FALSE(lock.TryLock(true));
#ifdef BROV_CHECKING
    ASSERT_EQ(capture.checks.size(), 1u);
    EXPECT_NE(capture.checks[0].message.find("upgrading from shared-lock to exclusive-lock is not permitted"),
              std::string::npos);
#endif
  }
  // The refused request left the shared hold in place, and it still has to be released.
  EXPECT_TRUE(lock.Unlock());
  EXPECT_TRUE(lock.TryLock(true));
  EXPECT_TRUE(lock.Unlock());
}

// A holder of the shared lock that waits for it alone: a failed check at once, and only once,
// however long it waits; it keeps new readers out, takes the lock alone once the other reader
// let it go, and its holds then end one by one.
TEST(FerroxRecursiveSharedLock, SharedHolderWaitingForItAloneIsOneCheckAtOnce) {
  FerroxRecursiveSharedLock lock;
  LockTestActor raiser, reader, newcomer;
  ASSERT_TRUE(raiser.Run([&] { return lock.TryLock(false); }));
  ASSERT_TRUE(reader.Run([&] { return lock.TryLock(false); }));
  CheckCapture capture;
  // Posted because Lock(true) blocks until the reader lets go; Run would block the test itself.
  auto raised = raiser.Post([&] {
    lock.Lock(true);
    return true;
  });
  // The refusal shows that the raiser's request is waiting, so its check must have been recorded
  // by now.
  ASSERT_TRUE(WaitUntilSharedRefused(newcomer, lock));
#ifdef BROV_CHECKING
  ASSERT_EQ(capture.checks.size(), 1u) << "checked at once, while the other reader still holds it";
  EXPECT_NE(capture.checks[0].message.find("upgrading from shared-lock to exclusive-lock is not permitted"),
            std::string::npos);
#endif
  EXPECT_TRUE(reader.Run([&] { return lock.TryLock(false); })) << "a holder takes it again";
  EXPECT_FALSE(reader.Run([&] { return lock.Unlock(); }));
  // The reader's second and last hold ends here, yet the result is false because the raiser still
  // has its shared hold.
  EXPECT_FALSE(reader.Run([&] { return lock.Unlock(); }));
  EXPECT_TRUE(raised.get());
  EXPECT_FALSE(reader.Run([&] { return lock.TryLock(false); })) << "held alone";
  // The raiser has two holds to give back, the first shared one and the exclusive one.
  EXPECT_FALSE(raiser.Run([&] { return lock.Unlock(); }));
  EXPECT_TRUE(raiser.Run([&] { return lock.Unlock(); }));
  EXPECT_TRUE(reader.Run([&] { return lock.TryLock(true) && lock.Unlock(); }));
#ifdef BROV_CHECKING
  EXPECT_EQ(capture.checks.size(), 1u);
#endif
}

TEST(FerroxRecursiveSharedLock, WaitingWriterKeepsNewReadersOutButNotHolders) {
  FerroxRecursiveSharedLock lock;
  LockTestActor a, b, c;
  ASSERT_TRUE(a.Run([&] { return lock.TryLock(false); }));
  auto writer = b.Post([&] {
    lock.Lock(true);
    return true;
  });
  ASSERT_TRUE(WaitUntilSharedRefused(c, lock));
  EXPECT_FALSE(c.Run([&] { return lock.TryLock(false); }));
  EXPECT_TRUE(a.Run([&] { return lock.TryLock(false); })) << "a holder takes it again";
  EXPECT_FALSE(a.Run([&] { return lock.Unlock(); }));
  // True although b is waiting: a waiting thread is not a holder.
  EXPECT_TRUE(a.Run([&] { return lock.Unlock(); }));
  EXPECT_TRUE(writer.get());
  EXPECT_FALSE(c.Run([&] { return lock.TryLock(false); }));
  EXPECT_TRUE(b.Run([&] { return lock.Unlock(); }));
  EXPECT_TRUE(c.Run([&] { return lock.TryLock(false) && lock.Unlock(); }));
}

TEST(FerroxLock, SharedAndExclusiveRules) {
  FerroxLock lock;
  LockTestActor a, b, c;
  EXPECT_TRUE(a.Run([&] { return lock.TryLock(false); }));
  EXPECT_TRUE(b.Run([&] { return lock.TryLock(false); }));
  EXPECT_FALSE(c.Run([&] { return lock.TryLock(true); }));
  auto writer = c.Post([&] { lock.Lock(true); });
  // Here the prober b already has a shared hold and is still refused. Unlike the recursive lock,
  // this one does not let a holder in again past a waiting writer.
  ASSERT_TRUE(WaitUntilSharedRefused(b, lock));
  a.Run([&] { lock.Unlock(); });
  b.Run([&] { lock.Unlock(); });
  writer.get();
  EXPECT_FALSE(a.Run([&] { return lock.TryLock(false); }));
  EXPECT_FALSE(a.Run([&] { return lock.TryLock(true); }));
  c.Run([&] { lock.Unlock(); });
  EXPECT_TRUE(a.Run([&] { return lock.TryLock(true); }));
  a.Run([&] { lock.Unlock(); });
}

TEST(FerroxLock, ExclusiveHoldsExcludeEachOtherAndWaitingWriterGoesFirst) {
  FerroxLock lock;
  // Exclusion: a plain counter guarded only by the lock, and a check that nobody else is in.
  {
    constexpr int kThreads = 8, kRounds = 2000;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          // Two rounds in three are exclusive, and adding t makes the threads start at different
          // points of that pattern.
          const bool exclusive = (i + t) % 3 != 0;
          lock.Lock(exclusive);
          // A writer counts 1000 and a reader 1. Eight readers reach only 8, so a writer must see
          // exactly 1000 and a reader less than that: 1001 means a reader beside a writer, and
          // 2000 means two writers.
          const int now = inside.fetch_add(exclusive ? 1000 : 1) + (exclusive ? 1000 : 1);
          if (exclusive ? now != 1000 : now >= 1000) overlap = true;
          // Not atomic on purpose: if two writers overlapped, lost increments could leave the
          // total too low.
          if (exclusive) ++counter;
          inside.fetch_sub(exclusive ? 1000 : 1);
          lock.Unlock();
        }
      });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_FALSE(overlap.load());
    // Counts the exclusive rounds by the same rule, which gives 10667 of the 16000.
    long expected = 0;
    for (int t = 0; t < kThreads; ++t)
      for (int i = 0; i < kRounds; ++i) expected += (i + t) % 3 != 0;
    EXPECT_EQ(counter, expected);
  }
  // Preference: once a writer waits, readers that come later get in only after it is done.
  {
    LockTestActor holder, writer, prober;
    ASSERT_TRUE(holder.Run([&] { return lock.TryLock(false); }));
    std::atomic<bool> writerDone{false};
    auto written = writer.Post([&] {
      lock.Lock(true);
      // Set while the lock is still held, so a reader let in after the writer is sure to see it.
      writerDone = true;
      lock.Unlock();
    });
    ASSERT_TRUE(WaitUntilSharedRefused(prober, lock));
    std::atomic<int> readersBeforeWriter{0};
    std::vector<std::thread> readers;
    // These readers start only once the writer is known to be waiting, so each of them came later.
    for (int r = 0; r < 6; ++r) {
      readers.emplace_back([&] {
        lock.Lock(false);
        if (!writerDone) ++readersBeforeWriter;
        lock.Unlock();
      });
    }
    // Until this release the writer cannot get in, so the choice between it and the readers is
    // made from here on.
    holder.Run([&] { lock.Unlock(); });
    written.get();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(readersBeforeWriter.load(), 0);
  }
}

TEST(FerroxRecursiveLock, CountsHoldsAcrossThreads) {
  FerroxRecursiveLock lock;
  LockTestActor other;
  EXPECT_FALSE(lock.IsLocked());
  lock.Lock();
  EXPECT_TRUE(lock.TryLock());
  EXPECT_TRUE(other.Run([&] { return lock.IsLocked(); }));
  EXPECT_FALSE(other.Run([&] { return lock.TryLock(); })) << "TryLock never waits";
  // Ends one of two holds, so the lock stays taken until the second Unlock.
  lock.Unlock();
  EXPECT_TRUE(lock.IsLocked());
  lock.Unlock();
  EXPECT_FALSE(lock.IsLocked());
  EXPECT_TRUE(other.Run([&] { return lock.TryLock(); }));
  EXPECT_FALSE(lock.TryLock());
  // The release runs on the other thread because that thread has the hold.
  other.Run([&] { lock.Unlock(); });
  EXPECT_FALSE(lock.IsLocked());
}

TEST(FerroxRecursiveLockGuard, HoldsOnceAndReleasesAtScopeEnd) {
  FerroxRecursiveLock lock;
  {
    FerroxRecursiveLockGuard guard(&lock);
    guard.Lock();  // held already: not taken twice
    EXPECT_TRUE(lock.IsLocked());
    // One Unlock frees the lock even after the extra Lock call, so the guard has a single hold and
    // no count.
    guard.Unlock();
    EXPECT_FALSE(lock.IsLocked());
    guard.Unlock();
    // Taken again so that the end of the scope has a hold to release.
    guard.Lock();
    EXPECT_TRUE(guard.IsHeld());
  }
  EXPECT_FALSE(lock.IsLocked());
  {
    // With false the guard starts without the lock, and its destructor must then release nothing.
    FerroxRecursiveLockGuard guard(&lock, false);
    EXPECT_FALSE(lock.IsLocked());
  }
  EXPECT_FALSE(lock.IsLocked());
}

}  // namespace
