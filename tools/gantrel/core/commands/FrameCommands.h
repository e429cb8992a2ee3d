#pragma once
// The main frame's commands: their enable and check rules over the main list's selection, the
// simple frame commands (settings, the panels, refresh, view modes, bar toggles, the activity
// panel, keywords), the edit cycle on the selection (delete, enable, rating, open for edit,
// revert, commit, revert to original, clone, new version) and the inspection commands
// (dependencies, dependants, errors, configuration, mesh statistics, copy). Everything the
// commands touch outside the asset database goes through FrameCommandHost, which the frame
// implements and tests fake.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AssetEditing.h"
#include "CommandRouter.h"
#include "ConfigKindAnswers.h"
#include "ConfigKindReader.h"
#include "search/KELAssetFiles.h"
#include "tags/TagContainer.h"
#include "values/KUIDSet.h"

namespace gantrel {

class BatchProgress;
class Clipboard;
class ResultsList;

// The seven counters of an asset's mesh statistics, in the order they are shown.
using MeshStatistics = KELAssetStatistics;

// The messages of mesh details that cannot be read, one for each reason.
inline constexpr uint32_t IDS_MESH_DETAILS_NOT_INSTALLED = 389;
inline constexpr uint32_t IDS_MESH_DETAILS_EDIT_NOT_PERMITTED = 390;
inline constexpr uint32_t IDS_MESH_DETAILS_NO_EDITING_COPY = 391;
inline constexpr uint32_t IDS_MESH_DETAILS_NOT_VALIDATED = 392;
// A command's asset that left the database between the command and the work on it.
inline constexpr uint32_t IDS_ASSET_GONE_SKIPPED = 461;

// What the commands read of an asset's files through the asset database.
class AssetFileQueries {
 public:
  virtual ~AssetFileQueries() = default;
  // The asset's configuration; null when it has none or it cannot be read.
  virtual TagContainer GetConfig(const KUID& kuid) = 0;
  // Whether the asset's configuration exists and its kind is one the validation library knows.
  virtual bool ValidateConfig(const KUID& kuid) = 0;
  // Replaces each KUID that an obsolete table replaces by its replacement (one step).
  virtual void ResolveObsolete(KUIDList& list) = 0;
  // Adds the statistics of what validating the asset loads; any answer but Checked says why
  // nothing could be read (and nothing was added).
  virtual KELCheckResult CheckAsset(const KUID& kuid, MeshStatistics& statistics) = 0;
};

// What the commands' rules read of the main list's selection: each selected row's asset and
// status words in row order, and the first selected row whole. The list reads it from the rows
// themselves in one pass under one hold of its lock, so that it names no row. The rules keep
// what they read only while the list's selection stamp says that neither the rows nor their
// selection changed since (a list without a stamp is read afresh for each question).
struct SelectedAssets {
  struct Asset {
    KUID kuid;
    uint8_t status = 0;
    uint8_t editStatus = 0;
    uint64_t lastModified = 0;  // when the database last changed the asset, as the row read it
  };
  std::vector<Asset> assets;
  // The first selected row; meaningful while `assets` is not empty.
  AssetListItem first;

  bool Empty() const { return assets.empty(); }
  size_t Count() const { return assets.size(); }
  // Adds the next selected row (the first one added is kept whole).
  void Add(const KUID& kuid, const KELAssetInfo& info);
};

// The main asset list as the commands walk it.
class CommandAssetList : public MainAssetList {
 public:
  virtual size_t RowCount() = 0;
  // The selection as the rules read it (see SelectedAssets).
  virtual SelectedAssets ReadSelection() = 0;
  // A number that changes whenever the rows, their order, their selection or a row's summary
  // may have changed; read before the selection, an answer read after it holds while the number
  // stays. 0: the list keeps no such number, and the selection is read for each question.
  virtual uint64_t SelectionStamp() { return 0; }
  // The selected rows' assets and summaries in row order, copied in one pass under one hold of
  // the list lock.
  virtual std::vector<AssetListItem> SelectedItems() = 0;
  virtual void Deselect(size_t row) = 0;
  // The rows of these assets leave the selection, in one pass over the rows.
  virtual void DeselectAssets(const std::vector<KUID>& kuids) = 0;
};

// Bars the frame shows or hides.
enum class FrameBar { ToolBar, StatusBar, NetworkSpeed };

class FrameCommandHost {
 public:
  virtual ~FrameCommandHost() = default;
  virtual CommandAssetList& AssetList() = 0;
  virtual AssetFileQueries& Files() = 0;
  virtual ResultsList& Results() = 0;
  virtual Clipboard& GetClipboard() = 0;

  // The application object.
  virtual int GetUserId() = 0;
  virtual void AutoLogIn() = 0;
  virtual void ReleasePanelWorkers() = 0;
  // Whether the program was started with the "noupdate" switch.
  virtual bool NoUpdate() = 0;
  // Asks the download service's asset list again at the next idle step.
  virtual void RequestAssetUpdate() = 0;

  // The main asset view.
  virtual bool IsReportView() = 0;
  virtual void SetTextView() = 0;
  virtual void SetThumbnailView() = 0;
  // Re-reads and redraws the rows of every asset a command changed, in the main list and the
  // activity panels, in one pass over each list: the main list's rows of assets the database no
  // longer knows leave it, the panels' stay and show them gone. The command router calls it with
  // what a command collected once the command returned; the commands themselves never do.
  virtual void RefreshAssets(const std::vector<KUID>& kuids) = 0;
  virtual void RebuildFilterTabs(bool apply) = 0;

  // The frame: bars, the activity-panel column of the splitter, painting.
  virtual bool IsBarVisible(FrameBar bar) = 0;
  // Shows or hides the bar and recalculates the frame's layout.
  virtual void ShowBar(FrameBar bar, bool show) = 0;
  virtual int ActivityColumnWidth() = 0;
  // Sets column 0's width (minimum 0) and recalculates the splitter's layout.
  virtual void SetActivityColumnWidth(int width) = 0;
  virtual void PaintNow() = 0;
  // A close request to the frame.
  virtual void CloseFrame() = 0;

  // The activity panels and the search panel.
  virtual void AddSelectionToDownloads() = 0;
  virtual void AddSelectionToUploads() = 0;
  virtual void ShowSelectionDetails() = 0;
  virtual void AddSelectionToArchiver() = 0;
  // The search dialog applies its current search again.
  virtual void ApplySearch() = 0;

  // Dialogs, modal over the frame unless said otherwise.
  // The settings dialog on its first page; true when it ended with OK.
  virtual bool RunSettingsDialog() = 0;
  virtual void RunKeywordsDialog() = 0;
  // Fills the dependency window with the items and shows it modeless (only called with items).
  virtual void ShowDependencies(const std::vector<AssetListItem>& items) = 0;
  virtual void RunConfigViewer(const std::string& text) = 0;
  virtual void ShowInfoMessage(const std::string& text, const std::string& caption) = 0;
  // A Yes/No question with the question icon; true for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Shows the results window captioned by string `titleId`.
  virtual void ShowResultsWindow(int titleId) = 0;
  // Opens the wait dialog with string `textId`, its Cancel setting `cancel`.
  virtual std::unique_ptr<BatchProgress> OpenWaitDialog(int textId, bool& cancel) = 0;

  // The commands of launching, packages and reskins, handled elsewhere; the assets they change
  // go into `changed`.
  virtual void RunToolCommand(int id, ChangedAssets& changed) = 0;
  // The same for a command whose assets were taken before a wait that came first (a key's read
  // of what the command's rule needs): it acts on `taken`, never on what is chosen now.
  virtual void RunToolCommandOn(int id, const std::vector<AssetListItem>& taken, ChangedAssets& changed) = 0;

  // Whether PostToWindow hands work to the window thread. A host that cannot leaves the rules
  // to read on the window thread what they do not know.
  virtual bool PostsToWindow() { return false; }
  // Runs work on the window thread later, in order of posting; any thread may call it. Work
  // posted while the frame goes away may be dropped.
  virtual void PostToWindow(std::function<void()> work) { (void)work; }
  // The states of these commands may have changed while the selection did not (answers read off
  // the window thread arrived): the menu entries shown of them are updated by their rules again
  // (the bars' buttons follow at the frame's next update pass).
  virtual void CommandStatesChanged(const std::vector<int>& ids) { (void)ids; }
};

class FrameCommands : public CommandTarget {
 public:
  explicit FrameCommands(FrameCommandHost& host) : host_(host) {}

  bool Handles(int id) const override;
  void OnUpdate(int id, CommandUI& ui) override;
  void OnCommand(int id, ChangedAssets& changed) override;
  // A key runs the content-creator tool's command on its first press: over a host that posts to
  // the window thread, the command's assets are taken with the key, and the configurations whose
  // answers are not kept (or are still being read by the reader) are read here, stopping at the
  // first whose kind is unknown; what takes longer than a moment is read off the window thread
  // under the wait dialog, whose Cancel (or a close) leaves the command unrun. The answers read
  // are kept for the menus, and the command then acts on the assets taken. Any other command:
  // its update.
  bool MayRunNow(int id) override;
  // How long a key's reads run on the window thread before the rest go to a thread of their own
  // under the wait dialog (tests set 0 to have every read there).
  void SetKeyReadBudget(std::chrono::steady_clock::duration budget) { keyReadBudget_ = budget; }

  // Asks ahead, for about `budget`, what the rules will ask of the selected assets' files (the
  // content-creator tool's rule reads each one's configuration), so that the menu opened next
  // finds the answers kept. The frame calls it while the program is idle; the selection is read
  // once per change of the list (its stamp), and nothing is asked while a batch runs. Over a
  // host that posts to the window thread the reader asks them off it, and nothing is asked here.
  // Answers whether some assets are left to ask here.
  bool AskAhead(std::chrono::steady_clock::duration budget);
  // Stops and joins the reader of configurations before the database closes: the list it reads
  // ends after its current asset, and nothing is read off the window thread again.
  void StopReading();

  // The simple commands.
  void OnSettings();
  void OnToggleBar(FrameBar bar);
  void OnActivityPanel();
  // The edit cycle: each asset taken goes into `changed` (by its KUID, as the batch took it).
  void OnDelete(ChangedAssets& changed);
  void OnDisableEnable(ChangedAssets& changed);
  void SetSelectionRating(int stars, ChangedAssets& changed);
  void OnOpenForEdit(ChangedAssets& changed);
  void OnRevert(ChangedAssets& changed);
  void OnCommit(ChangedAssets& changed);
  void OnRevertToOriginal(ChangedAssets& changed);
  // The new asset is reported, and the search runs again: it is what brings the new asset's row
  // into the main list.
  void OnClone(bool newVersion, ChangedAssets& changed);
  // Inspection.
  void OnViewDependencies(bool dependants);
  void OnViewErrors();
  void OnViewConfigFile();
  void OnViewMeshDetails();
  void OnCopyToClipboard();

  // The clipboard text of the selection: name, ",", KUID text, CR LF per row.
  std::string SelectionCopyText();
  // The message of the mesh statistics.
  static std::string MeshStatisticsText(const MeshStatistics& s);
  // The message in their place when the check could not read the asset: why.
  static std::string MeshDetailsUnreadText(KELCheckResult result);

  static constexpr int kActivityPanelWidth = 295;

 private:
  // The selection as the rules read it, with the answers of the rules over every selected asset
  // worked out in the same pass.
  struct RuleSelection {
    SelectedAssets selection;
    bool anyInstalled = false;
    bool anyInstalledNotOpen = false;
    bool anyDeletable = false;  // installed and not built in
    bool anyOpen = false;
    bool anyBuiltIn = false;
    // Whether a selected asset is the user's, for the user last asked about.
    std::optional<std::pair<int, bool>> anyOfUser;
  };
  // The selection the rules read: the one kept when the list's stamp is the one it was read at,
  // else read again (and kept).
  RuleSelection& ReadRuleSelection();
  bool RuleEnabled(int id);
  // The content-creator tool's rule over a host that posts to the window thread: answered from
  // the answers kept, what is unknown read by kindReader_ (see the source). `withOpen`: the
  // assets open for edit are read again too.
  bool KindsKnown(const SelectedAssets& selection, uint64_t stamp, const void* library, bool withOpen);
  // The content-creator tool's rule answered in full for the assets a key took (see MayRunNow).
  bool KindsReadNow(const std::vector<AssetListItem>& items);
  // Takes the answers of list `list` that the reader read, on the window thread.
  void TakeKinds(uint64_t list, const void* library, std::vector<ConfigKindReader::Answer> answers);
  // The first selected row, read from the list now; empty when none is selected.
  std::optional<AssetListItem> First();
  // The assets a command acts on: copies of the rows chosen, taken once when the user gives the
  // command, before any question or wait.
  std::vector<AssetListItem> TakeSelection();
  // Whether the database still knows the asset a command took; when not, the results say that
  // it was passed over.
  bool StillKnown(const AssetListItem& item);
  // Runs work over the items taken (TakeSelection) with the wait dialog of `textId`; each item's
  // asset goes into `changed` as the batch takes it, before the work on it (a Cancel leaves the
  // rest untaken and unreported). An asset the database no longer knows is passed over and named
  // in the results.
  template <typename Work>
  void SelectionBatch(int textId, const std::vector<AssetListItem>& items, ChangedAssets& changed, Work work);
  void ShowResults(size_t count);

  FrameCommandHost& host_;
  std::optional<RuleSelection> kept_;
  uint64_t keptStamp_ = 0;
  ConfigKindAnswers kinds_;
  uint64_t expectedStamp_ = 0;  // the list's stamp when kinds_ was last told what to expect
  // The list the reader reads now: its number, and the selection's stamp and the library it was
  // made for. Another is handed over only when the selection or the library changed, or none is
  // being read.
  uint64_t kindList_ = 0;
  bool kindReading_ = false;
  uint64_t kindStamp_ = 0;
  const void* kindLibrary_ = nullptr;
  // Alive while the frame is: work posted by the reader finds the frame through it, and does
  // nothing once it went.
  std::shared_ptr<FrameCommands*> self_ = std::make_shared<FrameCommands*>(this);
  bool readingStopped_ = false;  // StopReading: no reader is made again
  std::chrono::steady_clock::duration keyReadBudget_ = std::chrono::milliseconds(10);
  // The assets the key of the content-creator tool's command took, until the command runs.
  std::optional<std::vector<AssetListItem>> keyTaken_;
  // Made at its first list; last, so that its thread ends before the rest goes.
  std::unique_ptr<ConfigKindReader> kindReader_;
};

}  // namespace gantrel
