/*
 * Copies the bitmap a DIBImage makes into a QImage of 32-bit pixels, row by row.
 */
#include "DIBPictureImage.h"

#include <cstring>

namespace gantrel::qt {

QImage MakeQImage(const DIBImage& image) {
  DIBPicture picture = image.MakeBitmap();
  if (picture.pixels.empty()) return QImage();
  QImage out(picture.width, picture.height, QImage::Format_RGB32);
  if (out.isNull()) return QImage();
  // Each target row starts where scanLine says, so no row stride is assumed.
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(out.scanLine(y), &picture.pixels[size_t(y) * size_t(picture.width)],
                size_t(picture.width) * sizeof(uint32_t));
  return out;
}

}  // namespace gantrel::qt
