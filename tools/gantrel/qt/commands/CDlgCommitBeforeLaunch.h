#pragma once
// The question asked before the simulator starts while assets are open for edit: commit them,
// leave them, or cancel; the box "Reopen Assets" (ticked at first) keeps the committed assets
// open for edit.
#include "commands/LaunchDecisions.h"

#include <QDialog>

class QCheckBox;

namespace gantrel::qt {

class CDlgCommitBeforeLaunch : public QDialog {
 public:
  explicit CDlgCommitBeforeLaunch(QWidget* parent);

  // Runs the question; `reopenTicked` holds the box's state when it ended.
  CommitAnswer Ask(bool& reopenTicked);
  QCheckBox* ReopenBox() const { return reopen_; }

 private:
  QCheckBox* reopen_ = nullptr;
  CommitAnswer answer_ = CommitAnswer::Cancel;
};

}  // namespace gantrel::qt
