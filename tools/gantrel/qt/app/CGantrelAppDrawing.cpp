// The application object's drawing helpers for the views' windows.
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"

#include "CAboutDlg.h"

#include <QAbstractItemView>
#include <QFont>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include "frame/ModalLoop.h"

namespace gantrel {

void CGantrelApp::DrawTranslucentRect(QPainter* painter, Colour colour, int left, int top, int right,
                                      int bottom, int alpha) {
  const int width = right - left;
  const int height = bottom - top;
  // Rectangles without any area, reversed ones included, are left out before the painter is
  // touched.
  if (!painter || width < 1 || height < 1) return;
  // The setting is read on every call, so a change takes effect at the next drawing.
  if (AppProfile::GetInt("Settings", "DisableAlphaBlend", 0) != 0) return;
  const int a = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->fillRect(left, top, width, height, QColor(colour.r, colour.g, colour.b, a));
  painter->restore();
}

// Draws the gradient as n one-pixel lines. The flag names the direction of the lines, so a
// horizontal gradient changes colour from top to bottom. With a channel going from 200 to 100 over
// n = 4 the lines get 200, 175, 150 and 125: the first has the exact start colour, and the last
// stops one step short of the end colour.
void CGantrelApp::DrawGradient(QPainter* painter, bool horizontal, const Rect& r, Colour from, Colour to) {
  if (!painter) return;
  const int n = horizontal ? r.Height() : r.Width();
  if (n <= 0) return;
  painter->save();
  for (int i = 0; i < n; ++i) {
    // Each channel moves by i / n of the way, the product cut toward zero.
    auto channel = [&](int a, int b) { return a + (i * (b - a)) / n; };
    painter->setPen(QPen(QColor(channel(from.r, to.r), channel(from.g, to.g), channel(from.b, to.b)), 1));
    // drawLine includes both end points, so the far end is right - 1 or bottom - 1 to stay inside
    // the rectangle.
    if (horizontal)
      painter->drawLine(r.left, r.top + i, r.right - 1, r.top + i);
    else
      painter->drawLine(r.left + i, r.top, r.left + i, r.bottom - 1);
  }
  painter->restore();
}

void CGantrelApp::SetControlFont(std::unique_ptr<QFont>& holder, QLabel* label, int points, bool bold,
                                 bool underline) {
  if (!label) return;
  // The font is built on the first call only. Later calls with the same holder reuse it and ignore
  // points, bold and underline, so each style needs a holder of its own.
  if (!holder) {
    QFont font = label->font();
    font.setPixelSize(FontPixelHeight(points, label->logicalDpiY()));
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    font.setUnderline(underline);
    holder = std::make_unique<QFont>(font);
  }
  label->setFont(*holder);
  label->update();
}

void CGantrelApp::SetStaticBitmap(QLabel* label, const std::string& path) {
  if (!label) return;
  // Cleared first, so a file that fails to load leaves an empty label and not the previous
  // picture.
  label->clear();
  QPixmap image;
  // The image is forced to 32 by 32 without keeping its proportions.
  if (image.load(QString::fromStdString(path))) label->setPixmap(image.scaled(32, 32));
}

int CGantrelApp::GetSelectedIndex(const QAbstractItemView* list) {
  if (!list || !list->selectionModel() || !list->model()) return -1;
  const int rows = list->model()->rowCount(list->rootIndex());
  // Returns the first selected row from the top. isRowSelected needs the whole row to be selected,
  // so a single selected cell among several columns does not count.
  for (int row = 0; row < rows; ++row)
    if (list->selectionModel()->isRowSelected(row, list->rootIndex())) return row;
  return -1;
}

void CGantrelApp::OnAppAbout() {
  qt::CAboutDlg about;
  qt::ModalLoop::Exec(about);
}

}  // namespace gantrel
