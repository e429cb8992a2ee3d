#pragma once
// The column ids of the asset lists.
namespace gantrel {

// Column ids of the asset lists (independent of where the user dragged a column).
enum AssetColumn : int {
  kColumnType = 0,
  kColumnStatus = 1,
  kColumnShortKUID = 2,
  kColumnName = 3,
  kColumnAuthor = 4,
  kColumnKUID = 5,
  kColumnInstallTime = 6,
  kColumnModifyTime = 7,
  kColumnRegion = 8,
  kColumnEra = 9,
  kColumnSize = 10,
  kColumnPanelState = 11,
  kColumnRating = 12,
};

}  // namespace gantrel
