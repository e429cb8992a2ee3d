/*
 * Implements a named texture that owns a display texture and stays registered with a manager for
 * its lifetime. Constructors attach it, DeleteThis removes it from the manager before the object
 * is destroyed, and the destructor detaches it. Renaming and flag changes also go through the
 * manager, so its records follow the object's state. The manager may be null, in which case those
 * steps are skipped, and without a display texture the queries fall back on defaults.
 */
#include "brov/gfx/Texture.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/TextureManager.h"

namespace Brov {

namespace {
// Counts duplicates over the process; atomic, since textures are duplicated on any thread.
std::atomic<uint32_t> g_duplicates{0};
}  // namespace

Texture::Texture(const PString& name, TextureManager* manager) : name_(name), manager_(manager) {
  if (manager_) manager_->AttachTexture(this);
}

Texture::Texture(const PString& name, TextureManager* manager, DisplayTexture* displayTexture, int32_t alphaHint)
    : name_(name), displayTexture_(displayTexture), alphaHint_(alphaHint), manager_(manager) {
  if (manager_) manager_->AttachTexture(this);
}

Texture::Texture(const PString& name, TextureManager* manager, ListedLater) : name_(name), manager_(manager) {
  if (manager_) manager_->AttachTexture(this, false);
}

Texture::~Texture() {
  if (manager_) manager_->DetachTexture(this);
  delete displayTexture_;
}

void Texture::DeleteThis() const {
  // Runs before the base class disposes of the object, so the manager still gets a complete
  // texture to remove.
  if (manager_) manager_->RemoveTexture(const_cast<Texture*>(this));
  ReferenceCount::DeleteThis();
}

PString Texture::DuplicateName(const PString& name) {
  char digits[16];
  std::snprintf(digits, sizeof(digits), "%08x", g_duplicates.fetch_add(1));
  const char* text = name.Text() ? name.Text() : "";
  // A name that already has an 8-digit prefix and two percent signs gets new digits in place of
  // the old, so prefixes don't pile up: "brick" becomes "00000000%%brick", and a copy of that
  // becomes "00000001%%brick". The length test comes first, to keep text[8] and text[9] within the
  // string.
  if (std::strlen(text) >= 10 && text[8] == '%' && text[9] == '%') return PString((std::string(digits) + (text + 8)).c_str());
  return PString((std::string(digits) + "%%" + text).c_str());
}

void Texture::CopyStateTo(Texture& copy) const {
  // A display texture the copy already has is kept; otherwise it gets a clone, since each texture
  // deletes its own.
  if (displayTexture_ && !copy.displayTexture_) copy.displayTexture_ = displayTexture_->Clone();
  copy.alphaHint_ = alphaHint_;
  // Goes through SetFlag, as setting flag_ directly would leave the copy out of the manager's
  // flagged textures.
  if (copy.flag_ != flag_) copy.SetFlag(flag_ != 0);
}

Texture* Texture::Duplicate() {
  auto* copy = new Texture(DuplicateName(name_), manager_);
  CopyStateTo(*copy);
  return copy;
}

void Texture::SetFlag(bool on) {
  // Only a real change reaches the manager, so its add and remove calls stay paired.
  if ((flag_ != 0) == on) return;
  flag_ = on ? 1 : 0;
  if (!manager_) return;
  if (on) manager_->AddFlaggedTexture(this);
  else manager_->RemoveFlaggedTexture(this);
}

bool Texture::IsValid() { return displayTexture_ != nullptr; }
bool Texture::IsMissing() { return false; }

void Texture::SetName(const PString& name) {
  // The manager removes the texture while it still bears the old name, and adds it again under the
  // new one.
  if (manager_) manager_->RemoveTexture(this);
  name_ = name;
  if (manager_) manager_->AddTexture(this);
}

PString Texture::GetName() const { return name_; }
TextureResource* Texture::GetResource() const { return nullptr; }
uintptr_t Texture::GetDisplayHandle() const { return displayTexture_ ? displayTexture_->GetHandle() : 0; }
int32_t Texture::GetAlphaHint() { return alphaHint_; }
int32_t Texture::GetDimension() { return displayTexture_ ? displayTexture_->GetDimension() : DTEX_1D; }
uint32_t Texture::GetDisplayCount() { return displayTexture_ ? displayTexture_->GetFurtherCount() : 0; }
Size Texture::GetSize() { return displayTexture_ ? displayTexture_->GetSize() : Size{}; }
// The qualified call bypasses any override of GetSize in a derived class.
Size Texture::GetRequestedSize() { return Texture::GetSize(); }

void Texture::Refresh() {
  if (!manager_ || manager_->GetChangeCounter() == changeSeen_) return;
  // Recorded before the call, so that a Refresh reached from within RefreshTexture returns at once
  // unless the counter has moved again.
  changeSeen_ = manager_->GetChangeCounter();
  manager_->RefreshTexture(this);
}

void Texture::Reserved(int) {}

void Texture::Select(int stage) {
  if (displayTexture_) displayTexture_->Select(stage);
}

void Texture::SetResourcePriority(float) {}

bool Texture::Update(int32_t x, int32_t y, const Bitmap& bitmap, const DisplayFormat& sourceFormat) {
  if (!displayTexture_) return false;
  if (!displayTexture_->UploadRect(0, x, y, bitmap, sourceFormat)) return false;
  // Further levels are uploaded here only when the texture has them and doesn't generate them
  // itself.
  if (!displayTexture_->HasMipChain() || displayTexture_->GeneratesMipLevels()) return true;
  int32_t width = bitmap.Width(), height = bitmap.Height();
  uint32_t levels = 1;
  // Counts halvings of the longer side: a 16 x 4 bitmap gives 5 levels, sized 16 x 4, 8 x 2, 4 x
  // 1, 2 x 1 and 1 x 1. The position halves along with them, so x = 6 becomes 3, 1, 0 and 0.
  for (int32_t side = width > height ? width : height; side > 1; side >>= 1) ++levels;
  for (uint32_t level = 1; level < levels; ++level) {
    x >>= 1;
    y >>= 1;
    if (width > 1) width /= 2;
    if (height > 1) height /= 2;
    // Each level from the given bitmap, not from the level before.
    std::unique_ptr<Bitmap> smaller(bitmap.Downsample(width, height));
    // A failure here leaves the levels uploaded so far in place.
    if (!smaller || !displayTexture_->UploadRect(level, x, y, *smaller, sourceFormat)) return false;
  }
  return true;
}

void Texture::SetDisplayTexture(DisplayTexture* displayTexture) {
  // Setting the texture it already holds must not delete it. Otherwise the old one is deleted and
  // ownership of the new one passes to this object; null leaves it without any.
  if (displayTexture == displayTexture_) return;
  delete displayTexture_;
  displayTexture_ = displayTexture;
}

DisplayTexture* Texture::GetBitmapHandle() { return displayTexture_; }

}  // namespace Brov
