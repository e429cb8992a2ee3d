#pragma once
// The rendering cache of chunks whose texture alpha is a cut-out mask: it queues them during a
// pass and draws them in the order queued with the alpha test on ("Greater" than 0.5) and
// blending off, then leaves the alpha test off and blending on. The queue keeps its capacity
// from frame to frame.
#include <cstdint>

#include "brov/gfx/Material.h"
#include "brov/gfx/RenderingCache.h"

namespace Brov {

class GeometryChunk;
struct Matrix4;

class AlphaMaskCache : public RenderingCache {
 public:
  using LightArray = Material::LightArray;
  // Capacity grows in steps of this many chunks.
  static constexpr uint32_t kGrowthStep = 128;
  // Most chunks one pass may queue; further chunks are dropped with a warning.
  static constexpr uint32_t kMaxQueued = 1u << 20;

  // The name the cache is listed and found under: "AlphaMaskCache".
  static const PString AlphaMaskCacheID;

  AlphaMaskCache();

  // Queues one chunk; the caller keeps chunk, lights and matrix alive until it is drawn.
  virtual void Add(const Material* material, GeometryChunk* chunk, const LightArray* lights, const Matrix4* matrix);

  void Reset() override;
  void Clear(Display* display, ViewPort* viewPort) override;
  void Render(Display* display, ViewPort* viewPort) override;

  uint32_t GetCount() const { return count_; }
  uint32_t GetCapacity() const { return capacity_; }

 protected:
  ~AlphaMaskCache() override;

 private:
  bool Grow();

  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  GeometryChunk** chunks_ = nullptr;
  const Material** materials_ = nullptr;
  const Matrix4** matrices_ = nullptr;
  const LightArray** lights_ = nullptr;
};

}  // namespace Brov
