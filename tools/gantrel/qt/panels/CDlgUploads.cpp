#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "app/CGantrelApp.h"
#include "downloads/CQRLAssetUploader.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "app/ExternalPrograms.h"
#include "search/HomeViewAccess.h"
#include "NetworkSettings.h"
#include "panels/PanelAdmission.h"
#include "log/ResultsLog.h"
#include "search/SearchAccess.h"
#include "commands/FrameCommands.h"

#include "CDlgUploads.h"

#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <algorithm>

#include "CListCtrlAssetsPanel.h"
#include "PanelToolDialogs.h"
#include "app/CDlgSKRLicenseAgreement.h"
#include "app/StringTable.h"
#include "commands/CommandActions.h"
#include "frame/CBusyAnimation.h"
#include "frame/DialogSupport.h"
#include "platform/Thread.h"
#include "frame/ModalLoop.h"

namespace gantrel::qt {

CDlgUploads::CDlgUploads(CGantrelApp& app, QWidget* parent, CQRLAssetUploader* uploader)
    : CAutoSizingDialog(142, parent), app_(app) {
  setWindowFlags(Qt::Widget);
  resize(kWidth, kHeight);
  state_ = new QLabel(FromUtf8(LoadString(IDS_UPLOAD_IDLE)), this);
  NameControl(state_, 1011);
  state_->setGeometry(4, 4, kWidth - 60, 22);
  CGantrelApp::SetControlFont(stateFont_, state_, 12, true, false);
  animation_ = new CBusyAnimation(22, this);
  NameControl(animation_, 1089);
  animation_->move(kWidth - 26, 4);
  list_ = new CListCtrlAssetsPanel(this);
  NameControl(list_, 1033);
  list_->setGeometry(4, 30, kWidth - 8, kHeight - 30 - 6 - 30);
  SetUpPanelList(*list_, 4 * QFontMetrics(font()).horizontalAdvance(FromUtf8(LoadString(172))),
                 PanelAdmission::Uploads());
  list_->Initialise(true);
  note_ = new QLabel(
      "Haulmark assets require a thumbnail image in order to upload successfully.  Please ensure that you have a "
      "thumbnail image included in this asset.  The correct dimensions for a thumbnail image are 240x180 pixels.",
      this);
  NameControl(note_, 1114);
  note_->setWordWrap(true);
  note_->setGeometry(4, kHeight - 30 - 6 - kNoteHeight, kWidth - 8, kNoteHeight);
  upload_ = new QPushButton("&Upload", this);
  NameControl(upload_, 1095);
  upload_->setGeometry(kWidth - 170, kHeight - 30, 80, 25);
  // Alt letters of its own (see the pick list's).
  clear_ = new QPushButton("Clea&r", this);
  NameControl(clear_, 1005);
  clear_->setGeometry(kWidth - 84, kHeight - 30, 80, 25);
  LayOutListAndNote();
  QObject::connect(upload_, &QPushButton::clicked, this, [this] { OnUpload(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { OnListRightClick(list_->mapToGlobal(at)); });

  uploader_ = uploader ? uploader : new CQRLAssetUploader();
  if (!uploader_->CreateThread(true)) {
    delete uploader_;
    uploader_ = new CQRLAssetUploader([](const KUIDList&, ResultsLog&) {});
  } else {
    // The lowest priority there is; it does its work while the user does theirs.
    uploader_->SetThreadPriority(-15);
    uploader_->ResumeThread();
  }
  logic_ = std::make_unique<UploadsLogic>(static_cast<UploadsHost&>(*this), *uploader_);
}

bool CDlgUploads::OnInitDialog() {
  // Once: the first show calls it again.
  if (Layout().IsInitialised()) return true;
  CAutoSizingDialog::OnInitDialog();
  // The list and the note widen with the panel; the buttons keep to the bottom right.
  AnchorControl(1011, anchor::Stretch, anchor::Keep);
  AnchorControl(1089, anchor::Move, anchor::Keep);
  AnchorControl(1033, anchor::Stretch, anchor::Stretch);
  AnchorControl(1095, anchor::Move, anchor::Move);
  AnchorControl(1005, anchor::Move, anchor::Move);
  AnchorControl(1114, anchor::Stretch, anchor::Move);
  SetKeepMinimumHeight(true);
  return true;
}

void CDlgUploads::OnSize() {
  CAutoSizingDialog::OnSize();
  LayOutListAndNote();
}

void CDlgUploads::LayOutListAndNote() {
  // The rules place both across the width; from the list's top down to 6 pixels above the
  // buttons, the note takes its lines at the bottom when the list keeps its room above it.
  const int bottom = upload_->y() - 6;
  const bool note = bottom - list_->y() - 4 - kNoteHeight >= kListRoomBesideNote;
  note_->setVisible(note);
  if (note) note_->setGeometry(note_->x(), bottom - kNoteHeight, note_->width(), kNoteHeight);
  const int listBottom = note ? bottom - kNoteHeight - 4 : bottom;
  list_->setGeometry(list_->x(), list_->y(), list_->width(), std::max(0, listBottom - list_->y()));
}

CDlgUploads::~CDlgUploads() {
  list_->StopWorkers();
  // An upload in progress is cancelled, not waited for: the dialog's end is bounded.
  if (uploader_->GetThreadHandle())
    StopAndDeleteUploader(uploader_);
  else
    delete uploader_;
}

void CDlgUploads::StopWorkers() {
  timer_.stop();
  if (!uploader_->GetThreadHandle()) return;
  StopAndDeleteUploader(uploader_);
  uploader_ = new CQRLAssetUploader([](const KUIDList&, ResultsLog&) {});
  logic_ = std::make_unique<UploadsLogic>(static_cast<UploadsHost&>(*this), *uploader_);
}

int CDlgUploads::MinimumHeight() const { return LeastListDialogHeight(*list_, kHeight, kHeight - 30 - 36); }

AssetListControl* CDlgUploads::PanelList() { return list_; }
void CDlgUploads::PauseExpander() { list_->PauseExpander(); }
void CDlgUploads::ResumeExpander() { list_->ResumeExpander(); }

void CDlgUploads::EnableActionButtons(bool enable) {
  upload_->setEnabled(enable);
  clear_->setEnabled(enable);
}

bool CDlgUploads::ActionButtonsEnabled() const { return upload_->isEnabled(); }

std::string CDlgUploads::StateText() const { return state_->text().toUtf8().toStdString(); }

void CDlgUploads::AddSelectedItems() {
  HomeViewAccess* view = app_.GetHomeView();
  CommandAssetList* main = view ? view->GetCommandList() : nullptr;
  if (!main) return;
  std::vector<const CContentLabelItem*> selected;
  std::vector<std::unique_ptr<CContentLabelItem>> copies;
  for (const SelectedAssets::Asset& asset : main->ReadSelection().assets) {
    copies.push_back(std::make_unique<CContentLabelItem>());
    copies.back()->SetFromKUID(asset.kuid);
    selected.push_back(copies.back().get());
  }
  // Rows of other authors are left out without a word.
  for (const CContentLabelItem* own : OwnRows(selected, CGantrelApp::GetUserId())) {
    auto* copy = new CContentLabelItem(*own);
    // Set before the row is listed: a listed row's flags change only under the list lock.
    copy->PendingCheck = true;
    AssetListControl::AddOutcome outcome{};
    list_->AddItem(copy, nullptr, true, &outcome);
    if (outcome == AssetListControl::AddOutcome::Added) continue;
    delete copy;
    if (outcome != AssetListControl::AddOutcome::Duplicate) continue;
    // Listed already: brought up to date and ticked again for another upload.
    list_->RefreshAnyVersion(own->kuid, [this](CContentLabelItem& row) {
      row.DisplayCheckbox = true;
      row.Checked = true;
      row.NeedsDependantLookup = true;
      list_->LookupWanted(&row);
      row.ExtraOptions = 0;
      row.SetDownloadURI(nullptr);
    });
  }
  list_->UpdateItemCount();
  list_->CheckNewItems();
}

void CDlgUploads::OnListRightClick(const QPoint& global) {
  // Remove acts on the rows selected when the menu opens: the menu and the question run the
  // window's events, and rows put in or chosen meanwhile are not what the user chose.
  const RowHold chosen = list_->Panel().TakeSelection();
  if (chosen.Empty()) return;
  // The panel lists' row popup; uploading takes no dependencies from here.
  const int command = TrackProgramPopup(kListPopupMenu, 0, global, this,
                                        [](int id) { return id != cmd::PopupAddLocalDependencies; });
  if (command == cmd::PopupViewInMainList) {
    std::string text;
    for (const KUID& kuid : list_->Panel().SelectedAssets())
      if (!kuid.IsNull()) text += (text.empty() ? "" : ",") + std::string(kuid.GetString().Text());
    if (SearchAccess* search = app_.GetSearch()) search->SearchByKUID(text);
  } else if (command == cmd::PopupRemove && ConfirmRemoval()) {
    list_->Panel().RemoveHeld(chosen);
  }
}

void CDlgUploads::OnUpload() {
  // In one hold of the list lock: the dependency worker puts rows in whenever it is let go.
  std::vector<KUID> kuids;
  {
    AssetListGuard lock;
    for (int i = 0; const CContentLabelItem* row = list_->GetItem(i); ++i) kuids.push_back(row->kuid);
  }
  logic_->OnUpload(kuids);
}

void CDlgUploads::SetPanel(const PanelLink& link) { LinkListToPanel(*list_, panelWindow_, link.panelWindow); }

void CDlgUploads::OnClear() { ClearPanelList(*list_, panelWindow_); }

void CDlgUploads::timerEvent(QTimerEvent* event) {
  if (event->timerId() == timer_.timerId()) {
    logic_->OnTimer();
    return;
  }
  CAutoSizingDialog::timerEvent(event);
}

bool CDlgUploads::RunAgreement() {
  if (agreement_) return agreement_();
  CDlgSKRLicenseAgreement agreement(this, app_.GetDataFolder(), app_.GetProductLanguage().c_str());
  return ModalLoop::Exec(agreement).value_or(QDialog::Rejected) == QDialog::Accepted;
}

void CDlgUploads::SetUploading(bool uploading) {
  state_->setText(FromUtf8(LoadString(uploading ? IDS_UPLOADING : IDS_UPLOAD_IDLE)));
  upload_->setEnabled(!uploading);
  clear_->setEnabled(!uploading);
  if (uploading)
    animation_->Start();
  else
    animation_->Stop();
  if (uploading)
    timer_.start(static_cast<int>(kUploadTimerMs), this);
  else
    timer_.stop();
}

void CDlgUploads::ShowResults(const ResultsLog& log) { ShowInMainResults(this, {log}, true); }

void CDlgUploads::OpenURL(const std::string& url) {
  if (opener_)
    opener_(url);
  else
    OpenWithOpener(url);
}

std::string CDlgUploads::CommunityHost() { return GetNetworkSettings().communityProductionHost; }

}  // namespace gantrel::qt
