/*
 * Builds the input dialog's controls once and fills in its texts at each showing, so m_prompt and
 * m_caption must be set before it is shown.
 */
#include "CDlgInputBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogSupport.h"

namespace gantrel::qt {

CDlgInputBox::CDlgInputBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Input");
  prompt_ = new QLabel(this);
  prompt_->setWordWrap(true);
  NameControl(prompt_, 1094);
  edit_ = new QLineEdit(this);
  NameControl(edit_, 1093);
  auto* ok = new QPushButton("OK", this);
  NameControl(ok, 1);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  NameControl(cancel, 2);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(edit_);
  layout->addLayout(buttons);
}

void CDlgInputBox::showEvent(QShowEvent* event) {
  prompt_->setText(FromUtf8(m_prompt));
  setWindowTitle(FromUtf8(m_caption));
  QDialog::showEvent(event);
}

// Runs for the OK button and for Enter, which presses the default button. The value is stored, as
// UTF-8, before the base ends the dialog, so it is ready when the caller resumes.
void CDlgInputBox::accept() {
  m_value = edit_->text().toStdString();
  QDialog::accept();
}

}  // namespace gantrel::qt
