#pragma once
// The decisions of the lists inside the activity panels: which rows a panel admits, the
// question about adding dependencies, the per-row download states and progress, the walk to
// the next row to download, removing rows with their dependency rows, the mouse and key rules
// and the worker that looks dependencies up. It works on the list's row store and asks its
// window and the program through PanelListServices; the Qt panel list drives it.
#include <cstdint>
#include <vector>

#include "PanelListServices.h"
#include "lists/AssetListControl.h"
#include "lists/RowHold.h"

namespace gantrel {

class DependencyExpander;

// Messages between a panel list and the panel dialog above it.
// The panel list changed: wParam 0, lParam the row whose asset changed, or -1 when rows came,
// went or moved (the panel repaints the whole list and touches no row).
inline constexpr uint32_t WM_PANEL_LIST_CHANGED = WM_USER + 0x7C;
inline constexpr uint32_t WM_PANEL_SUMMARY = WM_USER + 0x7D;
// The question dialog's answer to the list.
inline constexpr uint32_t WM_DEPENDENCY_ANSWER = WM_USER + 0x89;

// The per-row states of a panel list (the row's ExtraOptions).
enum PanelRowState : int {
  kRowWaiting = 0,
  kRowDone = 1,
  kRowDownloading = 2,
  kRowFailed = 3,
  kRowNoAddress = 4,
};

class AssetListPanel {
 public:
  AssetListPanel(AssetListControl& list, PanelListServices& services);
  ~AssetListPanel();
  AssetListPanel(const AssetListPanel&) = delete;
  AssetListPanel& operator=(const AssetListPanel&) = delete;

  AssetListControl& List() { return list_; }
  PanelListServices& Services() { return services_; }

  // ---- what the panel dialog sets ----
  bool dependencyLookup = true;
  bool askAboutDependencies = false;
  bool localLookup = false;
  bool installedOnly = false;
  bool ownAssetsOnly = false;
  bool noFaultyAssets = false;

  // Makes and starts the dependency worker (through DependencyExpander's maker); a worker
  // that cannot start is deleted. Nothing when the list has one.
  void CreateExpander();
  DependencyExpander* Expander() const { return expander_; }
  // Takes over a worker made by the caller (tests); the list owns it from then on.
  void AdoptExpander(DependencyExpander* expander);
  // Stops the worker, waits for its thread's end and deletes it. Nothing it has queued, held
  // or in flight is waited for: the worker drops it and logs how much.
  void StopWorkers();
  void SendToExpander(const std::string& text, int value);
  void PauseExpander();
  void ResumeExpander();
  // Rows were marked for a look-up outside the admission check: the idle worker is told.
  void WakeExpander();

  // ---- admission ----
  // Checks every row: refused rows leave with their dependency rows, their reasons go to the
  // messages dialog; admitted new rows get their look-up marks or go to the question.
  void CheckNewItems();
  // The question's answer: the assets whose dependencies the user wants added. Rows gone
  // since the question was asked are passed over.
  void OnDependencyAnswer(const std::vector<KUID>& ticked);

  // ---- row operations (rows are item indexes; nothing for an index outside the list) ----
  void MarkDownloaded(int index);
  void MarkDownloading(int index);
  void MarkFailed(int index);
  // True when fraction is 1.0 or more.
  bool SetProgress(int index, float fraction);
  float GetProgress(int index) const;
  int CountChildren(const CContentLabelItem* item) const;
  // The first row from start that can be downloaded now, and the row itself in `row` when given:
  // the index may name another row once the list lock is let go, and the row is found again
  // under the next hold (PositionOf, which does not read it). Rows without a usable address are
  // reported once and marked kRowNoAddress. -1 when none is left.
  int NextDownloadable(int start, const CContentLabelItem** row = nullptr);
  // Removes every selected row with its dependency rows.
  void DeleteSelected();
  // The selected rows, taken by identity in one hold of the list lock: what a command that asks
  // or waits before it removes them carries across the question (RemoveHeld).
  RowHold TakeSelection();
  // Removes the rows still held, each with its dependency rows, unticked, and clears the
  // selection; rows that left the list meanwhile are passed over, rows put in meanwhile (chosen
  // or not) are not touched.
  void RemoveHeld(const RowHold& rows);
  // The selected rows' assets in row order, read with the selection in one hold of the list
  // lock: what a command that waits (or takes the lock again) carries in place of row numbers.
  std::vector<KUID> SelectedAssets() const;
  // Removes the item at that index with its dependency rows.
  void RemoveItemWithChildren(int index);

  // ---- mouse and keys (rows as last shown) ----
  enum class ClickPart { CheckBox, StateColumn, NameLabel, Other };
  // A button press on a row; true when it was the list's (the default handling is skipped). The
  // row is the view's number of the row under the pointer, a row as the view last showed the
  // rows (AssetListControl::ShownItem), whatever rows a worker put in or took out since: it is
  // turned into its item in the same hold of the list lock that reads the selection and acts, and
  // the item is what the click acts on from then on. Nothing for a row that left the list.
  bool OnClick(int shownRow, ClickPart part);
  void OnDoubleClick(int shownRow);
  // The Delete key: asks first when "Settings\Misc" ConfirmDeletes is 1 (the default), and
  // removes the rows selected when the key came.
  void OnDeleteKey();

  // The icons drawn for a row: the tree icon at its start and the state icon of its state
  // column (0 for none). A row whose look-up could not reach the service shows
  // kIconLookupFailed in place of the hourglass (266).
  static constexpr uint32_t kIconLookupFailed = 408;
  static uint32_t TreeIconId(const CContentLabelItem& item, bool hasChildren);
  static uint32_t StateIconId(const CContentLabelItem& item);

 private:
  CContentLabelItem* ItemAt(int index) const;
  // Under the caller's hold of the list lock: the item of a row as last shown; null when there is
  // none.
  CContentLabelItem* ShownRowItem(int shownRow) const;
  bool ConfirmDelete();
  // The check box: the row's tick turns, and every selected row's with it when the row is one.
  bool ToggleTick(int shownRow);
  // The state column of a row waiting for its download: the row leaves (asked first).
  bool RemoveWaitingRow(int shownRow);

  AssetListControl& list_;
  PanelListServices& services_;
  DependencyExpander* expander_ = nullptr;
};

}  // namespace gantrel
