#include "platform/Process.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace {

// Polls until the child has been reaped (EndChildProcess then refuses it), at most 20 s.
bool Reaped(int pid) {
  for (int i = 0; i < 2000; ++i) {
    if (!platform::EndChildProcess(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(Process, ChildrenAreEndedOnlyWhileTheyAreOurs) {
  const int sleeper = platform::StartChildProcess("/bin/sleep", {"sleep", "30"});
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(platform::EndChildProcess(sleeper));
  EXPECT_TRUE(Reaped(sleeper));
  EXPECT_FALSE(platform::EndChildProcess(sleeper));

  // A child that ends by itself is reaped; no zombie stays behind.
  const int quick = platform::StartChildProcess("/bin/true", {});
  ASSERT_GT(quick, 0);
  EXPECT_TRUE(Reaped(quick));
  EXPECT_NE(::kill(quick, 0), 0);

  EXPECT_EQ(platform::StartChildProcess("/no/such/program", {}), -1);
  EXPECT_EQ(platform::StartChildProcess("", {}), -1);
  EXPECT_FALSE(platform::EndChildProcess(-1));
  EXPECT_FALSE(platform::EndChildProcess(0));
}

}  // namespace
