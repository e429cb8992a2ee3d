#pragma once
// What the application asks of the main view's filter tab control.
namespace gantrel {

class FilterTabAccess {
 public:
  virtual ~FilterTabAccess() = default;
  // Whether the control exists as a window.
  virtual bool IsWindow() const = 0;
  // Selects the tab of that filter (-1: none).
  virtual void SetCurSel(int index) = 0;
};

}  // namespace gantrel
