#include "brov/base/Assert.h"

#include <gtest/gtest.h>

#include <csignal>
#include <signal.h>

#include "CheckCapture.h"

namespace {

#ifdef BROV_CHECKING
volatile sig_atomic_t traps = 0;

void OnTrap(int) { traps = traps + 1; }

int CheckedRead(int* p) {
  BROV_ASSERT(p, "Null pointer %d", 7);
  return p ? *p : -1;
}

TEST(BrovAssert, ReportsSiteExpressionAndMessageEveryTime) {
  CheckCapture capture;
  int value = 3;
  EXPECT_EQ(CheckedRead(&value), 3);
  EXPECT_TRUE(capture.checks.empty());
  EXPECT_EQ(CheckedRead(nullptr), -1);
  EXPECT_EQ(CheckedRead(nullptr), -1);
  ASSERT_EQ(capture.checks.size(), 2u);
  EXPECT_EQ(capture.checks[0].file, "AssertTest.cpp");
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( p )");
  EXPECT_EQ(capture.checks[0].message, "Null pointer 7");
  EXPECT_GT(capture.checks[0].line, 0);
}

TEST(BrovAssert, TrapsOnlyWhenTheHandlerAsksForIt) {
  // Saved and put back whole: the engine's fault handler takes its signal's details, which a
  // handler restored through std::signal would no longer be given.
  struct sigaction trap {}, previous {};
  trap.sa_handler = OnTrap;
  sigemptyset(&trap.sa_mask);
  sigaction(SIGTRAP, &trap, &previous);
  traps = 0;
  {
    CheckCapture declines(false);
    EXPECT_EQ(CheckedRead(nullptr), -1);
    EXPECT_EQ(traps, 0);
  }
  {
    CheckCapture asks(true);
    EXPECT_EQ(CheckedRead(nullptr), -1);  // execution goes on after the trap
    EXPECT_EQ(traps, 1);
    EXPECT_EQ(asks.checks.size(), 1u);
  }
  sigaction(SIGTRAP, &previous, nullptr);
}

#else
TEST(BrovAssert, ReleaseFormHasNoChecks) {
  int evaluated = 0;
  BROV_ASSERT((++evaluated, false), "never reported");
  EXPECT_EQ(evaluated, 0);
}
#endif

}  // namespace
