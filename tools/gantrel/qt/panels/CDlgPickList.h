#pragma once
// The pick list panel's dialog: the user's scratch list of assets, kept between runs, shown in
// the main list on request and extended by the local dependencies of chosen rows.
#include <memory>

#include "HostedPanelDialog.h"
#include "frame/CAutoSizingDialog.h"

class QLabel;
class QPushButton;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CListCtrlAssetsPanel;

class CDlgPickList : public CAutoSizingDialog, public HostedPanelDialog {
 public:
  CDlgPickList(CGantrelApp& app, QWidget* parent = nullptr);
  ~CDlgPickList() override;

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
  void LoadState() override { LoadList(); }
  void PrepareToClose() override { SaveList(); }
  void SaveList() override;
  void LoadList() override;
  AssetListControl* PanelList() override;
  void EnableActionButtons(bool enable) override;
  bool ActionButtonsEnabled() const override;

  void OnViewInMainList(bool selectedOnly = false);
  void OnClear();
  // The selected rows' popup at a global position: remove, view in the main list, or add their
  // installed dependencies.
  void OnListRightClick(const QPoint& global);
  void OnAddLocalDependencies();
  CListCtrlAssetsPanel* List() const { return list_; }

 private:
  CGantrelApp& app_;
  QLabel* title_;
  CListCtrlAssetsPanel* list_;
  uint32_t panelWindow_ = 0;  // the panel's dispatcher id, 0 outside a panel
  QPushButton* view_;
  QPushButton* clear_;
  std::unique_ptr<QFont> titleFont_;
};

}  // namespace gantrel::qt
