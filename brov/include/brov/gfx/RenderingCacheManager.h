#pragma once
// The list of rendering caches of the render kernel, kept in ascending priority. A viewport
// clears every cache when its pass begins and draws them, in list order, when it ends. The
// manager holds no reference: whoever made a cache keeps it, and a destroyed cache leaves the
// list. Destroying the manager detaches the caches still listed, so that they can outlive it.
#include <cstdint>

#include "brov/base/IList.h"
#include "brov/gfx/RenderingCache.h"

namespace Brov {

class Display;
class PString;
class ViewPort;

class RenderingCacheManager {
 public:
  RenderingCacheManager() = default;
  RenderingCacheManager(const RenderingCacheManager&) = delete;
  RenderingCacheManager& operator=(const RenderingCacheManager&) = delete;
  virtual ~RenderingCacheManager();

  // Lists the cache before the first listed cache of a greater or equal priority, then hands
  // it this manager as its host. A cache listed already (here or by another manager) is
  // unlisted there first.
  void AddCache(RenderingCache* cache);
  // The first listed cache whose name is the same interned text, or null.
  RenderingCache* FindCache(const PString& name) const;
  // Unlists the cache and clears its host; a cache that is not listed here is left alone.
  void RemoveCache(RenderingCache* cache);

  // Stores the enabled-only mode, then clears every cache in list order (in enabled-only mode
  // only the enabled ones).
  void ClearCaches(Display* display, ViewPort* viewPort, bool enabledOnly);
  // Activates every cache in list order, then draws every cache in list order, skipping the
  // disabled ones in enabled-only mode.
  void RenderCaches(Display* display, ViewPort* viewPort);

  uint32_t GetCacheCount() const { return caches_.GetCount(); }
  RenderingCache* GetFirstCache() const { return caches_.GetFirst(); }
  static RenderingCache* GetNextCache(const RenderingCache* cache) { return IList<RenderingCache>::GetNext(cache); }
  bool IsEnabledOnly() const { return enabledOnly_ != 0; }

 private:
  bool Skips(const RenderingCache* cache) const;

  IList<RenderingCache> caches_;
  unsigned char enabledOnly_ = 0;
};

}  // namespace Brov
