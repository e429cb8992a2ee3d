/*
 * Checks a thread's life from suspended start to exit code, along with process liveness, the
 * clocks and the module path. Threads that need a pointer to their own object are made suspended,
 * given that pointer and then resumed. An event tells the test when the thread is running, and
 * only then is it stopped, by Terminate or by the destructor. Stopping is cooperative: the loop
 * polls CheckStop, and a wait list can include the thread itself to be woken by the request.
 */
#include "brov/base/Thread.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "brov/base/files/ModulePath.h"
#include "brov/base/SyncObjectList.h"
#include "brov/base/Time.h"
#include "platform/Clock.h"

namespace {

struct Loop {
  // A plain pointer, so it must be set before Resume; the loop uses it without a null check.
  Brov::Thread* self = nullptr;
  Brov::WEvent started{true, false};
  std::atomic<int> rounds{0};
  std::atomic<bool> finished{false};
};

uint32_t LoopUntilStop(void* p) {
  Loop* loop = static_cast<Loop*>(p);
  loop->started.Set();
  while (!loop->self->CheckStop()) {
    ++loop->rounds;
    Brov::Time::Delay(1);
  }
  // Set only after the loop has seen the stop request, so a true value proves that the function
  // ran to its end.
  loop->finished = true;
  return 5;
}

uint32_t Count(void* p) {
  ++*static_cast<std::atomic<int>*>(p);
  return 9;
}

}  // namespace

TEST(BrovThread, DestructorEndsACheckStopLoop) {
  Loop loop;
  {
    Brov::Thread thread(&LoopUntilStop, &loop, false);
    loop.self = &thread;
    EXPECT_TRUE(thread.IsAlive()) << "alive while suspended";
    EXPECT_TRUE(thread.Resume());
    loop.started.Lock();
    EXPECT_TRUE(thread.IsAlive());
  }
  EXPECT_TRUE(loop.finished) << "the destructor returned before the thread ended";
}

TEST(BrovThread, TerminateAnswersTheExitCode) {
  Loop loop;
  Brov::Thread thread(&LoopUntilStop, &loop, false);
  loop.self = &thread;
  thread.Resume();
  loop.started.Lock();
  // 5 is returned only after CheckStop answered true, so Terminate must request the stop and wait
  // for the function to return.
  EXPECT_EQ(thread.Terminate(), 5u);
  EXPECT_FALSE(thread.IsAlive());
  EXPECT_TRUE(thread.Lock(0)) << "an ended thread is signalled";
  EXPECT_FALSE(thread.Unlock());
}

TEST(BrovThread, NeverResumedThreadEndsWithoutRunning) {
  std::atomic<int> runs{0};
  {
    Brov::Thread idle(&Count, &runs, false);
    EXPECT_TRUE(idle.IsAlive());
  }
  Brov::Thread terminated(&Count, &runs, false);
  // The function never ran, so there is no 9 to answer; the code is 0 and a later Resume is
  // refused.
  EXPECT_EQ(terminated.Terminate(), 0u);
  EXPECT_FALSE(terminated.IsAlive());
  EXPECT_FALSE(terminated.Resume());
  EXPECT_EQ(runs.load(), 0);

  Brov::Thread ran(&Count, &runs);
  EXPECT_TRUE(ran.Lock());
  EXPECT_FALSE(ran.IsAlive());
  // The thread has already ended, so this only answers the exit code it left.
  EXPECT_EQ(ran.Terminate(), 9u);
  EXPECT_EQ(runs.load(), 1);
}

TEST(BrovThread, ExitEndsTheThreadAndClearsAlive) {
  // The lambda has no return statement because Exit does not come back; its argument becomes the
  // exit code.
  Brov::Thread thread([](void*) -> uint32_t { Brov::Thread::Exit(17); }, nullptr);
  EXPECT_TRUE(thread.Lock());
  EXPECT_FALSE(thread.IsAlive());
  EXPECT_EQ(thread.Terminate(), 17u);
}

// A thread in a wait list wakes its waiter on a stop request.
TEST(BrovThread, StopRequestWakesAWaitList) {
  struct Waiter {
    Brov::Thread* self = nullptr;
    Brov::WEvent ready{true, false};
    Brov::WEvent never{false, false};
    std::atomic<uint32_t> result{0};
  } w;
  {
    Brov::Thread thread(
        [](void* p) -> uint32_t {
          Waiter* w = static_cast<Waiter*>(p);
          // `never` is not set by anyone, so only the stop request can end the wait. The thread is
          // at index 1, hence 0x10000001.
          Brov::SyncObject* objects[] = {&w->never, w->self};
          Brov::SyncObjectList list(objects, 2);
          w->ready.Set();
          w->result = list.Wait(0xFFFFFFFFu);
          return 0;
        },
        &w, false);
    w.self = &thread;
    thread.Resume();
    // Keeps the destructor's stop request from coming before the thread has built its list.
    w.ready.Lock();
  }
  EXPECT_EQ(w.result.load(), 0x10000001u);
}

TEST(BrovThread, IdsAndProcessLiveness) {
  EXPECT_EQ(Brov::Thread::GetProcessId(), static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(Brov::Thread::IsProcessAlive(Brov::Thread::GetProcessId()));
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  // An ended child keeps its process id until it is waited for, so it has to be reaped before the
  // liveness check.
  waitpid(child, nullptr, 0);
  EXPECT_FALSE(Brov::Thread::IsProcessAlive(static_cast<uint32_t>(child)));

  std::atomic<uint32_t> otherId{0};
  Brov::Thread other(
      [](void* p) -> uint32_t {
        *static_cast<std::atomic<uint32_t>*>(p) = Brov::Thread::GetCurrentId();
        return 0;
      },
      &otherId);
  other.Lock();
  EXPECT_NE(otherId.load(), 0u);
  EXPECT_NE(otherId.load(), Brov::Thread::GetCurrentId());

  // Records the calling thread as the main one.
  Brov::Thread::InitMainThread();
  EXPECT_EQ(Brov::Thread::GetMainThreadId(), Brov::Thread::GetCurrentId());
}

TEST(BrovTime, ClocksFollowTheTestClock) {
  platform::ManualClock clock;
  clock.SetMonotonicNanoseconds(2'500'000'000ull);
  clock.SetCalendarSeconds(1'700'000'000ull);
  platform::SetClock(&clock);
  EXPECT_EQ(Brov::Time::TimeStamp(), 1'700'000'000ull);
  EXPECT_DOUBLE_EQ(Brov::Time::GetSeconds(), 2.5);
  EXPECT_EQ(Brov::Time::GetTicks(), 2'500'000'000ull * Brov::Time::GetFrequency() / 1'000'000'000ull);
  // Picks a time at which the counter stands at 0x1'0000'0007. At a frequency of 1'000'000'000
  // that is the same number of nanoseconds, and its low 32 bits are 7.
  clock.SetMonotonicNanoseconds((0x1'0000'0007ull * 1'000'000'000ull) / Brov::Time::GetFrequency());
  EXPECT_EQ(Brov::Time::GetTicks32(), 7u) << "the low word of the counter";
  // The clock is a local object, so it must not stay installed after the test. The checks below
  // also need time that moves by itself.
  platform::SetClock(nullptr);

  double a = Brov::Time::GetSeconds();
  Brov::Time::Delay(2);
  EXPECT_GT(Brov::Time::GetSeconds(), a);
}

TEST(BrovModulePath, NamesTheRunningProgram) {
  char path[256];
  GetModulePath(path);
  // An absolute path also guarantees that strrchr finds a slash below.
  ASSERT_EQ(path[0], '/');
  const char* slash = std::strrchr(path, '/');
  EXPECT_STREQ(slash + 1, "brov_base_tests");
}
