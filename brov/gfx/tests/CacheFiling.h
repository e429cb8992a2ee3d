#pragma once
// What the tests of the translucent caches share: chunk matrices at a place, chunks made from
// positions and indices, and a fixture that files chunks into a cache with a recording
// material and keeps the chunks and their matrices alive for the test.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace Brov::Testing {

using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;

inline Matrix4 At(float x, float y, float z) {
  Matrix4 m;
  m.SetIdentity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// A chunk of the given primitive type (flag bits), positions, indices and face count.
inline PNTChunk* MakeChunk(uint32_t type, const std::vector<Vector3>& positions, const std::vector<uint16_t>& indices,
                           uint32_t faces) {
  auto* chunk = new PNTChunk(uint32_t(positions.size()), faces, uint32_t(indices.size()), 0, type);
  WritableVertexItemPtr<Vector3> p = chunk->GetVector3Ptr(VIT_POSITION, 0);
  for (uint32_t i = 0; i < positions.size(); ++i) p[i] = positions[i];
  std::copy(indices.begin(), indices.end(), chunk->GetIndexArray());
  return chunk;
}

// A cache of type Cache with a material of type Recorder that writes Call records into log.
template <class Cache, class Recorder, class Call>
struct CacheFixture {
  explicit CacheFixture(size_t logCapacity) { log.reserve(logCapacity); }
  ~CacheFixture() {
    cache->Release();
    material->Release();
    for (GeometryChunk* c : chunks) c->Release();
  }
  CacheFixture(const CacheFixture&) = delete;
  CacheFixture& operator=(const CacheFixture&) = delete;

  // Keeps the chunk and its matrix for the test's life and files it.
  GeometryChunk* File(PNTChunk* chunk, const Matrix4& matrix) {
    chunks.push_back(chunk);
    matrices.push_back(std::make_unique<Matrix4>(matrix));
    cache->Add(&display, nullptr, material, chunk, nullptr, matrices.back().get());
    return chunk;
  }

  std::vector<Call> log;
  Recorder* material = new Recorder(&log);
  SoftwareDisplay display;
  std::vector<GeometryChunk*> chunks;
  std::vector<std::unique_ptr<Matrix4>> matrices;
  Cache* cache = new Cache();
};

}  // namespace Brov::Testing
