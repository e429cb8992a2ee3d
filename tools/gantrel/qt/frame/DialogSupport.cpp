/*
 * Helpers that the dialogs call while they are built or shown. Sizes come from the default font
 * measured at the time of the call, icons are painted in memory on each request, and control ids
 * are stored through the same property that FindControl reads. Nothing here keeps state between
 * calls.
 */
#include "DialogSupport.h"

#include <QGuiApplication>
#include <QPainter>
#include <QHeaderView>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>

#include "QtAdapters.h"
#include "frame/DialogUnits.h"
#include "lists/ItemColumn.h"

namespace gantrel::qt {

QSize DialogSize(int widthUnits, int heightUnits) {
  QtTextMetrics metrics;
  const DialogBaseUnits base = MeasureDialogBaseUnits(metrics, FontSpec());
  // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
  // height, so 4 by 8 units give one base cell.
  return QSize(DialogUnitsToPixels(widthUnits, base.x, 4), DialogUnitsToPixels(heightUnits, base.y, 8));
}

void SetUpItemColumn(QTreeWidget* list, int frames) {
  QtSystemMetrics system;
  list->setColumnCount(1);
  list->setHeaderLabels({FromUtf8(ItemColumn::Title())});
  list->setRootIsDecorated(false);
  list->header()->setStretchLastSection(false);  // keep the width given below
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The width is taken from the list as it is now, so size the list first; a later resize leaves
  // the column as it was.
  list->setColumnWidth(0, ItemColumn::Width(list->width(), frames, system));
}

void NameControl(QWidget* control, int id) {
  SetControlId(control, id);
  control->setObjectName(QString::number(id));
}

QIcon ProgramIcon(int id) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  QColor colour;
  switch (id) {
    case 274: colour = QColor(40, 110, 220); break;   // message: blue disc
    case 275: colour = QColor(240, 180, 20); break;   // warning: amber disc
    case 276: colour = QColor(210, 40, 40); break;    // error: red disc
    case 409: colour = QColor(40, 170, 60); break;    // added keyword: green
    case 411: colour = QColor(120, 120, 120); break;  // present keyword: grey
    default: colour = QColor(30, 90, 60); break;      // the program
  }
  p.setBrush(colour);
  p.setPen(colour.darker());
  if (id == 409 || id == 411)
    p.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 2, 2);
  else
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
  p.setPen(Qt::white);
  if (id >= 274 && id <= 276) p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, id == 274 ? "i" : "!");
  // Painting has to end before the pixmap is handed to the icon.
  p.end();
  return QIcon(pixmap);
}

void RaiseWindow(QWidget* window) {
  const QString platform = QGuiApplication::platformName();
  if (!window || platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
  window->raise();
}

}  // namespace gantrel::qt
