#pragma once
// The main asset list's column layout as the profile keeps it below "Settings\Columns": per
// column whether it is shown and its width, the sort state and the header order. The frame
// saves it when the program closes; the main view reads it when its list is made.
#include "AssetColumns.h"

#include <array>
#include <vector>

namespace gantrel {

class AssetListControl;
class ColumnListAccess;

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

// Puts a layout on a list that holds the eleven columns in their default order: hidden columns
// leave the header, the others take their widths, and the sort state is set. The header order
// is the window's to apply (its header moves sections).
void ApplyColumnLayout(const ColumnLayout& layout, AssetListControl& list);

// The profile key name of a column kind ("Status"), null for another number.
const char* ColumnKeyName(int columnId);

}  // namespace gantrel
