#pragma once
// What the application reads of an asset list's columns to save its layout: which columns
// are shown, their widths, the sort state and the header order. The list control implements
// it.
#include <vector>

namespace gantrel {

class ColumnListAccess {
 public:
  virtual ~ColumnListAccess() = default;
  virtual bool IsColumnVisible(int columnId) const = 0;
  // The column's width in pixels, -1 when the list has none for it.
  virtual int GetColumnWidth(int columnId) const = 0;
  virtual bool IsSortEnabled() const = 0;
  virtual int GetSortColumn() const = 0;
  virtual bool IsSortAscending() const = 0;
  // The header's column positions in display order.
  virtual std::vector<int> GetColumnOrder() const = 0;
};

}  // namespace gantrel
