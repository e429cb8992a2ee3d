#include "FrameCommands.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "BatchLoop.h"
#include "CommandIds.h"
#include "CommandInFlight.h"
#include "app/AppProfile.h"
#include "app/Clipboard.h"
#include "app/StringTable.h"
#include "brov/base/DynamicBuffer.h"
#include "brov/base/files/FilePath.h"
#include "database/KELDatabase.h"
#include "files/TBuffer.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KELValidateAsset.h"
#include "log/ResultsLog.h"
#include "panels/ResultsList.h"
#include "search/KELAssetAttributes.h"
#include "search/KELCategoryList.h"
#include "search/KELDependencyQueries.h"
#include "tags/TagDatabaseFile.h"

namespace gantrel {

namespace {

constexpr const char* kMiscSection = "Settings\\Misc";

using Selected = SelectedAssets::Asset;

bool Installed(uint8_t status) { return (status & KELAssetInfo::STATUS_INSTALLED) != 0; }
bool BuiltIn(uint8_t status) { return (status & KELAssetInfo::STATUS_BUILT_IN) != 0; }
bool OpenForEdit(uint8_t editStatus) { return (editStatus & KELAssetInfo::EDIT_OPEN) != 0; }
bool Installed(const AssetListItem& item) { return Installed(item.info.status); }
bool BuiltIn(const AssetListItem& item) { return BuiltIn(item.info.status); }
bool KnownToService(const AssetListItem& item) {
  return (item.info.status & KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE) != 0;
}
bool OpenForEdit(const AssetListItem& item) { return OpenForEdit(item.info.editStatus); }
bool Installed(const Selected& asset) { return Installed(asset.status); }
bool BuiltIn(const Selected& asset) { return BuiltIn(asset.status); }
bool OpenForEdit(const Selected& asset) { return OpenForEdit(asset.editStatus); }

// The rules over a selection read once: they stop at the first asset that decides.
template <typename Pred>
bool AnySelected(const SelectedAssets& selection, Pred pred) {
  return std::any_of(selection.assets.begin(), selection.assets.end(), pred);
}
template <typename Pred>
bool EverySelected(const SelectedAssets& selection, Pred pred) {
  return std::all_of(selection.assets.begin(), selection.assets.end(), pred);
}

const char* Name(const AssetListItem& item) { return item.info.name.Text() ? item.info.name.Text() : ""; }
bool CategoryMatches(const AssetListItem& item, const char* expression) {
  const char* list = item.info.categoryClass.Text();
  return KELCategoryListMatches(list ? list : "", expression);
}
void Reread(AssetListItem& item) {
  item.info = KELAssetInfo();
  KELGetAssetInfo(item.kuid, item.info);
}
AssetRef OpenForWrite(const KUID& kuid, bool write, ResultsLog& log) { return KELOpenAsset(kuid, write, &log); }

// Commands of the frame handled by the launching, package and reskin code.
constexpr int kToolCommands[] = {cmd::New,           cmd::ImportCDPs,      cmd::ImportContent, cmd::LaunchFerrox,
                                 cmd::EditInExplorer, cmd::EditScript,     cmd::EditInContentCreator,
                                 cmd::ViewInPlotwright, cmd::ViewInDriver, cmd::ViewInStockmere,
                                 cmd::SaveToCDP,     cmd::NewReskin,       cmd::EditReskin,     cmd::ViewHelp};

// The frame's own commands.
constexpr int kFrameCommands[] = {
    cmd::Refresh,        cmd::Clone,           cmd::OpenForEdit,     cmd::DisableEnable,   cmd::Settings,
    cmd::Download,       cmd::Upload,          cmd::AssetDetails,    cmd::Archive,         cmd::TextView,
    cmd::ThumbnailView,  cmd::Delete,          cmd::NetworkSpeed,    cmd::Commit,          cmd::Revert,
    cmd::ViewDependencies, cmd::ViewErrors,    cmd::RefreshAssetView, cmd::RevertToOriginal, cmd::ActivityPanel,
    cmd::CopyToClipboard, cmd::ViewDependants, cmd::EditKeywords,    cmd::CreateNewVersion, cmd::ViewMeshDetails,
    cmd::ViewConfigFile, cmd::ToolBar,         cmd::StatusBar,       cmd::Exit};

// Entries of the lists' popups: kept enabled, handled by their lists.
constexpr int kPopupCommands[] = {cmd::PopupRemove,         cmd::PopupCopy,               cmd::PopupInstall,
                                  cmd::PopupViewInMainList, cmd::PopupResetDownloadTotal, cmd::PopupAddLocalDependencies};

template <size_t N>
bool In(const int (&ids)[N], int id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

}  // namespace

bool FrameCommands::Handles(int id) const {
  return In(kFrameCommands, id) || In(kToolCommands, id) || In(kPopupCommands, id) ||
         (id >= cmd::Rating0 && id <= cmd::Rating5);
}

void SelectedAssets::Add(const KUID& kuid, const KELAssetInfo& info) {
  if (assets.empty()) {
    first.kuid = kuid;
    first.info = info;
  }
  assets.push_back({kuid, info.status, info.editStatus, info.lastModified});
}

std::optional<AssetListItem> FrameCommands::First() {
  SelectedAssets selection = host_.AssetList().ReadSelection();
  if (selection.Empty()) return std::nullopt;
  return std::move(selection.first);
}

FrameCommands::RuleSelection& FrameCommands::ReadRuleSelection() {
  CommandAssetList& list = host_.AssetList();
  // The stamp before the rows: a change while they are read makes the next question read again.
  const uint64_t stamp = list.SelectionStamp();
  if (kept_ && stamp != 0 && stamp == keptStamp_) return *kept_;
  kept_.emplace();
  RuleSelection& read = *kept_;
  read.selection = list.ReadSelection();
  for (const Selected& a : read.selection.assets) {
    const bool installed = Installed(a), open = OpenForEdit(a), builtIn = BuiltIn(a);
    read.anyInstalled = read.anyInstalled || installed;
    read.anyInstalledNotOpen = read.anyInstalledNotOpen || (installed && !open);
    read.anyDeletable = read.anyDeletable || (installed && !builtIn);
    read.anyOpen = read.anyOpen || open;
    read.anyBuiltIn = read.anyBuiltIn || builtIn;
  }
  keptStamp_ = stamp;
  return read;
}

bool FrameCommands::AskAhead(std::chrono::steady_clock::duration budget) {
  if (BatchRunning()) return false;
  const uint64_t stamp = host_.AssetList().SelectionStamp();
  // A list without a stamp would be read on every call: nothing is asked ahead of it.
  if (stamp == 0) return false;
  if (host_.PostsToWindow()) {
    // The reader asks them off the window thread, once for each change of the list; the assets
    // open for edit are left to the rule, which reads them again each time.
    if (stamp == expectedStamp_) return false;
    const RuleSelection& read = ReadRuleSelection();
    KindsKnown(read.selection, keptStamp_, KELGetValidationLibrary(), false);
    expectedStamp_ = stamp;
    return false;
  }
  if (stamp != expectedStamp_) {
    const RuleSelection& read = ReadRuleSelection();
    std::vector<std::pair<KUID, ConfigKindAnswers::AssetState>> assets;
    assets.reserve(read.selection.Count());
    for (const Selected& a : read.selection.assets) assets.push_back({a.kuid, {a.status, a.editStatus, a.lastModified}});
    kinds_.Expect(std::move(assets));
    expectedStamp_ = stamp;
  }
  return kinds_.AskAhead(budget, KELGetValidationLibrary(), [&](const KUID& kuid) { return host_.Files().ValidateConfig(kuid); });
}

bool FrameCommands::KindsKnown(const SelectedAssets& selection, uint64_t stamp, const void* library, bool withOpen) {
  // Decided from the answers kept, in the rule's order: an asset whose kept answer is no settles
  // it at once. An asset open for edit answers with its last answer, and is read again at each
  // question (not ahead), since its editing copy changes without the database knowing; until
  // every asset has an answer the command stays disabled. What is not known is read by the
  // reader, which hands its answers back to this thread (TakeKinds): the entries shown are then
  // updated.
  std::vector<ConfigKindReader::Asset> toRead;
  bool every = true;
  for (const Selected& a : selection.assets) {
    const ConfigKindAnswers::AssetState state{a.status, a.editStatus, a.lastModified};
    const std::optional<bool> kept = kinds_.Held(a.kuid, state, library);
    const bool open = OpenForEdit(a);
    if (kept && !*kept && !open) return false;
    if (open ? withOpen : !kept) toRead.push_back({a.kuid, state});
    every = every && kept && *kept;
  }
  if (toRead.empty()) return every;
  // The list being read for this selection under this library has them already.
  const bool readingThis = kindReading_ && stamp != 0 && stamp == kindStamp_ && library == kindLibrary_;
  if (readingThis || readingStopped_) return every;
  if (!kindReader_) {
    // The reader's thread reads the asset database under its shared lock: reading a
    // configuration only reads, beside the list fills and the other readers. Its answers come
    // back to the window thread, to a frame still there.
    AssetFileQueries& files = host_.Files();
    FrameCommandHost& host = host_;
    std::weak_ptr<FrameCommands*> self = self_;
    kindReader_ = std::make_unique<ConfigKindReader>(
        [&files](const KUID& kuid) {
          KELDatabaseLock lock;
          return files.ValidateConfig(kuid);
        },
        [&host, self](uint64_t list, const void* library, std::vector<ConfigKindReader::Answer> answers) {
          host.PostToWindow([self, list, library, answers = std::move(answers)]() mutable {
            if (const std::shared_ptr<FrameCommands*> frame = self.lock())
              (*frame)->TakeKinds(list, library, std::move(answers));
          });
        });
  }
  kindReading_ = true;
  kindStamp_ = stamp;
  kindLibrary_ = library;
  kindReader_->Read(++kindList_, library, std::move(toRead));
  return every;
}

bool FrameCommands::KindsReadNow(const std::vector<AssetListItem>& items) {
  // The assets the command takes, in the rule's order. A kept answer that holds is used as the
  // menus use it (a kept no settles it at once); an asset open for edit is read again, as each
  // question of the rule has it read. The rest is read in order up to the first whose kind is
  // unknown: on the window thread for a moment, then on a thread of its own while the wait
  // dialog keeps the window answering (its Cancel, or a close, ends the read and the command
  // does not run). Every read is under the database's shared lock, as the reader reads, and
  // what was read is kept for the menus.
  const void* library = KELGetValidationLibrary();
  std::vector<ConfigKindReader::Asset> toRead;
  for (const AssetListItem& item : items) {
    const ConfigKindAnswers::AssetState state{item.info.status, item.info.editStatus, item.info.lastModified};
    const std::optional<bool> kept = OpenForEdit(item) ? std::nullopt : kinds_.Held(item.kuid, state, library);
    if (kept && !*kept) return false;
    if (!kept) toRead.push_back({item.kuid, state});
  }
  AssetFileQueries& files = host_.Files();
  const auto read = [&files](const KUID& kuid) {
    KELDatabaseLock lock;
    return files.ValidateConfig(kuid);
  };
  std::vector<ConfigKindReader::Answer> answers;
  answers.reserve(toRead.size());
  const auto until = std::chrono::steady_clock::now() + keyReadBudget_;
  for (size_t i = 0; i < toRead.size() && std::chrono::steady_clock::now() < until; ++i) {
    answers.push_back({toRead[i].first, toRead[i].second, read(toRead[i].first)});
    if (!answers.back().known) break;
  }
  const bool settled = !answers.empty() && !answers.back().known;
  bool cancel = false;
  if (!settled && answers.size() < toRead.size()) {
    std::unique_ptr<BatchProgress> wait = host_.OpenWaitDialog(330, cancel);
    wait->SetRange(0, static_cast<int>(toRead.size()));
    std::atomic<size_t> done{answers.size()};
    RunOffWindowThread(
        cancel, *wait,
        [&](const std::atomic<bool>& stop) {
          // `answers` is this thread's until it ends; the window thread reads only `done`.
          for (size_t i = answers.size(); i < toRead.size() && !stop; ++i) {
            answers.push_back({toRead[i].first, toRead[i].second, read(toRead[i].first)});
            done = i + 1;
            if (!answers.back().known) break;
          }
        },
        [&] { wait->SetPosition(static_cast<int>(done.load())); });
  }
  for (const ConfigKindReader::Answer& a : answers) kinds_.Keep(a.kuid, a.state, library, a.known);
  // Cancelled, or a close asked for meanwhile: the command does not run.
  if (cancel || CommandInFlight::CancelRequested() || answers.size() < toRead.size()) return false;
  return std::all_of(answers.begin(), answers.end(), [](const ConfigKindReader::Answer& a) { return a.known; });
}

bool FrameCommands::MayRunNow(int id) {
  if (id != cmd::EditInContentCreator || !host_.PostsToWindow()) return CommandTarget::MayRunNow(id);
  keyTaken_.reset();
  if (BatchRunning()) return false;
  // The command's assets are taken now, with the key, before what the rule reads of them: the
  // rows chosen while the window waits are not the command's.
  std::vector<AssetListItem> items = host_.AssetList().SelectedItems();
  if (!KindsReadNow(items)) return false;
  keyTaken_ = std::move(items);
  return true;
}

void FrameCommands::StopReading() {
  readingStopped_ = true;
  kindReader_.reset();
  kindReading_ = false;
}

void FrameCommands::TakeKinds(uint64_t list, const void* library, std::vector<ConfigKindReader::Answer> answers) {
  if (list == kindList_) kindReading_ = false;
  bool changed = false;
  for (const ConfigKindReader::Answer& a : answers) changed = kinds_.Keep(a.kuid, a.state, library, a.known) || changed;
  if (changed) host_.CommandStatesChanged({cmd::EditInContentCreator});
}

bool FrameCommands::RuleEnabled(int id) {
  // The selection is read at most once for the question, and only by the rules that ask it;
  // between two changes of the list, not at all (ReadRuleSelection).
  RuleSelection* read = nullptr;
  auto rules = [&]() -> RuleSelection& {
    if (!read) read = &ReadRuleSelection();
    return *read;
  };
  auto selection = [&]() -> const SelectedAssets& { return rules().selection; };
  auto first = [&]() -> const AssetListItem* { return selection().Empty() ? nullptr : &selection().first; };
  const int user = host_.GetUserId();
  switch (id) {
    case cmd::Clone:
      return selection().Count() == 1 && Installed(*first());
    case cmd::OpenForEdit:
      return rules().anyInstalledNotOpen;
    case cmd::DisableEnable:
      return rules().anyInstalled;
    case cmd::Upload: {
      RuleSelection& r = rules();
      if (!r.anyOfUser || r.anyOfUser->first != user)
        r.anyOfUser.emplace(user, AnySelected(r.selection, [&](const Selected& a) { return a.kuid.userid == user; }));
      return r.anyOfUser->second;
    }
    case cmd::Delete:
      return rules().anyDeletable;
    case cmd::EditInContentCreator: {
      // Each asset's configuration is read once for the state the row shows it in, not at each
      // opening of a menu (ConfigKindAnswers); off the window thread where the host can hand the
      // answers back to it.
      const void* library = KELGetValidationLibrary();
      if (host_.PostsToWindow()) {
        const SelectedAssets& assets = selection();
        return KindsKnown(assets, keptStamp_, library, true);
      }
      const auto ask = [&](const KUID& kuid) { return host_.Files().ValidateConfig(kuid); };
      return EverySelected(selection(), [&](const Selected& a) {
        return kinds_.Known(a.kuid, {a.status, a.editStatus, a.lastModified}, library, ask);
      });
    }
    case cmd::Commit:
    case cmd::Revert:
      return rules().anyOpen;
    case cmd::ViewDependencies:
    case cmd::ViewDependants: {
      if (!first()) return false;
      KUIDList list;
      const bool ok = id == cmd::ViewDependencies ? KELGetAssetDependencies(first()->kuid, list)
                                                   : KELGetAssetDependants(first()->kuid, list);
      return ok && list.Count() > 0;
    }
    case cmd::ViewErrors:
      return first() && KELIsAssetBroken(first()->kuid);
    case cmd::NewReskin:
      return first() && CategoryMatches(*first(), "TYT");
    case cmd::EditReskin: {
      if (!first()) return false;
      const TagContainer config = host_.Files().GetConfig(first()->kuid);
      if (config.IsNull()) return false;
      const Brov::PString productId = config.GetString("product-id");
      const Brov::PString productType = config.GetString("product-type");
      return productId.Text() && productType.Text() && std::string(productId.Text()) == "tintry" &&
             std::string(productType.Text()) == "reskin";
    }
    case cmd::RevertToOriginal:
      return rules().anyBuiltIn;
    case cmd::CopyToClipboard:
      return first() != nullptr;
    case cmd::ViewInPlotwright:
      return first() && Installed(*first()) && CategoryMatches(*first(), "SS|RT");
    case cmd::ViewInDriver:
      return first() && Installed(*first()) && CategoryMatches(*first(), "SS");
    case cmd::ViewInStockmere:
      return first() && Installed(*first()) && CategoryMatches(*first(), "TR;TV");
    case cmd::CreateNewVersion:
      return selection().Count() == 1 && Installed(*first()) && first()->kuid.userid == user;
    case cmd::SaveToCDP:
      return !rules().anyOpen;
    case cmd::ViewMeshDetails:
      return first() && !KnownToService(*first());
    default:
      return true;
  }
}

void FrameCommands::OnUpdate(int id, CommandUI& ui) {
  switch (id) {
    case cmd::TextView:
      ui.SetCheck(host_.IsReportView() ? 1 : 0);
      return;
    case cmd::ThumbnailView:
      ui.SetCheck(host_.IsReportView() ? 0 : 1);
      return;
    case cmd::NetworkSpeed:
      ui.SetCheck(host_.IsBarVisible(FrameBar::NetworkSpeed) ? 1 : 0);
      return;
    case cmd::ToolBar:
      ui.SetCheck(host_.IsBarVisible(FrameBar::ToolBar) ? 1 : 0);
      return;
    case cmd::StatusBar:
      ui.SetCheck(host_.IsBarVisible(FrameBar::StatusBar) ? 1 : 0);
      return;
    case cmd::ActivityPanel:
      ui.SetCheck(host_.ActivityColumnWidth() != 0 ? 1 : 0);
      return;
    default:
      ui.Enable(RuleEnabled(id));
      return;
  }
}

void FrameCommands::OnCommand(int id, ChangedAssets& changed) {
  if (id >= cmd::Rating0 && id <= cmd::Rating5) return SetSelectionRating(id - cmd::Rating0, changed);
  if (In(kToolCommands, id)) {
    // A key's command acts on the assets its key took (MayRunNow), whatever is chosen now.
    if (id == cmd::EditInContentCreator && keyTaken_) {
      const std::vector<AssetListItem> taken = std::move(*keyTaken_);
      keyTaken_.reset();
      return host_.RunToolCommandOn(id, taken, changed);
    }
    return host_.RunToolCommand(id, changed);
  }
  switch (id) {
    case cmd::Settings: return OnSettings();
    case cmd::Download: return host_.AddSelectionToDownloads();
    case cmd::Upload: return host_.AddSelectionToUploads();
    case cmd::AssetDetails: return host_.ShowSelectionDetails();
    case cmd::Archive: return host_.AddSelectionToArchiver();
    case cmd::Refresh:
    case cmd::RefreshAssetView: return host_.ApplySearch();
    case cmd::TextView: return host_.SetTextView();
    case cmd::ThumbnailView: return host_.SetThumbnailView();
    case cmd::NetworkSpeed: return OnToggleBar(FrameBar::NetworkSpeed);
    case cmd::ToolBar: return OnToggleBar(FrameBar::ToolBar);
    case cmd::StatusBar: return OnToggleBar(FrameBar::StatusBar);
    case cmd::ActivityPanel: return OnActivityPanel();
    case cmd::EditKeywords: return host_.RunKeywordsDialog();
    case cmd::Exit: return host_.CloseFrame();
    case cmd::Delete: return OnDelete(changed);
    case cmd::DisableEnable: return OnDisableEnable(changed);
    case cmd::OpenForEdit: return OnOpenForEdit(changed);
    case cmd::Revert: return OnRevert(changed);
    case cmd::Commit: return OnCommit(changed);
    case cmd::RevertToOriginal: return OnRevertToOriginal(changed);
    case cmd::Clone: return OnClone(false, changed);
    case cmd::CreateNewVersion: return OnClone(true, changed);
    case cmd::ViewDependencies: return OnViewDependencies(false);
    case cmd::ViewDependants: return OnViewDependencies(true);
    case cmd::ViewErrors: return OnViewErrors();
    case cmd::ViewConfigFile: return OnViewConfigFile();
    case cmd::ViewMeshDetails: return OnViewMeshDetails();
    case cmd::CopyToClipboard: return OnCopyToClipboard();
    default: return;  // the popups' entries: their lists handle them
  }
}

// ---- simple commands

void FrameCommands::OnSettings() {
  if (!host_.RunSettingsDialog()) return;
  if (AppProfile::GetInt(kMiscSection, "DontAutoUpdate", 0) != 0) return;
  host_.AutoLogIn();
  host_.ReleasePanelWorkers();
  if (!host_.NoUpdate()) host_.RequestAssetUpdate();
}

void FrameCommands::OnToggleBar(FrameBar bar) { host_.ShowBar(bar, !host_.IsBarVisible(bar)); }

void FrameCommands::OnActivityPanel() {
  host_.SetActivityColumnWidth(host_.ActivityColumnWidth() == 0 ? kActivityPanelWidth : 0);
  host_.RebuildFilterTabs(false);
}

// ---- edit cycle

void FrameCommands::ShowResults(size_t count) {
  if (host_.Results().ShouldShow(count)) host_.ShowResultsWindow(static_cast<int>(IDS_RESULTS_TITLE));
}

std::vector<AssetListItem> FrameCommands::TakeSelection() { return host_.AssetList().SelectedItems(); }

bool FrameCommands::StillKnown(const AssetListItem& item) {
  KELAssetInfo info;
  if (KELGetAssetInfo(item.kuid, info)) return true;
  host_.Results().AddLine(FormatWithName(LoadString(IDS_ASSET_GONE_SKIPPED), Name(item)), item.kuid);
  return false;
}

template <typename Work>
void FrameCommands::SelectionBatch(int textId, const std::vector<AssetListItem>& items, ChangedAssets& changed,
                                   Work work) {
  // The rows were taken by their assets when the command was given: the wait dialog runs the
  // window's events between two rows, which may move them or bring other rows. The copies go
  // with the batch; an asset that left the database meanwhile is passed over and named.
  host_.PaintNow();
  bool cancel = false;
  std::unique_ptr<BatchProgress> wait = host_.OpenWaitDialog(textId, cancel);
  RunBatch(items.size(), cancel, *wait, [&](size_t index) {
    changed.Add(items[index].kuid);
    if (StillKnown(items[index])) work(items[index]);
  });
}

void FrameCommands::OnDelete(ChangedAssets& changed) {
  CommandAssetList& list = host_.AssetList();
  // Copies of the rows chosen when the command was given, taken before the question: while it is
  // open the window's events run, and a search's result or a worker may change the rows shown,
  // never what is deleted.
  const std::vector<AssetListItem> items = TakeSelection();
  if (AppProfile::GetInt(kMiscSection, "ConfirmDeletes", 1) == 1 && !host_.AskYesNo(LoadString(272))) return;
  ResultsList& results = host_.Results();
  results.Clear();
  host_.PaintNow();
  bool cancel = false;
  std::unique_ptr<BatchProgress> wait = host_.OpenWaitDialog(345, cancel);
  std::vector<KUID> handled;
  handled.reserve(items.size());
  RunBatch(items.size(), cancel, *wait, [&](size_t index) {
    const AssetListItem& item = items[index];
    handled.push_back(item.kuid);
    if (BuiltIn(item)) return;
    if (!StillKnown(item)) {
      changed.Add(item.kuid);
      return;
    }
    // A folder found not to hold the asset stays, and the log says which.
    ResultsLog log;
    if (KnownToService(item)) {
      KELDeleteAsset(item.kuid, false, &log);
      changed.Add(item.kuid);
    } else if (KELDeleteAsset(item.kuid, true, &log)) {
      changed.Add(item.kuid);
    }
    results.AppendLog(log);
    log.SetChecked();
  });
  wait.reset();
  // The rows handled leave the selection; once the command returns, the main list's rows of the
  // deleted assets leave it and the rest, with the panels' rows of them all, show the assets as
  // they now are.
  list.DeselectAssets(handled);
  host_.PaintNow();
  ShowResults(0);
}

void FrameCommands::OnDisableEnable(ChangedAssets& changed) {
  ResultsList& results = host_.Results();
  results.Clear();
  size_t count = 0;
  // By the selected rows' assets, copied in one hold of the list lock; the lists follow once the
  // command returns.
  for (const AssetListItem& item : host_.AssetList().SelectedItems()) {
    if (Installed(item)) {
      ++count;
      changed.Add(item.kuid);
      const bool enable = !KELIsAssetEnabled(item.kuid);
      KELSetAssetEnabled(item.kuid, enable);
      results.AddMessageLine(FormatWithName(LoadString(enable ? 311 : 312), Name(item)), item.kuid);
    } else {
      results.AddLine(FormatWithName(LoadString(310), Name(item)), item.kuid);
    }
  }
  ShowResults(count);
}

void FrameCommands::SetSelectionRating(int stars, ChangedAssets& changed) {
  if (stars < 0 || stars > 5) return;
  host_.Results().Clear();
  SelectionBatch(329, TakeSelection(), changed, [&](const AssetListItem& item) {
    KELSetAssetLocalRating(item.kuid, static_cast<uint8_t>(stars));
  });
  ShowResults(0);
}

void FrameCommands::OnOpenForEdit(ChangedAssets& changed) {
  ResultsList& results = host_.Results();
  results.Clear();
  size_t count = 0;
  SelectionBatch(330, TakeSelection(), changed, [&](const AssetListItem& item) {
    AssetRef handle = OpenAssetForEdit(results, item, 223, 284, OpenForWrite);
    if (handle.IsValid()) ++count;
  });
  ShowResults(count);
}

void FrameCommands::OnRevert(ChangedAssets& changed) {
  ResultsList& results = host_.Results();
  results.Clear();
  size_t count = 0;
  SelectionBatch(328, TakeSelection(), changed, [&](const AssetListItem& item) {
    if (!OpenForEdit(item)) {
      results.AddLine(FormatWithName(LoadString(288), Name(item)), item.kuid);
      return;
    }
    AssetRef handle = OpenAssetForEdit(results, item, 223, 297, OpenForWrite);
    if (handle.IsValid()) {
      ResultsLog log;
      if (KELRevertAssetEdits(handle, &log)) ++count;
      results.AppendLog(log);
      log.SetChecked();
    }
  });
  ShowResults(count);
}

void FrameCommands::OnCommit(ChangedAssets& changed) {
  // The assets are taken before the question, which runs the window's events (see OnDelete).
  const std::vector<AssetListItem> items = TakeSelection();
  ResultsList& results = host_.Results();
  results.Clear();
  if (std::any_of(items.begin(), items.end(), [](const AssetListItem& item) { return BuiltIn(item); })) {
    host_.PaintNow();
    if (!host_.AskYesNo(LoadString(366))) return;
  }
  size_t count = 0;
  SelectionBatch(329, items, changed, [&](const AssetListItem& item) {
    if (!OpenForEdit(item)) {
      results.AddLine(FormatWithName(LoadString(332), Name(item)), item.kuid);
      return;
    }
    AssetRef handle = OpenAssetForEdit(results, item, 223, 0, OpenForWrite);
    if (!handle.IsValid()) return;
    ResultsLog log;
    bool pruneFailed = false;
    if (KELCommitAssetEdits(handle, 0, log, pruneFailed)) ++count;
    results.AppendLog(log);
    log.SetChecked();
  });
  ShowResults(count);
}

void FrameCommands::OnRevertToOriginal(ChangedAssets& changed) {
  ResultsList& results = host_.Results();
  results.Clear();
  size_t count = 0;
  SelectionBatch(331, TakeSelection(), changed, [&](const AssetListItem& item) {
    if (BuiltIn(item)) {
      ResultsLog log;
      KELDeleteAsset(item.kuid, false, &log);
      results.AddMessageLine(FormatWithName(LoadString(334), Name(item)), item.kuid);
      results.AppendLog(log);
      log.SetChecked();
      ++count;
    } else {
      results.AddLine(FormatWithName(LoadString(333), Name(item)), item.kuid);
    }
  });
  ShowResults(count);
}

void FrameCommands::OnClone(bool newVersion, ChangedAssets& changed) {
  const std::optional<AssetListItem> first = First();
  if (!first) return;
  const KUID source = first->kuid;
  ResultsList& results = host_.Results();
  results.Clear();
  ResultsLog log;
  {
    AssetRef created = KELCloneAsset(source, newVersion, &log);
    if (created.IsValid()) changed.Add(created.GetKUID());
  }
  // The refresh reads again only the rows a list has: the search brings the new asset's row.
  host_.ApplySearch();
  results.AppendLog(log);
  log.SetChecked();
  ShowResults(0);
}

// ---- inspection

void FrameCommands::OnViewDependencies(bool dependants) {
  const std::optional<AssetListItem> first = First();
  if (!first) return;
  KUIDList list;
  const bool ok = dependants ? KELGetAssetDependants(first->kuid, list) : KELGetAssetDependencies(first->kuid, list);
  if (!ok) return;
  host_.Files().ResolveObsolete(list);
  std::vector<AssetListItem> items;
  for (auto it = list.Begin(); it != list.End(); ++it) {
    AssetListItem item;
    item.kuid = *it;
    Reread(item);
    items.push_back(std::move(item));
  }
  if (!items.empty()) host_.ShowDependencies(items);
}

void FrameCommands::OnViewErrors() {
  ResultsList& results = host_.Results();
  results.Clear();
  const std::optional<AssetListItem> first = First();
  if (!first) return;
  AssetRef handle = KELOpenAsset(first->kuid, false, nullptr);
  Brov::PString archive;
  Brov::File::Path folder;
  if (handle.IsValid() && handle.GetAssetPath(archive, folder)) {
    ResultsLog log;
    KELValidateAsset(archive, folder.Text(), log);
    results.AppendLog(log);
    log.SetChecked();
  }
  ShowResults(0);
}

void FrameCommands::OnViewConfigFile() {
  const std::optional<AssetListItem> first = First();
  if (!first || !Installed(*first)) return;
  const TagContainer config = host_.Files().GetConfig(first->kuid);
  // A configuration that cannot be read gives nothing to show.
  if (config.IsNull()) return;
  Brov::DynamicBuffer buffer(0, 512);
  {
    TBuffer stream(&buffer, false);
    TagDatabaseFile::Write(config.GetChunk(), stream);
  }
  const char* data = reinterpret_cast<const char*>(buffer.GetData());
  host_.RunConfigViewer(data ? std::string(data, buffer.GetLength()) : std::string());
}

std::string FrameCommands::MeshStatisticsText(const MeshStatistics& s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "Poly Count: %d\nRaw Texture Size: ~%d byte(s)\nNumber Of Meshes: %d\nNumber Of Textures: %d\n"
                "Number Of Attachment Points: %d\nNumber Of Animations: %d\nNumber Of Bones: %d\n",
                s.polygons, s.textureBytes, s.meshes, s.textures, s.attachmentPoints, s.animations, s.bones);
  return text;
}

std::string FrameCommands::MeshDetailsUnreadText(KELCheckResult result) {
  switch (result) {
    case KELCheckResult::NotInstalled: return LoadString(IDS_MESH_DETAILS_NOT_INSTALLED);
    case KELCheckResult::EditNotPermitted: return LoadString(IDS_MESH_DETAILS_EDIT_NOT_PERMITTED);
    case KELCheckResult::NoEditingCopy: return LoadString(IDS_MESH_DETAILS_NO_EDITING_COPY);
    case KELCheckResult::NotValidated:
    case KELCheckResult::Checked: break;
  }
  return LoadString(IDS_MESH_DETAILS_NOT_VALIDATED);
}

void FrameCommands::OnViewMeshDetails() {
  const std::optional<AssetListItem> first = First();
  if (!first || !Installed(*first)) return;
  MeshStatistics statistics;
  const KELCheckResult result = host_.Files().CheckAsset(first->kuid, statistics);
  // Counters the check could not fill are no result: the message says why instead.
  host_.ShowInfoMessage(result == KELCheckResult::Checked ? MeshStatisticsText(statistics)
                                                          : MeshDetailsUnreadText(result),
                        "Asset Info");
}

namespace {

// Name, ",", KUID text and CR LF for each item.
std::string CopyText(const std::vector<AssetListItem>& items) {
  std::string text;
  for (const AssetListItem& item : items) {
    const Brov::PString kuid = item.kuid.GetString();
    text += std::string(Name(item)) + "," + (kuid.Text() ? kuid.Text() : "") + "\r\n";
  }
  return text;
}

}  // namespace

std::string FrameCommands::SelectionCopyText() { return CopyText(host_.AssetList().SelectedItems()); }

void FrameCommands::OnCopyToClipboard() {
  const std::vector<AssetListItem> items = host_.AssetList().SelectedItems();
  if (items.empty()) return;
  host_.GetClipboard().SetText(CopyText(items));
}

}  // namespace gantrel
