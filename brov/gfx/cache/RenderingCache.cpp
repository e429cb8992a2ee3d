/*
 * Holds the name, priority and host of a cache and gives defaults that do nothing for the drawing
 * steps.
 */
#include "brov/gfx/RenderingCache.h"

#include "brov/gfx/RenderingCacheManager.h"

namespace Brov {

RenderingCache::RenderingCache(const PString& name, float priority) : name_(name), priority_(priority) {}

RenderingCache::~RenderingCache() {
  // RemoveCache takes this cache off the host's list, which would otherwise keep a dangling
  // pointer.
  if (host_) host_->RemoveCache(this);
}

void RenderingCache::SetHost(RenderingCacheManager* host) { host_ = host; }

void RenderingCache::Activate(Display*, ViewPort*) {}

void RenderingCache::Reset() {}

void RenderingCache::Clear(Display*, ViewPort*) {}

void RenderingCache::Render(Display*, ViewPort*) {}

void RenderingCache::Flush(Display* display, ViewPort* viewPort) {
  // Drawn first, since Clear may drop the queue.
  Render(display, viewPort);
  Clear(display, viewPort);
}

void RenderingCache::PushLevel(Display*, ViewPort*, bool) {}

void RenderingCache::PopLevel(Display*, ViewPort*, bool) {}

}  // namespace Brov
