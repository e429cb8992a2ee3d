/*
 * Steps through the blocks of a GIF without decoding pixels. ReadHeader checks the signature,
 * limits and screen descriptor and sets pos_ to the first block; it must succeed before frames are
 * walked. Walk then goes from block to block by BlockLength until it has passed an image or
 * plain-text block, and can copy that frame behind the header and global colour table. The data is
 * borrowed and must outlive the walker.
 */
#include "GifWalker.h"

#include <cstring>

namespace gantrel {

namespace {

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Length of the sub-block chain at pos: the sizes plus one each, plus the terminator; 0 when
// the chain runs past the end.
size_t ChainLength(const uint8_t* data, size_t size, size_t pos) {
  size_t at = pos;
  while (at < size) {
    const size_t block = data[at];
    if (block == 0) return at + 1 - pos;
    at += block + 1;
  }
  return 0;
}

size_t WithChain(const uint8_t* data, size_t size, size_t pos, size_t fixed) {
  // BlockLength has checked that pos is below size, so the subtraction cannot wrap.
  if (fixed > size - pos) return 0;
  const size_t chain = ChainLength(data, size, pos + fixed);
  return chain ? fixed + chain : 0;
}

}  // namespace

bool GifWalker::IsGif(const uint8_t* data, size_t size) {
  return size >= 6 && std::memcmp(data, "GIF", 3) == 0 &&
         (std::memcmp(data + 3, "87a", 3) == 0 || std::memcmp(data + 3, "89a", 3) == 0);
}

size_t GifWalker::BlockLength(const uint8_t* data, size_t size, size_t pos) {
  if (pos >= size) return 0;
  if (data[pos] == 0x3B) return 1;
  if (data[pos] == 0x2C) {
    if (size - pos < 10) return 0;
    const uint8_t packed = data[pos + 9];
    // Three bytes per colour, 2^(n+1) colours: packed 0x87 gives 3 << 8 = 768 bytes.
    const size_t table = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
    // The ten-byte descriptor and the LZW code size byte surround the table, hence 11.
    return WithChain(data, size, pos, 11 + table);
  }
  if (data[pos] != 0x21 || size - pos < 2) return 0;
  switch (data[pos + 1]) {
    case 0xFF:
      return WithChain(data, size, pos, 14);
    case 0xF9:
      return size - pos >= 8 ? 8 : 0;
    case 0xFE:
      return WithChain(data, size, pos, 2);
    case 0x01:
      return WithChain(data, size, pos, 15);
    default:
      return 0;
  }
}

bool GifWalker::ReadHeader() {
  pos_ = tableSize_ = 0;
  width_ = height_ = 0;
  if (!IsGif(data_, size_) || size_ > kMaxFileBytes || size_ < 13) return false;
  const int32_t width = Word(data_ + 6), height = Word(data_ + 8);
  if (width > kMaxPictureSide || height > kMaxPictureSide) return false;
  const uint8_t packed = data_[10];
  const size_t table = (packed & 0x80) ? 3u << ((packed & 7) + 1) : 0;
  if (13 + table > size_) return false;
  width_ = width;
  height_ = height;
  tableSize_ = table;
  pos_ = 13 + table;
  return true;
}

size_t GifWalker::CountFrames() {
  // Counting moves the read position; Rewind goes back to the first frame.
  size_t frames = 0;
  while (frames <= kMaxFrames && SkipFrame()) ++frames;
  return frames;
}

bool GifWalker::Walk(GifFrame* out) {
  size_t at = pos_;
  size_t start = 0;
  bool control = false;
  GifFrame frame;
  for (;;) {
    const size_t length = BlockLength(data_, size_, at);
    // The length is tested first: it is 0 at the end of the data, where data_[at] must not be
    // read.
    if (length == 0 || data_[at] == 0x3B) return false;
    const bool image = data_[at] == 0x2C;
    const bool plainText = data_[at] == 0x21 && data_[at + 1] == 0x01;
    const bool isControl = data_[at] == 0x21 && data_[at + 1] == 0xF9;
    // The first control extension counts; the copy starts there and takes in the blocks between it
    // and the image.
    if (isControl && !control) {
      control = true;
      start = at;
      frame.delay = Word(data_ + at + 4);
      frame.disposal = (data_[at + 3] >> 2) & 7;
    }
    if (image || plainText) {
      // Without a control extension the copy starts at this block, leaving out earlier comments
      // and application blocks.
      if (!control) start = at;
      if (image) {
        frame.left = Word(data_ + at + 1);
        frame.top = Word(data_ + at + 3);
        frame.width = Word(data_ + at + 5);
        frame.height = Word(data_ + at + 7);
      }
      at += length;
      break;
    }
    at += length;
  }
  if (out) {
    frame.gif.reserve(13 + tableSize_ + (at - start) + 1);
    frame.gif.assign(data_, data_ + 13 + tableSize_);
    frame.gif.insert(frame.gif.end(), data_ + start, data_ + at);
    frame.gif.push_back(0x3B);
    *out = std::move(frame);
  }
  // Stored only on success, so a failed walk can leave pos_ alone.
  pos_ = at;
  return true;
}

}  // namespace gantrel
