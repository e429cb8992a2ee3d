#pragma once
// The look-up tables of an asset list's rows, kept beside the row array so that finding a row
// costs one look-up and not a walk along the rows: the first row of each version of an asset
// (the whole KUID), the first row of any version of it (KUIDs compared without their versions),
// the position of each row object, and for each row with rows below it in the tree the position
// of the last of them. The list tells the tables of every change:
// rows added at the end are read on the next Sync, a row put in the middle (Inserted) is noted
// in a log of insertions that every position read from the tables is carried through, and any
// other change (removal, reorder, sort, new rows) drops the tables (Invalidate) so that the
// next Sync reads the rows afresh. The log keeps a row put in under a parent near the top of a
// long list from rewriting the position of every row after it: the tables are read afresh only
// once the log has grown to about ten times the square root of the rows, so an insertion costs
// that much, not the length of the list. A row's KUID is taken as it stood when the row was
// read. A parent stands before the rows below it (the list keeps that order): a parent not read
// yet is taken for no row, and is never followed.
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "values/KUID.h"

namespace gantrel {

class CContentLabelItem;

class RowLookup {
 public:
  // Forgets the tables; the next Sync reads every row.
  void Invalidate() {
    valid_ = false;
    read_ = 0;
  }
  // Reads the rows added at the end since the last Sync (all of them after Invalidate, or
  // once the log of insertions is long).
  void Sync(const std::vector<CContentLabelItem*>& rows);
  // The row at `at` was put in before rows that were read already: their positions move up one.
  // `rows` is the array with the new row in it.
  void Inserted(const std::vector<CContentLabelItem*>& rows, size_t at);

  // Position of the first row of that very version (the whole KUID compared); -1 when none. The
  // tables must be in step (Sync).
  int FirstOfVersion(const KUID& kuid) const;
  // Position of the first row of any version of that asset (the version not compared); -1 when
  // none. The tables must be in step (Sync).
  int FirstOfAnyVersion(const KUID& kuid) const;
  // Position of the row object (its first), -1 when it is not a row.
  int PositionOf(const CContentLabelItem* row) const;
  // The last position at or after `position` of a row with `row` among itself and its parents:
  // `position` when no row below it follows.
  int LastBelow(const CContentLabelItem* row, int position) const;

 private:
  struct AssetHash {
    size_t operator()(const KUID& kuid) const;
  };
  struct AssetEqual {
    bool operator()(const KUID& a, const KUID& b) const { return a.EqualsIgnoringVersion(b); }
  };
  struct VersionHash {
    size_t operator()(const KUID& kuid) const;
  };
  struct RowHash {
    size_t operator()(const CContentLabelItem* row) const;
  };
  // A position as it stood once `logged` insertions were in the log.
  struct Place {
    int position = 0;
    uint32_t logged = 0;
  };

  void Read(const CContentLabelItem* row, int position, size_t chainLimit);
  Place Now(int position) const { return {position, static_cast<uint32_t>(inserts_.size())}; }
  // The place's position now, carried through the insertions logged after it.
  int Current(Place place) const;

  bool valid_ = false;
  size_t read_ = 0;  // rows read, from the first
  // Positions of the rows put in before rows read already, in order, since the tables were
  // last read afresh.
  std::vector<int> inserts_;
  std::unordered_map<KUID, Place, VersionHash> firstOfVersion_;
  std::unordered_map<KUID, Place, AssetHash, AssetEqual> firstOfAnyVersion_;
  std::unordered_map<const CContentLabelItem*, Place, RowHash> positionOf_;
  std::unordered_map<const CContentLabelItem*, Place, RowHash> lastBelow_;
};

}  // namespace gantrel
