/*
 * Checks that a replaced clock answers for both the monotonic and the calendar time, and that
 * message boxes answer by their style until a presenter takes over. Both hooks are set through
 * global functions, so each test that sets one clears it with null before it ends.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>
#include <time.h>

#include "platform/Debug.h"

TEST(PlatformClock, TestClockReplacesBothClocks) {
  uint64_t before = platform::MonotonicNanoseconds();
  EXPECT_LE(before, platform::MonotonicNanoseconds());
  uint64_t now = static_cast<uint64_t>(time(nullptr));
  // Two seconds of slack either way allow for the second turning between the readings; the check
  // on now keeps the unsigned subtraction from wrapping.
  EXPECT_LE(now > 2 ? now - 2 : 0, platform::CalendarSeconds());
  EXPECT_GE(now + 2, platform::CalendarSeconds());

  platform::ManualClock clock;
  clock.SetMonotonicNanoseconds(5'000'000'000ull);
  clock.SetCalendarSeconds(86400);
  platform::SetClock(&clock);
  EXPECT_EQ(platform::MonotonicNanoseconds(), 5'000'000'000ull);
  EXPECT_EQ(platform::CalendarSeconds(), 86400u);
  // Taken out before the local clock goes out of scope; the real clock must again read no earlier
  // than at the start.
  platform::SetClock(nullptr);
  EXPECT_GE(platform::MonotonicNanoseconds(), before);
}

TEST(PlatformMessageBox, DefaultAnswersTheDefaultButton) {
  using namespace platform::mb;
  const struct {
    uint32_t style;
    int answer;
  } cases[] = {
      {Ok, IdOk},
      {OkCancel | DefaultButton2, IdCancel},
      {YesNo | IconQuestion, IdYes},
      {YesNo | DefaultButton2, IdNo},
      {YesNoCancel | DefaultButton3, IdCancel},
      {AbortRetryIgnore | DefaultButton2, IdRetry},
      {RetryCancel | IconExclamation, IdRetry},
      {Ok | DefaultButton3, IdOk},  // no third button: the first
  };
  for (const auto& c : cases) EXPECT_EQ(platform::ShowMessageBox("text", "Caption", c.style), c.answer) << c.style;
}

TEST(PlatformMessageBox, PresenterTakesOver) {
  // Static, so that the lambda can write to it without a capture.
  static std::string seen;
  platform::SetMessageBoxPresenter([](const char* text, const char* caption, uint32_t style) {
    seen = std::string(caption) + "|" + text + "|" + std::to_string(style);
    return platform::mb::IdNo;
  });
  EXPECT_EQ(platform::ShowMessageBox("Sure?", "Ask", platform::mb::YesNo), platform::mb::IdNo);
  EXPECT_EQ(seen, "Ask|Sure?|4");
  platform::SetMessageBoxPresenter(nullptr);
}
