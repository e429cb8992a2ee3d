#pragma once
// The settings dialog's "Miscellaneous" page: the views' defaults, confirmations and sounds,
// the script editor, what launching the simulator does with assets open for edit, the
// simulator's own warning and auto-save values, and the user id. Stored when the dialog saves.
#include <QDialog>
#include <memory>

#include "settings/SettingsPages.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CDlgSettingsMisc : public QDialog {
 public:
  CDlgSettingsMisc(CGantrelApp& app, QWidget* parent = nullptr);
  ~CDlgSettingsMisc() override;
  void LoadSettings();
  void SaveSettings();
  MiscSettings Values() const;
  QComboBox* IconSize() const { return iconSize_; }
  QLineEdit* UserId() const { return userId_; }

  void OnBrowseEditor();
  void OnConfigureSounds();
  void OnResetSounds();

 private:
  CGantrelApp& app_;
  QComboBox* defaultView_;
  QComboBox* iconSize_;
  QCheckBox* confirmDeletes_;
  QCheckBox* disableSounds_;
  QLineEdit* editor_;
  QRadioButton* launch_[4];
  QCheckBox* removeCompleted_;
  QCheckBox* dontAutoApply_;
  QCheckBox* dontAutoUpdate_;
  QCheckBox* dontShowError_;
  QCheckBox* autoSave_;
  QSpinBox* autoSaveDelay_;
  QLineEdit* userId_;
  std::unique_ptr<QFont> boldFont_;
};

}  // namespace gantrel::qt
