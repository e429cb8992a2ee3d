/*
 * Draws the speed graph over the bar's items through PaintExtra, which the base calls at the end
 * of each paint.
 */
#include "CCtrlCoolNetworkSpeed.h"

#include "app/StringTable.h"
#include "frame/CoolPalette.h"

namespace gantrel::qt {

CCtrlCoolNetworkSpeed::CCtrlCoolNetworkSpeed(QWidget* parent) : CCtrlCoolBar(parent) {
  model_->SetDoubleBuffered(true);
}

void CCtrlCoolNetworkSpeed::PaintExtra(Painter& p, const Rect& client) {
  graph_.Paint(p, client, system_, CurrentSystemColours(), LoadString(IDS_NETWORK_SPEED));
}

}  // namespace gantrel::qt
