// The loops that run the window's events from inside a handler (ModalLoop): a close asked for
// while a command's question, chooser or menu is open answers it as its Cancel, and one asked for
// before keeps the next from opening; a wait box takes it as its Cancel; the close comes once
// the command has ended; and in the checking build a loop run outside a command fails its check.
#include "QtTestSupport.h"
#include "app/FileDialogs.h"
#include "commands/CommandInFlight.h"
#include "frame/CDlgPleaseWait.h"
#include "frame/ModalLoop.h"
#include "frame/QtWindowing.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using gantrel_qt_test::WhenModalUp;
using namespace gantrel;
using namespace gantrel::qt;

struct LoopCase {
  const char* name;
  // Runs the loop and answers what the command got back.
  std::function<int()> run;
  int cancelAnswer;
};

std::vector<LoopCase> LoopCases() {
  namespace mb = platform::mb;
  auto ask = [](uint32_t style) { return [style] { return ShowQtMessageBox("Go on?", "Question", style); }; };
  FileDialogRequest request;
  request.title = "Choose";
  request.filters = {"Packages (*.cdp)|*.cdp"};
  return {
      {"Yes/No/Cancel question", ask(mb::YesNoCancel | mb::IconQuestion), mb::IdCancel},
      {"Yes/No question", ask(mb::YesNo | mb::IconQuestion), mb::IdNo},
      {"Abort/Retry/Ignore question", ask(mb::AbortRetryIgnore | mb::IconStop), mb::IdAbort},
      {"message", ask(mb::Ok | mb::IconInformation), mb::IdOk},
      {"file chooser",
       [request] {
         std::vector<std::string> chosen{"left over"};
         return QtFileDialogs().OpenFiles(request, chosen) ? 1 : static_cast<int>(chosen.size());
       },
       0},
      {"save chooser",
       [request] {
         std::string chosen = "left over";
         return QtFileDialogs().SaveFile(request, chosen) ? 1 : static_cast<int>(chosen.size());
       },
       0},
      {"folder chooser",
       [request] {
         std::string chosen;
         return QtFileDialogs().PickFolder(request, chosen) ? 1 : static_cast<int>(chosen.size());
       },
       0},
      {"popup menu",
       [] {
         QMenu menu;
         menu.addAction("Install");
         return ModalLoop::ExecMenu(menu, QPoint(10, 10)) ? 1 : 0;
       },
       0},
  };
}

// The session's end (or the close box) while the command's loop is open: it is answered as its
// Cancel at once, the next loop of the same command does not open, and the close comes once the
// command has ended.
TEST(GantrelQtModalLoop, ACloseAnswersTheOpenLoopAsCancelAndComesAfterTheCommand) {
  for (const LoopCase& c : LoopCases()) {
    SCOPED_TRACE(c.name);
    bool closed = false;
    {
      CommandInFlight::Scope command;
      WhenModalUp([&] {
        // What the frame's close does while a command runs.
        CommandInFlight::RequestCancel();
        CommandInFlight::WhenEnded(&closed, [&] { closed = true; });
      });
      EXPECT_EQ(c.run(), c.cancelAnswer);
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      EXPECT_FALSE(closed) << "not while the command runs";
      // Asked again after the close: answered alike without opening.
      bool opened = false;
      QPointer<QTimer> poll = WhenModalUp([&] {
        opened = true;
        if (QWidget* up = QApplication::activeModalWidget()) up->close();
        if (QWidget* up = QApplication::activePopupWidget()) up->close();
      });
      EXPECT_EQ(c.run(), c.cancelAnswer);
      QApplication::processEvents();
      EXPECT_FALSE(opened);
      EXPECT_EQ(ModalLoop::OpenCount(), 0);
      delete poll.data();
    }
    EXPECT_TRUE(closed);
    EXPECT_FALSE(CommandInFlight::CancelRequested());
  }
}

// A close among a wait box's events is the box's Cancel: the work stops where its Cancel stops
// it, after the piece it was doing.
TEST(GantrelQtModalLoop, AWaitBoxTakesACloseAsItsCancel) {
  CommandInFlight::Scope command;
  bool cancelled = false;
  CDlgPleaseWait wait;
  wait.SetCancelFlag(&cancelled);
  wait.show();
  int done = 0;
  for (int i = 0; i < 10; ++i) {
    wait.RunPendingEvents();
    if (cancelled) break;
    ++done;
    if (i == 2) QTimer::singleShot(0, [] { CommandInFlight::RequestCancel(); });
  }
  EXPECT_EQ(done, 3);
  EXPECT_TRUE(cancelled);
}

#ifdef BROV_CHECKING
// Every loop that runs the window's events from inside a handler does so inside a command: one
// run outside fails its check, so that the test programs find each such place.
TEST(GantrelQtModalLoop, ALoopOutsideACommandFailsItsCheck) {
  const std::function<void()> loops[] = {
      [] { ModalLoop::RunPendingEvents(); },
      [] {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] { dialog.reject(); });
        ModalLoop::Exec(dialog);
      },
      [] {
        QMenu menu;
        menu.addAction("Copy");
        QTimer::singleShot(0, &menu, [&] { menu.close(); });
        ModalLoop::ExecMenu(menu, QPoint(10, 10));
      },
      [] {
        CDlgPleaseWait wait;
        wait.RunPendingEvents();
      },
  };
  for (const auto& loop : loops) {
    EXPECT_NONFATAL_FAILURE(loop(), "runs the window's events outside a command");
    CommandInFlight::Scope command;
    loop();  // inside a command: nothing to tell
  }
}
#endif

}  // namespace
