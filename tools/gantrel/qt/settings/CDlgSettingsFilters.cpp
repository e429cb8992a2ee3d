/*
 * Lists the saved filters and lets the user delete one or bring back the default set, each after a
 * Yes/No question. The list is a copy of the names the application holds, so both actions change
 * the application first and then refill the list. Delete finds its filter by name, not by row.
 */
#include "settings/SettingsPages.h"

#include "CDlgSettingsFilters.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "frame/DialogSupport.h"
#include "platform/Debug.h"

namespace gantrel::qt {

CDlgSettingsFilters::CDlgSettingsFilters(CGantrelApp& app, QWidget* parent) : QDialog(parent), app_(app) {
  // Makes the dialog an embedded child of its parent instead of a window of its own.
  setWindowFlags(Qt::Widget);
  list_ = new QListWidget(this);
  NameControl(list_, 1016);
  auto* heading = new QLabel(FromUtf8(LoadString(253)), this);
  heading->setGeometry(8, 8, 520, 18);
  list_->setGeometry(8, 28, 520, 340);
  auto* reset = new QPushButton("&Reset to default", this);
  NameControl(reset, 1059);
  reset->setGeometry(8, 376, 120, 25);
  delete_ = new QPushButton("&Delete", this);
  NameControl(delete_, 1058);
  delete_->setGeometry(134, 376, 80, 25);
  QObject::connect(reset, &QPushButton::clicked, this, [this] { OnReset(); });
  QObject::connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  QObject::connect(list_, &QListWidget::itemSelectionChanged, this,
                   [this] { delete_->setEnabled(!list_->selectedItems().isEmpty()); });
  // Needs delete_ to exist already, since FillList sets its state.
  FillList();
}

void CDlgSettingsFilters::FillList() {
  list_->clear();
  for (const std::string& name : FilterNames(app_)) new QListWidgetItem(ProgramIcon(166), FromUtf8(name), list_);
  // A freshly filled list has no selection, so this turns Delete off until a row is chosen.
  delete_->setEnabled(!list_->selectedItems().isEmpty());
}

void CDlgSettingsFilters::OnReset() {
  if (platform::ShowMessageBox(LoadString(313).c_str(), "", platform::mb::YesNo | platform::mb::IconQuestion) !=
      platform::mb::IdYes)
    return;
  app_.FreeFilters();
  app_.CreateDefaultFilters();
  FillList();
}

void CDlgSettingsFilters::OnDelete() {
  const QList<QListWidgetItem*> selected = list_->selectedItems();
  const int row = selected.isEmpty() ? 0 : list_->row(selected.front());
  if (!selected.isEmpty()) {
    // Copied into a string because the converted bytes are gone at the end of this statement.
    const std::string name = selected.front()->text().toUtf8().constData();
    char text[512];
    // A name too long for the buffer is shortened in the question only; the deletion below uses
    // the whole name.
    std::snprintf(text, sizeof text, LoadString(198).c_str(), name.c_str());
    QApplication::beep();
    if (platform::ShowMessageBox(text, LoadString(197).c_str(), platform::mb::YesNo | platform::mb::IconQuestion) ==
        platform::mb::IdYes) {
      app_.DeleteFilterByName(name);
      FillList();
    }
  }
  // Also reached after No, with the list unchanged, and with nothing selected, where row is 0.
  // Choosing a row here selects it again after a refill.
  const int next = SelectionAfterRemoval(row, list_->count());
  if (next >= 0) list_->setCurrentRow(next);
  delete_->setEnabled(list_->count() > 0 && !list_->selectedItems().isEmpty());
}

}  // namespace gantrel::qt
