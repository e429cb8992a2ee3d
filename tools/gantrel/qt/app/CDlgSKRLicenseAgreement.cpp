/*
 * Shows the agreement text and returns the user's choice as the dialog result. The text is read
 * once, during construction, for the given folder and language, so another language needs a new
 * dialog.
 */
#include "CDlgSKRLicenseAgreement.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/AgreementText.h"
#include "frame/DialogSupport.h"

namespace gantrel::qt {

CDlgSKRLicenseAgreement::CDlgSKRLicenseAgreement(QWidget* parent, const std::string& dataFolder,
                                                 const char* language)
    : QDialog(parent) {
  setWindowTitle("Skyrow license agreement");
  text_ = new QPlainTextEdit(this);
  NameControl(text_, 1096);
  text_->setReadOnly(true);
  text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  const AgreementText agreement = ReadAgreement(dataFolder, language);
  // When the text cannot be read, the box shows a message with the path that was tried, and both
  // buttons still work.
  text_->setPlainText(agreement.found ? FromUtf8(agreement.text)
                                      : QString("The agreement text %1 could not be read.").arg(FromUtf8(agreement.path)));
  auto* accept = new QPushButton("&Accept", this);
  NameControl(accept, 1);
  auto* decline = new QPushButton("&Decline", this);
  NameControl(decline, 2);
  QObject::connect(accept, &QPushButton::clicked, this, [this] { QDialog::accept(); });
  QObject::connect(decline, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(accept);
  buttons->addWidget(decline);
  auto* layout = new QVBoxLayout(this);
  // The stretch of 1 gives spare height to the text, while the button row keeps its own.
  layout->addWidget(text_, 1);
  layout->addLayout(buttons);
  resize(DialogSize(300, 200));
}

CDlgSKRLicenseAgreement::~CDlgSKRLicenseAgreement() = default;

}  // namespace gantrel::qt
