/*
 * Shows a coloured notice band inside a cool bar. The band object holds the text, the colours and
 * the click message, while this widget repaints after changes, reports the size and passes mouse
 * releases on.
 */
#include "CCtrlCoolUserNotify.h"

#include "QtWindowing.h"

#include <QMouseEvent>

namespace gantrel::qt {

void CCtrlCoolUserNotify::SetText(const std::string& text, uint32_t clickMessage) {
  band_.SetText(text, clickMessage);
  update();
}

void CCtrlCoolUserNotify::SetColours(Colour top, Colour bottom, Colour textColour) {
  band_.SetColours(top, bottom, textColour);
  update();
}

QSize CCtrlCoolUserNotify::sizeHint() const {
  MainWindowAccess* main = model_->MainWindow();
  // Without an existing main window the width is worked out from 0.
  int client = main && main->Exists() ? main->ClientWidth() : 0;
  QtSystemMetrics system;
  return {UserNotifyBand::Width(client, system), UserNotifyBand::kHeight};
}

void CCtrlCoolUserNotify::PaintExtra(Painter& p, const Rect& client) {
  band_.Paint(p, client, system_, model_->Font(), model_->HasGripper());
}

void CCtrlCoolUserNotify::mouseReleaseEvent(QMouseEvent* event) {
  // A repaint follows only if the band accepted the click; the base class receives the event in
  // either case.
  if (event->button() == Qt::LeftButton && band_.OnClick(&QtWindowing::Instance().GetDispatcher(), model_->MainWindow()))
    update();
  CCtrlCoolBar::mouseReleaseEvent(event);
}

}  // namespace gantrel::qt
