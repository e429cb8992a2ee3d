#include "CDlgCommitBeforeLaunch.h"

#include "app/StringTable.h"
#include "frame/DialogSupport.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include "frame/ModalLoop.h"

namespace gantrel::qt {

namespace {
constexpr uint32_t kQuestion = 322, kCommit = 319, kDontCommit = 320, kCancel = 321, kReopen = 327;
}

CDlgCommitBeforeLaunch::CDlgCommitBeforeLaunch(QWidget* parent) : QDialog(parent) {
  setWindowTitle(FromUtf8(LoadString(IDS_APP_TITLE)));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(FromUtf8(LoadString(kQuestion)), this);
  text->setWordWrap(true);
  layout->addWidget(text);
  reopen_ = new QCheckBox(FromUtf8(LoadString(kReopen)), this);
  reopen_->setChecked(true);
  layout->addWidget(reopen_);
  auto* buttons = new QHBoxLayout();
  const struct {
    uint32_t id;
    CommitAnswer answer;
  } choices[] = {{kCommit, CommitAnswer::Commit}, {kDontCommit, CommitAnswer::DontCommit},
                 {kCancel, CommitAnswer::Cancel}};
  for (const auto& choice : choices) {
    auto* button = new QPushButton(FromUtf8(LoadString(choice.id)), this);
    button->setObjectName(QString::number(choice.id));
    const CommitAnswer answer = choice.answer;
    QObject::connect(button, &QPushButton::clicked, this, [this, answer] {
      answer_ = answer;
      if (answer == CommitAnswer::Cancel)
        reject();
      else
        accept();
    });
    buttons->addWidget(button);
  }
  layout->addLayout(buttons);
}

CommitAnswer CDlgCommitBeforeLaunch::Ask(bool& reopenTicked) {
  answer_ = CommitAnswer::Cancel;
  reopen_->setChecked(reopenTicked);
  // A close that answers the question leaves the answer at Cancel.
  ModalLoop::Exec(*this);
  reopenTicked = reopen_->isChecked();
  return answer_;
}

}  // namespace gantrel::qt
