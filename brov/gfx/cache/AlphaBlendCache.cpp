/*
 * Collects blended geometry during a pass so that it can be drawn from far to near. Add files a
 * chunk as one entry or, close to the camera, as one entry per primitive, in a bucket chosen by
 * distance; a bucket is a red-black tree ordered by key. Render drains the buckets from the
 * farthest to the nearest and then rewinds the pool that holds the split primitives' indices.
 * Nested passes work in a window of buckets of their own, so PushLevel and PopLevel must be
 * paired.
 */
#include "brov/gfx/AlphaBlendCache.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "brov/base/DebugAlloc.h"
#include "brov/base/Math.h"
#include "brov/base/Matrix4.h"
#include "brov/base/Sanitizers.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexElement.h"

namespace Brov {

namespace {

using Entry = AlphaBlendCache::Entry;

// Under the sanitizers no entry is kept for reuse: each goes back to the heap when it is given
// back, so the sanitizer sees an entry used after that.
constexpr bool kRecycleBlendEntries = !(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER);

bool IsRed(const Entry* e) { return (e->flags & Entry::kRed) != 0; }
void MakeRed(Entry* e) { e->flags |= Entry::kRed; }
void MakeBlack(Entry* e) { e->flags &= static_cast<uint8_t>(~Entry::kRed); }

// The fast distance estimate used throughout the cache (no square root).
float Estimate(float x, float y, float z) { return Math::Hypot(Math::Hypot(x, y), z); }

// What the primitives of a chunk look like, by the chunk's primitive type.
struct Shape {
  int kind = 0;       // the chunk's kind (0 to 5)
  int basicKind = 0;  // as drawn on their own: 0 points, 1 lines, 3 triangles
  int vertices = 0;   // per primitive
  int step = 0;       // index step between primitives
  int count = 0;      // primitives, bounded by the indices the chunk has
};

Shape ShapeOf(const GeometryChunk* chunk) {
  Shape s;
  const uint16_t* indices = chunk->GetIndexArray();
  // Counts stay within what an int and the entries' index counts hold.
  const uint32_t n = indices ? std::min<uint32_t>(chunk->GetMaxIndices(), INT_MAX / 4) : 0;
  switch (chunk->GetFlags() & GeometryChunk::kPrimitiveMask) {
    case 0: s = {0, 0, 1, 1, static_cast<int>(n)}; break;
    case GeometryChunk::kLineList: s = {1, 1, 2, 2, static_cast<int>(n / 2)}; break;
    // Five indices give 4 lines; the test keeps the unsigned subtraction from wrapping round when
    // there are none.
    case GeometryChunk::kLineStrip: s = {2, 1, 2, 1, n >= 2 ? static_cast<int>(n - 1) : 0}; break;
    case GeometryChunk::kTriangleList:
      // The smaller of what the chunk reports and what its indices allow: 10 triangles reported
      // with 24 indices gives 8.
      s = {3, 3, 3, 3, static_cast<int>(std::min<uint32_t>(chunk->GetNumPrimitives(), n / 3))};
      break;
    case GeometryChunk::kTriangleStrip: s = {4, 3, 3, 1, n >= 3 ? static_cast<int>(n - 2) : 0}; break;
    case GeometryChunk::kTriangleFan: s = {5, 3, 3, 1, n >= 3 ? static_cast<int>(n - 2) : 0}; break;
    default: s = {0, 0, 0, 0, 0}; break;  // no primitives
  }
  return s;
}

// The indices of primitive k as drawn on its own: a fan's triangle starts with the fan's first
// index, and an odd triangle of a strip is reversed so that it keeps the strip's winding.
int PrimitiveIndices(const Shape& s, const uint16_t* indices, int k, uint16_t out[3]) {
  const int first = k * s.step;
  if (s.kind == 5) {
    // Triangle 2 of a fan takes indices 0, 3 and 4.
    out[0] = indices[0];
    out[1] = indices[k + 1];
    out[2] = indices[k + 2];
  } else if (s.kind == 4 && (k & 1)) {
    // Triangle 1 of a strip reads indices 3, 2, 1 instead of 1, 2, 3.
    out[0] = indices[first + 2];
    out[1] = indices[first + 1];
    out[2] = indices[first];
  } else {
    for (int i = 0; i < s.vertices; ++i) out[i] = indices[first + i];
  }
  return s.vertices;
}

// The mean position of a primitive's vertices; false when an index lies outside the chunk's
// vertices. A chunk without positions has every primitive at its origin.
bool Centre(const GeometryChunk* chunk, const uint16_t* idx, int n, float c[3]) {
  c[0] = c[1] = c[2] = 0.0f;
  const ConstVertexItemPtr<Vector3> positions = chunk->GetVector3Ptr(VIT_POSITION, 0);
  const uint32_t vertexCount = chunk->GetNumVertices();
  for (int i = 0; i < n; ++i)
    if (idx[i] >= vertexCount) return false;
  // The indices are checked before this exit, so a bad one is refused even in a chunk without
  // positions.
  if (positions.IsNull() || n == 0) return true;
  for (int i = 0; i < n; ++i) {
    const Vector3& p = positions[idx[i]];
    c[0] += p.x;
    c[1] += p.y;
    c[2] += p.z;
  }
  for (int i = 0; i < 3; ++i) c[i] /= static_cast<float>(n);
  return true;
}

// The camera (the view-space origin) in chunk space, for a rigid chunk-to-view transform.
void CameraInChunk(const Matrix4& m, float e[3]) {
  // The inverse of a rotation is its transpose, so the eye is minus the translation measured along
  // the matrix's rows. Without rotation, a translation of 0, 0, 10 puts the camera at 0, 0, -10. A
  // scaled matrix would not give the right point.
  const float t[3] = {m.m[12], m.m[13], m.m[14]};
  for (int i = 0; i < 3; ++i) e[i] = -(t[0] * m.m[i * 4] + t[1] * m.m[i * 4 + 1] + t[2] * m.m[i * 4 + 2]);
}

int CompareSortItems(const void* a, const void* b) {
  const float ka = static_cast<const AlphaBlendCache::SortItem*>(a)->key;
  const float kb = static_cast<const AlphaBlendCache::SortItem*>(b)->key;
  // The signs are turned round so that qsort puts the largest key, the farthest primitive, first.
  return ka < kb ? 1 : (ka > kb ? -1 : 0);
}

Entry* Rightmost(Entry* n, const Entry* z) {
  while (n->right != z) n = n->right;
  return n;
}

// The entry with the next smaller key (in-order predecessor), or null. Reads only left and
// parent links, so entries already drawn (whose right link chains them for their release) may be
// passed through.
Entry* Predecessor(Entry* n, const Entry* head, const Entry* z) {
  if (n->left != z) return Rightmost(n->left, z);
  Entry* p = n->parent;
  // Climbs as long as n is a left child; the first ancestor reached from its right side holds the
  // next smaller key. Arriving at the head means that n had the smallest.
  while (p != head && n == p->left) {
    n = p;
    p = p->parent;
  }
  return p == head ? nullptr : p;
}

void InitTree(AlphaBlendCache::BucketTree& tree, AlphaBlendCache* cache) {
  // The sentinel stands for a missing child. It links to itself and is black, so Insert can look
  // at the children of a node it has just stepped to without first testing for the end.
  Entry* z = &tree.sentinel;
  z->left = z->right = z->parent = z;
  z->flags = 0;
  // No finite key is below this one, so the whole tree hangs on the head's right and the root
  // needs no special case in rotations.
  tree.head.key = -std::numeric_limits<float>::infinity();
  tree.head.left = tree.head.right = z;
  tree.head.parent = nullptr;
  tree.head.flags = 0;
  tree.count = 0;
  tree.cache = cache;
}

int BucketLimit(float value, int bucketCount) {
  // The negated test also sends a value that is no number to 0. With 64 buckets, 12.7 gives 12 and
  // 80 gives 64.
  if (!(value > 0.0f)) return 0;
  if (value >= static_cast<float>(bucketCount)) return bucketCount;
  return static_cast<int>(value);
}

}  // namespace

const PString AlphaBlendCache::AlphaBlendCacheID("AlphaBlendCache");

AlphaBlendCache::AlphaBlendCache() : RenderingCache(AlphaBlendCacheID, 50.0f) { SetUp(); }

void AlphaBlendCache::SetUp() {
  // Buckets per unit of distance: 100 buckets over a range of 50, say, give 2, so a distance of 10
  // falls in bucket 20.
  scale_ = static_cast<float>(bucketCount_) / range_;
  sortEverythingBucket_ = BucketLimit(sortEverythingRange_ * scale_, bucketCount_);
  sortBucket_ = BucketLimit(sortDistance_ * scale_, bucketCount_);
  levelStep_ = bucketCount_;
  AppendLevel();
  if (void* memory = BROV_NEW(sizeof(PoolBlock))) {
    auto* block = ::new (memory) PoolBlock();
    block->base = static_cast<uint16_t*>(BROV_NEW(size_t(kPoolBlockIndices) * sizeof(uint16_t)));
    // A block whose index memory cannot be had is given back and not linked into the pool.
    if (block->base) {
      block->capacity = block->freeCount = kPoolBlockIndices;
      block->cursor = block->base;
      firstBlock_ = currentBlock_ = block;
    } else {
      BROV_DELETE(memory);
    }
  }
  // Has to come after the first block is made, because the first mark records firstBlock_.
  EnsurePoolMarks(1);
}

AlphaBlendCache::~AlphaBlendCache() {
  BROV_DELETE(sortBuffer_);
  // Draining the trees puts their entries on the free list, so this must happen before that list
  // is emptied below.
  DestroyTrees(0);
  while (Entry* e = freeEntries_) {
    freeEntries_ = e->right;
    BROV_DELETE(e);
  }
  for (PoolBlock* block = firstBlock_; block;) {
    PoolBlock* next = block->next;
    BROV_DELETE(block->base);
    BROV_DELETE(block);
    block = next;
  }
  BROV_DELETE(trees_);
  BROV_DELETE(poolMarks_);
}

// ---- Trees

void* AlphaBlendCache::GrowArray(void* array, int used, int wanted, int& capacity, size_t size) {
  if (wanted <= capacity) return array;
  // Rounds up to a multiple of 128: 130 wanted gives 256. When the allocation fails, the old array
  // and its capacity are left as they were, so the caller can go on using them.
  const int grown = (wanted + 127) / 128 * 128;
  void* bigger = BROV_NEW(size_t(grown) * size);
  if (!bigger) return nullptr;
  if (array) {
    std::memcpy(bigger, array, size_t(used) * size);
    BROV_DELETE(array);
  }
  capacity = grown;
  return bigger;
}

// Adds bucketCount_ empty trees at the end of the array, or none: those made before a failure are
// destroyed again.
bool AlphaBlendCache::AppendLevel() {
  const int wanted = treeCount_ + bucketCount_;
  void* trees = GrowArray(trees_, treeCount_, wanted, treeCapacity_, sizeof(BucketTree*));
  if (!trees) return false;
  trees_ = static_cast<BucketTree**>(trees);
  const int start = treeCount_;
  for (int i = start; i < wanted; ++i) {
    // Each tree has its own allocation because entries point at the head and sentinel inside it;
    // growing the array moves just the pointers.
    void* memory = BROV_NEW(sizeof(BucketTree));
    if (!memory) {
      DestroyTrees(start);
      return false;
    }
    trees_[i] = ::new (memory) BucketTree();
    InitTree(*trees_[i], this);
    // Raised tree by tree, so that after a failure DestroyTrees covers exactly the ones that were
    // built.
    treeCount_ = i + 1;
  }
  return true;
}

void AlphaBlendCache::DestroyTrees(int from) {
  for (int i = from; i < treeCount_; ++i) {
    DrainTree(i, nullptr, nullptr);
    trees_[i]->~BucketTree();
    BROV_DELETE(trees_[i]);
  }
  if (from < treeCount_) treeCount_ = from;
}

// Answers a blank entry, reused if one is free, or null when memory runs out. The caller must pass
// it on to Insert or ReleaseEntry, or it is lost.
AlphaBlendCache::Entry* AlphaBlendCache::TakeEntry() {
  Entry* e = freeEntries_;
  if (e) {
    freeEntries_ = e->right;
  } else {
    void* memory = BROV_NEW(sizeof(Entry));
    if (!memory) return nullptr;
    e = ::new (memory) Entry();
  }
  *e = Entry();
  return e;
}

void AlphaBlendCache::ReleaseEntry(Entry* entry) {
  // Frees the arrays SortPrimitives allocates. Indices from Split belong to the pool and come back
  // when it is rewound.
  if (entry->flags & Entry::kOwnsIndices) BROV_DELETE(entry->indices);
  if constexpr (!kRecycleBlendEntries) {
    BROV_DELETE(entry);
    return;
  }
  entry->indices = nullptr;
  entry->flags = 0;
  // The right link chains the free entries, in the same way as it chains drawn ones in DrainTree.
  entry->right = freeEntries_;
  freeEntries_ = entry;
}

// Inserts in one pass from the top: a node with two red children is recoloured on the way down, so
// the new entry can be attached without walking back up to repair the tree.
void AlphaBlendCache::Insert(int tree, Entry* x) {
  BucketTree& t = *trees_[tree];
  Entry* const z = &t.sentinel;
  Entry* const head = &t.head;
  const float v = x->key;
  auto less = [v](const Entry* n) { return v < n->key; };  // an equal key goes to the right
  // The sentinel is the child of many nodes at once, so a rotation must not give it a parent.
  auto setParent = [z](Entry* n, Entry* p) {
    if (n != z) n->parent = p;
  };
  // Turns the child of y on v's side about its own child on v's side; answers the new child.
  auto rotate = [&](Entry* y) {
    Entry* c = less(y) ? y->left : y->right;
    Entry* gc;
    if (less(c)) {
      gc = c->left;
      c->left = gc->right;
      setParent(gc->right, c);
      gc->right = c;
    } else {
      gc = c->right;
      c->right = gc->left;
      setParent(gc->left, c);
      gc->left = c;
    }
    c->parent = gc;
    if (less(y)) y->left = gc; else y->right = gc;
    gc->parent = y;
    return gc;
  };
  Entry *n = head, *p = head, *g = head, *gg = head;
  // Colour flip at n, with a rotation when that makes two reds in a row.
  auto split = [&]() {
    MakeRed(n);
    MakeBlack(n->left);
    MakeBlack(n->right);
    if (IsRed(p)) {
      MakeRed(g);
      // When g and p lead to opposite sides, a first rotation brings the two reds into line and
      // the second lifts the middle key. Adding 10, 20 and then 15 first puts 15 between 10 and
      // 20, then makes it the black root with both as red children.
      if (less(g) != less(p)) p = rotate(g);
      n = rotate(gg);
      MakeBlack(n);
    }
  };
  while (n != z) {
    gg = g;
    g = p;
    p = n;
    n = less(n) ? n->left : n->right;
    if (IsRed(n->left) && IsRed(n->right)) split();
  }
  n = x;
  n->left = n->right = z;
  n->parent = p;
  if (p != head && less(p)) p->left = n; else p->right = n;
  // The new leaf has the sentinel for both children, so the flip simply colours it red and rotates
  // if its parent is red too.
  split();
  // A flip may have reddened the root. Making it black again adds one to every path alike, so the
  // tree stays balanced.
  MakeBlack(head->right);
  MakeBlack(z);
  ++t.count;
}

// Empties a tree from the largest key to the smallest. Without a display the entries are released
// undrawn, which is how Reset and DestroyTrees drop them. A tree number out of range is ignored.
void AlphaBlendCache::DrainTree(int tree, Display* display, ViewPort* viewPort) {
  if (tree < 0 || tree >= treeCount_) return;
  BucketTree& t = *trees_[tree];
  Entry* const z = &t.sentinel;
  Entry* const head = &t.head;
  if (head->right != z) {
    // The walk up from an entry passes entries drawn before it: they are given back once the
    // walk is done.
    Entry* drawn = nullptr;
    for (Entry* e = Rightmost(head->right, z); e;) {
      Entry* next = Predecessor(e, head, z);
      if (display && e->material) {
        display->SetAlphaBlendFunction(sourceFactor_, destinationFactor_);
        DrawEntry(display, viewPort, *e);
      }
      e->right = drawn;
      drawn = e;
      e = next;
    }
    while (Entry* e = drawn) {
      drawn = e->right;
      ReleaseEntry(e);
    }
  }
  // The entries were released without being unlinked one by one, so cutting off the root is what
  // leaves the tree empty.
  head->right = z;
  t.count = 0;
}

void AlphaBlendCache::DrawEntry(Display* display, ViewPort* viewPort, const Entry& e) {
  // An entry without indices stands for its whole chunk in the chunk's own order; otherwise its
  // index list is drawn as separate primitives of the stored kind.
  if (!e.indices)
    e.material->RenderChunk(display, viewPort, e.chunk, e.lights, e.matrix, -1);
  else
    e.material->RenderPrimitives(display, viewPort, e.chunk, e.lights, e.matrix, static_cast<unsigned>(e.indexCount),
                                 e.indices, static_cast<unsigned>(e.primitiveCount), static_cast<DPrimitive>(e.kind),
                                 -1);
}

// Verifies parent links, colours, key order, equal black heights and the node count. The sentinel
// counts as 1, so an empty tree answers 1 and a black root with two red leaves answers 2.
int AlphaBlendCache::CheckedBlackHeight(const Entry* root, const Entry* z, int count) {
  int nodes = 0;
  bool ordered = true;
  const Entry* previous = nullptr;
  // Black height of a subtree, -1 when broken; visits in order to check the keys.
  auto check = [&](auto&& self, const Entry* n) -> int {
    if (n == z) return 1;
    if (++nodes > count) return -1;  // a cycle, or the count is off
    if (n->left != z && n->left->parent != n) return -1;
    if (n->right != z && n->right->parent != n) return -1;
    if (IsRed(n) && (IsRed(n->left) || IsRed(n->right))) return -1;
    const int left = self(self, n->left);
    // Equal neighbours are allowed, since Insert accepts duplicate keys.
    if (previous && previous->key > n->key) ordered = false;
    previous = n;
    const int right = self(self, n->right);
    if (left < 0 || right < 0 || left != right) return -1;
    return left + (IsRed(n) ? 0 : 1);
  };
  const int height = check(check, root);
  if (height < 0 || !ordered || nodes != count) return -1;
  return height;
}

int AlphaBlendCache::GetEntryCount(int tree) const {
  return tree >= 0 && tree < treeCount_ ? trees_[tree]->count : 0;
}

// Answers the tree's black height, or -1 for a broken tree or an unknown number. It changes
// nothing, so it can be called between insertions.
int AlphaBlendCache::CheckTree(int tree) const {
  if (tree < 0 || tree >= treeCount_) return -1;
  const BucketTree& t = *trees_[tree];
  const Entry* z = &t.sentinel;
  if (IsRed(z) || IsRed(&t.head)) return -1;
  const Entry* root = t.head.right;
  if (root != z && (IsRed(root) || root->parent != &t.head)) return -1;
  return CheckedBlackHeight(root, z, t.count);
}

// ---- Index pool

uint16_t* AlphaBlendCache::TakeIndices(uint32_t n) {
  if (!currentBlock_) return nullptr;
  // A request is not spread over two blocks: with 2 indices left, a request for 3 moves to the
  // next block and the 2 stay unused until the pool is rewound. The next block may be left from an
  // earlier pass.
  if (currentBlock_->freeCount < n) {
    PoolBlock* next = currentBlock_->next;
    if (!next) {
      void* memory = BROV_NEW(sizeof(PoolBlock));
      if (!memory) return nullptr;
      next = ::new (memory) PoolBlock();
      next->base = static_cast<uint16_t*>(BROV_NEW(size_t(kPoolBlockIndices) * sizeof(uint16_t)));
      if (!next->base) {
        BROV_DELETE(memory);
        return nullptr;
      }
      next->capacity = next->freeCount = kPoolBlockIndices;
      next->cursor = next->base;
      currentBlock_->next = next;
    }
    currentBlock_ = next;
    // A request larger than a whole block fails even when the block is empty.
    if (currentBlock_->freeCount < n) return nullptr;
  }
  uint16_t* indices = currentBlock_->cursor;
  currentBlock_->cursor += n;
  currentBlock_->freeCount -= n;
  return indices;
}

bool AlphaBlendCache::EnsurePoolMarks(int n) {
  if (n <= poolMarkCapacity_) return true;
  // Rounds up to a multiple of 8: 9 marks wanted gives 16.
  const int capacity = (n + 7) / 8 * 8;
  auto* marks = static_cast<PoolMark*>(BROV_NEW(size_t(capacity) * sizeof(PoolMark)));
  if (!marks) return false;
  if (poolMarks_) {
    std::memcpy(static_cast<void*>(marks), poolMarks_, size_t(poolMarkCapacity_) * sizeof(PoolMark));
    BROV_DELETE(poolMarks_);
  } else {
    // Later marks stay unset here; PushLevel writes the mark of a level when it opens it.
    marks[0] = {firstBlock_, 0};
  }
  poolMarks_ = marks;
  poolMarkCapacity_ = capacity;
  return true;
}

// Gives back the current level's indices at once by returning to the mark set when the level was
// opened. Indices of outer levels lie before that mark and stay. Entries that use the later ones
// must be drained first, as Reset and Render do.
void AlphaBlendCache::RewindPool() {
  PoolMark mark{firstBlock_, 0};
  const int level = Level();
  if (level > 0 && level < poolMarkCapacity_) mark = poolMarks_[level];
  if (!mark.block) return;
  mark.block->cursor = mark.block->base + mark.used;
  mark.block->freeCount = mark.block->capacity - mark.used;
  for (PoolBlock* block = mark.block->next; block; block = block->next) {
    block->cursor = block->base;
    block->freeCount = block->capacity;
  }
  currentBlock_ = mark.block;
}

// ---- Filing

int AlphaBlendCache::BucketOf(float distance) const {
  const float scaled = distance * scale_;
  // Beyond the range (and a distance that is no number) is the last bucket.
  if (!(scaled < static_cast<float>(bucketCount_ - 1))) return bucketCount_ - 1;
  // Both ends are dealt with before the conversion, so it cannot overflow. With a scale of 2, a
  // distance of 10.7 gives bucket 21.
  return scaled > 0.0f ? static_cast<int>(scaled) : 0;
}

// The bucket decides how finely a chunk is sorted. With limits of 5 and 20, a chunk in bucket 3 is
// split into entries per primitive, one in bucket 12 stays one entry with its primitives sorted,
// and one in bucket 40 is filed whole.
void AlphaBlendCache::Add(Display*, ViewPort*, const Material* material, GeometryChunk* chunk,
                          const LightArray* lights, const Matrix4* matrix) {
  if (!material || !chunk || !matrix) return;
  // The matrix leads to view space, so its translation is the chunk's origin as seen from the
  // camera and its length is the distance.
  const float d = Estimate(matrix->m[12], matrix->m[13], matrix->m[14]);
  const int b = BucketOf(d);
  if (b < sortEverythingBucket_) {
    Split(material, chunk, lights, matrix);
    return;
  }
  Entry* e = TakeEntry();
  if (!e) return;
  const Shape shape = ShapeOf(chunk);
  // The entry stores the caller's pointers, so the chunk, material, lights and matrix must stay
  // alive until the entry is drawn or dropped.
  e->chunk = chunk;
  e->material = material;
  e->lights = lights;
  e->matrix = matrix;
  e->key = d;
  e->primitiveCount = shape.count;
  e->kind = shape.kind;
  if (b < sortBucket_ && !SortPrimitives(e)) {
    ReleaseEntry(e);  // no primitive of the chunk can be drawn
    return;
  }
  Insert(windowStart_ + b, e);
}

void AlphaBlendCache::Split(const Material* material, GeometryChunk* chunk, const LightArray* lights,
                            const Matrix4* matrix) {
  const Shape shape = ShapeOf(chunk);
  if (shape.count == 0) return;
  const uint16_t* indices = chunk->GetIndexArray();
  float eye[3];
  CameraInChunk(*matrix, eye);
  for (int k = 0; k < shape.count; ++k) {
    uint16_t idx[3];
    const int n = PrimitiveIndices(shape, indices, k, idx);
    float c[3];
    if (!Centre(chunk, idx, n, c)) continue;  // refers to vertices the chunk does not have
    uint16_t* own = TakeIndices(static_cast<uint32_t>(n));
    Entry* e = own ? TakeEntry() : nullptr;
    // Out of memory, the rest of the chunk is given up while the primitives already filed stay.
    // Indices taken without an entry come back when the pool is rewound.
    if (!e) return;
    std::memcpy(own, idx, size_t(n) * sizeof(uint16_t));
    e->chunk = chunk;
    e->material = material;
    e->lights = lights;
    e->matrix = matrix;
    // Pool memory, so kOwnsIndices stays clear and ReleaseEntry does not try to free it.
    e->indices = own;
    e->indexCount = n;
    e->primitiveCount = 1;
    // A triangle cut from a strip or fan now stands alone and must be drawn as a plain triangle.
    e->kind = shape.basicKind;
    e->key = Estimate(c[0] - eye[0], c[1] - eye[1], c[2] - eye[2]);
    // Filed by its own distance, so triangles of one chunk can land in different buckets and mix
    // with those of other chunks.
    Insert(windowStart_ + BucketOf(e->key), e);
  }
}

bool AlphaBlendCache::ReserveSortBuffer(uint32_t n) {
  if (n <= sortCapacity_) return true;
  auto* buffer = static_cast<SortItem*>(BROV_NEW(size_t(n) * sizeof(SortItem)));
  if (!buffer) return false;
  // The old contents need no copying, as the buffer is filled afresh for each sort. Freeing it
  // after the new allocation keeps it usable if that fails.
  BROV_DELETE(sortBuffer_);
  sortBuffer_ = buffer;
  sortCapacity_ = n;
  return true;
}

// Answers false when none of the chunk's primitives can be drawn, and Add then discards the entry.
// If memory for the sort is lacking it answers true and leaves the entry as it was, to be drawn
// whole.
bool AlphaBlendCache::SortPrimitives(Entry* entry) {
  const Shape shape = ShapeOf(entry->chunk);
  if (shape.count == 0 || !ReserveSortBuffer(static_cast<uint32_t>(shape.count))) return true;
  const uint16_t* indices = entry->chunk->GetIndexArray();
  float eye[3];
  CameraInChunk(*entry->matrix, eye);
  // A primitive that refers to vertices the chunk does not have is left out, as when split.
  int kept = 0;
  for (int k = 0; k < shape.count; ++k) {
    uint16_t idx[3];
    const int n = PrimitiveIndices(shape, indices, k, idx);
    float c[3];
    if (!Centre(entry->chunk, idx, n, c)) continue;
    const float dx = c[0] - eye[0], dy = c[1] - eye[1], dz = c[2] - eye[2];
    // Squared distances sort in the same order as distances and need no root.
    float key = dx * dx + dy * dy + dz * dz;
    if (!(key == key)) key = 0.0f;  // keeps the comparison a strict order
    sortBuffer_[kept++] = {k, key};
  }
  if (kept == 0) return false;
  std::qsort(sortBuffer_, static_cast<size_t>(kept), sizeof(SortItem), GetSortFunction());

  // Shared vertices are written out again for each primitive: a strip of 6 indices with its 4
  // triangles kept needs 12.
  const size_t total = size_t(shape.vertices) * size_t(kept);
  auto* sorted = static_cast<uint16_t*>(BROV_NEW(total * sizeof(uint16_t)));
  if (!sorted) return true;  // drawn whole, unsorted
  uint16_t* out = sorted;
  for (int i = 0; i < kept; ++i) out += PrimitiveIndices(shape, indices, sortBuffer_[i].primitive, out);
  entry->key = 0.5f * (sortBuffer_[0].key + sortBuffer_[kept - 1].key);
  entry->indices = sorted;
  // Marks the array as heap memory; without the flag ReleaseEntry would leave it allocated.
  entry->flags |= Entry::kOwnsIndices;
  entry->indexCount = static_cast<int>(total);
  entry->primitiveCount = kept;
  entry->kind = shape.basicKind;
  return true;
}

AlphaBlendCache::SortFunction AlphaBlendCache::GetSortFunction() { return &CompareSortItems; }

// ---- Passes and levels

void AlphaBlendCache::Reset() {
  // Drops the current level's entries undrawn and leaves outer levels alone. The trees go before
  // the pool is rewound, because split entries point into it.
  for (int b = 0; b < bucketCount_; ++b) DrainTree(windowStart_ + b, nullptr, nullptr);
  RewindPool();
}

void AlphaBlendCache::Clear(Display*, ViewPort*) {}

void AlphaBlendCache::Render(Display* display, ViewPort* viewPort) {
  if (display) BeginDraw(display);
  // The last bucket holds the farthest entries, so counting down draws from far to near. Without a
  // display the same loop just empties the level.
  for (int b = bucketCount_ - 1; b >= 0; --b) DrainTree(windowStart_ + b, display, viewPort);
  RewindPool();
  if (display) EndDraw(display);
}

// Opens a level by moving the window past the present one: with 64 buckets, level 1 uses trees 64
// to 127 while 0 to 63 keep their entries. Without flush nothing changes, so the matching pop must
// be given the same flush.
void AlphaBlendCache::PushLevel(Display*, ViewPort*, bool flush) {
  if (!flush) return;
  const int level = Level() + 1;
  // After one push finds no room, those nested in it are refused too, so that pops can count them
  // off in order.
  const bool room = unopenedLevels_ == 0 && level < kMaxLevels && EnsurePoolMarks(level + 1) &&
                    (windowStart_ + levelStep_ + bucketCount_ <= treeCount_ || AppendLevel());
  if (!room) {
    // Chunks added during an unopened level are filed in the level that is still current.
    ++unopenedLevels_;
    return;
  }
  windowStart_ += levelStep_;
  // Notes how much of the pool outer levels use: a block of 1000 with 700 free is marked at 300.
  // Reset rewinds to this mark, so it must be written first.
  poolMarks_[level] = {currentBlock_, currentBlock_ ? currentBlock_->capacity - currentBlock_->freeCount : 0};
  Reset();
}

void AlphaBlendCache::PopLevel(Display* display, ViewPort* viewPort, bool flush) {
  if (!flush) return;
  if (unopenedLevels_ > 0) {
    // Unopened levels were pushed last, so they are popped first, and there is nothing of their
    // own to draw.
    --unopenedLevels_;
    return;
  }
  // Must run before the window moves back, or the outer level would be drawn and emptied instead.
  Render(display, viewPort);
  if (windowStart_ >= levelStep_) windowStart_ -= levelStep_;  // a pop without a push stays at level 0
}

// ---- Settings

void AlphaBlendCache::SetSortEverythingRange(float range) {
  sortEverythingRange_ = range;
  // Affects chunks added from now on; entries already filed stay where they are.
  sortEverythingBucket_ = BucketLimit(range * scale_, bucketCount_);
}

void AlphaBlendCache::SetMaxBuckets(int count) {
  // At least one bucket has to remain, since BucketOf answers bucketCount_ - 1 for distances
  // beyond the range.
  bucketCount_ = count < 1 ? 1 : (count > kMaxBuckets ? kMaxBuckets : count);
  RecalculateBucketParametrs(false);
}

void AlphaBlendCache::RecalculateBucketParametrs(bool append) {
  scale_ = static_cast<float>(bucketCount_) / range_;
  sortEverythingBucket_ = BucketLimit(sortEverythingRange_ * scale_, bucketCount_);
  sortBucket_ = BucketLimit(sortDistance_ * scale_, bucketCount_);
  if (append) {
    AppendLevel();
  } else {
    // One level of the new size: levels open before are closed, their entries dropped.
    DestroyTrees(0);
    windowStart_ = 0;
    unopenedLevels_ = 0;
    levelStep_ = bucketCount_;
    AppendLevel();
  }
  // Also rewinds the pool, as the dropped entries may have held indices there.
  Reset();
}

void AlphaBlendCache::BeginDraw(Display* display) {
  // DrainTree sets the cache's own blend factors before it draws an entry, so the present ones are
  // kept for EndDraw.
  savedSource_ = display->GetState().blendSource;
  savedDestination_ = display->GetState().blendDestination;
  if (display->GetAlphaTestMode()) display->SetAlphaTestMode(false);
  display->SetAlphaBlendMode(true);
  // Depth is still tested, so nearer opaque surfaces hide blended ones, but it is not written, so
  // blended surfaces do not hide each other.
  if (display->GetDepthWriteMode()) {
    display->SetDepthFunction(DCMP_LESS_EQUAL);
    display->SetDepthWriteMode(false);
  }
}

// Puts back the saved blend factors, while the other states get fixed values: blending and alpha
// test off, depth writing on, whatever they were before BeginDraw.
void AlphaBlendCache::EndDraw(Display* display) {
  const DisplayState& state = display->GetState();
  if (state.blendSource != savedSource_ || state.blendDestination != savedDestination_)
    display->SetAlphaBlendFunction(savedSource_, savedDestination_);
  display->SetAlphaBlendMode(false);
  if (display->GetAlphaTestMode()) display->SetAlphaTestMode(false);
  if (!display->GetDepthWriteMode()) {
    display->SetDepthFunction(DCMP_LESS_EQUAL);
    display->SetDepthWriteMode(true);
  }
}

}  // namespace Brov
