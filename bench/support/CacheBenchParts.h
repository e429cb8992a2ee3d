// What the rendering-cache benchmarks share: a material that only counts what it is asked to
// draw, chunk matrices at a place, a one-triangle chunk, a chunk of scattered triangles, and
// the keys a peer sorts for such a chunk's triangles.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/Material.h"

namespace bench_support {

using PNTChunk = Brov::GeometryChunkTemplate<Brov::PackedVertexPNT, Brov::GeometryChunkSingleStream>;

class CountingMaterial : public Brov::Material {
 public:
  void RenderChunk(Brov::Display*, Brov::ViewPort*, Brov::GeometryChunk*, const LightArray*, const Brov::Matrix4*,
                   int) const override {
    ++drawn;
  }
  void RenderNumChunks(Brov::Display*, Brov::ViewPort*, Brov::GeometryChunk**, const LightArray**,
                       const Brov::Matrix4**, unsigned count, int) const override {
    drawn += count;
  }
  void RenderPrimitives(Brov::Display*, Brov::ViewPort*, Brov::GeometryChunk*, const LightArray*,
                        const Brov::Matrix4*, unsigned, const uint16_t*, unsigned primitives, Brov::DPrimitive,
                        int) const override {
    drawn += primitives;
  }
  mutable uint64_t drawn = 0;
};

inline Brov::Matrix4 At(float x, float y, float z) {
  Brov::Matrix4 m;
  m.SetIdentity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A triangle list of one triangle (its corners all at the origin).
inline PNTChunk* OneTriangle() {
  auto* triangle = new PNTChunk(3, 1, 3, 0, Brov::GeometryChunk::kTriangleList);
  const uint16_t one[3] = {0, 1, 2};
  std::copy(one, one + 3, triangle->GetIndexArray());
  return triangle;
}

// A list of `triangles` triangles with corners drawn from `corner` on each axis.
inline PNTChunk* ScatteredTriangles(int triangles, std::mt19937& random,
                                    std::uniform_real_distribution<float>& corner) {
  const uint32_t n = uint32_t(3 * triangles);
  auto* chunk = new PNTChunk(n, uint32_t(triangles), n, 0, Brov::GeometryChunk::kTriangleList);
  Brov::WritableVertexItemPtr<Brov::Vector3> p = chunk->GetVector3Ptr(Brov::VIT_POSITION, 0);
  for (uint32_t v = 0; v < n; ++v) {
    p[v] = Brov::Vector3(corner(random), corner(random), corner(random));
    chunk->GetIndexArray()[v] = uint16_t(v);
  }
  return chunk;
}

// The keys a peer sorts for the triangles of such a chunk placed by m: the squared distances
// of the triangle centres from the eye.
inline std::vector<float> TriangleKeys(PNTChunk& chunk, const Brov::Matrix4& m) {
  Brov::WritableVertexItemPtr<Brov::Vector3> p = chunk.GetVector3Ptr(Brov::VIT_POSITION, 0);
  std::vector<float> keys;
  for (uint32_t t = 0; t < chunk.GetNumPrimitives(); ++t) {
    Brov::Vector3 c(0, 0, 0);
    for (uint32_t k = 0; k < 3; ++k) c = c + p[3 * t + k];
    c = c * (1.0f / 3.0f);
    const float dx = c.x + m.m[12], dy = c.y + m.m[13], dz = c.z + m.m[14];
    keys.push_back(dx * dx + dy * dy + dz * dz);
  }
  return keys;
}

}  // namespace bench_support
