// What the thread sanitizer sees of the waitable objects: each hands data over between the
// threads that use it, and objects of their own order nothing between two threads. The checks
// run only in the sanitizer's build; the objects' own behaviour is tested in SyncTest.cpp.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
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

// The same objects hand the value over when both threads use the same one.
TEST(PlatformSyncOrderDeathTest, EachObjectHandsOverBetweenItsUsers) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  Handle manual = CreateEvent(true, false), automatic = CreateEvent(false, false);
  Handle other = CreateEvent(true, false);
  Handle semaphore = CreateSemaphore(0, 1);
  Handle mutex = CreateMutex(false), abandoned = CreateMutex(false);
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
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NO_RACE_REPORTED(c.steps);
  }
}

// A thread's end hands over what the thread wrote to whoever waits for it.
TEST(PlatformSyncOrderDeathTest, AThreadsEndHandsOverWhatItWrote) {
  if (!kThreadSanitizer) GTEST_SKIP() << kOnlyThreadSanitizer;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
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
        WaitForSingle(t, Infinite);
        CloseHandle(t);
        testsupport::EndRaceChild(value);
      },
      testing::ExitedWithCode(0), "read 42");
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
