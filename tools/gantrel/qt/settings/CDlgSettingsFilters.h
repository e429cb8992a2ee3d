#pragma once
// The settings dialog's "Filters" page: the saved filters by name, with Delete and Reset to
// default. Changes act at once.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CDlgSettingsFilters : public QDialog {
 public:
  CDlgSettingsFilters(CGantrelApp& app, QWidget* parent = nullptr);
  void FillList();
  void OnReset();
  void OnDelete();
  QListWidget* List() const { return list_; }

 private:
  CGantrelApp& app_;
  QListWidget* list_;
  QPushButton* delete_;
};

}  // namespace gantrel::qt
