#pragma once
// What the application asks of the search panel's dialog: its criterion rows.
#include "CFilter.h"

#include <vector>

namespace gantrel {

class SearchDialogAccess {
 public:
  virtual ~SearchDialogAccess() = default;
  // The rows in row order (a date row holds its date as "%d/%m/%Y").
  virtual std::vector<CFilter> GetCriterionRows() const = 0;
  // Applies the current search again (nothing by default).
  virtual void ApplySearch() {}
};

}  // namespace gantrel
