#include "platform/Sync.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SyncInternal.h"
#include "platform/Thread.h"

using namespace platform;

namespace {

// Runs fn on a thread of its own; the handle signals when it has returned.
template <typename F>
Handle SpawnThread(F* fn) {
  return CreateThread([](void* p) -> uint32_t { return (*static_cast<F*>(p))(); }, fn, false);
}

void Join(Handle thread) {
  ASSERT_EQ(WaitForSingle(thread, Infinite), WaitObject0);
  CloseHandle(thread);
}

std::string UniqueMutexName(const char* what) { return std::string("brov-test-") + what + "-" + std::to_string(getpid()); }

// Answers once a wait on the object has registered with it (and holds its reference).
void AwaitWaiter(Handle object) {
  for (;;) {
    {
      detail::ObjectGuard g(object);
      if (object->waiters) return;
    }
    std::this_thread::yield();
  }
}

}  // namespace

TEST(PlatformEvent, AutoResetReleasesOneWaiterPerSet) {
  Handle event = CreateEvent(false, false);
  Handle done = CreateSemaphore(0, 10);
  auto waiter = [&]() -> uint32_t {
    WaitForSingle(event, Infinite);
    ReleaseSemaphore(done, 1);
    return 0;
  };
  Handle a = SpawnThread(&waiter), b = SpawnThread(&waiter);
  SetEvent(event);
  EXPECT_EQ(WaitForSingle(done, Infinite), WaitObject0);
  SetEvent(event);
  EXPECT_EQ(WaitForSingle(done, Infinite), WaitObject0);
  Join(a);
  Join(b);
  // Each Set was taken by one waiter: had the first woken both, the second would have found
  // nobody and the event would still be set.
  EXPECT_EQ(WaitForSingle(event, 0), WaitTimeout) << "one Set woke two waiters";
  CloseHandle(event);
  CloseHandle(done);
}

TEST(PlatformEvent, ManualResetReleasesAllUntilReset) {
  Handle event = CreateEvent(true, false);
  Handle done = CreateSemaphore(0, 10);
  auto waiter = [&]() -> uint32_t {
    WaitForSingle(event, Infinite);
    ReleaseSemaphore(done, 1);
    return 0;
  };
  Handle t[3] = {SpawnThread(&waiter), SpawnThread(&waiter), SpawnThread(&waiter)};
  SetEvent(event);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingle(done, Infinite), WaitObject0);
  for (Handle h : t) Join(h);
  EXPECT_EQ(WaitForSingle(event, 0), WaitObject0);
  ResetEvent(event);
  EXPECT_EQ(WaitForSingle(event, 0), WaitTimeout);
  CloseHandle(event);
  CloseHandle(done);
}

TEST(PlatformSemaphore, MaximumBoundsReleases) {
  Handle s = CreateSemaphore(0, 2);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(ReleaseSemaphore(s, 3));
  EXPECT_FALSE(ReleaseSemaphore(s, 0));
  int32_t previous = -1;
  EXPECT_TRUE(ReleaseSemaphore(s, 2, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(ReleaseSemaphore(s, 1)) << "already at its maximum";
  EXPECT_EQ(WaitForSingle(s, 0), WaitObject0);
  EXPECT_EQ(WaitForSingle(s, 0), WaitObject0);
  EXPECT_EQ(WaitForSingle(s, 0), WaitTimeout);
  CloseHandle(s);

  const int32_t bad[][2] = {{-1, 2}, {3, 2}, {0, 0}, {0, -5}};
  for (auto& b : bad) EXPECT_EQ(CreateSemaphore(b[0], b[1]), nullptr) << b[0] << "," << b[1];
}

TEST(PlatformMutex, ReentrantAndOwnedByOneThread) {
  Handle m = CreateMutex(false);
  ASSERT_EQ(WaitForSingle(m, 0), WaitObject0);
  ASSERT_EQ(WaitForSingle(m, 0), WaitObject0);
  uint32_t otherResult = 0;
  bool otherRelease = true;
  auto other = [&]() -> uint32_t {
    otherRelease = ReleaseMutex(m);
    otherResult = WaitForSingle(m, 0);
    return 0;
  };
  Join(SpawnThread(&other));
  EXPECT_FALSE(otherRelease) << "only the owner releases";
  EXPECT_EQ(otherResult, WaitTimeout);
  EXPECT_TRUE(ReleaseMutex(m));
  Join(SpawnThread(&other));
  EXPECT_EQ(otherResult, WaitTimeout) << "taken twice, released once: still held";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_FALSE(ReleaseMutex(m));
  CloseHandle(m);
}

// A mutex whose owning thread ends is handed on as abandoned, named or not.
TEST(PlatformMutex, ThreadEndingWhileOwningAbandons) {
  const std::string name = UniqueMutexName("abandon");
  bool existed = true;
  Handle mutexes[2] = {CreateMutex(false), CreateNamedMutex(name.c_str(), false, &existed)};
  ASSERT_NE(mutexes[1], nullptr);
  EXPECT_FALSE(existed);
  for (Handle m : mutexes) {
    auto owner = [&]() -> uint32_t { return WaitForSingle(m, Infinite); };
    Handle t = SpawnThread(&owner);
    ASSERT_EQ(WaitForSingle(t, Infinite), WaitObject0);
    uint32_t code = 1;
    EXPECT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, WaitObject0);
    CloseHandle(t);
    EXPECT_EQ(WaitForSingle(m, Infinite), WaitAbandoned0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingle(m, 0), WaitObject0);
    EXPECT_TRUE(ReleaseMutex(m));
    CloseHandle(m);
  }
}

// A mutex whose last handle another thread closes while it owns it stays its owner's until the
// owner lets it go, and is freed then (nobody can take it again), named or not. The name of a
// named one is free at once: the next creator makes it new and owns it.
TEST(PlatformMutex, AnOrphanedMutexIsFreedWhenItsOwnerLetsGo) {
  const std::string name = UniqueMutexName("orphan");
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "unnamed");
    const unsigned before = detail::LiveObjects();
    Handle m = named ? CreateNamedMutex(name.c_str(), false, nullptr) : CreateMutex(false);
    ASSERT_NE(m, nullptr);
    Handle taken = CreateEvent(true, false), closed = CreateEvent(true, false);
    bool released = false;
    auto owner = [&]() -> uint32_t {
      WaitForSingle(m, Infinite);
      SetEvent(taken);
      WaitForSingle(closed, Infinite);
      released = ReleaseMutex(m);  // through the handle its closer closed
      return 0;
    };
    Handle t = SpawnThread(&owner);
    ASSERT_EQ(WaitForSingle(taken, Infinite), WaitObject0);
    CloseHandle(m);
    EXPECT_EQ(detail::LiveObjects(), before + 4) << "the owner's mutex, two events and the thread";
    if (named) {
      bool existed = true;
      Handle again = CreateNamedMutex(name.c_str(), true, &existed);
      ASSERT_NE(again, nullptr);
      EXPECT_FALSE(existed) << "the orphaned mutex kept its name";
      EXPECT_NE(again, m);
      EXPECT_TRUE(ReleaseMutex(again)) << "the new creator was not made owner";
      ASSERT_EQ(WaitForSingle(again, 0), WaitObject0) << "new, so not abandoned";
      SetEvent(closed);
      Join(t);
      EXPECT_TRUE(released);
      EXPECT_TRUE(ReleaseMutex(again));
      CloseHandle(again);
    } else {
      SetEvent(closed);
      Join(t);
      EXPECT_TRUE(released);
    }
    CloseHandle(taken);
    CloseHandle(closed);
    EXPECT_EQ(detail::LiveObjects(), before) << "the orphaned mutex was not freed";
  }
}

// A mutex lives while it is owned, also when its last handle goes first: taken again by its owner
// after another thread closed it, or taken by a wait that slept on it when it was closed. Every
// release through the closed handle answers true, and the last one frees it, named or not.
TEST(PlatformMutex, AMutexLivesWhileItIsOwned) {
  const std::string name = UniqueMutexName("owned");
  const struct {
    const char* name;
    bool named;
    bool waitAsleep;  // else the owner takes it again after the close
  } cases[] = {
      {"unnamed, taken again by its owner", false, false},
      {"named, taken again by its owner", true, false},
      {"unnamed, taken by a wait asleep at the close", false, true},
      {"named, taken by a wait asleep at the close", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned before = detail::LiveObjects();
    Handle m = c.named ? CreateNamedMutex(name.c_str(), false, nullptr) : CreateMutex(false);
    ASSERT_NE(m, nullptr);
    Handle taken = CreateEvent(true, false), closed = CreateEvent(true, false);
    uint32_t again = WaitFailed;
    int ownerReleases = 0, waiterReleases = 0;  // that answered true
    auto owner = [&]() -> uint32_t {
      WaitForSingle(m, Infinite);
      SetEvent(taken);
      WaitForSingle(closed, Infinite);
      if (!c.waitAsleep) again = WaitForSingle(m, 0);
      ownerReleases += ReleaseMutex(m);
      if (!c.waitAsleep) ownerReleases += ReleaseMutex(m);
      return 0;
    };
    auto waiter = [&]() -> uint32_t {
      again = WaitForSingle(m, Infinite);
      waiterReleases += ReleaseMutex(m);
      return 0;
    };
    Handle t = SpawnThread(&owner);
    ASSERT_EQ(WaitForSingle(taken, Infinite), WaitObject0);
    Handle w = nullptr;
    if (c.waitAsleep) {
      w = SpawnThread(&waiter);
      AwaitWaiter(m);
    }
    CloseHandle(m);
    SetEvent(closed);
    Join(t);
    if (w) Join(w);
    EXPECT_EQ(again, WaitObject0);
    EXPECT_EQ(ownerReleases, c.waitAsleep ? 1 : 2);
    EXPECT_EQ(waiterReleases, c.waitAsleep ? 1 : 0);
    CloseHandle(taken);
    CloseHandle(closed);
    EXPECT_EQ(detail::LiveObjects(), before) << "the mutex was not freed at its last release";
  }
}

// A wait over objects of every kind, all but the named mutex closed by another thread while it
// sleeps (the thread ends then too): the wait frees those whose last reference it held, and
// reads none of them after. The mutex whose handle went stays its taker's until released.
TEST(PlatformWait, OverObjectsClosedWhileItSleeps) {
  const std::string name = UniqueMutexName("closed-meanwhile");
  for (const bool waitAll : {false, true}) {
    SCOPED_TRACE(waitAll ? "wait for all" : "wait for any");
    const unsigned before = detail::LiveObjects();
    Handle named = CreateNamedMutex(name.c_str(), true, nullptr);
    ASSERT_NE(named, nullptr);
    Handle mutex = CreateMutex(true);
    Handle event = CreateEvent(true, false);
    Handle semaphore = CreateSemaphore(0, 1);
    Handle finish = CreateEvent(true, false);
    auto worker = [&]() -> uint32_t { return WaitForSingle(finish, Infinite); };
    Handle thread = SpawnThread(&worker);
    Handle all[5] = {named, event, semaphore, mutex, thread};
    uint32_t result = WaitFailed;
    bool releasedNamed = false, releasedMutex = false;
    auto waiter = [&]() -> uint32_t {
      result = WaitForMultiple(5, all, waitAll, Infinite);
      if (result == WaitObject0 && waitAll) {
        releasedNamed = ReleaseMutex(named);
        releasedMutex = ReleaseMutex(mutex);
      }
      return 0;
    };
    Handle w = SpawnThread(&waiter);
    AwaitWaiter(event);
    if (waitAll) {
      SetEvent(event);
      ReleaseSemaphore(semaphore, 1);
      ReleaseMutex(mutex);
      ReleaseMutex(named);
    }
    CloseHandle(event);
    CloseHandle(semaphore);
    CloseHandle(mutex);
    CloseHandle(thread);
    SetEvent(finish);  // the thread ends: the wait holds its last reference
    Join(w);
    if (waitAll) {
      EXPECT_EQ(result, WaitObject0);
      EXPECT_TRUE(releasedNamed);
      EXPECT_TRUE(releasedMutex);
    } else {
      EXPECT_EQ(result, WaitObject0 + 4) << "only the thread's end was signalled";
      EXPECT_TRUE(ReleaseMutex(mutex)) << "this thread still owns the mutex whose handle it closed";
      EXPECT_TRUE(ReleaseMutex(named));
    }
    CloseHandle(named);
    CloseHandle(finish);
    EXPECT_EQ(detail::LiveObjects(), before);
  }
}

TEST(PlatformWait, AnyTakesTheFirstSignalledOnly) {
  Handle e[3] = {CreateEvent(false, false), CreateEvent(false, false), CreateEvent(false, false)};
  EXPECT_EQ(WaitForMultiple(3, e, false, 0), WaitTimeout);
  SetEvent(e[1]);
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultiple(3, e, false, 0), WaitObject0 + 1);
  EXPECT_EQ(WaitForSingle(e[1], 0), WaitTimeout) << "taken by the wait";
  EXPECT_EQ(WaitForSingle(e[2], 0), WaitObject0) << "left alone";
  for (Handle h : e) CloseHandle(h);
}

TEST(PlatformWait, AllTakesEverythingOrNothing) {
  Handle m = CreateMutex(false);
  Handle e = CreateEvent(false, true);
  Handle s = CreateSemaphore(1, 1);
  Handle set[3] = {e, m, s};
  Handle taken = CreateEvent(true, false), release = CreateEvent(true, false);
  auto holder = [&]() -> uint32_t {
    WaitForSingle(m, Infinite);
    SetEvent(taken);
    WaitForSingle(release, Infinite);
    ReleaseMutex(m);
    return 0;
  };
  Handle t = SpawnThread(&holder);
  WaitForSingle(taken, Infinite);
  EXPECT_EQ(WaitForMultiple(3, set, true, 20), WaitTimeout);
  EXPECT_EQ(WaitForSingle(e, 0), WaitObject0) << "a failed wait-all took the event";
  SetEvent(e);

  // The holder lets go while we wait: the wait-all completes and takes all three.
  uint32_t result = WaitFailed;
  auto waiter = [&]() -> uint32_t {
    result = WaitForMultiple(3, set, true, Infinite);
    bool own = ReleaseMutex(m);
    return own ? 1 : 0;
  };
  Handle w = SpawnThread(&waiter);
  SetEvent(release);
  Join(t);
  ASSERT_EQ(WaitForSingle(w, Infinite), WaitObject0);
  uint32_t code = 0;
  GetExitCodeThread(w, &code);
  CloseHandle(w);
  EXPECT_EQ(result, WaitObject0);
  EXPECT_EQ(code, 1u) << "the wait-all made the waiter own the mutex";
  EXPECT_EQ(WaitForSingle(e, 0), WaitTimeout);
  EXPECT_EQ(WaitForSingle(s, 0), WaitTimeout);

  Handle twice[2] = {e, e};
  EXPECT_EQ(WaitForMultiple(2, twice, true, 0), WaitFailed);
  EXPECT_EQ(WaitForMultiple(0, set, false, 0), WaitFailed);
  for (Handle h : {m, e, s, taken, release}) CloseHandle(h);
}

// A wait over the most objects it takes, by a thread that holds another lock: every object's
// lock and the caller's are held at once, more than the thread sanitizer counts of pthread locks.
TEST(PlatformWait, OverTheMostObjectsWhileTheCallerHoldsALock) {
  std::vector<Handle> events;
  for (uint32_t i = 0; i < MaximumWaitObjects; ++i) events.push_back(CreateEvent(true, true));
  std::mutex held;
  std::lock_guard<std::mutex> guard(held);
  EXPECT_EQ(WaitForMultiple(MaximumWaitObjects, events.data(), true, 0), WaitObject0);
  ResetEvent(events.back());
  EXPECT_EQ(WaitForMultiple(MaximumWaitObjects, events.data(), true, 0), WaitTimeout);
  EXPECT_EQ(WaitForMultiple(MaximumWaitObjects, events.data(), false, 0), WaitObject0);
  for (Handle h : events) CloseHandle(h);
}

// A fork waits until every object is whole, holding each one's lock: with many objects alive it
// still goes through, and the child uses them.
TEST(PlatformProcess, ForkWithManyLiveObjects) {
  std::vector<Handle> events;
  for (int i = 0; i < 100; ++i) events.push_back(CreateEvent(false, false));
  Handle named = CreateNamedMutex(UniqueMutexName("fork").c_str(), true, nullptr);
  ASSERT_NE(named, nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool set = SetEvent(events[99]) && WaitForSingle(events[99], 0) == WaitObject0;
    const bool notHeld = !ReleaseMutex(named);  // the parent's thread holds it, not the child
    _exit(set && notHeld ? 0 : 1);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_TRUE(ReleaseMutex(named));
  CloseHandle(named);
  for (Handle h : events) CloseHandle(h);
}

TEST(PlatformThread, SuspendedThreadRunsOnlyWhenResumed) {
  std::atomic<int> runs{0};
  auto proc = [](void* p) -> uint32_t {
    ++*static_cast<std::atomic<int>*>(p);
    return 7;
  };
  uint32_t id = 0;
  Handle t = CreateThread(proc, &runs, true, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, CurrentThreadId());
  uint32_t code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, StillActive);
  EXPECT_EQ(WaitForSingle(t, 0), WaitTimeout);
  // Lower priorities become a higher nice value of that thread alone.
  const int base = getpriority(PRIO_PROCESS, 0);
  if (base <= 10) {
    EXPECT_TRUE(SetThreadPriority(t, -2));
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(id)), 10);
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base) << "the caller's own priority moved";
  }
  EXPECT_TRUE(ResumeThread(t));
  EXPECT_EQ(WaitForSingle(t, Infinite), WaitObject0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 7u);
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(CancelThreadStart(t)) << "already ran";
  CloseHandle(t);

  // Never resumed: cancelling ends it without running the procedure.
  t = CreateThread(proc, &runs, true);
  EXPECT_TRUE(CancelThreadStart(t));
  EXPECT_EQ(WaitForSingle(t, Infinite), WaitObject0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(ResumeThread(t));
  EXPECT_EQ(runs.load(), 1);
  CloseHandle(t);
}

namespace {

// The nice values of a lowered thread and of the thread it starts.
struct LoweredStart {
  int lowered = -100;
  int started = -100;
};

// Starts a thread at idle priority that starts another; answers what each ran at.
LoweredStart StartFromALoweredThread() {
  LoweredStart seen;
  auto lowered = [](void* p) -> uint32_t {
    auto* out = static_cast<LoweredStart*>(p);
    out->lowered = getpriority(PRIO_PROCESS, 0);
    Handle inner = CreateThread(
        [](void* q) -> uint32_t {
          static_cast<LoweredStart*>(q)->started = getpriority(PRIO_PROCESS, 0);
          return 0;
        },
        out, false);
    if (!inner) return 1;
    WaitForSingle(inner, Infinite);
    CloseHandle(inner);
    return 0;
  };
  Handle t = CreateThread(lowered, &seen, true);
  if (!t) return seen;
  SetThreadPriority(t, -15);
  ResumeThread(t);
  WaitForSingle(t, Infinite);
  CloseHandle(t);
  return seen;
}

}  // namespace

// A new thread takes its creator's nice value here, and a lowered thread may not raise it again:
// the threads an idle worker starts (its transfers) still run at the process's priority, also in
// the child of a fork, where the parent's helper thread does not run.
TEST(PlatformThread, ALoweredThreadStartsThreadsAtTheProcessPriority) {
  const int base = getpriority(PRIO_PROCESS, 0);
  if (base >= 19) GTEST_SKIP() << "the process runs at the lowest priority already";
  const LoweredStart seen = StartFromALoweredThread();
  EXPECT_EQ(seen.lowered, 19);
  EXPECT_EQ(seen.started, base);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), base);

  // The thread sanitizer starts no thread in the child of a process with threads.
#if !defined(__SANITIZE_THREAD__)
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(60);  // a wait for a helper that is not there ends the child
    const LoweredStart inChild = StartFromALoweredThread();
    _exit(inChild.lowered == 19 && inChild.started == base ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
#endif
}

TEST(PlatformThread, ExitThreadUnwindsAndSetsTheCode) {
  struct Flag {
    bool* set;
    ~Flag() { *set = true; }
  };
  bool unwound = false;
  auto proc = [](void* p) -> uint32_t {
    Flag f{static_cast<bool*>(p)};
    ExitThread(42);
  };
  Handle t = CreateThread(proc, &unwound, false);
  ASSERT_EQ(WaitForSingle(t, Infinite), WaitObject0);
  uint32_t code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(unwound);
  CloseHandle(t);
}

TEST(PlatformProcess, IdsLivenessAndPath) {
  EXPECT_EQ(CurrentProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_EQ(CurrentThreadId(), static_cast<uint32_t>(gettid()));
  EXPECT_TRUE(IsProcessAlive(CurrentProcessId()));
  EXPECT_FALSE(IsProcessAlive(0));
  EXPECT_FALSE(IsProcessAlive(0xFFFFFFFFu));

  // A forked child answers its own ids, not the ones its parent had asked for.
  pid_t child = fork();
  if (child == 0)
    _exit(CurrentProcessId() == static_cast<uint32_t>(getpid()) && CurrentThreadId() == static_cast<uint32_t>(gettid()) ? 0 : 1);
  ASSERT_GT(child, 0);
  // Ended but not yet collected: a zombie counts as ended.
  siginfo_t info;
  ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_FALSE(IsProcessAlive(static_cast<uint32_t>(child)));
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(IsProcessAlive(static_cast<uint32_t>(child)));

  char path[4096];
  ASSERT_TRUE(ExecutablePath(path, sizeof path));
  EXPECT_EQ(path[0], '/');
  EXPECT_NE(std::string(path).find("platform_tests"), std::string::npos);
  char small[4] = "abc";
  EXPECT_FALSE(ExecutablePath(small, sizeof small));
  EXPECT_EQ(small[0], 0);
}
