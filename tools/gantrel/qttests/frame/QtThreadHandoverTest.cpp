// Work a worker hands to the window thread: it runs there, after what the worker wrote before
// handing it over (the thread sanitizer's build checks the data below, which is not atomic),
// and a worker that waits for its work gets the work's answer.
#include "QtTestSupport.h"
#include "frame/ThreadHandover.h"

#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gantrel::qt;
using gantrel_qt_test::PumpUntil;

TEST(QtThreadHandover, PostedWorkRunsOnTheObjectsThreadAfterTheWorkersWrites) {
  constexpr int kRows = 50;
  QObject target;
  std::string written[kRows];  // each written by the worker just before its work is posted
  std::vector<std::string> seen;
  std::atomic<int> ran{0};
  bool onWindowThread = true;
  // The window thread runs the posted work while the worker still writes and posts.
  std::thread worker([&] {
    for (int i = 0; i < kRows; ++i) {
      written[i] = "row " + std::to_string(i);
      PostToThreadOf(&target, [&, i] {
        onWindowThread = onWindowThread && QThread::currentThread() == target.thread();
        seen.push_back(written[i]);
        ++ran;
      });
    }
  });
  const bool allRan = PumpUntil([&] { return ran.load() == kRows; });
  worker.join();
  ASSERT_TRUE(allRan);
  EXPECT_TRUE(onWindowThread);
  ASSERT_EQ(seen.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(seen.front(), "row 0");
  EXPECT_EQ(seen.back(), "row 49");
}

TEST(QtThreadHandover, AWaitingWorkerGetsTheAnswerOfItsWork) {
  QObject target;
  std::string asked;   // the worker's, read on the window thread
  std::string answer;  // the window thread's, read by the worker once the wait ends
  std::atomic<bool> done{false};
  std::string heard;
  std::thread worker([&] {
    asked = "name";
    RunOnThreadOfAndWait(&target, [&] { answer = asked + " shown"; });
    heard = answer;
    done = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(heard, "name shown");
}

}  // namespace
