#include "brov/base/DebugAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "WriteThenRead.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Sanitizers.h"

namespace {

TEST(DebugAlloc, CountsBlocksPerSite) {
  Brov::DebugAlloc& alloc = Brov::DebugAlloc::Get();
  EXPECT_EQ(&alloc, &Brov::DebugAlloc::Get());
  const char* path = "/tree/brov/include/brov/Sample.h";
  void* a = alloc.New(24, path, 10);
  void* b = alloc.New(0, path, 10);
  void* c = alloc.New(100, path, 11);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(alloc.LiveBlocks(path, 10), 2u);
  EXPECT_EQ(alloc.LiveBlocks(path, 11), 1u);
  EXPECT_EQ(alloc.LiveBlocksIn("Sample.h"), 3u);
  EXPECT_EQ(alloc.LiveBlocksIn("ample.h"), 0u);  // whole file names only
  alloc.Delete(a);
  alloc.Delete(nullptr);
  alloc.Delete(c);
  EXPECT_EQ(alloc.LiveBlocksIn("Sample.h"), 1u);
  alloc.Delete(b);
  EXPECT_EQ(alloc.LiveBlocks(path, 10), 0u);
  void* unknown = alloc.New(8, nullptr, 0);
  EXPECT_EQ(alloc.LiveBlocks(nullptr, 0), 1u);
  alloc.Delete(unknown);
}

// Every block of the checking build passes through the table of sites, whose lock is kept from
// the thread sanitizer: two threads allocating (two engine arrays growing) are not ordered by it,
// and a race beside them is reported.
TEST(DebugAllocDeathTest, TheSiteTableOrdersNoThreads) {
#if !BROV_THREAD_SANITIZER
  GTEST_SKIP() << "what the thread sanitizer sees is checked in its build only";
#else
  auto allocateAt = [](int line) {
    return [line] { Brov::DebugAlloc::Get().Delete(Brov::DebugAlloc::Get().New(16, "/tree/Race.h", line)); };
  };
  auto growAnArray = [] {
    Brov::FastDynamicArray<uint32_t, 1> array;
    for (uint32_t i = 0; i < 64; ++i) array.AddAnywhere(i);
  };
  // Once before the threads: the first use of the table starts it, which orders its first user
  // before the others (as every static started on first use does).
  allocateAt(1)();
  allocateAt(2)();
  growAnArray();
  EXPECT_RACE_REPORTED((testsupport::WriteThenReadSteps{.afterWrite = allocateAt(1), .beforeRead = allocateAt(2)}));
  EXPECT_RACE_REPORTED((testsupport::WriteThenReadSteps{.afterWrite = growAnArray, .beforeRead = growAnArray}));
#endif
}

}  // namespace
