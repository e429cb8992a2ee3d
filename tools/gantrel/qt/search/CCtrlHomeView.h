#pragma once
// The main asset view: the list with its images and columns, the search worker behind it, its
// commands and context menus. There is one in the process; the application reaches it as its
// home view. Its work is the core's MainAssetView; this class gives that work the windows, the
// application, the asset database and the frame.
#include "commands/AssetEditing.h"
#include "commands/FrameCommands.h"
#include "frame/Dispatcher.h"
#include "lists/ColumnListAccess.h"
#include "search/HomeViewAccess.h"
#include "search/MainAssetView.h"

#include "lists/CListViewAssets.h"
#include "images/CKeywordImageList.h"

#include <functional>
#include <memory>

namespace gantrel {
class HomeViewCommands;
}

namespace gantrel::qt {

class CWndMain;
class CommandActions;

class CCtrlHomeView : public CListViewAssets,
                      public HomeViewAccess,
                      public ColumnListAccess,
                      public CommandAssetList,
                      public MessageTarget,
                      private MainViewHost,
                      private MainViewWindow {
 public:
  // Reads "Settings\Misc" `IconSize` and `DefaultView`.
  explicit CCtrlHomeView(QWidget* parent = nullptr);
  ~CCtrlHomeView() override;

  // The base's creation, then the eleven columns, the images, the starting view and the stored
  // column layout; the view becomes the application's home view.
  int OnCreate() override;

  // The process's main view once made (null before and after).
  static CCtrlHomeView* Current();

  MainAssetView& Steps() { return *steps_; }
  uint32_t WindowId() const { return windowId_; }

  // The frame's calls.
  void ConnectToDatabase() { steps_->ConnectToDatabase(); }
  // A collected result also notes the asset index's size, which the status bar shows.
  void CollectSearchResults();
  int IndexAssetCount() const { return indexCount_; }
  void ProcessPendingThumbnails() { steps_->ProcessPendingThumbnails(); }
  void StopAssetThread() { steps_->StopAssetThread(); }
  void RefreshAssetDetailsPanel() { steps_->RefreshAssetDetailsPanel(); }
  void ShowDependencies() { steps_->ShowDependencies(); }
  void SetIconSize(int size) { steps_->SetIconSize(size); }
  int GetIconSize() const { return steps_->GetIconSize(); }
  // The item of the first selected row, null when none.
  CContentLabelItem* GetFirstSelectedItem() const;
  int SelectedCount() const;
  int ListRowCount() const;
  bool IsSearchIdle() const { return steps_->IsSearchIdle(); }

  // Where the dependencies dialog comes from (issue of the dialogs' side); null shows none.
  static std::function<DependenciesDialogAccess*(QWidget* parent)>& DependenciesDialogSource();
  // Runs once, after the first collected search result has shown the main window.
  static std::function<void(CCtrlHomeView& view)>& FirstResultHook();

  // HomeViewAccess
  void UpdateSelectedItems() override;
  const ColumnListAccess* GetAssetList() const override { return this; }
  void OnSelectAll() override { steps_->SelectAll(); }
  void OnInvertSelection() override { steps_->InvertSelection(); }
  void EnableSelectionNotify(bool enable) override;
  void ClearSelection() override;
  CommandAssetList* GetCommandList() override { return this; }
  CommandTarget* GetCommandTarget() override;
  bool IsReportView() const override { return steps_->IsReportView(); }
  void SetTextView() override { steps_->SetTextView(); }
  void SetThumbnailView() override { steps_->SetThumbnailView(); }
  void RefreshItem(const KUID& kuid) override { steps_->RefreshItem(kuid); }
  void RefreshAssets(const std::vector<KUID>& kuids) override;
  // A request refused while a search is pending is kept by the worker, which runs it with the
  // newest criteria after that search: only a view without a worker leaves it to the dialog.
  bool RequestSearch() override { return steps_->RequestSearch() || steps_->HasWorker(); }
  void SetListBusy(bool busy) override;
  bool IsListBusy() const override;
  void EmptyList() override;
  void RebuildFilterTabs(bool apply) override { CListViewAssets::RebuildFilterTabs(apply); }
  void FocusList() override;
  void StopWorkers() override;

  // ColumnListAccess
  bool IsColumnVisible(int columnId) const override;
  int GetColumnWidth(int columnId) const override;
  bool IsSortEnabled() const override;
  int GetSortColumn() const override;
  bool IsSortAscending() const override;
  std::vector<int> GetColumnOrder() const override;

  // CommandAssetList
  std::vector<size_t> SelectedRows() override;
  AssetListItem Item(size_t row) override;
  void WriteItem(const AssetListItem& item) override;
  void RemoveRow(size_t row) override;
  void UpdateRowCount() override;
  size_t RowCount() override { return static_cast<size_t>(ListRowCount()); }
  SelectedAssets ReadSelection() override;
  uint64_t SelectionStamp() override;
  std::vector<AssetListItem> SelectedItems() override;
  void Deselect(size_t row) override;
  void DeselectAssets(const std::vector<KUID>& kuids) override;

  // MessageTarget: WM_USER+0x46.
  intptr_t HandleMessage(const Message& m) override;

 protected:
  void OnContextMenu(QWidget* source, QPoint local, QPoint global) override;
  void OnViewModeCommand(int command) override;

 private:
  // MainViewHost
  void ShowCriticalMessage(int id, const std::string& text) override;
  void HideCriticalMessage(int id) override;
  void DetectProduct() override;
  std::string DataFolder() override;
  void ChangeCurrentFolder(const std::string& folder) override;
  void CreateDataFolders(const std::string& root) override;
  void InitLanguageTags() override;
  void OpenDatabase(const KELDatabaseParams& params) override;
  bool NoUpdateSwitch() override;
  bool DontAutoUpdate() override;
  void AutoLogIn() override;
  void RequestAssetUpdate() override;
  std::unique_ptr<AssetSearchWorker> MakeSearchWorker() override;
  void BuildSearchCriteria(KELSearchCriteria& criteria) override;
  void SetStatusText(const std::string& text) override;
  void PlaySound(const char* event) override;
  void ShowSelectionDetails() override;
  void ShowMainWindow() override;
  HomePanelAccess* Panels() override;
  SearchDialogAccess* SearchDialog() override;
  std::vector<KUID>& PendingThumbnails() override;
  int LoadAssetPreview(const KUID& asset) override;
  bool GetAssetDependencies(const KUID& kuid, KUIDList& list) override;
  void ResolveObsoleteKUIDs(KUIDList& list) override;
  DependenciesDialogAccess* DependenciesDialog() override;

  // MainViewWindow
  void SelectAllRows() override;
  void SelectNoRows() override;
  void InvertSelection() override;
  void ScrollToTop() override;
  void ClearImageLists() override;
  void SetReportStyle(bool report) override;
  void InstallHeaderArrows() override;
  void RepaintCaption() override;
  const KeywordIndex* RebuildStatusImages(int size) override;
  void InstallImageLists() override;
  bool HasListWindow() const override { return true; }
  void RepaintList() override;

  CWndMain* Frame() const;
  // Makes the status and category image list at that size; the list window is handed the new
  // one at once (the old one goes).
  void LoadStatusImages(int size);
  void LoadColumnLayout();
  // The index's asset count, which the status bar sets the shown rows against.
  void CountIndexAssets();

  int initialIconSize_ = 32;
  bool startInThumbnails_ = false;
  uint32_t windowId_ = 0;
  std::unique_ptr<CKeywordImageList> statusImages_;
  CKeywordImageList noPreviewImages_{240};
  CKeywordImageList frameImages_{288};
  CKeywordImageList ratingImages_{80};
  std::unique_ptr<MainAssetView> steps_;
  std::unique_ptr<HomeViewCommands> commands_;
  DependenciesDialogAccess* dependencies_ = nullptr;
  bool firstHookRun_ = false;
  int indexCount_ = 0;
  std::unique_ptr<CommandActions> actions_;
  CommandRouter* actionsRouter_ = nullptr;
};

}  // namespace gantrel::qt
