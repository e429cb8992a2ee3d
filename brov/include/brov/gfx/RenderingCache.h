#pragma once
// A rendering cache: materials hand it the chunks of one viewport pass instead of drawing them,
// and it draws them when the viewport ends its pass (batched by material, with the alpha test,
// or sorted far to near). Caches are listed by their manager (the render kernel) in ascending
// priority and found there by their interned name. Counted: whoever made a cache holds it; the
// destructor takes it out of its manager's list.
#include "brov/base/IListNode.h"
#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"

namespace Brov {

class Display;
class RenderingCacheManager;
class ViewPort;

class RenderingCache : public IListNode, public virtual ReferenceCount {
 public:
  RenderingCache(const PString& name, float priority);

  const PString& GetName() const { return name_; }
  float GetPriority() const { return priority_; }
  RenderingCacheManager* GetHost() const { return host_; }
  // A disabled cache is neither cleared nor drawn while its manager runs in enabled-only mode.
  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabled(bool enabled) { enabled_ = enabled ? 1 : 0; }

  // The manager that lists the cache, or null; the manager calls it when it lists or unlists it.
  virtual void SetHost(RenderingCacheManager* host);
  // Called on every cache before any of them draws.
  virtual void Activate(Display* display, ViewPort* viewPort);
  // Forgets what was queued without drawing it.
  virtual void Reset();
  // Starts a pass: forgets what was queued.
  virtual void Clear(Display* display, ViewPort* viewPort);
  // Draws what was queued.
  virtual void Render(Display* display, ViewPort* viewPort);
  // Render, then Clear, with the same arguments.
  virtual void Flush(Display* display, ViewPort* viewPort);
  // Opens and closes a nested level of queuing; with flush true the level is drawn apart.
  virtual void PushLevel(Display* display, ViewPort* viewPort, bool flush);
  virtual void PopLevel(Display* display, ViewPort* viewPort, bool flush);

 protected:
  ~RenderingCache() override;

 private:
  PString name_;
  float priority_;
  RenderingCacheManager* host_ = nullptr;
  unsigned char enabled_ = 1;
};

}  // namespace Brov
