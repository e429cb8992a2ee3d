#pragma once
// The frame's tool bar: one button per command of a tool-bar layout.
#include "CCtrlCoolBar.h"

namespace gantrel::qt {

class CCtrlCoolToolBar : public CCtrlCoolBar {
 public:
  using CCtrlCoolBar::CCtrlCoolBar;
  // One item per id (0: a separator), each its own child control id, images by id.
  bool AddToolBarButtons(const std::vector<int>& buttonIds, int width, int height);
};

}  // namespace gantrel::qt
