#pragma once
// The terms of use of the community service, shown read-only before the first log-in and
// before an upload; Accept ends it with OK, Decline with Cancel.
#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace gantrel::qt {

class CDlgSKRLicenseAgreement : public QDialog {
 public:
  // The text is read from the data folder in the given language (see ReadAgreement).
  CDlgSKRLicenseAgreement(QWidget* parent, const std::string& dataFolder, const char* language);
  ~CDlgSKRLicenseAgreement() override;

  QPlainTextEdit* TextControl() const { return text_; }

 private:
  QPlainTextEdit* text_;
};

}  // namespace gantrel::qt
