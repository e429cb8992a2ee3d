/*
 * Asks the user for one line of text. The caller's prompt and caption are put into the controls
 * when the dialog is shown, and the entered text is stored in m_value only on OK, so Cancel leaves
 * m_value as it was.
 */
#include "CDlgInputBox.h"

#include <QDialogButtonBox>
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
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  NameControl(buttons->button(QDialogButtonBox::Ok), 1);
  NameControl(buttons->button(QDialogButtonBox::Cancel), 2);
  QObject::connect(buttons, &QDialogButtonBox::accepted, this, [this] { accept(); });
  QObject::connect(buttons, &QDialogButtonBox::rejected, this, [this] { reject(); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt_);
  layout->addWidget(edit_);
  layout->addWidget(buttons);
}

void CDlgInputBox::showEvent(QShowEvent* event) {
  // Read here and not in the constructor, so the caller can set both strings after constructing
  // the dialog.
  prompt_->setText(FromUtf8(m_prompt));
  setWindowTitle(FromUtf8(m_caption));
  QDialog::showEvent(event);
}

void CDlgInputBox::accept() {
  m_value = edit_->text().toStdString();
  QDialog::accept();
}

}  // namespace gantrel::qt
