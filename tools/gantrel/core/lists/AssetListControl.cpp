#include "AssetListControl.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "AssetListLock.h"
#include "FoldedText.h"
#include "ResultBlock.h"
#include "RowOrder.h"
#include "WholeKUIDTable.h"
#include "app/CGantrelApp.h"
#include "brov/base/KeyedHash.h"
#include "database/KELDatabase.h"
#include "platform/Thread.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyQueries.h"

namespace gantrel {

namespace {

std::mutex& LiveListsLock() {
  static std::mutex lock;
  return lock;
}

std::map<uint32_t, AssetListControl*>& LiveLists() {
  static std::map<uint32_t, AssetListControl*> lists;
  return lists;
}

uint32_t NewListId(AssetListControl* list) {
  static std::atomic<uint32_t> next{1};
  const uint32_t id = next.fetch_add(1);
  std::lock_guard<std::mutex> guard(LiveListsLock());
  LiveLists()[id] = list;
  return id;
}

// A set of whole KUIDs (the version too): the keyed hash, as the row look-up's, for KUIDs that
// come from saved lists and server replies.
struct WholeKUIDHash {
  size_t operator()(const KUID& kuid) const {
    return static_cast<size_t>(Brov::KeyedHash::Numbers(static_cast<uint32_t>(kuid.userid),
                                                        static_cast<uint32_t>(kuid.contentid),
                                                        static_cast<uint32_t>(kuid.version)));
  }
};
using WholeKUIDSet = std::unordered_set<KUID, WholeKUIDHash>;

// The rows of the wanted versions, under the list's lock: a few assets of a long list (a command
// over some of its assets) are each found by the look-up tables while each has one row, so the
// list's length is read only when the tables are; otherwise a walk along the rows.
std::vector<CContentLabelItem*> RowsOfVersions(const std::vector<CContentLabelItem*>& items, RowLookup& lookup,
                                               const WholeKUIDSet& wanted) {
  std::vector<CContentLabelItem*> rows;
  if (wanted.size() * 8 < items.size()) {
    lookup.Sync(items);
    bool single = true;
    for (const KUID& kuid : wanted) {
      const int count = lookup.RowsOfVersion(kuid);
      if (count > 1) {
        single = false;
        break;
      }
      if (count == 1) rows.push_back(items[static_cast<size_t>(lookup.FirstOfVersion(kuid))]);
    }
    if (single) return rows;
    rows.clear();
  }
  for (CContentLabelItem* row : items)
    if (row && wanted.count(row->kuid)) rows.push_back(row);
  return rows;
}

// How many of the first `end` rows are marked.
size_t MarkedBefore(const std::vector<char>& marks, size_t end) {
  return static_cast<size_t>(
      std::count(marks.begin(), marks.begin() + static_cast<std::ptrdiff_t>(std::min(end, marks.size())), 1));
}

}  // namespace

AssetListControl::AssetListControl(AssetListWindow* window) : window_(window), listId_(NewListId(this)) {}

AssetListControl::~AssetListControl() {
  WaitForBackgroundSort();
  {
    std::lock_guard<std::mutex> guard(LiveListsLock());
    LiveLists().erase(listId_);
  }
  AssetListGuard lock;
  window_ = nullptr;
  shown_.clear();
  for (CContentLabelItem* item : items_) FreeItem(item);
  items_.clear();
  DeferFreeResults(resultBlock_);
  resultBlock_ = nullptr;
}

bool AssetListControl::IsLiveList(uint32_t listId) {
  std::lock_guard<std::mutex> guard(LiveListsLock());
  return LiveLists().count(listId) != 0;
}

AssetListControl* AssetListControl::FindLiveList(uint32_t listId) {
  std::lock_guard<std::mutex> guard(LiveListsLock());
  const auto found = LiveLists().find(listId);
  return found == LiveLists().end() ? nullptr : found->second;
}

bool AssetListControl::Owns(const CContentLabelItem* item) const {
  return !(resultBlock_ && resultBlock_->Contains(item));
}

void AssetListControl::FreeItem(CContentLabelItem* item) {
  if (item && Owns(item)) delete item;
}

// ---- rows ----

int AssetListControl::LastDescendantIndex(int parentIndex) const {
  lookup_.Sync(items_);
  return lookup_.LastBelow(items_[parentIndex], parentIndex);
}

void AssetListControl::RowsChanged(LookupKept kept) {
  treeStale_ = true;
  ++changes_;
  RowsRefreshed();
  if (kept == LookupKept::No) lookup_.Invalidate();
  if (window_) window_->RowsMoved();
}

void AssetListControl::Forget(const std::vector<CContentLabelItem*>& gone) {
  if (gone.empty()) return;
  std::vector<const CContentLabelItem*> sorted(gone.begin(), gone.end());
  std::sort(sorted.begin(), sorted.end(), std::less<>());
  const auto isGone = [&](const CContentLabelItem* item) {
    return item && std::binary_search(sorted.begin(), sorted.end(), item, std::less<>());
  };
  // The anchor and the current row are not forgotten here: SettlePlaces moves them on.
  if (isGone(topItem_)) topItem_ = nullptr;
  for (const CContentLabelItem*& row : shown_)
    if (isGone(row)) row = nullptr;
  for (const CContentLabelItem*& row : shownOrder_)
    if (isGone(row)) row = nullptr;
  for (CContentLabelItem* row : gone)
    if (row) row->RangeBase = false;
  for (DraggedItem& dragged : dragged_)
    if (isGone(dragged.item)) dragged.item = nullptr;
  for (auto& hold : holds_)
    for (const CContentLabelItem*& row : hold.second)
      if (isGone(row)) row = nullptr;
}

CContentLabelItem* AssetListControl::AddItem(CContentLabelItem* item, CContentLabelItem* parent, bool testDuplicates,
                                             AddOutcome* outcome) {
  auto answer = [&](AddOutcome o, CContentLabelItem* result) {
    if (outcome) *outcome = o;
    return result;
  };
  if (!item) return answer(AddOutcome::Refused, nullptr);
  {
    AssetListGuard lock;
    lookup_.Sync(items_);
    if (testDuplicates) {
      const int existing = lookup_.FirstOfAnyVersion(item->kuid);
      if (existing >= 0) return answer(AddOutcome::Duplicate, items_[existing]);
    }
    if (parent) {
      if (parent->NoChildren) return answer(AddOutcome::Refused, nullptr);
      const int at = lookup_.PositionOf(parent);
      if (at < 0) return answer(AddOutcome::Refused, nullptr);
      const size_t next = static_cast<size_t>(LastDescendantIndex(at)) + 1;
      item->ParentItem = parent;
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(next), item);
      if (next <= waitingFrom_) waitingFrom_ = item->NeedsDependantLookup ? next : waitingFrom_ + 1;
      // A row put in before others moves their positions; one at the end is read on the next Sync.
      if (next + 1 < items_.size()) lookup_.Inserted(items_, next);
    } else {
      items_.push_back(item);
    }
    treeStale_ = true;
    ++changes_;
    RowsRefreshed();
    // A row put in under a parent moves the rows below it (one at the end moves none, but may
    // show under an expanded parent): the window shows the selection where the rows now stand.
    if (window_) window_->RowsMoved();
  }
  UpdateHeaderVisibility();
  return answer(AddOutcome::Added, nullptr);
}

std::vector<char> AssetListControl::BelowMarked(const std::vector<char>& marked) const {
  // Each row's answer is its parent's, worked out once: every row is walked up only as far as
  // the first row already answered, so the whole list costs one pass. A parent that is not a
  // row ends the walk without being read; a parent loop answers "not below".
  enum : char { kUnknown, kBelow, kNotBelow, kWalking };
  std::vector<char> state(items_.size(), kUnknown);
  std::vector<size_t> path;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (state[i] != kUnknown) continue;
    path.clear();
    char answer = kNotBelow;
    for (size_t j = i;;) {
      if (state[j] != kUnknown) {
        answer = state[j] == kBelow ? kBelow : kNotBelow;
        break;
      }
      path.push_back(j);
      if (marked[j]) {
        answer = kBelow;
        break;
      }
      state[j] = kWalking;
      const CContentLabelItem* parent = items_[j] ? items_[j]->ParentItem : nullptr;
      const int at = parent ? lookup_.PositionOf(parent) : -1;
      if (at < 0) break;
      j = static_cast<size_t>(at);
    }
    for (size_t j : path) state[j] = answer;
  }
  std::vector<char> below(items_.size());
  for (size_t i = 0; i < items_.size(); ++i) below[i] = state[i] == kBelow;
  return below;
}

void AssetListControl::RemoveItemAt(int index, bool free) {
  AssetListGuard lock;
  if (const CContentLabelItem* item = GetItem(index)) RemoveRows({item}, free);
}

void AssetListControl::RemoveItem(CContentLabelItem* item, bool free) { RemoveRows({item}, free); }

void AssetListControl::RemoveRows(const std::vector<const CContentLabelItem*>& rows, bool free) {
  {
    AssetListGuard lock;
    lookup_.Sync(items_);
    std::vector<char> marked(items_.size(), 0);
    bool any = false;
    for (const CContentLabelItem* row : rows) {
      const int at = lookup_.PositionOf(row);
      if (at < 0) continue;
      marked[static_cast<size_t>(at)] = 1;
      any = true;
    }
    if (!any) return;
    const std::vector<const CContentLabelItem*> before = ShownOrder();
    // The rows go with every row below them in the tree, so no row keeps a freed parent.
    const std::vector<char> gone = BelowMarked(marked);
    std::vector<CContentLabelItem*> kept, removed;
    std::vector<size_t> positions;
    kept.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) {
      if (gone[i]) positions.push_back(i);
      (gone[i] ? removed : kept).push_back(items_[i]);
    }
    items_.swap(kept);
    // The look-up tables follow the removal itself (before the rows are freed) rather than being
    // read afresh: a few rows deleted from a long list cost the few.
    lookup_.Removed(items_, positions, removed);
    Forget(removed);
    waitingFrom_ -= MarkedBefore(gone, waitingFrom_);
    if (free)
      for (CContentLabelItem* item : removed) FreeItem(item);
    RowsChanged(LookupKept::Yes);
    SettlePlaces(before);
  }
  UpdateHeaderVisibility();
}

void AssetListControl::AdoptRows(const std::vector<CContentLabelItem*>& rows, CContentLabelItem* parent) {
  AssetListGuard lock;
  lookup_.Sync(items_);
  const int parentAt = lookup_.PositionOf(parent);
  if (parentAt < 0 || rows.empty()) return;
  std::vector<char> marked(items_.size(), 0);
  bool any = false;
  for (CContentLabelItem* row : rows) {
    const int at = lookup_.PositionOf(row);
    if (at < 0 || row->ParentItem == parent) continue;
    marked[static_cast<size_t>(at)] = 1;
    any = true;
  }
  // Neither `parent` nor a row above it can go below it: that would be a loop.
  size_t steps = 0;
  for (int at = parentAt; at >= 0 && steps <= items_.size(); ++steps) {
    marked[static_cast<size_t>(at)] = 0;
    const CContentLabelItem* up = items_[static_cast<size_t>(at)]->ParentItem;
    at = up ? lookup_.PositionOf(up) : -1;
  }
  if (!any) return;
  // Rows moved under a collapsed parent are hidden.
  const std::vector<const CContentLabelItem*> before = ShownOrder();
  // The rows below `parent` now, which the adopted rows are to follow.
  std::vector<char> parentMark(items_.size(), 0);
  parentMark[static_cast<size_t>(parentAt)] = 1;
  const std::vector<char> underParent = BelowMarked(parentMark);
  const std::vector<char> moving = BelowMarked(marked);
  std::vector<CContentLabelItem*> block;
  std::vector<CContentLabelItem*> order;
  order.reserve(items_.size());
  size_t insertAt = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (moving[i]) {
      if (marked[i]) items_[i]->ParentItem = parent;
      block.push_back(items_[i]);
      continue;
    }
    order.push_back(items_[i]);
    if (underParent[i]) insertAt = order.size();
  }
  order.insert(order.begin() + static_cast<std::ptrdiff_t>(insertAt), block.begin(), block.end());
  items_.swap(order);
  // The rows before the first that moved and before the place the moved ones went stay put.
  const size_t firstMoved = static_cast<size_t>(std::find(moving.begin(), moving.end(), 1) - moving.begin());
  waitingFrom_ = std::min({waitingFrom_, firstMoved, insertAt});
  RowsChanged();
  SettlePlaces(before);
}

std::vector<CContentLabelItem*> AssetListControl::TakeOut(CContentLabelItem* item) {
  std::vector<CContentLabelItem*> taken;
  {
    AssetListGuard lock;
    const int index = IndexOfPointer(item);
    if (index < 0) return taken;
    beforeTakeOut_ = ShownOrder();
    std::vector<char> marked(items_.size(), 0);
    marked[static_cast<size_t>(index)] = 1;
    const std::vector<char> below = BelowMarked(marked);
    std::vector<CContentLabelItem*> kept;
    kept.reserve(items_.size());
    for (size_t i = 0; i < items_.size(); ++i) (below[i] ? taken : kept).push_back(items_[i]);
    items_.swap(kept);
    waitingFrom_ -= MarkedBefore(below, waitingFrom_);
    RowsChanged();
  }
  UpdateHeaderVisibility();
  return taken;
}

void AssetListControl::InsertAfter(CContentLabelItem* after, const std::vector<CContentLabelItem*>& rows) {
  if (rows.empty()) return;
  {
    AssetListGuard lock;
    const int index = IndexOfPointer(after);
    rows.front()->ParentItem = index >= 0 ? after->ParentItem : nullptr;
    const auto at = index >= 0 ? items_.begin() + LastDescendantIndex(index) + 1 : items_.end();
    const size_t position = static_cast<size_t>(at - items_.begin());
    if (position <= waitingFrom_) {
      const auto waiting = [](const CContentLabelItem* r) { return r && r->NeedsDependantLookup; };
      const bool waits = std::any_of(rows.begin(), rows.end(), waiting);
      waitingFrom_ = waits ? position : waitingFrom_ + rows.size();
    }
    items_.insert(at, rows.begin(), rows.end());
    beforeTakeOut_.clear();
    RowsChanged();
  }
  UpdateHeaderVisibility();
}

void AssetListControl::ReleaseTaken(const std::vector<CContentLabelItem*>& rows) {
  AssetListGuard lock;
  Forget(rows);
  for (CContentLabelItem* item : rows) FreeItem(item);
  std::vector<const CContentLabelItem*> before;
  before.swap(beforeTakeOut_);
  SettlePlaces(before);
}

void AssetListControl::RemoveAll() {
  {
    AssetListGuard lock;
    currentItem_ = anchorItem_ = topItem_ = nullptr;
    shownOrder_.clear();
    beforeTakeOut_.clear();
    // Every row goes: none of the rows as last shown or being dragged is a row any more.
    std::fill(shown_.begin(), shown_.end(), nullptr);
    for (DraggedItem& dragged : dragged_) dragged.item = nullptr;
    for (auto& hold : holds_) std::fill(hold.second.begin(), hold.second.end(), nullptr);
    for (CContentLabelItem* item : items_) FreeItem(item);
    DeferFreeResults(resultBlock_);
    resultBlock_ = nullptr;
    items_.clear();
    items_.shrink_to_fit();
    waitingFrom_ = 0;
    RowsChanged();
  }
  lastCount_ = 0;
  if (window_) window_->SetRowCount(0);
  UpdateHeaderVisibility();
}

void AssetListControl::SetRows(ResultBlock* block, std::vector<CContentLabelItem*> rows) {
  {
    AssetListGuard lock;
    // The selection is kept by the assets it names, and put back over the new rows.
    const RememberedSelection kept = RememberSelection();
    currentItem_ = anchorItem_ = topItem_ = nullptr;
    shownOrder_.clear();
    beforeTakeOut_.clear();
    // Every row goes: none of the rows as last shown or being dragged is a row any more.
    std::fill(shown_.begin(), shown_.end(), nullptr);
    for (DraggedItem& dragged : dragged_) dragged.item = nullptr;
    for (auto& hold : holds_) std::fill(hold.second.begin(), hold.second.end(), nullptr);
    for (CContentLabelItem* item : items_) FreeItem(item);
    if (resultBlock_ != block) DeferFreeResults(resultBlock_);
    resultBlock_ = block;
    items_ = std::move(rows);
    for (CContentLabelItem* item : items_)
      if (item) item->RangeBase = false;
    waitingFrom_ = 0;
    RowsChanged();
    if (!kept.chosen.empty() || kept.anchorRow >= 0 || kept.currentRow >= 0) RestoreSelection(kept);
  }
  UpdateHeaderVisibility();
}

void AssetListControl::DeleteColumnRecords() {
  header_.clear();
  records_.clear();
}

void AssetListControl::SetSize(int size, int /*growth*/) {
  AssetListGuard lock;
  if (size > 0) items_.reserve(static_cast<size_t>(size));
}

CContentLabelItem* AssetListControl::GetItem(int index) const {
  AssetListGuard lock;
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[index];
}

CContentLabelItem* AssetListControl::FindVersion(const KUID& kuid) const {
  AssetListGuard lock;
  lookup_.Sync(items_);
  const int at = lookup_.FirstOfVersion(kuid);
  return at < 0 ? nullptr : items_[at];
}

CContentLabelItem* AssetListControl::FindAnyVersion(const KUID& kuid) const {
  AssetListGuard lock;
  lookup_.Sync(items_);
  const int at = lookup_.FirstOfAnyVersion(kuid);
  return at < 0 ? nullptr : items_[at];
}

CContentLabelItem* AssetListControl::RefreshVersion(const KUID& kuid,
                                                    const std::function<void(CContentLabelItem&)>& change,
                                                    const std::function<void(CContentLabelItem&)>& read) {
  return Refresh(kuid, &AssetListControl::FindVersion, change, read);
}

CContentLabelItem* AssetListControl::RefreshAnyVersion(const KUID& kuid,
                                                       const std::function<void(CContentLabelItem&)>& change,
                                                       const std::function<void(CContentLabelItem&)>& read) {
  return Refresh(kuid, &AssetListControl::FindAnyVersion, change, read);
}

CContentLabelItem* AssetListControl::Refresh(const KUID& kuid,
                                             CContentLabelItem* (AssetListControl::*find)(const KUID&) const,
                                             const std::function<void(CContentLabelItem&)>& change,
                                             const std::function<void(CContentLabelItem&)>& read) {
  CContentLabelItem fresh;
  {
    AssetListGuard lock;
    const CContentLabelItem* row = (this->*find)(kuid);
    if (!row) return nullptr;
    fresh.info = row->info;  // an asset the database does not know keeps the row's name
    fresh.kuid = row->kuid;
  }
  if (read) {
    read(fresh);
  } else {
    fresh.SetFromKUID(fresh.kuid);
  }
  AssetListGuard lock;
  // Found again, by the version read: the row may have left the list while the database was
  // read. It is redrawn in the same hold, where it stands now.
  CContentLabelItem* row = FindVersion(fresh.kuid);
  if (!row) return nullptr;
  row->TakeAssetData(fresh);
  if (change) change(*row);
  RowsRefreshed();
  RedrawRow(row);
  return row;
}

int AssetListControl::RefreshAssets(const std::vector<KUID>& kuids, bool removeUnknown) {
  if (kuids.empty()) return 0;
  const WholeKUIDSet wanted(kuids.begin(), kuids.end());
  // One fresh row an asset listed, seeded with the row's data: an asset the database does not
  // know keeps the name it was listed with.
  std::unordered_map<KUID, CContentLabelItem, WholeKUIDHash> fresh;
  {
    AssetListGuard lock;
    for (const CContentLabelItem* row : RowsOfVersions(items_, lookup_, wanted)) {
      if (fresh.count(row->kuid)) continue;
      CContentLabelItem& seed = fresh[row->kuid];
      seed.info = row->info;
      seed.kuid = row->kuid;
    }
  }
  if (fresh.empty()) return 0;
  {
    // The database's lock is never taken under the list's: the assets are read first, in one
    // hold of the database.
    KELDatabaseLock lock;
    for (auto& [kuid, row] : fresh) row.SetFromKUIDHeld(kuid);
  }
  int changed = 0;
  {
    AssetListGuard lock;
    // Found again: rows may have come or gone while the database was read.
    std::vector<const CContentLabelItem*> unknown;
    for (CContentLabelItem* row : RowsOfVersions(items_, lookup_, wanted)) {
      const auto found = fresh.find(row->kuid);
      if (found == fresh.end()) continue;
      ++changed;
      if (removeUnknown && !found->second.info.valid) {
        unknown.push_back(row);
        continue;
      }
      row->TakeAssetData(found->second);
    }
    if (!unknown.empty()) RemoveRows(unknown, true);
  }
  if (changed > 0 && window_) window_->RepaintAll();
  return changed;
}

int AssetListControl::IndexOfAnyVersion(const CContentLabelItem* item) const {
  if (!item) return -1;
  AssetListGuard lock;
  lookup_.Sync(items_);
  return lookup_.FirstOfAnyVersion(item->kuid);
}

int AssetListControl::RowOfAsset(const KUID& kuid) const {
  AssetListGuard lock;
  const CContentLabelItem* item = FindVersion(kuid);
  return item ? RowOfItem(item) : -1;
}

int AssetListControl::PositionOf(const CContentLabelItem* item) const {
  AssetListGuard lock;
  lookup_.Sync(items_);
  return lookup_.PositionOf(item);
}

bool AssetListControl::HasChildren(const CContentLabelItem* item) const {
  AssetListGuard lock;
  const int at = PositionOf(item);
  return at >= 0 && LastDescendantIndex(at) > at;
}

int AssetListControl::CountChildren(const CContentLabelItem* item) const {
  AssetListGuard lock;
  const int at = PositionOf(item);
  if (at < 0) return 0;
  // A row's descendants follow it: only they are read.
  int count = 0;
  for (int i = at + 1, last = LastDescendantIndex(at); i <= last; ++i)
    if (items_[static_cast<size_t>(i)] && items_[static_cast<size_t>(i)]->ParentItem == item) ++count;
  return count;
}

int AssetListControl::GetCount() const {
  AssetListGuard lock;
  return static_cast<int>(items_.size());
}

int AssetListControl::NextWaitingRow(bool fromFirstRow) {
  AssetListGuard lock;
  if (fromFirstRow || waitingFrom_ > items_.size()) waitingFrom_ = 0;
  for (; waitingFrom_ < items_.size(); ++waitingFrom_)
    if (const CContentLabelItem* row = items_[waitingFrom_]; row && row->NeedsDependantLookup)
      return static_cast<int>(waitingFrom_);
  return -1;
}

void AssetListControl::LookupWanted(const CContentLabelItem* row) {
  AssetListGuard lock;
  const int at = PositionOf(row);
  if (at >= 0) waitingFrom_ = std::min(waitingFrom_, static_cast<size_t>(at));
}

void AssetListControl::SetResultBlock(ResultBlock* block) {
  AssetListGuard lock;
  if (resultBlock_ && resultBlock_ != block) DeferFreeResults(resultBlock_);
  resultBlock_ = block;
}

void AssetListControl::RedrawLabel(int row) {
  if (window_ && IsValidRow(row)) window_->InvalidateRow(row, RowPart::Label);
}

void AssetListControl::RedrawCheck(int row) {
  if (window_ && IsValidRow(row)) window_->InvalidateRow(row, RowPart::Check);
}

void AssetListControl::RedrawItem(int row) {
  if (window_ && IsValidRow(row)) window_->InvalidateRow(row, RowPart::Whole);
}

void AssetListControl::RedrawRow(const CContentLabelItem* item, RowPart part) {
  AssetListGuard lock;
  const int at = PositionOf(item);
  const int row = at < 0 ? -1 : ItemIndexToRow(at);
  if (window_ && row >= 0 && IsValidRow(row)) window_->InvalidateRow(row, part);
}

void AssetListControl::UpdateItemCount() {
  int count;
  {
    AssetListGuard lock;
    // Only a tree hides rows.
    const std::vector<const CContentLabelItem*> before = treeMode_ ? ShownOrder() : std::vector<const CContentLabelItem*>();
    treeStale_ = true;
    RowsRefreshed();  // an expand or a collapse shows or hides rows
    count = GetVisibleCount();
    if (treeMode_) SettlePlaces(before);
  }
  if (count != lastCount_) {
    lastCount_ = count;
    if (window_) window_->SetRowCount(count);
  }
  // An expand or a collapse shows or hides rows below the ones selected.
  if (window_) window_->RowsMoved();
}

// ---- selection ----

void AssetListControl::SelectRows(int first, int last, bool selected) {
  AssetListGuard lock;
  const int count = GetVisibleCount();
  first = std::max(first, 0);
  last = std::min(last, count - 1);
  for (int row = first; row <= last; ++row)
    if (CContentLabelItem* item = GetItem(RowToItemIndex(row))) {
      item->Selected = selected;
      if (!selected) item->RangeBase = false;
    }
  RowsRefreshed();
}

void AssetListControl::SelectAllRows(bool selected) {
  AssetListGuard lock;
  if (!selected) {
    for (CContentLabelItem* item : items_)
      if (item) item->Selected = item->RangeBase = false;
    RowsRefreshed();
    return;
  }
  SelectRows(0, GetVisibleCount() - 1, true);
}

bool AssetListControl::IsRowSelected(int row) const {
  AssetListGuard lock;
  const CContentLabelItem* item = GetItem(RowToItemIndex(row));
  return item && item->Selected;
}

int AssetListControl::DeselectAssets(const std::vector<KUID>& kuids) {
  if (kuids.empty()) return 0;
  const WholeKUIDSet gone(kuids.begin(), kuids.end());
  int count = 0;
  AssetListGuard lock;
  for (CContentLabelItem* item : RowsOfVersions(items_, lookup_, gone)) {
    item->RangeBase = false;
    if (item->Selected) {
      item->Selected = false;
      ++count;
    }
  }
  if (count > 0) SelectionMoved();
  return count;
}

template <typename Visit>
void AssetListControl::ForEachSelectedRow(Visit visit) const {
  AssetListGuard lock;
  const int count = GetVisibleCount();
  for (int row = 0; row < count; ++row) {
    CContentLabelItem* item = items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)];
    if (item && item->Selected) visit(row, item);
  }
}

std::vector<int> AssetListControl::GetSelectedRows() const {
  std::vector<int> rows;
  ForEachSelectedRow([&](int row, CContentLabelItem*) { rows.push_back(row); });
  return rows;
}

std::vector<CContentLabelItem*> AssetListControl::GetSelectedItems() const {
  std::vector<CContentLabelItem*> items;
  ForEachSelectedRow([&](int, CContentLabelItem* item) { items.push_back(item); });
  return items;
}

void AssetListControl::VisitSelectedItems(const std::function<void(const CContentLabelItem& item)>& visit) const {
  ForEachSelectedRow([&](int, const CContentLabelItem* item) { visit(*item); });
}

int AssetListControl::GetSelectedCount() const {
  AssetListGuard lock;
  // The state first: a change while the rows are counted makes the next call count again.
  const uint64_t state = StateChanges();
  if (state == selectedCountAt_) return selectedCount_;
  int selected = 0;
  ForEachSelectedRow([&](int, CContentLabelItem*) { ++selected; });
  selectedCount_ = selected;
  selectedCountAt_ = state;
  return selected;
}

int AssetListControl::RowOfItem(const CContentLabelItem* item) const {
  if (!item) return -1;
  const int index = PositionOf(item);
  return index < 0 ? -1 : ItemIndexToRow(index);
}

void AssetListControl::SetCurrentRow(int row) {
  AssetListGuard lock;
  currentItem_ = GetItem(RowToItemIndex(row));
}

int AssetListControl::GetCurrentRow() const {
  AssetListGuard lock;
  return RowOfItem(currentItem_);
}

void AssetListControl::SetTopRow(int row) {
  AssetListGuard lock;
  topItem_ = GetItem(RowToItemIndex(row));
}

int AssetListControl::GetTopRow() const {
  AssetListGuard lock;
  return RowOfItem(topItem_);
}

int AssetListControl::GetAnchorRow() const {
  AssetListGuard lock;
  return RowOfItem(anchorItem_);
}

std::vector<const CContentLabelItem*> AssetListControl::ShownOrder() const {
  if (!anchorItem_ && !currentItem_) return {};  // no place to keep
  if (!treeMode_) return {items_.begin(), items_.end()};
  // The tree as last built: the rows the user saw, before the change about to be made.
  if (shownOrder_.empty() && !items_.empty()) GetVisibleCount();
  return shownOrder_;
}

void AssetListControl::SettlePlaces(const std::vector<const CContentLabelItem*>& before) {
  bool moved = false;
  for (const CContentLabelItem** place : {&anchorItem_, &currentItem_}) {
    const CContentLabelItem* row = *place;
    if (!row || RowOfItem(row) >= 0) continue;
    // The pointers are compared and looked up, never read: rows of `before` may be gone.
    const CContentLabelItem* taken = nullptr;
    const auto at = std::find(before.begin(), before.end(), row);
    if (at != before.end()) {
      for (auto next = at + 1; next != before.end() && !taken; ++next)
        if (*next && RowOfItem(*next) >= 0) taken = *next;
      for (auto previous = at; previous != before.begin() && !taken;) {
        --previous;
        if (*previous && RowOfItem(*previous) >= 0) taken = *previous;
      }
    }
    *place = taken;
    moved = true;
  }
  if (moved) SelectionMoved();
}

CContentLabelItem* AssetListControl::ChoiceRow(int shownRow) const { return ShownItem(shownRow); }

void AssetListControl::KeepRangeBase() {
  // Rows hidden by a collapse were taken out of the selection when the tree was built.
  GetVisibleCount();
  for (CContentLabelItem* item : items_)
    if (item) item->RangeBase = item->Selected;
}

void AssetListControl::ChooseRange(int row) {
  int from = RowOfItem(anchorItem_);
  if (from < 0) from = row;
  const int first = std::min(from, row), last = std::max(from, row);
  const int count = GetVisibleCount();
  for (int at = 0; at < count; ++at) {
    CContentLabelItem* item = items_[static_cast<size_t>(treeMode_ ? rowToIndex_[at] : at)];
    if (item) item->Selected = (at >= first && at <= last) || item->RangeBase;
  }
}

void AssetListControl::Click(int shownRow) {
  AssetListGuard lock;
  CContentLabelItem* row = ChoiceRow(shownRow);
  if (!row) return;
  for (CContentLabelItem* item : items_)
    if (item) item->Selected = item->RangeBase = false;
  row->Selected = row->RangeBase = true;
  anchorItem_ = currentItem_ = row;
  SelectionMoved();
}

void AssetListControl::CtrlClick(int shownRow) {
  AssetListGuard lock;
  CContentLabelItem* row = ChoiceRow(shownRow);
  if (!row) return;
  row->Selected = !row->Selected;
  anchorItem_ = currentItem_ = row;
  KeepRangeBase();
  SelectionMoved();
}

void AssetListControl::ShiftClick(int shownRow, bool ctrl) {
  AssetListGuard lock;
  CContentLabelItem* row = ChoiceRow(shownRow);
  if (!row) return;
  if (RowOfItem(anchorItem_) < 0) {
    // No anchor shown: the range starts at the row, and the rows chosen so far stay.
    anchorItem_ = row;
    KeepRangeBase();
  } else if (ctrl) {
    KeepRangeBase();
  }
  ChooseRange(RowOfItem(row));
  currentItem_ = row;
  SelectionMoved();
}

void AssetListControl::MoveCurrent(int shownRow, bool shift, bool ctrl) {
  if (shift) {
    ShiftClick(shownRow, ctrl);
  } else if (ctrl) {
    AssetListGuard lock;
    if (CContentLabelItem* row = ChoiceRow(shownRow)) {
      currentItem_ = row;
      SelectionMoved();
    }
  } else {
    Click(shownRow);
  }
}

void AssetListControl::SelectAll() {
  AssetListGuard lock;
  const int count = GetVisibleCount();
  for (int row = 0; row < count; ++row)
    if (CContentLabelItem* item = items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)]) item->Selected = true;
  SelectionMoved();
}

void AssetListControl::ClickNothing(bool ctrl) {
  AssetListGuard lock;
  if (!ctrl)
    for (CContentLabelItem* item : items_)
      if (item) item->Selected = false;
  KeepRangeBase();
  SelectionMoved();
}

void AssetListControl::BandSelect(const std::vector<int>& shownRows) {
  AssetListGuard lock;
  const int count = GetVisibleCount();
  std::vector<char> covered(static_cast<size_t>(count), 0);
  for (int shownRow : shownRows)
    if (const int row = RowOfItem(ShownItem(shownRow)); row >= 0) covered[static_cast<size_t>(row)] = 1;
  for (int row = 0; row < count; ++row) {
    CContentLabelItem* item = items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)];
    if (item) item->Selected = covered[static_cast<size_t>(row)] || item->RangeBase;
  }
  SelectionMoved();
}

RememberedSelection AssetListControl::RememberSelection() const {
  AssetListGuard lock;
  RememberedSelection remembered;
  const int count = GetVisibleCount();
  // The anchor's and the current row's places are found on the same walk (the first row of each).
  for (int row = 0; row < count; ++row) {
    const CContentLabelItem* item = items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)];
    if (!item) continue;
    if (item->Selected) remembered.chosen.push_back(item->kuid);
    if (item->Selected && item->RangeBase) remembered.base.push_back(item->kuid);
    if (item == anchorItem_ && remembered.anchorRow < 0) {
      remembered.anchorRow = row;
      remembered.anchor = item->kuid;
    }
    if (item == currentItem_ && remembered.currentRow < 0) {
      remembered.currentRow = row;
      remembered.current = item->kuid;
    }
  }
  return remembered;
}

void AssetListControl::RestoreSelection(const RememberedSelection& remembered) {
  // An asset (any version) as a key of the same sets: its KUID with the version left out.
  const auto assetOf = [](KUID kuid) {
    kuid.version = 0;
    return kuid;
  };
  // Each version chosen before, and whether a row of it is listed now.
  WholeKUIDTable chosen(remembered.chosen.size());
  for (const KUID& kuid : remembered.chosen) chosen.Add(kuid);
  std::vector<char> listed(chosen.Size(), 0);
  // Which of them a Shift range added to (by their number in `chosen`).
  std::vector<char> inBase(chosen.Size(), 0);
  for (const KUID& kuid : remembered.base)
    if (const int number = chosen.Find(kuid); number >= 0) inBase[static_cast<size_t>(number)] = 1;
  AssetListGuard lock;
  const int count = GetVisibleCount();
  const auto rowItem = [&](int row) { return items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)]; };
  // The first pass chooses the versions chosen before (one look-up a row) and finds the rows of
  // the anchor's and the current row's versions.
  size_t listedCount = 0;
  CContentLabelItem* anchorRow = nullptr;
  CContentLabelItem* currentRow = nullptr;
  for (CContentLabelItem* item : items_)
    if (item) item->Selected = item->RangeBase = false;
  for (int row = 0; row < count; ++row) {
    CContentLabelItem* item = rowItem(row);
    if (!item) continue;
    if (chosen.Size() > 0)
      if (const int number = chosen.Find(item->kuid); number >= 0) {
        item->Selected = true;
        item->RangeBase = inBase[static_cast<size_t>(number)] != 0;
        if (!listed[static_cast<size_t>(number)]) ++listedCount;
        listed[static_cast<size_t>(number)] = 1;
      }
    if (!anchorRow && !remembered.anchor.IsNull() && item->kuid == remembered.anchor) anchorRow = item;
    if (!currentRow && !remembered.current.IsNull() && item->kuid == remembered.current) currentRow = item;
  }
  // Only when a chosen version, the anchor's or the current row's is no longer listed does a
  // second pass look for another version of its asset: the first row of each such asset.
  std::unordered_map<KUID, CContentLabelItem*, WholeKUIDHash> firstOfAsset;
  const bool versionsGone = listedCount < chosen.Size();
  const bool placesGone = (!anchorRow && !remembered.anchor.IsNull()) || (!currentRow && !remembered.current.IsNull());
  if (versionsGone || placesGone) {
    WholeKUIDSet assets;
    if (versionsGone)
      for (const KUID& kuid : remembered.chosen) assets.insert(assetOf(kuid));
    for (const KUID* kuid : {&remembered.anchor, &remembered.current})
      if (!kuid->IsNull()) assets.insert(assetOf(*kuid));
    WholeKUIDSet assetsChosen;
    for (int row = 0; row < count; ++row) {
      CContentLabelItem* item = rowItem(row);
      if (!item) continue;
      const KUID asset = assetOf(item->kuid);
      if (!assets.count(asset)) continue;
      firstOfAsset.emplace(asset, item);
      if (item->Selected) assetsChosen.insert(asset);
    }
    // A version no longer listed: another version of its asset takes its place, unless a
    // version of that asset is chosen already.
    if (versionsGone)
      for (const KUID& kuid : remembered.chosen) {
        if (listed[static_cast<size_t>(chosen.Find(kuid))]) continue;
        const KUID asset = assetOf(kuid);
        if (assetsChosen.count(asset)) continue;
        if (const auto found = firstOfAsset.find(asset); found != firstOfAsset.end()) {
          found->second->Selected = true;
          found->second->RangeBase = inBase[static_cast<size_t>(chosen.Find(kuid))] != 0;
          assetsChosen.insert(asset);
        }
      }
  }
  const auto place = [&](CContentLabelItem* exact, const KUID& kuid, int shownAt) -> const CContentLabelItem* {
    if (exact) return exact;
    if (!kuid.IsNull())
      if (const auto found = firstOfAsset.find(assetOf(kuid)); found != firstOfAsset.end()) return found->second;
    if (shownAt < 0 || count == 0) return nullptr;
    const int row = std::min(shownAt, count - 1);
    return items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)];
  };
  anchorItem_ = place(anchorRow, remembered.anchor, remembered.anchorRow);
  currentItem_ = place(currentRow, remembered.current, remembered.currentRow);
  // The rows a Shift range adds to are those chosen before it, as remembered (never every row
  // chosen now: a range made before the search is no base of the next one).
  SelectionMoved();
  // The window draws it (once, however many rows were put back).
  if (window_) window_->RowsMoved();
}

namespace {

// When the rows now are the rows shown before with some taken away (Forget left those empty) and
// perhaps some added at the end, each shown row's place now, found in one walk along both:
// a delete from a long list costs no look-up per row. False (and `moved` unfinished) otherwise.
bool OnlyTakenAway(const std::vector<const CContentLabelItem*>& shown,
                   const std::vector<const CContentLabelItem*>& now, std::vector<int>& moved) {
  size_t at = 0;
  for (size_t row = 0; row < shown.size(); ++row) {
    if (!shown[row]) {
      moved[row] = -1;
      continue;
    }
    if (at >= now.size() || now[at] != shown[row]) return false;
    moved[row] = static_cast<int>(at++);
  }
  // What follows was added at the end; an empty row among the rows now would be taken for one
  // shown before, so the walk leaves such lists to the look-ups.
  return std::find(now.begin(), now.end(), nullptr) == now.end();
}

}  // namespace

AssetListControl::ViewState AssetListControl::TakeViewState() {
  AssetListGuard lock;
  ViewState state;
  state.rows = GetVisibleCount();
  std::vector<const CContentLabelItem*> now(static_cast<size_t>(state.rows));
  int start = -1;
  // The current and top rows are found on the walk, the first row of each (as RowOfItem gives).
  state.current = state.top = -1;
  for (int row = 0; row < state.rows; ++row) {
    const CContentLabelItem* item = items_[static_cast<size_t>(treeMode_ ? rowToIndex_[row] : row)];
    now[static_cast<size_t>(row)] = item;
    if (item && item == currentItem_ && state.current < 0) state.current = row;
    if (item && item == topItem_ && state.top < 0) state.top = row;
    const bool selected = item && item->Selected;
    if (selected && start < 0) start = row;
    if (!selected && start >= 0) {
      state.runs.emplace_back(start, row - 1);
      start = -1;
    }
  }
  if (start >= 0) state.runs.emplace_back(start, state.rows - 1);
  // Rows added or taken away at the end move no row the window showed.
  const size_t common = std::min(shown_.size(), now.size());
  if (!std::equal(shown_.begin(), shown_.begin() + static_cast<std::ptrdiff_t>(common), now.begin())) {
    state.moved.resize(shown_.size());
    if (!OnlyTakenAway(shown_, now, state.moved)) {
      // Right after an order from the sorting thread went in, a row shown where it stood before
      // has its place from the sort; the others are looked up.
      const bool sorted = sortedPlacesAt_ == changes_;
      // Outside the tree a row is its index (no call and lock a row).
      const auto rowOfIndex = [&](int index) { return treeMode_ ? ItemIndexToRow(index) : index; };
      for (size_t row = 0; row < shown_.size(); ++row) {
        const CContentLabelItem* item = shown_[row];
        if (sorted && row < sortedPlaces_.size() && item && sortedPlaces_[row].first == item)
          state.moved[row] = rowOfIndex(sortedPlaces_[row].second);
        else
          state.moved[row] = item ? RowOfItem(item) : -1;
      }
    }
  }
  // The places serve one showing of the order.
  std::vector<std::pair<const CContentLabelItem*, int>>().swap(sortedPlaces_);
  shown_.swap(now);
  return state;
}

// ---- the rows as the window last showed them ----

CContentLabelItem* AssetListControl::ShownItem(int shownRow) const {
  AssetListGuard lock;
  if (shownRow < 0 || shownRow >= static_cast<int>(shown_.size())) return nullptr;
  const CContentLabelItem* row = shown_[static_cast<size_t>(shownRow)];
  if (!row) return nullptr;
  // Most often the row still stands where it was shown: no look-up is needed to say so.
  if (const int index = RowToItemIndex(shownRow); index >= 0 && index < static_cast<int>(items_.size()) &&
                                                    items_[static_cast<size_t>(index)] == row)
    return items_[static_cast<size_t>(index)];
  // Only a row of the list is followed: the look-up reads no row object.
  const int at = PositionOf(row);
  if (at < 0 || ItemIndexToRow(at) < 0) return nullptr;
  return items_[static_cast<size_t>(at)];
}

void AssetListControl::SelectShownRows(int first, int last, bool selected) {
  AssetListGuard lock;
  first = std::max(first, 0);
  last = std::min(last, static_cast<int>(shown_.size()) - 1);
  for (int row = first; row <= last; ++row)
    if (CContentLabelItem* item = ShownItem(row)) item->Selected = selected;
  RowsRefreshed();
}

void AssetListControl::SetCurrentShownRow(int shownRow) {
  AssetListGuard lock;
  const CContentLabelItem* row = ShownItem(shownRow);
  if (row == currentItem_) return;
  currentItem_ = row;
  SelectionMoved();
}

void AssetListControl::SetTopShownRow(int shownRow) {
  AssetListGuard lock;
  topItem_ = ShownItem(shownRow);
}

int AssetListControl::ShownRowNow(int shownRow) const {
  AssetListGuard lock;
  return RowOfItem(ShownItem(shownRow));
}

int AssetListControl::FindTypedRow(const std::string& key, int currentShownRow, TypeAheadText::KeyTime at,
                                   int intervalMs) {
  const TypeAheadText::Search search = typeAhead_.Type(key, at, intervalMs);
  if (search.text.empty()) return -1;
  const std::u32string folded = FoldedText::Fold(search.text);
  AssetListGuard lock;
  const int count = static_cast<int>(shown_.size());
  int start = currentShownRow < 0 ? 0 : currentShownRow + (search.fromNext ? 1 : 0);
  if (start >= count) start = 0;
  for (int n = 0; n < count; ++n) {
    const int row = (start + n) % count;
    const CContentLabelItem* item = ShownItem(row);
    if (item && NameStartsWith(*item, folded)) return row;
  }
  return -1;
}

// ---- columns ----

int AssetListControl::ColumnWidthFor(int columnId, int width) const {
  if (width != -2) return width;
  const std::string title = CGantrelApp::GetColumnTitle(columnId);
  const int titleWidth = window_ ? window_->HeaderTextWidth(title) : 0;
  if (columnId == kColumnInstallTime || columnId == kColumnModifyTime) {
    // Long titles over texts of one fixed form: four times the title would give each time
    // column some 200 pixels of empty room; the widest time the column writes fits instead.
    const int timeWidth = window_ ? window_->HeaderTextWidth(kWidestTimeText) : 0;
    return std::max(titleWidth, timeWidth) + kFittedColumnMargin;
  }
  return 4 * titleWidth;
}

int AssetListControl::SizeColumnWidth(int width) const {
  const int fitted = window_ ? window_->HeaderTextWidth(kWidestSizeText) + kFittedColumnMargin : 0;
  return std::max(width, fitted);
}

int AssetListControl::AddColumn(int columnId, int width) {
  return InsertColumn(static_cast<int>(header_.size()), CGantrelApp::GetColumnTitle(columnId), columnId, 0,
                      ColumnWidthFor(columnId, width), static_cast<int>(header_.size()));
}

int AssetListControl::InsertColumn(int position, const std::string& text, int columnId, int /*format*/, int width,
                                   int /*subItem*/) {
  position = std::clamp(position, 0, static_cast<int>(header_.size()));
  ColumnData* record = nullptr;
  for (auto& r : records_)
    if (r->id == columnId) record = r.get();
  if (!record) {
    records_.push_back(std::make_unique<ColumnData>());
    record = records_.back().get();
    record->id = columnId;
  }
  record->visible = true;
  header_.insert(header_.begin() + position, record);
  // A column put in front of the sorted one moves the sorted position with it.
  if (sortState_ != 0 && std::abs(sortState_) - 1 >= position) sortState_ += sortState_ > 0 ? 1 : -1;
  if (window_) window_->InsertHeaderColumn(position, text, width);
  return position;
}

bool AssetListControl::DeleteColumn(int columnId) {
  const int position = GetColumnIndex(columnId);
  if (position < 0) return false;
  header_.erase(header_.begin() + position);
  if (sortState_ != 0) {
    const int sorted = std::abs(sortState_) - 1;
    if (sorted == position)
      sortState_ = 0;
    else if (sorted > position)
      sortState_ += sortState_ > 0 ? -1 : 1;
  }
  if (window_) window_->DeleteHeaderColumn(position);
  return true;
}

int AssetListControl::ShowColumn(int columnId) {
  const int position = GetColumnIndex(columnId);
  if (position >= 0) return position;
  return AddColumn(columnId, -2);
}

int AssetListControl::GetColumnIndex(int columnId) const {
  for (size_t i = 0; i < header_.size(); ++i)
    if (header_[i]->id == columnId) return static_cast<int>(i);
  return -1;
}

int AssetListControl::GetColumnIdAt(int position) const {
  if (position < 0 || position >= static_cast<int>(header_.size())) return -1;
  return header_[position]->id;
}

bool AssetListControl::IsColumnVisible(int columnId, int* position) const {
  if (position) *position = GetColumnIndex(columnId);
  for (const auto& r : records_)
    if (r->id == columnId) return r->visible;
  return false;
}

void AssetListControl::SetColumnVisible(int columnId, bool visible) {
  ColumnData* record = nullptr;
  for (auto& r : records_)
    if (r->id == columnId) record = r.get();
  if (visible) {
    ShowColumn(columnId);
  } else {
    DeleteColumn(columnId);
    if (record) record->visible = false;
  }
  if (window_) window_->RepaintAll();
}

void AssetListControl::ToggleColumn(int columnId) { SetColumnVisible(columnId, GetColumnIndex(columnId) < 0); }

int AssetListControl::GetColumnWidth(int columnId) const {
  const int position = GetColumnIndex(columnId);
  if (!window_ || position < 0 || !window_->IsReportView()) return -1;
  return window_->HeaderColumnWidth(position);
}

void AssetListControl::SetColumnWidth(int columnId, int width) {
  const int position = GetColumnIndex(columnId);
  if (window_ && position >= 0) window_->SetHeaderColumnWidth(position, ColumnWidthFor(columnId, width));
}

intptr_t AssetListControl::HandleMessage(const Message& m) {
  if (m.message == WM_CHECK_NEW_ITEMS) CheckNewItems();
  return 0;
}

void AssetListControl::EnableWindow(bool enable) {
  enabled_ = enable;
  if (window_) window_->EnableWindow(enable);
}

// ---- state ----

void AssetListControl::SetBusy(bool busy) {
  busy_ = busy;
  UpdateHeaderVisibility();
  if (window_) window_->RepaintAll();
}

void AssetListControl::SelectionChanged() {
  if (notifySelection_ && selectionListener_) selectionListener_();
}

void AssetListControl::SetTreeMode(bool on) {
  AssetListGuard lock;
  treeMode_ = on;
  treeStale_ = true;
  RowsRefreshed();
}

uint32_t AssetListControl::PlaceholderTextId() const {
  if (busy_) return 148;
  return GetCount() == 0 ? 149 : 0;
}

void AssetListControl::UpdateHeaderVisibility() {
  if (!window_ || !window_->IsReportView()) return;
  // An empty list keeps its header: its columns, their menu and the sorting stay in reach
  // while a filter finds nothing; only a list being filled hides it.
  window_->SetHeaderVisible(!busy_);
}

// ---- sorting ----

void AssetListControl::SetSortState(bool enabled, int position, bool ascending) {
  sortingEnabled_ = enabled;
  sortState_ = ascending ? position + 1 : -(position + 1);
  if (window_) window_->RepaintAll();
}

void AssetListControl::GetSortState(bool& enabled, int& position, bool& ascending) const {
  enabled = sortingEnabled_;
  position = std::abs(sortState_) - 1;
  ascending = sortState_ >= 0;
}

void AssetListControl::ColumnClick(int position) {
  bool ascending = true;
  if (sortState_ != 0 && std::abs(sortState_) - 1 == position) ascending = sortState_ < 0;
  SetSortState(true, position, ascending);
  SortSoon();
}

void AssetListControl::Sort() {
  {
    AssetListGuard lock;
    const int columnId = GetColumnIdAt(std::abs(sortState_) - 1);
    if (sortState_ == 0 || columnId < 0 || items_.empty()) return;
    RowOrder order(items_, columnId, sortState_ >= 0);
    order.Work();
    items_ = order.TakeRows();
    waitingFrom_ = 0;
    RowsChanged();
  }
  if (window_) window_->RepaintAll();
}

void AssetListControl::SortSoon() {
  if (GetCount() < backgroundSortRows_) {
    Sort();
    return;
  }
  if (sorter_.joinable()) {
    sortAgain_ = true;  // the running sort's order is dropped; this one follows it
    return;
  }
  StartBackgroundSort();
}

void AssetListControl::StartBackgroundSort() {
  int columnId;
  {
    AssetListGuard lock;
    columnId = GetColumnIdAt(std::abs(sortState_) - 1);
    if (sortState_ == 0 || columnId < 0 || items_.empty()) return;
    sortJobChanges_ = changes_;
  }
  sortJob_ = std::make_unique<RowOrder>(columnId, sortState_ >= 0);
  sortPlaces_ = std::make_unique<WorkedOutPlaces>();
  sortDone_.store(false, std::memory_order_release);
  sortAgain_ = false;
  AssetListWindow* window = window_;
  RowOrder* job = sortJob_.get();
  WorkedOutPlaces* places = sortPlaces_.get();
  const uint64_t changes = sortJobChanges_;
  sorter_ = std::thread([this, job, places, window, changes] {
    // The keys are taken here, a part at a time under the list lock, so that the window's thread
    // never waits long for it (a part of 2,048 rows holds it about a millisecond); a change of
    // the rows meanwhile leaves the order unfinished (it would be stale), and
    // ApplyWorkedOutOrder starts again.
    constexpr size_t kRowsPerHold = 2048;
    std::vector<CContentLabelItem*> rows;
    bool complete = true;
    for (size_t done = 0;; AssetListLock::LetWaitersIn()) {
      AssetListGuard lock;
      if (changes_ != changes) {
        complete = false;
        break;
      }
      if (done == 0) {
        rows = items_;
        job->Reserve(rows.size());
      }
      const size_t part = std::min(kRowsPerHold, rows.size() - done);
      job->Take(rows.data() + done, part);
      done += part;
      if (done == rows.size()) break;
    }
    if (complete) {
      job->Work();
      // The new order's look-up, from the KUIDs and parents taken with the keys, and where each
      // row goes; the rows are compared and looked up here, never read.
      job->ReadLookup(places->lookup);
      places->placeOf.reserve(rows.size());
      for (const CContentLabelItem* row : rows) places->placeOf.emplace_back(row, places->lookup.PositionOf(row));
    }
    sortDone_.store(true, std::memory_order_release);
    if (window) window->OrderWorkedOut();
  });
}

bool AssetListControl::ApplyWorkedOutOrder() {
  if (!sorter_.joinable() || !sortDone_.load(std::memory_order_acquire)) return false;
  sorter_.join();
  std::unique_ptr<RowOrder> job = std::move(sortJob_);
  std::unique_ptr<WorkedOutPlaces> places = std::move(sortPlaces_);
  bool applied = false;
  {
    AssetListGuard lock;
    const int columnId = GetColumnIdAt(std::abs(sortState_) - 1);
    if (!sortAgain_ && changes_ == sortJobChanges_ && sortState_ != 0 && job->ColumnId() == columnId &&
        job->Ascending() == (sortState_ >= 0)) {
      items_ = job->TakeRows();
      // The rows are those the sort took, unchanged since (changes_): the tables read beside it
      // are theirs. The old tables leave with `places`, freed outside the lock.
      std::swap(lookup_, places->lookup);
      sortedPlaces_.swap(places->placeOf);
      waitingFrom_ = 0;
      RowsChanged(LookupKept::Yes);
      sortedPlacesAt_ = changes_;
      applied = true;
    }
  }
  job.reset();
  if (releaser_.joinable()) releaser_.join();
  try {
    releaser_ = std::thread([old = std::move(places)]() mutable { old.reset(); });
  } catch (const std::system_error&) {
    places.reset();  // no thread to be had: here
  }
  if (applied) {
    if (window_) window_->RepaintAll();
    return true;
  }
  // The rows or the order asked for changed meanwhile: the order is worked out again.
  sortAgain_ = false;
  SortSoon();
  return false;
}

void AssetListControl::WaitForBackgroundSort() {
  if (sorter_.joinable()) sorter_.join();
  if (releaser_.joinable()) releaser_.join();
  sortJob_.reset();
  sortPlaces_.reset();
  sortAgain_ = false;
}

// ---- rows as the window sees them ----

void AssetListControl::RebuildTree() const {
  rowToIndex_.clear();
  indexToRow_.assign(items_.size(), -1);
  std::unordered_map<const CContentLabelItem*, std::vector<int>> children;
  std::unordered_map<const CContentLabelItem*, int> indexOf;
  for (size_t i = 0; i < items_.size(); ++i) indexOf[items_[i]] = static_cast<int>(i);
  for (size_t i = 0; i < items_.size(); ++i) {
    const CContentLabelItem* parent = items_[i] ? items_[i]->ParentItem : nullptr;
    if (parent && indexOf.count(parent)) children[parent].push_back(static_cast<int>(i));
  }
  // Depth first without recursion: a row, then (when expanded) its children in array order.
  std::vector<int> stack;
  for (size_t i = items_.size(); i-- > 0;) {
    const CContentLabelItem* parent = items_[i] ? items_[i]->ParentItem : nullptr;
    if (!parent || !indexOf.count(parent)) stack.push_back(static_cast<int>(i));
  }
  std::vector<bool> seen(items_.size(), false);
  while (!stack.empty()) {
    const int index = stack.back();
    stack.pop_back();
    if (seen[index]) continue;  // a parent loop cannot show a row twice
    seen[index] = true;
    indexToRow_[index] = static_cast<int>(rowToIndex_.size());
    rowToIndex_.push_back(index);
    const CContentLabelItem* item = items_[index];
    if (!item || !item->Expanded) continue;
    const auto found = children.find(item);
    if (found == children.end()) continue;
    for (auto c = found->second.rbegin(); c != found->second.rend(); ++c) stack.push_back(*c);
  }
  // Rows a collapse (or a move under a collapsed parent) hid leave the selection: what the user
  // cannot see is not acted on.
  for (size_t i = 0; i < items_.size(); ++i)
    if (indexToRow_[i] < 0 && items_[i]) {
      items_[i]->Selected = items_[i]->RangeBase = false;
    }
  shownOrder_.resize(rowToIndex_.size());
  for (size_t row = 0; row < rowToIndex_.size(); ++row) shownOrder_[row] = items_[static_cast<size_t>(rowToIndex_[row])];
  treeStale_ = false;
}

int AssetListControl::GetVisibleCount() const {
  AssetListGuard lock;
  if (!treeMode_) return static_cast<int>(items_.size());
  if (treeStale_) RebuildTree();
  return static_cast<int>(rowToIndex_.size());
}

int AssetListControl::RowToItemIndex(int row) const {
  AssetListGuard lock;
  if (!treeMode_) return row;
  if (treeStale_) RebuildTree();
  if (row < 0 || row >= static_cast<int>(rowToIndex_.size())) return -1;
  return rowToIndex_[row];
}

int AssetListControl::ItemIndexToRow(int index) const {
  AssetListGuard lock;
  if (!treeMode_) return index;
  if (treeStale_) RebuildTree();
  if (index < 0 || index >= static_cast<int>(indexToRow_.size())) return -1;
  return indexToRow_[index];
}

bool AssetListControl::IsValidRow(int row) const { return row >= 0 && row < GetVisibleCount(); }

void AssetListControl::GetDisplayInfo(ListDisplayInfo& request) const {
  AssetListGuard lock;
  CContentLabelItem* item = GetItem(RowToItemIndex(request.row));
  if ((request.mask & ListDisplayInfo::kText) && request.text && request.textMax > 0) {
    request.text[0] = 0;
    const int columnId = GetColumnIdAt(request.subItem);
    if (item && request.row < GetVisibleCount() && columnId >= 0) item->GetColumnText(request, columnId);
  }
  if (checkBoxes_ && item && !(item->UseExtensions && !item->DisplayCheckbox)) {
    request.mask |= ListDisplayInfo::kState;
    request.stateMask = ListDisplayInfo::kStateImageMask;
    request.state = ListDisplayInfo::StateImage(item->Checked ? 2 : 1);
  }
  request.image = -1;
}

int AssetListControl::FindRowByPrefix(const std::string& text, int start) const {
  const std::u32string folded = FoldedText::Fold(text);
  AssetListGuard lock;
  const int count = GetVisibleCount();
  if (count == 0 || folded.empty()) return -1;
  if (start < 0 || start >= count) start = 0;
  for (int n = 0; n < count; ++n) {
    const int row = (start + n) % count;
    const CContentLabelItem* item = GetItem(RowToItemIndex(row));
    if (item && NameStartsWith(*item, folded)) return row;
  }
  return -1;
}

bool AssetListControl::NameStartsWith(const CContentLabelItem& item, std::u32string_view folded) {
  // The names are UTF-8, as the list shows them: compared as text, never through the code page,
  // which has no letters of most scripts.
  return FoldedText::StartsWith(item.info.name.Text(), folded);
}

std::string AssetListControl::BeginDrag(const std::vector<int>& rows) {
  AssetListGuard lock;
  AssetDragPayload payload;
  payload.processId = platform::CurrentProcessId();
  payload.listId = listId_;
  dragged_.clear();
  for (int row : rows) {
    const CContentLabelItem* item = GetItem(RowToItemIndex(row));
    if (!item) continue;
    payload.rows.push_back({item->kuid, row});
    dragged_.push_back({row, item->kuid, item->info.name.Text() ? item->info.name.Text() : "", item});
  }
  return EncodeAssetDragPayload(payload);
}

std::vector<int> AssetListControl::DraggedRows() const {
  AssetListGuard lock;
  std::vector<int> rows;
  for (const DraggedItem& dragged : dragged_)
    if (const int row = RowOfItem(dragged.item); row >= 0) rows.push_back(row);
  return rows;
}

int AssetListControl::RowOfRowItem(const CContentLabelItem* item) const {
  AssetListGuard lock;
  return RowOfItem(item);
}

void AssetListControl::EndDrag() {
  AssetListGuard lock;
  dragged_.clear();
}

// ---- row tests ----

template <typename Test>
bool AssetListControl::RowTest(int row, Test test) const {
  if (row < 0) return false;
  AssetListGuard lock;
  const CContentLabelItem* item = GetItem(RowToItemIndex(row));
  return item && test(*item);
}

// ---- rows a command holds ----

uint64_t AssetListControl::HoldRows(const std::vector<const CContentLabelItem*>& rows) {
  AssetListGuard lock;
  std::vector<const CContentLabelItem*> held;
  held.reserve(rows.size());
  for (const CContentLabelItem* row : rows)
    if (PositionOf(row) >= 0) held.push_back(row);
  holds_.emplace_back(++lastHold_, std::move(held));
  return lastHold_;
}

std::vector<const CContentLabelItem*> AssetListControl::HeldRows(uint64_t hold) const {
  AssetListGuard lock;
  std::vector<const CContentLabelItem*> rows;
  for (const auto& [id, held] : holds_)
    if (id == hold)
      for (const CContentLabelItem* row : held)
        if (row) rows.push_back(row);
  return rows;
}

void AssetListControl::ReleaseHold(uint64_t hold) {
  AssetListGuard lock;
  std::erase_if(holds_, [hold](const auto& entry) { return entry.first == hold; });
}

bool AssetListControl::IsRowInstalled(int row) const { return RowTest(row, [](auto& i) { return i.IsInstalled(); }); }
bool AssetListControl::IsRowEnabled(int row) const { return RowTest(row, [](auto& i) { return i.IsEnabled(); }); }
bool AssetListControl::IsRowOnDownloadService(int row) const {
  return RowTest(row, [](auto& i) { return i.IsOnDownloadService(); });
}
bool AssetListControl::IsRowBuiltIn(int row) const { return RowTest(row, [](auto& i) { return i.IsBuiltIn(); }); }
bool AssetListControl::IsRowArchived(int row) const { return RowTest(row, [](auto& i) { return i.IsArchived(); }); }
bool AssetListControl::IsRowModified(int row) const { return RowTest(row, [](auto& i) { return i.IsModified(); }); }
bool AssetListControl::IsRowUpToDate(int row) const { return RowTest(row, [](auto& i) { return i.IsUpToDate(); }); }
bool AssetListControl::IsRowOpenForEdit(int row) const { return RowTest(row, [](auto& i) { return i.IsOpenForEdit(); }); }
bool AssetListControl::IsRowCloned(int row) const { return RowTest(row, [](auto& i) { return i.IsCloned(); }); }
bool AssetListControl::IsRowReskin(int row) const { return RowTest(row, [](auto& i) { return i.IsReskin(); }); }
bool AssetListControl::IsRowMissingDependencies(int row) const {
  KUID kuid;
  return RowKUID(row, kuid) && KELHasMissingDependencies(kuid, false);
}
bool AssetListControl::IsRowFaulty(int row) const {
  KUID kuid;
  return RowKUID(row, kuid) && KELIsAssetBroken(kuid);
}
bool AssetListControl::IsRowFaultyDependencies(int row) const {
  KUID kuid;
  return RowKUID(row, kuid) && KELHasBrokenDependency(kuid);
}

// The database is asked after the list lock is given up: a worker may hold the database's
// lock while it waits for the list's.
bool AssetListControl::RowKUID(int row, KUID& kuid) const {
  if (row < 0) return false;
  AssetListGuard lock;
  const CContentLabelItem* item = GetItem(RowToItemIndex(row));
  if (!item) return false;
  kuid = item->kuid;
  return true;
}

std::string AssetListControl::GetRowCategoryClass(int row) const {
  if (row < 0) return {};
  AssetListGuard lock;
  const CContentLabelItem* item = GetItem(RowToItemIndex(row));
  return item ? std::string(item->info.categoryClass.Text()) : std::string();
}

StripFlags AssetListControl::GetRowStripFlags(int row) const {
  StripFlags flags;
  KUID kuid;
  {
    AssetListGuard lock;
    const CContentLabelItem* item = row < 0 ? nullptr : GetItem(RowToItemIndex(row));
    if (!item) return flags;
    flags = StripFlagsOf(*item, false, false, false);
    kuid = item->kuid;
  }
  flags.missingDependencies = KELHasMissingDependencies(kuid, false);
  flags.faulty = KELIsAssetBroken(kuid);
  flags.faultyDependencies = KELHasBrokenDependency(kuid);
  return flags;
}

}  // namespace gantrel
