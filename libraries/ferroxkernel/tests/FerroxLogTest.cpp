#include "log/FerroxLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "KernelTestSupport.h"
#include "log/FerroxEx.h"

namespace {

TEST(FerroxLog, ThrowLogsThenThrows) {
  FerroxTest::LogCapture log;
  try {
    FerroxThrow("x=%d", 5);
    FAIL() << "no throw";
  } catch (const FerroxEx& e) {
    EXPECT_STREQ(e.GetReason(), "x=5");
    EXPECT_STREQ(e.GetType(), "Ferrox Error");
    EXPECT_STREQ(e.GetFile(), ".\\FerroxLog");
    EXPECT_EQ(e.GetLine(), 52);
    const FerroxEx copy(e);
    EXPECT_STREQ(copy.GetReason(), "x=5");
  }
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].channel, "FerroxClassic");
  EXPECT_EQ(log.messages()[0].level, 2);
  EXPECT_EQ(log.messages()[0].text, "x=5");
}

TEST(FerroxLog, LogErrorThrowsOnlyWhenAsked) {
  FerroxTest::LogCapture log;
  EXPECT_NO_THROW(FerroxLogError("e%s", "1"));
  gFerroxLogErrorThrows = true;
  try {
    FerroxLogError("e%s", "2");
    ADD_FAILURE() << "no throw";
  } catch (const FerroxEx& e) {
    EXPECT_EQ(e.GetLine(), 67);
  }
  gFerroxLogErrorThrows = false;
  EXPECT_EQ(log.messages().size(), 2u);
}

// The frame-time average is process state; each case runs in its own process.
TEST(FerroxLog, FrameAverage) {
  FerroxTest::LogCapture log;
  FerroxLogEnd();
  FerroxAddFrameTime(0.2f);
  FerroxAddFrameTime(5.0f);
  FerroxLogEnd();
  EXPECT_TRUE(log.messages().empty());
  FerroxAddFrameTime(0.1f);
  FerroxAddFrameTime(0.1f);
  FerroxLogEnd();
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].text, "FerroxLogEnd> Averaged 10.000000fps over 0.200000sec");
}

TEST(FerroxLog, MainThreadAndSleep) {
  const uint32_t id = SetMainThread();
  EXPECT_NE(id, 0u);
  EXPECT_TRUE(IsMainThread());
  FerroxAssetMainThread();
  bool other = true;
  std::thread([&] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);
  FerroxSleep(0);
  FerroxSleep(-5);
  FerroxSleep(1);
}

}  // namespace
