#pragma once
// The look-up tables of an asset list's rows, kept beside the row array so that finding a row
// costs one look-up and not a walk along the rows: the first row of each asset (KUIDs compared
// without their versions), the position of each row object, and for each row with rows below
// it in the tree the position of the last of them. The list tells the tables of every change:
// rows added at the end are read on the next Sync, a row put in the middle shifts the positions
// after it (Inserted), and any other change (removal, reorder, sort, new rows) drops the tables
// (Invalidate) so that the next Sync reads the rows afresh. A row's KUID is taken as it stood
// when the row was read. A parent stands before the rows below it (the list keeps that order):
// a parent not read yet is taken for no row, and is never followed.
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
  // Reads the rows added at the end since the last Sync (all of them after Invalidate).
  void Sync(const std::vector<CContentLabelItem*>& rows);
  // The row at `at` was put in before rows that were read already: their positions move up one.
  // `rows` is the array with the new row in it.
  void Inserted(const std::vector<CContentLabelItem*>& rows, size_t at);

  // Position of the first row of that asset (the version not compared); -1 when none. The
  // tables must be in step (Sync).
  int FirstOfAsset(const KUID& kuid) const;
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
  struct RowHash {
    size_t operator()(const CContentLabelItem* row) const;
  };

  void Read(const CContentLabelItem* row, int position, size_t chainLimit);

  bool valid_ = false;
  size_t read_ = 0;  // rows read, from the first
  std::unordered_map<KUID, int, AssetHash, AssetEqual> firstOfAsset_;
  std::unordered_map<const CContentLabelItem*, int, RowHash> positionOf_;
  std::unordered_map<const CContentLabelItem*, int, RowHash> lastBelow_;
};

}  // namespace gantrel
