#include "MainAssetView.h"

#include "HomeViewRules.h"
#include "SearchDialogAccess.h"
#include "app/StringTable.h"
#include "frame/StatusTexts.h"
#include "images/PendingThumbnailStep.h"
#include "lists/AssetListLock.h"
#include "lists/CategoryKeyword.h"
#include "lists/ResultBlock.h"
#include "panels/HomePanelAccess.h"

#include "brov/base/files/FilePath.h"
#include "database/KELDatabase.h"
#include "lifecycle/KUIDGenerator.h"
#include "search/KELSearchCriteria.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

namespace gantrel {

namespace {

// How many rows the list makes room for when it connects, and how it grows after that.
constexpr int kInitialRows = 5000;
constexpr int kRowGrowth = 1000;

}  // namespace

MainAssetView::MainAssetView(AssetListControl& list, MainViewHost& host, MainViewWindow& window, int iconSize,
                             bool report)
    : list_(list), host_(host), window_(window), iconSize_(iconSize), report_(report) {
  list_.SetStatusIconSize(iconSize_);
}

MainAssetView::~MainAssetView() {
  // A view taken down without the frame's stop still ends its worker before the list goes.
  if (worker_) StopAssetThread();
}

// ---- connecting and searching

void MainAssetView::ConnectToDatabase() {
  host_.ShowCriticalMessage(kMessageConnecting, LoadString(kTextConnecting));

  list_.RemoveAll();
  list_.UpdateItemCount();
  list_.SetSize(kInitialRows, kRowGrowth);

  host_.DetectProduct();
  const std::string root = host_.DataFolder();
  if (!root.empty()) host_.ChangeCurrentFolder(root);

  // Without a simulator folder there is no database root: nothing is created or opened (the
  // folders would otherwise land wherever the program was started).
  KELDatabaseParams params;
  params.SetRootPath(root.c_str());
  if (!root.empty()) host_.CreateDataFolders(root);
  host_.InitLanguageTags();
  if (!root.empty()) host_.OpenDatabase(params);

  if (!SkipStartupUpdate(host_.NoUpdateSwitch(), host_.DontAutoUpdate())) {
    host_.AutoLogIn();
    host_.RequestAssetUpdate();
  }

  if (worker_) return;
  worker_ = host_.MakeSearchWorker();
  if (!worker_) return;
  if (!worker_->CreateSuspended()) {
    // The view runs on without searches.
    worker_.reset();
    return;
  }
  TellSearchPanel();
  worker_->SetLowestPriority();
  RequestSearch();
  worker_->Resume();
}

bool MainAssetView::RequestSearch() {
  list_.EnableSelectionNotify(false);
  if (!worker_) return false;
  auto criteria = std::make_unique<KELSearchCriteria>();
  host_.BuildSearchCriteria(*criteria);
  worker_->SetCriteria(std::move(criteria));
  // The worker sorts the rows as the list is sorted now; a sort changed before they arrive is
  // done when they are collected.
  const int columnId =
      window_.HasListWindow() && list_.GetRawSortState() != 0 ? list_.GetColumnIdAt(std::abs(list_.GetRawSortState()) - 1) : -1;
  worker_->SetRowOrder(columnId, list_.GetRawSortState() >= 0);
  list_.SetBusy(true);
  window_.RepaintList();
  return worker_->RequestSearch();
}

void MainAssetView::TellSearchPanel() {
  HomePanelAccess* panels = host_.Panels();
  worker_->SetSearchPanelExists(!panels || panels->SearchPanelExists());
}

void MainAssetView::CollectSearchResults() {
  if (!worker_) return;
  TellSearchPanel();
  if (!worker_->ResultsReady()) return;

  ++collections_;
  // The rows change below the user, who chooses nothing: whatever search set notification on or
  // off (a second search may have started while this result waited, and the put-back of an
  // earlier result turned it on), emptying the list is heard by nobody, so that no listener takes
  // the empty list for the user's choice. The put-back below turns it on again.
  list_.EnableSelectionNotify(false);
  // 1-2: the connecting message goes, the previous rows (and block) with it. Without the search
  // dialog, which remembers the selection as it changes, the view keeps it here to put it back.
  host_.HideCriticalMessage(kMessageConnecting);
  const bool dialogRestores = host_.SearchDialog() != nullptr;
  const RememberedSelection kept = dialogRestores ? RememberedSelection() : list_.RememberSelection();
  list_.RemoveAll();
  list_.UpdateItemCount();

  // 3-4: the block becomes the list's, its rows handed over in one step. The worker usually
  // sets their images and sorts them on its own thread; otherwise that happens here.
  size_t count = 0;
  ResultBlock* block = worker_->TakeResults(&count);
  OrderedResults ordered = worker_->TakeOrderedRows();
  if (block) {
    count = std::min(count, block->Count());
    if (ordered.rows.size() != count) {
      ordered = OrderedResults();
      ordered.rows.reserve(count);
      // One image look-up a class: the class texts are shared by every row of a class.
      std::unordered_map<const char*, int> images;
      for (size_t i = 0; i < count; ++i) {
        CContentLabelItem& item = (*block)[i];
        const auto found = images.find(item.info.classText);
        item.categoryImage = found != images.end()
                                 ? found->second
                                 : images.emplace(item.info.classText, worker_->GetCategoryImage(CategoryKeyword(item.info)))
                                       .first->second;
        item.Checked = true;
        ordered.rows.push_back(&item);
      }
    }
    list_.SetRows(block, std::move(ordered.rows));
  }
  // The assets changed since this search began may have been read before they changed: their
  // rows are read again (those the database no longer knows leave), before the choice is put
  // back. A search asked for meanwhile may have read them early as well and keeps them.
  if (!changedDuringSearch_.empty()) {
    list_.RefreshAssets(changedDuringSearch_, true);
    if (!worker_->IsSearchRequested()) changedDuringSearch_.clear();
  }
  list_.UpdateItemCount();

  // 5: a long list still to be sorted is sorted in the background.
  if (window_.HasListWindow()) {
    if (list_.GetColumnCount() > 0) {
      bool enabled = false, ascending = true;
      int position = -1;
      list_.GetSortState(enabled, position, ascending);
      const int columnId = list_.GetRawSortState() != 0 ? list_.GetColumnIdAt(position) : -1;
      if (!block || columnId != ordered.columnId || ascending != ordered.ascending) list_.SortSoon();
    }
    list_.SetBusy(false);
    list_.UpdateItemCount();
    window_.RepaintList();
  }

  // 6: the search dialog puts its remembered selection back, which turns notification on and
  // tells the details panel; without the dialog the view does both itself.
  host_.SetStatusText(LoadString(AFX_IDS_IDLEMESSAGE));
  host_.PlaySound("Filter Applied");
  if (SearchDialogAccess* search = host_.SearchDialog()) {
    search->RestoreSelection();
  } else {
    list_.RestoreSelection(kept);
    list_.EnableSelectionNotify(true);
    host_.ShowSelectionDetails();
  }
  if (HomePanelAccess* panels = host_.Panels()) panels->SetSearchPanelIcon(kSearchPanelIdleIcon);

  // 7
  if (SearchDialogAccess* search = host_.SearchDialog()) search->StopAnimation();

  // 8: the main window stays hidden until the first result is in.
  if (!shown_) {
    shown_ = true;
    host_.ShowMainWindow();
    if (firstResult_) firstResult_();
  }

  // 9
  if (SearchDialogAccess* search = host_.SearchDialog()) search->RepaintAnimation();
}

void MainAssetView::ProcessPendingThumbnails() {
  gantrel::ProcessPendingThumbnails(
      host_.PendingThumbnails(), [this](const KUID& asset) { return host_.LoadAssetPreview(asset); },
      [this](const KUID& asset) {
        if (const CContentLabelItem* item = list_.FindVersion(asset)) list_.RedrawRow(item);
        if (HomePanelAccess* panels = host_.Panels()) panels->RefreshAssetThumbnail(asset);
      });
}

void MainAssetView::StopAssetThread() {
  if (worker_) {
    worker_->Stop();
    worker_.reset();
  }
  list_.RemoveAll();
  FreeDeferredBlocks();
}

bool MainAssetView::IsSearchIdle() const {
  return !worker_ || (!worker_->IsSearchRequested() && !worker_->ResultsReady());
}

// ---- views

void MainAssetView::SwitchView(bool report) {
  if (SearchDialogAccess* search = host_.SearchDialog()) search->SuspendAnimation();
  window_.ScrollToTop();
  window_.ClearImageLists();
  report_ = report;
  window_.SetReportStyle(report);
  window_.InstallHeaderArrows();
  window_.RepaintCaption();
  list_.UpdateItemCount();
  if (SearchDialogAccess* search = host_.SearchDialog()) search->ContinueAnimation();
}

void MainAssetView::SetTextView() { SwitchView(true); }

void MainAssetView::SetThumbnailView() { SwitchView(false); }

void MainAssetView::SetIconSize(int size) {
  window_.ScrollToTop();
  iconSize_ = size;
  list_.SetStatusIconSize(size);
  const KeywordIndex* images = window_.RebuildStatusImages(size);
  // The worker looks category images up in the list just made, never in the one it replaced.
  if (worker_) worker_->SetCategoryImages(images);
  window_.InstallImageLists();
}

// ---- rows

CContentLabelItem* MainAssetView::RefreshItem(const KUID& kuid) {
  if (HomePanelAccess* panels = host_.Panels()) panels->RefreshAsset(kuid);
  if (!IsSearchIdle()) changedDuringSearch_.push_back(kuid);
  // Read from the database first (its lock is never taken under the list's), then changed under
  // the list lock, which a background sort holds while it reads the rows.
  return list_.RefreshVersion(kuid);
}

void MainAssetView::RefreshAssets(const std::vector<KUID>& kuids) {
  if (kuids.empty()) return;
  if (!IsSearchIdle()) changedDuringSearch_.insert(changedDuringSearch_.end(), kuids.begin(), kuids.end());
  if (HomePanelAccess* panels = host_.Panels()) panels->RefreshAssets(kuids);
  // The database is read before the list lock is taken, as for one row.
  if (list_.RefreshAssets(kuids, true) > 0) list_.UpdateItemCount();
}

void MainAssetView::RefreshAssetDetailsPanel() {
  if (HomePanelAccess* panels = host_.Panels()) panels->RefreshAssetDetails();
}

void MainAssetView::ShowDependencies() {
  DependenciesDialogAccess* dialog = host_.DependenciesDialog();
  if (!dialog) return;
  dialog->RemoveAll();
  const int count = list_.GetCount();
  for (int i = 0; i < count; ++i) {
    const CContentLabelItem* item = list_.GetItem(i);
    if (!item) continue;
    const KUID asset = item->kuid;
    KUIDList dependencies;
    if (host_.GetAssetDependencies(asset, dependencies)) {
      host_.ResolveObsoleteKUIDs(dependencies);
      for (auto it = dependencies.Begin(); it != dependencies.End(); ++it) dialog->AddAsset(*it);
    }
    dialog->AddAsset(asset);
  }
  if (dialog->GetCount() > 0) dialog->Show();
}

// ---- selection

void MainAssetView::SelectAll() {
  list_.EnableSelectionNotify(false);
  window_.SelectAllRows();
  list_.EnableSelectionNotify(true);
  SelectionChosen();
}

void MainAssetView::SelectNone() {
  list_.EnableSelectionNotify(false);
  window_.SelectNoRows();
  list_.EnableSelectionNotify(true);
  SelectionChosen();
}

void MainAssetView::InvertSelection() {
  list_.EnableSelectionNotify(false);
  window_.InvertSelection();
  list_.EnableSelectionNotify(true);
  SelectionChosen();
}

void MainAssetView::SelectionChosen() {
  // The rows changed with notification off: the search dialog remembers the new choice (a
  // search run again puts back what it remembers) and the details panel shows it, once.
  if (SearchDialogAccess* search = host_.SearchDialog()) search->RememberSelection();
  host_.ShowSelectionDetails();
}

void MainAssetView::OnSelectionDone() {
  list_.EnableSelectionNotify(true);
  host_.ShowSelectionDetails();
  if (HomePanelAccess* panels = host_.Panels()) panels->SetSearchPanelIcon(kSearchPanelIdleIcon);
}

void InitKUIDGenerator(const std::string& simulatorFolder) {
  Brov::File::Path path(simulatorFolder.c_str());
  KUIDGenerator::SetFerroxBuildPath(path);
}

}  // namespace gantrel
