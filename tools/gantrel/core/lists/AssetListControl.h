#pragma once
// The row store and decisions of the list control behind every asset list: the owned item
// array (or the search worker's result block), columns known by their column id wherever the
// user dragged them, sorting, the tree of dependency rows, type-ahead, drag payloads and the
// row tests of the main window's commands. The window side (AssetListWindow) only shows what
// this decides; the Qt list implements it.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "AssetDragPayload.h"
#include "AssetStatusStrip.h"
#include "CContentLabelItem.h"
#include "ListDisplayInfo.h"
#include "RememberedSelection.h"
#include "RowLookup.h"
#include "TypeAheadText.h"
#include "frame/Dispatcher.h"

namespace gantrel {

class ResultBlock;
class RowOrder;

// A column's record: its id and whether it is to be shown. Each header column carries one.
struct ColumnData {
  int id = 0;
  bool visible = true;
};

enum class RowPart { Label, Check, Whole };

// What the list's window does on the list's behalf.
class AssetListWindow {
 public:
  virtual ~AssetListWindow() = default;
  // The owner-data row count, without scrolling.
  virtual void SetRowCount(int count) = 0;
  virtual void InvalidateRow(int row, RowPart part) = 0;
  virtual void InsertHeaderColumn(int position, const std::string& text, int width) = 0;
  virtual void DeleteHeaderColumn(int position) = 0;
  virtual int HeaderColumnWidth(int position) const = 0;
  virtual void SetHeaderColumnWidth(int position, int width) = 0;
  virtual void SetHeaderVisible(bool visible) = 0;
  // Width in pixels of a header text.
  virtual int HeaderTextWidth(const std::string& text) const = 0;
  // The sort arrows or the rows changed: the header and the rows paint again.
  virtual void RepaintAll() = 0;
  virtual bool IsReportView() const = 0;
  virtual void EnableWindow(bool enable) = 0;
  // Called on the sorting thread when an order worked out in the background is ready: the
  // window has ApplyWorkedOutOrder run on its own thread.
  virtual void OrderWorkedOut() {}
  // The rows changed order, number or visibility (on any thread, maybe under the list lock): the
  // window shows again, on its own thread, the selection, the current row and the top row that
  // the rows carry (GetViewState).
  virtual void RowsMoved() {}
};

// Asks a list to check the rows just added to it (posted by the dependency workers).
inline constexpr uint32_t WM_CHECK_NEW_ITEMS = WM_USER + 0x7E;

class AssetListControl : public MessageTarget {
 public:
  enum class AddOutcome { Added, Duplicate, Refused };

  explicit AssetListControl(AssetListWindow* window = nullptr);
  virtual ~AssetListControl();
  AssetListControl(const AssetListControl&) = delete;
  AssetListControl& operator=(const AssetListControl&) = delete;

  void SetWindow(AssetListWindow* window) { window_ = window; }
  // This list's id in drag payloads; ids of lists alive answer IsLiveList.
  uint32_t ListId() const { return listId_; }
  static bool IsLiveList(uint32_t listId);
  // The live list of that id, null when none (on the user-interface thread, where lists live).
  static AssetListControl* FindLiveList(uint32_t listId);

  // ---- rows ----
  // Adds item (owned from then on when Added). With testDuplicates the first item of any version
  // of the same asset is returned and nothing added. With a parent the row goes after
  // the parent's last descendant; a parent with NoChildren or not in the list keeps it out.
  // Returns the existing item for a duplicate, null otherwise; outcome tells which.
  virtual CContentLabelItem* AddItem(CContentLabelItem* item, CContentLabelItem* parent, bool testDuplicates,
                                     AddOutcome* outcome = nullptr);
  // Removes the item at that array index, with the rows below it in the tree; frees them when
  // asked unless they belong to the result block.
  virtual void RemoveItemAt(int index, bool free);
  void RemoveItem(CContentLabelItem* item, bool free);
  // Removes these rows, each with every row below it in the tree wherever it stands, in one pass
  // over the list. A pointer that is no row (gone already, with its parent) is passed over and
  // never read, so a selection is removed whole in time linear in the list.
  void RemoveRows(const std::vector<const CContentLabelItem*>& rows, bool free);
  // Makes `parent` the parent of each of these rows and moves each, with the rows below it, to
  // follow the rows below `parent`, so that a row's descendants always follow it. Rows that are
  // not rows of the list, `parent` itself and rows above it are passed over.
  void AdoptRows(const std::vector<CContentLabelItem*>& rows, CContentLabelItem* parent);
  // Takes the item and the rows below it in the tree out of the list without freeing them,
  // in list order; empty when the item is not a row. The caller puts them back (InsertAfter)
  // or lets them go (ReleaseTaken).
  std::vector<CContentLabelItem*> TakeOut(CContentLabelItem* item);
  // Puts taken rows back after `after` and the rows below it, at its level in the tree; at the
  // end when `after` is not a row.
  void InsertAfter(CContentLabelItem* after, const std::vector<CContentLabelItem*>& rows);
  // Frees taken rows the list owns; rows of the result block stay with the block.
  void ReleaseTaken(const std::vector<CContentLabelItem*>& rows);
  // Empties the list: the result block goes to the deferred-free list, other items are freed.
  virtual void RemoveAll();
  // Empties the list as RemoveAll does, then shows `rows` (items of `block`, in that order) in
  // one step: a search's whole result handed over finished.
  void SetRows(ResultBlock* block, std::vector<CContentLabelItem*> rows);
  void DeleteColumnRecords();
  void SetSize(int size, int growth);
  CContentLabelItem* GetItem(int index) const;
  // The first row of that very version of the asset (the whole KUID compared); null when none.
  // Each version listed is a row of its own: this is the look-up wherever one version is meant.
  CContentLabelItem* FindVersion(const KUID& kuid) const;
  // The first row of any version of that asset (the version not compared); null when none. For
  // the lists that hold one row an asset, and for the questions about the asset as a whole.
  CContentLabelItem* FindAnyVersion(const KUID& kuid) const;
  // Brings the row of that very version up to date with the database and redraws it; null when
  // the list has no row of it. The database is read without the list lock, the row changed
  // under it; its tick and panel state stay as they were, save what `change`, when given, sets
  // under that same hold of the lock. `read` reads the database into a row holding the row's
  // KUID (and its name as listed); the program's database when not given.
  CContentLabelItem* RefreshVersion(const KUID& kuid, const std::function<void(CContentLabelItem&)>& change = {},
                                    const std::function<void(CContentLabelItem&)>& read = {});
  // The same for the first row of any version of that asset (FindAnyVersion): the row is read
  // as the version it lists.
  CContentLabelItem* RefreshAnyVersion(const KUID& kuid, const std::function<void(CContentLabelItem&)>& change = {},
                                       const std::function<void(CContentLabelItem&)>& read = {});
  // Brings every row of these assets (the whole KUID compared, the version too) up to date with
  // the database as RefreshVersion does for one, in one pass over the rows whatever the number of
  // assets: each asset is read once without the list lock, the rows are changed in one hold of
  // it, and the window repaints once. With removeUnknown the rows whose asset the database no
  // longer knows leave the list (with the rows below them) in that same hold; otherwise they keep
  // their names. Answers how many rows were brought up to date or removed.
  int RefreshAssets(const std::vector<KUID>& kuids, bool removeUnknown = false);
  // The array index of the first row of any version of the item's asset; -1 when none.
  int IndexOfAnyVersion(const CContentLabelItem* item) const;
  // The shown row of that very version of the asset (the whole KUID compared), found in one hold
  // of the list lock; -1 when the list has none or it is hidden.
  int RowOfAsset(const KUID& kuid) const;
  // The array index of that row object, -1 when it is not a row; the pointer is not read, so a
  // freed row answers -1.
  int PositionOf(const CContentLabelItem* item) const;
  // Whether rows stand below that row in the tree (false when it is not a row).
  bool HasChildren(const CContentLabelItem* item) const;
  // The rows directly below that row.
  int CountChildren(const CContentLabelItem* item) const;
  int GetCount() const;
  // The position of the first row waiting for its dependency look-up (NeedsDependantLookup) at
  // or after the list's look-up mark, or from the first row when fromFirstRow; -1 when none. The
  // mark stays on the row found and passes the rows read, so a worker that takes the rows one
  // after another reads each row about once. The list moves the mark with its own changes of the
  // rows (no row before it waits after an insertion, removal or reorder); a row already listed
  // that is set to wait later is passed over unless the list is told (LookupWanted) or the rows
  // are read from the first. Under the list lock.
  int NextWaitingRow(bool fromFirstRow);
  // The row, already a row of the list, was set to wait for its dependency look-up: the look-up
  // mark goes back to it. Whoever sets a listed row waiting tells the list so.
  void LookupWanted(const CContentLabelItem* row);
  // The block whose items the rows are; freed with the list's next RemoveAll.
  void SetResultBlock(ResultBlock* block);
  ResultBlock* GetResultBlock() const { return resultBlock_; }

  void RedrawLabel(int row);
  void RedrawCheck(int row);
  void RedrawItem(int row);
  // Redraws the row of that item where it stands when called (found under the list lock); nothing
  // when it is not a row, and the pointer is not read.
  void RedrawRow(const CContentLabelItem* item, RowPart part = RowPart::Whole);
  // Hands the window the number of visible rows when it changed since the last time.
  void UpdateItemCount();

  // ---- columns ----
  int AddColumn(int columnId, int width);
  int InsertColumn(int position, const std::string& text, int columnId, int format, int width, int subItem);
  bool DeleteColumn(int columnId);
  int ShowColumn(int columnId);
  int GetColumnIndex(int columnId) const;
  int GetColumnIdAt(int position) const;
  int GetColumnCount() const { return static_cast<int>(header_.size()); }
  bool IsColumnVisible(int columnId, int* position = nullptr) const;
  void SetColumnVisible(int columnId, bool visible);
  void ToggleColumn(int columnId);
  int GetColumnWidth(int columnId) const;
  void SetColumnWidth(int columnId, int width);
  // A width of -2: four times the header text's width; for the two time columns, the wider of
  // the title and the widest time text, with a cell's margin.
  int ColumnWidthFor(int columnId, int width) const;
  // The widest text a time column writes (day and month names of the widest letters).
  static constexpr const char* kWidestTimeText = "Wed May 28 00:00:00 2026";
  static constexpr int kFittedColumnMargin = 16;
  // The widest text the size formatter writes.
  static constexpr const char* kWidestSizeText = "1024.00 bytes";
  // A size column of at least `width` that holds every size text whole in the list's font.
  int SizeColumnWidth(int width) const;

  virtual void CheckNewItems() {}
  // WM_CHECK_NEW_ITEMS runs CheckNewItems; other messages are not the list's.
  intptr_t HandleMessage(const Message& m) override;
  virtual int GetStatusIconSize() const { return statusIconSize_; }
  void SetStatusIconSize(int size) { statusIconSize_ = size; }
  virtual void Initialise() { UpdateHeaderVisibility(); }
  virtual void StopWorkers() {}
  virtual void EnableWindow(bool enable);

  // ---- selection ----
  // The list owns its selection: the chosen rows (each row carries whether it is chosen, so the
  // choice stays with the row itself through every sort, insertion, adoption and removal, on
  // whichever thread the rows move), the Shift anchor and the current row (kept as the rows
  // themselves, never read through). The window only draws it; the commands read it here, by the
  // rows as they stand now. Rows hidden in a collapsed tree are not chosen.
  //
  // When rows leave the list or are hidden, whatever the cause, a chosen row that goes is no
  // longer chosen, and the anchor or the current row, when it goes, moves to the row that now
  // stands where the user saw it: the first row after it that is still shown, or, when none
  // follows, the last one before it. A list given new rows (SetRows, RestoreSelection) keeps the
  // versions chosen that are listed again (RestoreSelection).
  //
  // Every change of the selection changes StateChanges(). Rows are shown rows.
  void SelectRows(int first, int last, bool selected);
  void SelectRow(int row, bool selected) { SelectRows(row, row, selected); }
  void SelectAllRows(bool selected);
  bool IsRowSelected(int row) const;
  // The rows of these assets (the whole KUID compared) leave the selection, in one pass over the
  // rows; answers how many were selected.
  int DeselectAssets(const std::vector<KUID>& kuids);
  // The selected rows, ascending.
  std::vector<int> GetSelectedRows() const;
  // The selected rows' items, in row order, from one pass over the rows. The items stay the
  // list's: read them under the same hold of the list lock.
  std::vector<CContentLabelItem*> GetSelectedItems() const;
  // Calls visit with each selected row's item in row order, in one pass under one hold of the
  // list lock; visit keeps no pointer to the item.
  void VisitSelectedItems(const std::function<void(const CContentLabelItem& item)>& visit) const;
  // Counted once for each state of the rows (StateChanges), not at each call.
  int GetSelectedCount() const;
  // A number that changes with every change of the rows, their order or visibility, their
  // selection or a row's summary that the list makes (never 0); whoever changes a row's summary
  // itself says so (RowsRefreshed). What was read of the selection holds while it stays.
  uint64_t StateChanges() const { return stateChanges_.load(std::memory_order_acquire); }
  void RowsRefreshed() { stateChanges_.fetch_add(1, std::memory_order_acq_rel); }
  // The row with the keyboard focus and the row the view is scrolled to (its first shown row),
  // kept as the rows themselves; -1 when none or hidden.
  void SetCurrentRow(int row);
  int GetCurrentRow() const;
  // The row a Shift range runs from; -1 when none or hidden (a range then runs from its end).
  int GetAnchorRow() const;
  void SetTopRow(int row);
  int GetTopRow() const;

  // ---- the user's choices ----
  // Each takes the window's row numbers (the rows as last shown, see below) and leaves the
  // chosen rows, the anchor and the current row as the user expects of an extended selection:
  // Click: the row alone is chosen, and becomes the anchor and the current row.
  // CtrlClick: the row's choice is turned over; it becomes the anchor and the current row.
  // ShiftClick: the rows from the anchor to the row are chosen, added to the rows chosen when the
  //   anchor was set (a second Shift range replaces the first); with ctrl, added to every row
  //   chosen now. The row becomes current; the anchor stays.
  // MoveCurrent (the arrows, Page Up/Down, Home/End): a Click without Shift or Ctrl, a ShiftClick
  //   with Shift; with Ctrl alone only the current row moves.
  // ClickNothing (a press beside the rows, where a rubber band starts): without ctrl nothing stays
  //   chosen. BandSelect: the rows the band covers are chosen, added to the rows chosen when it
  //   started.
  // A row number that names no row now does nothing.
  void Click(int shownRow);
  void CtrlClick(int shownRow);
  void ShiftClick(int shownRow, bool ctrl);
  void MoveCurrent(int shownRow, bool shift, bool ctrl);
  void SelectAll();
  void ClickNothing(bool ctrl);
  void BandSelect(const std::vector<int>& shownRows);

  // The selection by the assets it names (whole KUIDs, the anchor and the current row with the
  // shown rows they stand at, and the chosen versions a Shift range adds to), in one pass over
  // the rows.
  RememberedSelection RememberSelection() const;
  // Puts a remembered selection back over the rows now, in one pass over the rows and the
  // remembered versions: the rows of exactly the versions chosen are chosen; for a chosen version
  // no longer listed, and no other chosen version of its asset listed, the first row of another
  // version of that asset takes its place. The anchor and the current row go to the row of their
  // version, else the first row of their asset, else the row now at the shown row they stood at
  // (the last row past the end). Nothing else stays chosen. A Shift range then adds to the rows
  // it added to before: the rows of the versions remembered as its base, and a row chosen in
  // place of such a version; a range made before the rows changed adds nothing to the next one.
  void RestoreSelection(const RememberedSelection& remembered);

  // What the window shows of the rows' state: the shown row count, the runs of selected rows
  // (first, last) in row order, the current row and the top row; and, when rows moved since the
  // window last showed them, where each row it showed stands now (`moved`, by the row it was
  // shown at: its row now, -1 when it left the list or is hidden; empty when no shown row moved,
  // rows being at most added or taken away at the end). The rows become the rows as last shown. A
  // pass over the rows.
  struct ViewState {
    int rows = 0;
    std::vector<std::pair<int, int>> runs;
    int current = -1;
    int top = -1;
    std::vector<int> moved;
  };
  ViewState TakeViewState();

  // ---- the rows as the window last showed them ----
  // The window shows the rows' state a moment after the rows change (TakeViewState), on its own
  // thread, and the user acts on what it shows: a row number the window gives meanwhile names the
  // row it showed there, not the row now at that number. These take the window's numbers and act
  // on the rows shown there, wherever they now stand; a row that left the list or is hidden now
  // is passed over. The rows as last shown are kept as the rows themselves, never read once they
  // left the list.
  void SelectShownRows(int first, int last, bool selected);
  void SetCurrentShownRow(int shownRow);
  void SetTopShownRow(int shownRow);
  // The row now of the row shown at shownRow; -1 when none.
  int ShownRowNow(int shownRow) const;
  // The row as last shown at shownRow when it is a shown row now; null otherwise. The item stays
  // the list's: read it under the same hold of the list lock.
  CContentLabelItem* ShownItem(int shownRow) const;
  // Type-ahead of a key (its text, UTF-8) typed at `at` (TypeAheadText): the row as last shown
  // to go to, from the window's current row (-1: none): the first row, wrapping, whose name
  // starts with the text typed so far, compared as Unicode text without case (FoldedText); -1
  // when none.
  int FindTypedRow(const std::string& key, int currentShownRow, TypeAheadText::KeyTime at, int intervalMs);
  // A key with no time of its own, handled at nowMs.
  int FindTypedRow(const std::string& key, int currentShownRow, int64_t nowMs, int intervalMs) {
    return FindTypedRow(key, currentShownRow, TypeAheadText::KeyTime{nowMs}, intervalMs);
  }

  // ---- state ----
  void SetBusy(bool busy);
  bool IsBusy() const { return busy_; }
  void EnableSelectionNotify(bool enable) { notifySelection_ = enable; }
  // Called when the selection changed; the listener runs while notification is enabled.
  void SetSelectionListener(std::function<void()> listener) { selectionListener_ = std::move(listener); }
  void SelectionChanged();
  void SetTreeMode(bool on);
  bool IsTreeMode() const { return treeMode_; }
  void SetDrawStatusStrip(bool on) { drawStatusStrip_ = on; }
  bool DrawsStatusStrip() const { return drawStatusStrip_; }
  StripSwitches& GetStripSwitches() { return switches_; }
  const StripSwitches& GetStripSwitches() const { return switches_; }
  void SetHasFocus(bool focus) { hasFocus_ = focus; }
  bool HasFocus() const { return hasFocus_; }
  void SetShowsCheckBoxes(bool on) { checkBoxes_ = on; }
  bool ShowsCheckBoxes() const { return checkBoxes_; }
  // The text the empty or busy list paints in place of rows: 148, 149, or 0 for none.
  uint32_t PlaceholderTextId() const;
  void UpdateHeaderVisibility();

  // ---- sorting ----
  // Stores +(position + 1) ascending or -(position + 1) descending; the window repaints.
  void SetSortState(bool enabled, int position, bool ascending);
  void GetSortState(bool& enabled, int& position, bool& ascending) const;
  int GetRawSortState() const { return sortState_; }
  // Header position p clicked: ascending on p, reversed when p is sorted already; then sorts.
  void ColumnClick(int position);
  // Sorts the items by the sorted column, under the list lock.
  void Sort();
  // Lists of at least this many rows are sorted in the background (kBackgroundSortRows unless set).
  static constexpr int kBackgroundSortRows = 20000;
  void SetBackgroundSortRows(int rows) { backgroundSortRows_ = rows; }
  // Sorts a short list at once; a long one on a sorting thread, the window keeping the rows it
  // shows until the order is handed over (ApplyWorkedOutOrder, after the window's
  // OrderWorkedOut). A sort asked for while one runs follows it.
  void SortSoon();
  // On the window's thread: installs the order worked out in the background when it is ready
  // and still fits (same rows, same sort); otherwise sorts again in the background. False when
  // no order was installed.
  bool ApplyWorkedOutOrder();
  bool IsSortRunning() const { return sorter_.joinable(); }
  // Waits for a background sort to end (its order is not installed).
  void WaitForBackgroundSort();

  // ---- rows as the window sees them ----
  int GetVisibleCount() const;
  int RowToItemIndex(int row) const;
  int ItemIndexToRow(int index) const;
  bool IsValidRow(int row) const;
  CContentLabelItem* GetRowItem(int row) const { return GetItem(RowToItemIndex(row)); }
  // Fills a display-information request for a row (under the list lock).
  void GetDisplayInfo(ListDisplayInfo& request) const;
  // From start (0 past the visible rows), wrapping, the first row as it stands now whose name
  // starts with `text` (UTF-8), compared as Unicode text without case; -1 when none. (The
  // window's type-ahead looks among the rows as last shown: FindTypedRow.)
  int FindRowByPrefix(const std::string& text, int start) const;
  // The payload of a drag of these rows; remembers them as the rows being dragged. The drag's
  // loop runs the window's events, and workers put rows in meanwhile: the rows are kept as the
  // rows themselves (with the asset and name each showed), so that the drop finds them wherever
  // they stand then, and knows which left the list.
  std::string BeginDrag(const std::vector<int>& rows);
  // The rows being dragged as they stand now, in the order dragged; rows that left the list or
  // are hidden are left out.
  std::vector<int> DraggedRows() const;
  void EndDrag();
  // A row being dragged: the row at BeginDrag and its asset, as the payload names them, the
  // name it showed, and the row itself, null once it left the list (never read through: look
  // its position up under the same hold of the list lock).
  struct DraggedItem {
    int rowAtStart = -1;
    KUID kuid;
    std::string name;
    const CContentLabelItem* item = nullptr;
  };
  // The rows of the drag in progress (empty when none); read under the list lock.
  const std::vector<DraggedItem>& DraggedItems() const { return dragged_; }
  // The row shown at shownRow when it is a shown row now (never read through: for its identity
  // under the same hold of the list lock); null otherwise.
  const CContentLabelItem* ShownRowItem(int shownRow) const { return ShownItem(shownRow); }
  // The shown row of that row object now; -1 when it is not a row or is hidden.
  int RowOfRowItem(const CContentLabelItem* item) const;

  // ---- rows a command holds (RowHold) ----
  // Holds these rows (those that are rows now) for a command that asks or waits before it acts:
  // a held row that leaves the list, by any cause, is let go. Answers the hold's id (never 0).
  // HeldRows: the rows of that hold still held, in the order given (read them under the same
  // hold of the list lock). ReleaseHold ends the hold.
  uint64_t HoldRows(const std::vector<const CContentLabelItem*>& rows);
  std::vector<const CContentLabelItem*> HeldRows(uint64_t hold) const;
  void ReleaseHold(uint64_t hold);

  // ---- row tests of the main window's commands (false outside the rows) ----
  bool IsRowInstalled(int row) const;
  bool IsRowEnabled(int row) const;
  bool IsRowOnDownloadService(int row) const;
  bool IsRowBuiltIn(int row) const;
  bool IsRowArchived(int row) const;
  bool IsRowModified(int row) const;
  bool IsRowUpToDate(int row) const;
  bool IsRowOpenForEdit(int row) const;
  bool IsRowCloned(int row) const;
  bool IsRowReskin(int row) const;
  bool IsRowMissingDependencies(int row) const;
  bool IsRowFaulty(int row) const;
  bool IsRowFaultyDependencies(int row) const;
  std::string GetRowCategoryClass(int row) const;
  // The strip flags of a row, asking the database for the dependency and fault answers.
  StripFlags GetRowStripFlags(int row) const;

 protected:
  AssetListWindow* window_;

 private:
  bool Owns(const CContentLabelItem* item) const;
  int IndexOfPointer(const CContentLabelItem* item) const { return PositionOf(item); }
  // RefreshVersion and RefreshAnyVersion: `find` answers the row, under the list lock.
  CContentLabelItem* Refresh(const KUID& kuid, CContentLabelItem* (AssetListControl::*find)(const KUID&) const,
                             const std::function<void(CContentLabelItem&)>& change,
                             const std::function<void(CContentLabelItem&)>& read);
  // For each row (the look-up in step): whether it is marked or stands below a marked row,
  // following only parents that are rows.
  std::vector<char> BelowMarked(const std::vector<char>& marked) const;
  bool RowKUID(int row, KUID& kuid) const;
  void FreeItem(CContentLabelItem* item);
  void RebuildTree() const;
  int LastDescendantIndex(int parentIndex) const;
  // The rows were removed, reordered or replaced: the tree and the look-up tables are read again
  // (the tables not when the change was told to them already), and the window is told.
  enum class LookupKept { No, Yes };
  void RowsChanged(LookupKept kept = LookupKept::No);
  // Rows leave the list (still alive: they are freed, if at all, after this): the top row is
  // forgotten when among them, the rows as last shown and the rows being dragged forget them,
  // and they leave the rows a Shift range adds to.
  void Forget(const std::vector<CContentLabelItem*>& gone);
  // The shown rows in their order, as the last look at them found them (rows that left since
  // are null): where the user saw each row before a change.
  std::vector<const CContentLabelItem*> ShownOrder() const;
  // After rows left or were hidden: the anchor and the current row, when no longer shown, move to
  // the row now standing where the user saw them in `before` (ShownOrder before the change).
  void SettlePlaces(const std::vector<const CContentLabelItem*>& before);
  // Under the list lock: the row now of the window's row number (ShownItem), for the choices.
  CContentLabelItem* ChoiceRow(int shownRow) const;
  // The rows chosen now become the rows a Shift range adds to (each row's RangeBase; rows that
  // leave the list or are hidden leave the base, as they leave the selection).
  void KeepRangeBase();
  // Chooses the rows from the anchor to `row` (shown rows now) added to the range base.
  void ChooseRange(int row);
  void SelectionMoved() { RowsRefreshed(); }
  // Whether the row's name starts with the folded text (FoldedText).
  static bool NameStartsWith(const CContentLabelItem& item, std::u32string_view folded);
  int RowOfItem(const CContentLabelItem* item) const;
  // Calls visit(row, item) for each selected row in row order, in one pass under the list lock.
  template <typename Visit>
  void ForEachSelectedRow(Visit visit) const;
  template <typename Test>
  bool RowTest(int row, Test test) const;

  void StartBackgroundSort();

  uint32_t listId_;
  std::vector<CContentLabelItem*> items_;
  // Counts every change of the rows or their order, so that an order worked out meanwhile is
  // known to be stale.
  uint64_t changes_ = 0;
  std::thread sorter_;
  std::unique_ptr<RowOrder> sortJob_;
  // What the sorting thread reads beside the sort for the window's thread to put in with the
  // order, so that it reads no row's tables itself: the new order's look-up tables, and for each
  // row by its position before the order, the row and its position in the new order (its first,
  // as the tables give it).
  struct WorkedOutPlaces {
    RowLookup lookup;
    std::vector<std::pair<const CContentLabelItem*, int>> placeOf;
  };
  std::unique_ptr<WorkedOutPlaces> sortPlaces_;
  // Frees the tables an order put in replaced (hundreds of thousands of entries, tens of
  // milliseconds to free): away from the window's thread, joined before the next one starts and
  // when the list goes.
  std::thread releaser_;
  // The places of the order put in last (WorkedOutPlaces::placeOf), while the rows stand as it
  // left them (changes_ == sortedPlacesAt_): TakeViewState finds where each row it showed went
  // without a look-up a row.
  std::vector<std::pair<const CContentLabelItem*, int>> sortedPlaces_;
  uint64_t sortedPlacesAt_ = 0;
  uint64_t sortJobChanges_ = 0;
  std::atomic<bool> sortDone_{false};
  bool sortAgain_ = false;
  int backgroundSortRows_ = kBackgroundSortRows;
  ResultBlock* resultBlock_ = nullptr;
  std::vector<std::unique_ptr<ColumnData>> records_;
  std::vector<ColumnData*> header_;  // by header position
  bool busy_ = false;
  bool notifySelection_ = true;
  bool sortingEnabled_ = false;
  int sortState_ = 0;
  bool hasFocus_ = false;
  bool treeMode_ = false;
  bool drawStatusStrip_ = true;
  bool checkBoxes_ = false;
  bool enabled_ = true;
  StripSwitches switches_;
  int statusIconSize_ = 16;
  int lastCount_ = -1;
  std::vector<DraggedItem> dragged_;
  // The rows commands hold, by hold id (a row that leaves the list is nulled here, never read).
  std::vector<std::pair<uint64_t, std::vector<const CContentLabelItem*>>> holds_;
  uint64_t lastHold_ = 0;
  std::atomic<uint64_t> stateChanges_{1};
  // GetSelectedCount's count and the state it was counted in (under the list lock).
  mutable int selectedCount_ = 0;
  mutable uint64_t selectedCountAt_ = 0;
  // The current, anchor and top rows (never read through: only their positions are looked up;
  // the current row and the anchor move on when their rows leave the list, the top row is
  // forgotten).
  const CContentLabelItem* currentItem_ = nullptr;
  const CContentLabelItem* anchorItem_ = nullptr;
  // Tree mode: the shown rows as the tree was last built (rows that left since are null).
  mutable std::vector<const CContentLabelItem*> shownOrder_;
  // The shown rows before the last TakeOut, for the places of the rows it took when they are let
  // go (ReleaseTaken) instead of put back.
  std::vector<const CContentLabelItem*> beforeTakeOut_;
  const CContentLabelItem* topItem_ = nullptr;
  // The visible rows as the window last showed them, by row (TakeViewState); a row that leaves
  // the list is nulled here, so that no entry outlives its row.
  std::vector<const CContentLabelItem*> shown_;
  TypeAheadText typeAhead_;
  std::function<void()> selectionListener_;
  // Tree mode: visible rows to array indexes and back, rebuilt when stale.
  mutable bool treeStale_ = true;
  mutable std::vector<int> rowToIndex_;
  mutable std::vector<int> indexToRow_;
  // The rows' look-up tables (first row of an asset, row positions, last row below a row),
  // brought in step under the list lock by whichever call needs them.
  mutable RowLookup lookup_;
  // NextWaitingRow's mark: no row before it waits for a look-up, as far as the list's own
  // changes of the rows go.
  size_t waitingFrom_ = 0;
};

}  // namespace gantrel
