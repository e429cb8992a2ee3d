#include "FerroxAlphaBlendCache.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "brov/base/DebugAlloc.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/base/Log.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexElement.h"

namespace Brov {

namespace {

using Entry = AlphaBlendCache::Entry;

bool IsRed(const Entry* e) { return (e->flags & Entry::kRed) != 0; }
void MakeRed(Entry* e) { e->flags |= Entry::kRed; }
void MakeBlack(Entry* e) { e->flags &= static_cast<uint8_t>(~Entry::kRed); }

// One step of the fast length: the length of (a, b) without a square root.
float FastLength2(float a, float b) {
  const float A = std::fabs(a), B = std::fabs(b);
  if (B * 0.414213f > A) return B + A * (A / B) * 0.483608f;
  if (B < A * 0.414213f) return A + B * (B / A) * 0.483608f;
  if (A + B == 0.0f) return 0.0f;
  return (A + B) * 1.04907f - B * (A / (A + B)) * 1.36785f;
}

// How the primitives of a chunk lie in its indices, by its primitive flags.
struct Layout {
  uint32_t perPrimitive = 0;  // indices a primitive uses
  uint32_t step = 0;          // index step from one primitive to the next
  bool fan = false;
  bool strip = false;  // a triangle strip: odd triangles are turned round
  DPrimitive kind = DPRIM_POINT_LIST;
  uint32_t count = 0;  // primitives
};

// Counts are worked out in signed arithmetic clamped at 0, and a list never has more faces
// than its indices hold: the chunk may come from a damaged mesh.
Layout LayoutOf(const GeometryChunk& chunk) {
  const int64_t indices = chunk.GetIndexArray() ? int64_t(chunk.GetMaxIndices()) : 0;
  auto atLeastZero = [](int64_t n) { return static_cast<uint32_t>(n > 0 ? n : 0); };
  Layout l;
  switch (chunk.GetFlags() & GeometryChunk::kPrimitiveMask) {
    case 0: l = {1, 1, false, false, DPRIM_POINT_LIST, atLeastZero(indices)}; break;
    case GeometryChunk::kLineList: l = {2, 2, false, false, DPRIM_LINE_LIST, atLeastZero(indices / 2)}; break;
    case GeometryChunk::kLineStrip: l = {2, 1, false, false, DPRIM_LINE_LIST, atLeastZero(indices - 1)}; break;
    case GeometryChunk::kTriangleList: {
      const int64_t faces = chunk.GetNumPrimitives();
      l = {3, 3, false, false, DPRIM_TRIANGLE_LIST, atLeastZero(faces < indices / 3 ? faces : indices / 3)};
      break;
    }
    case GeometryChunk::kTriangleStrip: l = {3, 1, false, true, DPRIM_TRIANGLE_LIST, atLeastZero(indices - 2)}; break;
    case GeometryChunk::kTriangleFan: l = {3, 1, true, false, DPRIM_TRIANGLE_LIST, atLeastZero(indices - 2)}; break;
    default: break;  // no primitives
  }
  return l;
}

// The indices of primitive i as it is drawn on its own.
void PrimitiveIndices(const Layout& l, const uint16_t* indices, uint32_t i, uint16_t out[3]) {
  if (l.fan) {
    out[0] = indices[0];
    out[1] = indices[i + 1];
    out[2] = indices[i + 2];
    return;
  }
  const uint16_t* window = indices + size_t(i) * l.step;
  for (uint32_t k = 0; k < l.perPrimitive; ++k) out[k] = window[k];
  if (l.strip && (i & 1)) {
    out[0] = window[2];
    out[2] = window[0];
  }
}

// The indices the primitives read: every index a fan, list or strip window touches.
uint32_t UsedIndices(const Layout& l) {
  if (l.count == 0) return 0;
  return (l.count - 1) * l.step + l.perPrimitive;
}

Entry* Rightmost(Entry* n, const Entry* nil) {
  while (n->right != nil) n = n->right;
  return n;
}

// The in-order predecessor, or nil. Reads only left and parent links, so nodes already drawn
// (their right link chains them for their release) may be passed on the way up.
Entry* Predecessor(Entry* n, const Entry* nil) {
  if (n->left != nil) return Rightmost(n->left, nil);
  Entry* p = n->parent;
  while (p != nil && n == p->left) {
    n = p;
    p = p->parent;
  }
  return p;
}

LogClient* CacheLog() {
  static LogClient* log = Log::GetClient("FerroxAlphaBlendCache");
  return log;
}

}  // namespace

FerroxAlphaBlendCache::FerroxAlphaBlendCache() {
  nil_.left = nil_.right = nil_.parent = &nil_;
  nil_.flags = 0;
  GrowPool();
}

FerroxAlphaBlendCache::~FerroxAlphaBlendCache() {
  // The drained nodes join the engine cache's free list, which its destructor frees (under the
  // sanitizers they are freed as they are given back).
  for (int b = 0; b < poolSize_; ++b) DrainBucket(b, nullptr, nullptr);
  BROV_DELETE(sortItems_);
  BROV_DELETE(pool_);
}

// ---- Pool and nodes

bool FerroxAlphaBlendCache::GrowPool() {
  const int wanted = poolSize_ + kBucketSet;
  void* pool = GrowArray(pool_, poolSize_, wanted, poolCapacity_, sizeof(Bucket));
  if (!pool) return false;
  pool_ = static_cast<Bucket*>(pool);
  for (int b = poolSize_; b < wanted; ++b) pool_[b] = {&nil_, 0};
  poolSize_ = wanted;
  return true;
}

Entry* FerroxAlphaBlendCache::AllocateNode() {
  void* memory = BROV_NEW(sizeof(Entry));
  return memory ? ::new (memory) Entry() : nullptr;
}

Entry* FerroxAlphaBlendCache::TakeNode() {
  Entry* e = freeEntries_;
  if (e)
    freeEntries_ = e->right;
  else
    e = AllocateNode();
  if (e) *e = Entry();
  return e;
}

void FerroxAlphaBlendCache::ReleaseNode(Entry* node) { ReleaseEntry(node); }

// ---- Bucket trees

namespace {

Entry* Entry::*OtherSide(Entry* Entry::*side) { return side == &Entry::left ? &Entry::right : &Entry::left; }

}  // namespace

void FerroxAlphaBlendCache::Rotate(Bucket& bucket, Entry* x, Entry* Entry::*side) {
  Entry* Entry::*other = OtherSide(side);
  Entry* y = x->*other;
  x->*other = y->*side;
  if (y->*side != &nil_) (y->*side)->parent = x;
  y->parent = x->parent;
  if (x->parent == &nil_)
    bucket.root = y;
  else if (x == x->parent->*side)
    x->parent->*side = y;
  else
    x->parent->*other = y;
  y->*side = x;
  x->parent = y;
}

void FerroxAlphaBlendCache::InsertNode(int index, Entry* z) {
  Bucket& bucket = pool_[index];
  Entry* y = &nil_;
  // A smaller depth goes left; an equal one right, so that it is drawn before the earlier one.
  for (Entry* x = bucket.root; x != &nil_; x = z->key < x->key ? x->left : x->right) y = x;
  z->parent = y;
  if (y == &nil_)
    bucket.root = z;
  else if (z->key < y->key)
    y->left = z;
  else
    y->right = z;
  z->left = z->right = &nil_;
  MakeRed(z);
  while (IsRed(z->parent)) {
    Entry* p = z->parent;
    Entry* g = p->parent;
    // The same steps on either side: near is the side of g that p hangs on.
    Entry* Entry::*near = p == g->left ? &Entry::left : &Entry::right;
    Entry* Entry::*far = OtherSide(near);
    Entry* uncle = g->*far;
    if (IsRed(uncle)) {
      MakeBlack(p);
      MakeBlack(uncle);
      MakeRed(g);
      z = g;
    } else {
      if (z == p->*far) {
        z = p;
        Rotate(bucket, z, near);
        p = z->parent;
      }
      MakeBlack(p);
      MakeRed(g);
      Rotate(bucket, g, far);
    }
  }
  MakeBlack(bucket.root);
  ++bucket.count;
}

void FerroxAlphaBlendCache::DrainBucket(int index, Display* display, ViewPort* viewPort) {
  if (index < 0 || index >= poolSize_) return;
  Bucket& bucket = pool_[index];
  if (bucket.root != &nil_) {
    // The walk up from a node passes nodes drawn before it: they are given back once the walk
    // is done.
    Entry* drawn = nullptr;
    for (Entry* e = Rightmost(bucket.root, &nil_); e != &nil_;) {
      Entry* next = Predecessor(e, &nil_);
      if (display && e->material) {
        display->SetAlphaBlendFunction(Src::SrcAlpha, Dst::OneMinusSrcAlpha);
        DrawEntry(display, viewPort, *e);
      }
      e->right = drawn;
      drawn = e;
      e = next;
    }
    while (Entry* e = drawn) {
      drawn = e->right;
      ReleaseNode(e);
    }
  }
  bucket = {&nil_, 0};
}

int FerroxAlphaBlendCache::GetFiledCount(int bucket) const {
  return bucket >= 0 && bucket < poolSize_ ? pool_[bucket].count : 0;
}

int FerroxAlphaBlendCache::CheckBucket(int index) const {
  if (index < 0 || index >= poolSize_) return -1;
  const Bucket& bucket = pool_[index];
  const Entry* nil = &nil_;
  if (IsRed(nil)) return -1;
  if (bucket.root != nil && (IsRed(bucket.root) || bucket.root->parent != nil)) return -1;
  return CheckedBlackHeight(bucket.root, nil, bucket.count);
}

// ---- Filing

float FerroxAlphaBlendCache::FastLength(float x, float y, float z) { return FastLength2(FastLength2(x, y), z); }

int FerroxAlphaBlendCache::BucketFor(float distance) {
  const float scaled = distance * kBucketScale;
  // Beyond the range, and a distance that is no number, is the farthest bucket.
  if (!(scaled < float(kBucketSet - 1))) return kBucketSet - 1;
  return scaled > 0.0f ? static_cast<int>(scaled) : 0;
}

void FerroxAlphaBlendCache::Add(Display*, ViewPort*, const Material* material, GeometryChunk* chunk,
                                const LightArray* lights, const Matrix4* matrix) {
  if (!material || !chunk || !matrix) return;
  const float d = FastLength(matrix->m[12], matrix->m[13], matrix->m[14]);
  const int bucket = BucketFor(d);
  Entry* e = TakeNode();
  if (!e) {
    ExceptionHandler::AssertInit(__FILE__, __LINE__, "ASSERT( freelist )");
    if (ExceptionHandler::Assert("A problem has occured with the free list allocation"))
      ExceptionHandler::CriticalShutdown();
    // Without a node the chunk cannot be filed: it is left out of this frame.
    ++dropped_;
    LogClient* log = CacheLog();
    if (log->IsEnabled(1)) {
      log->OutputStringAt(1, "No entry node for a translucent chunk: the chunk is not drawn");
    }
    return;
  }
  e->chunk = chunk;
  e->material = material;
  e->lights = lights;
  e->matrix = matrix;
  e->key = d;
  e->primitiveCount = static_cast<int>(chunk->GetNumPrimitives() > 0x7FFFFFFFu ? 0x7FFFFFFFu : chunk->GetNumPrimitives());
  e->kind = chunk->GetDisplayPrimitive();
  if (bucket < kSplitBuckets) SplitEntry(e);
  InsertNode(window_ + bucket, e);
}

void FerroxAlphaBlendCache::SplitEntry(Entry* entry) {
  const GeometryChunk& chunk = *entry->chunk;
  const Layout l = LayoutOf(chunk);
  if (l.count == 0) return;
  const uint16_t* indices = chunk.GetIndexArray();
  // Every index the primitives use must name one of the chunk's vertices.
  const uint32_t used = UsedIndices(l);
  const uint32_t vertexCount = chunk.GetNumVertices();
  for (uint32_t i = 0; i < used; ++i)
    if (indices[i] >= vertexCount) return;

  if (sortItemCapacity_ < l.count) {
    auto* items = static_cast<SortItem*>(BROV_NEW(size_t(l.count) * sizeof(SortItem)));
    if (!items) return;
    BROV_DELETE(sortItems_);
    sortItems_ = items;
    sortItemCapacity_ = l.count;
  }

  // The eye in object space: the negated translation times the transposed rotation.
  const float* m = entry->matrix->m;
  float eye[3];
  for (int k = 0; k < 3; ++k) eye[k] = -(m[12] * m[k * 4] + m[13] * m[k * 4 + 1] + m[14] * m[k * 4 + 2]);
  const ConstVertexItemPtr<Vector3> positions = chunk.GetVector3Ptr(VIT_POSITION, 0);
  const float weight = 1.0f / float(l.perPrimitive);
  for (uint32_t i = 0; i < l.count; ++i) {
    uint16_t idx[3];
    PrimitiveIndices(l, indices, i, idx);
    float c[3] = {0.0f, 0.0f, 0.0f};
    if (!positions.IsNull()) {
      for (uint32_t k = 0; k < l.perPrimitive; ++k) {
        const Vector3& p = positions[idx[k]];
        c[0] += p.x * weight;
        c[1] += p.y * weight;
        c[2] += p.z * weight;
      }
    }
    const float dx = c[0] - eye[0], dy = c[1] - eye[1], dz = c[2] - eye[2];
    float depth = dx * dx + dy * dy + dz * dz;
    if (depth != depth) depth = 0.0f;  // keeps the comparison an order
    sortItems_[i] = {static_cast<int>(i), depth};
  }
  std::qsort(sortItems_, l.count, sizeof(SortItem), GetSortFunction());

  const size_t total = size_t(l.count) * l.perPrimitive;
  auto* sorted = static_cast<uint16_t*>(BROV_NEW(total * sizeof(uint16_t)));
  if (!sorted) return;  // drawn whole
  for (uint32_t i = 0; i < l.count; ++i)
    PrimitiveIndices(l, indices, static_cast<uint32_t>(sortItems_[i].primitive), sorted + size_t(i) * l.perPrimitive);
  entry->key = 0.5f * (sortItems_[0].key + sortItems_[l.count - 1].key);
  entry->indices = sorted;
  entry->flags |= Entry::kOwnsIndices;
  entry->indexCount = static_cast<int>(total);
  entry->primitiveCount = static_cast<int>(l.count);
  entry->kind = l.kind;
}

void FerroxAlphaBlendCache::SetSortEverythingRange(float range) {
  sortEverythingRange_ = range;
  const float buckets = range * kBucketScale;
  sortEverythingBuckets_ = buckets > 0.0f ? (buckets < 1e9f ? static_cast<int>(buckets) : 1000000000) : 0;
}

// ---- Passes and sets

void FerroxAlphaBlendCache::Reset() {
  for (int b = 0; b < kBucketSet; ++b) DrainBucket(window_ + b, nullptr, nullptr);
}

void FerroxAlphaBlendCache::Clear(Display*, ViewPort*) { Reset(); }

void FerroxAlphaBlendCache::Render(Display* display, ViewPort* viewPort) {
  if (display) BeginDraw(display);
  for (int b = kBucketSet - 1; b >= 0; --b) DrainBucket(window_ + b, display, viewPort);
  if (display) EndDraw(display);
}

void FerroxAlphaBlendCache::PushLevel(Display*, ViewPort*, bool flush) {
  if (!flush) return;
  const bool room = unopenedSets_ == 0 && window_ / kBucketSet + 1 < kMaxSets &&
                    (window_ + 2 * kBucketSet <= poolSize_ || GrowPool());
  if (!room) {
    // What is filed until the matching pop goes with the current set.
    ++unopenedSets_;
    return;
  }
  window_ += kBucketSet;
  Reset();
}

void FerroxAlphaBlendCache::PopLevel(Display* display, ViewPort* viewPort, bool flush) {
  if (!flush) return;
  if (unopenedSets_ > 0) {
    --unopenedSets_;
    return;
  }
  Render(display, viewPort);
  if (window_ >= kBucketSet) window_ -= kBucketSet;
}

void FerroxAlphaBlendCache::BeginDraw(Display* display) {
  display->SetAlphaTestMode(false);
  display->SetAlphaBlendMode(true);
  display->SetDepthWriteMode(false);
}

void FerroxAlphaBlendCache::EndDraw(Display* display) {
  display->SetAlphaBlendFunction(Src::One, Dst::Zero);
  display->SetAlphaBlendMode(false);
  display->SetAlphaTestMode(false);
  display->SetDepthWriteMode(true);
}

}  // namespace Brov
