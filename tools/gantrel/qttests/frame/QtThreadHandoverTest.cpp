// Work a worker hands to the window thread: it runs there, after what the worker wrote before
// handing it over (the thread sanitizer's build checks the data below, which is not atomic),
// and a worker that waits for its work gets the work's answer. A worker that touches a window's
// object itself fails the test: through Qt's own warnings, and through the check that begins
// each entry a worker must hand over.
#include "QtTestSupport.h"
#include "QtThreadWarnings.h"
#include "frame/ThreadHandover.h"

#include <QObject>
#include <QThread>
#include <QTimer>
#include <gtest/gtest-spi.h>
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

TEST(QtThreadWarnings, QtsWarningsOfAnObjectUsedOnTheWrongThreadAreTold) {
  const struct {
    QtMsgType type;
    const char* text;
    bool misuse;
  } cases[] = {
      {QtWarningMsg, "QObject::startTimer: Timers cannot be started from another thread", true},
      {QtWarningMsg, "QObject::killTimer: Timers cannot be stopped from another thread", true},
      {QtWarningMsg, "QObject: Cannot create children for a parent that is in a different thread.", true},
      {QtWarningMsg, "QObject::setParent: Cannot set parent, new parent is in a different thread", true},
      {QtWarningMsg, "QSocketNotifier: Socket notifiers cannot be enabled or disabled from another thread", true},
      {QtWarningMsg, "QObject::startTimer: Timers can only be used with threads started with QThread", true},
      {QtCriticalMsg, "QCoreApplication::sendEvent: Cannot send events to objects owned by a different thread.",
       true},
      {QtWarningMsg, "QPixmap: It is not safe to use pixmaps outside the GUI thread", true},
      {QtWarningMsg, "QWidget::setMinimumSize: (list/QWidget) Negative sizes (-1,-1) are not possible", false},
      {QtDebugMsg, "Timers cannot be started from another thread", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gantrel_test::IsThreadMisuseWarning(c.type, QString::fromLatin1(c.text)), c.misuse) << c.text;
}

// A timer of the window thread started by a worker, and a child made by a worker for a window
// thread's parent: Qt warns and goes on, and the running test fails.
TEST(QtThreadWarnings, AWorkerUsingAWindowThreadsObjectFailsTheTest) {
  QTimer timer;
  QObject parent;
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([&] { timer.start(100000); }).join(),
                                         "Timers cannot be started from another thread");
  QObject* child = nullptr;
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([&] { child = new QObject(&parent); }).join(),
                                         "Cannot create children for a parent that is in a different thread");
  EXPECT_EQ(child->parent(), nullptr);
  delete child;
}

TEST(QtThreadWarnings, AWarningATestDeclaresIsCountedInstead) {
  QTimer timer;
  gantrel_test::ExpectQtWarning expected("Timers cannot be started from another thread");
  std::thread([&] { timer.start(100000); }).join();
  EXPECT_EQ(expected.Seen(), 1);
}

#ifdef BROV_CHECKING
// An entry of a window that a worker must hand over fails its check when a worker calls it.
TEST(QtThreadHandover, AnEntryCalledByAWorkerFailsItsCheck) {
  QObject window;
  auto redraw = [&] { GANTREL_CHECK_ON_THREAD_OF(&window); };
  redraw();  // on the window's thread: nothing to tell
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread(redraw).join(), "runs on a thread other than its window's");
}
#endif

}  // namespace
