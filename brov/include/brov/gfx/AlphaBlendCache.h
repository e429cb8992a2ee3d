#pragma once
// The rendering cache of translucent geometry. Materials hand it whole chunks; it files each in
// a distance bucket, keeps each bucket as a red-black tree ordered by distance, and draws from
// far to near when the pass ends, with blending on and depth writes off. Nearer than the sort
// distance a chunk's primitives are drawn back to front; nearer than the sort-everything range
// each primitive is filed on its own, so that primitives of different chunks interleave.
//
// Buckets come in levels: PushLevel(true) opens a fresh set for a nested pass and
// PopLevel(true) draws it and returns to the outer set. Entries are recycled through a free
// list, the indices of split primitives come from pooled blocks that are rewound instead of
// freed, and one sort buffer is reused: only the index arrays of sorted entries are allocated
// per frame. Distances are estimated without square roots. Under the sanitizers entries are not
// recycled: each is freed when it is given back. The trees, entries, index pool and sort buffer
// are open to derived caches.
#include <cstdint>

#include "brov/gfx/Material.h"
#include "brov/gfx/RenderingCache.h"

namespace Brov {

class GeometryChunk;
struct Matrix4;

class AlphaBlendCache : public RenderingCache {
 public:
  using LightArray = Material::LightArray;
  // Compares two sort items: 1 when the first key is smaller, -1 when larger, 0 when equal, so
  // that sorting puts the farthest primitive first.
  using SortFunction = int (*)(const void*, const void*);

  // The name the cache is listed and found under: "AlphaBlendCache".
  static const PString AlphaBlendCacheID;

  static constexpr int kDefaultBuckets = 40;
  static constexpr float kDefaultRange = 200.0f;
  static constexpr float kDefaultSortDistance = 80.0f;
  static constexpr uint32_t kPoolBlockIndices = 10000;
  // Most buckets a level may have, and most levels open at once.
  static constexpr int kMaxBuckets = 4096;
  static constexpr int kMaxLevels = 64;

  // One filed piece of geometry: a whole chunk (no index data) or the chunk's primitives given
  // by the entry's own indices. The right link also chains the free list.
  struct Entry {
    enum : uint8_t { kRed = 1, kOwnsIndices = 2 };
    GeometryChunk* chunk = nullptr;
    const Material* material = nullptr;
    const LightArray* lights = nullptr;
    const Matrix4* matrix = nullptr;
    uint16_t* indices = nullptr;
    int indexCount = 0;
    int primitiveCount = 0;
    int kind = 0;  // 0 points, 1 lines, 2 line strip, 3 triangles, 4 triangle strip, 5 triangle fan
    float key = 0.0f;
    Entry* left = nullptr;
    Entry* right = nullptr;
    Entry* parent = nullptr;
    uint8_t flags = 0;
  };

  // One bucket: a red-black tree below a head node (whose right child is the root), with a
  // black sentinel standing for every empty child.
  struct BucketTree {
    int count = 0;
    Entry head;
    Entry sentinel;
    AlphaBlendCache* cache = nullptr;
  };

  // A pair gathered for sorting a chunk's primitives.
  struct SortItem {
    int primitive;
    float key;
  };

  // A block of the index pool.
  struct PoolBlock {
    uint32_t freeCount = 0;
    uint32_t capacity = 0;
    uint16_t* base = nullptr;
    uint16_t* cursor = nullptr;
    PoolBlock* next = nullptr;
  };

  AlphaBlendCache();

  // Empties the trees of the current level and rewinds the index pool to where the level began.
  void Reset() override;
  // Changes nothing: what was filed stays until it is drawn.
  void Clear(Display* display, ViewPort* viewPort) override;
  // Draws and empties the current level, far to near.
  void Render(Display* display, ViewPort* viewPort) override;
  // With flush true: opens a new level of buckets.
  void PushLevel(Display* display, ViewPort* viewPort, bool flush) override;
  // With flush true: draws the current level and returns to the previous one.
  void PopLevel(Display* display, ViewPort* viewPort, bool flush) override;
  // Files a chunk (display and viewport are not used). The caller keeps chunk, lights and
  // matrix alive until it is drawn.
  virtual void Add(Display* display, ViewPort* viewPort, const Material* material, GeometryChunk* chunk,
                   const LightArray* lights, const Matrix4* matrix);
  virtual void SetSortEverythingRange(float range);
  // Buckets per level (1 to kMaxBuckets); the trees are rebuilt empty at level 0.
  virtual void SetMaxBuckets(int count);
  virtual SortFunction GetSortFunction();
  // Recomputes scale and bucket limits; appends one level of empty trees (append) or resizes
  // the bucket array to one level; then Reset.
  virtual void RecalculateBucketParametrs(bool append);
  // Sets the display up for translucent drawing, and restores it.
  virtual void BeginDraw(Display* display);
  virtual void EndDraw(Display* display);

  // ---- Settings and diagnostics
  int GetBucketCount() const { return bucketCount_; }
  int GetWindowStart() const { return windowStart_; }
  int GetTreeCount() const { return treeCount_; }
  float GetScale() const { return scale_; }
  int GetSortBucket() const { return sortBucket_; }
  int GetSortEverythingBucket() const { return sortEverythingBucket_; }
  // Entries filed in tree i of the bucket array (all levels), 0 outside it.
  int GetEntryCount(int tree) const;
  // The bucket (within a level) that a distance falls in.
  int BucketOf(float distance) const;
  // Checks tree i: in-order keys never decrease, links and parents agree, no red entry has a
  // red child, the root is black and every path has the same number of black entries. The
  // black height, or -1 when something does not hold.
  int CheckTree(int tree) const;

 protected:
  ~AlphaBlendCache() override;

  // An entry from the free list, or a new one; null when none can be had.
  Entry* TakeEntry();
  // Frees owned index data and puts the entry on the free list (frees it under the sanitizers).
  void ReleaseEntry(Entry* entry);
  // Files an entry into tree i.
  void Insert(int tree, Entry* entry);
  // An array of `used` items of `size` bytes with room for `wanted` (capacity grown in steps of
  // 128, the items moved over, the old array freed): the array itself when it has the room, a
  // new one, or null (the old one kept) when no memory can be had.
  static void* GrowArray(void* array, int used, int wanted, int& capacity, size_t size);
  // Draws an entry with its material: its own sorted primitives, or its whole chunk.
  static void DrawEntry(Display* display, ViewPort* viewPort, const Entry& entry);
  // The black height of the red-black tree below root (nil its black leaf, count the entries
  // it should hold), or -1 when a link, a colour, the key order or the count is wrong.
  static int CheckedBlackHeight(const Entry* root, const Entry* nil, int count);
  // Draws (when display is given) and empties tree i, largest key first.
  void DrainTree(int tree, Display* display, ViewPort* viewPort);
  // n indices from the pool (n at most 3); null when no block can be had.
  uint16_t* TakeIndices(uint32_t n);
  // Rewinds the pool to the position where the current level began.
  void RewindPool();
  // Splits a chunk into one entry per primitive, and sorts the primitives of a whole entry.
  // Both leave out primitives that refer to vertices the chunk does not have; sorting answers
  // false when that leaves none.
  void Split(const Material* material, GeometryChunk* chunk, const LightArray* lights, const Matrix4* matrix);
  bool SortPrimitives(Entry* entry);
  // The sort buffer holds at least n items; false when it cannot.
  bool ReserveSortBuffer(uint32_t n);

  BucketTree** trees_ = nullptr;  // all levels' trees, level after level
  int treeCount_ = 0;
  int treeCapacity_ = 0;
  int windowStart_ = 0;
  int levelStep_ = kDefaultBuckets;
  int bucketCount_ = kDefaultBuckets;
  float range_ = kDefaultRange;
  float scale_ = kDefaultBuckets / kDefaultRange;
  float sortEverythingRange_ = 0.0f;
  float sortDistance_ = kDefaultSortDistance;
  int sortEverythingBucket_ = 0;
  int sortBucket_ = 16;
  Entry* freeEntries_ = nullptr;
  SortItem* sortBuffer_ = nullptr;
  uint32_t sortCapacity_ = 0;
  Src::Factor sourceFactor_ = Src::SrcAlpha;
  Dst::Factor destinationFactor_ = Dst::OneMinusSrcAlpha;
  Src::Factor savedSource_ = Src::One;
  Dst::Factor savedDestination_ = Dst::Zero;
  PoolBlock* currentBlock_ = nullptr;
  PoolBlock* firstBlock_ = nullptr;
  // Where each open level began in the pool: split entries of outer levels keep their indices
  // while an inner level is filed, drawn and rewound. Entry 0 is the pool's start.
  struct PoolMark {
    PoolBlock* block;
    uint32_t used;
  };
  PoolMark* poolMarks_ = nullptr;
  int poolMarkCapacity_ = 0;
  // Pushes that found no room (too deep, or no memory): their pops draw nothing, and what was
  // filed in between goes with the enclosing level.
  int unopenedLevels_ = 0;

 private:
  // Appends one level of empty trees; false when memory ran out.
  bool AppendLevel();
  void DestroyTrees(int from);
  bool EnsurePoolMarks(int n);
  void SetUp();
  int Level() const { return levelStep_ > 0 ? windowStart_ / levelStep_ : 0; }
};

}  // namespace Brov
