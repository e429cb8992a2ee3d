#include "ModalLoop.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QPointer>

#include <vector>

#include "brov/base/Assert.h"
#include "commands/CommandInFlight.h"

namespace gantrel::qt {

namespace {

// A dialog or menu whose loop runs here, and whether a close answered it.
struct OpenLoop {
  QPointer<QWidget> widget;
  bool answeredByClose = false;
};

// Innermost last; each entry lives on the stack of the Exec that runs its loop.
std::vector<OpenLoop*> gOpen;

// A close asked for while the command runs: each loop open here ends, innermost first, as its
// Cancel ends it.
void AnswerOpenLoops() {
  const std::vector<OpenLoop*> open = gOpen;
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    OpenLoop& loop = **it;
    if (loop.answeredByClose || !loop.widget) continue;
    loop.answeredByClose = true;
    if (auto* dialog = qobject_cast<QDialog*>(loop.widget.data()))
      dialog->done(QDialog::Rejected);
    else
      loop.widget->close();
  }
}

// Puts the answer in place the first time a loop opens (the hook outlives every command).
void HookCancel() {
  static const bool hooked = (CommandInFlight::SetCancelHook(&AnswerOpenLoops), true);
  (void)hooked;
}

// Keeps the loop on the list while it runs.
class Listed {
 public:
  explicit Listed(QWidget* widget) : loop_{widget} {
    HookCancel();
    gOpen.push_back(&loop_);
  }
  ~Listed() { std::erase(gOpen, &loop_); }
  Listed(const Listed&) = delete;
  Listed& operator=(const Listed&) = delete;
  bool AnsweredByClose() const { return loop_.answeredByClose; }

 private:
  OpenLoop loop_;
};

}  // namespace

void ModalLoop::CheckInCommand([[maybe_unused]] const char* what) {
  BROV_ASSERT(CommandInFlight::Running(), "%s runs the window's events outside a command", what);
}

std::optional<int> ModalLoop::Exec(QDialog& dialog) {
  CheckInCommand("a dialog's loop");
  if (CommandInFlight::CancelRequested()) return std::nullopt;
  Listed listed(&dialog);
  const int result = dialog.exec();
  if (listed.AnsweredByClose()) return std::nullopt;
  return result;
}

QAction* ModalLoop::ExecMenu(QMenu& menu, const QPoint& at) {
  CheckInCommand("a popup menu's loop");
  if (CommandInFlight::CancelRequested()) return nullptr;
  Listed listed(&menu);
  QAction* chosen = menu.exec(at);
  return listed.AnsweredByClose() ? nullptr : chosen;
}

void ModalLoop::RunPendingEvents() {
  CheckInCommand("a wait box's pump");
  QApplication::processEvents();
}

int ModalLoop::OpenCount() { return static_cast<int>(gOpen.size()); }

}  // namespace gantrel::qt
