#pragma once
// What the main frame's decisions ask of the program around them: the views and panels, the
// asset database with the network layer, the application object, and the frame's own window.
// The program wires the real ones; tests put recording fakes in their place.
#include "Geometry.h"
#include "WindowPlacement.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gantrel {

struct AssetListItem;

// The main asset view, the panel host and the dialogs the frame runs.
class FrameViews {
 public:
  virtual ~FrameViews() = default;
  // The main view opens the asset database and starts its search worker.
  virtual void ConnectToDatabase() = 0;
  // The panel host makes its activity panels.
  virtual void CreatePanels() = 0;
  // The search worker stops once its results were read, and ends.
  virtual void StopAssetThread() = 0;
  // Timer steps: finished search results into the main list, pending thumbnails, the details
  // panel's asset read again.
  virtual void CollectSearchResults() = 0;
  virtual void ProcessPendingThumbnails() = 0;
  virtual void RefreshAssetDetailsPanel() = 0;
  virtual void RebuildFilterTabs(bool apply) = 0;
  // The main list: its selected rows, its rows, and the index's asset count at the last
  // collection of results.
  virtual int SelectedCount() = 0;
  virtual int RowCount() = 0;
  virtual int IndexAssetCount() = 0;
  // Whether the search worker has no search requested and no results left to collect.
  virtual bool SearchWorkerIdle() { return true; }
  // Runs the settings dialog modally on `startPage`; true when it ended with OK.
  virtual bool RunSettingsDialog(int startPage) = 0;
  // Fills the dependency window with the items and shows it modeless; without that window
  // nothing is shown.
  virtual void ShowDependencies(const std::vector<AssetListItem>&) {}
};

// The asset database and the network layer's periodic and closing work.
class FrameEngine {
 public:
  virtual ~FrameEngine() = default;
  virtual bool IsDatabaseLoading() = 0;
  virtual void DatabaseIdle() = 0;
  virtual void NetworkIdle() = 0;
  // Samples the running-time clock the database's timers read.
  virtual void SampleRunningTime() = 0;
  // Whether the download-service client's update search, or its asset-list download, exists
  // and is not done.
  virtual bool IsUpdateSearchRunning() = 0;
  virtual bool IsAssetListDownloadRunning() = 0;
  // Stops the database's threads, writes what is pending and lets go of the lock. May run on
  // a worker thread.
  virtual void CloseDatabase() = 0;
  virtual void ReleaseFolderDatabases() = 0;
};

// The application object's services.
class FrameApplication {
 public:
  virtual ~FrameApplication() = default;
  // The panels save their state and the main list's layout is saved.
  virtual void PrepareToClose() = 0;
  // Stops and joins the workers of the panels and the views (dependency lookups, downloads,
  // uploads, the main list's sorting), before the database closes; none starts again.
  virtual void StopPanelWorkers() = 0;
  virtual void AutoLogIn() = 0;
  // Resumes the panel lists' paused dependency lookups (and clears the notification).
  virtual void ReleasePanelWorkers() = 0;
  virtual void UpdateCaptionHeight() = 0;
  virtual void DeleteBannerCache() = 0;
  // The command line a second instance left, and what the application does with one.
  virtual std::string SharedCommandLine() = 0;
  virtual void ProcessCommandLineRequest(const std::string& commandLine) = 0;
};

// The frame's window: what the decisions do to it.
class FrameWindow {
 public:
  virtual ~FrameWindow() = default;
  // Moves and sizes the frame, on top of the others.
  virtual void MoveFrame(const Rect& r) = 0;
  // The bars' docking state, as bytes; an empty or unreadable state leaves the bars alone.
  virtual std::string SaveBarState() = 0;
  virtual void LoadBarState(const std::string& state) = 0;
  virtual FrameState GetFrameState() = 0;
  virtual void ShowNormal() = 0;
  // The rectangle the frame has when neither minimised nor maximised; false when unknown.
  virtual bool GetNormalRect(Rect& r) = 0;
  // Puts the frame at a stored placement's normal rectangle.
  virtual void ApplyPlacement(const WindowPlacement& p) = 0;
  // Shows the frame, brings it to the foreground and paints it.
  virtual void ShowAndActivate() = 0;
  virtual void HideFrame() = 0;
  // Destroys the frame; the application's exit follows.
  virtual void CloseFrame() = 0;
  // Stops and joins the frame's own workers (its commands' reader of configurations) before the
  // database closes; none starts again.
  virtual void StopFrameWorkers() = 0;
  virtual int PanelColumnWidth() = 0;
  // The notification bar: shown or hidden (the frame's layout done again at once), its
  // colours, its text and click message (repainted).
  virtual void ShowNotifyBar(bool show) = 0;
  virtual void SetNotifyColours(Colour top, Colour bottom, Colour text) = 0;
  virtual void SetNotifyText(const std::string& text, uint32_t clickMessage) = 0;
  // Sets the status line and repaints the status bar at once.
  virtual void SetStatusLine(const std::string& text) = 0;
  // The network-speed bar repaints at once, then moves its samples one place on.
  virtual void RefreshSpeedBar() = 0;
  virtual void ShiftSpeedBar() = 0;
  // The menu bar opens the menu of that access key; false when none has it.
  virtual bool OpenMenuByMnemonic(char key) = 0;
  // The results window.
  virtual void ClearResults() = 0;
  virtual void ShowResults(size_t successCount, uint32_t titleId) = 0;
};

}  // namespace gantrel
