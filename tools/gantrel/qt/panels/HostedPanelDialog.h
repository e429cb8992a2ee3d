#pragma once
// What an activity panel asks of the dialog it hosts below its caption bar. Each panel's
// dialog implements this (or the panel's own extension below); the panel column reaches the
// dialogs only through it, so a panel works with whichever dialog its factory makes.
//
// The dialog is a widget: Window() is the widget that owns this object, parented to the panel.
// The panel shows, hides and sizes it, and deletes it (through Window()) when it closes.
// Names and signatures match the virtuals of CAutoSizingDialog, so a dialog deriving from it
// overrides both with one function.
#include <cstdint>
#include <string>
#include <vector>

#include "values/KUID.h"

class QWidget;

namespace gantrel {
class AssetListControl;
class CContentLabelItem;
}  // namespace gantrel

namespace gantrel::qt {

// The panel a dialog lives in, as the dialog sees it.
struct PanelLink {
  // The panel's id with the program's dispatcher: WM_USER+0x7C (update list, last parameter
  // the row or -1) and WM_USER+0x7D (summary) go here. 0 before the panel exists.
  uint32_t panelWindow = 0;
  // The dispatcher id of the main window (notifications, results).
  uint32_t mainWindow = 0;
};

class HostedPanelDialog {
 public:
  virtual ~HostedPanelDialog() = default;

  // The dialog's widget, which owns this object.
  virtual QWidget* Window() = 0;
  // Called once, right after the factory made the dialog and before it is shown.
  virtual void SetPanel(const PanelLink& link) { (void)link; }

  // The least height a splitter drag leaves the dialog.
  virtual int MinimumHeight() const = 0;
  // The height the dialog's content wants (0: no preference).
  virtual int GetPanelHeight() { return 0; }
  // Reads what the dialog keeps between runs (its saved list); once, after creation.
  virtual void LoadState() {}
  // Saves what the dialog keeps and frees its tooltips and fonts, before the program closes.
  virtual void PrepareToClose() {}
  // Stops and joins the dialog's own workers and timers before the database closes (its list's
  // workers are the panel host's to stop); none starts again.
  virtual void StopWorkers() {}

  // The summary line the panel writes (archiver: total size; downloads: "%s of %s").
  virtual void SetSummaryText(const std::string& text) { (void)text; }
  // The dialog's two action buttons (downloads: start/clear; uploads: upload/clear; archiver:
  // archive/clear; pick list: view/clear).
  virtual void EnableActionButtons(bool enable) { (void)enable; }
  virtual bool ActionButtonsEnabled() const { return false; }

  // The dialog's asset list (a CListCtrlAssetsPanel); null for a dialog without one.
  virtual AssetListControl* PanelList() { return nullptr; }
  // The list's dependency-lookup worker; a dialog without one leaves these as they are.
  virtual bool HasExpander() const { return false; }
  virtual void PauseExpander() {}
  virtual void ResumeExpander() {}
};

// The downloads panel's dialog.
class DownloadsPanelDialog : public HostedPanelDialog {
 public:
  // The summary found the list empty: back to the idle state.
  virtual void ResetState() {}
  // The summary found rows: the dialog updates its own state from them.
  virtual void UpdateState() {}
  // A download is under way.
  virtual bool IsRunning() const { return false; }
  // The main list's selection goes into the queue.
  virtual void AddSelectedItems() {}
  // A request from the download service's web pages.
  virtual void AddFromWebRequest(const std::string& text, int flag) {
    (void)text;
    (void)flag;
  }
};

// The search panel's dialog.
class SearchPanelDialog : public HostedPanelDialog {
 public:
  // Loads saved filter `index` (0-based into the application's filters; -1 nothing) into the
  // rows and applies it. The panel loads the current filter once the dialog exists.
  virtual void LoadFilter(int index) { (void)index; }
  // Gives the dialog's Save button the focus.
  virtual void FocusSaveButton() {}
  // Puts `text` into the first row as an asset KUID and applies it.
  virtual void SearchByKUID(const std::string& text) { (void)text; }
};

// The asset details panel's dialog.
class AssetDetailsPanelDialog : public HostedPanelDialog {
 public:
  // The main list's selection: its size, the first selected row's position and item (null
  // when nothing is selected). The dialog redraws.
  virtual void UpdateFromSelection(int selectionCount, int firstRow, const CContentLabelItem* firstItem) {
    (void)selectionCount;
    (void)firstRow;
    (void)firstItem;
  }
  // Re-reads the asset shown from the database when it is this one.
  virtual void RefreshAsset(const KUID& kuid) { (void)kuid; }
  // The same for some assets at once: read again once when it shows one of them.
  virtual void RefreshAssets(const std::vector<KUID>& kuids) { (void)kuids; }
  // The main window's timer step: the description read again.
  virtual void RefreshDescription() {}
  // The asset's preview arrived: the picture shown again when it shows that asset.
  virtual void RefreshThumbnail(const KUID& kuid) { (void)kuid; }
};

// The uploads panel's dialog.
class UploadsPanelDialog : public HostedPanelDialog {
 public:
  virtual void AddSelectedItems() {}
};

// The archiver panel's dialog.
class ArchiverPanelDialog : public HostedPanelDialog {
 public:
  // Shows the n-th known archive of the archive table and its assets, and offers to install
  // them all; n counts from 1 (the panel passes only 1 or more). The assets it installed: the
  // caller reports them changed, so that every list showing them reads them again.
  virtual std::vector<KUID> ShowArchive(int n) {
    (void)n;
    return {};
  }
};

}  // namespace gantrel::qt
