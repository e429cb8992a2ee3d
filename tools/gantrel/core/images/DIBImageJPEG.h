#pragma once
// A DIBImage read from JPEG data through the JPEG library: greyscale files give 8-bit images
// with the grey palette, colour and CMYK files 24-bit images. A file that ends early decodes
// up to its end (the library's premature-end warning is counted); any library error leaves
// the image as it was, with the library's message as the last error.
#include "DIBImage.h"

namespace gantrel {

class DIBImageJPEG : public DIBImage {
 public:
  explicit DIBImageJPEG(uint32_t type = 0) : DIBImage(type) {}

  // Reads the stream from its position; the stream stays the caller's.
  bool DecodeJPEG(ImageStream& stream);
  // Warnings the library gave during the last decode.
  long WarningCount() const { return warnings_; }

 private:
  long warnings_ = 0;
};

}  // namespace gantrel
