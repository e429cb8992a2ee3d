// The windowing services on Qt: messages from workers reach the user-interface thread, message
// boxes show and answer on it whoever asks, and the clipboard holds text.
#include "QtTestSupport.h"
#include "frame/QtWindowing.h"

#include "platform/Debug.h"
#include "commands/CommandInFlight.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using namespace gantrel;
using namespace gantrel::qt;
using gantrel_qt_test::PumpUntil;

// Keeps the message numbers in arrival order and answers 7, a value the test can tell from the 0
// its answer starts with.
class Counter : public MessageTarget {
 public:
  std::vector<uint32_t> seen;
  bool onUiThread = true;
  intptr_t HandleMessage(const Message& m) override {
    seen.push_back(m.message);
    // Once false it stays false, so a single message handled on another thread is enough to fail
    // the test.
    onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
    return 7;
  }
};

TEST(GantrelQtWindowing, WorkerMessagesRunOnTheInterfaceThread) {
  QtWindowing& w = QtWindowing::Instance();
  Counter target;
  uint32_t id = w.NewWindowId();
  w.GetDispatcher().Register(id, &target);
  std::atomic<intptr_t> answer{0};
  // The two posts come before the send, so the target must see +1, +2, +3 in that order, and only
  // the send brings back the handler's 7.
  std::thread worker([&] {
    w.GetDispatcher().Post(id, {WM_USER + 1, 0, 0});
    w.GetDispatcher().Post(id, {WM_USER + 2, 0, 0});
    answer = w.GetDispatcher().Send(id, {WM_USER + 3, 0, 0});
  });
  // Pump before joining: the worker's Send waits for an answer produced on this thread, so joining
  // first would leave both threads waiting.
  EXPECT_TRUE(PumpUntil([&] { return answer.load() == 7; }));
  worker.join();
  EXPECT_EQ(target.seen, (std::vector<uint32_t>{WM_USER + 1, WM_USER + 2, WM_USER + 3}));
  EXPECT_TRUE(target.onUiThread);
  // The target lives on this test's stack, so its id must not stay registered after the test
  // returns.
  w.GetDispatcher().Unregister(id);
}

TEST(GantrelQtWindowing, TimersFireFromTheEventLoop) {
  QtWindowing& w = QtWindowing::Instance();
  uint32_t window = w.NewWindowId();
  std::vector<uint32_t> fired;
  // Timer 4 kills itself and then starts timer 5 from inside its own callback, so the expected
  // list is 4, 5 with no repeats.
  w.Timers().SetTimer(window, 4, 1, [&](uint32_t id) {
    fired.push_back(id);
    w.Timers().KillTimer(window, id);
    w.Timers().SetTimer(window, 5, 1, [&](uint32_t next) {
      fired.push_back(next);
      w.Timers().KillWindowTimers(window);
    });
  });
  EXPECT_TRUE(PumpUntil([&] { return fired.size() == 2; }));
  EXPECT_EQ(fired, (std::vector<uint32_t>{4, 5}));
  // Nothing is due any more: 4 was killed by its id, and 5 went with all the window's timers.
  EXPECT_FALSE(w.Timers().NextDue().has_value());
}

// Clicks `button` of the next message box that shows and records what it showed.
struct BoxWatcher {
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QList<QMessageBox::StandardButton> buttons;
  bool onUiThread = false;

  // Call this before the box opens, since a modal box holds up its caller and the poll has to run
  // from the box's own event loop. The watcher must outlive the poll, which writes through `this`,
  // and `button` must be one the box offers, as QMessageBox::button gives null for others.
  void ClickWhenShown(QMessageBox::StandardButton button) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [this, poll, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      text = box->text();
      caption = box->windowTitle();
      icon = box->icon();
      for (QAbstractButton* b : box->buttons()) buttons << box->standardButton(b);
      onUiThread = QThread::currentThread() == box->thread();
      box->button(button)->click();
      // Deleted later because this code runs inside the poll's own timeout signal.
      poll->deleteLater();
    });
    poll->start(5);
  }
};

TEST(GantrelQtWindowing, MessageBoxShowsAndAnswersTheButtonClicked) {
  InstallQtMessageBoxPresenter();
  BoxWatcher watch;
  watch.ClickWhenShown(QMessageBox::No);
  std::atomic<int> answer{0};
  std::thread worker([&] {
    answer = platform::ShowMessageBox("Delete 3 assets?", "Korv Zalvory Plus",
                                      platform::mb::YesNoCancel | platform::mb::IconQuestion);
  });
  // 0 stands for no answer yet; the pumping lets this thread show the box while the worker waits.
  EXPECT_TRUE(PumpUntil([&] { return answer.load() != 0; }));
  worker.join();
  EXPECT_EQ(answer.load(), platform::mb::IdNo);
  EXPECT_EQ(watch.text, "Delete 3 assets?");
  EXPECT_EQ(watch.caption, "Korv Zalvory Plus");
  EXPECT_EQ(watch.icon, QMessageBox::Question);
  EXPECT_EQ(watch.buttons.size(), 3);
  EXPECT_TRUE(watch.buttons.contains(QMessageBox::Cancel));

  // Asked on the interface thread itself, inside a command as the program asks: shown there at
  // once.
  gantrel::CommandInFlight::Scope command;
  // A fresh watcher, because `buttons` is appended to and the first one's poll ended with its
  // click.
  BoxWatcher again;
  again.ClickWhenShown(QMessageBox::Retry);
  EXPECT_EQ(platform::ShowMessageBox("Disk full", "Error", platform::mb::RetryCancel | platform::mb::IconStop),
            platform::mb::IdRetry);
  EXPECT_EQ(again.icon, QMessageBox::Critical);
  // The presenter is shared by the whole program, so it is taken out again for the tests that
  // follow.
  platform::SetMessageBoxPresenter(nullptr);
}

TEST(GantrelQtWindowing, ClipboardHoldsUnicodeText) {
  QtClipboard clipboard;
  // The ü lies outside ASCII, so a lossy conversion on the way in or out would show.
  clipboard.SetText("<kuid:1:2> Zürich");
  EXPECT_EQ(clipboard.GetText(), "<kuid:1:2> Zürich");
}

}  // namespace
