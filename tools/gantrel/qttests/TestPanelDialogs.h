/*
 * Stands in for the real panel dialogs so that tests can see what a panel does to them. A shared
 * template answers the common interface: commands go into the log as text, while plain settings
 * land in public fields that a test reads or presets. The derived classes add each panel's own
 * calls, and the factories hand the whole set to the code under test with one log. Since all
 * dialogs write to the same log, it also shows the order of calls across panels.
 */
#pragma once
// Small dialogs for the panel tests: each implements its panel's dialog interface over a
// plain resizable dialog, records what the panel asked of it in one shared log, and may hold
// an asset list of the core's row store.
#include "frame/CAutoSizingDialog.h"
#include "lists/AssetListControl.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gantrel_qt_test {

using CallLog = std::vector<std::string>;

// A row store that records its admission checks.
class TestPanelList : public gantrel::AssetListControl {
 public:
  TestPanelList(std::string name, CallLog* log) : name_(std::move(name)), log_(log) {}
  // Only logs; the base class's own check is not run.
  void CheckNewItems() override {
    if (log_) log_->push_back(name_ + ".CheckNewItems");
  }

 private:
  std::string name_;
  // Not owned: the log must outlive the list. Null turns recording off.
  CallLog* log_;
};

// Interface is the panel's own dialog interface; the overrides here serve those that all of them
// share, and a derived class adds the rest.
template <typename Interface>
class TestPanelDialog : public gantrel::qt::CAutoSizingDialog, public Interface {
 public:
  TestPanelDialog(std::string name, QWidget* parent, CallLog* log, bool withList)
      : CAutoSizingDialog(0, parent), name_(std::move(name)), log_(log) {
    // Reads name_ because the parameter has already been moved from. The list shares the dialog's
    // name, so its entry reads "uploads.CheckNewItems" for the uploads dialog.
    if (withList) list_ = std::make_unique<TestPanelList>(name_, log);
  }

  QWidget* Window() override { return this; }
  void SetPanel(const gantrel::qt::PanelLink& link) override { link_ = link; }
  int MinimumHeight() const override { return minimumHeight; }
  int GetPanelHeight() override { return panelHeight; }
  void LoadState() override { Record("LoadState"); }
  void PrepareToClose() override { Record("PrepareToClose"); }
  // Kept as state, not logged: a test sees the last value but not how often it was set.
  void SetSummaryText(const std::string& text) override { summary = text; }
  void EnableActionButtons(bool enable) override { buttons = enable; }
  bool ActionButtonsEnabled() const override { return buttons; }
  // The dialog keeps ownership; the pointer is null for dialogs built without a list and dies with
  // the dialog otherwise.
  gantrel::AssetListControl* PanelList() override { return list_.get(); }
  // By default an expander goes with having a list; a dialog with a list but no expander must
  // override this.
  bool HasExpander() const override { return list_ != nullptr; }
  void PauseExpander() override { Record("Pause"); }
  void ResumeExpander() override { Record("Resume"); }

  // Entries are the dialog's name, a dot and the call, such as "search.FocusSave". Tests compare
  // these texts, so changing the form breaks them.
  void Record(const std::string& call) {
    if (log_) log_->push_back(name_ + "." + call);
  }
  const gantrel::qt::PanelLink& Link() const { return link_; }

  int minimumHeight = 40;
  int panelHeight = 0;
  std::string summary;
  bool buttons = false;

 private:
  std::string name_;
  CallLog* log_;
  std::unique_ptr<TestPanelList> list_;
  gantrel::qt::PanelLink link_;
};

class TestDownloadsDialog : public TestPanelDialog<gantrel::qt::DownloadsPanelDialog> {
 public:
  TestDownloadsDialog(QWidget* parent, CallLog* log) : TestPanelDialog("downloads", parent, log, true) {}
  void ResetState() override { Record("ResetState"); }
  // Run when the state is brought up to date: what another thread does meanwhile.
  std::function<void()> onUpdateState;
  void UpdateState() override {
    // Logged before the hook runs, so anything the hook causes to be logged comes after this
    // entry. The hook runs synchronously, on the caller's thread.
    Record("UpdateState");
    if (onUpdateState) onUpdateState();
  }
  bool IsRunning() const override { return running; }
  void AddSelectedItems() override { Record("AddSelectedItems"); }
  void AddFromWebRequest(const std::string& text, int flag) override {
    // Arguments follow the name, separated by blanks: text "abc" with flag 1 gives
    // "downloads.AddFromWebRequest abc 1".
    Record("AddFromWebRequest " + text + " " + std::to_string(flag));
  }
  bool running = false;
};

class TestSearchDialog : public TestPanelDialog<gantrel::qt::SearchPanelDialog> {
 public:
  TestSearchDialog(QWidget* parent, CallLog* log) : TestPanelDialog("search", parent, log, false) {}
  void LoadFilter(int index) override { Record("LoadFilter " + std::to_string(index)); }
  void FocusSaveButton() override { Record("FocusSave"); }
  void SearchByKUID(const std::string& text) override { Record("SearchByKUID " + text); }
};

class TestAssetDetailsDialog : public TestPanelDialog<gantrel::qt::AssetDetailsPanelDialog> {
 public:
  TestAssetDetailsDialog(QWidget* parent, CallLog* log) : TestPanelDialog("details", parent, log, false) {}
  void UpdateFromSelection(int count, int firstRow, const gantrel::CContentLabelItem* item) override {
    // The item is only tested for null, not read: two selected from row 5 with an item gives
    // "details.UpdateFromSelection 2 5 item".
    Record("UpdateFromSelection " + std::to_string(count) + " " + std::to_string(firstRow) +
           (item ? " item" : " null"));
  }
  // The asset's id is left out of the entry, so the log shows that a refresh came but not for
  // which asset.
  void RefreshAsset(const KUID&) override { Record("RefreshAsset"); }
};

class TestUploadsDialog : public TestPanelDialog<gantrel::qt::UploadsPanelDialog> {
 public:
  TestUploadsDialog(QWidget* parent, CallLog* log) : TestPanelDialog("uploads", parent, log, true) {}
  void AddSelectedItems() override { Record("AddSelectedItems"); }
};

class TestArchiverDialog : public TestPanelDialog<gantrel::qt::ArchiverPanelDialog> {
 public:
  TestArchiverDialog(QWidget* parent, CallLog* log) : TestPanelDialog("archiver", parent, log, true) {}
  std::vector<KUID> ShowArchive(int n) override {
    Record("ShowArchive " + std::to_string(n));
    // Returns a copy, so the test's preset stays for further calls.
    return installs;
  }
  // What the archive's install reports.
  std::vector<KUID> installs;
};

// The pick list's list has no dependency-lookup worker.
class TestPickListDialog : public TestPanelDialog<gantrel::qt::HostedPanelDialog> {
 public:
  TestPickListDialog(QWidget* parent, CallLog* log) : TestPanelDialog("picklist", parent, log, true) {}
  bool HasExpander() const override { return false; }
};

// Factories making the test dialogs, all recording into `log`.
inline gantrel::qt::PanelDialogFactories TestPanelDialogFactories(CallLog* log) {
  // The lambdas hold the bare log pointer, so the log must outlive the factories and the dialogs
  // they make. Each call makes a new dialog under the parent it is given.
  gantrel::qt::PanelDialogFactories f;
  f.downloads = [log](QWidget* p) { return new TestDownloadsDialog(p, log); };
  f.search = [log](QWidget* p) { return new TestSearchDialog(p, log); };
  f.assetDetails = [log](QWidget* p) { return new TestAssetDetailsDialog(p, log); };
  f.uploads = [log](QWidget* p) { return new TestUploadsDialog(p, log); };
  f.archiver = [log](QWidget* p) { return new TestArchiverDialog(p, log); };
  f.pickList = [log](QWidget* p) { return new TestPickListDialog(p, log); };
  return f;
}

}  // namespace gantrel_qt_test
