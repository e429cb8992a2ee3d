/*
 * Holds a block of pixels in one of several formats, with an optional 256-entry palette, and
 * copies, fills, blends and shrinks it. Init lays out the rows, picks the row functions for the
 * format through SetRowOperations, then borrows the caller's memory or allocates its own. The
 * drawing methods clip rectangles and hand whole rows to those functions. A bitmap may have a size
 * and format but no pixels, so callers have to test the pixel pointer after Init.
 */
#include "brov/base/Bitmap.h"

#include <algorithm>
#include <cstring>

#include "brov/base/Alloc.h"

namespace Brov {
namespace {

// Indexed by Format, so the entries must stay in the order of that enum. The 0 marks raw data,
// which has no pixel size.
constexpr int32_t kBytesPerPixel[] = {1, 3, 4, 4, 2, 0};

// v & (v - 1) clears the lowest set bit: 8 & 7 is 0, but 6 & 5 leaves 4. Zero and negative sizes
// fail the first test.
bool IsPowerOfTwo(int64_t v) { return v > 0 && (v & (v - 1)) == 0; }

int Log2(uint64_t v) {
  int n = 0;
  while (v > 1) {
    v >>= 1;
    ++n;
  }
  return n;
}

}  // namespace

Rect Rect::Intersect(const Rect& other) const {
  int64_t x0 = std::max(x, other.x), y0 = std::max(y, other.y);
  int64_t x1 = std::min(int64_t(x) + width, int64_t(other.x) + other.width);
  int64_t y1 = std::min(int64_t(y) + height, int64_t(other.y) + other.height);
  return Rect{int32_t(x0), int32_t(y0), int32_t(std::max<int64_t>(0, x1 - x0)),
              int32_t(std::max<int64_t>(0, y1 - y0))};
}

Bitmap::Bitmap() { Free(); }

Bitmap::Bitmap(const Size& size, Format format, unsigned char* data) {
  Free();
  Init(size, 0, format, data, 0);
}

// Takes over the source's pitch, so a rect wider than that pitch can hold gets a size and format
// but no pixels. Parts of rect outside the source stay zero.
Bitmap::Bitmap(const Bitmap& source, const Rect& rect) {
  Free();
  Init(Size{rect.width, rect.height}, source.pitch_, source.format_, nullptr, 0);
  CopyInside(source, rect);
}

Bitmap::~Bitmap() { Free(); }

// The palette is released in every case, the pixels only when this object allocated them. The row
// functions go back to ones that do nothing, so calling them on an empty bitmap touches no memory.
void Bitmap::Free() {
  if (ownsPixels_ && pixels_) Alloc::Delete(pixels_);
  if (palette_) Alloc::Delete(palette_);
  size_ = Size{};
  palette_ = nullptr;
  pixels_ = nullptr;
  pitch_ = 0;
  bytesPerPixel_ = 0;
  format_ = FormatData;
  ownsPixels_ = false;
  dataSize_ = 0;
  SetRowOperations(FormatData);
}

void Bitmap::Init(const Size& size, int pitch, Format format, unsigned char* data, int dataSize) {
  Free();
  if (format < Format8 || format > FormatData) return;
  const int32_t bpp = kBytesPerPixel[format];
  // All size arithmetic in 64 bits: widths, heights and pitches come from image files.
  int64_t rowPitch = pitch;
  // Rounds the row up to a multiple of 4 bytes: 5 pixels of 3 bytes are 15, and (15 + 3) & ~3 is
  // 16.
  if (rowPitch == 0) rowPitch = (int64_t(bpp) * size.width + 3) & ~int64_t(3);
  if (rowPitch > INT32_MAX || rowPitch < INT32_MIN) return;
  const int64_t need = (size.height > 0 && rowPitch > 0) ? int64_t(size.height) * rowPitch : 0;
  uint64_t total = uint32_t(dataSize);
  if (dataSize == 0 && format != FormatData) {
    total = uint64_t(need);
  } else if (uint64_t(need) > total) {
    return;  // the data given cannot hold the rows
  }
  if (total > UINT32_MAX) return;

  size_ = size;
  pitch_ = int32_t(rowPitch);
  format_ = format;
  bytesPerPixel_ = bpp;
  dataSize_ = uint32_t(total);
  SetRowOperations(format);

  if (format != FormatData &&
      (size.width < 1 || size.height < 1 || rowPitch < int64_t(size.width) * bpp)) {
    return;  // size and format only
  }
  if (data == NoPixels()) return;
  if (data) {
    pixels_ = data;
    return;
  }
  if (total == 0) return;
  if (total > DecodeLimit) {
    Free();
    return;
  }
  pixels_ = static_cast<unsigned char*>(Alloc::New(size_t(total)));
  if (!pixels_) {
    Free();
    return;
  }
  std::memset(pixels_, 0, size_t(total));
  ownsPixels_ = true;
}

unsigned char* Bitmap::CreatePalette() {
  if (!palette_) {
    palette_ = static_cast<unsigned char*>(Alloc::New(256 * 4));
    if (palette_) std::memset(palette_, 0, 256 * 4);
  }
  return palette_;
}

// Copies the part of rect that lies inside source to the same place of this bitmap, which
// has rect's size and source's format.
void Bitmap::CopyInside(const Bitmap& source, const Rect& rect) {
  if (!pixels_ || !source.pixels_ || format_ != source.format_ || bytesPerPixel_ == 0) return;
  if (source.palette_ && CreatePalette()) std::memcpy(palette_, source.palette_, 256 * 4);
  // The first cut keeps to the source, the second to this bitmap laid at rect's origin. With
  // rect.x = -3 the common part starts at 0, dx is 3, and three columns on the left stay as they
  // were.
  Rect inside = rect.Intersect(Rect{0, 0, source.size_.width, source.size_.height});
  inside = inside.Intersect(Rect{rect.x, rect.y, size_.width, size_.height});
  if (inside.width <= 0 || inside.height <= 0) return;
  const int64_t dx = int64_t(inside.x) - rect.x, dy = int64_t(inside.y) - rect.y;
  const size_t bytes = size_t(inside.width) * size_t(bytesPerPixel_);
  for (int32_t r = 0; r < inside.height; ++r) {
    std::memcpy(Row(int32_t(dy) + r) + dx * bytesPerPixel_,
                source.Row(inside.y + r) + int64_t(inside.x) * bytesPerPixel_, bytes);
  }
}

Bitmap* Bitmap::Create(const Bitmap& source, const Rect& rect) {
  Bitmap* bitmap = new Bitmap();
  bitmap->Init(Size{rect.width, rect.height}, 0, source.format_, nullptr, 0);
  // A rectangle that is not wholly inside the source leaves the new pixels zero.
  const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                      int64_t(rect.x) + rect.width <= source.size_.width &&
                      int64_t(rect.y) + rect.height <= source.size_.height;
  if (inside) bitmap->CopyInside(source, rect);
  return bitmap;
}

// Averages blocks of fx by fy pixels, channel by channel, alpha like the rest. The caller owns the
// new bitmap; null means that a check failed or that there was no memory for the pixels.
Bitmap* Bitmap::Downsample(int width, int height) const {
  if (format_ != Format24 && format_ != Format32Alpha && format_ != Format32) return nullptr;
  if (!pixels_ || !IsPowerOfTwo(size_.width) || !IsPowerOfTwo(size_.height) || pitch_ % 4 != 0)
    return nullptr;
  if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > size_.width ||
      height > size_.height)
    return nullptr;
  Bitmap* out = new Bitmap(Size{width, height}, format_, nullptr);
  if (!out->pixels_) {
    delete out;
    return nullptr;
  }
  const int fx = size_.width / width, fy = size_.height / height;
  // Powers of two make each block's pixel count one too, so a shift divides: 256x64 to 64x32 has
  // blocks of 4 by 2, 8 pixels, shift 3.
  const int shift = Log2(uint64_t(fx) * uint64_t(fy));
  const int bpp = bytesPerPixel_;
  for (int oy = 0; oy < height; ++oy) {
    unsigned char* dst = out->Row(oy);
    for (int ox = 0; ox < width; ++ox) {
      uint64_t sum[4] = {0, 0, 0, 0};
      for (int y = 0; y < fy; ++y) {
        const unsigned char* p = Row(oy * fy + y) + size_t(ox) * fx * bpp;
        for (int x = 0; x < fx; ++x, p += bpp) {
          for (int j = 0; j < bpp; ++j) sum[j] += p[j];
        }
      }
      for (int j = 0; j < bpp; ++j) dst[size_t(ox) * bpp + j] = (unsigned char)(sum[j] >> shift);
    }
  }
  return out;
}

void Bitmap::PutPixelClipped(const Point& at, PackedColor color, const Rect& clip) {
  if (!pixels_) return;
  const Rect area = clip.Intersect(Rect{0, 0, size_.width, size_.height});
  if (at.x < area.x || at.y < area.y || int64_t(at.x) >= int64_t(area.x) + area.width ||
      int64_t(at.y) >= int64_t(area.y) + area.height)
    return;
  FillRow(Row(at.y) + int64_t(at.x) * bytesPerPixel_, color, 1, 0);
}

Bitmap::RowConvert Bitmap::SlotFor(Format sourceFormat, bool blend) const {
  switch (sourceFormat) {
    case Format16:
      return FromRow16;
    case Format24:
      return FromRow24;
    case Format32Alpha:
    case Format32:
      return blend ? BlendFromRow32 : FromRow32;
    default:
      return nullptr;
  }
}

void Bitmap::CopyRect(const Bitmap& source, const Point& at, const Rect& rect, const Rect& clip,
                      bool convert) {
  if (format_ == FormatData || !pixels_ || !source.pixels_) return;
  const RowConvert op = SlotFor(source.format_, !convert);
  if (!op) return;
  // The destination is clipped to the caller's rectangle and to this bitmap; the source
  // rectangle to the source bitmap.
  const Rect dst = Rect{at.x, at.y, rect.width, rect.height}
                       .Intersect(clip)
                       .Intersect(Rect{0, 0, size_.width, size_.height});
  const Rect src = rect.Intersect(Rect{0, 0, source.size_.width, source.size_.height});
  if (dst.width <= 0 || dst.height <= 0 || src.width <= 0 || src.height <= 0) return;
  // What clipping cut from the destination's left or top is skipped in the source: at.x = -5 with
  // a visible start of 0 moves sx on by 5.
  int64_t sx = int64_t(src.x) + (int64_t(dst.x) - at.x);
  int64_t sy = int64_t(src.y) + (int64_t(dst.y) - at.y);
  int64_t dx = dst.x, dy = dst.y;
  // With convert, pixels cut from the source's left or top also leave a gap in the destination:
  // rect.x = -2 moves dx on by 2. Without it, the first source pixel that exists lands at the
  // start.
  if (convert) {
    dx += int64_t(src.x) - rect.x;
    dy += int64_t(src.y) - rect.y;
  }
  // The shifts above may move either start; stay inside both clipped rectangles.
  const int64_t count = std::min({int64_t(std::min(dst.width, src.width)),
                                  int64_t(src.x) + src.width - sx, int64_t(dst.x) + dst.width - dx});
  const int64_t rows = std::min({int64_t(std::min(dst.height, src.height)),
                                 int64_t(src.y) + src.height - sy,
                                 int64_t(dst.y) + dst.height - dy});
  if (count <= 0 || rows <= 0) return;
  for (int64_t r = 0; r < rows; ++r) {
    op(Row(int32_t(dy + r)) + dx * bytesPerPixel_,
       source.Row(int32_t(sy + r)) + sx * source.bytesPerPixel_, int(count));
  }
}

void Bitmap::Blit(const Bitmap& source, const Point& at, const Rect& rect, int,
                  const Rect& clip) {
  CopyRect(source, at, rect, clip, false);
}

void Bitmap::BlitConvert(const Bitmap& source, const Point& at, const Rect& rect, int,
                         const Rect& clip) {
  CopyRect(source, at, rect, clip, true);
}

// FillRow stores the colour as it is in 32-bit formats but blends by its alpha in 24- and 16-bit
// ones, where a colour of alpha 0 changes nothing.
void Bitmap::ColorFill(PackedColor color) {
  if (!pixels_) return;
  for (int32_t y = 0; y < size_.height; ++y) FillRow(Row(y), color, size_.width, 0);
}

void Bitmap::Image(const Bitmap& source, const Point& at, int) {
  Blit(source, at, Rect{0, 0, source.size_.width, source.size_.height}, 0,
       Rect{0, 0, size_.width, size_.height});
}

}  // namespace Brov
