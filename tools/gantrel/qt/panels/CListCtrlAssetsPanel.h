#pragma once
// The list inside an activity panel's dialog: an asset list with a tree of dependency rows,
// a check box and a state icon per row, a progress bar in the name cell, the admission check
// of new rows, the question about adding dependencies and the dependency worker. What it
// decides lives in AssetListPanel; this window draws it and feeds it clicks and keys.
#include "frame/QtWindowing.h"
#include "images/CKeywordImageList.h"
#include "lists/CListCtrlAssets.h"
#include "panels/AssetListPanel.h"

#include <functional>
#include <memory>
#include <vector>

namespace gantrel::qt {

class CDlgListCtrlErrWarn;
class CDlgMassYesNo;

class CListCtrlAssetsPanel : public CListCtrlAssets, public PanelListServices {
 public:
  explicit CListCtrlAssetsPanel(QWidget* parent = nullptr);
  ~CListCtrlAssetsPanel() override;

  AssetListPanel& Panel() { return panel_; }
  // The list's id with the program's dispatcher (WM_USER+0x7E and the question's answer).
  uint32_t WindowId() const { return windowId_; }
  // Where the list's messages to the panel dialog go (WM_USER+0x7C, WM_USER+0x7D).
  void SetPanelNotify(std::function<void(uint32_t message, intptr_t row)> notify) { panelNotify_ = std::move(notify); }
  // The same as posts to the panel's dispatcher id (PanelLink::panelWindow).
  void SetPanelWindow(uint32_t panelWindow);

  // The base's set-up and the status images; with an expander, the dependency worker is made
  // and started.
  void Initialise() override { Initialise(false); }
  void Initialise(bool withExpander);
  // The status column's images: the program's "zaldata/status" bitmaps at 16 x 16, or the
  // drawn ones when the folder holds none.
  const CKeywordImageList& StatusImages() const { return statusImageList_; }

  // ---- what the panel dialogs call (rows are item indexes) ----
  void CheckNewItems() override { panel_.CheckNewItems(); }
  void StopWorkers() override { panel_.StopWorkers(); }
  int GetStatusIconSize() const override { return 16; }
  // The height that shows the column headings and `rows` rows whole.
  int HeightForRows(int rows) const;
  void DeleteSelected() { panel_.DeleteSelected(); }
  void RemoveItemWithChildren(int index) { panel_.RemoveItemWithChildren(index); }
  void MarkDownloaded(int index) { panel_.MarkDownloaded(index); }
  void MarkDownloading(int index) { panel_.MarkDownloading(index); }
  void MarkFailed(int index) { panel_.MarkFailed(index); }
  bool SetProgress(int index, float fraction) { return panel_.SetProgress(index, fraction); }
  float GetProgress(int index) const { return panel_.GetProgress(index); }
  int NextDownloadable(int start) { return panel_.NextDownloadable(start); }
  int CountChildren(const CContentLabelItem* item) const { return panel_.CountChildren(item); }
  void SendToExpander(const std::string& text, int value) { panel_.SendToExpander(text, value); }
  void PauseExpander() { panel_.PauseExpander(); }
  void ResumeExpander() { panel_.ResumeExpander(); }

  intptr_t HandleMessage(const Message& m) override;

  // Drawing: tree icon, state icon, progress bar, the base's cell, the error tint.
  void DrawReportItem(QPainter& painter, const QRect& cell, int row, int columnId, bool selected) override;
  void PrePaintReportItem(int row, QFont& font) const override;
  int ReportTextIndent(int row, int columnId) const override;
  // Draws one of the panel rows' icons (tree 266, 267, 402, 403; states 263-265, 268, 407).
  static void DrawRowIcon(QPainter& painter, uint32_t id, const QRect& box);

  // The dialogs the list opened (null until needed).
  CDlgListCtrlErrWarn* MessagesDialog() const { return messages_.get(); }
  CDlgMassYesNo* QuestionDialog() const { return question_.get(); }

  // ---- PanelListServices ----
  std::vector<int> SelectedRows() const override;
  void ClearSelection() override;
  void SelectRow(int row) override;
  void TakeFocus() override;
  void ClearDropHighlight() override;
  void PostCheckNewItems() override;
  void NotifyPanel(uint32_t message, intptr_t row) override;
  void ShowRefusals(const std::vector<AssetLine>& lines) override;
  void AskDependencies(const std::vector<AssetLine>& rows) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool CheckBoxShown(int row) const;

  uint32_t windowId_;
  CKeywordImageList statusImageList_{16};
  AssetListPanel panel_;
  std::function<void(uint32_t, intptr_t)> panelNotify_;
  QtClipboard clipboard_;
  std::unique_ptr<CDlgListCtrlErrWarn> messages_;
  std::unique_ptr<CDlgMassYesNo> question_;
  // The question's rows by KUID: the list may lose a row before the answer comes.
  std::vector<KUID> asked_;
};

}  // namespace gantrel::qt
