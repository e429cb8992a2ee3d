/*
 * Queues geometry chunks that need an alpha test and draws them together under one display state.
 * Add writes a chunk with its material, light array and matrix at the same index of four parallel
 * arrays, calling Grow when they are full. Render goes through them in the order of adding and
 * leaves the queue as it is; Reset or Clear empties it and keeps the memory for the next use.
 */
#include "brov/gfx/AlphaMaskCache.h"

#include <cmath>
#include <cstring>

#include "brov/base/DebugAlloc.h"
#include "brov/base/Log.h"
#include "brov/gfx/Display.h"

namespace Brov {

namespace {

// A block of n pointers holding the first count of the old block (which is freed); null when
// the memory cannot be had (the old block is kept).
template <class T>
T* Regrow(T* old, uint32_t count, uint32_t n) {
  T* block = static_cast<T*>(BROV_NEW(size_t(n) * sizeof(T)));
  if (!block) return nullptr;
  if (old) {
    std::memcpy(static_cast<void*>(block), static_cast<const void*>(old), size_t(count) * sizeof(T));
    BROV_DELETE(old);
  }
  return block;
}

constexpr float kMaskReference = 0.5f;

}  // namespace

const PString AlphaMaskCache::AlphaMaskCacheID("AlphaMaskCache");

AlphaMaskCache::AlphaMaskCache() : RenderingCache(AlphaMaskCacheID, 30.0f) {}

AlphaMaskCache::~AlphaMaskCache() {
  BROV_DELETE(chunks_);
  BROV_DELETE(materials_);
  BROV_DELETE(matrices_);
  BROV_DELETE(lights_);
}

bool AlphaMaskCache::Grow() {
  if (capacity_ >= kMaxQueued) return false;
  // With a step of 100, a count of 250 gives 350 / 100 = 3 and so 300, while a full 100 gives 200.
  const uint32_t n = (count_ + kGrowthStep) / kGrowthStep * kGrowthStep;  // next multiple above count
  GeometryChunk** chunks = Regrow(chunks_, count_, n);
  if (!chunks) return false;
  // Each member takes its new block at once, since Regrow has already freed the old one; if a
  // later step fails, the larger blocks stay and capacity_ still tells the size all four have.
  chunks_ = chunks;
  const Material** materials = Regrow(materials_, count_, n);
  if (!materials) return false;
  materials_ = materials;
  const Matrix4** matrices = Regrow(matrices_, count_, n);
  if (!matrices) return false;
  matrices_ = matrices;
  const LightArray** lights = Regrow(lights_, count_, n);
  if (!lights) return false;
  lights_ = lights;
  capacity_ = n;  // only once all four hold n
  return true;
}

void AlphaMaskCache::Add(const Material* material, GeometryChunk* chunk, const LightArray* lights,
                         const Matrix4* matrix) {
  if (!material) return;  // nothing could draw it
  if (count_ == capacity_ && !Grow()) {
    LogClient* log = Log::GetClient("Display");
    if (log->IsEnabled(2)) {
      log->OutputStringAt(2, "Alpha-mask cache: %u chunks queued, a further chunk is not drawn", count_);
    }
    return;
  }
  // Just the pointers are kept, so chunk, material, lights and matrix must stay valid until Render
  // has used them.
  chunks_[count_] = chunk;
  materials_[count_] = material;
  matrices_[count_] = matrix;
  lights_[count_] = lights;
  ++count_;
}

void AlphaMaskCache::Reset() { count_ = 0; }

void AlphaMaskCache::Clear(Display*, ViewPort*) { count_ = 0; }

void AlphaMaskCache::Render(Display* display, ViewPort* viewPort) {
  if (!display) return;
  if (!display->GetAlphaTestMode()) display->SetAlphaTestMode(true);
  display->SetAlphaBlendMode(false);
  // Read before the test is changed, as it is put back below.
  float reference = display->GetAlphaTestReference();
  if (display->GetAlphaTestFunction() != DCMP_GREATER || display->GetAlphaTestReference() != kMaskReference)
    display->SetAlphaTestFunction(DCMP_GREATER, kMaskReference);

  for (uint32_t i = 0; i < count_; ++i)
    materials_[i]->RenderChunk(display, viewPort, chunks_[i], lights_[i], matrices_[i], -1);

  if (display->GetAlphaTestMode()) display->SetAlphaTestMode(false);
  display->SetAlphaBlendMode(true);
  // The earlier reference goes back clamped to what the test takes (a NaN to 0).
  if (!(reference >= 0.0f)) reference = 0.0f;
  if (reference > 1.0f) reference = 1.0f;
  if (display->GetAlphaTestFunction() != DCMP_GREATER || display->GetAlphaTestReference() != reference)
    display->SetAlphaTestFunction(DCMP_GREATER, reference);
}

}  // namespace Brov
