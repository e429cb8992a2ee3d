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

  // What the main view asks of the dialog (nothing by default).
  // Loads the saved filter at that index into the rows and applies it (-1: nothing).
  virtual void LoadFilter(int) {}
  // Marks that the next search comes from a filter tab (the list takes the focus after it).
  virtual void SetLoadingFilter(bool) {}
  // The main list's selection kept before the list changes, and put back after a result.
  virtual void RememberSelection() {}
  virtual void RestoreSelection() {}
  // The busy animation: stopped (and closed) when a result came, repainted after it, held
  // while the main list switches its view and let go again.
  virtual void StopAnimation() {}
  virtual void RepaintAnimation() {}
  virtual void SuspendAnimation() {}
  virtual void ContinueAnimation() {}
};

}  // namespace gantrel
