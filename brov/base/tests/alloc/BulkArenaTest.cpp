// Pieces carved from large blocks: aligned, apart, refused past the largest piece, and each
// block given back to the system exactly when its last piece and its arena let go, in any
// order and from any thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "brov/base/Sanitizers.h"

#if BROV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

#include "brov/base/BulkArena.h"
#include "brov/base/String.h"

namespace {

using Brov::BulkArena;

TEST(BulkArena, PiecesAreAlignedApartAndBounded) {
  const size_t before = BulkArena::LiveBlocks();
  BulkArena arena;
  EXPECT_EQ(arena.Take(0), nullptr);
  EXPECT_EQ(arena.Take(BulkArena::kLargestPiece + 1), nullptr);
  EXPECT_EQ(BulkArena::LiveBlocks(), before) << "a refused piece takes no block";
  auto* a = static_cast<char*>(arena.Take(1));
  auto* b = static_cast<char*>(arena.Take(17));
  auto* c = static_cast<char*>(arena.Take(BulkArena::kLargestPiece));
  ASSERT_TRUE(a && b && c);
  for (const char* p : {a, b, c}) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(b - a, 16) << "1 byte takes one sixteen";
  EXPECT_EQ(c - b, 32) << "17 bytes take two";
  std::memset(a, 1, 1);
  std::memset(b, 2, 17);
  std::memset(c, 3, BulkArena::kLargestPiece);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(b[16], 2);
  EXPECT_EQ(BulkArena::LiveBlocks(), before + 1);
  BulkArena::Give(a, 1);
  BulkArena::Give(b, 17);
  BulkArena::Give(c, BulkArena::kLargestPiece);
  BulkArena::Give(nullptr, 0);
#if BROV_ADDRESS_SANITIZER
  // Given back, a piece is off limits to the sanitizer while its block lives.
  EXPECT_TRUE(__asan_address_is_poisoned(b));
  void* more = arena.Take(8);
  EXPECT_FALSE(__asan_address_is_poisoned(more));
  BulkArena::Give(more, 8);
#endif
  EXPECT_EQ(BulkArena::LiveBlocks(), before + 1) << "the arena still carves its block";
}

TEST(BulkArena, BlocksGoBackWhenTheirPiecesAndTheirArenaHaveLetGo) {
  const size_t before = BulkArena::LiveBlocks();
  std::vector<void*> pieces;
  {
    BulkArena arena;
    // 4 KiB pieces: a block holds fewer than 1024 of them after its head, so 3,000 span 3 blocks
    // (1023 + 1023 + 954).
    for (int i = 0; i < 3000; ++i) {
      void* p = arena.Take(4096);
      ASSERT_NE(p, nullptr);
      pieces.push_back(p);
    }
    EXPECT_EQ(BulkArena::LiveBlocks(), before + 3);
    // The first block's pieces all given back: it goes, the others stay.
    for (int i = 0; i < 1023; ++i) BulkArena::Give(pieces[i], 4096);
    EXPECT_EQ(BulkArena::LiveBlocks(), before + 2);
  }
  EXPECT_EQ(BulkArena::LiveBlocks(), before + 2) << "pieces outlive their arena";
  // The rest given back from two threads at once.
  std::thread first([&] {
    for (int i = 1023; i < 3000; i += 2) BulkArena::Give(pieces[i], 4096);
  });
  std::thread second([&] {
    for (int i = 1024; i < 3000; i += 2) BulkArena::Give(pieces[i], 4096);
  });
  first.join();
  second.join();
  EXPECT_EQ(BulkArena::LiveBlocks(), before);
}

// Texts packed into an arena's block read and change as texts of their own, and keep the block
// until the last of them goes (the sanitizer build checks the memory).
TEST(BulkArena, PackedTextsHoldTheirBlock) {
  const size_t before = BulkArena::LiveBlocks();
  auto* name = new Brov::String("Signal box");
  auto* region = new Brov::String("Northern uplands");
  Brov::String kept;
  {
    BulkArena arena;
    Brov::String* const texts[] = {name, region};
    Brov::String::PackTogether(texts, 2, &arena);
    EXPECT_EQ(BulkArena::LiveBlocks(), before + 1);
  }
  EXPECT_STREQ(name->Text(), "Signal box");
  kept = *region;
  *name = "Water tower";
  delete region;
  EXPECT_EQ(BulkArena::LiveBlocks(), before + 1) << "a copy still holds the region";
  EXPECT_STREQ(kept.Text(), "Northern uplands");
  kept = Brov::String();
  EXPECT_EQ(BulkArena::LiveBlocks(), before);
  EXPECT_STREQ(name->Text(), "Water tower");
  delete name;
}

}  // namespace
