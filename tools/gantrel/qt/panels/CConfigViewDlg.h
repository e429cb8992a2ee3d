#pragma once
// Shows an asset's configuration text read-only, on a light grey page with OK and Cancel at
// the right.
#include <QDialog>
#include <string>

class QPlainTextEdit;

namespace gantrel::qt {

class CConfigViewDlg : public QDialog {
 public:
  explicit CConfigViewDlg(QWidget* parent = nullptr);

  std::string m_text;

  QPlainTextEdit* TextControl() const { return text_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* text_;
};

}  // namespace gantrel::qt
