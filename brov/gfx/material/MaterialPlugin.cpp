/*
 * Keeps a list of the living material plugins and gives them the chunk caches they share through a
 * kernel. Construction adds a plugin to the list and destruction removes it, so
 * ReleaseKernelResources can tell each listed plugin that a kernel is going. The TakeXxx methods
 * find a kernel's cache by id or add a new one.
 */
#include "brov/gfx/MaterialPlugin.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/RenderKernel.h"

namespace Brov {

namespace {
// The living material plugins, so that a kernel's shutdown reaches all of them.
std::mutex& PluginsLock() {
  // Built on first use, so a plugin made during static initialisation finds the lock ready; the
  // list below does the same.
  static std::mutex lock;
  return lock;
}
std::vector<MaterialPlugin*>& Plugins() {
  static std::vector<MaterialPlugin*> plugins;
  return plugins;
}

// Gives the kernel's cache of this type, made on the first request. The caller holds a reference
// to release in either case; a null kernel gives null.
template <class Cache>
Cache* TakeCache(RenderKernel* kernel, const PString& id) {
  if (!kernel) return nullptr;
  if (auto* listed = dynamic_cast<Cache*>(kernel->FindCache(id))) {
    listed->AddReference();
    return listed;
  }
  auto* made = new Cache();
  kernel->AddCache(made);
  return made;
}
}  // namespace

MaterialPlugin::MaterialPlugin(const PString& name, const UId& classId)
    : PluginFactoryBase<Material>(name, classId, kMaterialGroupId) {
  std::lock_guard<std::mutex> hold(PluginsLock());
  Plugins().push_back(this);
}

MaterialPlugin::~MaterialPlugin() {
  std::lock_guard<std::mutex> hold(PluginsLock());
  auto& list = Plugins();
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void MaterialPlugin::ReleaseKernelResources(RenderKernel* kernel) {
  if (!kernel) return;
  std::vector<MaterialPlugin*> plugins;
  {
    // Only the copying is locked. The mutex is not recursive, so a plugin constructed or destroyed
    // during the calls below would otherwise block on it.
    std::lock_guard<std::mutex> hold(PluginsLock());
    plugins = Plugins();
  }
  for (MaterialPlugin* plugin : plugins) plugin->ReleaseResources(kernel);
}

MaterialChunkCache* MaterialPlugin::TakeChunkCache(RenderKernel* kernel) {
  return TakeCache<MaterialChunkCache>(kernel, MaterialChunkCache::MaterialChunkCacheID);
}

AlphaMaskCache* MaterialPlugin::TakeAlphaMaskCache(RenderKernel* kernel) {
  return TakeCache<AlphaMaskCache>(kernel, AlphaMaskCache::AlphaMaskCacheID);
}

AlphaBlendCache* MaterialPlugin::TakeAlphaBlendCache(RenderKernel* kernel) {
  return TakeCache<AlphaBlendCache>(kernel, AlphaBlendCache::AlphaBlendCacheID);
}

}  // namespace Brov
