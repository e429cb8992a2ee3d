// The material chunk cache: batches of eight by material, early drawing of a full batch and of
// the fullest batch when the table is full, drawing in batch order, and the level flushes.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "RecordingMaterial.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/RenderingCacheManager.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

using namespace Brov;
using Testing::FakeChunk;
using Testing::MaterialCall;
using Testing::RecordingMaterial;

// Drives a MaterialChunkCache with recording materials and checks, from one shared log, which
// draws happen, in what order and with which arguments. The fixture owns the materials, display,
// lights and matrices whose addresses the cache is given. Apart from the naming test, the tests
// add chunks through Add, then read the log and the cache's batch counts. Chunks are made-up
// pointers built from numbers, so they are recognised by value alone. Clearing the log between
// phases makes its indices start at 0 again.
struct ChunkCacheFixture {
  explicit ChunkCacheFixture(int materialCount) {
    log.reserve(256);
    for (int i = 0; i < materialCount; ++i) materials.push_back(new RecordingMaterial(&log));
    for (Matrix4& m : matrices) m.SetIdentity();
  }
  // The body runs before the members are destroyed, so the log, the display and the matrices still
  // exist while the materials and the cache are released.
  ~ChunkCacheFixture() {
    for (RecordingMaterial* m : materials) m->Release();
    cache->Release();
  }
  void Add(int material, uintptr_t chunk) {
    // The matrix follows from the chunk number, wrapped to the 64 available: chunk 8 gets matrix
    // 8, chunk 100 gets matrix 36.
    cache->Add(&display, nullptr, materials[material], FakeChunk(chunk), &lights, &matrices[chunk % 64]);
  }
  std::vector<MaterialCall> log;
  std::vector<RecordingMaterial*> materials;
  SoftwareDisplay display;
  Material::LightArray lights;
  Matrix4 matrices[64];
  MaterialChunkCache* cache = new MaterialChunkCache();
};

TEST(MaterialChunkCache, IsNamedAndPlacedForTheManager) {
  MaterialChunkCache* cache = new MaterialChunkCache();
  EXPECT_STREQ(cache->GetName().Text(), "ChunkCache");
  EXPECT_EQ(cache->GetName().GetNode(), MaterialChunkCache::MaterialChunkCacheID.GetNode());
  EXPECT_EQ(cache->GetPriority(), 10.0f);
  RenderingCacheManager manager;
  manager.AddCache(cache);
  EXPECT_EQ(manager.FindCache(PString("ChunkCache")), cache);
  // Nothing asks the manager to remove the cache: this release alone must take it out of the list.
  cache->Release();
  EXPECT_EQ(manager.GetCacheCount(), 0u);
}

TEST(MaterialChunkCache, TheNinthChunkOfAMaterialDrawsTheFirstEight) {
  ChunkCacheFixture f(2);
  for (uintptr_t c = 0; c < 9; ++c) {
    f.Add(0, c);
    if (c == 3) f.Add(1, 100);  // another material in between keeps its own batch
  }
  ASSERT_EQ(f.log.size(), 1u);
  const MaterialCall& eight = f.log[0];
  EXPECT_EQ(eight.kind, MaterialCall::kNumChunks);
  EXPECT_EQ(eight.material, f.materials[0]);
  EXPECT_EQ(eight.count, 8u);
  EXPECT_EQ(eight.pass, -1);
  EXPECT_EQ(eight.display, &f.display);
  for (uintptr_t c = 0; c < 8; ++c) {
    EXPECT_EQ(eight.chunks[c], FakeChunk(c));
    EXPECT_EQ(eight.matrices[c], &f.matrices[c]);
    EXPECT_EQ(eight.lights[c], &f.lights);
  }
  // Batch 0 keeps its place after the early draw and now holds only the ninth chunk. Batch 1 still
  // holds chunk 100, untouched by that draw.
  EXPECT_EQ(f.cache->GetBatchCount(), 2);
  EXPECT_EQ(f.cache->GetChunkCount(0), 1);

  f.log.clear();
  f.cache->Render(&f.display, nullptr);
  ASSERT_EQ(f.log.size(), 2u);
  EXPECT_EQ(f.log[0].kind, MaterialCall::kChunk);  // batch 0: the ninth alone
  EXPECT_EQ(f.log[0].chunks[0], FakeChunk(8));
  EXPECT_EQ(f.log[0].matrices[0], &f.matrices[8]);
  EXPECT_EQ(f.log[0].pass, -1);
  EXPECT_EQ(f.log[1].material, f.materials[1]);
  EXPECT_EQ(f.log[1].chunks[0], FakeChunk(100));

  // Render leaves the batches; Clear empties them without drawing.
  f.cache->Clear(&f.display, nullptr);
  f.log.clear();
  f.cache->Render(&f.display, nullptr);
  EXPECT_TRUE(f.log.empty());
}

TEST(MaterialChunkCache, The33rdMaterialTakesThePlaceOfTheFullestBatch) {
  ChunkCacheFixture f(33);
  uintptr_t chunk = 0;
  for (int m = 0; m < 32; ++m) {
    const int n = (m == 5 || m == 9) ? 3 : 1;  // two equally full batches: the first one goes
    // This makes 36 chunks, 30 batches of one and two of three. No batch gets near eight, so
    // nothing may be drawn yet.
    for (int i = 0; i < n; ++i) f.Add(m, chunk++);
  }
  EXPECT_TRUE(f.log.empty());
  f.Add(32, 500);
  ASSERT_EQ(f.log.size(), 1u);
  EXPECT_EQ(f.log[0].material, f.materials[5]);
  EXPECT_EQ(f.log[0].kind, MaterialCall::kNumChunks);
  EXPECT_EQ(f.log[0].count, 3u);
  EXPECT_EQ(f.cache->GetBatchCount(), 32);
  EXPECT_EQ(f.cache->GetBatchMaterial(5), f.materials[32]);
  EXPECT_EQ(f.cache->GetChunkCount(5), 1);

  f.log.clear();
  f.cache->Render(&f.display, nullptr);
  ASSERT_EQ(f.log.size(), 32u);
  // Drawing follows the batch places, not the order of arrival: material 32 came last but is drawn
  // sixth, from place 5.
  for (int m = 0; m < 32; ++m) EXPECT_EQ(f.log[m].material, f.materials[m == 5 ? 32 : m]) << m;
  EXPECT_EQ(f.log[5].chunks[0], FakeChunk(500));
  EXPECT_EQ(f.log[9].count, 3u);
}

TEST(MaterialChunkCache, LevelsFlushOnlyWhenAsked) {
  struct Case {
    bool push;
    bool flush;
    size_t drawn;
  } cases[] = {{true, false, 0}, {true, true, 1}, {false, false, 0}, {false, true, 1}};
  for (const Case& k : cases) {
    ChunkCacheFixture f(1);
    f.Add(0, 1);
    if (k.push)
      f.cache->PushLevel(&f.display, nullptr, k.flush);
    else
      f.cache->PopLevel(&f.display, nullptr, k.flush);
    EXPECT_EQ(f.log.size(), k.drawn) << "push " << k.push << " flush " << k.flush;
    // A flush both draws and empties the table, unlike Render, which leaves the batches in place.
    EXPECT_EQ(f.cache->GetBatchCount(), k.flush ? 0 : 1);
  }
}

}  // namespace
