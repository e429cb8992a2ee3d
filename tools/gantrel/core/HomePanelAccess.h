#pragma once
// What the application asks of the activity panel host.
namespace gantrel {

class HomePanelAccess {
 public:
  virtual ~HomePanelAccess() = default;
  // Lets every activity panel save its state before the program closes.
  virtual void PrepareToClose() = 0;
};

}  // namespace gantrel
