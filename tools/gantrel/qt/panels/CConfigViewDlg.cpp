/*
 * Shows a block of text in a read-only dialog with OK and Cancel. The constructor builds the
 * controls, and the text is filled in from m_text when the dialog is shown, so m_text has to be
 * set before then.
 */
#include "CConfigViewDlg.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "frame/DialogSupport.h"

namespace gantrel::qt {

CConfigViewDlg::CConfigViewDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Config Viewer");
  setObjectName("CConfigViewDlg");
  setAutoFillBackground(true);
  QPalette page = palette();
  page.setColor(QPalette::Window, QColor(0xD3, 0xD3, 0xD3));  // light grey
  setPalette(page);
  text_ = new QPlainTextEdit(this);
  NameControl(text_, 1009);
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("ButtonOK");
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("ButtonCancel");
  for (QPushButton* b : {ok, cancel}) b->setFixedWidth(100);
  QObject::connect(ok, &QPushButton::clicked, this, [this] { accept(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  // The stretch gives the text box the extra height when the dialog grows.
  layout->addWidget(text_, 1);
  layout->addLayout(buttons);
  resize(DialogSize(300, 200));
}

void CConfigViewDlg::showEvent(QShowEvent* event) {
  // The text is copied at this point, so a later change to m_text appears only at the next show.
  text_->setPlainText(FromUtf8(m_text));
  QDialog::showEvent(event);
}

}  // namespace gantrel::qt
