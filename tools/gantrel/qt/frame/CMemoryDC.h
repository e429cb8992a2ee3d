#pragma once
// An off-screen image with a small text font, in which bars and list cells are drawn before
// they are copied to the screen. The image is not copied anywhere by itself. A size that
// cannot be made leaves it without image and without font.
#include <QFont>
#include <QImage>

#include <memory>

class QPaintDevice;
class QPainter;

namespace gantrel::qt {

class CMemoryDC {
 public:
  // Images wider or higher than this are refused before any memory is taken.
  static constexpr int kMaxSide = 16384;

  // target gives the pixels per logical inch (96 without one).
  CMemoryDC(const QPaintDevice* target, int cx, int cy);
  ~CMemoryDC();
  CMemoryDC(const CMemoryDC&) = delete;
  CMemoryDC& operator=(const CMemoryDC&) = delete;

  // The font's height in pixels for a vertical resolution: 8 points, rounded as MulDiv does.
  static int FontPixelHeight(int pixelsPerInch);

  bool IsCreated() const { return !image_.isNull(); }
  QImage& Image() { return image_; }
  // The font; null when there is no image.
  const QFont* Font() const { return font_.get(); }
  // A painter on the image with the font set; null when there is no image.
  QPainter* Painter() { return painter_.get(); }

 private:
  QImage image_;
  std::unique_ptr<QFont> font_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace gantrel::qt
