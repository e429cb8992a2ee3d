/*
 * Covers error logging and throwing, the frame-rate summary, the main-thread test, sleeping, and
 * log channels shared by several threads. Most tests read the messages back through a LogCapture.
 * The channel test hooks the debug output instead, because it needs the finished lines with their
 * level mark. Some of the state is global to the process, so tests put back what they change where
 * it would affect later ones.
 */
#include "log/FerroxLog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "KernelTestSupport.h"
#include "brov/base/Log.h"
#include "log/FerroxEx.h"
#include "log/LogChannel.h"
#include "platform/DebugSink.h"

namespace {

TEST(FerroxLog, ThrowLogsThenThrows) {
  FerroxTest::LogCapture log;
  try {
    FerroxThrow("x=%d", 5);
    FAIL() << "no throw";
  } catch (const FerroxEx& e) {
    EXPECT_STREQ(e.GetReason(), "x=5");
    EXPECT_STREQ(e.GetType(), "Ferrox Error");
    // The file and line expected here are fixed values and do not follow the place of the call in
    // this test.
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
  // The switch is global, so leaving it on would make later logged errors throw.
  gFerroxLogErrorThrows = false;
  // Both errors are logged, whether or not they throw.
  EXPECT_EQ(log.messages().size(), 2u);
}

// The frame-time average is process state; each case runs in its own process.
TEST(FerroxLog, FrameAverage) {
  FerroxTest::LogCapture log;
  FerroxLogEnd();
  FerroxAddFrameTime(0.2f);
  // Neither 0.2 nor 5.0 seconds enters the average, so the next FerroxLogEnd has nothing to write.
  FerroxAddFrameTime(5.0f);
  FerroxLogEnd();
  EXPECT_TRUE(log.messages().empty());
  // Two frames in 0.2 seconds make the expected 10 fps.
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
  // Starts as true so that the check fails unless the thread really stores false.
  bool other = true;
  std::thread([&] { other = IsMainThread(); }).join();
  EXPECT_FALSE(other);
  FerroxSleep(0);
  FerroxSleep(-5);
  FerroxSleep(1);
}

// Threads writing on one engine channel at different levels, as two download threads do on
// "Network": every line shows the level of its own message, never the other thread's.
TEST(FerroxLog, ChannelLinesCarryTheLevelOfTheirOwnMessage) {
  struct Lines {
    std::mutex lock;
    std::vector<std::string> text;
  } lines;
  platform::SetDebugCapture(
      [](const char* text, void* context) {
        auto* l = static_cast<Lines*>(context);
        // Several threads may deliver lines at once, and the vector needs the lock.
        std::lock_guard<std::mutex> guard(l->lock);
        l->text.emplace_back(text);
      },
      &lines);
  Brov::Log::GetClient("LevelRace")->SetFormat(Brov::LogClient::kFormatModuleName | Brov::LogClient::kFormatNewlines);
  // Indexed by level, so level 1 is marked '!' and level 4 '-'.
  const char kLetters[] = " !?+-";
  constexpr int kLines = 10000;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int level = 1; level <= 4; ++level) {
    threads.emplace_back([level, &ready] {
      const std::string text = "level " + std::to_string(level);
      // All start together, so that their writes interleave.
      ++ready;
      while (ready.load() < 4) std::this_thread::yield();
      for (int i = 0; i < kLines; ++i) Ferrox::LogChannelWrite("LevelRace", level, text.c_str());
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The hook points at the local lines, so it is removed before they are read without the lock and
  // go out of scope.
  platform::SetDebugCapture(nullptr, nullptr);
  int written = 0;
  for (const std::string& line : lines.text) {
    const size_t at = line.find(": level ");
    if (line.find("LevelRace") == std::string::npos || at == std::string::npos) continue;
    ++written;
    // ": level " is eight characters long, so the digit follows at at + 8.
    const int level = line[at + 8] - '0';
    ASSERT_TRUE(level >= 1 && level <= 4) << line;
    EXPECT_EQ(line[0], kLetters[level]) << line;
  }
  // All 40000 lines must arrive, so a dropped or garbled one also fails the test.
  EXPECT_EQ(written, 4 * kLines);
}

}  // namespace
