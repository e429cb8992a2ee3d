#pragma once
// The one way the windows run the window's events from inside a handler: the wait box's pump, a
// dialog's own loop (a question, a chooser, a settings or about box) and a popup menu's loop.
// Whatever runs those events runs inside a command's scope (CommandInFlight), so that a close
// that comes among them (the close box, Exit, the session's end) is taken after the command and
// never under it; in the checking build a loop run outside a scope fails its check. A close asked
// for while a dialog or menu is open here answers it as its Cancel (the dialog rejected, the
// menu closed with nothing chosen), and one asked for before it opens keeps it from opening:
// nothing the user did not confirm is done, and no close waits on the user.
// User-interface thread only.
#include <optional>

class QAction;
class QDialog;
class QMenu;
class QPoint;

namespace gantrel::qt {

class ModalLoop {
 public:
  // The check every loop makes: fails in the checking build when no command runs. `what` names
  // the loop in the report.
  static void CheckInCommand(const char* what);
  // The dialog's own loop; nothing when a close answered it (or came before it opened), else
  // what the dialog ended with.
  static std::optional<int> Exec(QDialog& dialog);
  // A popup menu's loop at `at`; null when nothing was chosen or a close closed it.
  static QAction* ExecMenu(QMenu& menu, const QPoint& at);
  // The wait box's pump: the events pending now.
  static void RunPendingEvents();
  // How many dialogs and menus run their loop here now.
  static int OpenCount();
};

}  // namespace gantrel::qt
