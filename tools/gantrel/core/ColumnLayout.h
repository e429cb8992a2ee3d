#pragma once
// The main asset list's column layout as the profile keeps it below "Settings\Columns": per
// column whether it is shown and its width, the sort state and the header order. The frame
// saves it when the program closes; the main view reads it when its list is made.
#include <array>
#include <vector>

namespace gantrel {

class ColumnListAccess;

// Column kinds of the main list.
enum ColumnKind : int {
  kColumnType = 0,
  kColumnStatus = 1,
  kColumnName = 3,
  kColumnAuthor = 4,
  kColumnKUID = 5,
  kColumnInstallTime = 6,
  kColumnModifiedTime = 7,
  kColumnRegion = 8,
  kColumnEra = 9,
  kColumnSize = 10,
  kColumnRating = 12,
};

struct ColumnLayout {
  struct Column {
    int id = 0;
    bool visible = true;
    int width = 0;  // pixels; -2 fits the header text; 0 for a column not shown
  };
  static constexpr int kColumnCount = 11;

  // The nine optional columns in their saving order, then Name and Type.
  std::array<Column, kColumnCount> columns{};
  bool sortEnabled = true;
  int sortColumn = 3;  // sorted header position plus 1
  bool ascending = true;
  std::vector<int> order;  // header positions in display order; empty: the default order

  // The layout the profile holds, with the defaults for what it lacks.
  static ColumnLayout Load();
  // Writes what `list` reports.
  static void Save(const ColumnListAccess& list);

  const Column* Find(int columnId) const;
};

// The profile key name of a column kind ("Status"), null for another number.
const char* ColumnKeyName(int columnId);

}  // namespace gantrel
