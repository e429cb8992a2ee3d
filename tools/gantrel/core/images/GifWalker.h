#pragma once
// Reading the block structure of a GIF file, as the picture control needs it to animate: the
// logical screen, the frames with their placement, delay and disposal, and each frame as a
// stand-alone one-frame GIF that an ordinary image reader decodes. The data comes from
// downloaded assets, so every block is checked to end inside the data and the sizes and the
// number of frames are bounded.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace gantrel {

struct GifFrame {
  int32_t width = 0, height = 0, left = 0, top = 0;
  int32_t delay = -1;    // hundredths of a second; -1 without a graphic control extension
  int32_t disposal = 0;  // 0 without a graphic control extension
  std::vector<uint8_t> gif;  // the frame as a GIF of its own
};

class GifWalker {
 public:
  static constexpr size_t kMaxFileBytes = 64u * 1024u * 1024u;
  static constexpr int32_t kMaxPictureSide = 4096;
  static constexpr size_t kMaxFrames = 1000;

  // True for data that begins "GIF87a" or "GIF89a".
  static bool IsGif(const uint8_t* data, size_t size);
  // Length of the block at pos, its sub-blocks included; 0 for an unknown block or one that
  // runs past the end of the data.
  static size_t BlockLength(const uint8_t* data, size_t size, size_t pos);

  GifWalker(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Reads the logical screen descriptor and places the read position after the global colour
  // table. False when the data is no GIF, too large, its screen too large or the table runs
  // past the end.
  bool ReadHeader();
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  size_t ColourTableSize() const { return tableSize_; }
  size_t Position() const { return pos_; }
  void Rewind() { pos_ = 13 + tableSize_; }

  // Passes one frame; false at the trailer or on damaged data (the position is then unchanged).
  bool SkipFrame() { return Walk(nullptr); }
  // Passes one frame and fills out with its record and stand-alone GIF.
  bool ExtractFrame(GifFrame& out) { return Walk(&out); }
  // Frames from the read position on, stopping at kMaxFrames + 1.
  size_t CountFrames();

 private:
  bool Walk(GifFrame* out);

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  size_t tableSize_ = 0;
  int32_t width_ = 0, height_ = 0;
};

}  // namespace gantrel
