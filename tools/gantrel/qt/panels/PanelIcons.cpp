/*
 * Draws the panels' caption icons in code at the size asked for, so no image files are read.
 * PanelIconPixmap turns away ids it does not know, then gives a painter over a transparent square
 * to one of three helpers. The helpers place their shapes by fractions of the size and keep
 * nothing between calls.
 */
#include "PanelIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace gantrel::qt {

namespace {

// A chevron pointing up (open panel: it folds up) or down, in a rounded square.
void DrawChevron(QPainter& p, int size, bool up, bool hover) {
  p.setPen(QPen(hover ? QColor(40, 80, 160) : QColor(90, 90, 90), 1));
  p.setBrush(hover ? QColor(230, 240, 255) : QColor(245, 245, 245));
  // The half-pixel inset keeps the one-pixel outline whole; on the full rectangle its outer half
  // would fall outside the pixmap.
  p.drawRoundedRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0), size / 5.0, size / 5.0);
  // At size 16, m is 4 and mid is 8: the up chevron runs (4,11), (8,4), (12,11) and the down one
  // (4,5), (8,12), (12,5), its mirror image.
  const double m = size / 4.0, mid = size / 2.0;
  QPolygonF arrow;
  if (up) arrow << QPointF(m, size - m - 1) << QPointF(mid, m) << QPointF(size - m, size - m - 1);
  else arrow << QPointF(m, m + 1) << QPointF(mid, size - m) << QPointF(size - m, m + 1);
  p.setPen(QPen(hover ? QColor(20, 50, 140) : QColor(50, 50, 50), size / 8.0 + 1));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(arrow);
}

// A small down arrow: the action menu.
void DrawActionArrow(QPainter& p, int size, bool hover) {
  if (hover) {
    p.setPen(QColor(40, 80, 160));
    p.setBrush(QColor(230, 240, 255));
    p.drawRect(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
  }
  QPolygonF arrow;
  arrow << QPointF(size * 0.25, size * 0.4) << QPointF(size * 0.75, size * 0.4) << QPointF(size * 0.5, size * 0.7);
  p.setPen(Qt::NoPen);
  p.setBrush(hover ? QColor(20, 50, 140) : QColor(255, 255, 255));
  p.drawPolygon(arrow);
}

// A sheet (idle), a sheet with lines (rows), a lens (searching) and a lens with a tick (done).
void DrawTitleIcon(QPainter& p, int size, int id) {
  if (id == 260 || id == 258) {
    p.setPen(QColor(70, 70, 70));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(size * 0.2, size * 0.1, size * 0.6, size * 0.8));
    if (id == 258) {
      p.setPen(QPen(QColor(40, 110, 40), 1));
      for (int i = 0; i < 3; ++i) {
        const double y = size * (0.3 + 0.2 * i);
        p.drawLine(QPointF(size * 0.3, y), QPointF(size * 0.7, y));
      }
    }
    return;
  }
  p.setPen(QPen(QColor(60, 60, 60), size / 10.0 + 0.5));
  // PanelIconPixmap sends only 256 and 261 this far: 261 gets yellow glass, 256 blue glass and the
  // tick below.
  p.setBrush(id == 261 ? QColor(255, 230, 120) : QColor(200, 230, 255));
  p.drawEllipse(QRectF(size * 0.1, size * 0.1, size * 0.55, size * 0.55));
  p.drawLine(QPointF(size * 0.58, size * 0.58), QPointF(size * 0.9, size * 0.9));
  if (id == 256) {
    p.setPen(QPen(QColor(20, 140, 20), size / 8.0 + 0.5));
    p.drawPolyline(QPolygonF() << QPointF(size * 0.22, size * 0.38) << QPointF(size * 0.33, size * 0.5)
                               << QPointF(size * 0.55, size * 0.22));
  }
}

}  // namespace

QPixmap PanelIconPixmap(int id, int size) {
  // A new id belongs in both switches: missing here it gives a null pixmap, missing below it is
  // drawn as a title icon.
  switch (id) {
    case 137: case 138: case 277: case 278: case 156: case 279:
    case 256: case 258: case 260: case 261:
      break;
    default:
      return {};
  }
  QPixmap pixmap(size, size);
  // A new QPixmap's pixels are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  switch (id) {
    case 137: DrawChevron(p, size, true, false); break;
    case 277: DrawChevron(p, size, true, true); break;
    case 138: DrawChevron(p, size, false, false); break;
    case 278: DrawChevron(p, size, false, true); break;
    case 156: DrawActionArrow(p, size, false); break;
    case 279: DrawActionArrow(p, size, true); break;
    default: DrawTitleIcon(p, size, id); break;
  }
  return pixmap;
}

}  // namespace gantrel::qt
