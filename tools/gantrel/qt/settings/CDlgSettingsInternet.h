#pragma once
// The settings dialog's "Internet" page: the community log-in and the proxy choice, edited over
// the user-settings record and stored only when the dialog is saved. The password is shown
// masked only.
#include <QDialog>
#include <memory>

#include "settings/SettingsPages.h"

class QLabel;
class QLineEdit;
class QRadioButton;
class QButtonGroup;

namespace gantrel::qt {

class CDlgSettingsInternet : public QDialog {
 public:
  explicit CDlgSettingsInternet(QWidget* parent = nullptr);
  ~CDlgSettingsInternet() override;
  void LoadSettings(const UserSettings& record);
  void SaveSettings(UserSettings& record) const;
  InternetSettings Values() const;
  QLineEdit* Password() const { return password_; }
  QLabel* Warning() const { return warning_; }

 private:
  void UpdateProxyFields();
  QLineEdit* userName_;
  QLineEdit* password_;
  QLabel* warning_;
  QButtonGroup* group_;
  QRadioButton* useIE_;
  QRadioButton* noProxy_;
  QRadioButton* manual_;
  QLineEdit* address_;
  QLineEdit* port_;
  QLabel* addressLabel_;
  QLabel* portLabel_;
  std::unique_ptr<QFont> boldFont_;
};

}  // namespace gantrel::qt
