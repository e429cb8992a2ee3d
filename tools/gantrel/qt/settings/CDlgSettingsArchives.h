#pragma once
// The settings dialog's "Archives" page: the user archives the asset database knows, with Add
// (an existing ".zala" file), Update (a moved file) and Remove. Changes act at once.
#include <QDialog>

class QListWidget;
class QPushButton;

namespace gantrel::qt {

class CDlgSettingsArchives : public QDialog {
 public:
  explicit CDlgSettingsArchives(QWidget* parent = nullptr);
  void FillList();
  void OnAdd();
  void OnUpdate();
  void OnRemove();
  QListWidget* List() const { return list_; }

 private:
  void OnSelectionChanged();
  QListWidget* list_;
  QPushButton* update_;
  QPushButton* remove_;
};

}  // namespace gantrel::qt
