#pragma once
// The simulator's cache of translucent geometry. Materials hand it their translucent chunks
// during a frame; it files each chunk into one of 200 distance buckets covering 1000 units,
// keeps every bucket as a red-black tree ordered by depth, and at the end of the frame draws
// from the farthest bucket to the nearest with blending on and depth writes off. Chunks in the
// 70 nearest buckets are split: their primitives are sorted far to near into an index list of
// their own, drawn as one entry.
//
// It takes the engine cache's place: it is listed under the same name and priority, so that
// materials looking for the alpha-blend cache find this one when it is added to the kernel's
// manager before they are made. The engine cache's bucket settings are not used.
//
// Bucket sets nest: PushLevel(true) opens a fresh set of 200 buckets (the pool grows by 200
// when needed) and PopLevel(true) draws it and returns to the outer set. Entry nodes are
// recycled through a free list (outside the sanitizers' builds) and the sort buffer is reused,
// so a steady frame allocates only the index lists of split chunks.
//
// Chunks come from meshes read from outside: the split reads only indices the chunk holds and
// counts that cannot wrap, and a chunk whose indices point past its vertices is filed whole.
#include <cstdint>

#include "brov/gfx/AlphaBlendCache.h"

namespace Brov {

class FerroxAlphaBlendCache : public AlphaBlendCache {
 public:
  static constexpr int kBucketSet = 200;
  static constexpr float kSortRange = 1000.0f;
  static constexpr float kBucketScale = kBucketSet / kSortRange;
  static constexpr int kSplitBuckets = 70;
  static constexpr float kDefaultSortEverythingRange = 250.0f;
  // Most bucket sets open at once; a deeper push is not opened (its pop draws nothing).
  static constexpr int kMaxSets = 64;

  FerroxAlphaBlendCache();

  // Empties the current set (its nodes go back to the free list).
  void Reset() override;
  // Throws away what the current set holds, as Reset.
  void Clear(Display* display, ViewPort* viewPort) override;
  // Draws the current set far to near and empties it.
  void Render(Display* display, ViewPort* viewPort) override;
  // With flush: a fresh set of buckets for a nested pass.
  void PushLevel(Display* display, ViewPort* viewPort, bool flush) override;
  // With flush: draws the current set and returns to the outer one (never below the first).
  void PopLevel(Display* display, ViewPort* viewPort, bool flush) override;
  // Files a chunk; the caller keeps chunk, lights and matrix alive until it is drawn. A chunk
  // for which no entry node can be had is dropped (an assertion and one log line).
  void Add(Display* display, ViewPort* viewPort, const Material* material, GeometryChunk* chunk,
           const LightArray* lights, const Matrix4* matrix) override;
  // Stores the range and its bucket count; filing does not use them.
  void SetSortEverythingRange(float range) override;
  // Alpha test off, blending on, depth writes off.
  void BeginDraw(Display* display) override;
  // Blend function (1, 0), blending off, alpha test off, depth writes on.
  void EndDraw(Display* display) override;

  // The distance estimate used for filing: the two-step fast length of (x, y, z).
  static float FastLength(float x, float y, float z);
  // The bucket (within a set) a distance falls in.
  static int BucketFor(float distance);

  // ---- Diagnostics
  int GetWindow() const { return window_; }
  int GetPoolSize() const { return poolSize_; }
  int GetPoolCapacity() const { return poolCapacity_; }
  float GetSortEverythingRange() const { return sortEverythingRange_; }
  int GetSortEverythingBuckets() const { return sortEverythingBuckets_; }
  // Entries filed in bucket i of the pool (all sets), 0 outside it.
  int GetFiledCount(int bucket) const;
  // Checks bucket i of the pool: keys in order, links and parents agree, no red node with a
  // red child, a black root, the same black count on every path. The black height, or -1.
  int CheckBucket(int bucket) const;
  // Chunks dropped because no entry node could be had.
  uint32_t GetDroppedCount() const { return dropped_; }

 protected:
  ~FerroxAlphaBlendCache() override;

  // A new entry node (not from the free list), or null when none can be had.
  virtual Entry* AllocateNode();
  // A node from the free list or a new one, cleared; null when none can be had.
  Entry* TakeNode();
  void ReleaseNode(Entry* node);
  // Files a node into bucket i of the pool.
  void InsertNode(int bucket, Entry* node);
  // Draws (when display is given) and empties bucket i of the pool, largest depth first.
  void DrainBucket(int bucket, Display* display, ViewPort* viewPort);
  // Gives the entry a sorted index list of the chunk's primitives; the entry stays whole when
  // the chunk has nothing to split, an index outside its vertices, or no memory can be had.
  void SplitEntry(Entry* entry);

 private:
  struct Bucket {
    Entry* root;
    int count;
  };

  bool GrowPool();
  // Turns x down to its side (&Entry::left or &Entry::right); its child on the other side
  // takes its place.
  void Rotate(Bucket& bucket, Entry* x, Entry* Entry::*side);

  Bucket* pool_ = nullptr;
  int poolSize_ = 0;
  int poolCapacity_ = 0;
  int window_ = 0;
  int unopenedSets_ = 0;
  float sortEverythingRange_ = kDefaultSortEverythingRange;
  int sortEverythingBuckets_ = 50;
  Entry nil_;  // the black leaf every bucket shares
  SortItem* sortItems_ = nullptr;
  uint32_t sortItemCapacity_ = 0;
  uint32_t dropped_ = 0;
};

}  // namespace Brov
