// The test programs' common entry: a failed check and what the engine's guard takes fail the
// running test, on the test's thread and on engine threads; a test that expects a guarded fault
// says so and sees it handled as the program does.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "EngineTestHooks.h"
#include "ExceptionHandlerTestSupport.h"
#include "ExpectGuardedFault.h"
#include "brov/base/Array.h"
#include "brov/base/Assert.h"
#include "brov/base/Exception.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/base/Sanitizers.h"
#include "brov/base/Thread.h"

using Brov::ExceptionHandler;
using Brov::ExceptionReportPresenter;
using BrovTest::HandlerScope;
using BrovTest::RecordingPresenter;
using BrovTest::RecordingSink;
using testsupport::ExpectGuardedFault;

namespace {

int ThrowTrackFileEx(void*) { throw Brov::FileEx("Track.cpp", 42, "cannot read the track"); }
int ThrowForeign(void*) { throw std::runtime_error("not an engine error"); }

uint32_t ThrowOnThread(void*) { throw Brov::FileEx("Worker.cpp", 7, "worker failed"); }

uint32_t FaultOnThread(void*) {
  const int* p = nullptr;
  int value;
  // The processor's own load, which the undefined-behaviour sanitizer does not see first.
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(p) : "memory");
  return static_cast<uint32_t>(value);
}

void RunThread(Brov::Thread::Procedure procedure) {
  Brov::Thread thread(procedure, nullptr);
  thread.Lock();
}

#ifdef BROV_CHECKING
uint32_t FailACheck(void*) {
  BROV_ASSERT(false, "checked on thread %d", 2);
  return 0;
}

TEST(EngineTestHooks, AFailedCheckFailsTheRunningTestAtItsSite) {
  EXPECT_NONFATAL_FAILURE(BROV_ASSERT(1 + 1 == 3, "sum is %d", 2), "ASSERT( 1 + 1 == 3 ): sum is 2");
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(RunThread(FailACheck), "checked on thread 2");
  // A container read past its end is a failed check; the checking build still hands out a
  // default item.
  Brov::Array<int, 4> items;
  items.Add(5);
  int read = -1;
  EXPECT_NONFATAL_FAILURE(read = items[3], "Out of bounds, index=3");
  EXPECT_EQ(read, 0);
}
#endif

TEST(EngineTestHooks, WhatTheGuardTakesFailsTheRunningTest) {
  RecordingPresenter presenter(ExceptionReportPresenter::kContinue);
  RecordingSink sink;
  HandlerScope scope(&presenter, &sink);
  EXPECT_NONFATAL_FAILURE(ExceptionHandler::Protect(ThrowTrackFileEx, nullptr),
                          "Fatal error:\nFile: Track.cpp\nLine: 42\nClass: File\nReason: cannot read the track");
  EXPECT_NONFATAL_FAILURE(ExceptionHandler::Protect(ThrowForeign, nullptr),
                          "Class: std::runtime_error\nReason: Unhandled C++ exception: not an engine error");
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(RunThread(ThrowOnThread), "Reason: worker failed");
  // The program's handling is unchanged: the report was shown, the program goes on.
  EXPECT_EQ(presenter.shows, 3);
  EXPECT_FALSE(ExceptionHandler::IsTerminated());
}

TEST(EngineTestHooks, AnExpectedGuardedFaultIsCountedAndHandledAsInTheProgram) {
  RecordingPresenter presenter(ExceptionReportPresenter::kContinue);
  RecordingSink sink;
  HandlerScope scope(&presenter, &sink);
  ExpectGuardedFault expected;
  EXPECT_EQ(ExceptionHandler::Protect(ThrowTrackFileEx, nullptr), 0);
  EXPECT_EQ(ExceptionHandler::Protect(ThrowForeign, nullptr), 0);
  RunThread(ThrowOnThread);
  EXPECT_EQ(expected.Taken(), 3);
  EXPECT_EQ(presenter.shows, 3);
}

// A processor fault ends the program (the default report answers "end"), so it is made in a
// forked child: there it fails the child's running test with the guard's report, taken on an
// engine thread, and the thread's procedure is abandoned as in the program.
TEST(EngineTestHooks, AFaultOnAnEngineThreadFailsTheRunningTest) {
#if BROV_THREAD_SANITIZER
  // The guard's report is written from the fault's signal handler, which the thread sanitizer
  // reports as calls unsafe in a signal; the other builds check the child.
  GTEST_SKIP() << "the thread sanitizer reports the fault handler's own work in the child";
#endif
  BrovTest::ChildResult r = BrovTest::RunInChild([] {
    RecordingPresenter presenter(ExceptionReportPresenter::kEnd);
    RecordingSink sink;
    HandlerScope scope(&presenter, &sink);
    ::testing::TestPartResultArray seen;
    {
      ::testing::ScopedFakeTestPartResultReporter reporter(
          ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &seen);
      RunThread(FaultOnThread);
    }
    std::string problems;
    if (seen.size() != 1) return "failures: " + std::to_string(seen.size());
    const std::string text = seen.GetTestPartResult(0).message();
    for (const char* want : {"Fatal error:", "Class: Hardware", "Reason: Access Violation"})
      if (text.find(want) == std::string::npos) problems += std::string("no '") + want + "' in " + text + "\n";
    if (presenter.shows != 1) problems += "report shown " + std::to_string(presenter.shows) + " times\n";
    if (!ExceptionHandler::IsTerminated()) problems += "not terminated\n";
    return problems;
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}

}  // namespace
