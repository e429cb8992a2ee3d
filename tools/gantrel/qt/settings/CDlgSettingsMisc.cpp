/*
 * Shows the general program options and gathers them again for saving. LoadSettings takes a
 * MiscSettings and sets each control from it; Values builds a new one from the controls, and
 * SaveSettings hands that on with the home view. List positions and radio button numbers are the
 * stored values themselves, so their order is part of the settings. The two sound buttons act at
 * once, apart from this load and save path.
 */
#include "CDlgSettingsMisc.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "SettingsPageSupport.h"
#include "app/CGantrelApp.h"
#include "app/ExternalPrograms.h"
#include "app/StringTable.h"
#include "frame/DialogSupport.h"

namespace gantrel::qt {

CDlgSettingsMisc::CDlgSettingsMisc(CGantrelApp& app, QWidget* parent) : QDialog(parent), app_(app) {
  // Lets the page sit inside its parent; a QDialog would otherwise be a window.
  setWindowFlags(Qt::Widget);
  boldFont_ = std::make_unique<QFont>(font());
  boldFont_->setPointSize(8);
  boldFont_->setBold(true);
  auto label = [this](const char* text, int id, QRect at) {
    auto* l = new QLabel(text, this);
    NameControl(l, id);
    l->setGeometry(at);
    l->setFont(*boldFont_);
    return l;
  };
  auto check = [this](const char* text, int id, QRect at) {
    auto* c = new QCheckBox(text, this);
    NameControl(c, id);
    c->setGeometry(at);
    return c;
  };
  label("Default view in Main View:", 1109, QRect(8, 8, 200, 18));
  defaultView_ = new QComboBox(this);
  NameControl(defaultView_, 1062);
  defaultView_->setGeometry(270, 6, 250, 22);
  // The position in the list is the value stored as defaultView, so these two entries must keep
  // their order. The icon size list below follows the same rule.
  defaultView_->addItem(FromUtf8(LoadString(179)));
  defaultView_->addItem(FromUtf8(LoadString(180)));
  label("Icon size in Main View:", 1110, QRect(8, 34, 200, 18));
  iconSize_ = new QComboBox(this);
  NameControl(iconSize_, 1063);
  iconSize_->setGeometry(270, 32, 250, 22);
  iconSize_->addItem(FromUtf8(LoadString(156)));
  iconSize_->addItem(FromUtf8(LoadString(157)));
  confirmDeletes_ = check("Confirm Deletes", 1061, QRect(8, 60, 190, 20));
  disableSounds_ = check("Disable Sounds", 1068, QRect(270, 60, 260, 20));
  label("Custom Script Editor:", 1111, QRect(8, 86, 200, 18));
  editor_ = new QLineEdit(this);
  NameControl(editor_, 1073);
  editor_->setGeometry(8, 106, 480, 22);
  // The limit also cuts text set by the program, so a longer path from the settings or the file
  // dialog is shortened here.
  editor_->setMaxLength(260);
  auto* browse = new QPushButton("...", this);
  NameControl(browse, 1003);
  browse->setGeometry(492, 106, 28, 22);
  label("When launching Ferrox:", 1112, QRect(8, 134, 200, 18));
  // The place in this array is the value of launchFerroxOption: 0 asks, 3 commits and reopens.
  const char* launchTexts[4] = {"Ask what to do", "Don't Commit", "Automatically Commit",
                                "Automatically Commit and Reopen Assets"};
  for (int i = 0; i < 4; ++i) {
    // Radio buttons with the same parent exclude each other in Qt, so these four need no button
    // group. Another radio button placed directly on this page would join them.
    launch_[i] = new QRadioButton(launchTexts[i], this);
    // The four get the ids 1010 to 1013 and stand 20 pixels apart, from y 154 to 214.
    NameControl(launch_[i], 1010 + i);
    launch_[i]->setGeometry(16, 154 + 20 * i, 360, 20);
  }
  removeCompleted_ =
      check("Remove Completed items from Download Helper when download has completed.", 1077, QRect(8, 238, 520, 20));
  dontAutoApply_ = check("Don't Auto apply filters", 1092, QRect(8, 260, 255, 20));
  dontAutoUpdate_ = check("Suppress Update Database at Startup ", 1121, QRect(270, 260, 260, 20));
  dontShowError_ = check("Suppress Asset Warning in Ferrox", 1064, QRect(8, 282, 255, 20));
  autoSave_ = check("Enable Auto-Saving In Plotwright", 1118, QRect(270, 282, 260, 20));
  auto* delayLabel = new QLabel("Set Auto Save Delay in minutes", this);
  delayLabel->setGeometry(8, 306, 255, 20);
  autoSaveDelay_ = new QSpinBox(this);
  NameControl(autoSaveDelay_, 1009);
  // The spin box also holds loaded values to this range: a stored 12000 shows as 9999, and Values
  // then gives 9999.
  autoSaveDelay_->setRange(0, 9999);
  autoSaveDelay_->setGeometry(270, 304, 70, 22);
  label("User ID:", 1113, QRect(8, 334, 80, 18));
  userId_ = new QLineEdit(this);
  NameControl(userId_, 1008);
  userId_->setGeometry(92, 332, 120, 22);
  userId_->setMaxLength(20);
  auto* sounds = new QPushButton("&Configure Sounds", this);
  NameControl(sounds, 1002);
  sounds->setGeometry(8, 362, 130, 25);
  auto* reset = new QPushButton("&Reset", this);
  NameControl(reset, 1004);
  reset->setGeometry(144, 362, 80, 25);
  QObject::connect(browse, &QPushButton::clicked, this, [this] { OnBrowseEditor(); });
  QObject::connect(sounds, &QPushButton::clicked, this, [this] { OnConfigureSounds(); });
  QObject::connect(reset, &QPushButton::clicked, this, [this] { OnResetSounds(); });
}

CDlgSettingsMisc::~CDlgSettingsMisc() = default;

void CDlgSettingsMisc::LoadSettings() {
  const MiscSettings s = LoadMiscSettings();
  // Any value but 1 shows the first entry, so an unexpected 5 is read back as 0.
  defaultView_->setCurrentIndex(s.defaultView == 1 ? 1 : 0);
  iconSize_->setCurrentIndex(s.iconSize == 1 ? 1 : 0);
  confirmDeletes_->setChecked(s.confirmDeletes);
  disableSounds_->setChecked(s.disableSounds);
  editor_->setText(FromUtf8(s.customScriptEditor));
  // On a newly built page a value outside 0 to 3 leaves all four buttons clear. When one is
  // already checked, Qt keeps it until another is checked: going from 0 to 2, button 0 stays on
  // until button 2 takes over.
  for (int i = 0; i < 4; ++i) launch_[i]->setChecked(s.launchFerroxOption == i);
  removeCompleted_->setChecked(s.removeCompleted);
  dontAutoApply_->setChecked(s.dontAutoApplyFilters);
  dontAutoUpdate_->setChecked(s.dontAutoUpdate);
  dontShowError_->setChecked(s.dontShowError);
  autoSave_->setChecked(s.autoSave);
  autoSaveDelay_->setValue(s.autoSaveDelay);
  userId_->setText(FromUtf8(s.userId));
}

MiscSettings CDlgSettingsMisc::Values() const {
  MiscSettings s;
  // The index is 0 or 1 even before LoadSettings, since a combo box selects its first entry when
  // that is added.
  s.defaultView = defaultView_->currentIndex();
  s.iconSize = iconSize_->currentIndex();
  s.confirmDeletes = confirmDeletes_->isChecked();
  s.disableSounds = disableSounds_->isChecked();
  s.customScriptEditor = editor_->text().toUtf8().toStdString();
  // Stands when no button is checked, so a stored option of 7 comes back as 2, "Automatically
  // Commit".
  s.launchFerroxOption = 2;
  for (int i = 0; i < 4; ++i)
    if (launch_[i]->isChecked()) s.launchFerroxOption = i;
  s.removeCompleted = removeCompleted_->isChecked();
  s.dontAutoApplyFilters = dontAutoApply_->isChecked();
  s.dontAutoUpdate = dontAutoUpdate_->isChecked();
  s.dontShowError = dontShowError_->isChecked();
  s.autoSave = autoSave_->isChecked();
  s.autoSaveDelay = autoSaveDelay_->value();
  s.userId = userId_->text().toUtf8().toStdString();
  return s;
}

// Everything is read from the controls at this moment; the page keeps no copy of the loaded
// settings to compare with.
void CDlgSettingsMisc::SaveSettings() { SaveMiscSettings(Values(), app_.GetHomeView()); }

void CDlgSettingsMisc::OnBrowseEditor() {
  FileDialogRequest request;
  request.fileName = "*.exe;*.bat;*.com";
  request.filters = {"Executables (*.exe;*.bat;*.com)|*.exe;*.bat;*.com", "All files (*)|*"};
  request.defaultSuffix = "exe";
  // The chosen path goes only into the edit field and is stored with the other options on saving.
  // Cancelling leaves the field as it was, and the result of the call is not used.
  WithSettingsFileDialogs(this, [&](FileDialogs& dialogs) {
    std::vector<std::string> chosen;
    if (dialogs.OpenFiles(request, chosen) && !chosen.empty()) editor_->setText(FromUtf8(chosen.front()));
    return true;
  });
}

// The folder name is appended without a separator, so GetDataFolder() has to end in one.
void CDlgSettingsMisc::OnConfigureSounds() {
  // The scheme's wave files are the program's own; the desktop opens their folder.
  OpenWithOpener(app_.GetDataFolder() + "zaldata/Sounds");
}

// Takes effect immediately and does not pass through Values, so cancelling the dialog does not
// undo it.
void CDlgSettingsMisc::OnResetSounds() { app_.ResetSoundEvents(); }

}  // namespace gantrel::qt
