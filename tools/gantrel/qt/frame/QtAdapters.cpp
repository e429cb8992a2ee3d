/*
 * Carries the program's own drawing, measuring and image types over to Qt. The converters at the
 * top turn colours, rectangles and fonts into Qt's, and both the painter and the text metrics go
 * through ToQFont, so text is measured in the font it is drawn in. The painter draws on a QPainter
 * it is given and takes pictures by index from an image list, which may be absent. Control ids are
 * kept as a dynamic property on the widget, which is how FindControl recognises a child.
 */
#include "QtAdapters.h"

#include "images/ProgramImages.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPolygon>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace gantrel::qt {

QColor ToQColor(Colour c) { return QColor(c.r, c.g, c.b); }

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Built from width and height because QRect::right() and bottom() lie one less than left + width
// and top + height, while Rect's edges are exclusive.
Rect FromQRect(const QRect& r) { return Rect::FromSize(r.x(), r.y(), r.width(), r.height()); }

QFont ToQFont(const FontSpec& f) {
  QFont font(QString::fromStdString(f.family));
  font.setPixelSize(f.pixelHeight);
  // Weights reduce to two: 600 is drawn normal, 700 and above bold.
  font.setWeight(f.weight >= 700 ? QFont::Bold : QFont::Normal);
  font.setUnderline(f.underline);
  return font;
}

namespace {
Colour FromQColor(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}
}  // namespace

SystemColours SystemColoursFromPalette(const QPalette& palette) {
  SystemColours s;
  s.face = FromQColor(palette.color(QPalette::Button));
  s.highlight = FromQColor(palette.color(QPalette::Highlight));
  // The only colour read from the disabled group; the others come from the palette's current
  // group.
  s.gray = FromQColor(palette.color(QPalette::Disabled, QPalette::Text));
  s.menuText = FromQColor(palette.color(QPalette::WindowText));
  s.window = FromQColor(palette.color(QPalette::Base));
  s.shadow = FromQColor(palette.color(QPalette::Dark));
  s.menu = FromQColor(palette.color(QPalette::Window));
  return s;
}

// Cuts the strip into pictures of `width` pixels and returns how many were added, not an index as
// Add does. A 50 pixel strip at width 16 gives 3 pictures, and the last 2 columns are dropped.
int QtImageList::AddStrip(const QImage& strip, int width) {
  if (width <= 0 || strip.isNull()) return 0;
  int count = strip.width() / width;
  for (int i = 0; i < count; ++i) {
    // The 32-bit format lets each row be read as QRgb below.
    QImage part = strip.copy(i * width, 0, width, strip.height()).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < part.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(part.scanLine(y));
      // Pure green is the transparent key: the mask ignores alpha, so 0xFF00FF00 matches and
      // becomes 0.
      for (int x = 0; x < part.width(); ++x)
        if ((row[x] & 0xFFFFFF) == 0x00FF00) row[x] = 0;
    }
    images_.push_back(QPixmap::fromImage(part));
  }
  return count;
}

int QtImageList::Add(const QPixmap& image) {
  images_.push_back(image);
  return static_cast<int>(images_.size()) - 1;
}

const QPixmap* QtImageList::Image(int index) const {
  return index >= 0 && index < Count() ? &images_[static_cast<size_t>(index)] : nullptr;
}

void QtPainter::FillRect(const Rect& r, Colour c) {
  if (!r.IsEmpty()) p_.fillRect(ToQRect(r), ToQColor(c));
}

// Four one-pixel fills that stay inside the rectangle. Right and bottom are exclusive, so a frame
// from 0 to 10 has its last row and column at 9.
void QtPainter::FrameRect(const Rect& r, Colour c) {
  if (r.IsEmpty()) return;
  QColor q = ToQColor(c);
  p_.fillRect(QRect(r.left, r.top, r.Width(), 1), q);
  p_.fillRect(QRect(r.left, r.bottom - 1, r.Width(), 1), q);
  p_.fillRect(QRect(r.left, r.top, 1, r.Height()), q);
  p_.fillRect(QRect(r.right - 1, r.top, 1, r.Height()), q);
}

void QtPainter::Line(Point a, Point b, Colour c) {
  p_.save();
  p_.setRenderHint(QPainter::Antialiasing, false);
  // Width 0 is Qt's cosmetic pen, one pixel wide under any scaling.
  p_.setPen(QPen(ToQColor(c), 0));
  p_.drawLine(a.x, a.y, b.x, b.y);
  p_.restore();
}

void QtPainter::FillPolygon(const std::vector<Point>& points, Colour c) {
  QPolygon polygon;
  for (Point q : points) polygon << QPoint(q.x, q.y);
  p_.save();
  p_.setPen(Qt::NoPen);
  p_.setBrush(ToQColor(c));
  p_.drawPolygon(polygon);
  p_.restore();
}

void QtPainter::DrawText(const Rect& r, const std::string& s, const FontSpec& font, Colour colour, unsigned flags,
                         const Colour* background) {
  if (r.IsEmpty()) return;
  p_.save();
  QRect rect = ToQRect(r);
  // Replaces the caller's clip until the restore below.
  p_.setClipRect(rect);
  p_.setFont(ToQFont(font));
  int align = (flags & text::Centre) ? Qt::AlignHCenter : (flags & text::Right) ? Qt::AlignRight : Qt::AlignLeft;
  align |= (flags & text::VCentre) ? Qt::AlignVCenter : Qt::AlignTop;
  align |= Qt::TextSingleLine;
  align |= (flags & text::Prefix) ? Qt::TextShowMnemonic : 0;
  QString q = QString::fromStdString(s);
  if (!(flags & text::Prefix)) q.replace('&', "&&");
  if (background) {
    // Only the area behind the text is filled, cut to the rectangle, not the whole rectangle.
    QRect bounds = p_.boundingRect(rect, align, q);
    p_.fillRect(bounds & rect, ToQColor(*background));
  }
  p_.setPen(ToQColor(colour));
  p_.drawText(rect, align, q);
  p_.restore();
}

// Draws nothing without an image list or for an index outside it. Shadow paints each visible pixel
// in the flat colour and ignores `percent`; a blend scales it to 255, so 50 becomes 127. Both keep
// the pixel's alpha, so soft edges survive.
void QtPainter::DrawImage(int index, Point at, ImageEffect effect, Colour colour, int percent) {
  const QPixmap* image = images_ ? images_->Image(index) : nullptr;
  if (!image) return;
  if (effect == ImageEffect::Plain) {
    p_.drawPixmap(at.x, at.y, *image);
    return;
  }
  QImage tinted = image->toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < tinted.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(tinted.scanLine(y));
    for (int x = 0; x < tinted.width(); ++x) {
      // Fully transparent pixels are left alone, so the picture keeps its outline.
      if (qAlpha(row[x]) == 0) continue;
      Colour src{static_cast<uint8_t>(qRed(row[x])), static_cast<uint8_t>(qGreen(row[x])),
                 static_cast<uint8_t>(qBlue(row[x]))};
      // A blend mixes `percent` of the colour into the image.
      Colour out = effect == ImageEffect::Shadow ? colour : Blend(src, colour, percent * 255 / 100);
      row[x] = qRgba(out.r, out.g, out.b, qAlpha(row[x]));
    }
  }
  p_.drawImage(at.x, at.y, tinted);
}

int QtTextMetrics::TextWidth(const FontSpec& font, const std::string& s) {
  return QFontMetrics(ToQFont(font)).horizontalAdvance(QString::fromStdString(s));
}

int QtTextMetrics::TextHeight(const FontSpec& font) { return QFontMetrics(ToQFont(font)).height(); }

int QtSystemMetrics::SmallIconSize() { return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize); }

int QtSystemMetrics::Frame() { return 4; }

int QtSystemMetrics::PixelsPerInch() {
  QScreen* screen = QGuiApplication::primaryScreen();
  // Falls back to 96 when there is no screen; a fractional value is cut, so 95.9 gives 95.
  return screen ? static_cast<int>(screen->logicalDotsPerInch()) : 96;
}

QPixmap ProgramImagePixmap(uint32_t id, int size) {
  QPixmap pixmap(size, size);
  // A new pixmap's content is undefined, so it is cleared before drawing.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QtPainter p(painter);
  DrawProgramImage(p, id, {0, 0, size, size});
  return pixmap;
}

void SetControlId(QWidget* control, int id) { control->setProperty("gantrelControlId", id); }

// Gives 0 for a widget that was never given an id, so an id of 0 can't be told from none.
int ControlId(const QWidget* control) {
  QVariant v = control->property("gantrelControlId");
  return v.isValid() ? v.toInt() : 0;
}

// Looks at direct children only and returns the first match, so a control nested in a group box is
// not found from the dialog. `parent` must not be null.
QWidget* FindControl(QWidget* parent, int id) {
  for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (ControlId(child) == id) return child;
  return nullptr;
}

}  // namespace gantrel::qt
