/*
 * Prepares an image, a font sized in pixels and a painter open on both, or leaves all three empty
 * when the size is refused or the image cannot be allocated.
 */
#include "CMemoryDC.h"

#include <QPaintDevice>
#include <QPainter>

namespace gantrel::qt {

int CMemoryDC::FontPixelHeight(int pixelsPerInch) {
  // 8 × ppi / 72, rounded half away from zero.
  const long long product = 8LL * pixelsPerInch;
  // Division truncates toward zero, so half the divisor goes in first: 96 gives (768 + 36) / 72 =
  // 11.
  return static_cast<int>(product >= 0 ? (product + 36) / 72 : (product - 36) / 72);
}

CMemoryDC::CMemoryDC(const QPaintDevice* target, int cx, int cy) {
  if (cx <= 0 || cy <= 0 || cx > kMaxSide || cy > kMaxSide) return;
  // Qt leaves these pixels uninitialised; the caller must fill them.
  image_ = QImage(cx, cy, QImage::Format_ARGB32_Premultiplied);
  if (image_.isNull()) return;
  const int dpi = target ? target->logicalDpiY() : 96;
  font_ = std::make_unique<QFont>(QStringLiteral("Tahoma"));
  font_->setPixelSize(FontPixelHeight(dpi));
  font_->setWeight(QFont::Normal);
  font_->setStyleStrategy(QFont::PreferAntialias);
  painter_ = std::make_unique<QPainter>(&image_);
  painter_->setFont(*font_);
}

CMemoryDC::~CMemoryDC() {
  if (painter_) painter_->end();
}

}  // namespace gantrel::qt
