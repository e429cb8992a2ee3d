/*
 * Shows the archive names in a list and changes the archives through its three buttons. The list
 * is filled in the order of ArchiveNames(), and Update and Remove pass the row number on as the
 * archive's index, so rows and archives must stay in the same order. Add and Remove refill the
 * list afterwards, which also brings the buttons up to date.
 */
#include "settings/SettingsPages.h"

#include "CDlgSettingsArchives.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "SettingsPageSupport.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "frame/DialogSupport.h"
#include "platform/Debug.h"

namespace gantrel::qt {

namespace {

FileDialogRequest ArchiveRequest() {
  FileDialogRequest request;
  request.fileName = "*.zala";
  request.filters = {"ZAL Archive (*.zala)|*.zala"};
  request.defaultSuffix = "zala";
  return request;
}

// False when the file dialog is cancelled or gives no file, and `path` is then left as it was. Of
// several chosen files the first is taken.
bool ChooseArchive(QWidget* parent, std::string& path) {
  return WithSettingsFileDialogs(parent, [&](FileDialogs& dialogs) {
    std::vector<std::string> chosen;
    if (!dialogs.OpenFiles(ArchiveRequest(), chosen) || chosen.empty()) return false;
    path = chosen.front();
    return true;
  });
}

}  // namespace

CDlgSettingsArchives::CDlgSettingsArchives(QWidget* parent) : QDialog(parent) {
  // Clears the window flag a QDialog starts with, so the page is embedded in its parent instead of
  // opening as a window.
  setWindowFlags(Qt::Widget);
  list_ = new QListWidget(this);
  NameControl(list_, 1016);
  auto* heading = new QLabel(FromUtf8(LoadString(273)), this);
  heading->setGeometry(8, 8, 520, 18);
  list_->setGeometry(8, 28, 520, 340);
  struct Button {
    int id;
    const char* text;
  } buttons[] = {{1002, "&Add"}, {1003, "&Update"}, {1004, "&Remove"}};
  int x = 8;
  for (const Button& b : buttons) {
    auto* button = new QPushButton(b.text, this);
    NameControl(button, b.id);
    button->setGeometry(x, 376, 80, 25);
    x += 86;
    // Copied for the lambda, which outlives the local button array.
    const int id = b.id;
    QObject::connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == 1002) OnAdd();
      if (id == 1003) OnUpdate();
      if (id == 1004) OnRemove();
    });
    if (id == 1003) update_ = button;
    if (id == 1004) remove_ = button;
  }
  QObject::connect(list_, &QListWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
  // Must come after the loop: filling the list ends in OnSelectionChanged, which uses update_ and
  // remove_.
  FillList();
}

void CDlgSettingsArchives::FillList() {
  list_->clear();
  for (const std::string& name : ArchiveNames()) new QListWidgetItem(ProgramIcon(272), FromUtf8(name), list_);
  OnSelectionChanged();
}

void CDlgSettingsArchives::OnSelectionChanged() {
  // Qt keeps the current row apart from the selection, so a row can be current with nothing
  // selected; both are asked for.
  const bool selected = list_->currentRow() >= 0 && !list_->selectedItems().isEmpty();
  update_->setEnabled(selected);
  remove_->setEnabled(selected);
}

void CDlgSettingsArchives::OnAdd() {
  std::string path;
  if (!ChooseArchive(this, path)) return;
  CGantrelApp::AddArchive(path);
  FillList();
}

void CDlgSettingsArchives::OnUpdate() {
  const int row = list_->currentRow();
  std::string path;
  if (row < 0 || !ChooseArchive(this, path)) return;
  UpdateArchiveFileAt(static_cast<size_t>(row), path);
}

void CDlgSettingsArchives::OnRemove() {
  const int row = list_->currentRow();
  if (row < 0 || list_->selectedItems().isEmpty()) return;
  char text[512];
  // A long name is cut to fit the 512 bytes of the message; the removal goes by row and is not
  // affected.
  std::snprintf(text, sizeof text, LoadString(163).c_str(), list_->item(row)->text().toUtf8().constData());
  QApplication::beep();
  if (platform::ShowMessageBox(text, LoadString(164).c_str(), platform::mb::YesNo | platform::mb::IconQuestion) !=
      platform::mb::IdYes)
    return;
  // The selected entry goes, even when another archive has the same name.
  RemoveArchiveAt(static_cast<size_t>(row));
  FillList();
  // Asked after the refill, so the count is already without the removed entry. A negative answer
  // selects nothing.
  const int next = SelectionAfterRemoval(row, list_->count());
  if (next >= 0) list_->setCurrentRow(next);
}

}  // namespace gantrel::qt
