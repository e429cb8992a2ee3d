#pragma once
// Asks for one line of text: the caller sets caption and prompt, runs it, and reads the value
// after OK (Cancel leaves the value as it was).
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;

namespace gantrel::qt {

class CDlgInputBox : public QDialog {
 public:
  explicit CDlgInputBox(QWidget* parent = nullptr);

  std::string m_value;
  std::string m_caption;
  std::string m_prompt;

  QLineEdit* Edit() const { return edit_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void accept() override;

 private:
  QLabel* prompt_;
  QLineEdit* edit_;
};

}  // namespace gantrel::qt
