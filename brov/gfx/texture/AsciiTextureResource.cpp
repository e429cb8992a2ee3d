/*
 * Builds a texture from a short key=value text that names colour bitmaps and optional alpha
 * bitmaps, paired by index. LoadTxt reads the text and takes a reference to the images it uses;
 * LoadComplete watches those still loading, and the load notice goes out once they are all in and
 * the alpha hint is known. PrepareImages locks the images and merges each pair into a face,
 * GetImage reads those faces, and ReleaseImages drops them and unlocks, so the three belong in
 * that order. The CreateFaceBitmap and CreateLevelBitmap path needs no preparation, because it
 * locks what it reads.
 */
#include "brov/gfx/AsciiTextureResource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "brov/base/files/File.h"
#include "brov/base/String.h"
#include "brov/gfx/DisplayFormat.h"
#include "brov/load/ResourceDatabase.h"

namespace Brov {

namespace {

// An inactive image counts as loaded, so it neither holds back the load notice nor gets an
// observer.
bool IsLoadedState(int state) { return state == Resource::kAvailable || state == Resource::kInactive; }

std::string Lower(const std::string& text) {
  std::string out = text;
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char above 127 can be.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Merges a 32-bit colour bitmap with a 32-bit alpha bitmap of its size into a new bitmap with
// alpha; without an alpha bitmap the face views the colour pixels. Null when they do not fit.
Bitmap* Merge(const Bitmap* colour, const Bitmap* alpha) {
  auto is32 = [](const Bitmap* b) { return b && (b->GetFormat() == Bitmap::Format32 || b->GetFormat() == Bitmap::Format32Alpha); };
  if (!is32(colour) || !colour->Pixels()) return nullptr;
  // One bitmap given as both colour and alpha needs no merging if it already has an alpha byte. In
  // Format32 it goes on to the loop, where its blue byte becomes the alpha.
  if (!alpha || (alpha == colour && colour->GetFormat() == Bitmap::Format32Alpha)) {
    auto* view = new Bitmap();
    // The view borrows the colour pixels, so the colour image must stay locked for as long as the
    // face is in use.
    view->Init(colour->GetSize(), colour->Pitch(), colour->GetFormat(), colour->Pixels(), 0);
    return view;
  }
  // One x and y index both bitmaps below, so their sizes have to be equal.
  if (!is32(alpha) || !alpha->Pixels() || alpha->Width() != colour->Width() || alpha->Height() != colour->Height())
    return nullptr;
  auto* face = new Bitmap(colour->GetSize(), Bitmap::Format32Alpha, nullptr);
  if (!face->Pixels()) {
    delete face;
    return nullptr;
  }
  // Decides once which alpha byte to read. For alpha bytes 10, 20, 30, 40 the result is 40 with
  // Format32Alpha and 10 with Format32; the colour bitmap's own fourth byte is dropped either way.
  const bool alphaByte = alpha->GetFormat() == Bitmap::Format32Alpha;
  for (int32_t y = 0; y < colour->Height(); ++y) {
    const unsigned char* c = colour->Row(y);
    const unsigned char* a = alpha->Row(y);
    unsigned char* out = face->Row(y);
    for (int32_t x = 0; x < colour->Width(); ++x) {
      out[4 * x] = c[4 * x];
      out[4 * x + 1] = c[4 * x + 1];
      out[4 * x + 2] = c[4 * x + 2];
      // Top byte of an alpha bitmap, else its blue (lowest) byte.
      out[4 * x + 3] = alphaByte ? a[4 * x + 3] : a[4 * x];
    }
  }
  return face;
}

}  // namespace

AsciiTextureResource::AsciiTextureResource(const PString& name, const ResourceDatabase* db) : TextureResource(name, db) {}

// Faces go before the images, because a face may be a view of an image's pixels.
AsciiTextureResource::~AsciiTextureResource() {
  for (Bitmap* face : faces_) delete face;
  faces_.clear();
  ReleaseAll();
}

void AsciiTextureResource::ReleaseAll() {
  for (auto* list : {&primary_, &alpha_}) {
    for (BitmapResource* image : *list) {
      // Others may keep the image alive after this reference is given back, so the observer goes
      // first; otherwise the image could later call an object that no longer exists.
      image->RemoveObserver(this);
      image->ReleaseReference();
    }
    list->clear();
  }
}

// A texture of dimension 0 uses one pair however many are listed; other dimensions use every
// primary.
size_t AsciiTextureResource::UsedCount() const {
  return dimension_ == 0 ? (primary_.empty() ? 0 : 1) : primary_.size();
}

// An image without an alpha partner needs only its colour loaded. With no images used, the loop
// has nothing to refuse.
bool AsciiTextureResource::AllImagesLoaded() const {
  if (!AlphaCountMatches()) return false;
  for (size_t i = 0; i < UsedCount(); ++i) {
    if (!IsLoadedState(primary_[i]->GetState())) return false;
    if (i < alpha_.size() && !IsLoadedState(alpha_[i]->GetState())) return false;
  }
  return true;
}

bool AsciiTextureResource::AddImage(const char* name, std::vector<BitmapResource*>& images) {
  // Names come from downloaded files: they stay inside the database. A drive letter or a
  // substitution prefix would name a place outside it; ".." past its root finds nothing.
  if (!database_ || !name || !*name || std::strchr(name, ':')) return false;
  String path(name);
  ConvertResourceName(path);
  if (!path.Text() || !*path.Text()) return false;
  Resource* resource = database_->Get(PString(path.Text()));
  if (!resource) return false;
  // Get handed over a reference. A resource of another kind gives it back at once, while an
  // accepted image keeps it until ReleaseAll.
  auto* image = dynamic_cast<BitmapResource*>(resource);
  if (!image) {
    resource->ReleaseReference();
    return false;
  }
  image->SetPriority(priority_);
  images.push_back(image);
  return true;
}

// Keys are matched without regard to case, and lines with an unknown key are skipped. An unknown
// hint value, by contrast, fails the whole load.
int AsciiTextureResource::LoadTxt(const char* path) {
  // A reload starts from the defaults: what an earlier text said does not carry over.
  ReleaseAll();
  DropBitmaps();
  wrapU_ = wrapV_ = 1;
  hint_ = 0;
  // 255 means not worked out yet; DeriveAlphaHint replaces it once the images are in.
  alphaHint_ = 255;
  if (!path) return RES_FAILED_TO_LOAD;
  const PString full = database_ ? database_->GetFileName(PString(path)) : PString(path);
  File file;
  if (!full.Text() || file.Open(full.Text(), File::kModeRead).Failed()) return RES_FAILED_TO_LOAD;
  std::vector<std::string> primaries, alphas, hints, tiles;
  try {
    char line[2048];
    while (file.ReadLine(line, sizeof(line)) != 0) {
      const char* p = line;
      while (*p == ' ' || *p == '\t') ++p;
      const char* equals = std::strchr(p, '=');
      // Skips lines without '=' and lines with nothing before it.
      if (!equals || equals == p) continue;
      const std::string key = Lower(std::string(p, size_t(equals - p)));
      const char* valueEnd = equals + 1;
      while (*valueEnd && *valueEnd != '\r' && *valueEnd != '\n') ++valueEnd;
      // The value runs to the line end without trimming, so "Primary=a.bmp" followed by a line
      // break gives the key "primary" and the value "a.bmp".
      const std::string value(equals + 1, size_t(valueEnd - (equals + 1)));
      if (key == "primary") primaries.push_back(value);
      else if (key == "alpha") alphas.push_back(value);
      else if (key == "hint") hints.push_back(value);
      else if (key == "tile") tiles.push_back(value);
    }
  } catch (...) {
    return RES_FAILED_TO_LOAD;
  }
  // Alphas are all or nothing: two primaries go with two alphas or none, and a single alpha fails.
  if (primaries.empty() || (!alphas.empty() && alphas.size() != primaries.size())) return RES_FAILED_TO_LOAD;
  dimension_ = 0;
  faceCount_ = 1;
  for (const std::string& hint : hints) {
    const std::string lower = Lower(hint);
    if (lower == "static") hint_ = 0;
    else if (lower == "dynamic") hint_ = 1;
    else return RES_FAILED_TO_LOAD;
  }
  if (!tiles.empty()) {
    // The last tile line wins, and each letter is looked for anywhere in it: "st" gives 2 for both
    // directions, "s" gives 2 for U and 1 for V.
    const std::string lower = Lower(tiles.back());
    wrapU_ = lower.find('s') != std::string::npos ? 2 : 1;
    wrapV_ = lower.find('t') != std::string::npos ? 2 : 1;
  }
  // Two-dimensional with one face: the first pair is used.
  if (!AddImage(primaries[0].c_str(), primary_) || (!alphas.empty() && !AddImage(alphas[0].c_str(), alpha_))) {
    // The primary may already be held when the alpha fails, so its reference has to be given back
    // too.
    ReleaseAll();
    return RES_FAILED_TO_LOAD;
  }
  return RES_OK;
}

// Only images still missing get an observer. Those already loaded need none, since AllImagesLoaded
// looks at their state directly.
int AsciiTextureResource::LoadComplete() {
  if (!AlphaCountMatches()) return RES_FAILED_TO_LOAD;
  for (size_t i = 0; i < UsedCount(); ++i) {
    if (!IsLoadedState(primary_[i]->GetState())) primary_[i]->AddObserver(this);
    if (i < alpha_.size() && !IsLoadedState(alpha_[i]->GetState())) alpha_[i]->AddObserver(this);
  }
  return RES_OK;
}

// Sorts the first alpha image into 0 for no usable alpha, 2 for bytes of 0 and 255 only, and 1 for
// values in between. Bytes 0, 255, 128 give 1, and the scan stops at the 128. A result once found
// is kept until the next LoadTxt.
void AsciiTextureResource::DeriveAlphaHint() {
  if (alphaHint_ != 255) return;
  BitmapResource* image = alpha_.empty() ? nullptr : alpha_[0];
  if (!image || image->Lock() != RES_OK) {
    alphaHint_ = 0;
    return;
  }
  const Bitmap* bitmap = image->GetBitmap();
  if (!bitmap || !bitmap->Pixels() ||
      (bitmap->GetFormat() != Bitmap::Format32 && bitmap->GetFormat() != Bitmap::Format32Alpha)) {
    alphaHint_ = 0;
  } else {
    alphaHint_ = 2;
    // Must pick the same byte as Merge does, or the hint would describe an alpha other than the
    // one drawn.
    const int byte = bitmap->GetFormat() == Bitmap::Format32Alpha ? 3 : 0;
    // The break below leaves only the current row; the test on the hint ends the outer loop as
    // well.
    for (int32_t y = 0; y < bitmap->Height() && alphaHint_ == 2; ++y) {
      const unsigned char* row = bitmap->Row(y);
      for (int32_t x = 0; x < bitmap->Width(); ++x) {
        const unsigned char a = row[4 * x + byte];
        if (a != 0 && a != 255) {
          alphaHint_ = 1;
          break;
        }
      }
    }
  }
  image->Unlock();
}

// Returns without passing the notice on while images are missing; OnResourceLoaded tries again
// later. The hint is derived first, so whoever is notified can already read it.
void AsciiTextureResource::OnLoadNotify() {
  if (!AllImagesLoaded() || notified_) return;
  DeriveAlphaHint();
  TextureResource::OnLoadNotify();
}

// Called for each watched image, but only the call that finds the set complete goes further. If
// the texture's own state is not loaded yet, the hint is set and no notice is sent from here.
void AsciiTextureResource::OnResourceLoaded(Resource*) {
  if (!AllImagesLoaded()) return;
  DeriveAlphaHint();
  if (IsLoadedState(state_) && !notified_) OnLoadNotify();
}

// On success only the base lock is held, not locks on the images. Each failure after the base lock
// must undo it with Unlock, or the lock count would stay too high.
int AsciiTextureResource::Lock() {
  const int result = TextureResource::Lock();
  if (result != RES_OK) return result;
  if (AllImagesLoaded()) return RES_OK;
  if (!AlphaCountMatches()) {
    Unlock();
    return RES_FAILED_TO_LOAD;
  }
  // Locking an image that is not loaded asks for it to be loaded.
  for (size_t i = 0; i < UsedCount(); ++i) {
    for (BitmapResource* image : {primary_[i], i < alpha_.size() ? alpha_[i] : nullptr}) {
      if (image && !IsLoadedState(image->GetState()) && image->Lock() == RES_OK) image->Unlock();
    }
  }
  // Checked again because the locks above may have loaded what was missing.
  if (AllImagesLoaded()) return RES_OK;
  Unlock();
  return RES_FAILED_TO_LOAD;
}

bool AsciiTextureResource::LoadAll() { return TextureResource::LoadAll(); }

// Asks the base first, then each image in use, and returns the first result that is not RES_OK.
int AsciiTextureResource::IsAllLoaded() {
  const int base = TextureResource::IsAllLoaded();
  if (base != RES_OK) return base;
  if (!AlphaCountMatches()) return RES_FAILED_TO_LOAD;
  bool imagesNotified = true;
  for (size_t i = 0; i < UsedCount(); ++i) {
    for (BitmapResource* image : {primary_[i], i < alpha_.size() ? alpha_[i] : nullptr}) {
      if (!image) continue;
      const int r = image->IsAllLoaded();
      if (r != RES_OK) return r;
      imagesNotified = imagesNotified && IsLoadedState(image->GetState());
    }
  }
  // With the images in but the load notice still to come, the texture does not count as loaded
  // yet.
  if (imagesNotified && !notified_) return RES_FAILED_TO_LOAD;
  return RES_OK;
}

int32_t AsciiTextureResource::CalculateSize() { return int32_t(sizeof(AsciiTextureResource)); }
int32_t AsciiTextureResource::CalculateDataSize() { return 0; }

bool AsciiTextureResource::IsLoaded() { return AllImagesLoaded() && IsLoadedState(state_); }
int32_t AsciiTextureResource::GetAlphaHint() { return alphaHint_; }
int32_t AsciiTextureResource::GetDimension() { return dimension_; }
uint32_t AsciiTextureResource::GetNumFaces() { return faceCount_; }
float AsciiTextureResource::GetAnisotropy() { return anisotropy_; }
void AsciiTextureResource::GetCodecName(char out[8]) { std::memcpy(out, codec_, 8); }
int32_t AsciiTextureResource::GetHint() { return hint_; }
int32_t AsciiTextureResource::GetWrapU() { return wrapU_; }
int32_t AsciiTextureResource::GetWrapV() { return wrapV_; }
int32_t AsciiTextureResource::GetMinFilter() { return minFilter_; }
int32_t AsciiTextureResource::GetMagFilter() { return magFilter_; }
int32_t AsciiTextureResource::GetMipFilter() { return mipFilter_; }
int32_t AsciiTextureResource::GetAutoMip() { return autoMip_; }

Size AsciiTextureResource::GetSize() {
  if (primary_.empty() || primary_[0]->Lock() != RES_OK) return Size{};
  const Bitmap* bitmap = primary_[0]->GetBitmap();
  // Copies the size while the lock is held, since the bitmap may not be read after Unlock.
  const Size size = bitmap ? bitmap->GetSize() : Size{};
  primary_[0]->Unlock();
  return size;
}

uint32_t AsciiTextureResource::GetNumLevels() {
  const Size size = GetSize();
  // A size of 0 by 0, which is also what a failed lock gives, has no levels. If just one side is 0
  // it counts as 1, so 256 by 0 is measured as 256 by 1.
  if (size.width <= 0 && size.height <= 0) return 0;
  return TextureTable::MaxLevels(uint32_t(size.width > 0 ? size.width : 1), uint32_t(size.height > 0 ? size.height : 1));
}

int32_t AsciiTextureResource::GetFormat() {
  // Starts true, so a primary that cannot be locked leaves the choice to the alpha image and the
  // hint. A hint still at 255 counts as having alpha.
  bool colour32 = true;
  if (!primary_.empty() && primary_[0]->Lock() == RES_OK) {
    const Bitmap* bitmap = primary_[0]->GetBitmap();
    colour32 = bitmap && (bitmap->GetFormat() == Bitmap::Format32 || bitmap->GetFormat() == Bitmap::Format32Alpha);
    primary_[0]->Unlock();
  }
  bool alphaUsable = false;
  if (!alpha_.empty() && alpha_[0]->Lock() == RES_OK) {
    alphaUsable = true;
    alpha_[0]->Unlock();
  }
  return colour32 && alphaUsable && alphaHint_ != 0 ? DFORMAT_A8R8G8B8 : DFORMAT_X8R8G8B8;
}

int32_t AsciiTextureResource::GetDisplayFormat() { return GetFormat(); }

bool AsciiTextureResource::PrepareImages() {
  // Refuses a second preparation, which would lock the images again while ReleaseImages unlocks
  // them just once.
  if (!faces_.empty() || primary_.empty()) return false;
  std::vector<BitmapResource*> locked;
  // Undoes exactly the locks taken so far. On success it is not called: the locks stay held until
  // ReleaseImages, because faces may view the locked pixels.
  auto unlockAll = [&locked]() {
    for (BitmapResource* image : locked) image->Unlock();
    locked.clear();
  };
  for (auto* list : {&primary_, &alpha_}) {
    for (BitmapResource* image : *list) {
      if (image->Lock() != RES_OK) {
        unlockAll();
        return false;
      }
      locked.push_back(image);
    }
  }
  for (size_t i = 0; i < primary_.size(); ++i) {
    Bitmap* face = Merge(primary_[i]->GetBitmap(), i < alpha_.size() ? alpha_[i]->GetBitmap() : nullptr);
    if (!face) {
      // Faces built so far are deleted before the unlock for the same reason.
      for (Bitmap* built : faces_) delete built;
      faces_.clear();
      unlockAll();
      return false;
    }
    faces_.push_back(face);
  }
  return true;
}

// The level is ignored and the requested size decides. At the face's own size the caller gets a
// view that borrows its pixels, so it must not be used after ReleaseImages.
Bitmap* AsciiTextureResource::GetImage(uint32_t, uint32_t face, const Size& size) {
  if (face >= faces_.size()) return nullptr;
  Bitmap* image = faces_[face];
  if (image->Width() == size.width && image->Height() == size.height) {
    auto* view = new Bitmap();
    view->Init(image->GetSize(), image->Pitch(), image->GetFormat(), image->Pixels(), 0);
    return view;
  }
  return image->Downsample(size.width, size.height);
}

bool AsciiTextureResource::ReleaseImages() {
  // Without faces no locks are held from PrepareImages, so a repeated call must not unlock
  // anything.
  if (faces_.empty()) return false;
  for (Bitmap* face : faces_) delete face;
  faces_.clear();
  for (auto* list : {&primary_, &alpha_})
    for (BitmapResource* image : *list) image->Unlock();
  return true;
}

// The result has pixels of its own and outlives the locks taken here. Without an alpha partner it
// is a copy of the colour image.
Bitmap* AsciiTextureResource::CreateFaceBitmap(uint32_t face) const {
  if (face >= primary_.size() || primary_[face]->Lock() != RES_OK) return nullptr;
  const Bitmap* colour = primary_[face]->GetBitmap();
  Bitmap* out = nullptr;
  if (colour && face >= alpha_.size()) {
    out = Bitmap::Create(*colour, Rect{0, 0, colour->Width(), colour->Height()});
  } else if (colour) {
    out = new Bitmap(colour->GetSize(), Bitmap::Format32Alpha, nullptr);
    // Cleared first because the merge may not happen: if the alpha cannot be locked or does not
    // fit, the caller gets an all-zero bitmap of the right size, not null.
    if (out->Pixels()) std::memset(out->Pixels(), 0, size_t(out->Pitch()) * size_t(out->Height()));
    if (alpha_[face]->Lock() == RES_OK) {
      if (Bitmap* merged = Merge(colour, alpha_[face]->GetBitmap())) {
        // The pixels are copied as one block, which works only if both bitmaps have the same
        // pitch.
        if (merged->GetFormat() == Bitmap::Format32Alpha && out->Pixels() && merged->Pitch() == out->Pitch())
          std::memcpy(out->Pixels(), merged->Pixels(), size_t(out->Pitch()) * size_t(out->Height()));
        delete merged;
      }
      alpha_[face]->Unlock();
    }
  }
  primary_[face]->Unlock();
  return out;
}

Bitmap* AsciiTextureResource::CreateLevelBitmap(uint32_t level, uint32_t face) const {
  // Shifting a 32-bit width by 32 or more is undefined, so such levels are refused.
  if (level >= 32) return nullptr;
  std::unique_ptr<Bitmap> image(CreateFaceBitmap(face));
  if (!image || level == 0) return image.release();
  // Neither side drops below 1: 64 by 16 at level 5 gives 2 by 1, where the plain shift would make
  // the height 0.
  const int32_t width = std::max(image->Width() >> level, 1), height = std::max(image->Height() >> level, 1);
  return image->Downsample(width, height);
}

// The locks are held across the whole write, so the images stay available while it reads this
// texture. After a failed lock the loop carries on, and only the images that were locked are
// unlocked at the end.
bool AsciiTextureResource::Save(const char* path, DisplayFormatConverter* converter) {
  if (!AlphaCountMatches()) return false;
  std::vector<BitmapResource*> locked;
  bool ok = true;
  for (auto* list : {&primary_, &alpha_}) {
    for (BitmapResource* image : *list) {
      if (image->Lock() != RES_OK) ok = false;
      else locked.push_back(image);
    }
  }
  // An image that cannot be locked writes nothing.
  ok = ok && TextureTable::Write(path, *this, converter);
  for (BitmapResource* image : locked) image->Unlock();
  return ok;
}

}  // namespace Brov
