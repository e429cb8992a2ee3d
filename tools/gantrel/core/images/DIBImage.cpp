/*
 * Keeps a picture as one block in the Windows DIB layout (header, palette, bottom-up rows) and
 * reads, recolours, resizes and decodes it. Create lays out the block and records its shape in
 * header_ and info_, which the pixel and palette methods go by. Colours pass through the palette
 * at 1, 4 and 8 bits and go straight to the bytes at 24. Resample and Decode build their result in
 * a second image and take it over with Transfer, so the present picture stays until the new one is
 * complete. Alpha and selection are separate blocks.
 */
#include "DIBImage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "DIBImageJPEG.h"
#include "ImageStream.h"
#include "brov/base/Bitmap.h"

namespace gantrel {

const uint64_t DIBImage::kBlockLimit = Brov::Bitmap::DecodeLimit;

namespace {

// Low byte first, whatever the machine's own byte order.
void Put16(uint8_t* at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}

// Writes each field at its fixed offset instead of copying the struct, so padding in DIBHeader
// cannot change the layout.
void WriteHeader(uint8_t* block, const DIBHeader& h) {
  Put32(block + 0, h.size);
  Put32(block + 4, uint32_t(h.width));
  Put32(block + 8, uint32_t(h.height));
  Put16(block + 12, h.planes);
  Put16(block + 14, h.bitCount);
  Put32(block + 16, h.compression);
  Put32(block + 20, h.sizeImage);
  Put32(block + 24, uint32_t(h.xPelsPerMeter));
  Put32(block + 28, uint32_t(h.yPelsPerMeter));
  Put32(block + 32, h.clrUsed);
  Put32(block + 36, h.clrImportant);
}

// Picks the next depth that can be stored: 2 becomes 4, 5 becomes 8, and anything from 9 up, 16
// and 32 included, becomes 24.
uint32_t RoundBpp(uint32_t bpp) {
  if (bpp <= 1) return 1;
  if (bpp <= 4) return 4;
  if (bpp < 9) return 8;
  return 24;
}

uint32_t PaletteEntries(uint32_t bpp) {
  switch (bpp) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

uint8_t ClampByte(double v) {
  if (v <= 0) return 0;
  if (v >= 255) return 255;
  // Adding 0.5 rounds to the nearest value: 127.5 gives 128.
  return uint8_t(v + 0.5);
}

}  // namespace

DIBImage::DIBImage(uint32_t type) { Startup(type); }

DIBImage::DIBImage(const char* path, uint32_t type) {
  Startup(type);
  FILE* file = path ? std::fopen(path, "rb") : nullptr;
  if (!file) return;
  // A constructor cannot answer false: after a failed decode the image has no block and the reason
  // is in lastError.
  Decode(file, type);
  std::fclose(file);
}

DIBImage::~DIBImage() { Destroy(); }

// Overwrites the three block pointers without freeing them, so it belongs where nothing is owned
// yet, as in the constructors.
void DIBImage::Startup(uint32_t type) {
  dib_ = nullptr;
  selection_ = nullptr;
  alpha_ = nullptr;
  header_ = DIBHeader();
  info_ = DIBInfo();
  info_.type = type;
  info_.quality = 75;
  info_.alphaMax = 255;
  info_.backgroundIndex = -1;
  info_.enabled = true;
  info_.xDpi = info_.yDpi = 72;
  // 72 dots per inch in pixels per metre, rounded.
  header_.xPelsPerMeter = header_.yPelsPerMeter = int32_t(std::floor(72 * 10000 / 254.0 + 0.5));
}

void DIBImage::Destroy() {
  if (!dib_) return;
  // A ghost does not own its blocks: they are neither freed nor are its pointers cleared.
  if (info_.ghost) return;
  std::free(selection_);
  std::free(alpha_);
  std::free(dib_);
  selection_ = alpha_ = dib_ = nullptr;
  info_.bits = nullptr;
}

uint64_t DIBImage::BlockSize(uint32_t width, uint32_t height, uint32_t bpp) {
  bpp = RoundBpp(bpp);
  // Rows are padded to 4 bytes: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 = 8 words, so
  // 32 bytes.
  uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
  return DIBHeader::kSize + uint64_t(PaletteEntries(bpp)) * 4 + stride * height;
}

// Drops the old picture first, so it is gone even when this fails. The new palette is zeroed but
// the pixels are not, so the caller has to write them all.
void* DIBImage::Create(uint32_t width, uint32_t height, uint32_t bpp, uint32_t type) {
  Destroy();
  info_.ghost = false;
  bpp = RoundBpp(bpp);
  uint32_t palette = PaletteEntries(bpp);
  uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
  // The product could wrap only for sides above INT32_MAX, which are refused separately; below
  // that it stays under 3 * 2^62 and fits 64 bits.
  uint64_t total = BlockSize(width, height, bpp);
  // Bounded before allocating: the size comes from a file's frame header.
  if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX) || total > kBlockLimit) {
    SetLastError("The image is too large to decode");
    return nullptr;
  }
  auto* block = static_cast<uint8_t*>(std::malloc(size_t(total)));
  if (!block) {
    SetLastError("Out of memory");
    return nullptr;
  }
  dib_ = block;
  header_.size = DIBHeader::kSize;
  header_.width = int32_t(width);
  header_.height = int32_t(height);
  header_.planes = 1;
  header_.bitCount = uint16_t(bpp);
  header_.compression = 0;
  header_.sizeImage = uint32_t(stride * height);
  header_.clrUsed = palette;
  header_.clrImportant = 0;
  info_.type = type;
  info_.stride = uint32_t(stride);
  // 1 stands for a palette and 2 for plain 24-bit colour; AlphaCreate turns the 2 into 4 and
  // AlphaDelete turns it back.
  info_.colorType = bpp <= 8 ? 1 : 2;
  std::memset(dib_ + DIBHeader::kSize, 0, palette * 4);
  std::free(selection_);
  std::free(alpha_);
  selection_ = alpha_ = nullptr;
  WriteHeader(dib_, header_);
  // Points into the block itself, so it is valid only as long as dib_ is and is never freed on its
  // own.
  info_.bits = dib_ + DIBHeader::kSize + palette * 4;
  return dib_;
}

void DIBImage::Transfer(DIBImage& from) {
  if (&from == this) return;
  info_.ghost = false;
  Destroy();
  header_ = from.header_;
  info_ = from.info_;
  dib_ = from.dib_;
  selection_ = from.selection_;
  alpha_ = from.alpha_;
  // The source is emptied so that its destructor does not free the blocks that now belong here.
  from.header_ = DIBHeader();
  from.info_ = DIBInfo();
  from.dib_ = from.selection_ = from.alpha_ = nullptr;
}

void DIBImage::CopyInfo(const DIBImage& from) {
  // Only for an image without a block: info_ also holds the stride and the pixel pointer, which
  // must go on describing the image's own block.
  if (!dib_) info_ = from.info_;
}

uint64_t DIBImage::GetSize() const {
  return dib_ ? DIBHeader::kSize + uint64_t(header_.clrUsed) * 4 + header_.sizeImage : 0;
}

DIBRGBQuad* DIBImage::GetPalette() {
  if (!dib_ || header_.clrUsed == 0) return nullptr;
  return reinterpret_cast<DIBRGBQuad*>(dib_ + DIBHeader::kSize);
}

DIBRGBQuad DIBImage::GetPaletteColor(uint32_t index) const {
  if (!dib_ || index >= header_.clrUsed) return DIBRGBQuad();
  const uint8_t* e = dib_ + DIBHeader::kSize + index * 4;
  return DIBRGBQuad{e[0], e[1], e[2], e[3]};
}

bool DIBImage::IsInside(int64_t x, int64_t y) const {
  return x >= 0 && y >= 0 && x < header_.width && y < header_.height;
}

uint8_t DIBImage::GetPixelIndex(int64_t x, int64_t y) const {
  if (!dib_ || header_.clrUsed == 0) return 0;
  if (!IsInside(x, y)) return info_.backgroundIndex >= 0 ? uint8_t(info_.backgroundIndex) : 0;
  const uint8_t* row = RowAt(y);
  switch (header_.bitCount) {
    case 8: return row[x];
    case 4: {
      // Two pixels share a byte, the left one in the high half: x = 5 is the low half of byte 2.
      uint8_t b = row[x >> 1];
      return (x & 1) == 0 ? uint8_t(b >> 4) : uint8_t(b & 0x0F);
    }
    // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
    case 1: return uint8_t((row[x >> 3] >> (7 - (x & 7))) & 1);
    default: return 0;
  }
}

void DIBImage::SetPixelIndex(int64_t x, int64_t y, uint8_t index) {
  if (!dib_ || header_.clrUsed == 0 || !IsInside(x, y)) return;
  uint8_t* row = RowAt(y);
  switch (header_.bitCount) {
    case 8: row[x] = index; break;
    case 4: {
      uint8_t& b = row[x >> 1];
      // Replaces one half of the byte and keeps the neighbouring pixel's; an index above 15 loses
      // its upper bits.
      b = (x & 1) == 0 ? uint8_t((b & 0x0F) | ((index & 0x0F) << 4)) : uint8_t((b & 0xF0) | (index & 0x0F));
      break;
    }
    case 1: {
      uint8_t mask = uint8_t(1u << (7 - (x & 7)));
      uint8_t& b = row[x >> 3];
      b = (index & 1) ? uint8_t(b | mask) : uint8_t(b & ~mask);
      break;
    }
    default: break;
  }
}

DIBRGBQuad DIBImage::GetPixelColor(int64_t x, int64_t y) const {
  if (!dib_ || !IsInside(x, y)) {
    // Outside the picture a background index is looked up in the palette below 24 bits; otherwise
    // the background colour answers.
    if (info_.backgroundIndex >= 0 && header_.bitCount < 24)
      return GetPaletteColor(uint32_t(info_.backgroundIndex));
    return info_.backgroundColour;
  }
  if (header_.clrUsed > 0) return GetPaletteColor(GetPixelIndex(x, y));
  const uint8_t* p = RowAt(y) + x * 3;
  // Pixels are stored blue, green, red; the fourth byte comes from the background colour, not from
  // the alpha block.
  return DIBRGBQuad{p[0], p[1], p[2], info_.backgroundColour.reserved};
}

void DIBImage::SetPixelColor(int64_t x, int64_t y, DIBRGBQuad colour) {
  if (!dib_ || !IsInside(x, y)) return;
  if (header_.clrUsed > 0) {
    // A palette picture takes the closest existing entry; the palette itself is not changed.
    SetPixelIndex(x, y, GetNearestIndex(colour));
    return;
  }
  uint8_t* p = RowAt(y) + x * 3;
  p[0] = colour.blue;
  p[1] = colour.green;
  p[2] = colour.red;
}

void DIBImage::SetPixelColor(int64_t x, int64_t y, uint32_t windowsColour) {
  // Red is the low byte of such a colour: 0x00FF8000 gives blue 255, green 128 and red 0.
  SetPixelColor(x, y, DIBRGBQuad{uint8_t(windowsColour >> 16), uint8_t(windowsColour >> 8),
                                 uint8_t(windowsColour), 0});
}

uint8_t DIBImage::GetNearestIndex(DIBRGBQuad c) const {
  if (!dib_ || header_.clrUsed == 0) return 0;
  // Above the greatest possible distance, 3 * 255 * 255 = 195075, so the first entry always
  // replaces it. Of equally near entries the lowest index wins.
  int64_t best = 200000;
  uint32_t found = 0;
  for (uint32_t i = 0; i < header_.clrUsed; ++i) {
    DIBRGBQuad e = GetPaletteColor(i);
    int64_t dr = int64_t(e.red) - c.red, dg = int64_t(e.green) - c.green, db = int64_t(e.blue) - c.blue;
    int64_t d = dr * dr + dg * dg + db * db;
    if (d == 0) return uint8_t(i);
    if (d < best) {
      best = d;
      found = i;
    }
  }
  return uint8_t(found);
}

void DIBImage::SetPalette(uint32_t n, const uint8_t* red, const uint8_t* green, const uint8_t* blue) {
  DIBRGBQuad* palette = GetPalette();
  if (!palette || !red) return;
  if (!green) green = red;
  // Runs after green has been filled in, so red alone serves all three channels and gives greys.
  if (!blue) blue = green;
  n = std::min(n, header_.clrUsed);
  for (uint32_t i = 0; i < n; ++i) palette[i] = DIBRGBQuad{blue[i], green[i], red[i], 0};
}

void DIBImage::SetPalette(const DIBRGBQuad* entries, uint32_t n) {
  DIBRGBQuad* palette = GetPalette();
  if (!palette || !entries) return;
  std::memcpy(palette, entries, std::min(n, header_.clrUsed) * sizeof(DIBRGBQuad));
}

void DIBImage::SetGrayPalette() {
  DIBRGBQuad* palette = GetPalette();
  if (!palette || header_.clrUsed < 2) return;
  // 16 entries give a step of 17 and run 0, 17, up to 255; 256 entries give a step of 1. At least
  // two entries are needed, or this would divide by zero.
  uint32_t step = 255 / (header_.clrUsed - 1);
  for (uint32_t i = 0; i < header_.clrUsed; ++i) {
    uint8_t v = uint8_t(i * step);
    palette[i] = DIBRGBQuad{v, v, v, 0};
  }
}

bool DIBImage::AlphaCreate() {
  if (!dib_) return false;
  // An existing alpha block is kept; a new one starts at 0 throughout. The extra byte keeps the
  // request above zero, so a null answer means that memory ran out.
  if (!alpha_) alpha_ = static_cast<uint8_t*>(std::calloc(size_t(header_.width) * header_.height + 1, 1));
  if (!alpha_) return false;
  if (header_.bitCount == 24) info_.colorType = 4;
  return true;
}

void DIBImage::AlphaDelete() {
  std::free(alpha_);
  alpha_ = nullptr;
  if (header_.bitCount == 24) info_.colorType = 2;
}

uint8_t DIBImage::AlphaGet(int64_t x, int64_t y) const {
  if (!alpha_ || !IsInside(x, y)) return 0;
  // One byte per pixel with no padding between rows, unlike the pixel rows, so the stride does not
  // apply.
  return alpha_[uint64_t(y) * uint32_t(header_.width) + uint64_t(x)];
}

void DIBImage::AlphaSet(int64_t x, int64_t y, uint8_t value) {
  if (!alpha_ || !IsInside(x, y)) return;
  alpha_[uint64_t(y) * uint32_t(header_.width) + uint64_t(x)] = value;
}

void DIBImage::SelectionDelete() {
  std::free(selection_);
  selection_ = nullptr;
  info_.selectionBox = DIBRect{header_.width, 0, 0, header_.height};
}

DIBPicture DIBImage::MakeBitmap() const {
  DIBPicture picture;
  if (!dib_ || header_.width <= 0 || header_.height <= 0) return picture;
  picture.width = header_.width;
  picture.height = header_.height;
  picture.pixels.resize(size_t(picture.width) * size_t(picture.height));
  uint32_t* out = picture.pixels.data();
  for (int64_t top = 0; top < header_.height; ++top) {
    int64_t y = header_.height - 1 - top;  // rows are stored bottom-up
    for (int64_t x = 0; x < header_.width; ++x) {
      // Palette indexes are resolved here. The alpha block is not consulted: each pixel comes out
      // opaque.
      DIBRGBQuad c = GetPixelColor(x, y);
      *out++ = 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
    }
  }
  return picture;
}

// Works into a separate image; a cancel or a failed allocation returns false with this picture's
// pixels and size untouched.
bool DIBImage::Resample(uint32_t newWidth, uint32_t newHeight, bool fast) {
  if (newWidth == 0 || newHeight == 0 || !dib_) return false;
  if (newWidth == GetWidth() && newHeight == GetHeight()) return true;
  // Source pixels per destination pixel: 100 pixels scaled to 30 give 3.33, so fast mode takes
  // destination 29 from source 96.
  double xs = double(header_.width) / newWidth;
  double ys = double(header_.height) / newHeight;
  DIBImage to(info_.type);
  // Carries settings such as the background colour over; without this, the Transfer at the end
  // would replace them with defaults.
  to.CopyInfo(*this);
  to.info_.ghost = false;
  if (!to.Create(newWidth, newHeight, header_.bitCount, info_.type)) {
    SetLastError(to.GetLastError());
    return false;
  }
  // Must come before the pixels, because SetPixelColor searches this palette. At 24 bits there is
  // none and the call does nothing.
  to.SetPalette(reinterpret_cast<const DIBRGBQuad*>(dib_ + DIBHeader::kSize), std::min(header_.clrUsed, 256u));
  if (fast) {
    for (uint32_t y = 0; y < newHeight; ++y) {
      info_.progress = int32_t(uint64_t(100) * y / newHeight);
      if (info_.cancel) return false;
      for (uint32_t x = 0; x < newWidth; ++x)
        to.SetPixelColor(x, y, GetPixelColor(int64_t(x * xs), int64_t(y * ys)));
    }
  } else if (newWidth < GetWidth() && newHeight < GetHeight() && header_.bitCount == 24) {
    // Averaging reads three bytes per pixel directly, so it is limited to 24 bits; palette
    // pictures are interpolated even when they shrink.
    ResampleArea(to, xs, ys);
  } else {
    ResampleBilinear(to, xs, ys);
  }
  if (info_.cancel) return false;
  if (alpha_ && to.AlphaCreate()) {
    // Alpha is taken from the nearest source pixel in each mode, not averaged.
    for (uint32_t y = 0; y < newHeight; ++y)
      for (uint32_t x = 0; x < newWidth; ++x) to.AlphaSet(x, y, AlphaGet(int64_t(x * xs), int64_t(y * ys)));
  }
  Transfer(to);
  return true;
}

// Each destination pixel is the mean of the source area it covers; source pixels that
// straddle a boundary count with the part that falls inside.
void DIBImage::ResampleArea(DIBImage& to, double xs, double ys) const {
  const uint32_t width = GetWidth(), height = GetHeight();
  const uint32_t newWidth = to.GetWidth(), newHeight = to.GetHeight();
  // The method is const towards the picture, but progress is reported and cancel is read through
  // info_ while it runs.
  auto& info = const_cast<DIBInfo&>(info_);
  for (uint32_t y = 0; y < newHeight; ++y) {
    info.progress = int32_t(uint64_t(100) * y / newHeight);
    if (info.cancel) return;
    double y0 = y * ys, y1 = std::min(double(height), (y + 1) * ys);
    uint8_t* outRow = to.RowAt(y);
    for (uint32_t x = 0; x < newWidth; ++x) {
      // From width 5 to 2 the scale is 2.5: pixel 0 covers 0 to 2.5, which is sources 0 and 1 in
      // full and half of source 2; pixel 1 takes the other half and sources 3 and 4.
      double x0 = x * xs, x1 = std::min(double(width), (x + 1) * xs);
      double sum[3] = {0, 0, 0}, weight = 0;
      for (uint32_t sy = uint32_t(y0); sy < height && sy < y1; ++sy) {
        double wy = std::min(y1, sy + 1.0) - std::max(y0, double(sy));
        if (wy <= 0) continue;
        const uint8_t* row = RowAt(sy);
        for (uint32_t sx = uint32_t(x0); sx < width && sx < x1; ++sx) {
          double wx = std::min(x1, sx + 1.0) - std::max(x0, double(sx));
          if (wx <= 0) continue;
          double w = wx * wy;
          const uint8_t* p = row + sx * 3;
          sum[0] += p[0] * w;
          sum[1] += p[1] * w;
          sum[2] += p[2] * w;
          weight += w;
        }
      }
      uint8_t* out = outRow + x * 3;
      // Dividing by the area actually summed keeps the mean right where the span was cut off at
      // the picture's edge.
      for (int c = 0; c < 3; ++c) out[c] = weight > 0 ? ClampByte(sum[c] / weight) : 0;
    }
  }
}

void DIBImage::ResampleBilinear(DIBImage& to, double xs, double ys) const {
  const int64_t lastX = int64_t(GetWidth()) - 1, lastY = int64_t(GetHeight()) - 1;
  const uint32_t newWidth = to.GetWidth(), newHeight = to.GetHeight();
  auto& info = const_cast<DIBInfo&>(info_);
  for (uint32_t y = 0; y < newHeight; ++y) {
    info.progress = int32_t(uint64_t(100) * y / newHeight);
    if (info.cancel) return;
    double sy = y * ys;
    // Both rows are held to the last one, so the edge repeats itself and no background colour is
    // mixed in.
    int64_t y0 = std::min(int64_t(sy), lastY), y1 = std::min(y0 + 1, lastY);
    double fy = sy - double(y0);
    for (uint32_t x = 0; x < newWidth; ++x) {
      double sx = x * xs;
      // From width 2 to 4 the scale is 0.5: x = 1 falls at 0.5 and mixes both pixels equally; x =
      // 3 falls at 1.5, where both neighbours are pixel 1.
      int64_t x0 = std::min(int64_t(sx), lastX), x1 = std::min(x0 + 1, lastX);
      double fx = sx - double(x0);
      DIBRGBQuad c00 = GetPixelColor(x0, y0), c10 = GetPixelColor(x1, y0);
      DIBRGBQuad c01 = GetPixelColor(x0, y1), c11 = GetPixelColor(x1, y1);
      auto mix = [&](uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
        double top = a + (b - a) * fx, bottom = c + (d - c) * fx;
        return ClampByte(top + (bottom - top) * fy);
      };
      DIBRGBQuad out{mix(c00.blue, c10.blue, c01.blue, c11.blue),
                     mix(c00.green, c10.green, c01.green, c11.green),
                     mix(c00.red, c10.red, c01.red, c11.red), 0};
      to.SetPixelColor(x, y, out);
    }
  }
}

bool DIBImage::Decode(ImageStream& stream, uint32_t type) {
  // Only type 0 is decoded, and it is read as JPEG; another type fails before the stream is
  // touched.
  if (type != 0) {
    SetLastError("Unsupported operation for this format");
    return false;
  }
  DIBImageJPEG decoder(0);
  if (decoder.DecodeJPEG(stream)) {
    Transfer(decoder);
    return true;
  }
  // The text is copied here because the decoder ends with this function.
  SetLastError(decoder.GetLastError());
  return false;
}

bool DIBImage::Decode(FILE* file, uint32_t type) {
  if (!file) {
    SetLastError("No file");
    return false;
  }
  ImageStream stream(file, false);
  return Decode(stream, type);
}

void DIBImage::SetLastError(const char* text) {
  // Text too long for the buffer is cut off, still with its end mark; null gives an empty message.
  std::snprintf(info_.lastError, sizeof info_.lastError, "%s", text ? text : "");
}

}  // namespace gantrel
