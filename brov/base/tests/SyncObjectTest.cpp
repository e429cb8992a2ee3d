/*
 * Checks the waitable objects (events, semaphores, critical sections and mutexes), the guard that
 * locks one of them, and the list that waits on several. Most checks use Lock(0), which answers at
 * once, so the object's state can be read without blocking. A list wait answers a base value plus
 * the index of the object taken, with a different base for an abandoned mutex. The abandoned cases
 * are made by a thread that ends, or a forked child that is killed, while holding the mutex.
 */
#include "brov/base/SyncObject.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "brov/base/SyncLock.h"
#include "brov/base/SyncObjectList.h"
#include "brov/base/Thread.h"
#include "TempFolder.h"

namespace {

// Named objects made without a namespace live in this program's own run-time folder.
[[maybe_unused]] const bool gPrivateRuntime = testsupport::UsePrivateRuntimeFolder();

// Takes the mutex and returns holding it.
uint32_t TakeAndEnd(void* mutex) { return static_cast<Brov::Mutex*>(mutex)->Lock() ? 1 : 0; }

}  // namespace

TEST(BrovWEvent, LockZeroTakesASetAutoResetEvent) {
  Brov::WEvent set(false, true);
  EXPECT_TRUE(set.Lock(0));
  EXPECT_FALSE(set.Lock(0)) << "an auto-reset event is reset by the wait that took it";
  Brov::WEvent unset(false, false);
  EXPECT_FALSE(unset.Lock(0));
  EXPECT_TRUE(unset.Unlock());
  // An event accepts the plain Unlock but refuses one with a count.
  EXPECT_FALSE(unset.Unlock(1));

  Brov::WEvent manual(true, false);
  EXPECT_TRUE(manual.Set());
  EXPECT_TRUE(manual.Lock(0));
  EXPECT_TRUE(manual.Lock(0)) << "a manual-reset event stays set";
  EXPECT_TRUE(manual.Reset());
  EXPECT_FALSE(manual.Lock(0));
}

TEST(BrovSemaphore, MaximumRefusesTooManyUnits) {
  Brov::Semaphore s(0, 2);
  EXPECT_FALSE(s.Lock(0));
  // The refused call adds nothing: from 0 units with a maximum of 2, three are too many, and the
  // two released next still fit.
  EXPECT_FALSE(s.Unlock(3));
  EXPECT_TRUE(s.Unlock(2));
  EXPECT_TRUE(s.Lock(0));
  EXPECT_TRUE(s.Unlock());
  EXPECT_TRUE(s.Lock(0));
  EXPECT_TRUE(s.Lock(0));
  EXPECT_FALSE(s.Lock(0));

  Brov::Semaphore bad(3, 2);  // creation failed: no handle, nothing works
  EXPECT_EQ(bad.GetHandle(), nullptr);
  EXPECT_FALSE(bad.Lock(0));
  EXPECT_FALSE(bad.Unlock());
}

TEST(BrovCriticalSection, ReentrantAndExcludesOtherThreads) {
  // Declared ahead of the thread, so the section and the event outlive the thread that uses them.
  struct Shared {
    Brov::CriticalSection section{"test"};
    Brov::WEvent entered{true, false};
  } shared;
  EXPECT_EQ(shared.section.GetHandle(), nullptr);
  EXPECT_TRUE(shared.section.Lock(0));
  EXPECT_TRUE(shared.section.Lock(0));
  EXPECT_FALSE(shared.section.Unlock(1));
  {
    Brov::Thread other(
        [](void* p) -> uint32_t {
          Shared* s = static_cast<Shared*>(p);
          Brov::SyncLock lock(&s->section);
          s->entered.Set();
          return 0;
        },
        &shared);
    // Two Locks need two Unlocks. After this one the section is still held once, so the other
    // thread cannot get in and the timed wait has to fail.
    EXPECT_TRUE(shared.section.Unlock());
    EXPECT_FALSE(shared.entered.Lock(50)) << "entered while the section was still held once";
    EXPECT_TRUE(shared.section.Unlock());
    EXPECT_TRUE(shared.entered.Lock());
  }
}

TEST(BrovMutex, AbandonedMutexIsLockedAndReported) {
  Brov::Mutex mutex;
  {
    Brov::Thread owner(&TakeAndEnd, &mutex);
    // Locking a thread waits for it to end, so by now the mutex was left locked by a thread that
    // is gone. The exit code 1 then confirms that the thread really got it.
    ASSERT_TRUE(owner.Lock());
    EXPECT_EQ(owner.Terminate(), 1u);
  }
  {
    // The guard holds the abandoned mutex and releases it, so the next Lock is clean.
    Brov::SyncLock lock(&mutex);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_TRUE(mutex.WasAbandoned());
  }
  EXPECT_TRUE(mutex.Lock(0));
  EXPECT_FALSE(mutex.WasAbandoned());
  EXPECT_TRUE(mutex.Unlock());
  EXPECT_FALSE(mutex.Unlock()) << "not owned any more";
}

TEST(BrovSyncLock, PairsEachLockWithOneUnlock) {
  Brov::Semaphore s(1, 1);
  {
    Brov::SyncLock lock(&s);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_FALSE(s.Lock(0));
    EXPECT_FALSE(lock.Unlock()) << "answers whether it is still held";
    EXPECT_FALSE(lock.Unlock());
    EXPECT_TRUE(s.Lock(0));
  }
  // We took the unit back inside the block; a second release by the guard would have
  // filled the semaphore already.
  EXPECT_TRUE(s.Unlock()) << "the guard released twice";
  EXPECT_FALSE(s.Unlock());
  {
    Brov::SyncLock idle(&s, false);
    EXPECT_FALSE(idle.IsHeld());
  }
  EXPECT_TRUE(s.Lock(0)) << "a guard that never locked released nothing";
}

TEST(BrovSyncObjectList, WaitAnswersTheObjectTaken) {
  Brov::WEvent a(false, false), b(false, false), c(false, false);
  Brov::SyncObject* objects[] = {&a, &b, &c};
  Brov::SyncObjectList list(objects, 3);
  // 1 means that the time ran out with nothing taken.
  EXPECT_EQ(list.Wait(0), 1u);
  b.Set();
  // 0x10000000 plus the index of the object taken; b is at index 1.
  EXPECT_EQ(list.Wait(0), 0x10000001u);
  EXPECT_FALSE(list.IsAcquired(0));
  EXPECT_TRUE(list.IsAcquired(1));
  EXPECT_FALSE(list.IsAcquired(2));
  list.ReleaseAll();
  EXPECT_FALSE(list.IsAcquired(1)) << "an event's Unlock succeeds";

  a.Set();
  c.Set();
  EXPECT_EQ(list.Wait(0, true), 1u) << "wait-all with one missing takes nothing";
  // Taking a shows that the failed wait left it set. This Lock resets it, so it is set again
  // below, while c is still set from before.
  EXPECT_TRUE(a.Lock(0));
  a.Set();
  b.Set();
  // A successful wait for all of them answers the base value with index 0.
  EXPECT_EQ(list.Wait(0, true), 0x10000000u);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(list.IsAcquired(i));

  Brov::CriticalSection section;
  Brov::SyncObject* noHandle[] = {&a, &section};
  Brov::SyncObjectList bad(noHandle, 2);
  // A critical section has a null handle, so it cannot be waited on in a list, and the wait
  // answers 0.
  EXPECT_EQ(bad.Wait(0), 0u);
}

TEST(BrovSyncObjectList, AbandonedMutexInAList) {
  Brov::Mutex mutex;
  // The temporary thread is waited for in this statement, so the mutex is already abandoned when
  // the list is built.
  Brov::Thread(&TakeAndEnd, &mutex).Lock();
  Brov::WEvent event(false, false);
  Brov::SyncObject* objects[] = {&event, &mutex};
  {
    Brov::SyncObjectList list(objects, 2);
    // 0x20000000 marks an abandoned mutex, and the 1 is its index in the list.
    EXPECT_EQ(list.Wait(0xFFFFFFFFu), 0x20000001u);
    EXPECT_TRUE(list.IsAcquired(1));
  }
  // The list's destructor released it.
  EXPECT_TRUE(mutex.Lock(0));
  EXPECT_FALSE(mutex.WasAbandoned());
  mutex.Unlock();
}

// A forked child killed holding a named mutex: the parent's next wait over a list answers
// 0x20000000 + its index and the parent owns it.
TEST(BrovSyncObjectList, NamedMutexOfAKilledProcess) {
  const std::string name = "brov-sync-list-" + std::to_string(getpid());
  // Made before the fork, so the child must find the name in existence; the child checks that with
  // Existed.
  Brov::Mutex mine(false, name.c_str());
  ASSERT_NE(mine.GetHandle(), nullptr);
  EXPECT_FALSE(mine.Existed());
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    Brov::Mutex theirs(true, name.c_str());
    char r = theirs.Existed() && theirs.Lock() ? 'h' : 'f';
    if (write(fds[1], &r, 1) != 1) _exit(2);
    for (;;) pause();
  }
  ASSERT_GT(child, 0);
  // With the parent's write end closed, the read below gets end of file if the child dies early,
  // instead of blocking for good.
  close(fds[1]);
  char r = 0;
  // Blocks until the child has tried to take the mutex, so the Lock(0) below cannot run too early.
  ASSERT_EQ(read(fds[0], &r, 1), 1);
  close(fds[0]);
  ASSERT_EQ(r, 'h');
  EXPECT_FALSE(mine.Lock(0));
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);

  Brov::WEvent idle(false, false);
  Brov::SyncObject* objects[] = {&idle, &mine};
  Brov::SyncObjectList list(objects, 2);
  EXPECT_EQ(list.Wait(0xFFFFFFFFu), 0x20000001u);
  EXPECT_TRUE(mine.Unlock()) << "the wait made us the owner";
  EXPECT_TRUE(mine.Lock(0));
  EXPECT_FALSE(mine.WasAbandoned());
}
