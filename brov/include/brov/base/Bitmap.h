#pragma once
// The engine's in-memory image: a rectangle of pixels in one of six formats, an optional
// 256-entry palette, and eight row operations chosen by the format through which pixels are
// filled, blended and converted.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Brov {

class PString;

// A colour as the 32-bit word 0xAARRGGBB.
using PackedColor = uint32_t;

struct Size {
  int32_t width = 0;
  int32_t height = 0;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Rect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;

  // The common part of both rectangles; an empty result has zero width or height.
  Rect Intersect(const Rect& other) const;
};

class Bitmap {
 public:
  enum Format : int32_t {
    Format8 = 0,        // 8-bit index, optionally with the palette
    Format24 = 1,       // bytes blue, green, red
    Format32Alpha = 2,  // word 0xAARRGGBB, alpha meaningful
    Format32 = 3,       // word 0xAARRGGBB, loaders write alpha 255
    Format16 = 4,       // red bits 11-15, green 5-10, blue 0-4
    FormatData = 5,     // opaque block of data size bytes; the empty bitmap
  };

  // Row operations. A byte step of 0 means adjacent pixels; any other value is added to the
  // address after each pixel.
  using RowConvert = void (*)(unsigned char* dst, const unsigned char* src, int count);
  using RowFill = void (*)(unsigned char* dst, PackedColor color, int count, int byteStep);

  // Largest block of pixel data a bitmap will allocate; larger images are refused before any
  // memory is taken (images come from installed and downloaded files).
  static constexpr uint32_t DecodeLimit = 256u * 1024u * 1024u;

  Bitmap();
  // Init(size, 0, format, data, 0). Passing NoPixels() as data sets size and format only.
  Bitmap(const Size& size, Format format, unsigned char* data);
  // A copy of rect of source, at the source's pitch and format.
  Bitmap(const Bitmap& source, const Rect& rect);
  ~Bitmap();
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;

  // The data value that asks for a bitmap without pixels.
  static unsigned char* NoPixels() { return reinterpret_cast<unsigned char*>(~uintptr_t(0)); }

  void Free();
  void Init(const Size& size, int pitch, Format format, unsigned char* data, int dataSize);

  // A new heap bitmap of rect's size and source's format with a tight pitch holding a copy
  // of rect; pixels outside the source stay zero.
  static Bitmap* Create(const Bitmap& source, const Rect& rect);
  // A new heap bitmap reduced by box averaging, or null when the sizes are not supported.
  Bitmap* Downsample(int width, int height) const;

  void PutPixelClipped(const Point& at, PackedColor color, const Rect& clip);
  // Copy rect of source to at. Blit blends 32-bit sources; BlitConvert copies them and keeps
  // the placement of a rectangle that reaches outside the source.
  void Blit(const Bitmap& source, const Point& at, const Rect& rect, int unused, const Rect& clip);
  void BlitConvert(const Bitmap& source, const Point& at, const Rect& rect, int unused,
                   const Rect& clip);

  // Every pixel set to color.
  void ColorFill(PackedColor color);
  // Draws the whole of source over this bitmap at at.
  void Image(const Bitmap& source, const Point& at, int unused);
  // Writes an uncompressed BMP file; the file is replaced only when complete.
  bool Save(const char* path) const;
  // The same BMP bytes as Save, into out (replacing what it held); false, with out empty, for
  // a bitmap that cannot be written.
  bool SaveToMemory(std::vector<unsigned char>& out) const;
  // Reads an image file (TGA, BMP, PCX, JPEG, chosen by extension), through the named
  // substitution when one is given. eightBit asks for indices with a palette where the file
  // has them. On failure the bitmap is empty.
  bool Load(const PString& name, const PString& substitution, bool eightBit);

  // The palette: 256 entries of bytes blue, green, red, 0; created zeroed on first use.
  unsigned char* Palette() const { return palette_; }
  unsigned char* CreatePalette();

  const Size& GetSize() const { return size_; }
  int32_t Width() const { return size_.width; }
  int32_t Height() const { return size_.height; }
  unsigned char* Pixels() const { return pixels_; }
  unsigned char* Row(int y) const { return pixels_ + static_cast<ptrdiff_t>(y) * pitch_; }
  int32_t Pitch() const { return pitch_; }
  int32_t BytesPerPixel() const { return bytesPerPixel_; }
  Format GetFormat() const { return format_; }
  bool OwnsPixels() const { return ownsPixels_; }
  uint32_t DataSize() const { return dataSize_; }

 private:
  void SetRowOperations(Format format);
  RowConvert SlotFor(Format sourceFormat, bool blend) const;
  void CopyRect(const Bitmap& source, const Point& at, const Rect& rect, const Rect& clip,
                bool convert);
  void CopyInside(const Bitmap& source, const Rect& rect);

  Size size_;
  unsigned char* palette_ = nullptr;
  unsigned char* pixels_ = nullptr;
  int32_t pitch_ = 0;
  int32_t bytesPerPixel_ = 0;
  Format format_ = FormatData;
  bool ownsPixels_ = false;

 public:
  RowConvert ReadRow32;
  RowFill FillRow;
  RowFill BlendFillRow;
  RowConvert CopyRow;
  RowConvert FromRow16;
  RowConvert FromRow24;
  RowConvert FromRow32;
  RowConvert BlendFromRow32;

 private:
  uint32_t dataSize_ = 0;
};

}  // namespace Brov
