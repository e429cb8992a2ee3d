// What the thread sanitizer sees of the waitable objects: each hands data over between the
// threads that use it, and objects of their own order nothing between two threads. The checks
// run only in the sanitizer's build; the objects' own behaviour is tested in SyncTest.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WriteThenRead.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

using namespace platform;
using testsupport::WriteThenReadSteps;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif
constexpr const char* kOnlyThreadSanitizer = "what the thread sanitizer sees is checked in its build only";

struct OrderCase {
  std::string name;
  WriteThenReadSteps steps;
};

void TakeAndRelease(Handle mutex) {
  WaitForSingle(mutex, Infinite);
  ReleaseMutex(mutex);
}

// Starts a platform thread that does nothing, and waits for its end.
void RunEmptyThread() {
  Handle t = CreateThread([](void*) -> uint32_t { return 0; }, nullptr, false);
  WaitForSingle(t, Infinite);
  CloseHandle(t);
}

// Starts the maker of the threads that lowered threads start (ThreadMaker.h), as the first
// lowering of a thread does; false when the process runs at the lowest priority already.
bool StartTheMaker() {
  if (getpriority(PRIO_PROCESS, 0) >= 19) return false;
  Handle t = CreateThread([](void*) -> uint32_t { return 0; }, nullptr, true);
  SetThreadPriority(t, -15);
  CancelThreadStart(t);
  WaitForSingle(t, Infinite);
  CloseHandle(t);
  return true;
}

void LowerThisThread() { setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19); }

}  // namespace

// The writer works one object and the reader another of the same kind: the race between them is
// reported.
TEST(PlatformSyncOrderDeathTest, ObjectsOfTheirOwnOrderNothing) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  Handle events[2] = {CreateEvent(true, false), CreateEvent(false, true)};
  Handle semaphores[2] = {CreateSemaphore(0, 1), CreateSemaphore(1, 1)};
  Handle mutexes[2] = {CreateMutex(false), CreateMutex(false)};
  std::vector<OrderCase> cases = {
      {"one event set, another reset",
       {.afterWrite = [&] { SetEvent(events[0]); }, .beforeRead = [&] { ResetEvent(events[1]); }}},
      {"one event set, another taken",
       {.afterWrite = [&] { SetEvent(events[0]); }, .beforeRead = [&] { WaitForSingle(events[1], 0); }}},
      {"one semaphore released, another taken",
       {.afterWrite = [&] { ReleaseSemaphore(semaphores[0], 1); },
        .beforeRead = [&] { WaitForSingle(semaphores[1], 0); }}},
      {"one mutex taken and released, then another",
       {.afterWrite = [&] { TakeAndRelease(mutexes[0]); }, .beforeRead = [&] { TakeAndRelease(mutexes[1]); }}},
      {"each side starts a thread and waits for its end", {.afterWrite = RunEmptyThread, .beforeRead = RunEmptyThread}},
  };
  if (StartTheMaker()) {
    auto startLowered = [] {
      LowerThisThread();
      RunEmptyThread();
    };
    cases.push_back({"each side lowered, starting a thread", {.afterWrite = startLowered, .beforeRead = startLowered}});
  }
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_RACE_REPORTED(c.steps);
  }
}

// Uses of one object that hand nothing over order nothing either: the object's own lock is not
// an order between the threads that pass through it.
TEST(PlatformSyncOrderDeathTest, UsesOfOneObjectThatHandNothingOverOrderNothing) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  Handle event = CreateEvent(true, false), unset = CreateEvent(true, false);
  Handle semaphore = CreateSemaphore(0, 2);
  Handle mutex = CreateMutex(false);
  Handle ended = CreateThread([](void*) -> uint32_t { return 0; }, nullptr, false);
  WaitForSingle(ended, Infinite);
  auto exitCode = [&] {
    uint32_t code = 0;
    GetExitCodeThread(ended, &code);
  };
  const std::vector<OrderCase> cases = {
      {"one event set on both sides",
       {.afterWrite = [&] { SetEvent(event); }, .beforeRead = [&] { SetEvent(event); }}},
      {"one event set, then reset", {.afterWrite = [&] { SetEvent(event); }, .beforeRead = [&] { ResetEvent(event); }}},
      {"one semaphore released on both sides",
       {.afterWrite = [&] { ReleaseSemaphore(semaphore, 1); },
        .beforeRead = [&] { ReleaseSemaphore(semaphore, 1); }}},
      {"both sides time out on one unset event",
       {.afterWrite = [&] { WaitForSingle(unset, 0); }, .beforeRead = [&] { WaitForSingle(unset, 0); }}},
      {"the reader fails to release a mutex it does not hold",
       {.beforeWrite = [&] { WaitForSingle(mutex, Infinite); },
        .afterWrite = [&] { ReleaseMutex(mutex); },
        .beforeRead = [&] { ReleaseMutex(mutex); }}},
      {"both sides read an ended thread's exit code", {.afterWrite = exitCode, .beforeRead = exitCode}},
      {"both sides wait for an ended thread",
       {.afterWrite = [&] { WaitForSingle(ended, Infinite); }, .beforeRead = [&] { WaitForSingle(ended, Infinite); }}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_RACE_REPORTED(c.steps);
  }
}

// The platform's one-time set-up runs on the first thread that makes an object or waits: that
// thread is not ordered before every thread that comes by later. Nothing is made before the
// check, so that the writer's object is the first of the child process.
TEST(PlatformSyncOrderDeathTest, TheOneTimeSetUpOrdersNothing) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  auto makeOne = [] { CloseHandle(CreateEvent(false, false)); };
  EXPECT_RACE_REPORTED((WriteThenReadSteps{.afterWrite = makeOne, .beforeRead = makeOne}));
}

// The maker of the threads that lowered threads start (ThreadMaker.h) is started by the first
// lowering: what that thread did is not handed to the threads the maker makes later for others.
TEST(PlatformSyncOrderDeathTest, TheMakerHandsNothingFromItsStarterOn) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  if (getpriority(PRIO_PROCESS, 0) >= 19) GTEST_SKIP() << "the process runs at the lowest priority already";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testsupport::SanitizerReportsToStderr();
        static int value = 0;
        static int read = 0;
        std::atomic<bool> started{false};  // relaxed: no order for the sanitizer
        std::thread starter([&] {
          value = 42;
          StartTheMaker();
          started.store(true, std::memory_order_relaxed);
        });
        while (!started.load(std::memory_order_relaxed)) std::this_thread::yield();
        LowerThisThread();
        Handle t = CreateThread(
            [](void*) -> uint32_t {
              read = value;
              return 0;
            },
            nullptr, false);
        WaitForSingle(t, Infinite);
        CloseHandle(t);
        starter.join();
        testsupport::EndRaceChild(read);
      },
      [](int status) { return WIFEXITED(status); }, "WARNING: ThreadSanitizer: data race");
}

// The same objects hand the value over when both threads use the same one.
TEST(PlatformSyncOrderDeathTest, EachObjectHandsOverBetweenItsUsers) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  Handle manual = CreateEvent(true, false), automatic = CreateEvent(false, false);
  Handle other = CreateEvent(true, false);
  Handle semaphore = CreateSemaphore(0, 1);
  Handle mutex = CreateMutex(false), abandoned = CreateMutex(false);
  const std::string name = "brov-test/order-" + std::to_string(getpid());
  const std::string madeName = name + "-made";
  Handle named = nullptr, opened = nullptr, made = nullptr, found = nullptr;
  const std::vector<OrderCase> cases = {
      {"a manual-reset event",
       {.afterWrite = [&] { SetEvent(manual); }, .beforeRead = [&] { WaitForSingle(manual, Infinite); }}},
      {"an auto-reset event",
       {.afterWrite = [&] { SetEvent(automatic); }, .beforeRead = [&] { WaitForSingle(automatic, Infinite); }}},
      {"an event among others in a wait for any",
       {.afterWrite = [&] { SetEvent(manual); },
        .beforeRead = [&] {
          Handle both[2] = {other, manual};
          WaitForMultiple(2, both, false, Infinite);
        }}},
      {"a semaphore",
       {.afterWrite = [&] { ReleaseSemaphore(semaphore, 1); },
        .beforeRead = [&] { WaitForSingle(semaphore, Infinite); }}},
      {"a mutex",
       {.beforeWrite = [&] { WaitForSingle(mutex, Infinite); },
        .afterWrite = [&] { ReleaseMutex(mutex); },
        .beforeRead = [&] { WaitForSingle(mutex, Infinite); },
        .afterRead = [&] { ReleaseMutex(mutex); }}},
      {"a mutex its owner ended holding",
       {.beforeWrite = [&] { WaitForSingle(abandoned, Infinite); },
        .beforeRead = [&] { WaitForSingle(abandoned, Infinite); },
        .afterRead = [&] { ReleaseMutex(abandoned); }}},
      {"an event in a wait for all",
       {.afterWrite = [&] { SetEvent(manual); },
        .beforeRead = [&] {
          Handle both[2] = {semaphore, manual};
          ReleaseSemaphore(semaphore, 1);
          WaitForMultiple(2, both, true, Infinite);
        }}},
      {"a named mutex the reader opened by its name",
       {.beforeWrite = [&] { named = CreateNamedMutex(name.c_str(), true, nullptr); },
        .afterWrite = [&] { ReleaseMutex(named); },
        .beforeRead =
            [&] {
              opened = CreateNamedMutex(name.c_str(), false, nullptr);
              WaitForSingle(opened, Infinite);
            },
        .afterRead =
            [&] {
              ReleaseMutex(opened);
              CloseHandle(opened);
              CloseHandle(named);
            }}},
      // The maker's handle stays open for the child's life: its store comes after the making.
      {"the making of a named mutex, to the thread that opens it by its name",
       {.afterWrite = [&] { made = CreateNamedMutex(madeName.c_str(), false, nullptr); },
        .beforeRead = [&] { found = CreateNamedMutex(madeName.c_str(), false, nullptr); },
        .afterRead = [&] { CloseHandle(found); }}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_RACE_REPORTED(c.steps);
  }
}

// A thread's end hands over what the thread wrote to whoever sees it: by waiting for it, alone or
// among other objects, or by reading its exit code until it is no longer StillActive.
TEST(PlatformSyncOrderDeathTest, AThreadsEndHandsOverWhatItWrote) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* name;
    void (*seeEnd)(Handle thread);
  } cases[] = {
      {"a wait for it", [](Handle t) { WaitForSingle(t, Infinite); }},
      {"a wait for any, beside an unset event",
       [](Handle t) {
         Handle both[2] = {CreateEvent(true, false), t};
         WaitForMultiple(2, both, false, Infinite);
       }},
      {"a wait for all, beside a set event",
       [](Handle t) {
         Handle both[2] = {CreateEvent(true, true), t};
         WaitForMultiple(2, both, true, Infinite);
       }},
      {"its exit code, read until it has ended",
       [](Handle t) {
         uint32_t code = StillActive;
         while (GetExitCodeThread(t, &code) && code == StillActive) std::this_thread::yield();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          testsupport::SanitizerReportsToStderr();
          static int value = 0;
          Handle t = CreateThread(
              [](void*) -> uint32_t {
                value = 42;
                return 0;
              },
              nullptr, false);
          c.seeEnd(t);
          CloseHandle(t);
          testsupport::EndRaceChild(value);
        },
        testing::ExitedWithCode(0), "read 42");
  }
}

// A thread that a lowered thread starts is made by another thread (ThreadMaker.h), and still sees
// what its starter wrote before starting it.
TEST(PlatformSyncOrderDeathTest, AThreadStartedFromALoweredThreadSeesWhatItsStarterWrote) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  if (!StartTheMaker()) GTEST_SKIP() << "the process runs at the lowest priority already";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        testsupport::SanitizerReportsToStderr();
        static int value = 0;
        static int read = 0;
        LowerThisThread();
        value = 42;
        Handle t = CreateThread(
            [](void*) -> uint32_t {
              read = value;
              return 0;
            },
            nullptr, false);
        WaitForSingle(t, Infinite);
        CloseHandle(t);
        testsupport::EndRaceChild(read);
      },
      testing::ExitedWithCode(0), "read 42");
}
