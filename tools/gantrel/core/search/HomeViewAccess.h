#pragma once
// What the application asks of the main asset view.
#include <vector>

class KUID;

namespace gantrel {

class ColumnListAccess;
class CommandAssetList;
class CommandTarget;

class HomeViewAccess {
 public:
  virtual ~HomeViewAccess() = default;
  // Redraws the rows that are selected.
  virtual void UpdateSelectedItems() = 0;
  // The main asset list; null before it exists.
  virtual const ColumnListAccess* GetAssetList() const = 0;
  // The selection commands of the main list.
  virtual void OnSelectAll() = 0;
  virtual void OnInvertSelection() = 0;
  // Switches the main list's selection notifications off (false) or on (true).
  virtual void EnableSelectionNotify(bool enable) = 0;
  // Clears the selected state of every row of the main list.
  virtual void ClearSelection() = 0;

  // What the frame's commands use of the view. A view without them leaves those commands
  // doing nothing (and the selection empty).
  // The main list as the commands walk it; null when there is none.
  virtual CommandAssetList* GetCommandList() { return nullptr; }
  // The view's own link of the command chain (its context-menu entries); null for none.
  virtual CommandTarget* GetCommandTarget() { return nullptr; }
  virtual bool IsReportView() const { return true; }
  virtual void SetTextView() {}
  virtual void SetThumbnailView() {}
  // Re-reads and redraws the row of the asset.
  virtual void RefreshItem(const KUID&) {}
  // Re-reads and redraws the rows of these assets in one pass over each list, the activity
  // panels' and the main list's; the main list's rows of assets the database no longer knows
  // leave it (a panel's row stays, showing the asset gone).
  virtual void RefreshAssets(const std::vector<KUID>&) {}
  // Status icons of that many pixels (16 or 32) from now on.
  virtual void SetIconSize(int) {}

  // What the search dialog asks of the view (nothing by default).
  // Hands the dialog's rows to the search worker; false when no search will run them (the
  // dialog tries again later).
  virtual bool RequestSearch() { return false; }
  // The main list shown busy ("Please Wait...") or not: busy from a search's start until its
  // result is in.
  virtual void SetListBusy(bool) {}
  virtual bool IsListBusy() const { return false; }
  // Empties the main list and updates its row count.
  virtual void EmptyList() {}
  // One tab per saved filter, the current one selected; with apply, that filter is loaded.
  virtual void RebuildFilterTabs(bool) {}
  // Gives the keyboard focus to the main list.
  virtual void FocusList() {}
  // Waits for the main list's workers (its sorting off the window thread) before the database
  // closes.
  virtual void StopWorkers() {}
};

}  // namespace gantrel
