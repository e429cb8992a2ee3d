/*
 * Keeps rendering caches in a list sorted by rising priority and runs their clear, activate and
 * render steps in that order. A cache has one host at a time: AddCache takes it from its former
 * manager and RemoveCache resets the host. The enabled-only choice given to ClearCaches is stored
 * and also governs later RenderCaches calls.
 */
#include "brov/gfx/RenderingCacheManager.h"

#include "brov/base/PString.h"
#include "brov/gfx/RenderingCache.h"

namespace Brov {

RenderingCacheManager::~RenderingCacheManager() {
  // Plugins and libraries may still hold caches when the kernel goes: they are detached, so
  // that releasing them later touches no freed manager.
  while (RenderingCache* cache = caches_.GetFirst()) RemoveCache(cache);
}

void RenderingCacheManager::AddCache(RenderingCache* cache) {
  if (!cache) return;
  if (RenderingCacheManager* host = cache->GetHost()) host->RemoveCache(cache);
  // Stops at the first cache whose priority is not lower: adding 20 to 10, 30 gives 10, 20, 30,
  // and an equal one goes in front of those already there.
  RenderingCache* position = caches_.GetFirst();
  while (position && position->GetPriority() < cache->GetPriority()) position = caches_.GetNext(position);
  caches_.InsertBefore(position, cache);
  cache->SetHost(this);
}

RenderingCache* RenderingCacheManager::FindCache(const PString& name) const {
  for (RenderingCache* cache = caches_.GetFirst(); cache; cache = caches_.GetNext(cache))
    if (cache->GetName().GetNode() == name.GetNode()) return cache;
  return nullptr;
}

void RenderingCacheManager::RemoveCache(RenderingCache* cache) {
  if (!cache || !caches_.Contains(cache)) return;
  caches_.Remove(cache);
  cache->SetHost(nullptr);
}

bool RenderingCacheManager::Skips(const RenderingCache* cache) const { return enabledOnly_ && !cache->IsEnabled(); }

void RenderingCacheManager::ClearCaches(Display* display, ViewPort* viewPort, bool enabledOnly) {
  enabledOnly_ = enabledOnly ? 1 : 0;
  for (RenderingCache* cache = caches_.GetFirst(); cache;) {
    // Fetched before the call, so that the cache may leave the list during it.
    RenderingCache* next = caches_.GetNext(cache);
    if (!Skips(cache)) cache->Clear(display, viewPort);
    cache = next;
  }
}

void RenderingCacheManager::RenderCaches(Display* display, ViewPort* viewPort) {
  for (RenderingCache* cache = caches_.GetFirst(); cache;) {
    RenderingCache* next = caches_.GetNext(cache);
    if (!Skips(cache)) cache->Activate(display, viewPort);
    cache = next;
  }
  // A second pass, so that activation is finished for the whole list before the first cache
  // renders.
  for (RenderingCache* cache = caches_.GetFirst(); cache;) {
    RenderingCache* next = caches_.GetNext(cache);
    if (!Skips(cache)) cache->Render(display, viewPort);
    cache = next;
  }
}

}  // namespace Brov
