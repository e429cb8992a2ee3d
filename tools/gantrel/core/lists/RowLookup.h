#pragma once
// The look-up tables of an asset list's rows, kept beside the row array so that finding a row
// costs one look-up and not a walk along the rows: the first row of each version of an asset
// (the whole KUID), the first row of any version of it (KUIDs compared without their versions),
// the position of each row object, and for each row with rows below it in the tree the position
// of the last of them. The list tells the tables of every change:
// rows added at the end are read on the next Sync; a row put in the middle (Inserted) and rows
// taken out (Removed) are noted in a log of changes that every position read from the tables is
// carried through; any other change (reorder, sort, new rows) drops the tables (Invalidate) so
// that the next Sync reads the rows afresh. The log keeps a row put in under a parent near the top
// of a long list, or a few rows deleted from it, from rewriting the position of every row after
// them: the tables are read afresh only once the log has grown to about ten times the square root
// of the rows, so a change costs that much, not the length of the list. A row's KUID is taken as
// it stood when the row was read. A parent stands before the rows below it (the list keeps that
// order): a parent not read yet is taken for no row, and is never followed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FlatHashTable.h"
#include "values/KUID.h"

namespace gantrel {

class CContentLabelItem;

class RowLookup {
 public:
  // What the tables read of a row, copied under the lock that guards the rows: the tables of a
  // new order can then be read away from the rows, on another thread (ReadCopies).
  struct RowCopy {
    const CContentLabelItem* row = nullptr;
    const CContentLabelItem* parent = nullptr;  // compared and looked up, never read
    KUID kuid;
  };

  // Forgets the tables; the next Sync reads every row.
  void Invalidate() {
    valid_ = false;
    read_ = 0;
  }
  // Reads the rows added at the end since the last Sync (all of them after Invalidate, or
  // once the log of insertions is long).
  void Sync(const std::vector<CContentLabelItem*>& rows);
  // Reads the tables afresh from copies of the rows, in their order, reading no row (any thread):
  // the tables are then in step with rows that stand in that order, as a Sync would leave them.
  // A list sorted in the background has its new order's tables read beside the sort, so that
  // the window's thread, putting the order in, need not read them.
  void ReadCopies(const std::vector<RowCopy>& rows);
  // The row at `at` was put in before rows that were read already: their positions move up one.
  // `rows` is the array with the new row in it.
  void Inserted(const std::vector<CContentLabelItem*>& rows, size_t at);
  // The rows at `positions` (ascending, as they stood before) were taken out; `rows` is the
  // array without them, `gone` the rows taken out, in the same order. Rows of a tree (a row
  // below another or with rows below it), the first of an asset of which another row stays, and
  // more changes than the log holds drop the tables instead.
  void Removed(const std::vector<CContentLabelItem*>& rows, const std::vector<size_t>& positions,
               const std::vector<CContentLabelItem*>& gone);

  // Position of the first row of that very version (the whole KUID compared); -1 when none. The
  // tables must be in step (Sync).
  int FirstOfVersion(const KUID& kuid) const;
  // How many rows of that very version were read (the whole KUID compared). The tables must be
  // in step (Sync).
  int RowsOfVersion(const KUID& kuid) const;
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
  // A position as it stood once `logged` changes were in the log; in the tables of first rows,
  // `rows` counts the rows of that key read (the first row of a key is only known to be the
  // last once the count says so).
  struct Place {
    int position = 0;
    uint32_t logged = 0;
    uint32_t rows = 1;
  };

  // Reads the row at `position`: its KUID and parent given, and the parent of a parent already
  // read given by parentOf.
  template <typename ParentOf>
  void Read(const CContentLabelItem* row, const KUID& kuid, const CContentLabelItem* parent, int position,
            size_t chainLimit, ParentOf parentOf);
  void Clear();
  // Room for the tables of `rows` rows.
  void Reserve(size_t rows);
  Place Now(int position) const { return {position, static_cast<uint32_t>(changes_.size()), 1}; }
  // The place's position now, carried through the changes logged after it.
  int Current(Place place) const;
  // The log's bound for a list of `rows` rows.
  static size_t LogLimit(size_t rows);

  bool valid_ = false;
  size_t read_ = 0;  // rows read, from the first
  // The changes since the tables were last read afresh, in order: a row put in at position p
  // (before rows read already) is logged as p, a row taken out of position p as -(p + 1).
  std::vector<int> changes_;
  // Flat tables: a list's tables are dropped whole with a few blocks, never a block a row.
  FlatHashTable<KUID, Place, VersionHash> firstOfVersion_;
  FlatHashTable<KUID, Place, AssetHash, AssetEqual> firstOfAnyVersion_;
  FlatHashTable<const CContentLabelItem*, Place, RowHash> positionOf_;
  FlatHashTable<const CContentLabelItem*, Place, RowHash> lastBelow_;
};

}  // namespace gantrel
