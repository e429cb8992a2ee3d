#include "app/CGantrelApp.h"
#include "archives/KELArchiveIndex.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "log/ResultsLog.h"
#include "panels/ArchiverLogic.h"
#include "panels/PanelAdmission.h"
#include "panels/ResultsList.h"
#include "search/HomeViewAccess.h"

#include "CDlgArchiver.h"

#include <QLabel>
#include <algorithm>
#include <unordered_set>
#include <vector>
#include <QPushButton>

#include "CListCtrlAssetsPanel.h"
#include "PanelToolDialogs.h"
#include "app/StringTable.h"
#include "commands/CommandActions.h"
#include "frame/CDlgPleaseWait.h"
#include "frame/CWndMain.h"
#include "frame/DialogSupport.h"
#include "frame/FrameAccess.h"
#include "frame/QtWindowing.h"
#include "platform/Debug.h"
#include "commands/CommandInFlight.h"

namespace gantrel::qt {

namespace {

// The installs' questions and results through the program's dialogs.
class ArchiverInstallHost : public ArchiveInstallHost {
 public:
  ArchiverInstallHost(FileDialogs& dialogs, CDlgPleaseWait& wait, const bool& cancelled)
      : dialogs_(dialogs), wait_(wait), cancelled_(cancelled) {}
  bool LocateArchive(std::string& name, std::string& path, KELArchiveIndex& index) override {
    return CGantrelApp::LocateArchive(name, path, index, dialogs_);
  }
  bool Progress(size_t index, size_t count) override {
    if (index == 0) wait_.SetRange(0, static_cast<int>(count));
    wait_.SetPosition(static_cast<int>(index));
    wait_.RunPendingEvents();
    return !cancelled_;
  }
  void AddResults(const ResultsLog& log) override { logs.push_back(log); }
  std::vector<ResultsLog> logs;

 private:
  FileDialogs& dialogs_;
  CDlgPleaseWait& wait_;
  const bool& cancelled_;
};

}  // namespace

CDlgArchiver::CDlgArchiver(CGantrelApp& app, QWidget* parent) : CAutoSizingDialog(143, parent), app_(app) {
  setWindowFlags(Qt::Widget);
  resize(kWidth, kHeight);
  // The total keeps room for the widest size the formatter writes; the title has the rest.
  const int sizeWidth = QFontMetrics(font()).horizontalAdvance(QStringLiteral("0000.00 bytes")) + 6;
  title_ = new QLabel(FromUtf8(LoadString(IDS_NEW_ARCHIVE)), this);
  NameControl(title_, 1035);
  title_->setGeometry(4, 4, kWidth - 8 - sizeWidth - 2, 22);
  CGantrelApp::SetControlFont(titleFont_, title_, 12, true, false);
  size_ = new QLabel("0 MB", this);
  NameControl(size_, 1032);
  size_->setGeometry(kWidth - 4 - sizeWidth, 4, sizeWidth, 22);
  size_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  list_ = new CListCtrlAssetsPanel(this);
  NameControl(list_, 1036);
  list_->setGeometry(4, 30, kWidth - 8, kHeight - 30 - 35);
  SetUpPanelList(*list_, 4 * QFontMetrics(font()).horizontalAdvance(FromUtf8(LoadString(172))),
                 PanelAdmission::Archiver());
  list_->Initialise(true);
  // Alt letters of its own (see the pick list's).
  archive_ = new QPushButton("Arch&ive", this);
  NameControl(archive_, 1040);
  archive_->setGeometry(kWidth - 170, kHeight - 30, 80, 25);
  clear_ = new QPushButton("Cle&ar", this);
  NameControl(clear_, 1005);
  clear_->setGeometry(kWidth - 84, kHeight - 30, 80, 25);
  QObject::connect(archive_, &QPushButton::clicked, this, [this] { OnArchive(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { OnListRightClick(list_->mapToGlobal(at)); });
}

void CDlgArchiver::OnListRightClick(const QPoint& global) {
  if (list_->SelectedRows().empty()) return;
  // The menu, the install and the refresh of what it installed are one command in flight.
  CommandInFlight::Scope command;
  if (TrackProgramPopup(kListPopupMenu, 2, global, this) == cmd::PopupInstall) ReportChanged(InstallRows(true));
}

CDlgArchiver::~CDlgArchiver() { list_->StopWorkers(); }

bool CDlgArchiver::OnInitDialog() {
  // Once: the first show calls it again.
  if (Layout().IsInitialised()) return true;
  CAutoSizingDialog::OnInitDialog();
  // The title and the list widen with the panel, the total keeps to the right, the buttons
  // keep to the bottom.
  AnchorControl(1035, anchor::Stretch, anchor::Keep);
  AnchorControl(1032, anchor::Move, anchor::Keep);
  AnchorControl(1036, anchor::Stretch, anchor::Stretch);
  AnchorControl(1040, anchor::Centre, anchor::Move);
  AnchorControl(1005, anchor::Centre, anchor::Move);
  SetKeepMinimumHeight(true);
  return true;
}

int CDlgArchiver::MinimumHeight() const { return LeastListDialogHeight(*list_, kHeight, kHeight - 30 - 35); }

int CDlgArchiver::GetPanelHeight() {
  return ArchivePanelHeight(list_->GetStatusIconSize(), title_->height(), archive_->height());
}

AssetListControl* CDlgArchiver::PanelList() { return list_; }
void CDlgArchiver::PauseExpander() { list_->PauseExpander(); }
void CDlgArchiver::ResumeExpander() { list_->ResumeExpander(); }
void CDlgArchiver::SetSummaryText(const std::string& text) { size_->setText(FromUtf8(text)); }

void CDlgArchiver::EnableActionButtons(bool enable) {
  archive_->setEnabled(enable);
  clear_->setEnabled(enable);
}

bool CDlgArchiver::ActionButtonsEnabled() const { return archive_->isEnabled(); }

std::string CDlgArchiver::Title() const { return title_->text().toUtf8().toStdString(); }

void CDlgArchiver::ShowResults(const ResultsList& results, bool clear) { ShowInMainResults(this, results, clear); }

void CDlgArchiver::RefreshRows() {
  // The rows' assets, read in one hold of the list lock (the dependency worker puts rows in
  // whenever it is let go).
  std::vector<KUID> assets;
  {
    AssetListGuard guard;
    for (int i = 0; const CContentLabelItem* row = list_->GetItem(i); ++i) assets.push_back(row->kuid);
  }
  {
    AssetListGuard guard;
    for (const KUID& kuid : assets)
      if (const CContentLabelItem* row = list_->FindVersion(kuid)) list_->RedrawRow(row);
  }
  ReportChanged(assets);
}

void CDlgArchiver::RefreshInstalledRows(const std::vector<KUID>& assets) {
  // The database is read first, without the list lock (its lock is never taken under the
  // list's); each row is found again by its asset, in one hold of the list lock.
  std::vector<CContentLabelItem> fresh(assets.size());
  for (size_t i = 0; i < assets.size(); ++i) fresh[i].SetFromKUID(assets[i]);
  AssetListGuard guard;
  bool changed = false;
  for (size_t i = 0; i < assets.size(); ++i) {
    CContentLabelItem* row = list_->FindVersion(assets[i]);
    if (!row || !RefreshesAfterInstall(*row)) continue;
    RefreshRowAfterInstall(*row, fresh[i]);
    list_->RedrawRow(row);
    changed = true;
  }
  if (changed) list_->RowsRefreshed();
}

void CDlgArchiver::ReportChanged(const std::vector<KUID>& assets) {
  // The main list's and the other panels' rows of them all, in one pass: the frame refreshes
  // them as it does a command's changes.
  if (assets.empty()) return;
  if (auto* main = dynamic_cast<CWndMain*>(window())) main->ReportChangedAssets(assets);
}

void CDlgArchiver::OnArchive() {
  // The archive is written as a command in flight: its questions, its chooser and its wait box
  // run the window's events, and a close among them stops the writing as Cancel does and comes
  // once it has ended (a later start's request is taken then too).
  CommandInFlight::Scope command;
  // Copies of the rows: the wait dialog lets the user work on the list (and remove rows) while
  // the archive is written.
  std::vector<CContentLabelItem> copies;
  {
    AssetListGuard guard;
    copies.reserve(static_cast<size_t>(list_->GetCount()));
    for (int i = 0; i < list_->GetCount(); ++i)
      if (const CContentLabelItem* row = list_->GetItem(i)) {
        copies.push_back(*row);
        copies.back().ParentItem = nullptr;
      }
  }
  std::vector<const CContentLabelItem*> rows;
  rows.reserve(copies.size());
  for (const CContentLabelItem& copy : copies) rows.push_back(&copy);
  // An empty list is never written (its button is off; this holds whatever calls it).
  if (!HasRowsToArchive(rows)) return;
  // An asset opened for edit since its row was read: refused before a file is asked for.
  if (AnyAssetOpenForEdit(rows)) {
    platform::ShowMessageBox(LoadString(IDS_ARCHIVE_NOT_WRITTEN).c_str(), "", platform::mb::IconExclamation);
    RefreshRows();
    return;
  }
  // An asset deleted since its row was listed: the user is told before choosing a file.
  if (ResultsList missing; ReportAssetsNotInstalled(rows, missing)) {
    platform::ShowMessageBox(LoadString(IDS_ARCHIVE_NOT_INSTALLED).c_str(), "", platform::mb::IconExclamation);
    ShowResults(missing, true);
    RefreshRows();
    return;
  }
  FileDialogRequest request;
  request.fileName = "*.zala";
  request.filters = {"ZAL Archive (*.zala)|*.zala"};
  request.defaultSuffix = "zala";
  QtFileDialogs desktop(this);
  FileDialogs& dialogs = dialogs_ ? *dialogs_ : desktop;
  std::string path;
  if (!dialogs.SaveFile(request, path) || path.empty()) return;
  archivePath_ = path;
  ResultsList results;
  bool cancelled = false;
  CDlgPleaseWait wait(this);
  wait.SetCancelFlag(&cancelled);
  wait.SetText(LoadString(148));
  wait.SetRange(0, static_cast<int>(rows.size()));
  wait.show();
  const ArchiveWriteResult result =
      WriteUserArchive(rows, path, results, [&](size_t index, const CContentLabelItem& row) {
        char text[1200];
        std::snprintf(text, sizeof text, LoadString(1).c_str(), static_cast<const char*>(row.info.name));
        wait.SetText(text);
        wait.SetPosition(static_cast<int>(index));
        wait.RunPendingEvents();
        return !cancelled;
      });
  wait.hide();
  if (result == ArchiveWriteResult::Written) title_->setText(FromUtf8(ArchiveTitle(path)));
  if (const uint32_t message = ArchiveWriteMessage(result))
    platform::ShowMessageBox(LoadString(message).c_str(), "", platform::mb::IconExclamation);
  ShowResults(results, true);
  RefreshRows();
}

void CDlgArchiver::SetPanel(const PanelLink& link) { LinkListToPanel(*list_, panelWindow_, link.panelWindow); }

void CDlgArchiver::OnClear() {
  ClearPanelList(*list_, panelWindow_);
  title_->setText(FromUtf8(LoadString(IDS_NEW_ARCHIVE)));
}

std::vector<KUID> CDlgArchiver::ShowArchive(int n) {
  if (n <= 0) return {};
  // Its question and the install are one command in flight.
  CommandInFlight::Scope command;
  list_->RemoveAll();
  list_->UpdateItemCount();
  KELArchiveIndex* archive = CGantrelApp::GetArchiveAt(static_cast<size_t>(n - 1));
  if (!archive) return {};
  title_->setText(FromUtf8(static_cast<const char*>(archive->GetName())));
  const KUIDList kuids = archive->GetAssetList();
  for (auto it = kuids.Begin(); it != kuids.End(); ++it) {
    auto* row = new CContentLabelItem();
    row->SetFromKUID(*it);
    row->NeedsDependantLookup = true;
    row->PerformLocalDependantLookup = true;
    row->NoChildren = true;
    row->UseExtensions = true;
    AssetListControl::AddOutcome outcome{};
    list_->AddItem(row, nullptr, true, &outcome);
    if (outcome != AssetListControl::AddOutcome::Added) delete row;
  }
  list_->UpdateItemCount();
  // The question about dependencies is off for this check only.
  const bool ask = list_->Panel().askAboutDependencies;
  list_->Panel().askAboutDependencies = false;
  list_->CheckNewItems();
  list_->Panel().askAboutDependencies = ask;
  char text[256];
  std::snprintf(text, sizeof text, LoadString(IDS_INSTALL_ALL_FROM_ARCHIVE).c_str(), list_->GetCount());
  if (platform::ShowMessageBox(text, "", platform::mb::YesNo | platform::mb::IconQuestion) == platform::mb::IdYes)
    return InstallRows(false);
  return {};
}

std::vector<KUID> CDlgArchiver::InstallRows(bool selectedOnly) {
  // A command in flight: a close while it installs (or asks where an archive is) stops it before
  // the next archive, keeps what it installed, and comes once it has ended.
  CommandInFlight::Scope command;
  std::vector<KUID> wanted;
  {
    // The KUIDs are taken before the wait dialog lets the user change the list, with the
    // selection in the same hold of the list lock.
    AssetListGuard guard;
    const std::vector<CContentLabelItem*> chosen = list_->GetSelectedItems();
    const std::unordered_set<const CContentLabelItem*> selected(chosen.begin(), chosen.end());
    std::vector<ArchiverRow> rows;
    for (int i = 0; const CContentLabelItem* row = list_->GetItem(i); ++i) rows.push_back({row, selected.count(row) > 0});
    wanted = CollectKUIDs(rows, selectedOnly);
  }
  QtFileDialogs desktop(this);
  FileDialogs& dialogs = dialogs_ ? *dialogs_ : desktop;
  bool cancelled = false;
  CDlgPleaseWait wait(this);
  wait.SetCancelFlag(&cancelled);
  wait.SetText(LoadString(IDS_INSTALLING_ASSETS));
  wait.show();
  ArchiverInstallHost host(dialogs, wait, cancelled);
  std::vector<KUID> installed;
  InstallFromArchives(wanted, host, &installed);
  wait.hide();
  // The rows of the assets asked for, whatever the selection became meanwhile.
  RefreshInstalledRows(wanted);
  ShowInMainResults(this, host.logs, true);
  return installed;
}

}  // namespace gantrel::qt
