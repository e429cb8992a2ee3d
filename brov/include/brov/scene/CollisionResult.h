#pragma once
// What a ray or segment pick records: the hit point in world space, the particle hit and the
// face its own geometry reported. The caller starts a query with a null particle.
#include <cstdint>

#include "brov/base/Vector3.h"

namespace Brov {

class Particle;

// Names a face hit by a geometry test: the geometry, the chunk within it and the face within
// the chunk.
struct ConstFaceDescriptor {
  const void* geometry = nullptr;
  uint32_t chunkIndex = 0;
  uint32_t faceIndex = 0;
};

struct CollisionResult {
  Vector3 point{0.0f, 0.0f, 0.0f};
  Particle* particle = nullptr;
  ConstFaceDescriptor face;
};

struct ConstCollisionResult {
  Vector3 point{0.0f, 0.0f, 0.0f};
  const Particle* particle = nullptr;
  ConstFaceDescriptor face;
};

}  // namespace Brov
