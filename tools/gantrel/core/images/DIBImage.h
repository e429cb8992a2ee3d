#pragma once
// An image held as one device-independent bitmap block: the 40-byte bitmap header, the palette
// (blue, green, red, reserved per entry) and the pixel rows, bottom row first, each padded to
// four bytes. It gives palette and pixel access, an optional alpha plane, resampling to
// another size, a 32-bit picture for display, and reading of JPEG files (DIBImageJPEG).
//
// Sizes come from downloaded files: the block's size is worked out in 64 bits and a block
// above the engine's decode limit is refused before anything is allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace gantrel {

class ImageStream;

struct DIBRGBQuad {
  uint8_t blue = 0, green = 0, red = 0, reserved = 0;
  bool operator==(const DIBRGBQuad&) const = default;
};

// The bitmap header as the block holds it (field by field, little-endian).
struct DIBHeader {
  static constexpr uint32_t kSize = 40;
  uint32_t size = kSize;
  int32_t width = 0;
  int32_t height = 0;
  uint16_t planes = 0;
  uint16_t bitCount = 0;
  uint32_t compression = 0;
  uint32_t sizeImage = 0;
  int32_t xPelsPerMeter = 0;
  int32_t yPelsPerMeter = 0;
  uint32_t clrUsed = 0;
  uint32_t clrImportant = 0;
};

struct DIBRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// What the image knows beside its header.
struct DIBInfo {
  uint32_t stride = 0;       // bytes per row
  uint8_t* bits = nullptr;   // the pixel rows inside the block
  uint32_t type = 0;         // image type; 0 is JPEG
  uint8_t colorType = 0;     // 1 palette, 2 24-bit, 4 24-bit with an alpha plane
  char lastError[256] = {};
  int32_t progress = 0;      // percent done of a long operation
  bool cancel = false;       // set on the image's thread (e.g. from a progress check) to stop it
  int32_t backgroundIndex = -1;
  DIBRGBQuad backgroundColour;
  uint8_t quality = 0;
  int32_t xDpi = 0, yDpi = 0;
  DIBRect selectionBox;
  uint8_t alphaMax = 0;
  bool enabled = false;
  bool ghost = false;        // a view of another image's data, never freed by this one
};

// A 32-bit picture for display: 0xFFRRGGBB per pixel, top row first.
struct DIBPicture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

class DIBImage {
 public:
  // The largest block an image may have; larger images are refused (the engine's limit for
  // decoded pictures).
  static const uint64_t kBlockLimit;

  explicit DIBImage(uint32_t type = 0);
  // Reads the file; a file that cannot be opened or decoded leaves an empty image.
  DIBImage(const char* path, uint32_t type);
  virtual ~DIBImage();
  DIBImage(const DIBImage&) = delete;
  DIBImage& operator=(const DIBImage&) = delete;

  void Startup(uint32_t type);
  void Destroy();
  // A new block of the size; bpp 1, 4, 8 or 24 as the request rounds to. The palette is
  // zeroed, the rows are not. Null, with no image and a last error, when the block would
  // pass kBlockLimit or cannot be had.
  void* Create(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type);
  // Takes over from's content; from is left empty.
  void Transfer(DIBImage& from);
  // Copies from's info while this image has no block.
  void CopyInfo(const DIBImage& from);

  // Size of a block for such an image (header, palette and rows), worked out in 64 bits.
  static uint64_t BlockSize(uint32_t width, uint32_t height, uint32_t bpp);

  bool IsValid() const { return dib_ != nullptr; }
  const uint8_t* GetDIB() const { return dib_; }
  uint64_t GetSize() const;
  const DIBHeader& GetHeader() const { return header_; }
  DIBInfo& GetInfo() { return info_; }
  const DIBInfo& GetInfo() const { return info_; }
  uint32_t GetWidth() const { return uint32_t(header_.width); }
  uint32_t GetHeight() const { return uint32_t(header_.height); }
  uint16_t GetBpp() const { return header_.bitCount; }
  uint32_t GetNumColors() const { return header_.clrUsed; }
  uint32_t GetEffWidth() const { return info_.stride; }
  uint32_t GetType() const { return info_.type; }
  uint8_t GetColorType() const { return info_.colorType; }
  const char* GetLastError() const { return info_.lastError; }

  uint8_t* GetBits() { return dib_ ? info_.bits : nullptr; }
  DIBRGBQuad* GetPalette();
  DIBRGBQuad GetPaletteColor(uint32_t index) const;
  bool IsInside(int64_t x, int64_t y) const;

  uint8_t GetPixelIndex(int64_t x, int64_t y) const;
  void SetPixelIndex(int64_t x, int64_t y, uint8_t index);
  DIBRGBQuad GetPixelColor(int64_t x, int64_t y) const;
  void SetPixelColor(int64_t x, int64_t y, DIBRGBQuad colour);
  // A Windows colour value: red in the low byte, then green, then blue.
  void SetPixelColor(int64_t x, int64_t y, uint32_t windowsColour);
  uint8_t GetNearestIndex(DIBRGBQuad colour) const;

  // The first min(n, palette size) entries; a missing green array means the red one, a
  // missing blue array the green one.
  void SetPalette(uint32_t n, const uint8_t* red, const uint8_t* green = nullptr,
                  const uint8_t* blue = nullptr);
  void SetPalette(const DIBRGBQuad* entries, uint32_t n);
  void SetGrayPalette();

  bool AlphaCreate();
  void AlphaDelete();
  bool AlphaIsValid() const { return alpha_ != nullptr; }
  uint8_t AlphaGet(int64_t x, int64_t y) const;
  void AlphaSet(int64_t x, int64_t y, uint8_t value);
  void SelectionDelete();

  // The image as a 32-bit picture; empty without pixels.
  DIBPicture MakeBitmap() const;

  // To newWidth x newHeight: area averaging when shrinking a 24-bit image, else bilinear, or
  // the nearest pixel when fast. False for a size 0, when the new block cannot be had, or when
  // the cancel flag stopped it (the image unchanged).
  bool Resample(uint32_t newWidth, uint32_t newHeight, bool fast = false);

  // Type 0 reads JPEG; other types fail with "Unsupported operation for this format". On
  // failure the image is untouched and the last error says why.
  bool Decode(ImageStream& stream, uint32_t type);
  // The file stays open and its own.
  bool Decode(FILE* file, uint32_t type);

 protected:
  void SetLastError(const char* text);

 private:
  uint8_t* RowAt(int64_t y) const { return info_.bits + uint64_t(y) * info_.stride; }
  void ResampleArea(DIBImage& to, double xs, double ys) const;
  void ResampleBilinear(DIBImage& to, double xs, double ys) const;

  uint8_t* dib_ = nullptr;
  uint8_t* selection_ = nullptr;
  uint8_t* alpha_ = nullptr;
  DIBHeader header_;
  DIBInfo info_;
};

}  // namespace gantrel
