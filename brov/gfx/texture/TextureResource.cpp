/*
 * Presents a texture file as a resource. Load fills table_ through TextureTable::Read, the getters
 * answer from it or give fixed defaults while there is none, and Unload drops it. Two paths lead
 * from the table to pixels: CreateDisplayImage takes raw faces from GetImage and uploads them to a
 * display texture, while GetBitmap decodes a face, scales it and keeps the result. The kept
 * bitmaps are guarded by bitmapLock_ and are dropped with the table they came from.
 */
#include "brov/gfx/TextureResource.h"

#include <cstring>

#include "brov/base/files/File.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/PixelConverter.h"
#include "brov/gfx/TextureRes.h"
#include "brov/load/ResourceDatabase.h"

namespace Brov {

TextureResource::TextureResource(const PString& name, const ResourceDatabase* db) : Resource(name, db) {}

TextureResource::~TextureResource() = default;

bool TextureResource::IsLoaded() { return state_ == kAvailable || state_ == kInactive; }
int32_t TextureResource::GetAlphaHint() { return table_ ? int32_t(table_->alphaHint) : 0; }
int32_t TextureResource::GetDimension() { return table_ ? int32_t(table_->dimension) : 0; }
uint32_t TextureResource::GetNumFaces() { return table_ ? table_->faces : 0; }
Size TextureResource::GetSize() {
  return table_ ? Size{int32_t(table_->width), int32_t(table_->height)} : Size{};
}
float TextureResource::GetAnisotropy() { return table_ ? table_->anisotropy : 1.0f; }
// Fills all eight bytes without adding a terminator, so a reader has to bound the length. All
// zeros means no codec, and TextureTable::Write then stores the levels unpacked.
void TextureResource::GetCodecName(char out[8]) {
  if (table_) std::memcpy(out, table_->codec, 8);
  else std::memset(out, 0, 8);
}
uint32_t TextureResource::GetCompressionLevel() { return 5; }
int32_t TextureResource::GetFormatAlias() { return GetFormat(); }
int32_t TextureResource::GetFormat() { return table_ ? int32_t(table_->format) : 1; }
// Equal to GetFormat, so with these two getters CreateDisplayImage uploads in the file's own
// format and TextureTable::Write has nothing to convert.
int32_t TextureResource::GetDisplayFormat() { return GetFormat(); }
int32_t TextureResource::GetHint() { return table_ ? int32_t(table_->hint) : 0; }
int32_t TextureResource::GetWrapU() { return table_ ? int32_t(table_->wrapU) : 0; }
int32_t TextureResource::GetWrapV() { return table_ ? int32_t(table_->wrapV) : 0; }
int32_t TextureResource::GetMinFilter() { return table_ ? int32_t(table_->minFilter) : 0; }
int32_t TextureResource::GetMagFilter() { return table_ ? int32_t(table_->magFilter) : 0; }
int32_t TextureResource::GetMipFilter() { return table_ ? int32_t(table_->mipFilter) : 0; }
uint32_t TextureResource::GetNumLevels() { return table_ ? table_->levels : 0; }
int32_t TextureResource::GetAutoMip() { return table_ ? int32_t(table_->autoMip) : 0; }
// The images already lie in table_ after Load, so there is nothing to fetch or free. Callers still
// pair the two calls.
bool TextureResource::PrepareImages() { return true; }
bool TextureResource::ReleaseImages() { return true; }

// The caller owns the bitmap and deletes it. Null means no table, a level or face out of range, or
// a face that had no bytes. The size is taken as given and not compared with the table's.
Bitmap* TextureResource::GetImage(uint32_t level, uint32_t face, const Size& size) {
  if (!table_) return nullptr;
  unsigned char* data = table_->ImageData(level, face);
  if (!data) return nullptr;
  // Formats not named below, block-compressed ones among them, stay opaque data.
  Bitmap::Format format = Bitmap::FormatData;
  switch (table_->format) {
    case DFORMAT_A8R8G8B8:
      format = Bitmap::Format32Alpha;
      break;
    case DFORMAT_X8R8G8B8:
      format = Bitmap::Format32;
      break;
    case DFORMAT_R8G8B8:
      format = Bitmap::Format24;
      break;
    default:
      break;
  }
  const int bytes = int(table_->ImageBytes(level, face));
  auto* bitmap = new Bitmap();
  bitmap->Init(size, 0, format, data, bytes);
  // A face shorter than its pixels need stays the bytes the file gave: it is handed out as
  // opaque data of that length, which uploads refuse and the writer writes back unchanged.
  if (!bitmap->Pixels() && format != Bitmap::FormatData) bitmap->Init(size, 0, Bitmap::FormatData, data, bytes);
  return bitmap;
}

void TextureResource::CreateDisplayImage(int& result, DisplayTexture* displayTexture) {
  // Failure is set first, so each early return below reports it; only the last line turns it into
  // success.
  result = RES_FAILED_TO_LOAD;
  if (!displayTexture) return;
  const DisplayFormat target(GetDisplayFormat()), source(GetFormat());
  DisplayTextureSettings settings;
  const Size size = GetSize();
  settings.width = size.width;
  settings.height = size.height;
  settings.format = target;
  settings.dimension = GetDimension();
  settings.levels = GetNumLevels();
  settings.autoMip = GetAutoMip();
  settings.faces = GetNumFaces();
  settings.anisotropy = GetAnisotropy();
  settings.hint = GetHint();
  // "Default" filters: linear for minification and magnification, nearest between levels.
  settings.minFilter = GetMinFilter() == DFILTER_DEFAULT ? DFILTER_LINEAR : GetMinFilter();
  settings.magFilter = GetMagFilter() == DFILTER_DEFAULT ? DFILTER_LINEAR : GetMagFilter();
  settings.mipFilter = GetMipFilter() == DFILTER_DEFAULT ? DFILTER_NEAREST : GetMipFilter();
  settings.wrapU = GetWrapU();
  settings.wrapV = GetWrapV();
  if (!displayTexture->Create(settings)) return;
  if (!PrepareImages()) return;
  // A display that builds the smaller levels itself is given level 0 alone.
  const uint32_t levels = displayTexture->GeneratesMipLevels() ? 1 : settings.levels;
  const uint32_t faces = settings.faces ? settings.faces : 1;
  Size levelSize = size;
  for (uint32_t level = 0; level < levels; ++level) {
    for (uint32_t face = 0; face < faces; ++face) {
      Bitmap* image = GetImage(level, face, levelSize);
      const bool uploaded = image && displayTexture->Upload(level, source, *image, face);
      // Deleted before the outcome is tested, so a refused upload does not leak the image.
      delete image;
      if (!uploaded) {
        ReleaseImages();
        return;
      }
    }
    // Each side halves on its own and stops at 1: 8x2 is followed by 4x1, 2x1 and 1x1, the same
    // sides LevelSide gives in the table code.
    if (levelSize.width > 1) levelSize.width /= 2;
    if (levelSize.height > 1) levelSize.height /= 2;
  }
  ReleaseImages();
  result = RES_OK;
}

Texture* TextureResource::CreateTexture(const PString& name, TextureManager* manager) {
  return new TextureRes(name, manager, this);
}

bool TextureResource::Save(const char* path, DisplayFormatConverter* converter) {
  return TextureTable::Write(path, *this, converter);
}

// The resource keeps ownership: the pointer is good until DropBitmaps runs, which both Load and
// Unload do. Entries hold their bitmaps by pointer, so a growing list does not move one already
// handed out.
const Bitmap* TextureResource::GetBitmap(uint32_t level, uint32_t face, const Size& size) const {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  {
    // The same image at the same size is made once.
    std::lock_guard<std::mutex> guard(bitmapLock_);
    for (const KeptBitmap& kept : bitmaps_)
      if (kept.level == level && kept.face == face && kept.bitmap->Width() == size.width &&
          kept.bitmap->Height() == size.height)
        return kept.bitmap.get();
  }
  // Decoding and scaling run with the lock released, so a slow image does not hold up look-ups of
  // kept ones.
  std::unique_ptr<Bitmap> bitmap(CreateLevelBitmap(level, face));
  if (bitmap && (size.width != bitmap->Width() || size.height != bitmap->Height()))
    bitmap.reset(bitmap->Downsample(size.width, size.height));
  if (!bitmap) return nullptr;
  std::lock_guard<std::mutex> guard(bitmapLock_);
  bitmaps_.push_back(KeptBitmap{level, face, std::move(bitmap)});
  return bitmaps_.back().bitmap.get();
}

Bitmap* TextureResource::CreateLevelBitmap(uint32_t level, uint32_t face) const {
  // Shifting a 32-bit side by 32 or more is undefined, hence the bound on the level.
  if (!table_ || level >= 32) return nullptr;
  const unsigned char* data = table_->ImageData(level, face);
  if (!data) return nullptr;
  int32_t width = int32_t(table_->width >> level), height = int32_t(table_->height >> level);
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  return PixelConverter::Decode(data, table_->ImageBytes(level, face), int(table_->format), width, height);
}

void TextureResource::DropBitmaps() {
  std::lock_guard<std::mutex> guard(bitmapLock_);
  bitmaps_.clear();
}

int TextureResource::Load(const char* path) {
  // Old contents go before anything can fail, so a failed load leaves the resource empty instead
  // of showing the previous file.
  DropBitmaps();
  table_.reset();
  if (!path) return RES_FAILED_TO_LOAD;
  const PString full = database_ ? database_->GetFileName(PString(path)) : PString(path);
  File file;
  if (!full.Text() || file.Open(full.Text(), File::kModeRead).Failed()) return RES_FAILED_TO_LOAD;
  return TextureTable::Read(file, table_) == 0 ? RES_OK : RES_FAILED_TO_LOAD;
}

bool TextureResource::Unload() {
  DropBitmaps();
  table_.reset();
  return true;
}

int32_t TextureResource::CalculateSize() { return int32_t(sizeof(TextureResource)); }

// Counts the table's image blocks, not the decoded bitmaps kept by GetBitmap. The 64-bit total is
// capped at INT32_MAX, since a plain cast could turn a large one negative.
int32_t TextureResource::CalculateDataSize() {
  if (!table_) return 0;
  const uint64_t bytes = table_->MemoryBytes();
  return bytes > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(bytes);
}

}  // namespace Brov
