// The adaptive Huffman tree: its shape at start, its updates and its rebuilds.
#include <gtest/gtest.h>

#include <algorithm>

#include "LZSSTestSupport.h"

using Brov::HuffTree;

TEST(HuffTree, InitialTreeHasTheStatedShape) {
  struct Case {
    int symbols;
    int leaves;
  };
  for (Case c : {Case{273, 274}, Case{64, 64}, Case{16, 16}}) {
    SCOPED_TRACE(c.symbols);
    HuffTree t;
    ASSERT_TRUE(t.Init(c.symbols));
    EXPECT_EQ(t.leaves, c.leaves);
    EXPECT_EQ(t.nodes, 2 * c.leaves - 1);
    EXPECT_EQ(t.root, t.nodes - 1);
    for (int i = 0; i < c.leaves; ++i) {
      EXPECT_EQ(t.children[i], 0x8000 | i);
      EXPECT_EQ(t.freq[i], 1u);
    }
    // Inner node n + k has the children 2k and 2k + 1.
    EXPECT_EQ(t.children[c.leaves], 0);
    EXPECT_EQ(t.children[t.root], t.nodes - 3);
    EXPECT_EQ(t.freq[t.root], static_cast<uint32_t>(c.leaves));
    EXPECT_TRUE(t.CheckInvariants());
  }
}

TEST(HuffTree, UpdateMovesAFrequentSymbolTowardsTheRoot) {
  HuffTree t;
  ASSERT_TRUE(t.Init(273));
  // The first 'A' trades places with the last leaf still at count 1.
  t.Update('A');
  EXPECT_EQ(t.leafOf['A'], 273);
  EXPECT_EQ(t.leafOf[273], 'A');
  EXPECT_EQ(t.freq[t.root], 275u);
  EXPECT_TRUE(t.CheckInvariants());
  auto depth = [&](int symbol) {
    int d = 0;
    for (int node = t.leafOf[symbol]; node != t.root; node = t.parents[node]) ++d;
    return d;
  };
  const int before = depth('A');
  for (int i = 0; i < 200; ++i) t.Update('A');
  EXPECT_LT(depth('A'), before);
  EXPECT_TRUE(t.CheckInvariants());
}

TEST(HuffTree, InvariantsHoldAfterEveryRebuild) {
  static int rebuilds = 0;
  static int broken = 0;
  HuffTree::SetRebuildHook([](HuffTree const& tree) {
    ++rebuilds;
    if (!tree.CheckInvariants()) ++broken;
  });
  // Skewed, shifting symbol choices over both tree sizes.
  for (int symbols : {273, 64, 16}) {
    SCOPED_TRACE(symbols);
    HuffTree t;
    ASSERT_TRUE(t.Init(symbols));
    uint32_t r = static_cast<uint32_t>(symbols);
    rebuilds = 0;
    for (int i = 0; i < 400000; ++i) {
      const uint32_t x = lzsstest::NextRandom(r);
      const int phase = i / 50000;
      int s = static_cast<int>((x % 7 == 0 ? x : (x % 5) * (phase + 1) + phase) % static_cast<uint32_t>(symbols));
      if (symbols == 273 && s == 272) s = 0;
      t.Update(s);
      ASSERT_LE(t.freq[t.root], 0x8000u + 1);
    }
    EXPECT_GT(rebuilds, 8);
    EXPECT_EQ(broken, 0);
    EXPECT_TRUE(t.CheckInvariants());
  }
  HuffTree::SetRebuildHook(nullptr);
}

TEST(HuffTree, RebuildHalvesLeafCounts) {
  HuffTree t;
  ASSERT_TRUE(t.Init(16));
  for (int i = 0; i < 9; ++i) t.Update(3);
  // Leaf counts 1 and 10 become 1 and 5; the root is their sum.
  Brov::HuffDecreaseFreq(&t);
  EXPECT_EQ(t.freq[t.leafOf[3]], 5u);
  EXPECT_EQ(t.freq[t.leafOf[4]], 1u);
  EXPECT_EQ(t.freq[t.root], 15u + 5u);
  EXPECT_TRUE(t.CheckInvariants());
}

// A decoder's tree looks the first bits of a code up in its table, walks on from the root's
// side and counts along the path it took; it must reach every symbol the coder's tree codes and
// stay identical to it, table included, rebuilds included.
TEST(HuffTree, DecoderTableAndPathCountingKeepInStepWithTheCoder) {
  struct Case {
    int symbols;
    int tableBits;
  };
  for (Case k : {Case{273, 8}, Case{64, 6}, Case{16, 6}, Case{273, 3}}) {
    SCOPED_TRACE(k.symbols);
    SCOPED_TRACE(k.tableBits);
    HuffTree coder;
    HuffTree decoder;
    ASSERT_TRUE(coder.Init(k.symbols));
    ASSERT_TRUE(decoder.Init(k.symbols));
    ASSERT_TRUE(decoder.KeepTable(k.tableBits));
    uint32_t r = static_cast<uint32_t>(k.symbols) * 7919u;
    for (int i = 0; i < 150000; ++i) {
      const uint32_t x = lzsstest::NextRandom(r);
      const int phase = i / 30000;
      const int s =
          static_cast<int>((x % 7 == 0 ? x : (x % 5) * (phase + 1) + phase) % static_cast<uint32_t>(k.symbols));
      // The coder's bits for s, first bit first.
      int bits[300];
      int count = 0;
      for (int node = coder.leafOf[s]; node != coder.root; node = coder.parents[node]) bits[count++] = node & 1;
      std::reverse(bits, bits + count);
      // The table for the first bits (those past the code's end taken as zero), then the tree.
      uint32_t index = 0;
      for (int b = 0; b < k.tableBits && b < count; ++b) index |= static_cast<uint32_t>(bits[b]) << b;
      const uint32_t entry = decoder.table[index];
      int depth = static_cast<int>(entry >> 16);
      ASSERT_GE(depth, 1);
      ASSERT_LE(depth, count) << "symbol " << i;
      int path[300];
      for (int d = 0; d < depth; ++d) path[d] = decoder.tablePaths[index * static_cast<uint32_t>(k.tableBits) + d];
      ASSERT_EQ(path[depth - 1], static_cast<int>(entry & 0xFFFF));
      int c = decoder.children[path[depth - 1]];
      while (!(c & 0x8000) && depth < count) {
        path[depth] = c + bits[depth];
        c = decoder.children[path[depth++]];
      }
      ASSERT_EQ(c, 0x8000 | s) << "symbol " << i;
      ASSERT_EQ(depth, count);
      coder.Update(s);
      decoder.UpdateAlong(path, depth);
      if (i % 97 == 0 || i == 149999) {
        ASSERT_TRUE(decoder.CheckInvariants()) << "symbol " << i;
        for (int n = 0; n < coder.nodes; ++n) {
          ASSERT_EQ(decoder.freq[n], coder.freq[n]);
          ASSERT_EQ(decoder.children[n], coder.children[n]);
          ASSERT_EQ(decoder.parents[n], coder.parents[n]);
        }
      }
    }
  }
}
