#pragma once
// A DIBImage as an image the windows can draw.
#include <QImage>

#include "images/DIBImage.h"

namespace gantrel::qt {

// The image's pixels, opaque, top row first; a null image when it holds none.
QImage MakeQImage(const DIBImage& image);

}  // namespace gantrel::qt
