#include "RowLookup.h"

#include <algorithm>
#include <cmath>

#include "CContentLabelItem.h"
#include "brov/base/KeyedHash.h"

namespace gantrel {

size_t RowLookup::AssetHash::operator()(const KUID& kuid) const {
  // KUIDs come from saved lists and server replies: the keyed hash, over the two members that
  // name the asset.
  return static_cast<size_t>(
      Brov::KeyedHash::Numbers(static_cast<uint32_t>(kuid.userid), static_cast<uint32_t>(kuid.contentid), 0));
}

size_t RowLookup::VersionHash::operator()(const KUID& kuid) const {
  return static_cast<size_t>(Brov::KeyedHash::Numbers(
      static_cast<uint32_t>(kuid.userid), static_cast<uint32_t>(kuid.contentid), static_cast<uint32_t>(kuid.version)));
}

size_t RowLookup::RowHash::operator()(const CContentLabelItem* row) const {
  return static_cast<size_t>(Brov::KeyedHash::Word(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(row))));
}

int RowLookup::Current(Place place) const {
  int position = place.position;
  for (size_t i = place.logged; i < changes_.size(); ++i) {
    const int at = changes_[i];
    if (at >= 0)
      position += position >= at ? 1 : 0;
    else
      position -= position > -(at + 1) ? 1 : 0;
  }
  return position;
}

size_t RowLookup::LogLimit(size_t rows) {
  return 64 + 10 * static_cast<size_t>(std::sqrt(static_cast<double>(rows)));
}

template <typename ParentOf>
void RowLookup::Read(const CContentLabelItem* row, const KUID& kuid, const CContentLabelItem* parent, int position,
                     size_t chainLimit, ParentOf parentOf) {
  positionOf_.Emplace(row, Now(position));
  if (!row) return;
  if (auto [found, added] = firstOfVersion_.Emplace(kuid, Now(position)); !added) ++found->rows;
  if (auto [found, added] = firstOfAnyVersion_.Emplace(kuid, Now(position)); !added) ++found->rows;
  // Every parent up the chain has this row below it; rows are read in order, so the last read
  // is the last position. A parent stands before its rows, so one not read yet is not a row and
  // is not followed (nor read). A chain longer than the rows is a loop and ends there.
  size_t steps = 0;
  for (const CContentLabelItem* p = parent; p && steps <= chainLimit && positionOf_.Contains(p); p = parentOf(p), ++steps)
    lastBelow_[p] = Now(position);
}

void RowLookup::Reserve(size_t rows) {
  positionOf_.Reserve(rows);
  firstOfVersion_.Reserve(rows);
  firstOfAnyVersion_.Reserve(rows);
}

void RowLookup::Clear() {
  firstOfVersion_.Clear();
  firstOfAnyVersion_.Clear();
  positionOf_.Clear();
  lastBelow_.Clear();
  changes_.clear();
  read_ = 0;
  valid_ = true;
}

void RowLookup::Sync(const std::vector<CContentLabelItem*>& rows) {
  // Reading the tables afresh costs the rows; a position read costs the log: the log is let grow
  // to a bound that keeps the two costs of one insertion alike.
  if (!valid_ || read_ > rows.size() || changes_.size() > LogLimit(rows.size())) {
    Clear();
    Reserve(rows.size());
  }
  const auto parentOf = [](const CContentLabelItem* p) { return p->ParentItem; };
  for (; read_ < rows.size(); ++read_) {
    const CContentLabelItem* row = rows[read_];
    Read(row, row ? row->kuid : KUID(), row ? row->ParentItem : nullptr, static_cast<int>(read_), rows.size(),
         parentOf);
  }
}

void RowLookup::ReadCopies(const std::vector<RowCopy>& rows) {
  Clear();
  Reserve(rows.size());
  // A parent followed up the chain is a row read already: its copy is the one at its position.
  const auto parentOf = [&](const CContentLabelItem* p) {
    return rows[static_cast<size_t>(positionOf_.Find(p)->position)].parent;
  };
  for (; read_ < rows.size(); ++read_) {
    const RowCopy& copy = rows[read_];
    Read(copy.row, copy.kuid, copy.parent, static_cast<int>(read_), rows.size(), parentOf);
  }
}

void RowLookup::Inserted(const std::vector<CContentLabelItem*>& rows, size_t at) {
  if (!valid_ || read_ + 1 != rows.size() || at >= rows.size()) {
    Invalidate();
    return;
  }
  // The rows from `at` on moved up one place: the log carries every position read after this.
  changes_.push_back(static_cast<int>(at));
  const int from = static_cast<int>(at);
  // The new row: the first of its version, of its asset or of its object when it stands before the
  // one known.
  const auto takeFirst = [&](auto& table, const auto& key) {
    if (auto [found, added] = table.Emplace(key, Now(from)); !added) {
      const uint32_t count = found->rows + 1;
      if (Current(*found) > from) *found = Now(from);
      found->rows = count;
    }
  };
  const CContentLabelItem* row = rows[at];
  takeFirst(positionOf_, row);
  if (row) {
    takeFirst(firstOfVersion_, row->kuid);
    takeFirst(firstOfAnyVersion_, row->kuid);
    size_t steps = 0;
    for (const CContentLabelItem* p = row->ParentItem; p && steps <= rows.size() && positionOf_.Contains(p);
         p = p->ParentItem, ++steps)
      if (auto [found, added] = lastBelow_.Emplace(p, Now(from)); !added && Current(*found) < from)
        *found = Now(from);
  }
  read_ = rows.size();
}

void RowLookup::Removed(const std::vector<CContentLabelItem*>& rows, const std::vector<size_t>& positions,
                        const std::vector<CContentLabelItem*>& gone) {
  if (!valid_ || read_ != rows.size() + positions.size() || positions.size() != gone.size() ||
      changes_.size() + positions.size() > LogLimit(rows.size())) {
    Invalidate();
    return;
  }
  // Each row's entries go, checked first: an empty row, a row of a tree, a row not where the
  // tables have it, or the first row of a key that keeps other rows would need the rows read
  // again.
  const auto droppable = [&](const auto& table, const KUID& kuid, int at) {
    const auto* found = table.Find(kuid);
    return found && (found->rows > 1 ? Current(*found) != at : true);
  };
  for (size_t i = gone.size(); i-- > 0;) {
    const CContentLabelItem* row = gone[i];
    const int was = static_cast<int>(positions[i]);
    if (!row || row->ParentItem || lastBelow_.Contains(row) || PositionOf(row) != was ||
        !droppable(firstOfVersion_, row->kuid, was) || !droppable(firstOfAnyVersion_, row->kuid, was)) {
      Invalidate();
      return;
    }
  }
  // Taken out from the last up, so that each logged position is the row's at its turn.
  const auto dropFromKey = [](auto& table, const KUID& kuid) {
    auto* found = table.Find(kuid);
    if (--found->rows == 0) table.Erase(kuid);
  };
  for (size_t i = gone.size(); i-- > 0;) {
    const CContentLabelItem* row = gone[i];
    positionOf_.Erase(row);
    dropFromKey(firstOfVersion_, row->kuid);
    dropFromKey(firstOfAnyVersion_, row->kuid);
    changes_.push_back(-(static_cast<int>(positions[i]) + 1));
  }
  read_ = rows.size();
}

int RowLookup::FirstOfVersion(const KUID& kuid) const {
  const Place* found = firstOfVersion_.Find(kuid);
  return found ? Current(*found) : -1;
}

int RowLookup::RowsOfVersion(const KUID& kuid) const {
  const Place* found = firstOfVersion_.Find(kuid);
  return found ? static_cast<int>(found->rows) : 0;
}

int RowLookup::FirstOfAnyVersion(const KUID& kuid) const {
  const Place* found = firstOfAnyVersion_.Find(kuid);
  return found ? Current(*found) : -1;
}

int RowLookup::PositionOf(const CContentLabelItem* row) const {
  const Place* found = positionOf_.Find(row);
  return found ? Current(*found) : -1;
}

int RowLookup::LastBelow(const CContentLabelItem* row, int position) const {
  const Place* found = lastBelow_.Find(row);
  return found ? std::max(Current(*found), position) : position;
}

}  // namespace gantrel
