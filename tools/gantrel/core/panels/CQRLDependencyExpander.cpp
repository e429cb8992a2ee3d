#include "CQRLDependencyExpander.h"

#include <memory>

#include "PanelWorkerHost.h"
#include "app/StringTable.h"
#include "downloads/Transfers.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "log/FerroxLog.h"
#include "platform/Sync.h"

namespace gantrel {
namespace {

constexpr uint32_t IDS_READY = 57345;
constexpr uint32_t IDS_CONTENT_REQUIRES_TINTRY = 150;
constexpr uint32_t IDS_SEARCHING_FOR = 154;
constexpr uint32_t IDS_OPENING_CONNECTION = 155;
constexpr uint32_t IDS_NOT_LOGGED_IN = 162;
constexpr uint32_t IDS_SORTING_FOUND = 270;
constexpr uint32_t IDS_CONNECTION_ERROR = 271;
constexpr uint32_t IDS_STATE_IDLE = 140;
constexpr uint32_t IDS_STATE_SEARCHING = 365;

// The string with its one "%s" replaced by the text.
std::string WithText(uint32_t id, const std::string& text) {
  std::string s = LoadString(id);
  const size_t at = s.find("%s");
  if (at != std::string::npos) s.replace(at, 2, text);
  return s;
}

std::string ShortText(const KUID& kuid) {
  const Brov::String text = kuid.GetShortString(':');
  return text.Text() ? text.Text() : "";
}

std::string KUIDText(const KUID& kuid) {
  const Brov::PString text = kuid.GetString();
  return text.Text() ? text.Text() : "";
}

CContentLabelItem* Topmost(CContentLabelItem* row) {
  while (row && row->ParentItem) row = row->ParentItem;
  return row;
}

}  // namespace

CQRLDependencyExpander::CQRLDependencyExpander(PanelWorkerHost& host, Transfers& transfers,
                                               PanelAssetLookups& lookups, std::string serviceHost)
    : host_(host),
      transfers_(transfers),
      lookups_(lookups),
      serviceHost_(std::move(serviceHost)),
      wakeEvent_(platform::CreateEvent(false, false)) {}

CQRLDependencyExpander::~CQRLDependencyExpander() {
  DropWork(false);
  platform::CloseHandle(wakeEvent_);
}

void CQRLDependencyExpander::DropWork(bool always) {
  size_t dropped = 0;
  {
    std::lock_guard<std::mutex> guard(requestsLock_);
    dropped = requests_.size();
    requests_.clear();
  }
  int cancelled = 0;
  for (Transfer** transfer : {&searchTransfer_, &cartTransfer_}) {
    if (!*transfer) continue;
    // Closing the last hold of a running transfer aborts it; nothing here waits for it.
    if (!(*transfer)->IsDone()) ++cancelled;
    transfers_.CloseDownload(*transfer);
    *transfer = nullptr;
  }
  flags_ &= static_cast<uint8_t>(~kRequestOpen);
  if (always || dropped || cancelled)
    FerroxLog("CQRLDependencyExpander::Stop> %zu queued requests dropped, %d transfers cancelled", dropped, cancelled);
}

void CQRLDependencyExpander::AttachList(AssetListControl* list) {
  list_ = list;
  Wake();
}

void CQRLDependencyExpander::SetHeld(bool held) {
  Held = held;
  if (!held) Wake();
}

void CQRLDependencyExpander::Wake() {
  readFromFirst_ = true;
  platform::SetEvent(wakeEvent_);
}

void CQRLDependencyExpander::Delete() {
  CGDIThread::Delete();
  Wake();  // an idle worker sees that it is ending
}

void CQRLDependencyExpander::DetachList() { list_ = nullptr; }

void CQRLDependencyExpander::AddFromWebRequest(const std::string& url, bool clearCart) {
  {
    std::lock_guard<std::mutex> guard(requestsLock_);
    requests_.push_back({url, clearCart});
  }
  Wake();
}

size_t CQRLDependencyExpander::PendingRequests() const {
  std::lock_guard<std::mutex> guard(requestsLock_);
  return requests_.size();
}

bool CQRLDependencyExpander::Start() {
  if (!CreateThread(true)) return false;
  SetThreadPriority(-15);
  return ResumeThread();
}

std::string CQRLDependencyExpander::SearchAddress(const KUID& kuid) const {
  return "https://" + serviceHost_ + kSearchPath + "?Banners=1&SearchCriteria=" + ShortText(kuid) +
         "&textsearchID=1&DependencyLevel=5";
}

std::string CQRLDependencyExpander::CartEmptyAddress() const {
  // The session cookie that says whose cart it is travels over HTTPS only.
  return "https://" + serviceHost_ + kCartEmptyPath;
}

void CQRLDependencyExpander::SingleStep() {
  CGDIThread::SingleStep();
  if (IsEnding()) return;
  BusyCounter()++;
  const uint32_t pause = Step();
  if (pause == kWaitForWork) {
    // Idle: nothing is polled until a row, a request, the end of the hold or the stop comes.
    BusyCounter()--;
    const platform::Handle events[] = {StopEvent(), wakeEvent_};
    platform::WaitForMultiple(2, events, false, platform::Infinite);
    return;
  }
  SleepStep(pause);
  BusyCounter()--;
}

int CQRLDependencyExpander::IndexOfKUID(const KUID& kuid, int hint) const {
  AssetListControl* list = list_;
  if (!list || kuid.IsNull()) return -1;
  // Through the list's table of assets, not a walk along the rows: a list holds one row an
  // asset, whatever its version. A row still where it was seen needs neither table.
  AssetListGuard guard;
  if (const CContentLabelItem* at = hint >= 0 ? list->GetItem(hint) : nullptr; at && at->kuid == kuid) return hint;
  const CContentLabelItem* row = list->FindVersion(kuid);
  return row ? list->PositionOf(row) : -1;
}

uint32_t CQRLDependencyExpander::Step() {
  if (Held.load()) return kWaitForWork;
  bool worked = false;
  if (cartTransfer_ && cartTransfer_->IsDone()) {
    transfers_.CloseDownload(cartTransfer_);
    cartTransfer_ = nullptr;
  }
  AssetListControl* list = list_;
  const bool stopping = platform::WaitForSingle(StopEvent(), 0) == platform::WaitObject0;
  if (list && !(flags_ & kRequestOpen) && !stopping) {
    WebRequest request;
    bool haveRequest = false;
    {
      std::lock_guard<std::mutex> guard(requestsLock_);
      if (!requests_.empty()) {
        request = requests_.front();
        requests_.pop_front();
        haveRequest = true;
      }
    }
    currentKUID_ = KUID();
    worked = haveRequest;
    if (haveRequest) {
      if (request.clearCart) {
        flags_ |= kClearCartAfter;
      } else {
        flags_ &= static_cast<uint8_t>(~kClearCartAfter);
      }
      host_.SetStatusText(LoadString(IDS_OPENING_CONNECTION));
      if (!OpenSearch(request.url)) return kErrorPauseMs;
    } else {
      int chosen = -1;
      bool local = false;
      {
        AssetListGuard guard;
        // The rows after the list's mark first; a row already listed may have been set to wait
        // before the mark, and whoever set it woke the worker: then the rows are read once more
        // from the first.
        chosen = list->NextWaitingRow(false);
        if (chosen < 0 && readFromFirst_.exchange(false)) chosen = list->NextWaitingRow(true);
        if (CContentLabelItem* row = chosen >= 0 ? list->GetItem(chosen) : nullptr) {
          currentKUID_ = row->kuid;
          local = row->PerformLocalDependantLookup;
          // Tried again: it waits for this look-up now.
          row->LookupFailed = false;
        }
      }
      if (chosen >= 0) {
        worked = true;
        if (local) {
          LookUpLocally(currentKUID_, chosen);
        } else {
          LookUpOnWeb(currentKUID_);
        }
        host_.RedrawItem(chosen);
        if (!(flags_ & kRequestOpen) && !local) return kErrorPauseMs;
      }
    }
  }
  if (list && (flags_ & kRequestOpen) && searchTransfer_ && searchTransfer_->IsDone()) {
    const uint32_t pause = ProcessReply();
    const int index = IndexOfKUID(currentKUID_);
    if (host_.ListWindowExists() && index >= 0) {
      host_.RefreshInMainView(currentKUID_);
      host_.RedrawItem(index);
    }
    currentKUID_ = KUID();
    if ((flags_ & kClearCartAfter) && !cartTransfer_) {
      URI cart;
      cart.Set(CartEmptyAddress().c_str());
      cartTransfer_ = transfers_.OpenDownload(cart, Transfers::kFreshReply);
    }
    return pause > 100 ? pause : 100;
  }
  // A step that found work looks again after the pause; open transfers are read when done.
  if (worked || (flags_ & kRequestOpen) || cartTransfer_) return 100;
  return kWaitForWork;
}

bool CQRLDependencyExpander::OpenSearch(const std::string& address) {
  URI uri;
  uri.Set(address.c_str());
  searchTransfer_ = uri.IsValid() ? transfers_.OpenDownload(uri, Transfers::kFreshReply) : nullptr;
  if (!searchTransfer_) {
    // Nothing went out: the same as a failed transfer, and the row is tried again later.
    MarkLookupFailed();
    host_.ConnectionProblem(IDS_CONNECTION_ERROR);
    return false;
  }
  flags_ |= kRequestOpen;
  return true;
}

void CQRLDependencyExpander::LookUpOnWeb(const KUID& kuid) {
  host_.SetStatusText(LoadString(IDS_OPENING_CONNECTION));
  if (!OpenSearch(SearchAddress(kuid))) return;
  host_.SetStatusText(WithText(IDS_SEARCHING_FOR, ShortText(kuid)));
  host_.SetStateText(LoadString(IDS_STATE_SEARCHING));
}

void CQRLDependencyExpander::MarkLookupFailed() {
  int index = -1;
  {
    AssetListGuard guard;
    index = IndexOfKUID(currentKUID_);
    if (index < 0) return;
    list_.load()->GetItem(index)->LookupFailed = true;
  }
  // The row shows that its look-up failed, and the summary no longer counts it as being
  // looked up, so the queue's buttons come back.
  host_.RedrawItem(index);
  host_.PostToPanel(WM_PANEL_SUMMARY, 0);
}

void CQRLDependencyExpander::CloseSearch() {
  if (searchTransfer_) transfers_.CloseDownload(searchTransfer_);
  searchTransfer_ = nullptr;
  flags_ &= static_cast<uint8_t>(~kRequestOpen);
}

uint32_t CQRLDependencyExpander::ProcessReply() {
  uint32_t pause = 0;
  std::string path;
  std::string name;
  if (searchTransfer_->GetErrorCode() != 0 || !searchTransfer_->GetDownloadedFile(path, name)) {
    MarkLookupFailed();
    host_.ConnectionProblem(IDS_CONNECTION_ERROR);
    pause = kErrorPauseMs;
  } else {
    TagContainer reply;
    lookups_.ReadReply(path, reply);
    const Brov::PString notText = reply.GetString("not");
    if (notText.Text() && std::string(notText.Text()) == "LOGGED IN") {
      MarkLookupFailed();
      host_.ConnectionProblem(IDS_NOT_LOGGED_IN);
      pause = kErrorPauseMs;
    } else {
      std::vector<DependencyRecord> records;
      lookups_.ParseReply(reply, records);
      bool listed = false;
      {
        AssetListGuard guard;
        if (CContentLabelItem* row = CurrentRow()) {
          row->NeedsDependantLookup = false;
          listed = true;
        }
      }
      if (listed) {
        host_.SetStatusText(WithText(IDS_SORTING_FOUND, ShortText(currentKUID_)));
        AddRecords(true, records);
        if (ResultCheck(records)) return 100;
      } else if (!ResultCheck(records)) {
        AddRecords(false, records);
      } else {
        return 100;
      }
      host_.SetStatusText(LoadString(IDS_READY));
    }
  }
  CloseSearch();
  return pause;
}

bool CQRLDependencyExpander::ResultCheck(const std::vector<DependencyRecord>& records) {
  for (const DependencyRecord& record : records) {
    if (record.result.empty()) continue;
    bool tintry = false;
    {
      AssetListGuard guard;
      const int index = IndexOfKUID(currentKUID_);
      CContentLabelItem* row = index >= 0 ? list_.load()->GetItem(index) : nullptr;
      if (!row) return false;
      row->NeedsDependantLookup = false;
      row->DisplayCheckbox = false;
      row->ExtraOptions = 0;
      tintry = record.result == kTintryResult;
      row->DontDownloadError = tintry ? 2 : 1;
    }
    if (tintry) host_.SetStatusText(LoadString(IDS_CONTENT_REQUIRES_TINTRY));
    CloseSearch();
    host_.PostToPanel(WM_PANEL_SUMMARY, 0);
    return true;
  }
  return false;
}

CContentLabelItem* CQRLDependencyExpander::CurrentRow() const {
  AssetListControl* list = list_;
  if (!list || currentKUID_.IsNull()) return nullptr;
  return list->FindVersion(currentKUID_);
}

// The row looked up is found again by its KUID under the lists' lock each time it is needed:
// the user may remove it (and the list free it) whenever the lock is given up.
void CQRLDependencyExpander::AddRecords(bool forRow, const std::vector<DependencyRecord>& records) {
  bool obsolete = false;
  const KUID rowKUID = currentKUID_;
  {
    AssetListGuard guard;
    if (forRow && !CurrentRow()) return;
  }
  for (const DependencyRecord& record : records) {
    AddOneAsset(forRow, record.path, record.banner, record.latest, record.size, record.name);
    if (forRow && record.requires_ == rowKUID &&
        (record.latest.userid != rowKUID.userid || record.latest.contentid != rowKUID.contentid ||
         record.latest.version != rowKUID.version))
      obsolete = true;
  }
  if (forRow) {
    if (obsolete) {
      URI mark;
      mark.Set("obsolete");
      AssetListGuard guard;
      if (CContentLabelItem* row = CurrentRow()) row->SetDownloadURI(mark);
    } else {
      for (const KUID& dependency : lookups_.GetDependencies(rowKUID))
        if (lookups_.HasMissingDependencies(dependency, true))
          AddOneAsset(true, URI(), URI(), dependency, 0, std::string());
    }
  }
  host_.UpdateItemCount();
  if (forRow) {
    int index = -1;
    {
      AssetListGuard guard;
      AssetListControl* list = list_;
      if (list) index = list->PositionOf(CurrentRow());
    }
    if (index >= 0) host_.RedrawItem(index);
  }
  host_.PostToPanel(WM_PANEL_SUMMARY, 0);
  host_.SetStateText(LoadString(IDS_STATE_IDLE));
}

void CQRLDependencyExpander::AddOneAsset(bool underRow, const URI& path, const URI& banner, const KUID& kuid,
                                         int32_t size, const std::string& name) {
  AssetListControl* list = list_;
  if (!list || kuid.IsNull() || kuid.userid == -2) return;
  auto item = std::make_unique<CContentLabelItem>();
  item->info.name = (name.empty() ? KUIDText(kuid) : name).c_str();
  item->kuid = kuid;
  lookups_.Fill(*item, kuid);
  item->UseExtensions = true;
  item->Checked = true;
  item->info.status &= static_cast<uint8_t>(~KELAssetInfo::STATUS_LOCAL_COPY);
  if (path.IsValid()) item->SetDownloadURI(path);
  if (banner.IsValid()) item->SetBannerURI(banner);
  item->NeedsDependantLookup = !path.IsValid() || lookups_.HasMissingDependencies(kuid, false);

  // The row added, or the listed row of the asset with a download address now, takes the
  // database's data again. The database is read between two holds of the list lock (its lock
  // is never taken under the list's), and the row found again by its KUID for the second.
  CContentLabelItem fresh;
  bool added = false;
  {
    AssetListGuard guard;
    // The user may have removed the row while its reply was read: its finds go with it.
    CContentLabelItem* context = underRow ? CurrentRow() : nullptr;
    if (underRow && !context) return;
    CContentLabelItem* parent = Topmost(context);
    AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
    CContentLabelItem* existing = list->AddItem(item.get(), parent, true, &outcome);
    if (outcome == AssetListControl::AddOutcome::Added) {
      added = true;
      existing = item.release();
    } else if (outcome != AssetListControl::AddOutcome::Duplicate || !existing) {
      return;
    } else {
      if (banner.IsValid()) existing->SetBannerURI(banner);
      if (!path.IsValid()) {
        if (!name.empty()) existing->info.name = name.c_str();
        if (size != 0) existing->info.size = size;
        return;
      }
      existing->SetDownloadURI(path);
    }
    fresh.info = existing->info;
    fresh.kuid = existing->kuid;
  }
  lookups_.Fill(fresh, fresh.kuid);
  AssetListGuard guard;
  CContentLabelItem* row = list->FindVersion(fresh.kuid);
  if (!row) return;
  // The listed row's data only: the user's tick stays.
  row->TakeAssetData(fresh);
  if (added) return;
  if (!name.empty()) row->info.name = name.c_str();
  if (size != 0) row->info.size = size;
}

void CQRLDependencyExpander::LookUpLocally(const KUID& kuid, int hint) {
  host_.SetStatusText(WithText(IDS_SEARCHING_FOR, ShortText(kuid)));
  AssetListControl* list = list_;
  bool found = false;
  bool listed = false;
  // The rows of the installed or archived dependencies are read from the database before the
  // list lock is taken (the database's lock is never taken under the list's).
  std::vector<std::unique_ptr<CContentLabelItem>> rows;
  for (const KUID& dependency : lookups_.GetDependencies(kuid)) {
    if (!lookups_.IsInstalled(dependency) && !lookups_.IsArchived(dependency)) continue;
    auto item = std::make_unique<CContentLabelItem>();
    item->kuid = dependency;
    lookups_.Fill(*item, dependency);
    item->UseExtensions = true;
    item->info.status &= static_cast<uint8_t>(~KELAssetInfo::STATUS_LOCAL_COPY);
    rows.push_back(std::move(item));
  }
  {
    AssetListGuard guard;
    const int index = IndexOfKUID(kuid, hint);
    CContentLabelItem* row = index >= 0 ? list->GetItem(index) : nullptr;
    listed = row != nullptr;
    CContentLabelItem* parent = row && !row->ParentItem ? row : nullptr;
    // Rows listed already on their own become the row's children: moved below it together,
    // once the new ones are in.
    std::vector<CContentLabelItem*> adopted;
    for (std::unique_ptr<CContentLabelItem>& item : rows) {
      found = true;
      AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
      CContentLabelItem* existing = list->AddItem(item.get(), parent, true, &outcome);
      if (outcome == AssetListControl::AddOutcome::Added) {
        item.release();
        continue;
      }
      if (outcome != AssetListControl::AddOutcome::Duplicate || !existing || existing == row ||
          existing->ParentItem)
        continue;
      existing->NeedsDependantLookup = false;
      // A row with rows of its own stays where it is (the tree is one level deep).
      if (parent && !list->HasChildren(existing)) adopted.push_back(existing);
    }
    if (parent && !adopted.empty()) list->AdoptRows(adopted, parent);
    if (row) row->NeedsDependantLookup = false;
  }
  flags_ &= static_cast<uint8_t>(~kRequestOpen);
  if (listed) {
    if (found) host_.UpdateItemCount();
    host_.PostToPanel(WM_PANEL_SUMMARY, 0);
    if (found) host_.PostToList(WM_CHECK_NEW_ITEMS, -1);
  }
  host_.SetStatusText(LoadString(IDS_READY));
}

int CQRLDependencyExpander::ExitInstance() {
  DropWork(true);
  return CGDIThread::ExitInstance();
}

}  // namespace gantrel
