#pragma once
// The keyword editor: the keywords of the assets selected in the main list, with Add (through
// the input box) and Remove (after a question) changing all those assets at once.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "panels/KeywordEditing.h"

class QTreeWidget;
class QPushButton;

namespace gantrel::qt {

class CDlgKeywords : public QDialog {
 public:
  // `askKeywords` runs the input box and answers false on Cancel; tests put their own in.
  using AskKeywords = std::function<bool(std::string& typed)>;
  CDlgKeywords(QWidget* parent, std::vector<KUID> selection, AskKeywords askKeywords = {});

  void OnAdd();
  void OnRemove();
  void UpdateRemoveButton();

  QTreeWidget* List() const { return list_; }
  QPushButton* RemoveButton() const { return remove_; }

 private:
  void FillRows();

  KeywordEditor editor_;
  AskKeywords ask_;
  QTreeWidget* list_;
  QPushButton* remove_;
};

}  // namespace gantrel::qt
