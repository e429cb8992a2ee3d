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
  positionOf_.emplace(row, Now(position));
  if (!row) return;
  if (auto [found, added] = firstOfVersion_.emplace(kuid, Now(position)); !added) ++found->second.rows;
  if (auto [found, added] = firstOfAnyVersion_.emplace(kuid, Now(position)); !added) ++found->second.rows;
  // Every parent up the chain has this row below it; rows are read in order, so the last read
  // is the last position. A parent stands before its rows, so one not read yet is not a row and
  // is not followed (nor read). A chain longer than the rows is a loop and ends there.
  size_t steps = 0;
  for (const CContentLabelItem* p = parent; p && steps <= chainLimit && positionOf_.count(p); p = parentOf(p), ++steps)
    lastBelow_[p] = Now(position);
}

void RowLookup::Clear() {
  firstOfVersion_.clear();
  firstOfAnyVersion_.clear();
  positionOf_.clear();
  lastBelow_.clear();
  changes_.clear();
  read_ = 0;
  valid_ = true;
}

void RowLookup::Sync(const std::vector<CContentLabelItem*>& rows) {
  // Reading the tables afresh costs the rows; a position read costs the log: the log is let grow
  // to a bound that keeps the two costs of one insertion alike.
  if (!valid_ || read_ > rows.size() || changes_.size() > LogLimit(rows.size())) Clear();
  const auto parentOf = [](const CContentLabelItem* p) { return p->ParentItem; };
  for (; read_ < rows.size(); ++read_) {
    const CContentLabelItem* row = rows[read_];
    Read(row, row ? row->kuid : KUID(), row ? row->ParentItem : nullptr, static_cast<int>(read_), rows.size(),
         parentOf);
  }
}

void RowLookup::ReadCopies(const std::vector<RowCopy>& rows) {
  Clear();
  positionOf_.reserve(rows.size());
  firstOfVersion_.reserve(rows.size());
  firstOfAnyVersion_.reserve(rows.size());
  // A parent followed up the chain is a row read already: its copy is the one at its position.
  const auto parentOf = [&](const CContentLabelItem* p) {
    return rows[static_cast<size_t>(positionOf_.find(p)->second.position)].parent;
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
    if (auto [found, added] = table.emplace(key, Now(from)); !added) {
      const uint32_t count = found->second.rows + 1;
      if (Current(found->second) > from) found->second = Now(from);
      found->second.rows = count;
    }
  };
  const CContentLabelItem* row = rows[at];
  takeFirst(positionOf_, row);
  if (row) {
    takeFirst(firstOfVersion_, row->kuid);
    takeFirst(firstOfAnyVersion_, row->kuid);
    size_t steps = 0;
    for (const CContentLabelItem* p = row->ParentItem; p && steps <= rows.size() && positionOf_.count(p);
         p = p->ParentItem, ++steps)
      if (auto [found, added] = lastBelow_.emplace(p, Now(from)); !added && Current(found->second) < from)
        found->second = Now(from);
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
    const auto found = table.find(kuid);
    return found != table.end() && (found->second.rows > 1 ? Current(found->second) != at : true);
  };
  for (size_t i = gone.size(); i-- > 0;) {
    const CContentLabelItem* row = gone[i];
    const int was = static_cast<int>(positions[i]);
    if (!row || row->ParentItem || lastBelow_.count(row) || PositionOf(row) != was ||
        !droppable(firstOfVersion_, row->kuid, was) || !droppable(firstOfAnyVersion_, row->kuid, was)) {
      Invalidate();
      return;
    }
  }
  // Taken out from the last up, so that each logged position is the row's at its turn.
  const auto dropFromKey = [](auto& table, const KUID& kuid) {
    const auto found = table.find(kuid);
    if (--found->second.rows == 0) table.erase(found);
  };
  for (size_t i = gone.size(); i-- > 0;) {
    const CContentLabelItem* row = gone[i];
    positionOf_.erase(row);
    dropFromKey(firstOfVersion_, row->kuid);
    dropFromKey(firstOfAnyVersion_, row->kuid);
    changes_.push_back(-(static_cast<int>(positions[i]) + 1));
  }
  read_ = rows.size();
}

int RowLookup::FirstOfVersion(const KUID& kuid) const {
  const auto found = firstOfVersion_.find(kuid);
  return found == firstOfVersion_.end() ? -1 : Current(found->second);
}

int RowLookup::RowsOfVersion(const KUID& kuid) const {
  const auto found = firstOfVersion_.find(kuid);
  return found == firstOfVersion_.end() ? 0 : static_cast<int>(found->second.rows);
}

int RowLookup::FirstOfAnyVersion(const KUID& kuid) const {
  const auto found = firstOfAnyVersion_.find(kuid);
  return found == firstOfAnyVersion_.end() ? -1 : Current(found->second);
}

int RowLookup::PositionOf(const CContentLabelItem* row) const {
  const auto found = positionOf_.find(row);
  return found == positionOf_.end() ? -1 : Current(found->second);
}

int RowLookup::LastBelow(const CContentLabelItem* row, int position) const {
  const auto found = lastBelow_.find(row);
  return found == lastBelow_.end() ? position : std::max(Current(found->second), position);
}

}  // namespace gantrel
