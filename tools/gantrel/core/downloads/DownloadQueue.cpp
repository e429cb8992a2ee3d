#include "DownloadQueue.h"

#include <algorithm>
#include <cstdio>

#include "CQRLBannerDownloader.h"
#include "Transfers.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"
#include "images/DIBImage.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "log/ResultsLog.h"
#include "platform/Clock.h"
#include "platform/Registry.h"
#include "commands/CommandInFlight.h"

namespace gantrel {
namespace {

constexpr uint32_t IDS_SERVER_FULL = 10;
constexpr uint32_t IDS_STATE_DOWNLOADING = 139;
constexpr uint32_t IDS_STATE_IDLE = 140;
constexpr uint32_t IDS_START = 143;
constexpr uint32_t IDS_STOP = 144;
constexpr uint32_t IDS_STATE_INSTALLING = 145;
constexpr uint32_t IDS_STATE_CONNECTING = 146;
constexpr uint32_t IDS_CONNECTION_ERROR = 271;
constexpr uint32_t IDS_RESULTS = 317;

constexpr int kIconDownloading = 256;
constexpr int kIconIdleWithRows = 258;
constexpr int kIconInstalling = 259;
constexpr int kIconIdleEmpty = 260;
constexpr int kIconConnecting = 261;

bool HasFileName(const URI* uri) { return uri && uri->GetFileName().Length() > 0; }

}  // namespace

DownloadQueue::DownloadQueue(AssetListPanel& panel, DownloadsView& view, DownloadsServices& services,
                             Transfers& transfers)
    : panel_(panel), list_(panel.List()), view_(view), services_(services), transfers_(transfers) {}

DownloadQueue::~DownloadQueue() { CloseTransfer(); }

CContentLabelItem* DownloadQueue::Listed(const KUID& asset) const {
  return list_.FindVersion(asset);
}

CContentLabelItem* DownloadQueue::CurrentRow() const { return hasCurrent_ ? Listed(currentKUID_) : nullptr; }

void DownloadQueue::RedrawRow(const CContentLabelItem* row) { view_.RedrawItem(list_.PositionOf(row)); }

int DownloadQueue::CurrentItem() const {
  AssetListGuard guard;
  const CContentLabelItem* row = CurrentRow();
  return row ? list_.PositionOf(row) : -1;
}

void DownloadQueue::SetCurrent(const CContentLabelItem* row) {
  hasCurrent_ = row != nullptr;
  currentKUID_ = row ? row->kuid : KUID();
}

bool DownloadQueue::HasRows() const { return list_.GetCount() > 0; }

void DownloadQueue::CloseTransfer() {
  if (transfer_) transfers_.CloseDownload(transfer_);
  transfer_ = nullptr;
}

bool DownloadQueue::ProgressFraction(uint32_t bytes, int32_t size, float& fraction) {
  // An unknown (-1) or empty size gives no fraction; a file larger than announced stops at 1.
  if (size <= 0) return false;
  fraction = std::min(1.0f, static_cast<float>(static_cast<double>(bytes) / static_cast<double>(size)));
  return true;
}

void DownloadQueue::SetState(int state) {
  state_ = state;
  switch (state) {
    case 0: {
      const bool rows = HasRows();
      view_.SetStateText(LoadString(IDS_STATE_IDLE));
      view_.SetCaptionIcon(rows ? kIconIdleWithRows : kIconIdleEmpty);
      view_.EnableStart(rows);
      view_.EnableClear(rows);
      view_.ShowSpeed(false);
      break;
    }
    case 1:
      view_.SetStateText(LoadString(IDS_STATE_CONNECTING));
      view_.SetCaptionIcon(kIconConnecting);
      view_.ShowSpeed(false);
      break;
    case 4:
      view_.SetStateText(LoadString(IDS_STATE_DOWNLOADING));
      view_.SetCaptionIcon(kIconDownloading);
      view_.ShowSpeed(true);
      break;
    case 5:
      view_.SetStateText(LoadString(IDS_STATE_INSTALLING));
      view_.SetCaptionIcon(kIconInstalling);
      view_.ShowSpeed(false);
      break;
    default:
      break;
  }
}

void DownloadQueue::AddItems(const std::vector<const CContentLabelItem*>& rows) {
  // The window hears the new row count once, after the last row: reading the tree again after
  // every row would make a large selection cost the square of its size.
  bool added = false;
  for (const CContentLabelItem* source : rows) {
    if (!source || source->IsBuiltIn()) continue;
    auto copy = std::make_unique<CContentLabelItem>(*source);
    copy->ParentItem = nullptr;
    // Set before the row is listed: a listed row's flags change only under the list lock.
    copy->PendingCheck = true;
    AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
    list_.AddItem(copy.get(), nullptr, true, &outcome);
    if (outcome == AssetListControl::AddOutcome::Added) {
      copy.release();
      added = true;
    } else if (outcome == AssetListControl::AddOutcome::Duplicate && QueueAgain(copy->kuid)) {
      view_.PostToList(WM_CHECK_NEW_ITEMS, 0);
      view_.PostToPanel(WM_PANEL_LIST_CHANGED, -1);
    }
  }
  if (added) view_.UpdateItemCount();
  list_.CheckNewItems();
}

bool DownloadQueue::QueueAgain(const KUID& asset) {
  // Read through the queue's own database hook; the row's tick and state are set anew, as for
  // a row just queued.
  auto queue = [this](CContentLabelItem& row) {
    row.NeedsDependantLookup = true;
    list_.LookupWanted(&row);
    row.DisplayCheckbox = true;
    row.Checked = true;
    row.ExtraOptions = kRowWaiting;
    row.SetDownloadURI(nullptr);
  };
  auto read = [this](CContentLabelItem& fresh) { services_.Fill(fresh, fresh.kuid); };
  return list_.RefreshAnyVersion(asset, queue, read) != nullptr;
}

void DownloadQueue::OnStartStop() {
  if (IsRunning()) {
    services_.PlaySound("Download Stop");
    StopDownload();
    FinishQueue();
    ResetSpeed();
    return;
  }
  if (!HasRows()) return;
  // The installs from archives that come first run the window's events (an archive's chooser,
  // its results): they are a command in flight. A close among them stops them before the next
  // archive, keeps what they installed, and the queue does not start its downloads.
  CommandInFlight::Scope command;
  view_.PlayAnimation(true);
  ResetSpeed();
  std::vector<KUID> kuids;
  {
    AssetListGuard guard;
    for (int i = 0; i < list_.GetCount(); ++i) {
      const CContentLabelItem* row = list_.GetItem(i);
      if (row && row->Checked && !row->NeedsDependantLookup && row->IsArchived() && !row->ArchiveDisabled)
        kuids.push_back(row->kuid);
    }
  }
  if (!kuids.empty()) InstallFromArchives(kuids);
  if (CommandInFlight::CancelRequested()) {
    FinishQueue();
    return;
  }
  services_.PlaySound("Download Start");
  view_.SetStepTimer(true);
  StartNextDownload();
}

void DownloadQueue::SwitchToDownloading(const KUID& kuid) {
  {
    AssetListGuard guard;
    CContentLabelItem* row = list_.FindAnyVersion(kuid);
    if (!row) return;
    row->NeedsDependantLookup = true;
    list_.LookupWanted(row);
    row->PerformLocalDependantLookup = false;
    row->DisplayCheckbox = true;
    row->Checked = true;
    row->ArchiveDisabled = true;
    RedrawRow(row);
  }
  panel_.WakeExpander();
}

void DownloadQueue::InstallFromArchives(std::vector<KUID> kuids) {
  services_.ClearResults();
  const std::vector<KELArchiveIndex*> archives = services_.ChooseArchives(kuids);
  for (const KUID& kuid : kuids) SwitchToDownloading(kuid);
  kuids.clear();
  {
    AssetListGuard guard;
    for (int i = 0; i < list_.GetCount(); ++i) {
      CContentLabelItem* row = list_.GetItem(i);
      if (!row || !row->Checked || row->NeedsDependantLookup || !row->IsArchived() || row->ArchiveDisabled) continue;
      kuids.push_back(row->kuid);
      row->Checked = false;
      row->DisplayCheckbox = false;
    }
  }
  for (KELArchiveIndex* archive : archives)
    if (archive && !CommandInFlight::CancelRequested()) services_.ExtractFromArchive(*archive, kuids);
  for (const KUID& kuid : kuids) SwitchToDownloading(kuid);
  // The rows' assets, read in one hold of the list lock (the worker writes the rows' flags under
  // it and puts rows in before them); each archived row is found again by its asset once the
  // database has been read without the lock.
  std::vector<KUID> listed;
  std::vector<KUID> archived;
  {
    AssetListGuard guard;
    for (int i = 0; const CContentLabelItem* row = list_.GetItem(i); ++i) {
      listed.push_back(row->kuid);
      if (row->IsArchived() && !row->ArchiveDisabled) archived.push_back(row->kuid);
    }
  }
  services_.RefreshInMainView(listed);
  for (const KUID& kuid : archived) {
    CContentLabelItem fresh;
    services_.Fill(fresh, kuid);
    AssetListGuard guard;
    CContentLabelItem* row = Listed(kuid);
    if (!row || !row->IsArchived() || row->ArchiveDisabled) continue;
    // An asset the archive installed is done; the queue does not fetch it again.
    if (fresh.IsInstalled()) row->ExtraOptions = kRowDone;
    constexpr uint8_t kTaken = KELAssetInfo::STATUS_INSTALLED | KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE |
                               KELAssetInfo::STATUS_IN_USER_ARCHIVE;
    row->info.status = static_cast<uint8_t>((row->info.status & ~kTaken) | (fresh.info.status & kTaken));
    RedrawRow(row);
  }
  if (services_.ResultsCount() > 0) services_.ShowResults(IDS_RESULTS);
}

void DownloadQueue::StartNextDownload() {
  for (;;) {
    SetCurrent(nullptr);
    // The row chosen is carried as the row itself and found again under each hold of the list
    // lock: the worker may put rows in before it whenever the lock is let go. Only this thread
    // removes rows, so it is not freed meanwhile.
    const CContentLabelItem* chosen = nullptr;
    if (panel_.NextDownloadable(0, &chosen) < 0) {
      services_.PlaySound("Download Complete");
      FinishQueue();
      ResetSpeed();
      return;
    }
    KUID asset;
    URI address;
    bool hasAddress = false;
    bool expandParent = false;
    {
      AssetListGuard guard;
      const int at = list_.PositionOf(chosen);
      if (at < 0) continue;  // gone: the next look finds another row
      CContentLabelItem* row = list_.GetItem(at);
      SetCurrent(row);
      view_.SelectItem(at);
      row->ExtraOptions = kRowDownloading;
      row->PctDoneAmount = 0.0f;
      row->DisplayCheckbox = false;
      if (row->ParentItem) {
        row->ParentItem->Expanded = true;
        expandParent = true;
      }
      if (const URI* uri = row->GetDownloadURI(); uri && HasFileName(uri)) {
        address = *uri;
        hasAddress = true;
      }
      asset = row->kuid;
    }
    view_.EnableClear(false);
    view_.SetStartText(LoadString(IDS_STOP));
    if (expandParent) {
      view_.UpdateItemCount();
      view_.PostToPanel(WM_PANEL_LIST_CHANGED, -1);
    }
    SetState(1);
    if (hasAddress && !services_.IsAssetInstalled(asset)) {
      transfer_ = transfers_.OpenDownload(address, Transfers::kMayUseCache);
      lastPollNs_ = platform::MonotonicNanoseconds();
      if (!transfer_) ConnectionErrorPath();
      return;
    }
    AssetListGuard guard;
    if (const int at = list_.PositionOf(chosen); at >= 0) {
      CContentLabelItem* row = list_.GetItem(at);
      row->Checked = false;
      row->PctDoneAmount = -1.0f;
      row->ExtraOptions = kRowDone;
      view_.RedrawItem(at);
    }
  }
}

void DownloadQueue::OnStepTimer() {
  // The row being fetched is found again by its asset in each hold of the list lock.
  bool listed = false;
  int32_t size = 0;
  {
    AssetListGuard guard;
    if (const CContentLabelItem* row = CurrentRow()) {
      listed = true;
      size = row->info.size;
    }
  }
  if (transfer_ && !listed && IsRunning()) {
    // The row being fetched was removed: its transfer stops and the queue goes on.
    CloseTransfer();
    StartNextDownload();
    return;
  }
  if (!listed || !transfer_) return;
  SetState(4);
  const uint32_t bytes = transfer_->GetBytesReceived();
  float fraction = 0.0f;
  if (ProgressFraction(bytes, size, fraction)) {
    AssetListGuard guard;
    if (CContentLabelItem* row = CurrentRow(); row && fraction != row->PctDoneAmount) {
      row->PctDoneAmount = fraction;
      RedrawRow(row);
    }
  }
  const uint64_t now = platform::MonotonicNanoseconds();
  const uint32_t elapsedMs = static_cast<uint32_t>(std::min<uint64_t>((now - lastPollNs_) / 1000000, 0x7FFFFFFF));
  lastPollNs_ = now;
  const bool done = transfer_->IsDone();
  const int32_t error = transfer_->GetErrorCode();
  if (done && error == 0) {
    const KUID asset = currentKUID_;
    {
      AssetListGuard guard;
      if (CContentLabelItem* row = CurrentRow()) row->PctDoneAmount = 1.0f;
    }
    std::vector<KUID> installed;
    const bool rowInstalled = InstallFinishedDownload(installed);
    // Every asset the package installed, the row's and any other it held, in one pass.
    if (!rowInstalled) {
      if (!installed.empty()) services_.RefreshInMainView(installed);
    } else {
      // The installed asset's data, read without the list lock; the row keeps its tick.
      auto finished = [](CContentLabelItem& row) {
        row.DisplayCheckbox = false;
        row.ExtraOptions = kRowDone;
        row.PctDoneAmount = -1.0f;
      };
      auto read = [this](CContentLabelItem& fresh) { services_.Fill(fresh, fresh.kuid); };
      list_.RefreshVersion(asset, finished, read);
      services_.PlaySound("Download Success");
      if (std::find(installed.begin(), installed.end(), asset) == installed.end()) installed.insert(installed.begin(), asset);
      services_.RefreshInMainView(installed);
      StartNextDownload();
    }
    return;
  }
  if (error == 3) {
    // The server refused the log-in: an FTP server that is full says so this way.
    if (IsRunning()) OnStartStop();
    services_.NotifyColours(LoadString(IDS_SERVER_FULL), {255, 128, 0}, {162, 88, 0}, {255, 255, 255});
    return;
  }
  if (error != 0 || done) {
    ConnectionErrorPath();
    return;
  }
  if (speed_.Poll(elapsedMs, bytes)) {
    services_.AddSpeedSample(speed_.Average());
    if (speed_.TextChanged()) view_.SetSpeedText(speed_.Text());
  }
}

void DownloadQueue::ConnectionErrorPath() {
  services_.ConnectionProblem(IDS_CONNECTION_ERROR);
  if (IsRunning()) OnStartStop();
  CloseTransfer();
}

bool DownloadQueue::InstallFinishedDownload(std::vector<KUID>& installedAssets) {
  SetState(5);
  services_.ClearResults();
  std::string path;
  std::string name;
  if (!transfer_ || !transfer_->GetDownloadedFile(path, name)) {
    ConnectionErrorPath();
    return false;
  }
  ResultsLog log;
  const int32_t installed = services_.InstallPackage(path, log, installedAssets);
  services_.ShowResultsLog(log);
  CloseTransfer();
  const size_t results = services_.ResultsCount();
  if (results > 0 && results != static_cast<size_t>(installed < 0 ? 0 : installed)) services_.ShowResults(IDS_RESULTS);
  state_ = 6;
  KUID kuid;
  URI address;
  {
    AssetListGuard guard;
    const CContentLabelItem* row = CurrentRow();
    if (!row) return false;
    kuid = row->kuid;
    if (row->GetDownloadURI()) address = *row->GetDownloadURI();
  }
  if (services_.IsAssetInstalled(kuid)) return true;
  // The package did not install the row's asset (a damaged file, or a page in its place): the
  // row fails for this run, and the cached copy goes so that a later try fetches it afresh.
  transfers_.RemoveCacheEntry(address);
  {
    AssetListGuard guard;
    if (CContentLabelItem* row = Listed(kuid)) {
      row->ExtraOptions = kRowFailed;
      row->Checked = false;
      row->DisplayCheckbox = true;
      row->PctDoneAmount = -1.0f;
      RedrawRow(row);
    }
  }
  StartNextDownload();
  return false;
}

void DownloadQueue::StopDownload() {
  view_.EnableClear(true);
  view_.SetStartText(LoadString(IDS_START));
  state_ = 3;
  {
    AssetListGuard guard;
    if (CContentLabelItem* row = CurrentRow()) {
      row->DisplayCheckbox = true;
      row->ExtraOptions = kRowFailed;
      row->PctDoneAmount = -1.0f;
      RedrawRow(row);
    }
  }
  CloseTransfer();
  SetState(0);
}

void DownloadQueue::FinishQueue() {
  view_.SetStepTimer(false);
  SetCurrent(nullptr);
  SetState(0);
  view_.EnableStart(HasRows());
  view_.SetStartText(LoadString(IDS_START));
  view_.PlayAnimation(false);
  if (services_.MiscSetting("RemoveCompleted", 0) != 0) {
    // Finished rows below others go; a finished row goes once no row is left under it. Worked
    // out in one pass and removed in one, however many rows finished.
    std::vector<const CContentLabelItem*> finished;
    {
      AssetListGuard guard;
      const int count = list_.GetCount();
      std::vector<int> staying(static_cast<size_t>(count), 0);  // rows staying directly below each row
      for (int i = 0; i < count; ++i) {
        const CContentLabelItem* row = list_.GetItem(i);
        if (!row || !row->ParentItem) continue;
        if (row->ExtraOptions == kRowDone) {
          finished.push_back(row);
        } else if (const int parent = list_.PositionOf(row->ParentItem); parent >= 0) {
          ++staying[static_cast<size_t>(parent)];
        }
      }
      for (int i = 0; i < count; ++i) {
        const CContentLabelItem* row = list_.GetItem(i);
        if (row && !row->ParentItem && row->ExtraOptions == kRowDone && staying[static_cast<size_t>(i)] == 0)
          finished.push_back(row);
      }
    }
    list_.RemoveRows(finished, true);
  }
  view_.UpdateItemCount();
  view_.PostToList(WM_CHECK_NEW_ITEMS, 0);
  view_.PostToPanel(WM_PANEL_LIST_CHANGED, -1);
}

void DownloadQueue::ResetSpeed() {
  speed_.Reset();
  view_.SetSpeedText(speed_.Text());
}

void DownloadQueue::OnClear() {
  if (IsRunning()) OnStartStop();
  if (banners_) banners_->ClearBanners();
  services_.DeleteBannerCache();
  list_.RemoveAll();
  view_.UpdateItemCount();
  view_.PostToPanel(WM_PANEL_LIST_CHANGED, -1);
  SetState(0);
}

void DownloadQueue::RemoveItems(const std::vector<KUID>& chosen) {
  // The chosen rows come named by their assets: stopping may remove finished rows, which moves
  // the others and frees rows, and the worker puts rows in whenever the lock is let go.
  RemoveRowsOf([&] {
    std::vector<const CContentLabelItem*> rows;
    for (const KUID& kuid : chosen)
      if (const CContentLabelItem* row = Listed(kuid)) rows.push_back(row);
    return rows;
  });
}

void DownloadQueue::RemoveItems(const RowHold& chosen) {
  // The rows held are the rows chosen that are still rows once the queue has stopped (which may
  // remove finished rows): rows put in meanwhile are not among them.
  RemoveRowsOf([&] { return chosen.Rows(); });
}

void DownloadQueue::RemoveRowsOf(const std::function<std::vector<const CContentLabelItem*>()>& rowsNow) {
  const bool running = IsRunning();
  if (running) {
    StopDownload();
    FinishQueue();
  }
  // Removed together: a chosen row below another chosen row goes with it and is not looked for
  // again.
  {
    AssetListGuard guard;
    list_.RemoveRows(rowsNow(), true);
  }
  view_.UpdateItemCount();
  view_.PostToPanel(WM_PANEL_LIST_CHANGED, -1);
  if (running) view_.StartRestartTimer();
}

void DownloadQueue::OnRestartTimer() {
  view_.SetStepTimer(true);
  StartNextDownload();
}

bool DownloadQueue::ShowNextBanner() {
  if (!banners_) return false;
  const std::string path = banners_->GetNextBannerPath();
  if (path.empty()) return false;
  DIBImage image(path.c_str(), 0);
  if (!image.IsValid() || !image.Resample(kBannerWidth, kBannerHeight)) {
    view_.HideBanner();
    banners_->RemoveLastBanner();
    return false;
  }
  view_.ShowBanner(image);
  return true;
}

void DownloadQueue::OnBannerTimer() {
  if (banners_) {
    std::vector<URI> addresses;
    {
      AssetListGuard guard;
      for (int i = 0; i < list_.GetCount(); ++i) {
        const CContentLabelItem* row = list_.GetItem(i);
        if (row && row->GetBannerURI()) addresses.push_back(*row->GetBannerURI());
      }
    }
    for (const URI& uri : addresses) banners_->AddBanner(uri);
  }
  if (!HasRows()) {
    if (banners_) banners_->ClearBanners();
    services_.DeleteBannerCache();
  }
  for (int attempt = 0; attempt < kBannerAttempts && banners_ && banners_->GetBannerCount() > 0; ++attempt)
    if (ShowNextBanner()) break;
  if (!HasRows()) view_.HideBanner();
}

void DownloadQueue::SaveList() {
  const std::string key = AppProfile::ProfileKey() + "\\" + kSavedListSection;
  platform::RegDeleteTree(platform::RegCurrentUser(), key.c_str());
  AssetListGuard guard;
  const int count = list_.GetCount();
  AppProfile::WriteInt(kSavedListSection, "Count", count);
  AppProfile::WriteInt(kSavedListSection, "Downloading", IsRunning() ? 1 : 0);
  for (int i = 0; i < count; ++i)
    if (const CContentLabelItem* row = list_.GetItem(i))
      row->SaveToRegistry(std::string(kSavedListSection) + "\\" + std::to_string(i));
}

void DownloadQueue::LoadList() {
  const int count = std::clamp(AppProfile::GetInt(kSavedListSection, "Count", 0), 0, kMaxSavedRows);
  for (int i = 0; i < count; ++i) {
    const std::string section = std::string(kSavedListSection) + "\\" + std::to_string(i);
    auto row = std::make_unique<CContentLabelItem>();
    row->LoadFromRegistry(section);
    const std::string parentText = AppProfile::GetString(section.c_str(), "ParentItem", "");
    CContentLabelItem* parent = nullptr;
    if (!parentText.empty()) parent = list_.FindAnyVersion(KUID(parentText.c_str()));
    AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
    list_.AddItem(row.get(), parent, true, &outcome);
    if (outcome == AssetListControl::AddOutcome::Added) row.release();
  }
  view_.UpdateItemCount();
  view_.PostToList(WM_CHECK_NEW_ITEMS, -1);
  view_.PostToPanel(WM_PANEL_LIST_CHANGED, -1);
  if (AppProfile::GetInt(kSavedListSection, "Downloading", 0) == 1) OnStartStop();
}

}  // namespace gantrel
