/*
 * Adds buttons of a given size to the model, then relayouts.
 */
#include "CCtrlCoolToolBar.h"

namespace gantrel::qt {

bool CCtrlCoolToolBar::AddToolBarButtons(const std::vector<int>& buttonIds, int width, int height) {
  model_->AddButtons(buttonIds, width, height);
  Relayout();
  return true;
}

}  // namespace gantrel::qt
