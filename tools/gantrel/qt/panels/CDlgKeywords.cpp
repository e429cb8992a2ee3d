/*
 * Shows the keywords held by a KeywordEditor and passes the user's additions and removals to it.
 * The editor holds the data and the tree only displays it: after a change FillRows rebuilds the
 * rows, then UpdateRemoveButton fits the button to the selection that is left. Rows are matched to
 * the editor by position, so the tree has to keep the editor's order.
 */
#include "CDlgKeywords.h"

#include <QTreeWidget>
#include <QPushButton>

#include "app/StringTable.h"
#include "frame/CDlgInputBox.h"
#include "frame/DialogSupport.h"
#include "lists/ItemColumn.h"
#include "platform/Debug.h"
#include "frame/ModalLoop.h"

namespace gantrel::qt {

CDlgKeywords::CDlgKeywords(QWidget* parent, std::vector<KUID> selection, AskKeywords askKeywords)
    : QDialog(parent), editor_(std::move(selection)), ask_(std::move(askKeywords)) {
  setWindowTitle("Keywords");
  const QSize size = DialogSize(301, 182);
  resize(size);
  list_ = new QTreeWidget(this);
  NameControl(list_, 1016);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setGeometry(7, 7, size.width() - 100, size.height() - 14);
  SetUpItemColumn(list_, ItemColumn::kKeywordFrames);
  auto* add = new QPushButton("&Add", this);
  NameControl(add, 1002);
  add->setGeometry(size.width() - 87, 7, 80, 25);
  remove_ = new QPushButton("&Remove", this);
  NameControl(remove_, 1003);
  remove_->setGeometry(size.width() - 87, 37, 80, 25);
  QObject::connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
  QObject::connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(); });
  QObject::connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateRemoveButton(); });
  // A caller's function takes the place of the input box. The default captures this and is kept in
  // ask_, a member of the same dialog.
  if (!ask_) {
    ask_ = [this](std::string& typed) {
      CDlgInputBox box(this);
      box.m_caption = LoadString(371);
      box.m_prompt = LoadString(372);
      // A loop that ends without a result counts as Cancel; typed is then left as it was.
      if (ModalLoop::Exec(box).value_or(QDialog::Rejected) != QDialog::Accepted) return false;
      typed = box.m_value;
      return true;
    };
  }
  editor_.Load();
  FillRows();
  list_->setFocus();
  UpdateRemoveButton();
}

void CDlgKeywords::FillRows() {
  // Clearing drops the selection as well, so callers refresh the Remove button afterwards.
  list_->clear();
  for (const KeywordEditor::Row& row : editor_.Rows()) {
    auto* item = new QTreeWidgetItem(list_, {FromUtf8(row.text)});
    item->setIcon(0, ProgramIcon(row.image == KeywordEditor::kImageAdded ? 409 : 411));
  }
}

void CDlgKeywords::UpdateRemoveButton() {
  remove_->setEnabled(editor_.RemoveEnabled(static_cast<size_t>(list_->selectedItems().size())));
}

void CDlgKeywords::OnAdd() {
  std::string typed;
  if (!ask_(typed)) return;
  editor_.Add(typed);
  FillRows();
  UpdateRemoveButton();
}

void CDlgKeywords::OnRemove() {
  // The keywords selected when Remove is given go: the question runs the window's events.
  std::vector<size_t> rows;
  // Positions are gathered in ascending order: with the first and third rows selected, rows is {0,
  // 2}. They fit the editor because FillRows adds its rows in the same order.
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) rows.push_back(static_cast<size_t>(i));
  const int answer = platform::ShowMessageBox(LoadString(373).c_str(), LoadString(358).c_str(),
                                              platform::mb::YesNo | platform::mb::IconQuestion);
  if (answer == platform::mb::IdYes) {
    editor_.Remove(rows);
    FillRows();
  }
  UpdateRemoveButton();
}

}  // namespace gantrel::qt
