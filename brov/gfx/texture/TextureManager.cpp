#include "brov/gfx/TextureManager.h"

#include <algorithm>

#include "brov/gfx/Texture.h"
#include "brov/gfx/TextureResource.h"
#include "brov/load/ResourceDatabase.h"

namespace Brov {

TextureManager::TextureManager(Display* display) : display_(display) {}

TextureManager::~TextureManager() = default;

void TextureManager::DetachDisplay() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  display_ = nullptr;
}

void TextureManager::AddTexture(Texture* texture) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  textures_.push_back(texture);
  if (texture->GetFlag() && std::find(flagged_.begin(), flagged_.end(), texture) == flagged_.end())
    flagged_.push_back(texture);
}

void TextureManager::AttachTexture(Texture* texture, bool listed) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  AddReference();
  if (listed) AddTexture(texture);
}

void TextureManager::DetachTexture(Texture*) {
  bool last = false;
  {
    // The texture left the lists when its last reference went (Texture::DeleteThis).
    std::lock_guard<std::recursive_mutex> guard(lock_);
    last = GetReferenceCount() == 1;
    if (!last) Release();
  }
  // No other holder is left to race with: the manager goes with its lock released.
  if (last) Release();
}

void TextureManager::RemoveTexture(Texture* texture) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = std::find(textures_.begin(), textures_.end(), texture);
  if (it != textures_.end()) textures_.erase(it);
  flagged_.erase(std::remove(flagged_.begin(), flagged_.end(), texture), flagged_.end());
  made_.erase(std::remove_if(made_.begin(), made_.end(), [texture](const Made& m) { return m.texture == texture; }),
              made_.end());
}

Texture* TextureManager::FindTexture(const PString& name) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (Texture* texture : textures_) {
    // A texture whose last reference is gone is whole until its deletion on another thread
    // takes it off the list under this lock; it is not handed out.
    if (texture->GetName() == name && texture->TryAddReference()) return texture;
  }
  return nullptr;
}

Texture* TextureManager::FindMade(const ResourceDatabase* database, const PString& name) {
  for (const Made& made : made_) {
    if (made.database == database && made.name == name && made.texture->TryAddReference()) return made.texture;
  }
  return nullptr;
}

Texture* TextureManager::FindOrCreateTexture(const ResourceDatabase* database, const PString& name) {
  if (!database || name.Length() == 0) return nullptr;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Texture* found = FindMade(database, name)) return found;
  }
  // The database and the resource are asked without the texture lock: their loads may
  // complete other textures, which take it.
  Resource* resource = database->Get(name);
  if (!resource) return nullptr;
  auto* textureResource = dynamic_cast<TextureResource*>(resource);
  Texture* texture = textureResource ? textureResource->CreateTexture(name, this) : nullptr;
  // The texture took its own use of the resource.
  resource->ReleaseReference();
  if (!texture) return nullptr;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (Texture* first = FindMade(database, name)) {
    // Another thread made it meanwhile: one texture per database and name.
    texture->Release();
    return first;
  }
  made_.push_back(Made{database, name, texture});
  return texture;
}

void TextureManager::RefreshTexture(Texture*) {
  // The software display keeps its pixels across changes: nothing to bring back.
}

void TextureManager::AddFlaggedTexture(Texture* texture) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (std::find(flagged_.begin(), flagged_.end(), texture) == flagged_.end()) flagged_.push_back(texture);
}

void TextureManager::RemoveFlaggedTexture(Texture* texture) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  flagged_.erase(std::remove(flagged_.begin(), flagged_.end(), texture), flagged_.end());
}

size_t TextureManager::GetTextureCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return textures_.size();
}

size_t TextureManager::GetFlaggedCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return flagged_.size();
}

}  // namespace Brov
