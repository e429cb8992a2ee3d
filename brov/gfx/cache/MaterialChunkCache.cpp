/*
 * Gathers chunks by material so that those sharing one can be drawn in a single RenderNumChunks
 * call. Add appends to the batch of the chunk's material or starts a new batch; when no room is
 * left it draws a batch early and reuses its slot, so drawing can happen inside Add. Render draws
 * what remains without emptying it, which Reset, Clear or the inherited Flush does.
 */
#include "brov/gfx/MaterialChunkCache.h"

namespace Brov {

const PString MaterialChunkCache::MaterialChunkCacheID("ChunkCache");

MaterialChunkCache::MaterialChunkCache() : RenderingCache(MaterialChunkCacheID, 10.0f) {}

MaterialChunkCache::~MaterialChunkCache() = default;

void MaterialChunkCache::Start(int i, const Material* material, GeometryChunk* chunk, const LightArray* lights,
                               const Matrix4* matrix) {
  materials_[i] = material;
  chunks_[i][0] = chunk;
  lights_[i][0] = lights;
  matrices_[i][0] = matrix;
  chunkCounts_[i] = 1;
}

void MaterialChunkCache::Add(Display* display, ViewPort* viewPort, const Material* material, GeometryChunk* chunk,
                             const LightArray* lights, const Matrix4* matrix) {
  if (!material) return;  // nothing could draw it
  int fullest = 0;
  for (int i = 0; i < batchCount_; ++i) {
    // Tracked on the way so that, with no match and no free batch, the slot given up is the one
    // with the most chunks; counts 3, 7, 7 pick index 1, the first of the equals.
    if (chunkCounts_[i] > chunkCounts_[fullest]) fullest = i;
    if (materials_[i] != material) continue;
    const int n = chunkCounts_[i];
    if (n < kMaxChunks) {
      chunks_[i][n] = chunk;
      lights_[i][n] = lights;
      matrices_[i][n] = matrix;
      chunkCounts_[i] = n + 1;
    } else {
      // RenderBatch leaves the count alone; Start then overwrites the batch with the new chunk as
      // its single entry.
      RenderBatch(i, display, viewPort);
      Start(i, material, chunk, lights, matrix);
    }
    return;
  }
  if (batchCount_ < kMaxBatches) {
    Start(batchCount_++, material, chunk, lights, matrix);
    return;
  }
  RenderBatch(fullest, display, viewPort);
  Start(fullest, material, chunk, lights, matrix);
}

void MaterialChunkCache::RenderBatch(int i, Display* display, ViewPort* viewPort) {
  if (i < 0 || i >= batchCount_ || !materials_[i]) return;
  const int n = chunkCounts_[i];
  if (n == 1) {
    materials_[i]->RenderChunk(display, viewPort, chunks_[i][0], lights_[i][0], matrices_[i][0], -1);
  } else if (n > 1) {
    materials_[i]->RenderNumChunks(display, viewPort, chunks_[i], lights_[i], matrices_[i], static_cast<unsigned>(n),
                                   -1);
  }
}

void MaterialChunkCache::Reset() { batchCount_ = 0; }

void MaterialChunkCache::Clear(Display*, ViewPort*) { batchCount_ = 0; }

void MaterialChunkCache::Render(Display* display, ViewPort* viewPort) {
  for (int i = 0; i < batchCount_; ++i) RenderBatch(i, display, viewPort);
}

void MaterialChunkCache::PushLevel(Display* display, ViewPort* viewPort, bool flush) {
  if (flush) Flush(display, viewPort);
}

void MaterialChunkCache::PopLevel(Display* display, ViewPort* viewPort, bool flush) {
  if (flush) Flush(display, viewPort);
}

}  // namespace Brov
