#pragma once
// What the application asks of the activity panel host.
namespace gantrel {

class HomePanelAccess {
 public:
  virtual ~HomePanelAccess() = default;
  // Lets every activity panel save its state before the program closes.
  virtual void PrepareToClose() = 0;
  // Pause and resume the dependency-lookup workers of every activity panel.
  virtual void PauseDependencyExpanders() = 0;
  virtual void ResumeDependencyExpanders() = 0;
  // When the asset-details panel exists, it shows the main list's current selection.
  virtual void ShowSelectionDetails() = 0;
  // The main list's selection added to the downloads, uploads or archiver panel; a host
  // without those panels does nothing.
  virtual void AddSelectionToDownloads() {}
  virtual void AddSelectionToUploads() {}
  virtual void AddSelectionToArchiver() {}
};

}  // namespace gantrel
