#pragma once
// The main asset view's work, apart from its windows: connecting to the asset database at
// start-up, owning the search worker, handing it the search dialog's criteria, moving each
// finished result into the main list on the frame's timer, the pending-thumbnail step, the text
// and thumbnail views, refreshing single rows, and listing the local dependencies of every row.
// Everything outside (the application, the frame, the database, the panels, the search dialog,
// the list's window) is reached through the small interfaces below; tests record them.
#include "lists/AssetListControl.h"
#include "values/KUID.h"
#include "values/KUIDSet.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct KELDatabaseParams;
struct KELSearchCriteria;

namespace gantrel {

class HomePanelAccess;
class KeywordIndex;
class SearchDialogAccess;

// The critical message shown while the database opens, and its text.
inline constexpr int kMessageConnecting = 5;
inline constexpr uint32_t kTextConnecting = 21;
// The search panel's title icon once a result is in.
inline constexpr int kSearchPanelIdleIcon = 256;
// Sent to the view: selection notification on, the details panel told, the search icon reset.
inline constexpr uint32_t WM_SELECTION_DONE = 0x0400 + 0x46;

// A search's rows as the worker hands them over after TakeResults: the block's items in the
// order asked for (SetRowOrder), with their category images set. Empty rows: the worker did not
// order them, and the view sets the images and orders the rows itself.
struct OrderedResults {
  std::vector<CContentLabelItem*> rows;
  int columnId = -1;  // the column the rows are sorted by; -1 none
  bool ascending = true;
};

// The search worker as the view drives it.
class AssetSearchWorker {
 public:
  virtual ~AssetSearchWorker() = default;
  // Starts the thread held before its loop; false when it could not be started.
  virtual bool CreateSuspended() = 0;
  // The thread's lowest priority, taken once its first results are ready (the first list is made
  // at the priority it started with).
  virtual void SetLowestPriority() = 0;
  virtual bool Resume() = 0;
  // False while a search is still pending; the request is kept for a search after it, should the
  // pending one have read older criteria.
  virtual bool RequestSearch() = 0;
  // Replaces the criteria through the job's locked exchange (a search running copies them
  // under the same lock, so the old ones never go while being read).
  virtual void SetCriteria(std::unique_ptr<KELSearchCriteria> criteria) = 0;
  virtual bool ResultsReady() const = 0;
  virtual bool IsSearchRequested() const = 0;
  // The finished block (null for an empty result) with its count; the block is the caller's
  // and the worker may search again.
  virtual ResultBlock* TakeResults(size_t* count) = 0;
  // The order the rows of the next results come in: the list's sort column and direction
  // (-1: none). Told on the user-interface thread.
  virtual void SetRowOrder(int /*columnId*/, bool /*ascending*/) {}
  // After TakeResults: the block's rows ordered and with their images, when the worker did that.
  virtual OrderedResults TakeOrderedRows() { return {}; }
  virtual int GetCategoryImage(const std::string& categoryClass) const = 0;
  // The status and category image list's keywords that GetCategoryImage looks up (null: none),
  // handed again whenever the view makes that list anew.
  virtual void SetCategoryImages(const KeywordIndex* images) = 0;
  // Ends the thread (a block not collected is freed) and deletes it.
  virtual void Stop() = 0;
  // Whether the search panel exists (the worker waits for it); told on the user-interface
  // thread, read by the worker's.
  virtual void SetSearchPanelExists(bool exists) = 0;
};

// The dependencies dialog (template 285) as the view fills it.
class DependenciesDialogAccess {
 public:
  virtual ~DependenciesDialogAccess() = default;
  virtual void RemoveAll() = 0;
  // Adds a row of that asset, read from the database.
  virtual void AddAsset(const KUID& kuid) = 0;
  virtual int GetCount() const = 0;
  // Creates the dialog window when it has none yet, and shows it.
  virtual void Show() = 0;
};

// What the view asks of the program around it.
class MainViewHost {
 public:
  virtual ~MainViewHost() = default;
  // Connecting.
  virtual void ShowCriticalMessage(int id, const std::string& text) = 0;
  virtual void HideCriticalMessage(int id) = 0;
  virtual void DetectProduct() = 0;
  // The simulator's data folder, the database's root (ends in '/').
  virtual std::string DataFolder() = 0;
  virtual void ChangeCurrentFolder(const std::string& folder) = 0;
  virtual void CreateDataFolders(const std::string& root) = 0;
  virtual void InitLanguageTags() = 0;
  virtual void OpenDatabase(const KELDatabaseParams& params) = 0;
  // The command line's "noupdate" switch and "Settings\Misc" `DontAutoUpdate`.
  virtual bool NoUpdateSwitch() = 0;
  virtual bool DontAutoUpdate() = 0;
  virtual void AutoLogIn() = 0;
  virtual void RequestAssetUpdate() = 0;
  // A new search worker owned by the view; null when none can be made.
  virtual std::unique_ptr<AssetSearchWorker> MakeSearchWorker() = 0;
  // Fills criteria from the search dialog's rows.
  virtual void BuildSearchCriteria(KELSearchCriteria& criteria) = 0;

  // After a result.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void PlaySound(const char* event) = 0;
  virtual void ShowSelectionDetails() = 0;
  // Restores the main window's stored placement, shows it, brings it to the front and
  // paints it.
  virtual void ShowMainWindow() = 0;
  virtual HomePanelAccess* Panels() = 0;
  virtual SearchDialogAccess* SearchDialog() = 0;

  // Thumbnails: the assets whose previews were asked for (oldest first), and one try.
  virtual std::vector<KUID>& PendingThumbnails() = 0;
  // 1 loaded, 0 none (or failed), -1 still being fetched.
  virtual int LoadAssetPreview(const KUID& asset) = 0;

  // Dependencies.
  virtual bool GetAssetDependencies(const KUID& kuid, KUIDList& list) = 0;
  virtual void ResolveObsoleteKUIDs(KUIDList& list) = 0;
  virtual DependenciesDialogAccess* DependenciesDialog() = 0;
};

// What the view does to its own windows: the list's selection and styles, the caption.
class MainViewWindow {
 public:
  virtual ~MainViewWindow() = default;
  virtual void SelectAllRows() = 0;
  virtual void SelectNoRows() = 0;
  virtual void InvertSelection() = 0;
  virtual void ScrollToTop() = 0;
  // The list's image lists cleared and its row count 0.
  virtual void ClearImageLists() = 0;
  // Report style with the status and category images, or icon style with the thumbnail frame.
  virtual void SetReportStyle(bool report) = 0;
  virtual void InstallHeaderArrows() = 0;
  virtual void RepaintCaption() = 0;
  // The status and category image list rebuilt at that size, its bitmaps loaded again; answers
  // the new list's keywords (null when there is none). The list it replaced is gone.
  virtual const KeywordIndex* RebuildStatusImages(int size) = 0;
  // The image lists of the current style installed again.
  virtual void InstallImageLists() = 0;
  // Whether the list has a window (collecting only draws into one).
  virtual bool HasListWindow() const = 0;
  virtual void RepaintList() = 0;
};

class MainAssetView {
 public:
  // iconSize (16 or 32) and the starting view come from the settings (HomeViewRules).
  MainAssetView(AssetListControl& list, MainViewHost& host, MainViewWindow& window, int iconSize = 32,
                bool report = true);
  ~MainAssetView();
  MainAssetView(const MainAssetView&) = delete;
  MainAssetView& operator=(const MainAssetView&) = delete;

  void ConnectToDatabase();
  // False while the worker still has a search pending (or there is no worker); the worker still
  // runs the new criteria after the pending search, should that one have read older ones.
  bool RequestSearch();
  // Timer step: nothing until the worker's result is ready.
  void CollectSearchResults();
  // Timer step: at most one pending thumbnail arrives.
  void ProcessPendingThumbnails();
  // The worker ends (a result not collected is dropped); the list lets go of its rows.
  void StopAssetThread();

  void SetTextView();
  void SetThumbnailView();
  // 16 or 32.
  void SetIconSize(int size);
  int GetIconSize() const { return iconSize_; }
  bool IsReportView() const { return report_; }

  // The panel rows of the asset refreshed, then the main list's row of the same user and
  // content id read again and redrawn; that row's item, null without one.
  CContentLabelItem* RefreshItem(const KUID& kuid);
  // The panel rows of these assets refreshed, then the main list's rows of them read again and
  // redrawn, in one pass over each list; the main list's rows of assets the database no longer
  // knows leave it, and its row count is brought up to date. While a search is under way (asked
  // for, or its result waiting), it may have read them before they changed: the rows its result
  // brings of them are read again when it is collected.
  void RefreshAssets(const std::vector<KUID>& kuids);
  void RefreshAssetDetailsPanel();
  // Every row's local dependencies (successors for obsolete ones) followed by the row's own
  // asset, into the dependencies dialog, shown only when it has rows.
  void ShowDependencies();

  // The three selection commands: notification off while the selection changes, on again,
  // then the search dialog and the details panel told once.
  void SelectAll();
  void SelectNone();
  void InvertSelection();
  // WM_USER+0x46.
  void OnSelectionDone();

  // Whether the first result has been collected (and the main window shown).
  bool FirstResultShown() const { return shown_; }
  bool HasWorker() const { return worker_ != nullptr; }
  // How many results were collected so far.
  int Collections() const { return collections_; }
  // No worker, or one with nothing requested and nothing waiting to be collected.
  bool IsSearchIdle() const;
  // A finished result waits to be collected (read on any thread).
  bool ResultWaiting() const { return worker_ && worker_->ResultsReady(); }
  // Runs once the first collected result has shown the main window.
  void SetFirstResultHook(std::function<void()> hook) { firstResult_ = std::move(hook); }

 private:
  void SwitchView(bool report);
  void TellSearchPanel();
  void SelectionChosen();

  AssetListControl& list_;
  MainViewHost& host_;
  MainViewWindow& window_;
  std::unique_ptr<AssetSearchWorker> worker_;
  std::function<void()> firstResult_;
  int iconSize_ = 32;
  bool report_ = true;
  bool shown_ = false;
  int collections_ = 0;
  // Assets changed while a search was under way, read again in the rows its result brings.
  std::vector<KUID> changedDuringSearch_;
};

// Hands the simulator folder, as an engine path, to the asset database's KUID generator.
void InitKUIDGenerator(const std::string& simulatorFolder);

}  // namespace gantrel
