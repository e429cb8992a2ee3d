/*
 * Checks the product values and running time that the program shares process-wide. The first test
 * moves a manual clock by hand and samples it; the second sets values, reads them back, then names
 * the product from a second thread.
 */
#include "values/VersionData.h"

#include <gtest/gtest.h>

#include <cstring>

#include "brov/base/Thread.h"
#include "log/FerroxLog.h"
#include "platform/Clock.h"

namespace {

TEST(VersionData, RunningTimeCountsFromTheFirstSample) {
  platform::ManualClock clock;
  clock.SetMonotonicNanoseconds(5'000'000'000ull);
  platform::SetClock(&clock);
  // After -1, the next update takes its reading as zero: 5 s gives 0, 7.5 s gives 2.5.
  gRunningTime = -1.0f;
  YWUpdateRunningTime();
  EXPECT_EQ(gRunningTime.load(), 0.0f);
  clock.SetMonotonicNanoseconds(7'500'000'000ull);
  EXPECT_EQ(gRunningTime.load(), 0.0f) << "only a sample moves it";
  YWUpdateRunningTime();
  EXPECT_FLOAT_EQ(gRunningTime.load(), 2.5f);
  clock.SetMonotonicNanoseconds(65'000'000'000ull);
  YWUpdateRunningTime();
  EXPECT_FLOAT_EQ(gRunningTime.load(), 60.0f);
  // The clock is a local, so its pointer must not stay installed after the test.
  platform::SetClock(nullptr);
}

TEST(VersionData, ValuesAndMainThread) {
  YWSetProductBuildNumber(61388);
  YWSetProductVersionNumber(3.7f);
  YWSetProductFlag(true);
  EXPECT_EQ(YWGetProductBuildNumber(), 61388);
  EXPECT_FLOAT_EQ(YWGetProductVersionNumber(), 3.7f);
  EXPECT_FLOAT_EQ(YWProductVersionNumberIfSet(), 3.7f);
  YWClearProductVersionNumber();
  EXPECT_EQ(YWProductVersionNumberIfSet(), 0.0f);
  YWSetProductVersionNumber(3.7f);
  EXPECT_TRUE(YWGetProductFlag());
  YWSetProductFlag(false);
  EXPECT_FALSE(YWGetProductFlag());

  // Naming the product from another thread makes that thread the main one.
  struct Run {
    static uint32_t Procedure(void*) {
      YWSetProductName("Asset Manager");
      return IsMainThread() ? 1 : 0;
    }
  };
  Brov::Thread thread(&Run::Procedure, nullptr);
  thread.Lock();
  EXPECT_FALSE(IsMainThread());
  EXPECT_STREQ(YWGetProductName().Text(), "Asset Manager");
  // The 1 is Procedure's return value: IsMainThread was true there once the name was set.
  EXPECT_EQ(thread.Terminate(), 1u);
}

}  // namespace
