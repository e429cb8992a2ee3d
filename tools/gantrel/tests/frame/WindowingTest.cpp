// The groundwork of the program's windows: messages carried to the user-interface thread,
// timers on the platform clock, dialog units and the scriptable file choosers.
#include "app/FileDialogs.h"
#include "frame/DialogUnits.h"
#include "frame/Dispatcher.h"
#include "frame/RecordingPainter.h"
#include "frame/TimerService.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace gantrel;

class RecordingTarget : public MessageTarget {
 public:
  std::vector<uint32_t> seen;
  std::vector<std::thread::id> threads;
  intptr_t HandleMessage(const Message& m) override {
    seen.push_back(m.message);
    threads.push_back(std::this_thread::get_id());
    return static_cast<intptr_t>(m.wParam) * 2;
  }
};

TEST(GantrelDispatcher, WorkerPostsRunOnTheInterfaceThreadInOrder) {
  Dispatcher d;
  RecordingTarget target;
  d.Register(7, &target);
  std::thread worker([&] {
    for (uint32_t i = 0; i < 50; ++i) EXPECT_TRUE(d.Post(7, {WM_USER + i, 0, 0}));
  });
  worker.join();
  EXPECT_TRUE(target.seen.empty());  // nothing runs until the interface thread runs it
  EXPECT_EQ(d.RunPending(), 50u);
  ASSERT_EQ(target.seen.size(), 50u);
  for (uint32_t i = 0; i < 50; ++i) {
    EXPECT_EQ(target.seen[i], WM_USER + i);
    EXPECT_EQ(target.threads[i], std::this_thread::get_id());
  }
  EXPECT_FALSE(d.Post(8, {WM_USER, 0, 0}));
}

TEST(GantrelDispatcher, BlockingSendReturnsTheHandlersAnswer) {
  std::atomic<int> wakes{0};
  Dispatcher d([&] { ++wakes; });
  RecordingTarget target;
  d.Register(3, &target);
  // On the interface thread a send runs at once.
  EXPECT_EQ(d.Send(3, {WM_USER + 1, 21, 0}), 42);
  EXPECT_EQ(target.seen.size(), 1u);
  EXPECT_EQ(wakes.load(), 0);

  intptr_t answer = -1;
  std::thread worker([&] { answer = d.Send(3, {WM_USER + 2, 5, 0}); });
  while (wakes.load() == 0) std::this_thread::yield();
  d.RunPending();
  worker.join();
  EXPECT_EQ(answer, 10);
  EXPECT_EQ(target.threads.back(), std::this_thread::get_id());

  // A window that goes away answers a waiting sender 0.
  std::thread late([&] { answer = d.Send(3, {WM_USER + 3, 9, 0}); });
  while (wakes.load() < 2) std::this_thread::yield();
  d.Unregister(3);
  late.join();
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(target.seen.size(), 2u);
}

class GantrelTimers : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetClock(&clock_); }
  void TearDown() override { platform::SetClock(nullptr); }
  void AdvanceMs(uint64_t ms) { clock_.SetMonotonicNanoseconds(clock_.MonotonicNanoseconds() + ms * 1000000u); }
  platform::ManualClock clock_;
};

TEST_F(GantrelTimers, FireInOrderOfDueTimeOnTheManualClock) {
  TimerService timers;
  std::vector<std::pair<uint32_t, uint32_t>> fired;
  auto record = [&](uint32_t window) { return [&fired, window](uint32_t id) { fired.push_back({window, id}); }; };
  timers.SetTimer(1, 10, 250, record(1));
  timers.SetTimer(2, 10, 100, record(2));
  timers.SetTimer(1, 11, 100, record(1));
  EXPECT_EQ(timers.RunDue(), 0u);
  EXPECT_EQ(timers.NextDue(), std::optional<uint64_t>(100000000u));
  AdvanceMs(100);
  EXPECT_EQ(timers.RunDue(), 2u);
  // At 250 ms the second round of the 100 ms timers (due at 200) comes before the 250 ms one.
  AdvanceMs(150);
  EXPECT_EQ(timers.RunDue(), 3u);
  using Fired = std::vector<std::pair<uint32_t, uint32_t>>;
  EXPECT_EQ(fired, (Fired{{2, 10}, {1, 11}, {2, 10}, {1, 11}, {1, 10}}));
  // Fallen behind: once per run, then due a period from now.
  AdvanceMs(1000);
  EXPECT_EQ(timers.RunDue(), 3u);
  EXPECT_EQ(timers.RunDue(), 0u);
}

TEST_F(GantrelTimers, OneKilledInItsHandlerFiresNoMore) {
  TimerService timers;
  int ticks = 0, other = 0;
  timers.SetTimer(5, 1, 10, [&](uint32_t id) {
    ++ticks;
    timers.KillTimer(5, id);
  });
  timers.SetTimer(5, 2, 10, [&](uint32_t) { ++other; });
  for (int i = 0; i < 3; ++i) {
    AdvanceMs(10);
    timers.RunDue();
  }
  EXPECT_EQ(ticks, 1);
  EXPECT_EQ(other, 3);
  EXPECT_FALSE(timers.IsSet(5, 1));
  timers.KillWindowTimers(5);
  EXPECT_FALSE(timers.NextDue().has_value());
}

TEST(GantrelDialogUnits, ConvertWithTheFontsBaseUnits) {
  FakeTextMetrics metrics;  // 6 pixels a character, 13 high
  DialogBaseUnits base = MeasureDialogBaseUnits(metrics, FontSpec{});
  EXPECT_EQ(base.x, 6);
  EXPECT_EQ(base.y, 13);
  // x × 6 / 4 and y × 13 / 8, rounded half away from zero.
  EXPECT_EQ(DialogUnitsToPixels(Rect{7, 7, 50, 14}, base), (Rect{11, 11, 75, 23}));
  EXPECT_EQ(DialogUnitsToPixels(-3, 6, 4), -5);
}

TEST(GantrelFileDialogs, ScriptedAnswersAndCancels) {
  ScriptedFileDialogs dialogs;
  dialogs.answers = {{"/a/one.cdp", "/a/two.cdp"}, {}, {"/out"}};
  std::vector<std::string> files;
  FileDialogRequest open{"Open", "", "", {"Packages|*.cdp"}, false, ""};
  EXPECT_TRUE(dialogs.OpenFiles(open, files));
  EXPECT_EQ(files, std::vector<std::string>{"/a/one.cdp"});  // one file unless several are allowed
  std::string chosen;
  FileDialogRequest other;
  EXPECT_FALSE(dialogs.SaveFile(other, chosen));
  EXPECT_TRUE(dialogs.PickFolder(other, chosen));
  EXPECT_EQ(chosen, "/out");
  EXPECT_FALSE(dialogs.PickFolder(other, chosen));  // script used up: cancel
  ASSERT_EQ(dialogs.requests.size(), 4u);
  EXPECT_EQ(dialogs.requests[0].filters[0], "Packages|*.cdp");
}

}  // namespace
