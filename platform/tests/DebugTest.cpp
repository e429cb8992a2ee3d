#include "platform/Debug.h"

#include <gtest/gtest.h>

TEST(Debug, NoDebuggerUnderTest) {
  // CI runs without a tracer; the check must read /proc and answer false.
  EXPECT_FALSE(platform::DebuggerPresent());
  platform::DebugOutput("debug output reaches standard error\n");
}
