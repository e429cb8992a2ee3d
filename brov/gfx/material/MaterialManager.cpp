/*
 * Finds materials by their decorated name and makes missing ones through the plugin of the type
 * that the name ends in. The list holds plain pointers without a reference, so a material has to
 * unregister before it is destroyed. Two locks share the work: lock_ guards the list for short
 * moments, while createLock_ is held through a whole creation. createLock_ is taken first and
 * lock_ inside it, and that order must be kept.
 */
#include "brov/gfx/MaterialManager.h"

#include <algorithm>
#include <string>

#include "brov/base/CaseTables.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/MaterialPlugin.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginSystem.h"

namespace Brov {

const ResultEntry MaterialManager::kResults[] = {
    {"RES_UNKNOWN", "Unknown material manager error"},
    {"RES_UNKNOWN_TYPE", "Cannot find plugin for material type"},
    {"RES_UNSUPPORTED_TYPE", "Material type is not supported in current hardware"},
    {"RES_NOT_FOUND", "Unable to find material"},
    {"RES_NO_DECNAME", "No decorated material name given"},
    {"RES_NO_TYPE", "No material type given in decorated name"},
    {nullptr, nullptr},
};

MaterialManager::MaterialManager(RenderKernel* kernel, TextureManager* textures)
    : kernel_(kernel), textures_(textures) {}

MaterialManager::~MaterialManager() = default;

// Forgets the kernel and textures. Requests made later see a null kernel, and the plugins are then
// asked with a null display.
void MaterialManager::Detach() {
  std::lock_guard<std::mutex> hold(lock_);
  kernel_ = nullptr;
  textures_ = nullptr;
}

// Takes no reference, and a material already listed is not added twice.
void MaterialManager::RegisterMaterial(Material* material) {
  if (!material) return;
  std::lock_guard<std::mutex> hold(lock_);
  if (std::find(materials_.begin(), materials_.end(), material) == materials_.end()) materials_.push_back(material);
}

void MaterialManager::UnregisterMaterial(const Material* material) {
  std::lock_guard<std::mutex> hold(lock_);
  materials_.erase(std::remove(materials_.begin(), materials_.end(), material), materials_.end());
}

uint32_t MaterialManager::GetMaterialCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<uint32_t>(materials_.size());
}

// A material found comes back with a reference added, which the caller must release. The method
// takes lock_ itself, so it must not be called with that lock held.
Material* MaterialManager::FindMaterial(const PString& name) {
  std::lock_guard<std::mutex> hold(lock_);
  for (Material* m : materials_) {
    // A material whose last reference is gone is no longer handed out. It is still whole: its
    // deletion on another thread unregisters it, under this lock, before destroying any of it.
    if (m->GetName() == name && m->TryAddReference()) return m;
  }
  return nullptr;
}

// On success the caller gets a reference through out; with a null out the material is found or
// made and that reference is dropped at once. On failure out is null.
MaterialManager::Result MaterialManager::FindOrCreateMaterial(Material** out, const PString& decorated) {
  if (out) *out = nullptr;
  PString type, base;
  // The split checks the name and yields the type; the lookups below use the whole decorated name,
  // so "boxm.notex" and "boxm.gloss" are separate materials.
  Result split = SplitDecoratedMaterialName(decorated, type, base);
  if (split.Failed()) return split;
  if (Material* found = FindMaterial(decorated)) {
    if (out) *out = found;
    else found->Release();
    return RES_OK;
  }
  // One thread makes a missing material while others asking for it wait and then find it,
  // so a name never has two materials. (Recursive: a plugin may ask for another material.)
  std::lock_guard<std::recursive_mutex> making(createLock_);
  // Second look, now under the lock: another thread may have made the material between the first
  // look and this point.
  if (Material* found = FindMaterial(decorated)) {
    if (out) *out = found;
    else found->Release();
    return RES_OK;
  }

  Display* display = kernel_ ? kernel_->GetDisplay() : nullptr;
  MaterialPlugin* plugin = nullptr;
  PString current = type;
  // Tries the wanted type, then the fallback each unsupported plugin names. The bound ends the
  // search even if two plugins name each other.
  for (int step = 0; step <= kMaxFallbacks && !plugin; ++step) {
    PluginType* found = nullptr;
    if (PluginSystem::CreateInstance(&found, kMaterialGroupId, current).Failed() || !found)
      return RES_UNKNOWN_TYPE;
    auto* candidate = dynamic_cast<MaterialPlugin*>(found);
    if (!candidate) {
      found->ReleaseReference();
      return RES_UNKNOWN_TYPE;
    }
    PString fallback;
    if (candidate->IsSupported(display, fallback)) {
      plugin = candidate;
      break;
    }
    // The refused plugin's instance is given back before the next one is asked for.
    found->ReleaseReference();
    if (fallback.Length() == 0) break;
    current = fallback;
  }
  if (!plugin) return RES_UNSUPPORTED_TYPE;

  Material* material = plugin->CreateMaterial(this, kernel_);
  plugin->ReleaseReference();
  if (!material) return RES_UNKNOWN;
  material->SetName(decorated);
  // The creation type is the one that was really used, which after a fallback differs from the
  // type in the name.
  material->SetCreationType(current);
  material->SetRequestName(decorated);
  // Listed only once its name is set, because other threads search the list by name.
  RegisterMaterial(material);
  if (out) *out = material;
  else material->Release();
  return RES_OK;
}

// Splits at the last dot and drops the character before it as well. "Boxm.onetex" has its dot at
// index 4, so the base is the first 3 characters, lower-cased to "box", and the type is the 6
// characters "onetex", whose case is kept. An empty name, a missing or leading dot and an empty
// type are errors that leave both outputs untouched.
MaterialManager::Result MaterialManager::SplitDecoratedMaterialName(const PString& decorated, PString& type,
                                                                    PString& base) {
  const unsigned length = decorated.Length();
  if (length == 0) return RES_NO_DECNAME;
  const std::string text(decorated.Text(), length);
  const size_t dot = text.rfind('.');
  if (dot == std::string::npos || dot == 0) return RES_NO_TYPE;
  if (dot + 1 == length) return RES_NO_TYPE;
  std::string head = text.substr(0, dot - 1);
  for (char& c : head) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
  base = PString(head.c_str(), static_cast<unsigned>(head.size()));
  type = PString(text.c_str() + dot + 1, static_cast<unsigned>(length - dot - 1));
  return RES_OK;
}

}  // namespace Brov
