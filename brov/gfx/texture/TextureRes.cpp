#include "brov/gfx/TextureRes.h"

#include <mutex>

#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayTexture.h"
#include "brov/gfx/TextureManager.h"
#include "brov/gfx/TextureResource.h"

namespace Brov {

namespace {
// The texture lock of a manager, when there is one: resource uses and observer lists are
// changed under it, since textures are made and dropped on several threads.
std::unique_lock<std::recursive_mutex> TextureLock(TextureManager* manager) {
  return manager ? std::unique_lock<std::recursive_mutex>(manager->GetLock()) : std::unique_lock<std::recursive_mutex>();
}
}  // namespace

TextureRes::TextureRes(const PString& name, TextureManager* manager, TextureResource* resource)
    : Texture(name, manager, ListedLater{}), resource_(resource) {
  auto guard = TextureLock(manager_);
  if (resource_) {
    resource_->AddUse();
    resourceName_ = resource_->GetName();
    // Called at once when the resource has delivered its load notification already.
    resource_->AddObserver(this);
  }
  // Complete now: the name look-ups may read it.
  if (manager_) manager_->AddTexture(this);
}

TextureRes::~TextureRes() {
  auto guard = TextureLock(manager_);
  if (resource_ && state_ == kWaiting) resource_->RemoveObserver(this);
  DropResource();
}

void TextureRes::DropResource() {
  TextureResource* resource = resource_;
  resource_ = nullptr;
  if (resource) resource->ReleaseReference();
}

void TextureRes::Make() {
  // The resource is loaded outside the texture lock: loading looks up other resources under
  // their database's lock, and the database drops idle resources (and with them the textures
  // they hold, which take the texture lock) under that same lock; loading under the texture lock
  // would take the two locks in both orders.
  TextureResource* resource = nullptr;
  {
    auto guard = TextureLock(manager_);
    if (state_ != kWaiting) return;
    if (!resource_) {
      state_ = kFailed;
      return;
    }
    resource = resource_;
    resource->AddUse();  // kept while unlocked, whatever another thread does with resource_
    resource->RemoveObserver(this);
  }
  const int locked = resource->Lock();
  auto guard = TextureLock(manager_);
  if (state_ != kWaiting || resource_ != resource) {
    // Made, or dropped, by another thread meanwhile.
    if (locked == Resource::RES_OK) resource->Unlock();
    resource->ReleaseReference();
    return;
  }
  resource->ReleaseReference();  // resource_ still holds its use
  if (locked != Resource::RES_OK) {
    state_ = kFailed;
    DropResource();
    return;
  }
  requested_ = resource_->GetSize();
  alphaHint_ = resource_->GetAlphaHint();
  delete displayTexture_;
  displayTexture_ = nullptr;
  Display* display = manager_ ? manager_->GetDisplay() : nullptr;
  displayTexture_ = display ? display->CreateDisplayTexture() : nullptr;
  if (!displayTexture_) {
    state_ = kMade;
  } else {
    int result = Resource::RES_FAILED_TO_LOAD;
    resource_->CreateDisplayImage(result, displayTexture_);
    if (result == Resource::RES_OK) {
      state_ = kMade;
    } else {
      delete displayTexture_;
      displayTexture_ = nullptr;
      state_ = kFailed;
    }
  }
  resource_->Unlock();
  // A made texture no longer keeps its resource.
  DropResource();
}

void TextureRes::OnResourceLoaded(Resource* resource) {
  if (resource == resource_ && state_ == kWaiting) Make();
}

Texture* TextureRes::Duplicate() {
  auto* copy = new TextureRes(DuplicateName(name_), manager_, state_ == kWaiting ? resource_ : nullptr);
  CopyStateTo(*copy);
  // A waiting copy waits for the same resource (and may have been made by it already).
  if (state_ != kWaiting) copy->state_ = state_;
  copy->requested_ = requested_;
  copy->resourceName_ = resourceName_;
  return copy;
}

bool TextureRes::IsMissing() { return state_ == kFailed; }
PString TextureRes::GetName() const { return resourceName_; }
TextureResource* TextureRes::GetResource() const { return resource_; }

int32_t TextureRes::GetAlphaHint() {
  Make();
  return alphaHint_;
}

int32_t TextureRes::GetDimension() {
  Make();
  return state_ == kMade && displayTexture_ ? displayTexture_->GetDimension() : DTEX_1D;
}

uint32_t TextureRes::GetDisplayCount() {
  Make();
  return state_ == kMade ? Texture::GetDisplayCount() : 0;
}

Size TextureRes::GetSize() {
  Make();
  return state_ == kMade ? Texture::GetSize() : Size{};
}

Size TextureRes::GetRequestedSize() {
  Make();
  return requested_;
}

void TextureRes::Select(int stage) {
  Make();
  if (displayTexture_) {
    displayTexture_->Select(stage);
  } else if (Display* display = manager_ ? manager_->GetDisplay() : nullptr) {
    display->DisableTextureStage(stage);
  }
}

void TextureRes::SetResourcePriority(float priority) {
  auto guard = TextureLock(manager_);
  if (resource_) resource_->SetPriority(priority);
}

bool TextureRes::Update(int32_t x, int32_t y, const Bitmap& bitmap, const DisplayFormat& sourceFormat) {
  Make();
  return state_ == kMade && displayTexture_ && Texture::Update(x, y, bitmap, sourceFormat);
}

void TextureRes::SetDisplayTexture(DisplayTexture* displayTexture) {
  auto guard = TextureLock(manager_);
  if (state_ == kWaiting) {
    if (resource_) resource_->RemoveObserver(this);
    DropResource();
    state_ = kMade;
  }
  Texture::SetDisplayTexture(displayTexture);
}

DisplayTexture* TextureRes::GetBitmapHandle() {
  Make();
  return displayTexture_;
}

}  // namespace Brov
