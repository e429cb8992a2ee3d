#pragma once
// The search panel's dialog as decisions: its criterion rows, the auto-apply timer, applying
// a search through the main view, the "Current Search" filter, saving, resetting and loading
// filters, the search for KUIDs, the row layout and the main list's selection kept over a
// search. The Qt dialog shows the rows and buttons and forwards the user's actions here.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CFilter.h"
#include "SearchRows.h"
#include "frame/Geometry.h"
#include "lists/RememberedSelection.h"
#include "values/KUID.h"

namespace gantrel {

class CGantrelApp;
class TimerService;

// What the model asks of the dialog's window.
class SearchDialogWindow {
 public:
  virtual ~SearchDialogWindow() = default;
  // Rows came or went: the row windows follow the model's rows and are laid out again.
  virtual void RowsChanged() = 0;
  virtual void ShowResumeLink(bool show) = 0;
  // The busy animation, from the first frame to the last, repeating.
  virtual void StartAnimation() {}
  // A yes/no question with the question icon; true for yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // Runs the save dialog; false when cancelled, else the name chosen.
  virtual bool RunSaveDialog(std::string& name) = 0;
  virtual void SetStatusText(const std::string&) {}
  virtual void PlaySound(const char*) {}
};

// The main list as the selection memory reads it and puts it back (rows as shown).
class MainListSelection {
 public:
  virtual ~MainListSelection() = default;
  // The list's selection by the assets it names (AssetListControl::RememberSelection).
  virtual RememberedSelection Remember() const = 0;
  // Where a selection put back stands: the first and last chosen rows and the current row (-1:
  // none).
  struct Restored {
    int first = -1;
    int last = -1;
    int current = -1;
  };
  // Puts a remembered selection back over the rows now, in one pass (the list's own rule,
  // AssetListControl::RestoreSelection), and shows it.
  virtual Restored Restore(const RememberedSelection& remembered) = 0;
  virtual void EnsureVisible(int row) = 0;
};

// Where the dialog's parts go: rows stacked from the top, the buttons right-aligned a small
// icon below them (Apply, Save left of it, Reset left of that), the animation under them at the
// right and the resume link on a line of its own below, at the left, `linkHeight` tall (its
// text wraps in a narrow column).
struct SearchPanelLayout {
  std::vector<Rect> rows;
  Rect apply, save, reset, animation, link;
  int contentHeight = 0;
};
SearchPanelLayout LayOutSearchPanel(int width, size_t rowCount, int rowHeight, int buttonWidth, int buttonHeight,
                                    int animationSize, int linkWidth, int linkHeight, int smallIcon);

class SearchDialogModel {
 public:
  static constexpr uint32_t kAutoApplyTimer = 1128;
  static constexpr uint32_t kAutoApplyMs = 3000;

  SearchDialogModel(CGantrelApp& app, SearchDialogWindow& window, TimerService& timers, uint32_t windowId);
  ~SearchDialogModel();
  SearchDialogModel(const SearchDialogModel&) = delete;
  SearchDialogModel& operator=(const SearchDialogModel&) = delete;

  size_t RowCount() const { return rows_.size(); }
  SearchRowModel& Row(size_t row) { return *rows_[row]; }
  // The rows as criteria, in order.
  std::vector<CFilter> Criteria() const;
  // The "-" buttons can be pressed only with two rows or more.
  bool MinusEnabled() const { return rows_.size() > 1; }

  // "+" (a new row at the end) and a posted "-" (that row goes).
  void AddRow();
  void RemoveRow(size_t row);
  // At least one row; the window lays the rows out.
  void Layout();

  // Restarts timer 1128 at 3 s, unless "Settings\Misc" DontAutoApplyFilters is 1 or the
  // dialog is suspended.
  void StartAutoApplyTimer();
  void OnTimer();
  void OnApply();
  void OnSave();
  void OnReset();
  void OnResumeLink();

  void ApplyFilter();
  void SaveCurrentSearch();
  void LoadFilter(int index);
  void SearchByKUID(const std::string& text);

  // The main list whose selection a search started here keeps (null: none).
  void SetMainList(const MainListSelection* list) { mainList_ = list; }
  void RememberSelection(const MainListSelection& list);
  void RestoreSelection(MainListSelection& list);
  const std::vector<KUID>& RememberedKUIDs() const { return remembered_.chosen; }
  const KUID& FocusedKUID() const { return remembered_.current; }

  bool IsSuspended() const { return suspended_; }
  bool IsLoading() const { return loading_; }
  void SetLoading(bool loading) { loading_ = loading; }
  bool ResumeLinkShown() const { return linkShown_; }

 private:
  SearchRowModel& NewRow();
  void ClearRows() { rows_.clear(); }
  void ShowLink(bool show);
  // Makes the filter that was current before the filter list changed current again.
  void KeepCurrent(const void* current);
  int LastIndex() const;

  CGantrelApp& app_;
  SearchDialogWindow& window_;
  TimerService& timers_;
  uint32_t windowId_;
  std::vector<std::unique_ptr<SearchRowModel>> rows_;
  bool suspended_ = false;
  bool loading_ = false;
  bool linkShown_ = false;
  RememberedSelection remembered_;
  const MainListSelection* mainList_ = nullptr;
};

}  // namespace gantrel
