#pragma once
// What the thread sanitizer makes of a value one thread writes and another then reads, with the
// given steps around each access: a lock, an event or a wait hands the value over when it
// orders the two threads, and a race is reported when nothing of theirs does. The reader
// starts after the writer has finished, told through a relaxed atomic the sanitizer takes no
// order from, so that only the steps can order them (and a race shows however the threads are
// scheduled).
//
// EXPECT_RACE_REPORTED and EXPECT_NO_RACE_REPORTED run the pair in a child process of the test,
// whose reports come back to the test (the suite runner would count them as faults of the
// suite); the first expects a data race to be reported, the second the child to end clean.
// They only mean something under the thread sanitizer: callers skip them elsewhere.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>

#include "SanitizerReportsToStderr.h"

namespace testsupport {

struct WriteThenReadSteps {
  std::function<void()> beforeWrite = [] {};
  std::function<void()> afterWrite = [] {};
  std::function<void()> beforeRead = [] {};
  std::function<void()> afterRead = [] {};
};

// Runs the writer and then the reader on two threads of their own; answers the value read.
inline int WriteThenRead(const WriteThenReadSteps& steps) {
  int value = 0;
  int read = -1;
  std::atomic<bool> written{false};
  std::thread writer([&] {
    steps.beforeWrite();
    value = 42;
    steps.afterWrite();
    written.store(true, std::memory_order_relaxed);
  });
  std::thread reader([&] {
    while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
    steps.beforeRead();
    read = value;
    steps.afterRead();
  });
  writer.join();
  reader.join();
  return read;
}

// The end of a child of the checks below: with the sanitizer's exit status when it reported.
[[noreturn]] inline void EndRaceChild(int read) {
  std::fprintf(stderr, "read %d\n", read);
  std::fflush(nullptr);
  _exit(0);
}

}  // namespace testsupport

#define EXPECT_RACE_REPORTED(steps)                                                         \
  do {                                                                                      \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                         \
    EXPECT_EXIT(                                                                            \
        {                                                                                   \
          testsupport::SanitizerReportsToStderr();                                          \
          testsupport::EndRaceChild(testsupport::WriteThenRead(steps));                     \
        },                                                                                  \
        [](int status) { return WIFEXITED(status); }, "WARNING: ThreadSanitizer: data race"); \
  } while (false)

#define EXPECT_NO_RACE_REPORTED(steps)                                                  \
  do {                                                                                  \
    GTEST_FLAG_SET(death_test_style, "threadsafe");                                     \
    EXPECT_EXIT(                                                                        \
        {                                                                               \
          testsupport::SanitizerReportsToStderr();                                      \
          testsupport::EndRaceChild(testsupport::WriteThenRead(steps));                 \
        },                                                                              \
        testing::ExitedWithCode(0), "read 42");                                         \
  } while (false)
