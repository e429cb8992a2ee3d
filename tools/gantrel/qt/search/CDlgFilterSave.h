#pragma once
// The dialog that asks for the name a search is saved under: a name edit, the filters saved
// so far (a click copies a name, a double-click saves under it), "&Save" and "&Cancel".
// Saving under a name in use asks before the filter is overwritten.
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace gantrel::qt {

class CDlgFilterSave : public QDialog {
 public:
  CDlgFilterSave(std::vector<std::string> existing, QWidget* parent = nullptr);

  // The name entered (valid after "&Save" closed the dialog).
  const std::string& Name() const { return name_; }
  // "&Save": closes with the name unless the user declines to overwrite a filter.
  void OnSave();

  QLineEdit* NameEdit() const { return edit_; }
  QTreeWidget* List() const { return list_; }
  QPushButton* SaveButton() const { return save_; }

 private:
  std::vector<std::string> existing_;
  std::string name_;
  QLineEdit* edit_;
  QTreeWidget* list_;
  QPushButton* save_;
  QPushButton* cancel_;
};

}  // namespace gantrel::qt
