// A test program for the test of the common entry (EngineHooksTest.sh): one passing test, and,
// as ENGINE_HOOKS_CASE asks, a failure the entry must turn into a failed run:
//   late-check   a failed check in a static destructor, after the last test
//   late-guard   an exception the engine's guard takes in an exit handler
//   child-check  a started program (a forked child without the test hooks) fails a check
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "brov/base/Assert.h"
#include "brov/base/ExceptionHandler.h"

namespace {

std::string Case() {
  const char* value = std::getenv("ENGINE_HOOKS_CASE");
  return value ? value : "";
}

struct CheckedAtExit {
  ~CheckedAtExit() {
    if (Case() == "late-check") {
      Brov::ExceptionHandler::AssertInit("Standin.cpp", 7, "ASSERT( released )");
      Brov::ExceptionHandler::Assert("a block was still held");
    }
  }
} gCheckedAtExit;

int ThrowLate(void*) { throw std::runtime_error("thrown after the tests"); }

TEST(EngineHooksStandIn, Passes) {
  if (Case() == "late-guard") std::atexit([] { Brov::ExceptionHandler::Protect(ThrowLate, nullptr); });
  if (Case() == "child-check") {
    const pid_t pid = ::fork();
    if (pid == 0) {
      // As a program of its own: no hooks.
      Brov::ExceptionHandler::SetAssertHook(nullptr);
      Brov::ExceptionHandler::AssertInit("Child.cpp", 12, "ASSERT( list.IsValid() )");
      Brov::ExceptionHandler::Assert("the child's list broke");
      ::_exit(0);
    }
    ::waitpid(pid, nullptr, 0);
  }
  SUCCEED();
}

}  // namespace
