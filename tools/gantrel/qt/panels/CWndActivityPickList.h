#pragma once
// The pick-list panel: hosts the user's scratch list of assets; its two buttons work only
// while the list has rows.
#include "CWndActivity.h"

namespace gantrel::qt {

class CWndActivityPickList : public CWndActivity {
 public:
  CWndActivityPickList(CCtrlHomePanel& host, QWidget* parent);
  std::string GetTitle() const override;
  void CreatePanelDialog() override;
  // The whole list repaints (-1), or the row is redrawn and the main view reads that asset
  // again; then the buttons follow whether there are rows.
  void UpdateList(int row) override;
};

}  // namespace gantrel::qt
