/*
 * Builds the four settings pages, fills the two that wait for Save, and runs the dialog. The
 * constructor loads the internet and miscellaneous pages, OnOK stores them, and RunSettingsDialog
 * turns the way the dialog closed into a bool.
 */
#include "search/HomeViewAccess.h"
#include "settings/SettingsPages.h"

#include "CDlgSettingsMain.h"

#include <QPushButton>
#include <QTabWidget>

#include "CDlgSettingsArchives.h"
#include "CDlgSettingsFilters.h"
#include "CDlgSettingsInternet.h"
#include "CDlgSettingsMisc.h"
#include "SettingsPageSupport.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "frame/DialogSupport.h"
#include "frame/ModalLoop.h"

namespace gantrel::qt {

// Answers a reference to the pointer itself, so a caller can assign another FileDialogs through
// it; it starts as null.
FileDialogs*& SettingsFileDialogsOverride() {
  static FileDialogs* dialogs = nullptr;
  return dialogs;
}

CDlgSettingsMain::CDlgSettingsMain(CGantrelApp& app, QWidget* parent) : CAutoSizingDialog(163, parent), app_(app) {
  setWindowTitle("Settings");
  setWindowIcon(ProgramIcon(127));
  resize(560, 500);
  tabs_ = new QTabWidget(this);
  NameControl(tabs_, 1042);
  tabs_->setGeometry(8, 8, 544, 446);
  archives_ = new CDlgSettingsArchives(tabs_);
  filters_ = new CDlgSettingsFilters(app, tabs_);
  internet_ = new CDlgSettingsInternet(tabs_);
  misc_ = new CDlgSettingsMisc(app, tabs_);
  // This order must match kSettingsTabIds and the page numbers given to SetStartPage: 0 is
  // archives, 3 is miscellaneous.
  QWidget* pages[4] = {archives_, filters_, internet_, misc_};
  for (int i = 0; i < 4; ++i) tabs_->addTab(pages[i], FromUtf8(LoadString(kSettingsTabIds[i])));
  auto* save = new QPushButton("&Save", this);
  NameControl(save, 1);
  save->setGeometry(388, 464, 80, 25);
  save->setDefault(true);
  auto* cancel = new QPushButton("&Cancel", this);
  NameControl(cancel, 2);
  cancel->setGeometry(472, 464, 80, 25);
  QObject::connect(save, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  // The settings pointer is dereferenced here and again in OnOK, so the application must have its
  // user settings while the dialog is open.
  internet_->LoadSettings(*app_.GetUserSettings());
  misc_->LoadSettings();
}

void CDlgSettingsMain::SetStartPage(int page) {
  // A number outside 0 to 3 opens the first page. It is kept because OnInitDialog selects the page
  // again.
  startPage_ = page >= 0 && page < 4 ? page : 0;
  tabs_->setCurrentIndex(startPage_);
}

bool CDlgSettingsMain::OnInitDialog() {
  CAutoSizingDialog::OnInitDialog();
  // The tab control grows with the dialog, while the two buttons keep their size and move with its
  // corner.
  AnchorControl(1042, anchor::Stretch, anchor::Stretch);
  AnchorControl(1, anchor::Move, anchor::Move);
  AnchorControl(2, anchor::Move, anchor::Move);
  tabs_->setCurrentIndex(startPage_);
  return true;
}

void CDlgSettingsMain::OnOK() {
  internet_->SaveSettings(*app_.GetUserSettings());
  misc_->SaveSettings();
  // Both pages are stored before the tabs are rebuilt, and without a home view the rebuild is
  // skipped.
  if (HomeViewAccess* view = app_.GetHomeView()) view->RebuildFilterTabs(true);
  accept();
}

bool RunSettingsDialog(CGantrelApp& app, QWidget* parent, int startPage) {
  CDlgSettingsMain dialog(app, parent);
  dialog.SetStartPage(startPage);
  // A loop that ends without a result counts as rejected.
  return ModalLoop::Exec(dialog).value_or(QDialog::Rejected) == QDialog::Accepted;
}

}  // namespace gantrel::qt
