#pragma once
// The archiver panel's dialog: collects installed assets and writes them into a user archive
// (".zala"), or shows a known archive and installs its assets back, all or a selection.
#include <memory>
#include <string>
#include <vector>

#include "HostedPanelDialog.h"
#include "frame/CAutoSizingDialog.h"

class QLabel;
class QPushButton;

namespace gantrel {
class CGantrelApp;
class FileDialogs;
class ResultsList;
}  // namespace gantrel

namespace gantrel::qt {

class CListCtrlAssetsPanel;

class CDlgArchiver : public CAutoSizingDialog, public ArchiverPanelDialog {
 public:
  CDlgArchiver(CGantrelApp& app, QWidget* parent = nullptr);
  ~CDlgArchiver() override;

  QWidget* Window() override { return this; }
  void SetPanel(const PanelLink& link) override;
  // The initial size: it fits the panel column; below it the list would give up its room
  // first, so that the buttons show whole. The least height adds what the list needs to show a
  // few rows.
  static constexpr int kWidth = 260;
  static constexpr int kHeight = 90;

  bool OnInitDialog() override;
  int MinimumHeight() const override;
  int GetPanelHeight() override;
  AssetListControl* PanelList() override;
  bool HasExpander() const override { return true; }
  void PauseExpander() override;
  void ResumeExpander() override;
  void SetSummaryText(const std::string& text) override;
  void EnableActionButtons(bool enable) override;
  bool ActionButtonsEnabled() const override;
  std::vector<KUID> ShowArchive(int n) override;

  // The selected rows' popup at a global position: install them from their archives.
  void OnListRightClick(const QPoint& global);
  void OnArchive();
  void OnClear();
  // Installs the rows' assets (the selected ones only when asked), taken when called, from their
  // archives; their rows here are marked and read again. Answers the assets installed, which the
  // caller reports changed to the frame.
  std::vector<KUID> InstallRows(bool selectedOnly);
  // Where the file choosers come from (the desktop's when none is set).
  void SetFileDialogs(FileDialogs* dialogs) { dialogs_ = dialogs; }
  std::string Title() const;
  CListCtrlAssetsPanel* List() const { return list_; }

 private:
  void ShowResults(const ResultsList& results, bool clear);
  // Redraws every row and has the frame refresh the main list's and the panels' rows of their
  // assets.
  void RefreshRows();
  // After an install: the rows of these assets take what the database now says of them.
  void RefreshInstalledRows(const std::vector<KUID>& assets);
  // Hands assets this dialog changed to the frame, which refreshes every list showing them.
  void ReportChanged(const std::vector<KUID>& assets);
  CGantrelApp& app_;
  QLabel* title_;
  QLabel* size_;
  CListCtrlAssetsPanel* list_;
  uint32_t panelWindow_ = 0;  // the panel's dispatcher id, 0 outside a panel
  QPushButton* archive_;
  QPushButton* clear_;
  std::unique_ptr<QFont> titleFont_;
  FileDialogs* dialogs_ = nullptr;
  std::string archivePath_;
};

}  // namespace gantrel::qt
