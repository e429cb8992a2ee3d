#pragma once
// The wait dialog of long operations: a line of text, a looping animation, a progress bar and
// Cancel, which raises the caller's flag. It is what the batch loop drives. While it is up it
// has the focus; when it goes, the widget that had the focus before gets it back. A text wider
// than the line (a deep folder's path) is shortened in its middle, whole in its tip; the dialog
// keeps its size. Its pump runs only inside a command (ModalLoop), and a close asked for while it
// is up raises the caller's flag as Cancel does.
#include <QDialog>
#include <QPointer>
#include <string>

#include "commands/BatchLoop.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace gantrel::qt {

class CDlgPleaseWait : public QDialog, public BatchProgress {
 public:
  explicit CDlgPleaseWait(QWidget* parent = nullptr);
  ~CDlgPleaseWait() override;

  void SetCancelFlag(bool* cancel) { cancel_ = cancel; }
  void SetText(const std::string& text);
  // Whether the animation runs (from the time the dialog is shown).
  bool Animating() const;

  void SetRange(int low, int high) override;
  void SetPosition(int position) override;
  void RunPendingEvents() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void reject() override {}

 private:
  class Animation;
  void ShowText();

  bool* cancel_ = nullptr;
  QString fullText_;
  QPointer<QWidget> previousFocus_;
  QLabel* text_;
  QProgressBar* progress_;
  Animation* animation_;
};

}  // namespace gantrel::qt
