#include "CCtrlCoolUserNotify.h"

#include "QtWindowing.h"

#include <QMouseEvent>

namespace gantrel::qt {

CCtrlCoolUserNotify::CCtrlCoolUserNotify(QWidget* parent) : CCtrlCoolBar(parent) {
  // The band spans its dock's row, however wide the bar's state last stored it.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CCtrlCoolUserNotify::SetText(const std::string& text, uint32_t clickMessage) {
  band_.SetText(text, clickMessage);
  updateGeometry();  // a longer text may need more lines
  update();
}

int CCtrlCoolUserNotify::BandHeight(int width) const {
  return band_.Height(width, model_->Metrics(), model_->Font(), model_->HasGripper());
}

void CCtrlCoolUserNotify::resizeEvent(QResizeEvent* event) {
  CCtrlCoolBar::resizeEvent(event);
  if (BandHeight(width()) != height()) updateGeometry();
}

void CCtrlCoolUserNotify::SetColours(Colour top, Colour bottom, Colour textColour) {
  band_.SetColours(top, bottom, textColour);
  update();
}

QSize CCtrlCoolUserNotify::sizeHint() const {
  MainWindowAccess* main = model_->MainWindow();
  int client = main && main->Exists() ? main->ClientWidth() : 0;
  QtSystemMetrics system;
  const int width = UserNotifyBand::Width(client, system);
  // Its lines are laid out for the width it has once shown, the main window's before.
  return {width, BandHeight(isVisible() && this->width() > 0 ? this->width() : width)};
}

void CCtrlCoolUserNotify::PaintExtra(Painter& p, const Rect& client) {
  band_.Paint(p, client, system_, model_->Metrics(), model_->Font(), model_->HasGripper());
}

void CCtrlCoolUserNotify::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && band_.OnClick(&QtWindowing::Instance().GetDispatcher(), model_->MainWindow()))
    update();
  CCtrlCoolBar::mouseReleaseEvent(event);
}

}  // namespace gantrel::qt
