/*
 * Checks that a lookup prefers the exact name, then accepts one differing only in case, and
 * otherwise answers null.
 */
#include "platform/Environment.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(PlatformEnvironment, ExactNameFirstThenIgnoringCase) {
  // The process id keeps these names apart from variables already set, which a lookup ignoring
  // case could otherwise find.
  const std::string base = "BrovEnvTest" + std::to_string(getpid());
  setenv((base + "Mixed").c_str(), "mixed", 1);
  setenv((base + "Both").c_str(), "exact", 1);
  setenv((base + "BOTH").c_str(), "upper", 1);
  EXPECT_STREQ(platform::GetEnvironment((base + "Mixed").c_str()), "mixed");
  EXPECT_STREQ(platform::GetEnvironment((base + "MIXED").c_str()), "mixed");
  EXPECT_STREQ(platform::GetEnvironment((base + "Both").c_str()), "exact");
  EXPECT_STREQ(platform::GetEnvironment((base + "BOTH").c_str()), "upper");
  EXPECT_EQ(platform::GetEnvironment((base + "Mixe").c_str()), nullptr);
  EXPECT_EQ(platform::GetEnvironment(""), nullptr);
  for (const char* s : {"Mixed", "Both", "BOTH"}) unsetenv((base + s).c_str());
}

}  // namespace
