#include "tags/TagNodeArena.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "brov/base/DynamicBuffer.h"
#include "brov/base/Sanitizers.h"
#include "SanitizerReportsToStderr.h"
#include "files/TBuffer.h"
#include "tags/TDBDataTag.h"
#include "tags/TagContainer.h"
#include "tags/TagDatabaseFile.h"

namespace {

std::string ValueOf(const ACSChunkRef& chunk) {
  return std::string(reinterpret_cast<const char*>(chunk->GetRawDataPtr()), static_cast<size_t>(chunk->GetRawDataLength()));
}

// Nodes spread over several slabs stay whole until their own last release, whatever the order,
// the thread, or whether the arena is still there; every slab is given back after its last node.
TEST(TagNodeArena, NodesOutliveTheArenaAndFreeTheirSlabs) {
  const size_t before = TagNodeArena::SlabsInUse();
  std::vector<ACSChunkRef> nodes;
  {
    TagNodeArena arena;
    for (int i = 0; i < 3000; ++i) {
      const std::string text = "value " + std::to_string(i);
      nodes.push_back(TDBDataTag::MakeCopy(ACSFormatText, text.data(), static_cast<uint32_t>(text.size()), &arena));
    }
    EXPECT_GT(TagNodeArena::SlabsInUse(), before + 2);
    // Released while the arena still cuts from the last slab.
    for (size_t i = 0; i < nodes.size(); i += 2) nodes[i].Reset();
  }
  std::vector<ACSChunkRef> kept;
  for (size_t i = 1; i < nodes.size(); i += 2) {
    EXPECT_EQ(ValueOf(nodes[i]), "value " + std::to_string(i));
    if (i % 1000 == 1) kept.push_back(nodes[i]);
  }
  // The rest go on another thread; the kept ones hold their slabs.
  std::thread([&nodes] { nodes.clear(); }).join();
  EXPECT_GT(TagNodeArena::SlabsInUse(), before);
  EXPECT_EQ(ValueOf(kept.back()), "value 2001");
  kept.clear();
  EXPECT_EQ(TagNodeArena::SlabsInUse(), before);
}

// A node larger than the slab the arena would cut next gets a slab that holds it; one larger
// than a slab may be comes from the heap.
TEST(TagNodeArena, LargeNodesGetTheirRoom) {
  TagNodeArena arena;
  for (const size_t size : {size_t{5000}, TagNodeArena::kLargestNode, size_t{100}}) {
    void* room = arena.Take(size);
    ASSERT_NE(room, nullptr) << size;
    std::memset(room, 0x5A, size);
  }
  const std::string value(3000, 'v');
  const ACSChunkRef held = TDBDataTag::MakeCopy(ACSFormatText, value.data(), static_cast<uint32_t>(value.size()), &arena);
  EXPECT_EQ(ValueOf(held), value);
  EXPECT_EQ(arena.Take(TagNodeArena::kLargestNode + 1), nullptr);
  const std::string big(TagNodeArena::kLargestNode * 2, 'x');
  const ACSChunkRef node = TDBDataTag::MakeCopy(ACSFormatText, big.data(), static_cast<uint32_t>(big.size()), &arena);
  EXPECT_EQ(ValueOf(node), big);
}

// A large slab given back serves a later arena (a reader of file after file reuses its memory),
// and never two arenas at once: the nodes of two living arenas keep their own values.
TEST(TagNodeArena, LargeSlabsServeTheNextArenaAlone) {
  constexpr size_t kExpected = 200000;  // a first slab of 256 KiB
  [[maybe_unused]] const void* first = nullptr;  // compared outside the sanitizer build
  {
    TagNodeArena arena(kExpected);
    const ACSChunkRef node = TDBDataTag::MakeCopy(ACSFormatInt, "abcd", 4, &arena);
    first = node.Get();
  }
  std::vector<ACSChunkRef> nodes[2];
  TagNodeArena a(kExpected), b(kExpected);
  for (int i = 0; i < 1000; ++i) {
    for (int k = 0; k < 2; ++k) {
      const std::string text = std::to_string(k) + "/" + std::to_string(i);
      nodes[k].push_back(TDBDataTag::MakeCopy(ACSFormatText, text.data(), static_cast<uint32_t>(text.size()), k ? &b : &a));
    }
  }
#if !(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER)
  EXPECT_TRUE(nodes[0][0].Get() == first || nodes[1][0].Get() == first);
#endif
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 1000; i += 111) EXPECT_EQ(ValueOf(nodes[k][static_cast<size_t>(i)]), std::to_string(k) + "/" + std::to_string(i));
}

// A block kept from a read tree stays readable after the tree, and its slabs go with it.
TEST(TagNodeArena, AReadTreeKeepsItsSlabsWhileAPartLives) {
  const size_t before = TagNodeArena::SlabsInUse();
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "group" + std::to_string(i) + "\n{\n tag \"text " + std::to_string(i) + "\"\n}\n";
  ACSChunkRef kept;
  {
    Brov::DynamicBuffer buffer;
    TBuffer stream(&buffer, false);
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(0, 0);
    TagContainer c;
    TagDatabaseFile::Read(c, stream, true);
    ASSERT_EQ(c.GetSubTagCount(), 2000);
    kept = c.GetSubContainer("group1999").GetChunk();
  }
  EXPECT_GT(TagNodeArena::SlabsInUse(), before);
  EXPECT_EQ(TagContainer(kept).GetString("tag"), Brov::PString("text 1999"));
  kept.Reset();
  EXPECT_EQ(TagNodeArena::SlabsInUse(), before);
}

// Under the address sanitizer a released node is off limits while its slab lives on for the
// nodes around it: reading it is reported. The nodes before and after it stay readable.
TEST(TagNodeArenaDeathTest, ANodeReadAfterItsReleaseIsReportedWhileItsSlabLives) {
#if !BROV_ADDRESS_SANITIZER
  GTEST_SKIP() << "only the address sanitizer's build checks every node's use";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TagNodeArena arena;
  const ACSChunkRef before = TDBDataTag::MakeCopy(ACSFormatText, "before", 6, &arena);
  ACSChunkRef released = TDBDataTag::MakeCopy(ACSFormatText, "released", 8, &arena);
  const ACSChunkRef after = TDBDataTag::MakeCopy(ACSFormatText, "after", 5, &arena);
  const auto* bytes = static_cast<const volatile unsigned char*>(released->GetRawDataPtr());
  released.Reset();
  EXPECT_EQ(ValueOf(before), "before");
  EXPECT_EQ(ValueOf(after), "after");
  EXPECT_DEATH(
      {
        testsupport::SanitizerReportsToStderr();
        std::printf("%d\n", bytes[0]);
      },
      "use-after-poison");
#endif
}

}  // namespace
