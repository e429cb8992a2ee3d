#pragma once
// The window of a critical message: the program's name as caption, its icon and one line of
// text, centred and on top. Only its owner closes it: Escape, Enter and the window manager's
// close leave it open, and it is modal to nothing.
#include <QDialog>
#include <string>

class QLabel;

namespace gantrel::qt {

class CDlgCriticalMessage : public QDialog {
 public:
  explicit CDlgCriticalMessage(const std::string& text);
  QString Text() const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override {}
  void accept() override {}

 private:
  QLabel* text_;
};

// Makes the critical messages windows of the user-interface thread.
void InstallQtCriticalMessages();

}  // namespace gantrel::qt
