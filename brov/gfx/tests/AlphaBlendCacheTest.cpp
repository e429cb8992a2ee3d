// The alpha-blend cache: distance buckets drawn far to near, sorted primitives of near chunks,
// split primitives within the sort-everything range, levels, the display set up and restored,
// the bucket trees' balance, and a second frame that allocates only what sorting needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CacheFiling.h"
#include "RecordingMaterial.h"
#include "brov/base/Alloc.h"
#include "brov/base/Matrix4.h"
#include "brov/base/Sanitizers.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/RenderingCacheManager.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

using namespace Brov;
using Testing::At;
using Testing::MaterialCall;
using Testing::PNTChunk;
using Testing::RecordingMaterial;

// A chunk of the given primitive type (flag bits), positions and indices; a triangle list
// has a face for every three indices.
PNTChunk* MakeChunk(uint32_t type, const std::vector<Vector3>& positions, const std::vector<uint16_t>& indices) {
  const uint32_t primitives = type == GeometryChunk::kTriangleList ? uint32_t(indices.size() / 3) : 0;
  return Testing::MakeChunk(type, positions, indices, primitives);
}

// Points at the given local z offsets.
PNTChunk* PointsAt(std::vector<float> zs) {
  std::vector<Vector3> positions;
  std::vector<uint16_t> indices;
  for (float z : zs) {
    indices.push_back(uint16_t(positions.size()));
    positions.push_back(Vector3(0.0f, 0.0f, z));
  }
  return MakeChunk(0, positions, indices);
}

// A chunk of one triangle, or of no known primitive type.
PNTChunk* Triangle() { return MakeChunk(GeometryChunk::kTriangleList, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2}); }
PNTChunk* Unknown() { return MakeChunk(3, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0, 1, 2}); }

std::vector<uint16_t> Indices(const MaterialCall& call) {
  return std::vector<uint16_t>(call.indices, call.indices + std::min(call.indexCount, 32u));
}

struct Fixture : Testing::CacheFixture<AlphaBlendCache, RecordingMaterial, MaterialCall> {
  Fixture() : CacheFixture(4096) {}
};

TEST(AlphaBlendCache, BucketsAreDrawnFarToNearAndEqualKeysLastFiledFirst) {
  Fixture f;
  EXPECT_STREQ(f.cache->GetName().Text(), "AlphaBlendCache");
  EXPECT_EQ(f.cache->GetPriority(), 50.0f);
  GeometryChunk* at10 = f.File(Triangle(), At(0, 0, 10));
  GeometryChunk* at100 = f.File(Triangle(), At(100, 0, 0));
  GeometryChunk* at300 = f.File(Triangle(), At(0, 300, 0));
  GeometryChunk* firstAt150 = f.File(Triangle(), At(0, 0, -150));
  GeometryChunk* secondAt150 = f.File(Triangle(), At(0, -150, 0));
  GeometryChunk* at1000 = f.File(Triangle(), At(1000, 0, 0));
  struct Bucket {
    int index, entries;
  } buckets[] = {{2, 1}, {20, 1}, {30, 2}, {39, 2}, {0, 0}, {16, 0}};
  for (const Bucket& b : buckets) EXPECT_EQ(f.cache->GetEntryCount(b.index), b.entries) << b.index;

  f.cache->Render(&f.display, nullptr);
  const GeometryChunk* expected[] = {at1000, at300, secondAt150, firstAt150, at100, at10};
  ASSERT_EQ(f.log.size(), 6u);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(f.log[i].chunks[0], expected[i]) << i;
  // Whole chunks beyond the sort distance are drawn whole; the one at 10 is sorted.
  EXPECT_EQ(f.log[0].kind, MaterialCall::kChunk);
  EXPECT_EQ(f.log[0].pass, -1);
  EXPECT_EQ(f.log[5].kind, MaterialCall::kPrimitives);
  for (int b = 0; b < 40; ++b) EXPECT_EQ(f.cache->GetEntryCount(b), 0);
}

TEST(AlphaBlendCache, DrawingSetsTheDisplayUpAndRestoresIt) {
  Fixture f;
  f.display.SetAlphaBlendFunction(Src::DstAlpha, Dst::One);
  f.display.SetAlphaTestMode(true);
  f.display.SetAlphaBlendMode(false);
  f.File(Triangle(), At(0, 0, 100));
  f.File(Triangle(), At(0, 0, 150));
  f.display.ClearCalls();
  f.cache->Render(&f.display, nullptr);

  ASSERT_EQ(f.log.size(), 2u);
  for (const MaterialCall& call : f.log) {
    EXPECT_TRUE(call.blending);
    EXPECT_FALSE(call.alphaTest);
    EXPECT_FALSE(call.depthWrite);
  }
  EXPECT_FALSE(f.display.GetState().blendOn);
  EXPECT_FALSE(f.display.GetAlphaTestMode());
  EXPECT_TRUE(f.display.GetDepthWriteMode());
  EXPECT_EQ(f.display.GetDepthFunction(), DCMP_LESS_EQUAL);
  EXPECT_EQ(f.display.GetState().blendSource, Src::DstAlpha);
  EXPECT_EQ(f.display.GetState().blendDestination, Dst::One);
  // The entries' blend function is sent once for both, the earlier one once at the end.
  EXPECT_EQ(f.display.CountOf(DisplayCallKind::BlendFunction), 2u);
  EXPECT_EQ(f.display.CountOf(DisplayCallKind::DepthWrite), 2u);
}

TEST(AlphaBlendCache, NearChunksAreDrawnWithTheirPrimitivesSortedFarToNear) {
  // Each chunk is 20 ahead (bucket 4, below the sort bucket 16): the camera is at z = -20 in
  // chunk space, and a primitive's key is its centre's squared distance from it.
  Fixture f;
  auto xs = [](std::vector<float> x) {
    std::vector<Vector3> p;
    for (float v : x) p.push_back(Vector3(v, 0, 0));
    return p;
  };
  // Strip triangles k = 0..4 have centres x = 1, 0, 5, 6, 7: keys 401, 400, 425, 436, 449.
  GeometryChunk* strip =
      f.File(MakeChunk(GeometryChunk::kTriangleStrip, xs({9, 0, -6, 6, 15, -3, 9}), {0, 1, 2, 3, 4, 5, 6}), At(0, 0, 20));
  // Fan triangles k = 0..3 have centres x = 2, 4, 3, -6: keys 404, 416, 409, 436.
  GeometryChunk* fan = f.File(MakeChunk(GeometryChunk::kTriangleFan, xs({3, 6, -3, 12, -6, -15}), {0, 1, 2, 3, 4, 5}),
                              At(0, 0, 20));
  // Entry keys are half the largest plus the smallest key: strip 424.5, fan 420; a list with
  // keys 225 and 500 gives 362.5, one with 416 and 425 gives 420.5.
  GeometryChunk* wide = f.File(MakeChunk(GeometryChunk::kTriangleList,
                                         {{0, 0, -5}, {0, 0, -5}, {0, 0, -5}, {10, 0, 0}, {10, 0, 0}, {10, 0, 0}},
                                         {0, 1, 2, 3, 4, 5}),
                               At(0, 0, 20));
  GeometryChunk* narrow = f.File(MakeChunk(GeometryChunk::kTriangleList,
                                           {{4, 0, 0}, {4, 0, 0}, {4, 0, 0}, {5, 0, 0}, {5, 0, 0}, {5, 0, 0}},
                                           {0, 1, 2, 3, 4, 5}),
                                 At(0, 0, 20));
  // A chunk of no known type has nothing to sort: drawn whole with its distance, 21, as key.
  GeometryChunk* unknown = f.File(Unknown(), At(0, 0, 21));
  EXPECT_EQ(f.cache->GetEntryCount(4), 5);

  f.cache->Render(&f.display, nullptr);
  ASSERT_EQ(f.log.size(), 5u);
  struct Drawn {
    GeometryChunk* chunk;
    std::vector<uint16_t> indices;
  } expected[] = {
      {strip, {4, 5, 6, 5, 4, 3, 2, 3, 4, 0, 1, 2, 3, 2, 1}},
      {narrow, {3, 4, 5, 0, 1, 2}},
      {fan, {0, 4, 5, 0, 2, 3, 0, 3, 4, 0, 1, 2}},
      {wide, {3, 4, 5, 0, 1, 2}},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.log[i].chunks[0], expected[i].chunk);
    EXPECT_EQ(f.log[i].kind, MaterialCall::kPrimitives);
    EXPECT_EQ(f.log[i].primitive, DPRIM_TRIANGLE_LIST);
    EXPECT_EQ(f.log[i].primitiveCount, expected[i].indices.size() / 3);
    EXPECT_EQ(Indices(f.log[i]), expected[i].indices);
  }
  EXPECT_EQ(f.log[4].chunks[0], unknown);
  EXPECT_EQ(f.log[4].kind, MaterialCall::kChunk);
}

// A primitive naming a vertex the chunk does not have reaches the material neither sorted nor
// split; a chunk with nothing else is not drawn at all.
TEST(AlphaBlendCache, PrimitivesBeyondTheChunksVerticesAreLeftOut) {
  const std::vector<Vector3> three = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  struct Case {
    const char* what;
    float range;  // sort-everything range: 50 splits a chunk 20 ahead, 0 sorts it whole
    std::vector<uint16_t> indices;
    size_t calls;        // material calls
    uint32_t triangles;  // triangles drawn in all
  } cases[] = {
      {"sorted", 0.0f, {0, 1, 2, 0, 1, 7, 2, 1, 0}, 1, 2},
      {"split", 50.0f, {0, 1, 2, 0, 1, 7, 2, 1, 0}, 2, 2},
      {"sorted, nothing left", 0.0f, {0, 9, 2}, 0, 0},
      {"split, nothing left", 50.0f, {0, 9, 2}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.cache->SetSortEverythingRange(c.range);
    f.File(MakeChunk(GeometryChunk::kTriangleList, three, c.indices), At(0, 0, 20));
    f.cache->Render(&f.display, nullptr);
    EXPECT_EQ(f.log.size(), c.calls);
    uint32_t triangles = 0;
    for (const MaterialCall& call : f.log) {
      EXPECT_EQ(call.kind, MaterialCall::kPrimitives);
      EXPECT_EQ(call.primitiveCount * 3, call.indexCount);
      triangles += call.primitiveCount;
      for (uint16_t index : Indices(call)) EXPECT_LT(index, 3u);
    }
    EXPECT_EQ(triangles, c.triangles);
  }
}

TEST(AlphaBlendCache, WithinTheSortEverythingRangeEachPrimitiveIsFiledByItsOwnDistance) {
  Fixture f;
  f.cache->SetSortEverythingRange(50.0f);  // buckets below 10
  EXPECT_EQ(f.cache->GetSortEverythingBucket(), 10);
  // Points 30 ahead at local z +5 and -5 (35 and 25), and 32 ahead at 0, -10 and +1.5 (32, 22
  // and 33.5): one entry per point, interleaved by distance.
  GeometryChunk* near = f.File(PointsAt({5, -5}), At(0, 0, 30));
  GeometryChunk* far = f.File(PointsAt({0, -10, 1.5f}), At(0, 0, 32));
  // Split primitives of the other kinds, all at 30 and ahead of the points (no overlap of keys):
  // lines, a line strip, a triangle strip (odd triangles reversed) and a fan.
  auto along = [](int n) {
    std::vector<Vector3> p;
    for (int i = 0; i < n; ++i) p.push_back(Vector3(0, 0, 10.0f + 0.5f * float(i)));
    return p;
  };
  GeometryChunk* lines = f.File(MakeChunk(GeometryChunk::kLineList, along(4), {0, 1, 2, 3}), At(0, 0, 30));
  GeometryChunk* lineStrip = f.File(MakeChunk(GeometryChunk::kLineStrip, along(3), {0, 1, 2}), At(0, 0, 30));
  GeometryChunk* strip = f.File(MakeChunk(GeometryChunk::kTriangleStrip, along(5), {0, 1, 2, 3, 4}), At(0, 0, 30));
  GeometryChunk* fan = f.File(MakeChunk(GeometryChunk::kTriangleFan, along(4), {0, 1, 2, 3}), At(0, 0, 30));
  // An unknown type has no primitives: nothing is filed.
  f.File(Unknown(), At(0, 0, 30));

  f.cache->Render(&f.display, nullptr);
  for (const MaterialCall& call : f.log) {
    EXPECT_EQ(call.kind, MaterialCall::kPrimitives);
    EXPECT_EQ(call.primitiveCount, 1u);
  }
  // Distances: lines 40.25 and 41.25, line strip 40.25 and 40.75, triangle strip 40.5, 41, 41.5,
  // fan 40.5 and 40.83 (its triangles start at its first vertex); far to near, equal keys
  // last filed first.
  struct Drawn {
    const GeometryChunk* chunk;
    DPrimitive primitive;
    std::vector<uint16_t> indices;
  } expected[] = {
      {strip, DPRIM_TRIANGLE_LIST, {2, 3, 4}}, {lines, DPRIM_LINE_LIST, {2, 3}},
      {strip, DPRIM_TRIANGLE_LIST, {3, 2, 1}}, {fan, DPRIM_TRIANGLE_LIST, {0, 2, 3}},
      {lineStrip, DPRIM_LINE_LIST, {1, 2}},    {fan, DPRIM_TRIANGLE_LIST, {0, 1, 2}},
      {strip, DPRIM_TRIANGLE_LIST, {0, 1, 2}}, {lineStrip, DPRIM_LINE_LIST, {0, 1}},
      {lines, DPRIM_LINE_LIST, {0, 1}},        {near, DPRIM_POINT_LIST, {0}},
      {far, DPRIM_POINT_LIST, {2}},            {far, DPRIM_POINT_LIST, {0}},
      {near, DPRIM_POINT_LIST, {1}},           {far, DPRIM_POINT_LIST, {1}},
  };
  ASSERT_EQ(f.log.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(f.log[i].chunks[0], expected[i].chunk);
    EXPECT_EQ(f.log[i].primitive, expected[i].primitive);
    EXPECT_EQ(Indices(f.log[i]), expected[i].indices);
  }
}

TEST(AlphaBlendCache, LevelsDrawWhatWasFiledBetweenPushAndPop) {
  Fixture f;
  GeometryChunk* outer = f.File(Triangle(), At(0, 0, 100));
  f.cache->PushLevel(&f.display, nullptr, false);
  EXPECT_EQ(f.cache->GetWindowStart(), 0);
  f.cache->PopLevel(&f.display, nullptr, false);
  EXPECT_TRUE(f.log.empty());
  EXPECT_EQ(f.cache->GetWindowStart(), 0);

  f.cache->PushLevel(&f.display, nullptr, true);
  EXPECT_EQ(f.cache->GetWindowStart(), 40);
  EXPECT_EQ(f.cache->GetTreeCount(), 80);
  GeometryChunk* inner = f.File(Triangle(), At(0, 0, 100));
  EXPECT_EQ(f.cache->GetEntryCount(20), 1);
  EXPECT_EQ(f.cache->GetEntryCount(60), 1);
  f.cache->PopLevel(&f.display, nullptr, true);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].chunks[0], inner);
  EXPECT_EQ(f.cache->GetWindowStart(), 0);

  f.log.clear();
  f.cache->Render(&f.display, nullptr);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].chunks[0], outer);
  // A pop with no level open draws the level and stays at level 0.
  f.cache->PopLevel(&f.display, nullptr, true);
  EXPECT_EQ(f.cache->GetWindowStart(), 0);
}

TEST(AlphaBlendCache, SplitEntriesOfAnOuterLevelKeepTheirIndicesWhileAnInnerLevelIsDrawn) {
  Fixture f;
  f.cache->SetSortEverythingRange(50.0f);
  GeometryChunk* outer = f.File(PointsAt({1, 2, 3}), At(0, 0, 30));
  f.cache->PushLevel(&f.display, nullptr, true);
  // Eight points of which only the last three (31, 32 and 33 ahead) are drawn.
  PNTChunk* innerChunk = MakeChunk(0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
                                   {5, 6, 7});
  GeometryChunk* inner = innerChunk;
  f.File(innerChunk, At(0, 0, 30));
  f.cache->PopLevel(&f.display, nullptr, true);
  f.cache->Render(&f.display, nullptr);

  ASSERT_EQ(f.log.size(), 6u);
  const std::vector<uint16_t> expected[] = {{7}, {6}, {5}, {2}, {1}, {0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(f.log[i].chunks[0], i < 3 ? inner : outer) << i;
    EXPECT_EQ(Indices(f.log[i]), expected[i]) << i;
  }
}

// Files entries straight into the trees.
class TreeProbe : public AlphaBlendCache {
 public:
  void File(int tree, float key, uintptr_t tag, const Material* material) {
    Entry* e = TakeEntry();
    ASSERT_NE(e, nullptr);
    e->key = key;
    e->material = material;
    e->chunk = reinterpret_cast<GeometryChunk*>(tag * 64);
    Insert(tree, e);
  }
};

TEST(AlphaBlendCache, BucketTreesStayBalancedAndOrderedWithEqualKeys) {
  std::vector<MaterialCall> log;
  log.reserve(2000);
  auto* material = new RecordingMaterial(&log);
  auto* probe = new TreeProbe();
  std::mt19937 random(58);
  std::uniform_int_distribution<int> keys(0, 40);  // many equal keys
  std::vector<std::pair<float, uintptr_t>> filed;
  for (uintptr_t tag = 1; tag <= 1500; ++tag) {
    const float key = float(keys(random));
    probe->File(7, key, tag, material);
    filed.push_back({key, tag});
    ASSERT_GT(probe->CheckTree(7), 0) << "after " << tag;
  }
  EXPECT_EQ(probe->GetEntryCount(7), 1500);
  // Black height of a red-black tree of n entries is at most log2(n + 1) + 1.
  EXPECT_LE(probe->CheckTree(7), 12);

  SoftwareDisplay display;
  probe->Render(&display, nullptr);
  ASSERT_EQ(log.size(), 1500u);
  // Largest key first; among equal keys the one filed last first.
  std::sort(filed.begin(), filed.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second > b.second;
  });
  for (size_t i = 0; i < filed.size(); ++i)
    ASSERT_EQ(log[i].chunks[0], reinterpret_cast<GeometryChunk*>(filed[i].second * 64)) << i;
  probe->Release();
  material->Release();
}

TEST(AlphaBlendCache, BucketSettings) {
  auto* cache = new AlphaBlendCache();
  struct Case {
    float distance;
    int bucket;
  } defaults[] = {{0, 0}, {4.99f, 0}, {5, 1}, {79.9f, 15}, {195, 39}, {200, 39}, {1e30f, 39}, {-1, 0}};
  for (const Case& c : defaults) EXPECT_EQ(cache->BucketOf(c.distance), c.bucket) << c.distance;
  EXPECT_EQ(cache->GetSortBucket(), 16);
  cache->SetMaxBuckets(100);  // scale 0.5
  EXPECT_EQ(cache->GetScale(), 0.5f);
  EXPECT_EQ(cache->GetSortBucket(), 40);
  EXPECT_EQ(cache->GetTreeCount(), 100);
  EXPECT_EQ(cache->BucketOf(150), 75);
  cache->SetMaxBuckets(0);  // at least one bucket
  EXPECT_EQ(cache->GetBucketCount(), 1);
  EXPECT_EQ(cache->BucketOf(150), 0);
  cache->Release();
}

TEST(AlphaBlendCache, ASecondFrameAllocatesOnlyTheSortedIndexArrays) {
  std::vector<MaterialCall> log;
  log.reserve(256);
  auto* material = new RecordingMaterial(&log);
  SoftwareDisplay display;
  RenderingCacheManager manager;
  auto* chunkCache = new MaterialChunkCache();
  auto* maskCache = new AlphaMaskCache();
  auto* blendCache = new AlphaBlendCache();
  manager.AddCache(blendCache);
  manager.AddCache(maskCache);
  manager.AddCache(chunkCache);
  blendCache->SetSortEverythingRange(20.0f);

  GeometryChunk* triangle = Triangle();
  GeometryChunk* points = PointsAt({1, 2, 3});
  const Matrix4 far = At(0, 0, 150), sorted = At(0, 0, 40), split = At(0, 0, 10);
  auto frame = [&] {
    log.clear();
    display.ClearCalls();  // the display's log keeps its capacity
    manager.ClearCaches(&display, nullptr, false);
    for (int i = 0; i < 11; ++i) chunkCache->Add(&display, nullptr, material, triangle, nullptr, &far);
    for (int i = 0; i < 3; ++i) maskCache->Add(material, triangle, nullptr, &far);
    blendCache->Add(&display, nullptr, material, triangle, nullptr, &far);     // whole
    blendCache->Add(&display, nullptr, material, triangle, nullptr, &sorted);  // sorted: one array
    blendCache->Add(&display, nullptr, material, triangle, nullptr, &sorted);  // sorted: one array
    blendCache->Add(&display, nullptr, material, points, nullptr, &split);     // three split entries
    manager.RenderCaches(&display, nullptr);
  };
  frame();
  const size_t drawn = log.size();
  EXPECT_EQ(drawn, 1u + 1u + 3u + 6u);  // eight chunks early, three late, three masked, six blended
  const uint64_t before = Alloc::NewCount();
  frame();
  // Under the sanitizers the entries are not recycled, and each frame allocates them anew.
  if (Alloc::kCountsNew && !(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER)) {
    EXPECT_EQ(Alloc::NewCount() - before, 2u);
  }
  EXPECT_EQ(log.size(), drawn);

  chunkCache->Release();
  maskCache->Release();
  blendCache->Release();
  triangle->Release();
  points->Release();
  material->Release();
}

TEST(AlphaBlendCache, CachesCanBeReleasedAfterTheirManager) {
  auto* manager = new RenderingCacheManager();
  auto* blend = new AlphaBlendCache();
  auto* mask = new AlphaMaskCache();
  manager->AddCache(blend);
  manager->AddCache(mask);
  EXPECT_EQ(manager->GetFirstCache(), mask);
  delete manager;
  EXPECT_EQ(blend->GetHost(), nullptr);
  blend->Release();
  mask->Release();
}

}  // namespace
