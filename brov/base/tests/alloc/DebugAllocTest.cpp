#include "brov/base/DebugAlloc.h"

#include <gtest/gtest.h>

#include <cstdint>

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

}  // namespace
