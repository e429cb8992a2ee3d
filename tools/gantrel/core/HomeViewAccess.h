#pragma once
// What the application asks of the main asset view.
namespace gantrel {

class ColumnListAccess;

class HomeViewAccess {
 public:
  virtual ~HomeViewAccess() = default;
  // Redraws the rows that are selected.
  virtual void UpdateSelectedItems() = 0;
  // The main asset list; null before it exists.
  virtual const ColumnListAccess* GetAssetList() const = 0;
};

}  // namespace gantrel
