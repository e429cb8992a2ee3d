/*
 * Keeps a texture in system memory as one byte vector for each level and face, in the format
 * chosen at creation. Create checks the settings against the display's profile and fills the
 * images with zeros; until it succeeds, uploads are refused and GetPixels gives null. Both uploads
 * convert the bitmap into a temporary buffer through ToTextureFormat, report the outcome to the
 * display and only then touch the stored pixels. Images lie level by level, so every access uses
 * level * faces + face.
 */
#include "brov/gfx/SoftwareDisplayTexture.h"

#include <cstring>
#include <memory>

#include "brov/gfx/PixelConverter.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/TextureTable.h"

namespace Brov {

SoftwareDisplayTexture::SoftwareDisplayTexture(SoftwareDisplay* display) : display_(display) {}

SoftwareDisplayTexture::~SoftwareDisplayTexture() {
  // Select hands this pointer to the display, so the display is told before the object goes away.
  if (display_) display_->ForgetTexture(this);
}

// Reports a call to the display, refused ones included. The four numbers depend on the call:
// Create passes width, height, format id and levels; the uploads pass level, face, source format
// id, and 0 for a whole image or 1 for a rectangle.
void SoftwareDisplayTexture::Note(int kind, int32_t a, int32_t b, int32_t c, int32_t d, bool refused) const {
  if (display_) display_->RecordTextureCall(static_cast<DisplayCallKind>(kind), a, b, c, d, refused);
}

bool SoftwareDisplayTexture::GeneratesMipLevels() const {
  return display_ && display_->GetProfile().generatesMipLevels && settings_.autoMip != DAUTOMIP_NONE;
}

// Halves each side once for every level, rounding down and stopping at 1: 8x2 gives 4x1, 2x1 and
// then 1x1.
Size SoftwareDisplayTexture::LevelSize(uint32_t level) const {
  Size size{settings_.width, settings_.height};
  for (uint32_t i = 0; i < level; ++i) {
    if (size.width > 1) size.width /= 2;
    if (size.height > 1) size.height /= 2;
  }
  return size;
}

bool SoftwareDisplayTexture::Create(const DisplayTextureSettings& settings) {
  const int kind = static_cast<int>(DisplayCallKind::TextureCreate);
  DisplayTextureSettings s = settings;
  // The face count is a factor in the image index, so zero is taken as one face.
  if (s.faces == 0) s.faces = 1;
  const int32_t maxSide = display_ ? display_->GetProfile().maxTextureSize : 0;
  // The null test on display_ must stay first, as the later terms read its profile. A texture is
  // created once; the 64-bit product keeps levels times faces from wrapping before it is compared.
  bool ok = display_ && display_->GetProfile().textureCreation && !created_ && s.format.id != 0 && s.width > 0 &&
            s.height > 0 && s.width <= maxSide && s.height <= maxSide && s.levels >= 1 &&
            s.levels <= TextureTable::MaxLevels(uint32_t(s.width), uint32_t(s.height)) &&
            uint64_t(s.levels) * s.faces <= TextureTable::kMaxImages;
  uint64_t total = 0;
  if (ok) {
    // LevelSize reads settings_, so they are stored before the total size is known and reset below
    // if it is too large.
    settings_ = s;
    for (uint32_t level = 0; level < s.levels; ++level) {
      const Size size = LevelSize(level);
      total += DisplayFormat::ImageBytes(s.format.id, uint32_t(size.width), uint32_t(size.height)) * s.faces;
    }
    ok = total <= Bitmap::DecodeLimit;
  }
  // Records what the caller asked for, before the face count was adjusted.
  Note(kind, settings.width, settings.height, settings.format.id, int32_t(settings.levels), !ok);
  if (!ok) {
    settings_ = DisplayTextureSettings();
    return false;
  }
  // With 6 faces, level 2 face 1 is image 2 * 6 + 1 = 13.
  pixels_.assign(size_t(s.levels) * s.faces, std::vector<unsigned char>());
  for (uint32_t level = 0; level < s.levels; ++level) {
    const Size size = LevelSize(level);
    for (uint32_t face = 0; face < s.faces; ++face)
      pixels_[size_t(level) * s.faces + face].assign(
          size_t(DisplayFormat::ImageBytes(s.format.id, uint32_t(size.width), uint32_t(size.height))), 0);
  }
  uploads_.assign(s.levels, 0);
  created_ = true;
  return true;
}

// Fills out with the bitmap in the texture's own format, by plain copy when the formats match and
// otherwise by decoding and encoding again. On failure out may already be resized or partly
// written, which is why callers pass a temporary.
bool SoftwareDisplayTexture::ToTextureFormat(const Bitmap& bitmap, const DisplayFormat& sourceFormat,
                                             std::vector<unsigned char>& out) const {
  const int target = settings_.format.id;
  const uint32_t width = uint32_t(bitmap.Width()), height = uint32_t(bitmap.Height());
  const uint64_t have = PixelConverter::BitmapBytes(bitmap);
  if (!bitmap.Pixels() || width == 0 || height == 0) return false;
  const uint64_t need = DisplayFormat::ImageBytes(target, width, height);
  if (need == 0 || need > Bitmap::DecodeLimit) return false;
  out.assign(size_t(need), 0);
  if (sourceFormat.id == target) {
    // Block-compressed data has no separate pixel rows, so it is copied in one piece.
    if (DisplayFormat::IsBlockCompressed(target)) {
      if (have < need) return false;
      std::memcpy(out.data(), bitmap.Pixels(), size_t(need));
      return true;
    }
    // Rows of the bitmap's pitch (a 32-bit bitmap may carry narrower pixels at its start).
    const uint64_t rowBytes = DisplayFormat::RowBytes(target, width);
    // Data bitmaps, and those without a positive pitch, are read as tightly packed rows.
    const uint64_t stride =
        bitmap.GetFormat() != Bitmap::FormatData && bitmap.Pitch() > 0 ? uint64_t(bitmap.Pitch()) : rowBytes;
    // The last row needs no padding after it: 3 rows of 12 bytes with a stride of 16 need 2 * 16 +
    // 12 = 44 bytes, not 48.
    if (stride < rowBytes || have < stride * (height - 1) + rowBytes) return false;
    for (uint32_t y = 0; y < height; ++y) std::memcpy(out.data() + rowBytes * y, bitmap.Pixels() + stride * y, size_t(rowBytes));
    return true;
  }
  std::unique_ptr<Bitmap> argb(PixelConverter::Decode(bitmap.Pixels(), have, sourceFormat.id, int32_t(width), int32_t(height)));
  return argb && PixelConverter::Encode(*argb, target, out.data(), need);
}

// Replaces one whole image; the bitmap must have exactly the size of the level.
bool SoftwareDisplayTexture::Upload(uint32_t level, const DisplayFormat& sourceFormat, const Bitmap& bitmap, uint32_t face) {
  const int kind = static_cast<int>(DisplayCallKind::TextureUpload);
  std::vector<unsigned char> converted;
  const Size size = LevelSize(level);
  bool ok = created_ && display_ && display_->GetProfile().textureUploads && level < settings_.levels &&
            face < settings_.faces && bitmap.Width() == size.width && bitmap.Height() == size.height &&
            ToTextureFormat(bitmap, sourceFormat, converted);
  Note(kind, int32_t(level), int32_t(face), sourceFormat.id, 0, !ok);
  if (!ok) return false;
  // Swapped in only after a full conversion, so a refused upload leaves the old pixels in place.
  pixels_[size_t(level) * settings_.faces + face].swap(converted);
  ++uploads_[level];
  return true;
}

// Writes a rectangle into face 0 of a level; the other faces cannot be reached this way.
bool SoftwareDisplayTexture::UploadRect(uint32_t level, int32_t x, int32_t y, const Bitmap& bitmap,
                                        const DisplayFormat& sourceFormat) {
  const int kind = static_cast<int>(DisplayCallKind::TextureUpload);
  const Size size = LevelSize(level);
  std::vector<unsigned char> converted;
  // The sums are 64-bit because a large x plus the width could overflow 32 bits and pass the
  // bounds test.
  bool ok = created_ && display_ && display_->GetProfile().textureUploads && level < settings_.levels && x >= 0 &&
            y >= 0 && bitmap.Width() > 0 && bitmap.Height() > 0 && int64_t(x) + bitmap.Width() <= size.width &&
            int64_t(y) + bitmap.Height() <= size.height;
  // Block-compressed levels take whole levels only.
  if (ok && DisplayFormat::IsBlockCompressed(settings_.format.id))
    ok = x == 0 && y == 0 && bitmap.Width() == size.width && bitmap.Height() == size.height;
  ok = ok && ToTextureFormat(bitmap, sourceFormat, converted);
  Note(kind, int32_t(level), 0, sourceFormat.id, 1, !ok);
  if (!ok) return false;
  std::vector<unsigned char>& pixels = pixels_[size_t(level) * settings_.faces];
  // The test above let only a full-level bitmap through, so the image can be replaced whole.
  if (DisplayFormat::IsBlockCompressed(settings_.format.id)) {
    pixels.swap(converted);
  } else {
    // Source rows are packed to the rectangle's width, target rows to the level's. In a level 8
    // pixels wide with 4-byte pixels and 32-byte rows, a rectangle at x 2, y 1 starts at byte 32 +
    // 8 = 40.
    const uint64_t rowBytes = DisplayFormat::RowBytes(settings_.format.id, uint32_t(bitmap.Width()));
    const uint64_t levelRow = DisplayFormat::RowBytes(settings_.format.id, uint32_t(size.width));
    const uint64_t pixelBytes = settings_.format.bitsPerPixel / 8;
    for (int32_t row = 0; row < bitmap.Height(); ++row)
      std::memcpy(pixels.data() + levelRow * uint64_t(y + row) + pixelBytes * uint64_t(x), converted.data() + rowBytes * row,
                  size_t(pixelBytes * uint64_t(bitmap.Width())));
  }
  ++uploads_[level];
  return true;
}

void SoftwareDisplayTexture::Select(int stage) {
  if (display_) display_->BindTexture(stage, this);
}

// Asks the same display for a new texture and copies everything into it, pixels and upload counts
// included, so later uploads to one do not show in the other. The cast relies on this display
// making textures of this class.
DisplayTexture* SoftwareDisplayTexture::Clone() const {
  if (!display_) return nullptr;
  auto* copy = static_cast<SoftwareDisplayTexture*>(display_->CreateDisplayTexture());
  if (!copy) return nullptr;
  copy->settings_ = settings_;
  copy->created_ = created_;
  copy->pixels_ = pixels_;
  copy->uploads_ = uploads_;
  return copy;
}

// The vector stays at its address, but an upload swaps its contents, so keep the returned pointer
// rather than its data().
const std::vector<unsigned char>* SoftwareDisplayTexture::GetPixels(uint32_t level, uint32_t face) const {
  if (!created_ || level >= settings_.levels || face >= settings_.faces) return nullptr;
  return &pixels_[size_t(level) * settings_.faces + face];
}

// The counts are per level, summed over the faces; before Create the list is empty and the answer
// is 0.
uint32_t SoftwareDisplayTexture::GetUploadCount(uint32_t level) const {
  return level < uploads_.size() ? uploads_[level] : 0;
}

}  // namespace Brov
