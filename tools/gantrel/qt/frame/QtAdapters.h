#pragma once
// The windowing layer's side of the drawing interfaces: a painter, font metrics and system
// sizes over Qt, the image list the bars and menus draw from, colour and font conversions, and
// controls found by their numeric id.
#include "frame/Painter.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>
#include <vector>

class QPainter;
class QPalette;
class QWidget;
class QImage;

namespace gantrel::qt {

QColor ToQColor(Colour c);
QRect ToQRect(const Rect& r);
Rect FromQRect(const QRect& r);
QFont ToQFont(const FontSpec& f);
// The system colours from a palette's roles.
SystemColours SystemColoursFromPalette(const QPalette& palette);

// Images of one size, masked by pure green.
class QtImageList {
 public:
  // Cuts `strip` into images `width` wide (as high as the strip); answers how many.
  int AddStrip(const QImage& strip, int width);
  int Add(const QPixmap& image);
  int Count() const { return static_cast<int>(images_.size()); }
  const QPixmap* Image(int index) const;

 private:
  std::vector<QPixmap> images_;
};

class QtPainter : public Painter {
 public:
  explicit QtPainter(QPainter& painter, const QtImageList* images = nullptr) : p_(painter), images_(images) {}
  void FillRect(const Rect& r, Colour c) override;
  void FrameRect(const Rect& r, Colour c) override;
  void Line(Point a, Point b, Colour c) override;
  void FillPolygon(const std::vector<Point>& points, Colour c) override;
  void DrawText(const Rect& r, const std::string& s, const FontSpec& font, Colour colour, unsigned flags,
                const Colour* background) override;
  void DrawImage(int index, Point at, ImageEffect effect, Colour colour, int percent) override;

 private:
  QPainter& p_;
  const QtImageList* images_;
};

class QtTextMetrics : public TextMetrics {
 public:
  int TextWidth(const FontSpec& font, const std::string& s) override;
  int TextHeight(const FontSpec& font) override;
};

class QtSystemMetrics : public SystemMetrics {
 public:
  int SmallIconSize() override;
  int Edge() override { return 2; }
  int Frame() override;
  int DialogFrame() override { return 3; }
  int PixelsPerInch() override;
};

// A numbered image the program draws (see ProgramImages.h) as a pixmap of `size` pixels.
QPixmap ProgramImagePixmap(uint32_t id, int size);

// Dialog controls carry the numeric id the program's code knows them by.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);
QWidget* FindControl(QWidget* parent, int id);

}  // namespace gantrel::qt
