/*
 * Draws the bar and turns a mouse drag into a new position for it. A left press records the start,
 * moves shift the bar within LimitSplitterTop's answer, and release hands the final top to the
 * host. The panels themselves are not resized here during the drag.
 */
#include "CWndActivitySplitter.h"

#include "CCtrlHomePanel.h"
#include "CWndActivity.h"

#include <QMouseEvent>
#include <QPainter>

namespace gantrel::qt {

CWndActivitySplitter::CWndActivitySplitter(CCtrlHomePanel& host, QWidget* parent) : QWidget(parent), host_(host) {
  setObjectName("SPLITTER");
  setCursor(Qt::SizeVerCursor);
}

void CWndActivitySplitter::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QPalette& pal = palette();
  const QRect r = rect();
  p.fillRect(r, pal.color(QPalette::Button));
  // Outer frame: face on the top and left, window frame on the bottom and right.
  p.setPen(pal.color(QPalette::Button));
  p.drawLine(r.topLeft(), r.topRight());
  p.drawLine(r.topLeft(), r.bottomLeft());
  p.setPen(pal.color(QPalette::Shadow));
  p.drawLine(r.bottomLeft(), r.bottomRight());
  p.drawLine(r.topRight(), r.bottomRight());
  // Inner frame one border in: highlight on the top and left, shadow on the bottom and right.
  const QRect in = r.adjusted(1, 1, -1, -1);
  // A bar 2 pixels high leaves an inner height of 0, so the inner frame is skipped; 3 pixels leave
  // 1.
  if (in.height() > 0) {
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(in.topLeft(), in.topRight());
    p.drawLine(in.topLeft(), in.bottomLeft());
    p.setPen(pal.color(QPalette::Mid));
    p.drawLine(in.bottomLeft(), in.bottomRight());
    p.drawLine(in.topRight(), in.bottomRight());
  }
  if (dragging_) {
    // XOR with white inverts the pixels the pattern covers, marking the bar while it is dragged.
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(r, QBrush(Qt::white, Qt::Dense4Pattern));
  }
}

void CWndActivitySplitter::mousePressEvent(QMouseEvent* event) {
  // Without both neighbours no drag starts, so mouseMoveEvent can use upper_ and lower_ unchecked
  // once dragging_ is set.
  if (event->button() != Qt::LeftButton || !upper_ || !lower_) return QWidget::mousePressEvent(event);
  setFocus();
  setCursor(Qt::SizeVerCursor);
  dragging_ = true;
  dragStartY_ = mapToParent(event->position().toPoint()).y();
  startTop_ = y();
  grabMouse();
  update();
}

void CWndActivitySplitter::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_) {
    setCursor(Qt::SizeVerCursor);
    return;
  }
  // Parent coordinates are used because the bar moves under the pointer: with startTop_ 200, a
  // press at 203 and the pointer now at 250, the wanted top is 247.
  const int wanted = startTop_ + mapToParent(event->position().toPoint()).y() - dragStartY_;
  const int top = LimitSplitterTop(wanted, upper_->StoredRect(), upper_->LeastHeight(), lower_->StoredRect(),
                                   lower_->LeastHeight(), host_.Metrics());
  move(x(), top);
}

void CWndActivitySplitter::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  releaseMouse();
  setCursor(Qt::ArrowCursor);
  dragging_ = false;
  // dragging_ is already false here, so IsDragging answers false during the host's work.
  host_.ReleaseSplitter(*this, y());
  update();
}

}  // namespace gantrel::qt
