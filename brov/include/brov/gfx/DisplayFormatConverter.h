#pragma once
// The display layer's converter of bitmaps between pixel formats, which the texture-file
// writer hands the images of a level to when the file asks for another format.
#include "brov/base/Bitmap.h"
#include "brov/gfx/DisplayFormat.h"

namespace Brov {

class DisplayFormatConverter {
 public:
  virtual ~DisplayFormatConverter() = default;
  // A new bitmap holding the pixels in format `to`, or null when this converter cannot.
  virtual Bitmap* Convert(const Bitmap& source, const DisplayFormat& from, const DisplayFormat& to) = 0;
};

}  // namespace Brov
