#pragma once
// The rendering cache of opaque chunks: it groups the chunks of a pass by material, so that a
// material draws up to eight chunks with one call. 32 batches of 8 in fixed tables: nothing is
// allocated per frame, and no chunk is ever refused: a full batch, or a full table, is drawn
// early instead.
#include "brov/gfx/Material.h"
#include "brov/gfx/RenderingCache.h"

namespace Brov {

class GeometryChunk;
struct Matrix4;

class MaterialChunkCache : public RenderingCache {
 public:
  static constexpr int kMaxBatches = 32;
  static constexpr int kMaxChunks = 8;
  using LightArray = Material::LightArray;

  // The name the cache is listed and found under: "ChunkCache".
  static const PString MaterialChunkCacheID;

  MaterialChunkCache();

  // Queues one chunk with its material, lights and transform to view space. The caller keeps
  // all of them alive until the cache has drawn them.
  void Add(Display* display, ViewPort* viewPort, const Material* material, GeometryChunk* chunk,
           const LightArray* lights, const Matrix4* matrix);

  void Reset() override;
  void Clear(Display* display, ViewPort* viewPort) override;
  void Render(Display* display, ViewPort* viewPort) override;
  void PushLevel(Display* display, ViewPort* viewPort, bool flush) override;
  void PopLevel(Display* display, ViewPort* viewPort, bool flush) override;
  // Draws batch i: one chunk through the material's RenderChunk, more through RenderNumChunks.
  virtual void RenderBatch(int i, Display* display, ViewPort* viewPort);

  int GetBatchCount() const { return batchCount_; }
  int GetChunkCount(int batch) const { return batch >= 0 && batch < batchCount_ ? chunkCounts_[batch] : 0; }
  const Material* GetBatchMaterial(int batch) const {
    return batch >= 0 && batch < batchCount_ ? materials_[batch] : nullptr;
  }

 protected:
  ~MaterialChunkCache() override;

 private:
  // Makes batch i hold the one chunk given.
  void Start(int i, const Material* material, GeometryChunk* chunk, const LightArray* lights, const Matrix4* matrix);

  GeometryChunk* chunks_[kMaxBatches][kMaxChunks] = {};
  const LightArray* lights_[kMaxBatches][kMaxChunks] = {};
  const Matrix4* matrices_[kMaxBatches][kMaxChunks] = {};
  const Material* materials_[kMaxBatches] = {};
  int batchCount_ = 0;
  int chunkCounts_[kMaxBatches] = {};
};

}  // namespace Brov
