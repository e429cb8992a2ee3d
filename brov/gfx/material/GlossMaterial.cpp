/*
 * Sends each chunk to one of two caches, the blending one if the chunk is at all transparent, and
 * compares itself only with materials that are also gloss materials.
 */
#include "brov/gfx/GlossMaterial.h"

#include <typeinfo>

#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/MaterialChunkCache.h"

namespace Brov {

namespace {
const PString& TypeName() {
  static const PString name("gloss");
  return name;
}
}  // namespace

GlossMaterial::~GlossMaterial() = default;

bool GlossMaterial::IsEqual(const Material& other) const {
  const auto* same = dynamic_cast<const GlossMaterial*>(&other);
  return same && Equals(*same);
}

const PString* GlossMaterial::GetTypeName() const { return &TypeName(); }

void GlossMaterial::CacheChunk(Display* display, ViewPort* viewPort, GeometryChunk* chunk, const LightArray* lights,
                               const Matrix4* matrix) const {
  if (!chunk) return;
  // The coordinates are written into the chunk before a cache receives it.
  if (!sphereMapping_) SetSphericalTexureCoordinates(chunk, matrix);
  // The opacities multiply, so an opaque material on a chunk of opacity 0.5 still blends. Without
  // the matching cache the chunk is dropped.
  if (GetOpacity() * chunk->GetOpacity() < 1.0f) {
    if (blendCache_) blendCache_->Add(display, viewPort, this, chunk, lights, matrix);
  } else if (chunkCache_) {
    chunkCache_->Add(display, viewPort, this, chunk, lights, matrix);
  }
}

}  // namespace Brov
