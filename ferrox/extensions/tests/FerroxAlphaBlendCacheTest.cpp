// The simulator's alpha-blend cache: distance buckets, the split of near chunks into sorted
// index lists (with chunks from damaged meshes), nested bucket sets, the bucket trees, the
// display state around drawing, a node that cannot be had, and a steady second frame.
#include "FerroxAlphaBlendCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "../../../brov/gfx/tests/CacheFiling.h"
#include "brov/base/Alloc.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/base/Matrix4.h"
#include "brov/base/Sanitizers.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/RenderingCacheManager.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

using namespace Brov;
using Testing::At;
using Testing::MakeChunk;
using Testing::PNTChunk;

// One drawing call a material received, with the display state it found.
struct Drawn {
  bool primitives = false;
  GeometryChunk* chunk = nullptr;
  uint16_t indices[64] = {};
  unsigned indexCount = 0;
  unsigned primitiveCount = 0;
  std::vector<uint16_t> Indices() const { return std::vector<uint16_t>(indices, indices + indexCount); }
  DPrimitive kind = DPRIM_POINT_LIST;
  Src::Factor source = Src::Zero;
  Dst::Factor destination = Dst::Zero;
  bool blending = false, alphaTest = true, depthWrite = true;
};

// Records what it is asked to draw, then sets a blend function of its own, as a material's
// drawing may.
class RecordingMaterial : public Material {
 public:
  explicit RecordingMaterial(std::vector<Drawn>* log) : log_(log) {}
  void RenderChunk(Display* display, ViewPort*, GeometryChunk* chunk, const LightArray*, const Matrix4*,
                   int) const override {
    Note(display, chunk, false);
  }
  void RenderPrimitives(Display* display, ViewPort*, GeometryChunk* chunk, const LightArray*, const Matrix4*,
                        unsigned indexCount, const uint16_t* indices, unsigned count, DPrimitive kind,
                        int) const override {
    Drawn& d = Note(display, chunk, true);
    d.indexCount = std::min(indexCount, 64u);
    std::copy(indices, indices + d.indexCount, d.indices);
    d.primitiveCount = count;
    d.kind = kind;
  }

 private:
  Drawn& Note(Display* display, GeometryChunk* chunk, bool primitives) const {
    Drawn d;
    d.primitives = primitives;
    d.chunk = chunk;
    d.source = display->GetState().blendSource;
    d.destination = display->GetState().blendDestination;
    d.blending = display->GetState().blendOn;
    d.alphaTest = display->GetAlphaTestMode();
    d.depthWrite = display->GetDepthWriteMode();
    log_->push_back(d);
    display->SetAlphaBlendFunction(Src::One, Dst::One);
    return log_->back();
  }
  std::vector<Drawn>* log_;
};


PNTChunk* Triangle() { return MakeChunk(GeometryChunk::kTriangleList, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2}, 1); }
PNTChunk* Point(Vector3 at) { return MakeChunk(0, {at}, {0}, 1); }

struct Fixture : Testing::CacheFixture<FerroxAlphaBlendCache, RecordingMaterial, Drawn> {
  Fixture() : CacheFixture(1024) {}
};

TEST(FerroxAlphaBlendCache, TakesTheEngineCachesPlaceInTheManager) {
  RenderingCacheManager manager;
  auto* cache = new FerroxAlphaBlendCache();
  manager.AddCache(cache);
  EXPECT_EQ(manager.FindCache(AlphaBlendCache::AlphaBlendCacheID), cache);
  EXPECT_EQ(cache->GetPriority(), 50.0f);
  EXPECT_EQ(cache->GetPoolSize(), 200);
  EXPECT_EQ(cache->GetPoolCapacity(), 256);
  EXPECT_EQ(cache->GetSortEverythingBuckets(), 50);
  cache->SetSortEverythingRange(100.0f);
  EXPECT_EQ(cache->GetSortEverythingBuckets(), 20);
  cache->Release();
}

TEST(FerroxAlphaBlendCache, FastLength) {
  struct Case {
    float x, y, z, length;
  } cases[] = {
      {0, 0, 0, 0},
      {0, 0, -10, 10},
      {1000, 0, 0, 1000},
      // A = B = 1: 2 x 1.04907 - 1 x 0.5 x 1.36785.
      {1, 1, 0, 1.414215f},
      // (3, 4): 7 x 1.04907 - 4 x 3/7 x 1.36785 = 4.998604; then with z = 0 unchanged.
      {3, 4, 0, 4.998604f},
      // (0, 1) then (1, 10): 10 + 1 x 0.1 x 0.483608.
      {0, 1, 10, 10.0483608f},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(FerroxAlphaBlendCache::FastLength(c.x, c.y, c.z), c.length, 1e-4f) << c.x << " " << c.y << " " << c.z;
}

TEST(FerroxAlphaBlendCache, ChunksAreFiledByDistanceAndSplitInTheNearBuckets) {
  struct Case {
    float distance;
    int bucket;
    bool split;
  } cases[] = {{0.0f, 0, true},   {349.0f, 69, true},  {350.1f, 70, false},
               {999.0f, 199, false}, {1000.0f, 199, false}, {25000.0f, 199, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    Fixture f;
    GeometryChunk* chunk = f.File(Triangle(), At(0, 0, c.distance));
    EXPECT_EQ(f.cache->GetFiledCount(c.bucket), 1);
    f.cache->Render(&f.display, nullptr);
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0].chunk, chunk);
    EXPECT_EQ(f.log[0].primitives, c.split);
    EXPECT_EQ(f.cache->GetFiledCount(c.bucket), 0);
  }
}

TEST(FerroxAlphaBlendCache, SetMaxBucketsLeavesTheTwoHundredBuckets) {
  Fixture f;
  f.cache->SetMaxBuckets(10);
  EXPECT_EQ(FerroxAlphaBlendCache::BucketFor(999.0f), 199);
  f.File(Triangle(), At(999, 0, 0));
  EXPECT_EQ(f.cache->GetFiledCount(199), 1);
  EXPECT_EQ(f.cache->GetPoolSize(), 200);
}

TEST(FerroxAlphaBlendCache, DrawsFarToNearTheLaterOfEqualDistancesFirstWithTheBlendSetBeforeEach) {
  Fixture f;
  GeometryChunk* near = f.File(Triangle(), At(0, 0, 400));
  GeometryChunk* firstAt600 = f.File(Triangle(), At(0, 600, 0));
  GeometryChunk* far = f.File(Triangle(), At(900, 0, 0));
  GeometryChunk* secondAt600 = f.File(Triangle(), At(0, 0, -600));
  f.display.SetAlphaTestMode(true);
  f.cache->Render(&f.display, nullptr);

  const GeometryChunk* order[] = {far, secondAt600, firstAt600, near};
  ASSERT_EQ(f.log.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.log[i].chunk, order[i]);
    // Each material set (1, 1) after drawing: the cache sets (4, 5) again before the next.
    EXPECT_EQ(f.log[i].source, Src::SrcAlpha);
    EXPECT_EQ(f.log[i].destination, Dst::OneMinusSrcAlpha);
    EXPECT_TRUE(f.log[i].blending);
    EXPECT_FALSE(f.log[i].alphaTest);
    EXPECT_FALSE(f.log[i].depthWrite);
  }
  EXPECT_EQ(f.display.GetState().blendSource, Src::One);
  EXPECT_EQ(f.display.GetState().blendDestination, Dst::Zero);
  EXPECT_FALSE(f.display.GetState().blendOn);
  EXPECT_TRUE(f.display.GetDepthWriteMode());
}

TEST(FerroxAlphaBlendCache, AnEmptyRenderOnlySetsAndClearsTheState) {
  Fixture f;
  f.display.SetAlphaBlendFunction(Src::DstColor, Dst::One);
  f.display.ClearCalls();
  f.cache->Render(&f.display, nullptr);
  EXPECT_TRUE(f.log.empty());
  std::vector<std::pair<DisplayCallKind, int>> calls;
  for (const DisplayCall& c : f.display.GetCalls())
    if (c.kind != DisplayCallKind::AlphaTest) calls.push_back({c.kind, c.a});
  const std::vector<std::pair<DisplayCallKind, int>> expected = {
      {DisplayCallKind::BlendEnable, 1},
      {DisplayCallKind::DepthWrite, 0},
      {DisplayCallKind::BlendFunction, Src::One},
      {DisplayCallKind::BlendEnable, 0},
      {DisplayCallKind::DepthWrite, 1},
  };
  EXPECT_EQ(calls, expected);
  EXPECT_FALSE(f.display.GetAlphaTestMode());
}

TEST(FerroxAlphaBlendCache, SplitChunksAreDrawnFromSortedIndexLists) {
  // Every chunk is 10 ahead: the eye is at z = -10 in chunk space, and a primitive's depth is
  // the squared distance from there to its centre.
  auto zs = [](std::vector<float> z) {
    std::vector<Vector3> p;
    for (float v : z) p.push_back(Vector3(0, 0, v));
    return p;
  };
  struct Case {
    const char* name;
    uint32_t type;
    std::vector<Vector3> positions;
    std::vector<uint16_t> indices;
    uint32_t faces;
    bool split;
    std::vector<uint16_t> drawn;
  } cases[] = {
      // Centres at z 0 and 20: depths 100 and 900, the far one first.
      {"list", GeometryChunk::kTriangleList, zs({0, 0, 0, 20, 20, 20}), {0, 1, 2, 3, 4, 5}, 2, true, {3, 4, 5, 0, 1, 2}},
      // Triangles 0 to 2 centred at z 1, 2, 3: the odd one has its first and third swapped.
      {"strip", GeometryChunk::kTriangleStrip, zs({0, 0, 3, 3, 3}), {0, 1, 2, 3, 4}, 0, true, {2, 3, 4, 3, 2, 1, 0, 1, 2}},
      // Fan triangles (0, i + 1, i + 2) centred at z 3 and 6.
      {"fan", GeometryChunk::kTriangleFan, zs({0, 0, 9, 9}), {0, 1, 2, 3}, 0, true, {0, 2, 3, 0, 1, 2}},
      // Points at z 1 and 5, the farther first; a line strip's segments (1, 2) then (0, 1).
      {"points", 0, zs({1, 5}), {0, 1}, 0, true, {1, 0}},
      {"line strip", GeometryChunk::kLineStrip, zs({0, 2, 4}), {0, 1, 2}, 0, true, {1, 2, 0, 1}},
      // A list that claims more faces than its indices hold: only the whole triangles.
      {"over-counted list", GeometryChunk::kTriangleList, zs({0, 0, 0, 20, 20, 20}), {0, 1, 2, 3, 4, 5, 0}, 5, true,
       {3, 4, 5, 0, 1, 2}},
      // Strips and fans too short for a triangle have nothing to split.
      {"one-index strip", GeometryChunk::kTriangleStrip, zs({0}), {0}, 0, false, {}},
      {"two-index fan", GeometryChunk::kTriangleFan, zs({0, 1}), {0, 1}, 0, false, {}},
      // An index past the vertices: the chunk is filed whole, never read there.
      {"index past the vertices", GeometryChunk::kTriangleList, zs({0, 0, 0, 0}), {0, 1, 2, 1, 2, 65535}, 2, false, {}},
      {"index at the vertex count", GeometryChunk::kTriangleList, zs({0, 0, 0, 0}), {0, 1, 2, 1, 2, 4}, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    GeometryChunk* chunk = f.File(MakeChunk(c.type, c.positions, c.indices, c.faces), At(0, 0, 10));
    f.cache->Render(&f.display, nullptr);
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0].chunk, chunk);
    EXPECT_EQ(f.log[0].primitives, c.split);
    if (!c.split) continue;
    EXPECT_EQ(f.log[0].Indices(), c.drawn);
    const unsigned per = c.type == 0 ? 1 : (c.type == GeometryChunk::kLineStrip ? 2 : 3);
    EXPECT_EQ(f.log[0].primitiveCount, c.drawn.size() / per);
    EXPECT_EQ(f.log[0].kind, per == 1 ? DPRIM_POINT_LIST : (per == 2 ? DPRIM_LINE_LIST : DPRIM_TRIANGLE_LIST));
  }
}

TEST(FerroxAlphaBlendCache, ASplitEntrysDepthIsTheMeanOfItsFarthestAndNearestPrimitive) {
  Fixture f;
  // Triangles centred 10 and 20 from the eye (depths 100 and 400): the entry's depth is 250.
  GeometryChunk* list = f.File(MakeChunk(GeometryChunk::kTriangleList,
                                         {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 10}, {0, 0, 10}, {0, 0, 10}},
                                         {0, 1, 2, 3, 4, 5}, 2),
                               At(0, 0, 10));
  // Single points at depths 240 and 260 (distance squared) fall either side of it.
  GeometryChunk* nearer = f.File(Point(Vector3(0, 0, std::sqrt(240.0f) - 10.0f)), At(0, 0, 10));
  GeometryChunk* farther = f.File(Point(Vector3(0, 0, std::sqrt(260.0f) - 10.0f)), At(0, 0, 10));
  f.cache->Render(&f.display, nullptr);
  ASSERT_EQ(f.log.size(), 3u);
  EXPECT_EQ(f.log[0].chunk, farther);
  EXPECT_EQ(f.log[1].chunk, list);
  EXPECT_EQ(f.log[2].chunk, nearer);
}

TEST(FerroxAlphaBlendCache, PushedSetsDrawOnlyWhatWasFiledBetween) {
  Fixture f;
  GeometryChunk* outer = f.File(Triangle(), At(0, 0, 500));
  f.cache->PushLevel(&f.display, nullptr, false);
  EXPECT_EQ(f.cache->GetWindow(), 0);
  f.cache->PushLevel(&f.display, nullptr, true);
  EXPECT_EQ(f.cache->GetWindow(), 200);
  EXPECT_EQ(f.cache->GetPoolSize(), 400);
  EXPECT_EQ(f.cache->GetPoolCapacity(), 512);
  GeometryChunk* inner = f.File(Triangle(), At(0, 0, 500));
  EXPECT_EQ(f.cache->GetFiledCount(100), 1);
  EXPECT_EQ(f.cache->GetFiledCount(300), 1);
  f.cache->PushLevel(&f.display, nullptr, true);
  EXPECT_EQ(f.cache->GetPoolSize(), 600);
  EXPECT_EQ(f.cache->GetPoolCapacity(), 640);
  f.cache->PopLevel(&f.display, nullptr, true);
  EXPECT_TRUE(f.log.empty());
  f.cache->PopLevel(&f.display, nullptr, true);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].chunk, inner);
  EXPECT_EQ(f.cache->GetWindow(), 0);

  // A pop without a push draws the first set and stays there.
  f.cache->PopLevel(&f.display, nullptr, true);
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[1].chunk, outer);
  EXPECT_EQ(f.cache->GetWindow(), 0);
  f.cache->PopLevel(&f.display, nullptr, true);
  EXPECT_EQ(f.cache->GetWindow(), 0);
  // The pool keeps its sets for the next push.
  f.cache->PushLevel(&f.display, nullptr, true);
  EXPECT_EQ(f.cache->GetPoolSize(), 600);
}

// Files nodes straight into a bucket, or runs out of nodes after a number of them.
class Probe : public FerroxAlphaBlendCache {
 public:
  void File(int bucket, float key, uintptr_t tag, const Material* material) {
    Entry* e = TakeNode();
    ASSERT_NE(e, nullptr);
    e->key = key;
    e->material = material;
    e->chunk = reinterpret_cast<GeometryChunk*>(tag * 64);
    InsertNode(bucket, e);
  }
  int nodesLeft = 1 << 30;

 protected:
  Entry* AllocateNode() override { return nodesLeft-- > 0 ? FerroxAlphaBlendCache::AllocateNode() : nullptr; }
};

TEST(FerroxAlphaBlendCache, BucketTreesKeepTheRedBlackRulesWithEqualKeys) {
  std::vector<Drawn> log;
  log.reserve(2000);
  auto* material = new RecordingMaterial(&log);
  auto* probe = new Probe();
  std::mt19937 random(66);
  std::uniform_int_distribution<int> keys(0, 30);
  std::vector<std::pair<float, uintptr_t>> filed;
  for (uintptr_t tag = 1; tag <= 1200; ++tag) {
    const float key = float(keys(random));
    probe->File(42, key, tag, material);
    filed.push_back({key, tag});
    ASSERT_GT(probe->CheckBucket(42), 0) << "after " << tag;
  }
  // A red-black tree of n nodes has a black height of at most log2(n + 1) + 1.
  EXPECT_LE(probe->CheckBucket(42), 11);
  SoftwareDisplay display;
  probe->Render(&display, nullptr);
  ASSERT_EQ(log.size(), 1200u);
  std::sort(filed.begin(), filed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  for (size_t i = 0; i < filed.size(); ++i)
    ASSERT_EQ(log[i].chunk, reinterpret_cast<GeometryChunk*>(filed[i].second * 64)) << i;
  EXPECT_EQ(probe->GetFiledCount(42), 0);
  probe->Release();
  material->Release();
}

struct AssertSeen {
  int count = 0;
  std::string expression, message;
};
AssertSeen gAsserts;

TEST(FerroxAlphaBlendCache, AChunkWithoutANodeIsDroppedAfterTheAssertion) {
  gAsserts = {};
  const ExceptionHandler::AssertHook previousHook = ExceptionHandler::SetAssertHook([](const char*, int, const char* expression, const char* message) {
    ++gAsserts.count;
    gAsserts.expression = expression;
    gAsserts.message = message;
    return false;
  });
  std::vector<Drawn> log;
  auto* material = new RecordingMaterial(&log);
  auto* probe = new Probe();
  probe->nodesLeft = 1;
  GeometryChunk* kept = Triangle();
  GeometryChunk* lost = Triangle();
  const Matrix4 at = At(0, 0, 600);
  probe->Add(nullptr, nullptr, material, kept, nullptr, &at);
  probe->Add(nullptr, nullptr, material, lost, nullptr, &at);
  ExceptionHandler::SetAssertHook(previousHook);

  EXPECT_EQ(gAsserts.count, 1);
  EXPECT_EQ(gAsserts.expression, "ASSERT( freelist )");
  EXPECT_EQ(gAsserts.message, "A problem has occured with the free list allocation");
  EXPECT_EQ(probe->GetDroppedCount(), 1u);
  EXPECT_EQ(probe->GetFiledCount(120), 1);
  SoftwareDisplay display;
  probe->Render(&display, nullptr);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].chunk, kept);
  // The node came back to the free list: the next chunk is filed without a new one. Under the
  // sanitizers a node given back is freed instead.
  if (!(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER)) {
    probe->Add(nullptr, nullptr, material, lost, nullptr, &at);
    EXPECT_EQ(probe->GetFiledCount(120), 1);
  }
  probe->Release();
  material->Release();
  kept->Release();
  lost->Release();
}

TEST(FerroxAlphaBlendCache, ASecondFrameAllocatesOnlyTheSplitIndexLists) {
  Fixture f;
  GeometryChunk* triangle = Triangle();
  GeometryChunk* strip = MakeChunk(GeometryChunk::kTriangleStrip,
                                   {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 1, 1}}, {0, 1, 2, 3, 4}, 0);
  f.chunks.push_back(triangle);
  f.chunks.push_back(strip);
  const Matrix4 far = At(0, 0, 800), near = At(0, 0, 30), nearer = At(0, 5, 3);
  auto frame = [&] {
    f.log.clear();
    f.display.ClearCalls();
    for (int i = 0; i < 20; ++i) f.cache->Add(&f.display, nullptr, f.material, triangle, nullptr, &far);
    f.cache->Add(&f.display, nullptr, f.material, strip, nullptr, &near);
    f.cache->Add(&f.display, nullptr, f.material, strip, nullptr, &nearer);
    f.cache->Add(&f.display, nullptr, f.material, triangle, nullptr, &near);
    f.cache->PushLevel(&f.display, nullptr, true);
    f.cache->Add(&f.display, nullptr, f.material, strip, nullptr, &near);
    f.cache->PopLevel(&f.display, nullptr, true);
    f.cache->Render(&f.display, nullptr);
  };
  frame();
  ASSERT_EQ(f.log.size(), 24u);
  const uint64_t before = Alloc::NewCount();
  f.log.clear();
  frame();
  // Four split chunks, one index list each.
  // Under the sanitizers the entries are not recycled, and each frame allocates them anew.
  if (Alloc::kCountsNew && !(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER)) {
    EXPECT_EQ(Alloc::NewCount() - before, 4u);
  }
}

}  // namespace
