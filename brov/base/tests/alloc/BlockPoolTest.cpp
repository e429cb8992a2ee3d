#include "brov/base/BlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "brov/base/Sanitizers.h"

#include "SanitizerReportsToStderr.h"

using Brov::BlockPool;

TEST(BlockPool, AlignmentAndSlotSizes) {
  struct Case {
    size_t itemSize;
    size_t alignment;
    size_t wantAlignment;
    size_t wantSlot;
  };
  const Case cases[] = {
      {16, 0, 8, 24},   {16, 6, 8, 24},   {16, 4, 4, 24},  // slots start with a pointer word: 24, not 20
      {16, 8, 8, 24},   {1, 1, 1, 16},    {24, 16, 16, 32}, {100, 64, 64, 128}, {0, 32, 32, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.itemSize << " at " << c.alignment);
    BlockPool pool(c.itemSize, 10, c.alignment);
    EXPECT_EQ(pool.Alignment(), c.wantAlignment);
    EXPECT_EQ(pool.SlotSize(), c.wantSlot);
    EXPECT_GT(pool.BlockSize(), c.wantSlot * 10);
    std::vector<void*> items;
    for (int i = 0; i < 25; ++i) {
      void* p = pool.Alloc();
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.wantAlignment, 0u);
      std::memset(p, 0xCC, c.itemSize);
      items.push_back(p);
    }
    EXPECT_EQ(std::set<void*>(items.begin(), items.end()).size(), items.size());
    for (void* p : items) pool.Free(p);
    // The two full blocks are freed; the block still being carved stays (under the sanitizers
    // each item was its own block).
    EXPECT_EQ(pool.BlockCount(), BlockPool::CarvesBlocks() ? 1u : 0u);
  }
}

TEST(BlockPool, UncarvedThenReturnedThenNewBlock) {
  if (!BlockPool::CarvesBlocks()) GTEST_SKIP() << "under the sanitizers each item is a block of the C heap";
  BlockPool pool(16, 4, 4);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  void* c = pool.Alloc();
  EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 24);
  pool.Free(b);
  EXPECT_EQ(pool.ReturnedCount(), 1u);
  // The current block's last uncarved slot comes before the returned one.
  void* d = pool.Alloc();
  EXPECT_EQ(static_cast<char*>(d) - static_cast<char*>(c), 24);
  EXPECT_EQ(pool.Alloc(), b);
  EXPECT_EQ(pool.ReturnedCount(), 0u);
  EXPECT_EQ(pool.BlockCount(), 1u);
  void* e = pool.Alloc();  // a new block
  EXPECT_EQ(pool.BlockCount(), 2u);

  // All but one item of the first block back: it stays, and its slots are reused.
  pool.Free(a);
  pool.Free(c);
  pool.Free(d);
  EXPECT_EQ(pool.BlockCount(), 2u);
  EXPECT_EQ(pool.ReturnedCount(), 3u);
  // Emptying it frees it.
  pool.Free(b);
  EXPECT_EQ(pool.BlockCount(), 1u);
  EXPECT_EQ(pool.ReturnedCount(), 0u);
  pool.Free(e);
  pool.Free(nullptr);
}

TEST(BlockPool, ReleaseDropsEverythingAndThePoolStaysUsable) {
  BlockPool pool(40, 8, 8);
  for (int i = 0; i < 30; ++i) pool.Alloc();
  pool.Free(pool.Alloc());
  EXPECT_EQ(pool.BlockCount(), BlockPool::CarvesBlocks() ? 4u : 30u);
  pool.Release();
  EXPECT_EQ(pool.BlockCount(), 0u);
  EXPECT_EQ(pool.ReturnedCount(), 0u);
  void* p = pool.Alloc();
  ASSERT_NE(p, nullptr);
  pool.Free(p);
  EXPECT_EQ(pool.BlockCount(), BlockPool::CarvesBlocks() ? 1u : 0u);  // still being carved
}

TEST(BlockPool, NoMemoryForABlockAnswersNullAndKeepsThePool) {
  // Blocks of many terabytes cannot be had; neither can sizes that do not fit a size_t.
  for (size_t itemSize : {size_t{1} << 44, SIZE_MAX / 2}) {
    SCOPED_TRACE(itemSize);
    BlockPool pool(itemSize, 4, 8);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.Alloc(), nullptr);
    EXPECT_EQ(pool.BlockCount(), 0u);
  }
  // A pool that has blocks keeps serving its returned slots.
  BlockPool pool(32, 2, 8);
  void* a = pool.Alloc();
  void* b = pool.Alloc();
  pool.Free(a);
  void* again = pool.Alloc();
  ASSERT_NE(again, nullptr);
  if (BlockPool::CarvesBlocks()) {
    EXPECT_EQ(again, a);
  }
  pool.Free(again);
  pool.Free(b);
}

TEST(BlockPool, ItemsComeAndGoOnManyThreads) {
  BlockPool pool(24, 16, 8);
  std::vector<std::thread> threads;
  std::vector<int> bad(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &pool, &bad] {
      std::vector<unsigned char*> mine;
      for (int round = 0; round < 2000; ++round) {
        for (int i = 0; i < 7; ++i) {
          auto* p = static_cast<unsigned char*>(pool.Alloc());
          std::memset(p, t + 1, 24);
          mine.push_back(p);
        }
        for (int i = 0; i < 5; ++i) {
          unsigned char* p = mine.back();
          mine.pop_back();
          for (int k = 0; k < 24; ++k)
            if (p[k] != t + 1) ++bad[t];
          pool.Free(p);
        }
      }
      for (unsigned char* p : mine) pool.Free(p);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad, std::vector<int>(4, 0));
  // Only the block still being carved can survive its items.
  EXPECT_LE(pool.BlockCount(), 1u);
}

// Under the address sanitizer each item is the sanitizer's own block: an item read after Free is
// reported, as a block of the C heap would be.
TEST(BlockPoolDeathTest, ItemUsedAfterFreeIsReportedUnderTheAddressSanitizer) {
#if !BROV_ADDRESS_SANITIZER
  GTEST_SKIP() << "only the address sanitizer's build checks every item's use";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testsupport::SanitizerReportsToStderr();
        BlockPool pool(24, 16, 8);
        void* keep = pool.Alloc();
        auto* p = static_cast<volatile unsigned char*>(pool.Alloc());
        p[0] = 1;
        pool.Free(const_cast<unsigned char*>(p));
        std::printf("%d\n", p[0]);
        pool.Free(keep);
      },
      "heap-use-after-free");
#endif
}
