#pragma once
// What the application asks of the activity panel host.
#include <vector>

#include "values/KUID.h"

namespace gantrel {

class HomePanelAccess {
 public:
  virtual ~HomePanelAccess() = default;
  // Lets every activity panel save its state before the program closes.
  virtual void PrepareToClose() = 0;
  // Stops and joins the workers of every activity panel (their lists' dependency lookups, the
  // downloads' and uploads' own) before the database closes; none starts again.
  virtual void StopWorkers() {}
  // Pause and resume the dependency-lookup workers of every activity panel.
  virtual void PauseDependencyExpanders() = 0;
  virtual void ResumeDependencyExpanders() = 0;
  // When the asset-details panel exists, it shows the main list's current selection.
  virtual void ShowSelectionDetails() = 0;
  // The Asset Details command: the details panel shows the selection and opens.
  virtual void OpenSelectionDetails() { ShowSelectionDetails(); }
  // The main list's selection added to the downloads, uploads or archiver panel, which opens
  // (the Download, Upload and Archive commands); a host without those panels does nothing.
  virtual void AddSelectionToDownloads() {}
  virtual void AddSelectionToUploads() {}
  virtual void AddSelectionToArchiver() {}

  // What the main view asks of the host (nothing by default).
  // Makes the activity panels (once, after the frame exists).
  virtual void CreatePanels() {}
  // Whether the search panel (whose dialog holds the search rows) exists yet; the search
  // worker waits for it.
  virtual bool SearchPanelExists() const { return true; }
  // Sets the search panel's title icon (256 idle, 261 searching).
  virtual void SetSearchPanelIcon(int) {}
  // Every panel row of that asset read again and redrawn.
  virtual void RefreshAsset(const KUID&) {}
  // Every panel row of these assets read again and redrawn, in one pass over each panel's list
  // (one asset after another unless the host does better).
  virtual void RefreshAssets(const std::vector<KUID>& kuids) {
    for (const KUID& kuid : kuids) RefreshAsset(kuid);
  }
  // The asset details panel's dialog reads its asset again (timer step).
  virtual void RefreshAssetDetails() {}
  // The asset details panel's picture shown again when it shows that asset.
  virtual void RefreshAssetThumbnail(const KUID&) {}
};

}  // namespace gantrel
