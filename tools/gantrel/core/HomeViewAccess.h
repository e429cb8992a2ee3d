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
  // The selection commands of the main list.
  virtual void OnSelectAll() = 0;
  virtual void OnInvertSelection() = 0;
  // Switches the main list's selection notifications off (false) or on (true).
  virtual void EnableSelectionNotify(bool enable) = 0;
  // Clears the selected state of every row of the main list.
  virtual void ClearSelection() = 0;
};

}  // namespace gantrel
